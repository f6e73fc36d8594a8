/*
 * Produces two texts for the report through two entry points that share no state. The masking one
 * cuts a configuration text into lines, passes each without its line end through maskedLine and
 * puts the original end back. The listing one gathers and sorts the paths below a folder, then
 * examines and formats each in turn.
 */
#include "supcopy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

std::string upperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The line (without its end) with a secret value masked.
std::string maskedLine(const std::string& line) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return line;
    const std::string key = upperCase(line.substr(0, equals));
    if (key.find("PWD") == std::string::npos && key.find("PASSWORD") == std::string::npos) return line;
    // Blanks after the sign are kept: for "pwd = abc" the value starts at 6 and the result is "pwd
    // = ********". The mask has a fixed length, so it does not show how long the value was.
    size_t value = equals + 1;
    while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
    return line.substr(0, value) + "********";
}

char kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return 'd';
    if (S_ISREG(mode)) return 'f';
    if (S_ISLNK(mode)) return 'l';
    return 'o';
}

}  // namespace

std::string supportMaskedClientConfiguration(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        size_t content = end;
        if (content > at && text[content - 1] == '\r') --content;
        out += maskedLine(text.substr(at, content - at));
        // Restores the bytes cut off above: "a=1\r\n" has content 3 and end 4, so two bytes are
        // added. A last line without a newline gains none.
        out.append(text, content, end - content + (end < text.size() ? 1 : 0));
        at = end + 1;
    }
    return out;
}

std::string supportTreeListing(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    std::vector<std::string> paths;
    // An error ends the walk, but paths gathered before it are still listed.
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec))
        paths.push_back(it->path().lexically_relative(folder).string());
    std::sort(paths.begin(), paths.end());
    std::string listing;
    for (const std::string& path : paths) {
        struct stat st;
        // An entry that vanished since the walk is skipped here.
        if (::lstat((folder + "/" + path).c_str(), &st) != 0) continue;
        struct tm utc;
        char line[64];
        if (::gmtime_r(&st.st_mtime, &utc) == nullptr) continue;
        std::snprintf(line, sizeof line, "%c %12lld %04d-%02d-%02d %02d:%02d:%02d ", kindOf(st.st_mode),
                      static_cast<long long>(st.st_size), utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                      utc.tm_hour, utc.tm_min, utc.tm_sec);
        listing += line + path + "\n";
    }
    return listing;
}
