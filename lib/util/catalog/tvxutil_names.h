// Authorization names as the ownership and authority checks compare and
// write them.
#pragma once

#include <cctype>
#include <string>

namespace tvxutil {

// Character by character with the C library's upper-casing.
inline std::string upperCased(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// A delimited identifier: the name in double quotes, inner ones doubled.
inline std::string delimited(const std::string& name) {
    std::string text = "\"";
    for (char c : name) {
        if (c == '"') text += '"';
        text += c;
    }
    return text + '"';
}

}  // namespace tvxutil
