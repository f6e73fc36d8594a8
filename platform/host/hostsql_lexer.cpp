/*
 * Cuts a statement text into tokens in one pass from left to right, and holds the small name
 * helpers that go with them. tokenize() looks at the character at the current position, picks a
 * branch, moves past the run that begins there and pushes that slice of the text unchanged. The
 * order of the branches decides between readings that begin alike. A quoted run that does not
 * close, or a character that fits no token, ends the pass with ok = false and a message; the
 * tokens cut before it stay in the result.
 */
#include "host/hostsql_lexer.h"

namespace host::sql {
namespace {

// Bytes from 0x80 up count as letters, so a name with multi-byte UTF-8 characters stays one word.
bool isWordStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' || c == '#' || c == '@' ||
           c >= 0x80;
}
bool isWordPart(unsigned char c) { return isWordStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Scans a quoted run starting at text[pos] (the opening quote); returns the
// position after the closing quote or npos when it is not closed.
size_t scanQuoted(std::string_view text, size_t pos, char quote) {
    size_t i = pos + 1;
    while (i < text.size()) {
        if (text[i] == quote) {
            // A doubled quote belongs to the content, so the scan steps over both: 'it''s' closes
            // at its seventh character, not at its fourth.
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return std::string_view::npos;
}

}  // namespace

LexResult tokenize(std::string_view text) {
    LexResult r;
    size_t i = 0;
    const size_t n = text.size();
    auto push = [&](TokenKind k, size_t from, size_t to) {
        r.tokens.push_back({k, std::string(text.substr(from, to - from))});
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t start = i;
        if (isSpace(c)) {
            while (i < n && isSpace(static_cast<unsigned char>(text[i]))) ++i;
            push(TokenKind::Space, start, i);
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            while (i < n && text[i] != '\n') ++i;
            // The comment stops before its line end, which the next round takes as a blank token
            // of its own.
            push(TokenKind::Space, start, i);
        } else if ((c == 'X' || c == 'x') && i + 1 < n && text[i + 1] == '\'') {
            // Tested before the word branch, because X is also a word start: X'0A' would otherwise
            // fall apart into the word X and the string '0A'. The digits are not checked here; the
            // rewriter does that when it converts the literal.
            const size_t end = scanQuoted(text, i + 1, '\'');
            if (end == std::string_view::npos) {
                r.ok = false;
                r.error = "unterminated hexadecimal literal";
                return r;
            }
            i = end;
            push(TokenKind::Hex, start, i);
        } else if (isWordStart(c)) {
            while (i < n && isWordPart(static_cast<unsigned char>(text[i]))) ++i;
            push(TokenKind::Word, start, i);
        } else if (c == '"' || c == '\'') {
            const size_t end = scanQuoted(text, i, static_cast<char>(c));
            if (end == std::string_view::npos) {
                r.ok = false;
                r.error = c == '"' ? "unterminated delimited identifier" : "unterminated string literal";
                return r;
            }
            // Only the two quotes were found, so the name is empty. The string literal '' passes,
            // as the test covers double quotes alone.
            if (c == '"' && end == i + 2) {
                r.ok = false;
                r.error = "empty delimited identifier";
                return r;
            }
            i = end;
            push(c == '"' ? TokenKind::Delimited : TokenKind::String, start, i);
        } else if (isDigit(c) ||
                   (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(text[i + 1])))) {
            while (i < n && isDigit(static_cast<unsigned char>(text[i]))) ++i;
            // The point is taken even without digits after it, so "1." is one number. For .5 the
            // loop above took nothing and the point is the first character consumed.
            if (i < n && text[i] == '.') {
                ++i;
                while (i < n && isDigit(static_cast<unsigned char>(text[i]))) ++i;
            }
            // An exponent counts only when a digit follows it: 1E3 is one number, while 1E gives
            // the number 1 and the word E.
            if (i < n && (text[i] == 'E' || text[i] == 'e')) {
                size_t j = i + 1;
                if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
                if (j < n && isDigit(static_cast<unsigned char>(text[j]))) {
                    i = j;
                    while (i < n && isDigit(static_cast<unsigned char>(text[i]))) ++i;
                }
            }
            push(TokenKind::Number, start, i);
        } else {
            // Moves past the character first, so text[i] below is the possible second half of <=,
            // <>, >=, != or ||.
            ++i;
            switch (c) {
                case '?':
                    push(TokenKind::Param, start, i);
                    break;
                case '(':
                    push(TokenKind::LParen, start, i);
                    break;
                case ')':
                    push(TokenKind::RParen, start, i);
                    break;
                case ',':
                    push(TokenKind::Comma, start, i);
                    break;
                case '.':
                    push(TokenKind::Dot, start, i);
                    break;
                case ';':
                    push(TokenKind::Semicolon, start, i);
                    break;
                case '<':
                    if (i < n && (text[i] == '=' || text[i] == '>')) ++i;
                    push(TokenKind::Operator, start, i);
                    break;
                case '>':
                case '!':
                    if (i < n && text[i] == '=') ++i;
                    push(TokenKind::Operator, start, i);
                    break;
                case '|':
                    if (i < n && text[i] == '|') ++i;
                    push(TokenKind::Operator, start, i);
                    break;
                case '=':
                case '+':
                case '-':
                case '*':
                case '/':
                case '%':
                    push(TokenKind::Operator, start, i);
                    break;
                default:
                    r.ok = false;
                    r.error = std::string("unexpected character '") + static_cast<char>(c) + "'";
                    return r;
            }
        }
    }
    return r;
}

std::string upperWord(std::string_view word) {
    std::string s(word);
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// Only blanks are skipped, so a text that opens with a "--" comment, a digit or a parenthesis
// gives an empty result.
std::string upperWordPrefix(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    if (i < text.size() && isWordStart(static_cast<unsigned char>(text[i])))
        while (i < text.size() && isWordPart(static_cast<unsigned char>(text[i]))) ++i;
    return upperWord(text.substr(start, i - start));
}

std::string delimitedName(std::string_view t) {
    std::string s;
    if (t.size() < 2) return s;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        s.push_back(t[i]);
        // Inside a complete token a quote is the first of a pair, so the second one is skipped:
        // "a""b" gives a"b.
        if (t[i] == '"') ++i;  // "" inside stands for one quote
    }
    return s;
}

// Applying it twice gives the name back: Ab becomes aB and then Ab again.
std::string swapCase(std::string_view name) {
    std::string s(name);
    for (char& ch : s) {
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        else if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    return s;
}

}  // namespace host::sql
