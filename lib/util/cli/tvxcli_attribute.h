// An integer attribute value as the interface's set-attribute calls take it:
// the number itself in the pointer argument, with length SQL_NTS.
#pragma once

#include <cstdint>

#include "host/hostcli_api.h"

namespace tvxcli {

inline host::cli::SQLPOINTER integerAttribute(intptr_t value) {
    return reinterpret_cast<host::cli::SQLPOINTER>(value);
}

}  // namespace tvxcli
