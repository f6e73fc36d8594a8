// A name written into statement text as a delimited identifier: in double
// quotes, inner ones doubled, so that no name can end the identifier early.
#pragma once

#include <string>

namespace tvxcli {

inline std::string delimitedIdentifier(const std::string& name) {
    std::string text = "\"";
    for (char c : name) {
        if (c == '"') text += '"';
        text += c;
    }
    return text + '"';
}

}  // namespace tvxcli
