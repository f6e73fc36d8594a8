// Helpers of the parsed command's tests: the protected setters made
// reachable, the current error entry as plain values, and a thread locale
// held for the length of a scope.
#ifndef TESTS_LIB_ADMIN_CMDINPUT_CMDIN_TEST_UTIL_H
#define TESTS_LIB_ADMIN_CMDINPUT_CMDIN_TEST_UTIL_H

#include <locale.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tvxcmdin.h"

namespace cmdintest {

struct Input : TvxCommandInput {
    explicit Input(const std::string& text = "", uint32_t ccsid = 0) : TvxCommandInput(ccsid, text) {}
    using TvxCommandInput::mapString;
    using TvxCommandInput::setList;
    using TvxCommandInput::setString;
    using TvxCommandInput::setWord32;

    // The token form the grammars pass: length and pointer, not terminated.
    uint32_t word(const std::string& token, uint32_t& target) {
        return setWord32(token.size(), token.data(), target);
    }
};

// "code/reason" of the current entry, "" when it holds no error.
inline std::string outcome(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    if (e.kind & 1) return "";
    return std::to_string(e.errorCode) + "/" + std::to_string(e.reason);
}

inline std::vector<std::string> inserts(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    std::vector<std::string> out;
    for (int i = 0; i < e.insertCount; ++i)
        out.emplace_back(e.insertTexts[i], static_cast<size_t>(e.insertLengths[i]));
    return out;
}

// Every insert and trace text of every entry of the record.
inline std::vector<std::string> allTexts(const TvxError& error) {
    std::vector<std::string> out;
    const TvxErrorInfo& rec = error.ivErrorInfo;
    for (int i = 0; i <= rec.current; ++i) {
        const TvxErrorEntry& e = rec.entries[i];
        for (int k = 0; k < e.insertCount; ++k)
            out.emplace_back(e.insertTexts[k], static_cast<size_t>(e.insertLengths[k]));
        for (const TvxErrorTraceNode* t = e.traceFirst; t != nullptr; t = t->next) out.emplace_back(t->text);
    }
    return out;
}

// The calling thread's locale for the scope; the process locale stays "C".
// Locales that are not installed come from the tests' own locale folder.
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name) {
#ifdef TVX_TEST_LOCALES
        setenv("LOCPATH", TVX_TEST_LOCALES, 1);
#endif
        ivLocale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
        if (ivLocale != static_cast<locale_t>(0)) ivPrevious = uselocale(ivLocale);
    }
    ~ThreadLocale() {
        if (ivLocale == static_cast<locale_t>(0)) return;
        uselocale(ivPrevious);
        freelocale(ivLocale);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;
    bool loaded() const { return ivLocale != static_cast<locale_t>(0); }

private:
    locale_t ivLocale;
    locale_t ivPrevious = static_cast<locale_t>(0);
};

}  // namespace cmdintest

#endif
