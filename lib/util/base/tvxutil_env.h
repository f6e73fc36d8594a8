// Reading a process environment variable as the utilities do: afresh at
// every call, through the base library.
#pragma once

#include <string>

namespace tvxutil {

// True and the value when the environment holds the variable, also with an
// empty value; false and the value unchanged otherwise.
bool readVariable(const char* name, std::string& value);

}  // namespace tvxutil
