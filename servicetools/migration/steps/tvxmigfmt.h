/* The document formats table of the product catalog as the version steps
 * name it in their statements: the formats schema "XDQEXT" and the formats
 * table "TFORMATS", made on first use; and the removal of its constraints
 * "FormatsIx0" and "FormatsIx1" that release 8.1 has.
 *
 * The removal is two statements, ALTER TABLE "XDQEXT"."TFORMATS" DROP
 * CONSTRAINT "FormatsIx0", then the same for "FormatsIx1", so that a table
 * that lost one still loses the other. Each is prepared and executed only
 * on a clean error object (else 1, the error traced only); a failing one
 * ends the removal unless the caller's `accept` takes the failure as done
 * (it then resets the error object). Nothing is committed. */
#ifndef TVXMIGFMT_H
#define TVXMIGFMT_H

#include <cstdint>
#include <functional>
#include <string>

class TvxCLIConnection;
class TvxError;

namespace tvxmigfmt {

const std::string& formatsSchema();
const std::string& formatsTable();
/* The function-name column of the formats and text columns tables,
 * "FUNCTIONNAME", and its type in this release, "VARCHAR(128)". */
const std::string& functionNameColumn();
const std::string& functionNameType();

using AcceptFailure = std::function<bool(TvxError& error)>;

uint32_t dropFormatsConstraints(TvxCLIConnection& connection, TvxError& error,
                                const AcceptFailure& accept = {});

}  // namespace tvxmigfmt

#endif
