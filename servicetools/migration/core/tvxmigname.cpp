// The delimited names of tvxmigname.h.
#include "tvxmigname.h"

namespace tvxmig {

std::string delimited(const std::string& name) {
    std::string text = "\"";
    for (const char c : name) {
        if (c == '"') text += '"';
        text += c;
    }
    return text + "\"";
}

std::string qualified(const std::string& schema, const std::string& name) {
    return delimited(schema) + "." + delimited(name);
}

}  // namespace tvxmig
