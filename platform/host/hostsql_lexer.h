// Lexer of host SQL statement texts.
//
// The text is cut into tokens that, joined again, give the text back byte for
// byte: blanks and comments are tokens of their own, literals keep their
// quotes and every blank inside them. The rewriter works on these tokens and
// never on raw characters, so a rule can never fire inside a literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::sql {

enum class TokenKind {
    Space,      // blanks, tabs, line ends and "--" comments
    Word,       // ordinary identifier or keyword
    Delimited,  // "identifier" (text keeps the quotes; "" stands for one quote)
    String,     // 'literal' (text keeps the quotes; '' stands for one quote)
    Hex,        // X'0A1B'
    Number,     // 12, 1.5, .5, 1E3
    Param,      // ?
    LParen,
    RParen,
    Comma,
    Dot,
    Semicolon,
    Operator,  // = < > <= >= <> != + - * / || and the like
};

struct Token {
    TokenKind kind;
    std::string text;
};

struct LexResult {
    bool ok = true;
    std::vector<Token> tokens;
    std::string error;  // what is wrong, for the 42601 message
};

LexResult tokenize(std::string_view text);

// Upper-case copy of an ordinary word (ASCII only, as identifier folding is).
std::string upperWord(std::string_view word);

// The first word of a text in upper case (empty when it starts otherwise).
std::string upperWordPrefix(std::string_view text);

// The name inside a delimited identifier, with "" undone.
std::string delimitedName(std::string_view tokenText);

// Swaps the case of the ASCII letters; other bytes stay as they are.
std::string swapCase(std::string_view name);

}  // namespace host::sql
