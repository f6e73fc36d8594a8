// A catalog statement composed from its template: {SCHEMA} is the object's
// ivSchema, {NAME} its ivTable or ivColumn entry of the enumerator NAME;
// everything outside braces stays as it stands, blanks included.
#pragma once

#include <string>

#include "tvxcat.h"

namespace tvxcat {

// Throws std::invalid_argument for a name that is no enumerator: the
// templates are the library's own.
std::string compose(const TvxXDQCatalog& catalog, const char* text);

}  // namespace tvxcat
