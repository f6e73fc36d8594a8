// The formats table constants of tvxmigfmt.h.
#include "tvxmigfmt.h"

namespace tvxmigfmt {

const std::string& formatsSchema() {
    static const std::string* const name = new std::string("XDQEXT");
    return *name;
}

const std::string& formatsTable() {
    static const std::string* const name = new std::string("TFORMATS");
    return *name;
}

}  // namespace tvxmigfmt
