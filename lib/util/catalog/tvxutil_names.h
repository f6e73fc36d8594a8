// Authorization names as the ownership and authority checks compare them.
#pragma once

#include <cctype>
#include <string>

namespace tvxutil {

// Character by character with the C library's upper-casing.
inline std::string upperCased(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace tvxutil
