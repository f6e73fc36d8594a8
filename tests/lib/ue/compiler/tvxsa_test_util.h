// A compile state over a search argument, as the compiler entry prepares it,
// for the scanner's and the utility functions' tests.
#ifndef TESTS_LIB_UE_COMPILER_TVXSA_TEST_UTIL_H
#define TESTS_LIB_UE_COMPILER_TVXSA_TEST_UTIL_H

#include <cstring>
#include <string>
#include <vector>

#include "tvxsa_state.h"

namespace uetest {

// Owns a zeroed and initialized state together with the strings, error blocks and converter the
// state points to, so scanner and helper functions can be called directly. tokens() runs yylex
// over that state, and the destructor releases what was put on its allocation list. Copying is
// deleted because a copied state would still point into the first object's members.
class Compile {
public:
    explicit Compile(std::u16string argument, uint32_t ccsid = 1208)
        : text(std::move(argument)), upper(text), toUtf8(1202, 1208, converterError) {
        // Just a to z is folded, unit for unit, so both strings keep the same length and a
        // position in one fits the other.
        for (char16_t& c : upper)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        // Clearing has to come first, or it would wipe what initializeGlobalVariables sets.
        std::memset(&state, 0, sizeof state);
        initializeGlobalVariables(&state);
        state.error = &error.ivErrorInfo;
        state.databaseCcsid = ccsid;
        state.searchArgument = text.data();
        state.searchArgumentUpper = upper.data();
        state.searchArgumentLength = static_cast<int32_t>(text.size());
        state.toUtf8 = &toUtf8;
    }
    ~Compile() { releaseAllocatedMemory(state.allocations, state.allocationCount, &state); }
    Compile(const Compile&) = delete;
    Compile& operator=(const Compile&) = delete;

    // Tokens up to the end or the first error (0 not included).
    std::vector<int> tokens() {
        std::vector<int> out;
        // The bound ends the loop even if yylex never returns 0.
        for (int i = 0; i < 5000; ++i) {
            YYSTYPE value{};
            const int token = yylex(&value, &state);
            if (token == 0) break;
            values.push_back(value);
            out.push_back(token);
        }
        return out;
    }

    // Members are built in this order: upper copies text, and toUtf8 is given converterError, so
    // each must follow what it uses.
    std::u16string text;
    std::u16string upper;
    TvxError error;
    TvxError converterError;
    TvxDataConverter toUtf8;
    _TVXTLSData state;
    std::vector<YYSTYPE> values;
};

inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string ascii(const char16_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

}  // namespace uetest

#endif
