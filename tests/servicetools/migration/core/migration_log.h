// The entries of a migration log file, for the tests of any fixture.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace migtest {

// A log file's entries: each the text between a time line in ctime's form
// ("Www Mmm dd hh:mm:ss yyyy\n") and the empty line that ends it. A rest
// that does not parse comes back as a last entry that says so.
inline std::vector<std::string> entriesOf(const std::string& log) {
#define MIGTEST_CTIME "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n"
    static const std::regex entry(MIGTEST_CTIME "([\\s\\S]*?)\n\n(?=" MIGTEST_CTIME "|$)");
#undef MIGTEST_CTIME
    std::vector<std::string> texts;
    size_t consumed = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it) {
        if (static_cast<size_t>(it->position(0)) != consumed) break;
        texts.push_back((*it)[1]);
        consumed += it->length(0);
    }
    if (consumed != log.size()) texts.push_back("<unparsed rest: " + log.substr(consumed) + ">");
    return texts;
}

}  // namespace migtest
