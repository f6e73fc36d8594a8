/* How a name enters a statement of the migration tool: as a delimited
 * identifier, between double quotes with an inner double quote doubled, so
 * that no name changes what the statement does. Every name of a statement
 * goes through it, the constant ones too. */
#ifndef TVXMIGNAME_H
#define TVXMIGNAME_H

#include <string>

namespace tvxmig {

std::string delimited(const std::string& name);
/* "<schema>"."<name>" */
std::string qualified(const std::string& schema, const std::string& name);

}  // namespace tvxmig

#endif
