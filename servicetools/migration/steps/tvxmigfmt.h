/* The document formats table of the product catalog as the version steps
 * name it in their statements: the formats schema "XDQEXT" and the formats
 * table "TFORMATS", made on first use. */
#ifndef TVXMIGFMT_H
#define TVXMIGFMT_H

#include <string>

namespace tvxmigfmt {

const std::string& formatsSchema();
const std::string& formatsTable();

}  // namespace tvxmigfmt

#endif
