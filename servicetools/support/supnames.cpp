#include "supnames.h"

namespace {

constexpr size_t kMaximumIdentifier = 128;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One identifier from `at`; `at` ends behind it.
bool identifier(const std::string& text, size_t& at, std::string& out) {
    out.clear();
    if (at < text.size() && text[at] == '"') {
        for (++at; at < text.size(); ++at) {
            if (text[at] != '"') {
                out += text[at];
            } else if (at + 1 < text.size() && text[at + 1] == '"') {
                out += '"';
                ++at;
            } else {
                ++at;
                return !out.empty() && out.size() <= kMaximumIdentifier;
            }
        }
        return false;
    }
    if (at >= text.size() || !isLetter(text[at])) return false;
    while (at < text.size() && (isLetter(text[at]) || isDigit(text[at]) || text[at] == '_'))
        out += upper(text[at++]);
    return out.size() <= kMaximumIdentifier;
}

std::string delimited(const std::string& identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

bool isOrdinaryObject(const std::string& name) {
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || isDigit(c) || c == '_')) return false;
    return true;
}

// The command language's quoted object name: anything but these, not empty.
bool carriable(const std::string& name) {
    return !name.empty() && name.find_first_of("\"(),.\t\n\r") == std::string::npos;
}

}  // namespace

bool supportIsDatabaseAlias(const std::string& name) {
    if (name.empty() || name.size() > 8) return false;
    for (char c : name)
        if (!isLetter(c) && !isDigit(c) && c != '_' && c != '@' && c != '#' && c != '$') return false;
    return true;
}

bool supportParseTableName(const std::string& text, SupportTableName& table) {
    size_t at = 0;
    std::string first;
    if (!identifier(text, at, first)) return false;
    if (at == text.size()) {
        table = {"", first};
        return true;
    }
    std::string second;
    if (text[at] != '.' || !identifier(text, ++at, second) || at != text.size()) return false;
    table = {first, second};
    return true;
}

std::string supportFirstRowQuery(const SupportTableName& table) {
    std::string reference = delimited(table.name);
    if (!table.schema.empty()) reference = delimited(table.schema) + "." + reference;
    return "SELECT * FROM " + reference + " FETCH FIRST 1 ROWS ONLY";
}

bool supportIndexArgument(const std::string& schema, const std::string& name, std::string& argument) {
    if (!carriable(schema) || !carriable(name)) return false;
    const auto part = [](const std::string& s) { return isOrdinaryObject(s) ? s : "\"" + s + "\""; };
    argument = part(schema) + "." + part(name);
    return true;
}
