// What the grammars' actions use of the parsed command beyond its public
// setters: a quoted name or a path stored as written with its bound, and a
// number converted into a member.
#ifndef LIB_ADMIN_CMDINPUT_PARSERACCESS_H
#define LIB_ADMIN_CMDINPUT_PARSERACCESS_H

#include <stdint.h>

#include <string>

#include "tvxcmdin.h"

namespace tvxadm {

struct ParserAccess {
    static uint32_t setString(TvxCommandInput& input, uint64_t length, const char* text, uint64_t bound,
                              std::string& target) {
        return input.setString(length, text, bound, target);
    }
    static uint32_t setWord32(TvxCommandInput& input, uint64_t length, const char* text, uint32_t& target) {
        return input.setWord32(length, text, target);
    }
};

}  // namespace tvxadm

#endif
