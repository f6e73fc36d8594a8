/*
 * Turns one tokenized DDL statement of the host's dialect into a single PostgreSQL DO block.
 * rewriteDdl chooses a function by the leading words; that function moves a Parser's cursor over
 * the tokens and appends PostgreSQL statements and xdqhost calls to a Block, whose text becomes
 * the result. The order of appending is the order of execution, so a schema comes before its
 * object and the object before its registration. Queries and expressions inside a statement go
 * through rewrite. Errors are thrown as DdlError and caught in the two entry functions, rewriteDdl
 * and rewriteType, so a refused statement yields a SQLSTATE and message and no text.
 */
#include "host/hostsql_ddl.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace host::sql {
namespace {

// The SQLSTATE for a syntax error, which fail reports unless its caller gives a more specific one.
constexpr const char* kSyntax = "42601";

// Keywords are Word tokens too, so this also holds for an unquoted keyword; callers test for
// keywords first where the difference matters.
bool isName(TokenKind k) { return k == TokenKind::Word || k == TokenKind::Delimited; }

// Raised while a statement is read; rewriteDdl turns it into a refusal.
struct DdlError {
    std::string sqlstate;
    std::string message;
};

// Control never comes back from here, so callers need no return after it, and a function such as
// closing may end in it without returning a value.
[[noreturn]] void fail(std::string message, const char* state = kSyntax) {
    throw DdlError{state, std::move(message)};
}

// Quotes a value as an SQL string by doubling each single quote: it's becomes 'it''s'. The value
// is taken as it stands, with no change of case; pgLit is the variant for names.
std::string literal(std::string_view v) {
    std::string out = "'";
    for (char c : v) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out + "'";
}

// The PostgreSQL name of a host name, as a quoted identifier and as a literal.
std::string pgNameOf(std::string_view host) {
    // The limit is measured in bytes on the host form, before swapCase. Because pgIdent and pgLit
    // both come through here, either of them can throw while a statement is being assembled.
    if (host.size() > kMaxNameBytes) fail("name too long: " + std::string(host), "42622");
    return swapCase(host);
}
// The result is quoted in every case, so PostgreSQL neither folds its case nor takes it for a
// keyword. A double quote inside the name is doubled: a"b gives "a""b".
std::string pgIdent(std::string_view host) {
    std::string out = "\"";
    for (char c : pgNameOf(host)) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    return out + "\"";
}
// For registry arguments that hold PostgreSQL names. Arguments that hold the host's spelling use
// literal instead, and mixing the two would look up a different name.
std::string pgLit(std::string_view host) { return literal(pgNameOf(host)); }

// Both parts stay in host form until output, so schemas can be compared directly, as createIndex
// does; pg, schemaArg and implicitSchemaArg convert them when the SQL text is built.
struct Name {
    std::string schema;  // host form; empty when unqualified
    std::string name;
    bool qualified() const { return !schema.empty(); }
    std::string pg() const { return qualified() ? pgIdent(schema) + "." + pgIdent(name) : pgIdent(name); }
    // The schema as the registry functions take it: unqualified names live
    // in the schema PostgreSQL creates them in.
    std::string schemaArg() const { return qualified() ? pgLit(schema) : "current_schema()"; }
    // The argument for implicit_schema, which is called ahead of the CREATE. PostgreSQL's
    // current_schema() is null while no schema of the search path exists, so an unqualified name
    // passes current_user here instead.
    std::string implicitSchemaArg() const { return qualified() ? pgLit(schema) : "current_user"; }
    // For messages only: the name without quoting or conversion.
    std::string host() const { return qualified() ? schema + "." + name : name; }
};

// A column or parameter type: the PostgreSQL type and what the host declared.
struct HostType {
    // The type as it is written into PostgreSQL statements, with its length or precision where it
    // has one, such as varchar(20) or numeric(9,2).
    std::string pg;
    // parseType fills either this or distinct, never both, and callers tell a built-in type from a
    // distinct one by testing distinct for empty.
    std::string name;      // host type name; empty for a distinct type
    std::string distinct;  // the distinct type's host name
    // An SQL expression, not a name: a quoted literal when the schema was written, otherwise a
    // call that the server evaluates when the block runs.
    std::string distinctSchemaExpr;
    // The declared length, the precision for DECIMAL, or the expanded size for a LOB. It goes to
    // the registry, since PostgreSQL's text and bytea do not keep it.
    int64_t length = 0;
    int scale = 0;
    // parseType sets 1208 for character types and 1200 for graphic types; others, FOR BIT DATA
    // included, keep 0.
    int codepage = 0;
    bool numeric = false, character = false, binary = false;
    // Kept in the host's syntax, because columnDefinition sends it through rewrite. It is empty
    // for XML and distinct types, which therefore need an explicit value after DEFAULT.
    std::string defaultValue;  // the value of a bare WITH DEFAULT
};

// The separator goes between items only; one item comes back unchanged and an empty list gives an
// empty string.
std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

// The cells must already be SQL expressions, and all rows need the same number of them, since
// PostgreSQL refuses a ragged two-dimensional array. Rows {a, b} and {c, d} give ARRAY[ARRAY[a,
// b], ARRAY[c, d]]::text[]. An empty list needs a typed NULL, as an ARRAY[] without rows would
// lose the shape.
std::string textArray(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return "NULL::text[]";
    std::vector<std::string> parts;
    for (const auto& r : rows) parts.push_back("ARRAY[" + join(r, ", ") + "]");
    return "ARRAY[" + join(parts, ", ") + "]::text[]";
}

// One DO block: PostgreSQL statements and registry calls, run together.
class Block {
public:
    // Statements run in the order they are added and are passed without a closing semicolon, which
    // text supplies. A DO block is one statement to PostgreSQL, so an error in a later step undoes
    // the earlier ones.
    void add(std::string statement) { lines_.push_back(std::move(statement)); }
    // A PL/pgSQL variable that later statements of the block can share, as alterTable does to
    // carry a value from one step to another.
    void declare(std::string declaration) { decls_.push_back(std::move(declaration)); }
    std::string text() const {
        std::string body;
        if (!decls_.empty()) body += "DECLARE " + join(decls_, "; ") + "; ";
        // At least one statement must have been added: without one the text would be BEGIN ; END,
        // which PL/pgSQL does not accept.
        body += "BEGIN " + join(lines_, "; ") + "; END";
        // The dollar-quote tag must not occur in the body, or the string would end there. The loop
        // tries $xdq$, then $xdq1$, $xdq2$ and so on until one is absent. Function bodies nested
        // in the block use tags with other stems, so they do not clash with the first choice.
        std::string tag = "$xdq$";
        for (int n = 1; body.find(tag) != std::string::npos; ++n) tag = "$xdq" + std::to_string(n) + "$";
        return "DO " + tag + body + tag;
    }

private:
    std::vector<std::string> decls_, lines_;
};

// A cursor over the significant tokens. sig_ holds the indexes of the tokens that are not blanks,
// and positions taken or returned by the methods count in sig_, not in the token list. The list is
// held by reference, so it must outlive the parser.
class Parser {
public:
    explicit Parser(const std::vector<Token>& all) : all_(all) {
        for (size_t i = 0; i < all_.size(); ++i)
            if (all_[i].kind != TokenKind::Space) sig_.push_back(i);
    }

    // Public because the parse functions save it, move it and set it back: createRoutine rereads a
    // parameter from a saved position, and createMqt jumps into the query and out again.
    size_t p = 0;

    bool end() const { return p >= sig_.size(); }
    size_t size() const { return sig_.size(); }
    // A position past the end yields an empty blank token, so lookahead needs no bounds check. The
    // same covers k - 1 at position 0, which wraps to a huge unsigned number.
    const Token& at(size_t k) const {
        static const Token none{TokenKind::Space, ""};
        return k < sig_.size() ? all_[sig_[k]] : none;
    }
    // Space doubles as the answer for past the end, and no significant token has that kind, so a
    // comparison with any other kind fails there.
    TokenKind kind(size_t k) const { return k < sig_.size() ? at(k).kind : TokenKind::Space; }
    TokenKind kind() const { return kind(p); }
    // Only an unquoted word can be a keyword; a delimited "FROM" does not match. The word to look
    // for must be given in upper case.
    bool word(std::string_view w, size_t k) const {
        return kind(k) == TokenKind::Word && upperWord(at(k).text) == w;
    }
    bool peek(std::string_view w) const { return word(w, p); }
    bool peek(std::string_view a, std::string_view b) const { return word(a, p) && word(b, p + 1); }
    // Empty for anything but an unquoted word, including the end of the statement, so chains of
    // comparisons on the result fall through to their error.
    std::string upper() const { return kind() == TokenKind::Word ? upperWord(at(p).text) : ""; }
    bool accept(std::string_view w) {
        if (!peek(w)) return false;
        ++p;
        return true;
    }
    // Takes both words or neither. A failed accept("NOT", "NULL") thus leaves NOT in place for a
    // following accept("NOT", "LOGGED").
    bool accept(std::string_view a, std::string_view b) {
        if (!peek(a, b)) return false;
        p += 2;
        return true;
    }
    bool acceptKind(TokenKind k) {
        if (kind() != k) return false;
        ++p;
        return true;
    }
    void expect(std::string_view w) {
        if (!accept(w)) fail(std::string(w) + " expected " + where());
    }
    void expectKind(TokenKind k, std::string_view what) {
        if (!acceptKind(k)) fail(std::string(what) + " expected " + where());
    }
    // Describes the token at the cursor, so a message has to be built before the cursor moves on.
    std::string where() const {
        return end() ? "at the end of the statement" : "before '" + at(p).text + "'";
    }

    // Unquoted names are folded to upper case and delimited ones are not, so emp and "EMP" are the
    // same name while "emp" is another. No word is reserved here: a keyword in this position is
    // accepted as a name.
    std::string hostName() {
        const Token& t = at(p);
        if (t.kind == TokenKind::Word) {
            ++p;
            return upperWord(t.text);
        }
        if (t.kind == TokenKind::Delimited) {
            ++p;
            const std::string n = delimitedName(t.text);
            if (n.empty()) fail("empty delimited name");
            return n;
        }
        fail("name expected " + where());
    }
    Name qualifiedName() {
        Name n;
        n.name = hostName();
        // Only now is the first part known to be the schema. One qualifier at most is read: in
        // A.B.C the cursor stops at the second dot.
        if (kind() == TokenKind::Dot) {
            ++p;
            n.schema = n.name;
            n.name = hostName();
        }
        return n;
    }
    // The position given must be that of an opening parenthesis. For tokens ( ( A ) ) at 0 to 4
    // the depth runs 1, 2, 2, 1, 0 and the result is 4. The cursor does not move, and a
    // parenthesis inside a string is part of its token and does not count.
    size_t closing(size_t open) const {
        int depth = 0;
        for (size_t k = open; k < sig_.size(); ++k) {
            if (kind(k) == TokenKind::LParen) ++depth;
            if (kind(k) == TokenKind::RParen && --depth == 0) return k;
        }
        fail("unbalanced parenthesis");
    }
    // Text of significant tokens [from, to], with the blanks between them.
    std::string span(size_t from, size_t to) const {
        // Both ends are included and are not checked, so they must be valid positions with from
        // not after to. The loop runs over the full list, which is what brings the blanks back.
        std::string out;
        for (size_t i = sig_[from]; i <= sig_[to]; ++i) out += all_[i].text;
        return out;
    }
    // The same text with the trigger's correlation names (N., O.) as
    // PostgreSQL's NEW. and OLD.; `reads`, when given, gets the PostgreSQL
    // name of every column of the row that the text reads.
    std::string spanCorrelated(size_t from, size_t to, const std::string& oldName, const std::string& newName,
                               std::vector<std::string>* reads = nullptr) const {
        std::string out;
        // The loop index i runs over all tokens while k follows it among the significant ones, so
        // that neighbours can be examined without blanks in between. k must advance once for each
        // token that is not a blank.
        size_t k = from;
        for (size_t i = sig_[from]; i <= sig_[to]; ++i) {
            const Token& t = all_[i];
            if (t.kind == TokenKind::Space) {
                out += t.text;
                continue;
            }
            // A name is a correlation only when a dot follows and none precedes it. With N as the
            // new row, N.PAY is rewritten, but in S.N.PAY the N is the middle of a longer name and
            // stays.
            const bool correlation =
                isName(t.kind) && kind(k + 1) == TokenKind::Dot && (k == 0 || kind(k - 1) != TokenKind::Dot);
            const std::string n = t.kind == TokenKind::Word ? upperWord(t.text) : delimitedName(t.text);
            const bool isOld = correlation && !oldName.empty() && n == oldName;
            // If both correlation names are the same, the old row wins. An empty name means the
            // trigger did not declare that row, and nothing matches it.
            const bool isNew = !isOld && correlation && !newName.empty() && n == newName;
            out += isOld ? "OLD" : isNew ? "NEW" : t.text;
            // The column after the dot is recorded here but copied to the output unchanged when
            // the loop reaches it. Repeated columns are recorded each time, and createTrigger
            // removes the duplicates.
            if ((isOld || isNew) && reads != nullptr && isName(kind(k + 2))) {
                const Token& column = at(k + 2);
                reads->push_back(pgNameOf(column.kind == TokenKind::Word ? upperWord(column.text)
                                                                         : delimitedName(column.text)));
            }
            ++k;
        }
        return out;
    }
    // Takes unsigned whole numbers only: 1.5 is refused, and a sign is a token of its own. The
    // limit of 12 digits keeps std::stoll well inside 64 bits.
    int64_t number() {
        if (kind() != TokenKind::Number) fail("number expected " + where());
        const std::string& t = at(p).text;
        if (t.empty() || t.size() > 12 ||
            !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            fail("integer expected " + where());
        ++p;
        return std::stoll(t);
    }
    // ( name, ... ) as PostgreSQL identifiers.
    std::vector<std::string> nameList(std::vector<std::string>* hostNames = nullptr) {
        // The parentheses are part of the list and at least one name is required, so () is
        // refused. hostNames, when given, receives the same names in the same order but in host
        // form.
        expectKind(TokenKind::LParen, "(");
        std::vector<std::string> out;
        do {
            const std::string n = hostName();
            if (hostNames) hostNames->push_back(n);
            out.push_back(pgIdent(n));
        } while (acceptKind(TokenKind::Comma));
        expectKind(TokenKind::RParen, ")");
        return out;
    }

private:
    const std::vector<Token>& all_;
    std::vector<size_t> sig_;
};

// An expression in a DDL statement (CHECK, DEFAULT) through the rules of
// every statement: as the row of a VALUES query.
std::string expression(const Parser& ps, size_t from, size_t to) {
    // Wrapping the text as a row lets rewrite treat it as a complete statement. Cutting the 7
    // characters of "VALUES " off the result leaves the parentheses on: 5 becomes VALUES (5) and
    // then (5). CHECK and DEFAULT take that form directly.
    const Rewrite r = rewrite("VALUES (" + ps.span(from, to) + ")");
    if (!r.ok) fail(r.message, r.sqlstate.c_str());
    // The cut below is valid only if the rewritten text still begins with VALUES, so any other
    // shape is refused.
    if (r.text.rfind("VALUES ", 0) != 0) fail("expression not understood: " + ps.span(from, to));
    return r.text.substr(7);
}

int64_t lobLength(Parser& ps) {
    // Without a length the size is 1 MiB, the same as writing (1M).
    if (!ps.acceptKind(TokenKind::LParen)) return 1048576;
    int64_t n = ps.number();
    if (ps.accept("K"))
        n *= 1024;
    else if (ps.accept("M"))
        n *= 1048576;
    else if (ps.accept("G"))
        n *= 1073741824;
    ps.expectKind(TokenKind::RParen, ")");
    if (n < 1) fail("LOB length must be positive");
    // The largest length is one byte short of 2 GiB. 2G is 2 * 1073741824 = 2147483648, which is
    // brought down to 2147483647 rather than refused.
    return std::min<int64_t>(n, 2147483647);
}

// The default is returned without the check on positive values. Callers that require a length pass
// 0, and since a written 0 is refused here, a result of 0 can only mean that no length was given.
int64_t optionalLength(Parser& ps, int64_t dflt) {
    if (!ps.acceptKind(TokenKind::LParen)) return dflt;
    const int64_t n = ps.number();
    ps.expectKind(TokenKind::RParen, ")");
    if (n < 1) fail("length must be positive");
    return n;
}

// Reads one type at the cursor and leaves the cursor behind it. Any name that no branch recognizes
// is taken for a distinct type, so a new built-in spelling has to be tested before that last
// branch.
HostType parseType(Parser& ps) {
    HostType t;
    // Empty for a delimited name, which therefore cannot match a built-in type: "INTEGER" in
    // quotes is a distinct type of that name.
    const std::string u = ps.upper();
    // Fills the fields that the numeric branches have in common. The scale is left at 0, and
    // DECIMAL sets it afterwards.
    auto num = [&](std::string pg, std::string name, int64_t len) {
        t.pg = std::move(pg);
        t.name = std::move(name);
        t.length = len;
        t.numeric = true;
        t.defaultValue = "0";
    };
    auto chars = [&](std::string pg, std::string name, int64_t len, int cp) {
        t.pg = std::move(pg);
        t.name = std::move(name);
        t.length = len;
        t.codepage = cp;
        t.character = true;
        t.defaultValue = "''";
    };
    // Has to run after chars, whose values it overrides. The host's type name and length remain:
    // CHAR(8) FOR BIT DATA is stored as bytea but still registered as CHARACTER with length 8 and
    // code page 0.
    auto forBitData = [&]() {
        if (ps.accept("FOR", "BIT")) {
            ps.expect("DATA");
            t.pg = "bytea";
            t.codepage = 0;
            t.character = false;
            t.binary = true;
            t.defaultValue = "'\\x'::bytea";
        }
    };
    // Types without a length of their own.
    struct Simple {
        std::string_view word, pg, name;
        int length;
        bool numeric;
        std::string_view dflt;
    };
    // INT and INTEGER lead to the same type. The date and time defaults are in the host's syntax,
    // to be translated along with the rest of a DEFAULT clause.
    static constexpr std::array<Simple, 8> simple{{
        {"SMALLINT", "smallint", "SMALLINT", 2, true, "0"},
        {"INTEGER", "integer", "INTEGER", 4, true, "0"},
        {"INT", "integer", "INTEGER", 4, true, "0"},
        {"BIGINT", "bigint", "BIGINT", 8, true, "0"},
        {"REAL", "real", "REAL", 4, true, "0"},
        {"XML", "xml", "XML", 0, false, ""},
        {"DATE", "date", "DATE", 4, false, "CURRENT DATE"},
        {"TIME", "time(0)", "TIME", 3, false, "CURRENT TIME"},
    }};
    // Returns from inside the loop on a match; only words that are not in the table reach the
    // branches below.
    for (const Simple& k : simple) {
        if (u != k.word) continue;
        ++ps.p;
        t.pg = k.pg;
        t.name = k.name;
        t.length = k.length;
        t.numeric = k.numeric;
        t.defaultValue = k.dflt;
        return t;
    }
    if (u == "FLOAT") {
        ++ps.p;
        // The number is a binary precision that picks one of two sizes: FLOAT(24) is real,
        // FLOAT(25) and FLOAT without a number are double precision.
        const int64_t n = optionalLength(ps, 53);
        if (n <= 24)
            num("real", "REAL", 4);
        else
            num("double precision", "DOUBLE", 8);
    } else if (u == "DOUBLE") {
        ++ps.p;
        // PRECISION may be left out; the result does not depend on it.
        ps.accept("PRECISION");
        num("double precision", "DOUBLE", 8);
    } else if (u == "DECIMAL" || u == "DEC" || u == "NUMERIC" || u == "NUM") {
        ++ps.p;
        // Plain DECIMAL means DECIMAL(5,0). A precision alone leaves the scale at 0.
        int64_t prec = 5, scale = 0;
        if (ps.acceptKind(TokenKind::LParen)) {
            prec = ps.number();
            if (ps.acceptKind(TokenKind::Comma)) scale = ps.number();
            ps.expectKind(TokenKind::RParen, ")");
        }
        // A negative scale needs no test, because number takes digits only. DECIMAL(9,2) passes
        // and gives numeric(9,2), registered with length 9 and scale 2.
        if (prec < 1 || prec > 31 || scale > prec) fail("invalid precision or scale of DECIMAL");
        num("numeric(" + std::to_string(prec) + "," + std::to_string(scale) + ")", "DECIMAL", prec);
        t.scale = static_cast<int>(scale);
    } else if (u == "CHARACTER" || u == "CHAR") {
        ++ps.p;
        if (ps.accept("VARYING")) {
            // CHARACTER alone defaults to one character, but the varying form has no default and
            // must state its length.
            const int64_t n = optionalLength(ps, 0);
            if (n == 0) fail("VARCHAR needs a length");
            chars("varchar(" + std::to_string(n) + ")", "VARCHAR", n, 1208);
        } else if (ps.accept("LARGE", "OBJECT")) {
            chars("text", "CLOB", lobLength(ps), 1208);
        } else {
            const int64_t n = optionalLength(ps, 1);
            chars("char(" + std::to_string(n) + ")", "CHARACTER", n, 1208);
        }
        // Applies to each of the three forms above, whichever one was read.
        forBitData();
    } else if (u == "VARCHAR") {
        ++ps.p;
        const int64_t n = optionalLength(ps, 0);
        if (n == 0) fail("VARCHAR needs a length");
        chars("varchar(" + std::to_string(n) + ")", "VARCHAR", n, 1208);
        forBitData();
    } else if (u == "LONG") {
        ++ps.p;
        if (ps.accept("VARCHAR")) {
            // The long types take no length in the statement; the registry receives a fixed one,
            // and PostgreSQL stores plain text.
            chars("text", "LONG VARCHAR", 32700, 1208);
            forBitData();
        } else if (ps.accept("VARGRAPHIC")) {
            chars("text", "LONG VARGRAPHIC", 16350, 1200);
        } else {
            fail("VARCHAR or VARGRAPHIC expected after LONG");
        }
    } else if (u == "GRAPHIC") {
        ++ps.p;
        const int64_t n = optionalLength(ps, 1);
        // Graphic types become ordinary PostgreSQL character types. Only the registered name and
        // code page distinguish them from CHARACTER.
        chars("char(" + std::to_string(n) + ")", "GRAPHIC", n, 1200);
    } else if (u == "VARGRAPHIC") {
        ++ps.p;
        const int64_t n = optionalLength(ps, 0);
        if (n == 0) fail("VARGRAPHIC needs a length");
        chars("varchar(" + std::to_string(n) + ")", "VARGRAPHIC", n, 1200);
    } else if (u == "CLOB") {
        ++ps.p;
        chars("text", "CLOB", lobLength(ps), 1208);
    } else if (u == "DBCLOB") {
        ++ps.p;
        chars("text", "DBCLOB", lobLength(ps), 1200);
    } else if (u == "BLOB" || (u == "BINARY" && ps.word("LARGE", ps.p + 1))) {
        ++ps.p;
        // BLOB is a single word, while the other spelling still has two words to read. BINARY
        // without LARGE does not come here and is refused further down.
        if (u == "BINARY") {
            ps.expect("LARGE");
            ps.expect("OBJECT");
        }
        t.pg = "bytea";
        t.name = "BLOB";
        t.length = lobLength(ps);
        t.binary = true;
        t.defaultValue = "'\\x'::bytea";
    } else if (u == "TIMESTAMP") {
        ++ps.p;
        // Leaving the precision out counts as 6, so TIMESTAMP and TIMESTAMP(6) pass and
        // TIMESTAMP(3) is refused.
        if (optionalLength(ps, 6) != 6) fail("only TIMESTAMP(6) is supported by this host");
        t.pg = "timestamp(6)";
        t.name = "TIMESTAMP";
        t.length = 10;
        t.scale = 6;
        t.defaultValue = "CURRENT TIMESTAMP";
    } else if (isName(ps.kind())) {
        // Built-in types of the host that this host does not carry: no
        // distinct type may be named like one.
        static constexpr std::array<std::string_view, 8> unsupported{
            {"BOOLEAN", "DECFLOAT", "BINARY", "VARBINARY", "NCHAR", "NVARCHAR", "NCLOB", "NATIONAL"}};
        // Delimited names are exempt, and so is a word followed by a dot, since that is a schema
        // and not a type.
        if (ps.kind() == TokenKind::Word && ps.kind(ps.p + 1) != TokenKind::Dot &&
            std::find(unsupported.begin(), unsupported.end(), u) != unsupported.end())
            fail("data type " + u + " is not supported by this host");
        const Name n = ps.qualifiedName();
        // Nothing but the name is known here: length, scale and code page stay 0 and the default
        // stays empty.
        t.pg = n.pg();
        t.distinct = n.name;
        t.distinctSchemaExpr = n.qualified() ? literal(n.schema) : "xdqhost.host_name(current_schema())";
    } else {
        fail("data type expected " + ps.where());
    }
    return t;
}

// The registry row of a declared column: name, type name, length, scale,
// code page (an empty type name for a distinct type, which the server reads
// from the column).
std::vector<std::string> columnRow(const std::string& hostColumn, const HostType& t) {
    // Both forms have five elements, because textArray joins the rows into one rectangular array.
    // The numbers are quoted for the same text array: a DECIMAL(9,2) column gives its name, then
    // 'DECIMAL', '9', '2', '0'.
    if (!t.distinct.empty()) return {pgLit(hostColumn), "''", "'0'", "'0'", "'0'"};
    return {pgLit(hostColumn), literal(t.name), literal(std::to_string(t.length)),
            literal(std::to_string(t.scale)), literal(std::to_string(t.codepage))};
}

// ALTER TABLE allows its clauses to follow one another without commas, so a column definition also
// has to end where one of these words begins the next clause.
bool startsClause(const Parser& ps) {
    return ps.peek("ADD") || ps.peek("DROP") || ps.peek("ALTER") || ps.peek("ACTIVATE");
}

// REFERENCES t [(cols)] [ON DELETE action] [ON UPDATE action]
std::string references(Parser& ps) {
    ps.expect("REFERENCES");
    std::string out = "REFERENCES " + ps.qualifiedName().pg();
    // Without a column list the reference goes to the primary key of the other table, as
    // PostgreSQL does by default.
    if (ps.kind() == TokenKind::LParen) out += " (" + join(ps.nameList(), ", ") + ")";
    // The ON clauses may come in either order, and each is written out as it is read.
    while (ps.accept("ON")) {
        const bool del = ps.accept("DELETE");
        if (!del) ps.expect("UPDATE");
        out += del ? " ON DELETE " : " ON UPDATE ";
        // CASCADE and SET NULL are actions for ON DELETE only; ON UPDATE takes RESTRICT or NO
        // ACTION.
        if (ps.accept("CASCADE") && del)
            out += "CASCADE";
        else if (ps.accept("RESTRICT"))
            out += "RESTRICT";
        else if (ps.accept("NO", "ACTION"))
            out += "NO ACTION";
        else if (del && ps.accept("SET", "NULL"))
            out += "SET NULL";
        else
            fail("referential action expected " + ps.where());
    }
    return out;
}

// A table constraint: [CONSTRAINT n] PRIMARY KEY | UNIQUE | FOREIGN KEY |
// CHECK.
bool constraintStart(const Parser& ps) {
    // Looks ahead without moving the cursor. Only unquoted words match, so a column with one of
    // these names has to be written delimited.
    return ps.peek("CONSTRAINT") || ps.peek("PRIMARY") || ps.peek("UNIQUE") || ps.peek("FOREIGN") ||
           ps.peek("CHECK");
}

// The optional name is kept as a prefix with a trailing blank, so that each kind of constraint can
// be appended to it whether or not there was one.
std::string tableConstraint(Parser& ps) {
    std::string out;
    if (ps.accept("CONSTRAINT")) out = "CONSTRAINT " + pgIdent(ps.hostName()) + " ";
    if (ps.accept("PRIMARY")) {
        ps.expect("KEY");
        return out + "PRIMARY KEY (" + join(ps.nameList(), ", ") + ")";
    }
    if (ps.accept("UNIQUE")) return out + "UNIQUE (" + join(ps.nameList(), ", ") + ")";
    if (ps.accept("FOREIGN")) {
        ps.expect("KEY");
        out += "FOREIGN KEY (" + join(ps.nameList(), ", ") + ") ";
        return out + references(ps);
    }
    if (ps.accept("CHECK")) {
        if (ps.kind() != TokenKind::LParen) fail("( expected after CHECK");
        const size_t open = ps.p, close = ps.closing(open);
        ps.p = close + 1;
        // The range includes the parentheses of the condition and expression adds a pair of its
        // own, so CHECK (A > 0) comes out with two pairs, which PostgreSQL accepts.
        return out + "CHECK " + expression(ps, open, close);
    }
    fail("constraint expected " + ps.where());
}

struct Column {
    std::string host;
    HostType type;
    std::string text;  // the PostgreSQL column definition
};

// Shared by CREATE TABLE, ALTER TABLE ADD and declared temporary tables. Options are accepted in
// any order and written in the order read, until a comma, a closing parenthesis, the next ALTER
// clause or the end.
Column columnDefinition(Parser& ps) {
    Column c;
    c.host = ps.hostName();
    c.type = parseType(ps);
    c.text = pgIdent(c.host) + " " + c.type.pg;
    while (!ps.end() && ps.kind() != TokenKind::Comma && ps.kind() != TokenKind::RParen &&
           !startsClause(ps)) {
        if (ps.accept("NOT", "NULL")) {
            c.text += " NOT NULL";
        } else if (ps.accept("NULL")) {
            c.text += " NULL";
        } else if (ps.peek("WITH", "DEFAULT") || ps.peek("DEFAULT")) {
            ps.accept("WITH");
            ps.expect("DEFAULT");
            // The branches below only move the cursor over the value. Whether it moved at all
            // tells a written value from a bare DEFAULT, and the tokens in between are the value.
            const size_t from = ps.p;
            if (ps.kind() == TokenKind::String || ps.kind() == TokenKind::Number ||
                ps.kind() == TokenKind::Hex) {
                ++ps.p;
            } else if (ps.kind() == TokenKind::Operator &&
                       (ps.at(ps.p).text == "-" || ps.at(ps.p).text == "+") &&
                       ps.kind(ps.p + 1) == TokenKind::Number) {
                // A signed number is two tokens, so -1 moves the cursor by two.
                ps.p += 2;
            } else if (ps.peek("CURRENT") && ps.kind(ps.p + 1) == TokenKind::Word) {
                // The host writes its special registers as two words, such as CURRENT DATE. The
                // spellings with an underscore are one word and are handled next.
                ps.p += 2;
            } else if (ps.peek("NULL") || ps.peek("USER") || ps.peek("CURRENT_TIMESTAMP") ||
                       ps.peek("CURRENT_DATE") || ps.peek("CURRENT_TIME")) {
                ++ps.p;
            } else if (ps.kind() == TokenKind::LParen) {
                // A parenthesized value is taken whole, including any commas inside it, which
                // would otherwise end the column definition.
                ps.p = ps.closing(ps.p) + 1;
            }
            std::string value;
            if (ps.p > from) {
                value = expression(ps, from, ps.p - 1);
            } else {
                // A bare DEFAULT takes the type's own value: 0 for an INTEGER, an empty string for
                // a VARCHAR. Types without one are refused here.
                if (c.type.defaultValue.empty())
                    fail("a value is needed for the default of column " + c.host);
                // The type's value is in host syntax as well, so it takes the same route through a
                // VALUES row, and the 7 characters of "VALUES " are cut off again.
                const Rewrite r = rewrite("VALUES (" + c.type.defaultValue + ")");
                value = r.text.substr(7);
            }
            c.text += " DEFAULT " + value;
        } else if (ps.peek("CONSTRAINT") || ps.peek("PRIMARY") || ps.peek("UNIQUE") || ps.peek("CHECK")) {
            std::string name;
            if (ps.accept("CONSTRAINT")) name = "CONSTRAINT " + pgIdent(ps.hostName()) + " ";
            if (ps.accept("PRIMARY")) {
                ps.expect("KEY");
                // A constraint on one column has no column list; this is the difference from the
                // same keywords in tableConstraint.
                c.text += " " + name + "PRIMARY KEY";
            } else if (ps.accept("UNIQUE")) {
                c.text += " " + name + "UNIQUE";
            } else if (ps.accept("CHECK")) {
                if (ps.kind() != TokenKind::LParen) fail("( expected after CHECK");
                const size_t open = ps.p, close = ps.closing(open);
                ps.p = close + 1;
                c.text += " " + name + "CHECK " + expression(ps, open, close);
            } else if (ps.peek("REFERENCES")) {
                c.text += " " + name + references(ps);
            } else {
                fail("constraint expected " + ps.where());
            }
        } else if (ps.peek("REFERENCES")) {
            c.text += " " + references(ps);
        } else if (ps.accept("NOT", "LOGGED") || ps.accept("LOGGED") || ps.accept("NOT", "COMPACT") ||
                   ps.accept("COMPACT")) {
            // These options add nothing to the PostgreSQL text. They are read, checked against the
            // type and dropped.
            if (!c.type.binary && c.type.name != "CLOB" && c.type.name != "DBCLOB")
                fail("LOGGED and COMPACT apply to LOB columns only");
        } else {
            fail("unexpected '" + ps.at(ps.p).text + "' in the definition of column " + c.host);
        }
    }
    return c;
}

// Table spaces are names for the registry only: the name stays in host form and no TABLESPACE
// clause is written. Several callers read the name just to get past it.
std::string tableSpaceName(Parser& ps) { return ps.hostName(); }

// CREATE TABLE m AS (fullselect) DATA INITIALLY DEFERRED REFRESH DEFERRED
// [ENABLE | DISABLE QUERY OPTIMIZATION] [IN ts]: an empty table with the
// fullselect's columns, registered as a materialized query table over the
// table the fullselect reads.
void createMqt(Parser& ps, Block& b, const Name& m) {
    ps.expect("AS");
    if (ps.kind() != TokenKind::LParen) fail("( fullselect ) expected after AS");
    const size_t open = ps.p, close = ps.closing(open);
    if (close == open + 1) fail("( fullselect ) expected after AS");
    // The query is taken without its outer parentheses, so that rewrite sees a plain statement and
    // can tell what kind it is.
    const Rewrite body = rewrite(ps.span(open + 1, close - 1));
    if (!body.ok) fail(body.message, body.sqlstate.c_str());
    if (body.kind != StatementKind::Query) fail("a materialized query table is defined by a fullselect");
    std::optional<Name> base;
    int depth = 0;
    // Finds the table the query reads: the name after the first FROM outside inner parentheses. In
    // SELECT (SELECT MAX(X) FROM A) FROM B the first FROM is at depth 1 and is passed over, so the
    // base is B. A join contributes only its first table.
    for (size_t k = open + 1; k < close && !base; ++k) {
        if (ps.kind(k) == TokenKind::LParen) ++depth;
        if (ps.kind(k) == TokenKind::RParen) --depth;
        if (depth == 0 && ps.word("FROM", k)) {
            // The cursor is borrowed to read the name, which leaves it inside the query; it is set
            // behind the closing parenthesis once the loop is over.
            ps.p = k + 1;
            base = ps.qualifiedName();
        }
    }
    // Reached also when FROM is followed by no FROM at the outer level, as in a query that
    // consists of VALUES.
    if (!base) fail("the fullselect of a materialized query table reads a table");
    ps.p = close + 1;
    if (!(ps.accept("DATA", "INITIALLY") && ps.accept("DEFERRED") && ps.accept("REFRESH", "DEFERRED")))
        fail(
            "only DATA INITIALLY DEFERRED REFRESH DEFERRED materialized query tables are supported by this "
            "host");
    std::string ts = "USERSPACE";
    while (!ps.end()) {
        if (ps.accept("ENABLE") || ps.accept("DISABLE")) {
            // The optimization and maintenance options are checked for spelling and have no effect
            // on the generated statements.
            ps.expect("QUERY");
            ps.expect("OPTIMIZATION");
        } else if (ps.accept("MAINTAINED", "BY")) {
            if (!ps.accept("SYSTEM") && !ps.accept("USER"))
                fail("SYSTEM or USER expected after MAINTAINED BY");
        } else if (ps.accept("IN")) {
            ts = tableSpaceName(ps);
        } else {
            fail("materialized query table option not supported by this host: " + ps.at(ps.p).text);
        }
    }
    b.add("PERFORM xdqhost.implicit_schema(" + m.implicitSchemaArg() + ")");
    // WITH NO DATA takes the columns of the query and none of its rows, which is what INITIALLY
    // DEFERRED asks for.
    b.add("CREATE TABLE " + m.pg() + " AS " + body.text + " WITH NO DATA");
    // Comes after the CREATE TABLE because it names the new table. Both tables are given in
    // PostgreSQL form, the table space in host form.
    b.add("PERFORM xdqhost.register_mqt(" + m.schemaArg() + ", " + pgLit(m.name) + ", " + base->schemaArg() +
          ", " + pgLit(base->name) + ", " + literal(ts) + ")");
}

// CREATE TABLE a FOR m PROPAGATE IMMEDIATE [IN ts]: the staging table of a
// materialized query table, which a trigger on its base table fills.
void createStaging(Parser& ps, Block& b, const Name& a) {
    // The caller has only looked at FOR, so it still has to be read here.
    ps.expect("FOR");
    const Name m = ps.qualifiedName();
    ps.expect("PROPAGATE");
    ps.expect("IMMEDIATE");
    std::string ts = "USERSPACE";
    if (ps.accept("IN")) ts = tableSpaceName(ps);
    if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' after the staging table's definition");
    b.add("PERFORM xdqhost.implicit_schema(" + a.implicitSchemaArg() + ")");
    // No CREATE TABLE is written here: the columns of a staging table are not in the statement,
    // and the server function receives just the two names and the table space.
    b.add("PERFORM xdqhost.create_staging(" + a.schemaArg() + ", " + pgLit(a.name) + ", " + m.schemaArg() +
          ", " + pgLit(m.name) + ", " + literal(ts) + ")");
}

// SET INTEGRITY FOR t, ... ALL IMMEDIATE UNCHECKED | IMMEDIATE CHECKED |
// IMMEDIATE UNCHECKED | OFF.
void setIntegrity(Parser& ps, Block& b) {
    // SET has been read by rewriteDdl. No other SET statement is handled here, so INTEGRITY is
    // required.
    ps.expect("INTEGRITY");
    ps.expect("FOR");
    std::vector<Name> tables;
    do tables.push_back(ps.qualifiedName());
    while (ps.acceptKind(TokenKind::Comma));
    // Stays true for each of the IMMEDIATE forms. CHECKED and UNCHECKED produce the same call;
    // only OFF passes false.
    bool immediate = true;
    if (ps.accept("OFF")) {
        immediate = false;
    } else {
        ps.accept("ALL");
        ps.expect("IMMEDIATE");
        if (!ps.accept("CHECKED")) ps.expect("UNCHECKED");
    }
    if (!ps.end()) fail("SET INTEGRITY option not supported by this host: " + ps.at(ps.p).text);
    // One call for each table, in the order written.
    for (const Name& t : tables)
        b.add("PERFORM xdqhost.set_integrity(" + t.schemaArg() + ", " + pgLit(t.name) + ", " +
              (immediate ? "true" : "false") + ")");
}

void createTable(Parser& ps, Block& b) {
    const Name t = ps.qualifiedName();
    // These forms have no column list in parentheses, so they are told apart by the word after the
    // name before a parenthesis is required.
    if (ps.peek("AS")) return createMqt(ps, b, t);
    if (ps.peek("FOR")) return createStaging(ps, b, t);
    if (ps.peek("LIKE")) fail("CREATE TABLE ... LIKE is not supported by this host");
    ps.expectKind(TokenKind::LParen, "(");
    // Two lists are built side by side: elements holds columns and constraints for PostgreSQL,
    // declared holds one registry row for each column and none for constraints.
    std::vector<std::string> elements;
    std::vector<std::vector<std::string>> declared;
    do {
        if (constraintStart(ps) && ps.kind() == TokenKind::Word) {
            elements.push_back(tableConstraint(ps));
        } else {
            Column c = columnDefinition(ps);
            declared.push_back(columnRow(c.host, c.type));
            elements.push_back(std::move(c.text));
        }
    } while (ps.acceptKind(TokenKind::Comma));
    ps.expectKind(TokenKind::RParen, ")");
    std::string ts = "USERSPACE";
    std::vector<std::string> partkey;
    while (!ps.end()) {
        if (ps.accept("IN")) {
            ts = tableSpaceName(ps);
        } else if (ps.accept("INDEX", "IN") || ps.accept("LONG", "IN")) {
            // Table spaces for indexes and long data are read past and not kept; the one after IN
            // is registered.
            tableSpaceName(ps);
        } else if (ps.accept("PARTITIONING", "KEY") ||
                   (ps.accept("DISTRIBUTE", "BY") && (ps.expect("HASH"), true))) {
            // Both spellings of the key clause end here. In the second, the comma expression in
            // the condition makes HASH compulsory after DISTRIBUTE BY.
            std::vector<std::string> hostCols;
            ps.nameList(&hostCols);
            for (const auto& h : hostCols) partkey.push_back(pgLit(h));
            if (ps.accept("USING")) ps.expect("HASHING");
        } else if (ps.accept("NOT", "LOGGED")) {
            ps.expect("INITIALLY");
        } else {
            fail("table option not supported by this host: " + ps.at(ps.p).text);
        }
    }
    // The order matters: the schema has to exist before the table, and the table before the two
    // registry calls that name it.
    b.add("PERFORM xdqhost.implicit_schema(" + t.implicitSchemaArg() + ")");
    b.add("CREATE TABLE " + t.pg() + " (" + join(elements, ", ") + ")");
    // The cast at the end serves both cases: without a key the argument is NULL::name[], with
    // columns it is ARRAY[...]::name[].
    b.add("PERFORM xdqhost.register_table(" + t.schemaArg() + ", " + pgLit(t.name) + ", " + literal(ts) +
          ", " + (partkey.empty() ? std::string("NULL") : "ARRAY[" + join(partkey, ", ") + "]") +
          "::name[])");
    b.add("PERFORM xdqhost.register_columns(" + t.schemaArg() + ", " + pgLit(t.name) + ", " +
          textArray(declared) + ")");
}

void createIndex(Parser& ps, Block& b, bool unique) {
    const Name i = ps.qualifiedName();
    ps.expect("ON");
    const Name t = ps.qualifiedName();
    // PostgreSQL puts an index in the schema of its table and takes no schema in the index name. A
    // qualified index name is therefore accepted only if the table is written with the same
    // schema; an unqualified table is refused along with it.
    if (i.qualified() && (!t.qualified() || t.schema != i.schema))
        fail("an index lies in the schema of its table on this host: " + i.host());
    ps.expectKind(TokenKind::LParen, "(");
    std::vector<std::string> keys, keyNames;
    do {
        const std::string c = ps.hostName();
        // The key columns are collected twice: as literals for the server's check and as
        // identifiers with a direction for the statement.
        keyNames.push_back(pgLit(c));
        std::string k = pgIdent(c);
        if (ps.accept("DESC")) {
            k += " DESC";
        } else {
            // ASC is the default and may be left out; it is written to PostgreSQL in both cases.
            ps.accept("ASC");
            k += " ASC";
        }
        keys.push_back(std::move(k));
    } while (ps.acceptKind(TokenKind::Comma));
    ps.expectKind(TokenKind::RParen, ")");
    std::string include;
    while (!ps.end()) {
        if (ps.accept("INCLUDE")) {
            include = " INCLUDE (" + join(ps.nameList(), ", ") + ")";
        } else if (ps.accept("CLUSTER") || ps.accept("PARTITIONED") || ps.accept("NOT", "PARTITIONED")) {
        } else if (ps.accept("ALLOW") || ps.accept("DISALLOW")) {
            // Most index options concern storage or access details that the generated statement
            // does not carry, so they are checked for syntax and dropped.
            ps.expect("REVERSE");
            ps.expect("SCANS");
        } else if (ps.accept("PCTFREE") || ps.accept("MINPCTUSED")) {
            ps.number();
        } else if (ps.accept("IN")) {
            tableSpaceName(ps);
        } else {
            fail("index option not supported by this host: " + ps.at(ps.p).text);
        }
    }
    // Placed before CREATE INDEX so that this check speaks first, ahead of an error from
    // PostgreSQL itself.
    b.add("PERFORM xdqhost.check_index_key(" + t.schemaArg() + ", " + pgLit(t.name) + ", ARRAY[" +
          join(keyNames, ", ") + "]::name[])");
    // Only the bare index name is written, the schema having been matched with that of the table
    // above.
    b.add(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + pgIdent(i.name) + " ON " + t.pg() +
          " (" + join(keys, ", ") + ")" + include);
}

void createDistinctType(Parser& ps, Block& b) {
    const Name n = ps.qualifiedName();
    ps.expect("AS");
    const HostType t = parseType(ps);
    // A distinct type cannot be built on another one; the registry call below needs the source's
    // built-in name, length and scale.
    if (!t.distinct.empty()) fail("the source of a distinct type must be a built-in type");
    // WITH COMPARISONS is optional and changes nothing in the result.
    if (ps.accept("WITH")) ps.expect("COMPARISONS");
    if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' after the distinct type's source");
    b.add("PERFORM xdqhost.implicit_schema(" + n.implicitSchemaArg() + ")");
    // A distinct type is carried as a domain, which is also why dropStatement turns DROP TYPE into
    // DROP DOMAIN.
    b.add("CREATE DOMAIN " + n.pg() + " AS " + t.pg);
    // The casts are needed because a whole number is an integer to PostgreSQL, which does not
    // convert it to a smallint parameter by itself.
    b.add("PERFORM xdqhost.register_distinct(" + n.schemaArg() + ", " + pgLit(n.name) + ", " +
          literal(t.name) + ", " + std::to_string(t.length) + ", " + std::to_string(t.scale) +
          "::smallint, " + std::to_string(t.codepage) + "::smallint)");
}

void createView(Parser& ps, Block& b) {
    const Name v = ps.qualifiedName();
    std::string cols;
    if (ps.kind() == TokenKind::LParen) cols = " (" + join(ps.nameList(), ", ") + ")";
    ps.expect("AS");
    if (ps.end()) fail("fullselect expected after AS");
    // Nothing marks the end of the query, so a check option is looked for backwards from the last
    // token.
    size_t last = ps.size() - 1;
    std::string check;
    if (ps.word("OPTION", last) && ps.word("CHECK", last - 1)) {
        // With WITH LOCAL CHECK OPTION at positions 10 to 13, last is 13 and w starts at 11; LOCAL
        // moves it to 10, where WITH must stand, and the query ends at 9. Without LOCAL the words
        // are 10 to 12, w starts at 10 and stays there.
        size_t w = last - 2;
        if (ps.word("CASCADED", w) || ps.word("LOCAL", w)) --w;
        if (!ps.word("WITH", w)) fail("WITH CHECK OPTION expected");
        // CASCADED is not written out, because it is what PostgreSQL assumes when neither word is
        // present.
        check = " WITH " + std::string(ps.word("LOCAL", w + 1) ? "LOCAL " : "") + "CHECK OPTION";
        last = w - 1;
    }
    const Rewrite body = rewrite(ps.span(ps.p, last));
    if (!body.ok) fail(body.message, body.sqlstate.c_str());
    if (body.kind != StatementKind::Query) fail("a view is defined by a fullselect");
    b.add("PERFORM xdqhost.implicit_schema(" + v.implicitSchemaArg() + ")");
    b.add("CREATE VIEW " + v.pg() + cols + " AS " + body.text + check);
    // The query was cut out by position, so the cursor is put at the end to mark the statement as
    // read.
    ps.p = ps.size();
}

void createAlias(Parser& ps, Block& b) {
    const Name a = ps.qualifiedName();
    ps.expect("FOR");
    const Name t = ps.qualifiedName();
    if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' after the alias target");
    b.add("PERFORM xdqhost.implicit_schema(" + a.implicitSchemaArg() + ")");
    // The server function makes the alias. dropStatement removes one as a view, after taking it
    // out of the registry.
    b.add("PERFORM xdqhost.create_alias(" + a.schemaArg() + ", " + pgLit(a.name) + ", " + t.schemaArg() +
          ", " + pgLit(t.name) + ")");
}

// The SQL-bodied scalar function: a PostgreSQL SQL function whose body is
// the expression, rewritten as any statement is, and whose parameters the
// body names. It runs with its caller's rights, and takes no option of an
// external routine. DROP FUNCTION drops it, as DROP SCHEMA does its schema.
void createSqlFunction(Parser& ps, Block& b, const Name& r, const std::vector<std::string>& args,
                       const std::string& returns, char kind, size_t bodyFrom, bool strict,
                       bool deterministic, bool externalAction, bool modifies, bool externalOptions) {
    // The kind comes from createRoutine: S for a single value, T for a table. A table result has
    // no SQL-bodied form here.
    if (kind != 'S') fail("a LANGUAGE SQL function returns one value");
    if (externalOptions)
        fail("EXTERNAL NAME, SPECIFIC, SCRATCHPAD, FINAL CALL and DBINFO belong to external routines");
    if (modifies) fail("a LANGUAGE SQL function may not modify SQL data on this host");
    // Position 0 is the word CREATE and can never begin a body, so 0 serves as the mark for a
    // missing RETURN.
    if (bodyFrom == 0) fail("RETURN expression expected in a LANGUAGE SQL function");
    // The expression stays a VALUES query here, unlike in expression, because a function in
    // LANGUAGE sql needs a query as its body.
    const Rewrite body = rewrite("VALUES (" + ps.span(bodyFrom, ps.size() - 1) + ")");
    if (!body.ok) fail(body.message, body.sqlstate.c_str());
    // The stem differs from the one Block::text starts with, since this quoted body ends up inside
    // the block's own quotes.
    std::string tag = "$xdqf$";
    for (int n = 1; body.text.find(tag) != std::string::npos; ++n) tag = "$xdqf" + std::to_string(n) + "$";
    b.add("PERFORM xdqhost.implicit_schema(" + r.implicitSchemaArg() + ")");
    // Even a deterministic function is declared STABLE at most, not IMMUTABLE. The search path is
    // fixed on the function, so unqualified names in the body do not depend on the path of whoever
    // calls it.
    b.add("CREATE FUNCTION " + r.pg() + " (" + join(args, ", ") + ")" + returns + " LANGUAGE sql " +
          (deterministic && !externalAction ? "STABLE" : "VOLATILE") + (strict ? " STRICT" : "") +
          " SET search_path = \"$user\", xdqcompat, pg_catalog, pg_temp AS " + tag + body.text + tag);
}

// CREATE FUNCTION / CREATE PROCEDURE ... EXTERNAL NAME 'lib!entry', and the
// SQL-bodied scalar function CREATE FUNCTION ... LANGUAGE SQL ... RETURN
// expression.
void createRoutine(Parser& ps, Block& b, bool procedure) {
    const Name r = ps.qualifiedName();
    ps.expectKind(TokenKind::LParen, "(");
    // args holds every parameter for the CREATE statement. signature holds only the types of those
    // that carry input, which is how a regprocedure value identifies the routine in the
    // registration.
    std::vector<std::string> args, signature;
    std::vector<std::vector<std::string>> parms;
    // Builds one registry row of nine text cells. Its first cell tells the role: P for input, O
    // for output, B for both, R for a column of a returned table and C for a single result.
    // Built-in types are listed under schema SYSTARQ.
    auto parmRow = [&](const char* rowtype, int ordinal, const std::string& name, const HostType& t,
                       bool locator) {
        const std::string schema = t.distinct.empty() ? literal("SYSTARQ") : t.distinctSchemaExpr;
        const std::string type = t.distinct.empty() ? literal(t.name) : literal(t.distinct);
        parms.push_back({literal(rowtype), literal(std::to_string(ordinal)),
                         name.empty() ? "''" : pgLit(name), schema, type, literal(std::to_string(t.length)),
                         literal(std::to_string(t.scale)), literal(std::to_string(t.codepage)),
                         locator ? "'true'" : "'false'"});
    };
    int ordinal = 0;
    if (!ps.acceptKind(TokenKind::RParen)) {
        do {
            ++ordinal;
            std::string mode = "IN";
            // Only procedures have parameter modes; for a function the mode stays IN and is not
            // written out.
            if (procedure && (ps.peek("IN") || ps.peek("OUT") || ps.peek("INOUT"))) {
                mode = ps.upper();
                ++ps.p;
            }
            std::string name;
            const size_t start = ps.p;
            HostType t;
            bool named = procedure;
            if (!procedure) {
                // A function's parameter name is optional, so the text is first read as a type. If
                // a comma, a closing parenthesis or AS does not follow, that was the name: in (QTY
                // INTEGER), QTY reads as a distinct type, INTEGER follows, and the cursor goes
                // back to read a name and then a type.
                t = parseType(ps);
                named = !(ps.kind() == TokenKind::Comma || ps.kind() == TokenKind::RParen || ps.peek("AS"));
                if (named) ps.p = start;
            }
            if (named) {
                name = ps.hostName();
                t = parseType(ps);
            }
            // A procedure's CLOB carries any byte, NUL included, which text
            // cannot hold; the client passes it to a CALL as bytes. A
            // function's CLOB arguments meet text columns and stay text.
            if (procedure && t.name == "CLOB") t.pg = "bytea";
            const bool locator = ps.accept("AS", "LOCATOR");
            // An unnamed parameter is just its type, such as integer; a procedure's parameter
            // reads like INOUT, quoted name, type.
            std::string arg =
                (procedure ? mode + " " : "") + (name.empty() ? "" : pgIdent(name) + " ") + t.pg;
            args.push_back(std::move(arg));
            // An OUT parameter is not part of the signature, while INOUT is, since it also brings
            // a value in.
            if (mode != "OUT") signature.push_back(t.pg);
            parmRow(mode == "OUT" ? "O" : mode == "INOUT" ? "B" : "P", ordinal, name, t, locator);
        } while (ps.acceptKind(TokenKind::Comma));
        ps.expectKind(TokenKind::RParen, ")");
    }
    // P for a procedure, T for a table function and S for a scalar one; the letter is passed to
    // the registry as it is.
    char kind = 'P';
    std::string returns;
    if (!procedure) {
        ps.expect("RETURNS");
        if (ps.accept("TABLE")) {
            kind = 'T';
            ps.expectKind(TokenKind::LParen, "(");
            std::vector<std::string> cols;
            int n = 0;
            do {
                const std::string name = ps.hostName();
                const HostType t = parseType(ps);
                const bool locator = ps.accept("AS", "LOCATOR");
                cols.push_back(pgIdent(name) + " " + t.pg);
                // The result columns are numbered from 1 on their own count, apart from the
                // parameters. The letter R keeps the two series distinct.
                parmRow("R", ++n, name, t, locator);
            } while (ps.acceptKind(TokenKind::Comma));
            ps.expectKind(TokenKind::RParen, ")");
            returns = " RETURNS TABLE (" + join(cols, ", ") + ")";
        } else {
            kind = 'S';
            const HostType t = parseType(ps);
            if (ps.peek("CAST", "FROM")) fail("RETURNS ... CAST FROM is not supported by this host");
            const bool locator = ps.accept("AS", "LOCATOR");
            returns = " RETURNS " + t.pg;
            // A single result has no name and uses ordinal 0, which no parameter has.
            parmRow("C", 0, "", t, locator);
        }
    }
    std::optional<Name> specific;
    std::string library, entry, style = "SQL";
    // External functions are strict unless told otherwise. nullInput records whether the statement
    // said anything, because an SQL-bodied function has the opposite default and takes false when
    // it is unset.
    bool strict = !procedure, finalCall = false, dbinfo = false, sqlBodied = false;
    std::optional<bool> nullInput;
    size_t bodyFrom = 0;
    // Left unset until written, since the default of THREADSAFE depends on FENCED, which may come
    // later in the statement.
    std::optional<bool> fenced, threadsafe;
    int64_t scratchpad = 0;
    std::optional<int64_t> cardinality;
    // The host's defaults: NOT DETERMINISTIC, EXTERNAL ACTION, READS SQL
    // DATA, parallel allowed.
    bool deterministic = false, externalAction = true, disallowParallel = false;
    enum class SqlAccess { None, Contains, Reads, Modifies } access = SqlAccess::Reads;
    // Options may come in any order, and a repeated or contradicting one simply replaces the
    // earlier value.
    while (!ps.end()) {
        if (ps.accept("SPECIFIC")) {
            specific = ps.qualifiedName();
        } else if (ps.accept("EXTERNAL")) {
            // EXTERNAL begins two different options. EXTERNAL ACTION is finished here; otherwise
            // NAME must follow.
            if (ps.accept("ACTION")) {
                externalAction = true;
                continue;
            }
            ps.expect("NAME");
            if (ps.kind() != TokenKind::String) fail("EXTERNAL NAME takes a string 'library!entry'");
            // The token text includes its quotes, so the first and last characters are cut off.
            const std::string t = ps.at(ps.p).text, v = t.substr(1, t.size() - 2);
            ++ps.p;
            const auto bang = v.find('!');
            // A name must have 1 to 128 ASCII letters, digits or underscores. That excludes dots
            // and slashes, so a library cannot be given as a path.
            auto bare = [](const std::string& s) {
                return !s.empty() && s.size() <= 128 && std::all_of(s.begin(), s.end(), [](char c) {
                    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_';
                });
            };
            if (bang == std::string::npos) fail("EXTERNAL NAME must read 'library!entry': " + v);
            // Splits at the first exclamation mark: 'pay!calc' gives library pay and entry calc.
            // With 'a!b!c' the entry would be b!c, which the test below refuses.
            library = v.substr(0, bang);
            entry = v.substr(bang + 1);
            if (!bare(library))
                fail("the library of EXTERNAL NAME must be a bare name (letters, digits, _): " + library);
            if (!bare(entry))
                fail("the entry of EXTERNAL NAME must be a bare name (letters, digits, _): " + entry);
        } else if (ps.accept("LANGUAGE")) {
            // SQL is accepted for functions only. With a procedure the word is not taken, and the
            // test for C then refuses it.
            if (!procedure && ps.accept("SQL"))
                sqlBodied = true;
            else if (!ps.accept("C"))
                fail("only LANGUAGE C routines and LANGUAGE SQL functions are supported by this host");
        } else if (sqlBodied && ps.accept("RETURN")) {
            if (ps.end()) fail("an expression expected after RETURN");
            // Everything after RETURN belongs to the expression, so it must be the last clause. It
            // is recognized only once LANGUAGE SQL has been read.
            bodyFrom = ps.p;
            ps.p = ps.size();
        } else if (ps.accept("PARAMETER", "STYLE")) {
            if (ps.accept("SQL") || ps.accept("DB2SQL")) {
                style = "SQL";
            } else if (ps.accept("GENERAL")) {
                style = "GENERAL";
                // WITH NULLS is a variant of GENERAL and replaces the value just set.
                if (ps.accept("WITH", "NULLS")) style = "GENERAL WITH NULLS";
            } else {
                fail("parameter style not supported by this host " + ps.where());
            }
        } else if (ps.accept("NOT", "FENCED")) {
            fenced = false;
        } else if (ps.accept("FENCED")) {
            fenced = true;
        } else if (ps.accept("NOT", "THREADSAFE")) {
            threadsafe = false;
        } else if (ps.accept("THREADSAFE")) {
            threadsafe = true;
        } else if (ps.accept("RETURNS", "NULL")) {
            ps.expect("ON");
            ps.expect("NULL");
            ps.expect("INPUT");
            nullInput = strict = true;
        } else if (ps.accept("CALLED", "ON") || ps.accept("NULL", "CALL")) {
            // CALLED ON goes on with NULL INPUT, whereas NULL CALL is complete as it stands.
            if (ps.accept("NULL")) ps.expect("INPUT");
            nullInput = strict = false;
        } else if (ps.accept("NOT", "NULL")) {
            ps.expect("CALL");
            nullInput = strict = true;
        } else if (ps.accept("NO", "SCRATCHPAD")) {
            scratchpad = 0;
        } else if (ps.accept("SCRATCHPAD")) {
            // The size is optional, and 100 is used without one. A written 0 is refused, since 0
            // is the value that stands for no scratchpad.
            scratchpad = ps.kind() == TokenKind::Number ? ps.number() : 100;
            if (scratchpad < 1 || scratchpad > 32767) fail("SCRATCHPAD length must be 1 to 32767");
        } else if (ps.accept("NO", "FINAL")) {
            ps.expect("CALL");
            finalCall = false;
        } else if (ps.accept("FINAL", "CALL")) {
            finalCall = true;
        } else if (ps.accept("NO", "DBINFO")) {
            dbinfo = false;
        } else if (ps.accept("DBINFO")) {
            dbinfo = true;
        } else if (ps.accept("NOT", "DETERMINISTIC") || ps.accept("VARIANT")) {
            deterministic = false;
        } else if (ps.accept("DETERMINISTIC") || ps.accept("NOT", "VARIANT")) {
            deterministic = true;
        } else if (ps.accept("NO", "EXTERNAL")) {
            ps.expect("ACTION");
            externalAction = false;
        } else if (ps.accept("NO", "SQL")) {
            access = SqlAccess::None;
        } else if (ps.accept("CONTAINS", "SQL")) {
            access = SqlAccess::Contains;
        } else if (ps.accept("ALLOW", "PARALLEL")) {
            disallowParallel = false;
        } else if (ps.accept("DISALLOW", "PARALLEL")) {
            disallowParallel = true;
        } else if (ps.accept("STATIC", "DISPATCH") || ps.accept("NO", "COLLID")) {
            // nothing for this host to keep
        } else if (ps.accept("READS", "SQL")) {
            ps.expect("DATA");
            access = SqlAccess::Reads;
        } else if (ps.accept("MODIFIES", "SQL")) {
            ps.expect("DATA");
            access = SqlAccess::Modifies;
        } else if (ps.accept("INHERIT", "SPECIAL")) {
            ps.expect("REGISTERS");
        } else if (ps.accept("CARDINALITY")) {
            // Kept for every routine but used only for table functions, further down.
            cardinality = ps.number();
        } else if (ps.accept("DYNAMIC", "RESULT")) {
            ps.expect("SETS");
            // The number of result sets is read and dropped.
            ps.number();
        } else if (ps.accept("PROGRAM", "TYPE")) {
            if (!ps.accept("SUB") && !ps.accept("MAIN")) fail("SUB or MAIN expected after PROGRAM TYPE");
        } else {
            fail("routine option not supported by this host: " + ps.at(ps.p).text);
        }
    }
    // An SQL-bodied function leaves here and is not registered. The options that belong to
    // external routines are folded into one flag, so that any of them leads to a refusal.
    if (sqlBodied) {
        createSqlFunction(ps, b, r, args, returns, kind, bodyFrom, nullInput.value_or(false), deterministic,
                          externalAction, access == SqlAccess::Modifies,
                          !library.empty() || specific || scratchpad != 0 || finalCall || dbinfo);
        return;
    }
    if (library.empty()) fail("EXTERNAL NAME 'library!entry' expected: only external routines are supported");
    // The two schemas can be compared only if both names are qualified; otherwise the routine's
    // own schema is used in the registration.
    if (specific && specific->qualified() && r.qualified() && specific->schema != r.schema)
        fail("the specific name's schema differs from the routine's", "42882");
    // With no clause at all the routine is fenced and threadsafe. NOT FENCED alone makes it not
    // threadsafe as well, because the second default follows the first.
    const bool isFenced = fenced.value_or(true);
    const bool isThreadsafe = threadsafe.value_or(isFenced);
    // The adapter module may not exist yet, and PostgreSQL loads a C
    // function's library when it is created: the routine is declared as a
    // placeholder that register_routine binds to the adapter's entry. Like
    // a table, a routine creates its schema when that does not exist.
    b.add("PERFORM xdqhost.implicit_schema(" + r.implicitSchemaArg() + ")");
    // What PostgreSQL may assume of a function: a deterministic one without
    // external action or state kept between calls gives the same result for
    // the same arguments, always (IMMUTABLE: constant arguments fold, an
    // expression index may hold it) or within a statement when it reads SQL
    // data (STABLE: a comparison value of an index scan or a join key).
    // Without external action, state or data changes it may run in parallel
    // workers, unless DISALLOW PARALLEL says otherwise.
    const bool stateless = !externalAction && scratchpad == 0 && !finalCall;
    std::string traits;
    // PostgreSQL does not allow volatility, PARALLEL or STRICT on a procedure, so the string stays
    // empty for one.
    if (!procedure) {
        if (deterministic && stateless && access == SqlAccess::None)
            traits = " IMMUTABLE";
        else if (deterministic && stateless && access != SqlAccess::Modifies)
            traits = " STABLE";
        else
            traits = " VOLATILE";
        if (stateless && !disallowParallel && access != SqlAccess::Modifies) traits += " PARALLEL SAFE";
    }
    // A table function's CARDINALITY is the planner's estimate of its rows
    // (PostgreSQL assumes 1000 without one).
    if (kind == 'T' && cardinality) traits += " ROWS " + std::to_string(*cardinality > 0 ? *cardinality : 1);
    // For LANGUAGE internal the string has to name a function built into the PostgreSQL server,
    // and boolin is one, so the CREATE succeeds before there is any library to load.
    b.add(std::string("CREATE ") + (procedure ? "PROCEDURE " : "FUNCTION ") + r.pg() + " (" +
          join(args, ", ") + ")" + returns + " LANGUAGE internal" + traits +
          (strict && !procedure ? " STRICT" : "") + " AS 'boolin'");
    // The routine is identified by name and input types in a form like "s"."f"(integer, text),
    // cast to regprocedure. The CREATE must have run first, or the cast fails. The specific name
    // is passed in host form, as alterSpecific and dropStatement pass it later.
    b.add("PERFORM xdqhost.register_routine(" + literal(r.pg() + "(" + join(signature, ", ") + ")") +
          "::regprocedure, " + r.schemaArg() + ", " +
          (specific ? literal(specific->name) : std::string("NULL")) + ", " + literal(std::string(1, kind)) +
          ", " + literal(library) + ", " + literal(entry) + ", " + literal(style) + ", " +
          std::to_string(scratchpad) + ", " + (finalCall ? "true" : "false") + ", " +
          (dbinfo ? "true" : "false") + ", " + (isFenced ? "'Y'" : "'N'") + ", " +
          (isThreadsafe ? "'Y'" : "'N'") + ", " + textArray(parms) + ")");
}

// CREATE TRIGGER t AFTER INSERT|DELETE|UPDATE [OF c, ...] ON tab
// [REFERENCING OLD AS o NEW AS n] FOR EACH ROW [MODE XDQSQL] [WHEN (cond)]
// BEGIN ATOMIC statement; ... END | statement: a function t() that runs the
// body with its creator's rights, and a PostgreSQL trigger that calls it.
void createTrigger(Parser& ps, Block& b) {
    // Parsing is finished and all parts are rewritten before the first statement is added at the
    // end of the function.
    const Name t = ps.qualifiedName();
    if (!ps.accept("AFTER")) fail("only AFTER triggers are supported by this host");
    std::string event;
    if (ps.accept("INSERT")) {
        event = "INSERT";
    } else if (ps.accept("DELETE")) {
        event = "DELETE";
    } else if (ps.accept("UPDATE")) {
        event = "UPDATE";
        if (ps.accept("OF")) {
            std::vector<std::string> cols;
            // The column list limits the trigger to updates that name one of these columns;
            // PostgreSQL has the same clause.
            do cols.push_back(pgIdent(ps.hostName()));
            while (ps.acceptKind(TokenKind::Comma));
            event += " OF " + join(cols, ", ");
        }
    } else {
        fail("INSERT, DELETE or UPDATE expected " + ps.where());
    }
    ps.expect("ON");
    const Name table = ps.qualifiedName();
    std::string oldName, newName;
    if (ps.accept("REFERENCING")) {
        // OLD and NEW may appear in either order, alone or together, and ROW and AS are optional
        // words. The names are kept in host form, as spanCorrelated compares them.
        while (ps.peek("OLD") || ps.peek("NEW")) {
            const bool old = ps.accept("OLD");
            if (!old) ps.expect("NEW");
            ps.accept("ROW");
            ps.accept("AS");
            (old ? oldName : newName) = ps.hostName();
        }
        if (oldName.empty() && newName.empty()) fail("OLD or NEW expected after REFERENCING");
    }
    ps.expect("FOR");
    ps.expect("EACH");
    if (!ps.accept("ROW")) fail("only FOR EACH ROW triggers are supported by this host");
    if (ps.accept("MODE")) ps.expect("XDQSQL");
    std::string when;
    if (ps.accept("WHEN")) {
        if (ps.kind() != TokenKind::LParen) fail("( expected after WHEN");
        const size_t open = ps.p, close = ps.closing(open);
        // The range includes the parentheses, so the text already has the shape of a VALUES row
        // and the cut at 7 leaves a parenthesized condition. Columns read here are not collected,
        // because the condition belongs to the trigger and not to its function.
        const Rewrite r = rewrite("VALUES " + ps.spanCorrelated(open, close, oldName, newName));
        if (!r.ok) fail(r.message, r.sqlstate.c_str());
        when = " WHEN " + r.text.substr(7);
        ps.p = close + 1;
    }
    // The body: one statement, or BEGIN ATOMIC statement; ... END.
    std::vector<std::pair<size_t, size_t>> statements;
    if (ps.accept("BEGIN")) {
        ps.expect("ATOMIC");
        // END is looked for only where a statement could begin, so the END of a CASE expression
        // inside a statement does not close the body.
        while (!ps.peek("END")) {
            const size_t from = ps.p;
            while (!ps.end() && ps.kind() != TokenKind::Semicolon) {
                // Jumps to the closing parenthesis, and the increment then steps past it; only a
                // semicolon outside parentheses ends a statement.
                if (ps.kind() == TokenKind::LParen) ps.p = ps.closing(ps.p);
                ++ps.p;
            }
            if (ps.end() || ps.p == from) fail("statement; expected in BEGIN ATOMIC ... END");
            // The range stops before the semicolon, which the body gets back when it is assembled.
            statements.push_back({from, ps.p - 1});
            ++ps.p;
        }
        ps.expect("END");
    } else {
        if (ps.end()) fail("trigger body expected");
        // Without BEGIN the body is one statement that reaches to the end of the text.
        statements.push_back({ps.p, ps.size() - 1});
        ps.p = ps.size();
    }
    if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' after the trigger body");
    if (statements.empty()) fail("the trigger body is empty");
    std::string body;
    std::vector<std::string> reads;
    for (const auto& [from, to] : statements) {
        if (ps.kind(from) == TokenKind::Semicolon) fail("empty statement in the trigger body");
        // reads accumulates over all statements of the body, since the whole body shares one
        // function.
        const Rewrite r = rewrite(ps.spanCorrelated(from, to, oldName, newName, &reads));
        if (!r.ok) fail(r.message, r.sqlstate.c_str());
        if (r.kind != StatementKind::Change)
            fail("a trigger body holds INSERT, UPDATE and DELETE statements");
        body += r.text + "; ";
    }
    // PostgreSQL ignores what an AFTER row trigger returns, but a trigger function has to return
    // something.
    body += "RETURN NULL;";
    // std::unique removes only neighbouring duplicates, so the list has to be sorted first: b, a,
    // b becomes a, b.
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    std::vector<std::string> readLiterals;
    for (const std::string& c : reads) readLiterals.push_back(literal(c));
    // A third stem, so that the body's quotes stay distinct from those of the enclosing block.
    std::string tag = "$xdqt$";
    for (int n = 1; body.find(tag) != std::string::npos; ++n) tag = "$xdqt" + std::to_string(n) + "$";
    b.add("PERFORM xdqhost.implicit_schema(" + t.implicitSchemaArg() + ")");
    // The name is checked before anything is created under it.
    b.add("PERFORM xdqhost.check_trigger_name(" + t.schemaArg() + ", " + pgLit(t.name) + ")");
    // The function runs the body with its creator's rights, bound to the
    // table and to the types of the columns it reads (hostpg_session.sql).
    b.add("PERFORM xdqhost.make_trigger_function(" + t.schemaArg() + ", " + pgLit(t.name) + ", " +
          literal(table.pg()) + "::regclass, ARRAY[" + join(readLiterals, ", ") + "]::name[], " + tag + body +
          tag + ")");
    // The function must exist by now. PostgreSQL keeps a trigger with its table, so the trigger's
    // name has no schema, while the function is called by its full name.
    b.add("CREATE TRIGGER " + pgIdent(t.name) + " AFTER " + event + " ON " + table.pg() + " FOR EACH ROW" +
          when + " EXECUTE FUNCTION " + t.pg() + "()");
}

// DECLARE GLOBAL TEMPORARY TABLE [SESSION.]t (columns) ...: a temporary
// table of the session (pg_temp, which SESSION. names).
void declareTemporaryTable(Parser& ps, Block& b) {
    ps.expect("GLOBAL");
    ps.expect("TEMPORARY");
    ps.expect("TABLE");
    const Name t = ps.qualifiedName();
    // SESSION is checked and then left out: the statements below use the bare name, and PostgreSQL
    // places temporary tables in their own schema.
    if (t.qualified() && t.schema != "SESSION")
        fail("a declared temporary table lies in schema SESSION", "428EK");
    if (ps.kind() != TokenKind::LParen) fail("( column definitions ) expected after the table name");
    ps.expectKind(TokenKind::LParen, "(");
    std::vector<std::string> columns;
    // Only columns are accepted here, not table constraints. The types are not registered, so the
    // definition's text is all that is used.
    do columns.push_back(columnDefinition(ps).text);
    while (ps.acceptKind(TokenKind::Comma));
    ps.expectKind(TokenKind::RParen, ")");
    bool replace = false, preserve = false;
    while (!ps.end()) {
        if (ps.accept("ON", "COMMIT")) {
            // DELETE is the default when the clause is missing. PostgreSQL's default is the
            // opposite, so the choice is always written out below.
            preserve = ps.accept("PRESERVE");
            if (!preserve) ps.expect("DELETE");
            ps.expect("ROWS");
        } else if (ps.accept("NOT", "LOGGED")) {
            // What should happen on a rollback is checked for syntax and has no effect on the
            // statement.
            if (ps.accept("ON")) {
                ps.expect("ROLLBACK");
                if (!ps.accept("DELETE")) ps.expect("PRESERVE");
                ps.expect("ROWS");
            }
        } else if (ps.accept("WITH", "REPLACE")) {
            replace = true;
        } else if (ps.accept("IN")) {
            tableSpaceName(ps);
        } else {
            fail("temporary table option not supported by this host: " + ps.at(ps.p).text);
        }
    }
    // Must come before the CREATE. The pg_temp prefix confines the drop to the session's temporary
    // tables, so a permanent table of the same name is left alone.
    if (replace) b.add("DROP TABLE IF EXISTS pg_temp." + pgIdent(t.name));
    b.add("CREATE TEMPORARY TABLE " + pgIdent(t.name) + " (" + join(columns, ", ") + ") ON COMMIT " +
          (preserve ? "PRESERVE" : "DELETE") + " ROWS");
}

// ALTER TABLE t clause clause ... (commas between clauses are optional).
void alterTable(Parser& ps, Block& b) {
    const Name t = ps.qualifiedName();
    // The clauses are collected first and then run as one ALTER TABLE, so the order of steps in
    // the block does not depend on the order in the statement.
    std::vector<std::string> actions;
    std::vector<std::vector<std::string>> declared;
    std::vector<std::string> retyped;  // columns whose type changes, as literals
    bool truncate = false;
    if (ps.end()) fail("ALTER TABLE needs a clause");
    while (!ps.end()) {
        if (ps.accept("ADD")) {
            // The word COLUMN settles that a column follows. Without it, a keyword that begins a
            // constraint is taken as one, and anything else is a column.
            if (ps.accept("COLUMN") || !constraintStart(ps) || ps.kind() == TokenKind::Delimited) {
                Column c = columnDefinition(ps);
                declared.push_back(columnRow(c.host, c.type));
                actions.push_back("ADD COLUMN " + c.text);
            } else {
                actions.push_back("ADD " + tableConstraint(ps));
            }
        } else if (ps.accept("DROP")) {
            if (ps.accept("CONSTRAINT") || ps.accept("UNIQUE") || ps.accept("CHECK") ||
                ps.accept("FOREIGN", "KEY")) {
                // PostgreSQL drops every kind of constraint by name in the same way, so the kind
                // in the statement is not carried over.
                actions.push_back("DROP CONSTRAINT " + pgIdent(ps.hostName()));
            } else if (ps.peek("PRIMARY", "KEY")) {
                fail("DROP PRIMARY KEY is not supported by this host");
            } else {
                ps.accept("COLUMN");
                std::string a = "DROP COLUMN " + pgIdent(ps.hostName());
                // RESTRICT is what PostgreSQL does by default, so it is read but not written.
                if (ps.accept("CASCADE"))
                    a += " CASCADE";
                else
                    ps.accept("RESTRICT");
                actions.push_back(std::move(a));
            }
        } else if (ps.accept("ALTER")) {
            ps.accept("COLUMN");
            const std::string c = ps.hostName();
            if (ps.accept("SET", "DATA")) {
                ps.expect("TYPE");
                const HostType ty = parseType(ps);
                declared.push_back(columnRow(c, ty));
                // A changed type is noted in two lists: one for the new registry row, one for the
                // views that have to be taken down around the change.
                retyped.push_back(pgLit(c));
                actions.push_back("ALTER COLUMN " + pgIdent(c) + " SET DATA TYPE " + ty.pg);
            } else if (ps.accept("SET", "NOT")) {
                ps.expect("NULL");
                actions.push_back("ALTER COLUMN " + pgIdent(c) + " SET NOT NULL");
            } else if (ps.accept("DROP", "NOT")) {
                ps.expect("NULL");
                actions.push_back("ALTER COLUMN " + pgIdent(c) + " DROP NOT NULL");
            } else if (ps.accept("DROP", "DEFAULT")) {
                actions.push_back("ALTER COLUMN " + pgIdent(c) + " DROP DEFAULT");
            } else {
                fail("ALTER COLUMN clause not supported by this host " + ps.where());
            }
        } else if (ps.accept("ACTIVATE", "NOT")) {
            ps.expect("LOGGED");
            ps.expect("INITIALLY");
            if (ps.accept("WITH")) {
                ps.expect("EMPTY");
                ps.expect("TABLE");
                // WITH EMPTY TABLE is the only part of this clause with an effect; without it the
                // clause asks PostgreSQL for nothing.
                truncate = true;
            }
        } else {
            fail("ALTER TABLE clause not supported by this host: " + ps.at(ps.p).text);
        }
        ps.acceptKind(TokenKind::Comma);
    }
    // The host revalidates the views over a column whose type changes;
    // PostgreSQL refuses the change while a view uses the column, so the
    // server package makes them again around it.
    if (!retyped.empty()) {
        // The variable carries what drop_views_over returns to make_views_again. Both calls have
        // to enclose the ALTER TABLE, and running in one block they take effect together or not at
        // all.
        b.declare("xdq_views jsonb");
        b.add("xdq_views := xdqhost.drop_views_over(" + t.schemaArg() + ", " + pgLit(t.name) + ", ARRAY[" +
              join(retyped, ", ") + "]::name[])");
    }
    if (!actions.empty()) b.add("ALTER TABLE " + t.pg() + " " + join(actions, ", "));
    if (!retyped.empty()) b.add("PERFORM xdqhost.make_views_again(xdq_views)");
    // Registered after the change, when the added columns exist and the new types are in place.
    if (!declared.empty())
        b.add("PERFORM xdqhost.register_columns(" + t.schemaArg() + ", " + pgLit(t.name) + ", " +
              textArray(declared) + ")");
    if (truncate)
        b.add("TRUNCATE TABLE " + t.pg());
    else if (actions.empty())
        b.add("PERFORM " + literal(t.pg()) + "::regclass");
}

void alterSpecific(Parser& ps, Block& b) {
    const bool procedure = ps.accept("PROCEDURE");
    if (!procedure) ps.expect("FUNCTION");
    const Name r = ps.qualifiedName();
    // An option that is not written goes to the server as NULL, which is distinct from both 'Y'
    // and 'N'.
    std::string fenced = "NULL", threadsafe = "NULL";
    if (ps.end()) fail("ALTER SPECIFIC needs an option");
    while (!ps.end()) {
        if (ps.accept("NOT", "FENCED"))
            fenced = "'N'";
        else if (ps.accept("FENCED"))
            fenced = "'Y'";
        else if (ps.accept("NOT", "THREADSAFE"))
            threadsafe = "'N'";
        else if (ps.accept("THREADSAFE"))
            threadsafe = "'Y'";
        else
            fail("ALTER SPECIFIC option not supported by this host: " + ps.at(ps.p).text);
    }
    // The specific name is passed in host form, matching what createRoutine registered.
    b.add(std::string("PERFORM xdqhost.alter_specific(") + (procedure ? "'PROCEDURE'" : "'FUNCTION'") + ", " +
          r.schemaArg() + ", " + literal(r.name) + ", " + fenced + ", " + threadsafe + ")");
}

void dropStatement(Parser& ps, Block& b) {
    // Only looked at here; each branch moves the cursor past the word itself. It is empty for a
    // delimited name or at the end, which the test of known kinds below refuses.
    const std::string what = ps.upper();
    if (what == "SPECIFIC") {
        ++ps.p;
        const bool procedure = ps.accept("PROCEDURE");
        if (!procedure) ps.expect("FUNCTION");
        const Name r = ps.qualifiedName();
        ps.accept("RESTRICT");
        if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' after the specific name");
        b.add(std::string("PERFORM xdqhost.drop_specific(") + (procedure ? "'PROCEDURE'" : "'FUNCTION'") +
              ", " + r.schemaArg() + ", " + literal(r.name) + ")");
        return;
    }
    if (what == "TRIGGER") {
        ++ps.p;
        const Name t = ps.qualifiedName();
        if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' after the trigger name");
        // PostgreSQL's DROP TRIGGER needs the table's name, which this statement does not have,
        // and createTrigger made a function as well; the server function receives just the
        // trigger's name.
        b.add("PERFORM xdqhost.drop_trigger(" + t.schemaArg() + ", " + pgLit(t.name) + ")");
        return;
    }
    if (what == "FUNCTION") {
        ++ps.p;
        const Name f = ps.qualifiedName();
        ps.accept("RESTRICT");
        if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' after the function name");
        // No argument list is given, so PostgreSQL finds the function by name and reports an error
        // if several share it.
        b.add("DROP FUNCTION " + f.pg());
        return;
    }
    if (what == "DISTINCT") {
        // Steps from DISTINCT to TYPE, so that the common increment below passes the last keyword
        // in every case.
        ++ps.p;
        if (!ps.peek("TYPE")) fail("TYPE expected after DISTINCT");
    }
    if (what != "TABLE" && what != "VIEW" && what != "INDEX" && what != "ALIAS" && what != "SYNONYM" &&
        what != "TYPE" && what != "DISTINCT")
        fail("DROP " + what + " is not supported by this host yet");
    ++ps.p;
    const Name n = ps.qualifiedName();
    if (what == "TYPE" || what == "DISTINCT") ps.accept("RESTRICT");
    if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' after the name");
    if (what == "ALIAS" || what == "SYNONYM") {
        // Taken out of the registry first, then dropped as a view.
        b.add("PERFORM xdqhost.unregister_alias(" + n.schemaArg() + ", " + pgLit(n.name) + ")");
        b.add("DROP VIEW IF EXISTS " + n.pg());
    } else {
        // Views standing for aliases of the table go first, since PostgreSQL refuses to drop a
        // table that a view depends on.
        if (what == "TABLE")
            b.add("PERFORM xdqhost.drop_alias_views(" + n.schemaArg() + ", " + pgLit(n.name) + ")");
        b.add("DROP " + std::string(what == "TYPE" || what == "DISTINCT" ? "DOMAIN" : what) + " " + n.pg());
    }
}

// The host form is what the registry functions receive; pg gives the form for GRANT and REVOKE.
struct Grantee {
    std::string host;  // host form, or PUBLIC
    bool isPublic = false;
    // PUBLIC must be written without quotes, since in quotes it would name a role instead of
    // everyone.
    std::string pg() const { return isPublic ? "PUBLIC" : pgIdent(host); }
};

std::vector<Grantee> grantees(Parser& ps) {
    std::vector<Grantee> out;
    do {
        Grantee g;
        if (ps.peek("PUBLIC")) {
            ++ps.p;
            g.host = "PUBLIC";
            g.isPublic = true;
        } else {
            // USER, GROUP and ROLE are skipped only when a name follows. In TO USER BOB the
            // grantee is BOB, while in TO USER with nothing after it the grantee is named USER.
            if ((ps.peek("USER") || ps.peek("GROUP") || ps.peek("ROLE")) && isName(ps.kind(ps.p + 1))) ++ps.p;
            g.host = ps.hostName();
        }
        out.push_back(std::move(g));
    } while (ps.acceptKind(TokenKind::Comma));
    return out;
}

// GRANT / REVOKE on tables and views, databases, schemas and specific
// routines.
void grantStatement(Parser& ps, Block& b, bool grant) {
    // A privilege with the column list that may follow it, already in PostgreSQL form and with a
    // leading blank, or empty.
    struct Priv {
        std::string name;
        std::string columns;
    };
    std::vector<Priv> privs;
    do {
        if (ps.kind() != TokenKind::Word) fail("privilege expected " + ps.where());
        Priv pr{ps.upper(), ""};
        ++ps.p;
        if (pr.name == "ALL") ps.accept("PRIVILEGES");
        // Only these two take columns; a list after another privilege leaves the parenthesis in
        // place, where ON is then expected.
        if ((pr.name == "UPDATE" || pr.name == "REFERENCES") && ps.kind() == TokenKind::LParen)
            pr.columns = " (" + join(ps.nameList(), ", ") + ")";
        privs.push_back(std::move(pr));
    } while (ps.acceptKind(TokenKind::Comma));
    ps.expect("ON");
    // At most one of the object classes applies, and each test is made only if the earlier ones
    // failed. With none of them the object is a table or view.
    const bool database = ps.accept("DATABASE");
    const bool schema = !database && ps.accept("SCHEMA");
    std::optional<std::string> routineKind;
    if (!database && !schema && ps.accept("SPECIFIC")) {
        routineKind = ps.accept("PROCEDURE") ? "PROCEDURE" : (ps.expect("FUNCTION"), "FUNCTION");
    } else if (!database && !schema && (ps.peek("FUNCTION") || ps.peek("PROCEDURE") || ps.peek("INDEX"))) {
        fail("GRANT ON " + ps.upper() + " is not supported by this host; use ON SPECIFIC");
    }
    Name object;
    if (!database) {
        if (!schema && !routineKind) ps.accept("TABLE");
        // A schema's name goes into the name field with no qualifier, so code further down reads
        // object.name in both cases.
        object = schema ? Name{"", ps.hostName()} : ps.qualifiedName();
    }
    if (!ps.accept(grant ? "TO" : "FROM"))
        fail(std::string(grant ? "TO" : "FROM") + " expected " + ps.where());
    const std::vector<Grantee> who = grantees(ps);
    bool withGrant = false;
    if (grant && ps.accept("WITH", "GRANT")) {
        ps.expect("OPTION");
        withGrant = true;
    }
    if (!grant && ps.accept("BY")) ps.expect("ALL");
    // The statement is read to its end before anything is added. The rest writes the statements
    // for one class of object at a time.
    if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' in " + (grant ? "GRANT" : "REVOKE"));

    if (database) {
        static constexpr std::array<std::string_view, 15> known{
            {"DBADM", "DATAACCESS", "ACCESSCTRL", "SECADM", "SQLADM", "WLMADM", "EXPLAIN", "CONNECT",
             "CREATETAB", "BINDADD", "IMPLICIT_SCHEMA", "LOAD", "CREATE_EXTERNAL_ROUTINE",
             "CREATE_NOT_FENCED_ROUTINE", "QUIESCE_CONNECT"}};
        for (const Priv& pr : privs) {
            if (std::find(known.begin(), known.end(), pr.name) == known.end())
                fail("database authority not known to this host: " + pr.name);
            // One call for each pair of authority and grantee, so two authorities for three
            // grantees make six calls.
            for (const Grantee& g : who)
                b.add(std::string("PERFORM xdqhost.") + (grant ? "grant_dbauth(" : "revoke_dbauth(") +
                      literal(pr.name) + ", " + literal(g.host) + ")");
        }
        return;
    }
    // The PostgreSQL forms for GRANT and REVOKE; who stays in use for the registry calls, which
    // take the host form.
    std::vector<std::string> grantees;
    for (const Grantee& g : who) grantees.push_back(g.pg());
    if (schema) {
        for (const Priv& pr : privs)
            if (pr.name != "CREATEIN") fail("schema privilege not supported by this host: " + pr.name);
        // PostgreSQL may only warn when someone grants a privilege held without grant option. This
        // check makes it an error with SQLSTATE 42501: the session's user must hold CREATE with
        // grant option or have the rights of the role that owns the schema. It is added once,
        // before the GRANT or REVOKE.
        b.add("IF NOT has_schema_privilege(session_user, " + pgLit(object.name) +
              ", 'CREATE WITH GRANT OPTION') AND NOT pg_has_role(session_user, (SELECT nspowner FROM "
              "pg_namespace WHERE nspname = " +
              pgLit(object.name) +
              "), 'USAGE') THEN RAISE EXCEPTION 'user % may not grant CREATEIN on schema %', "
              "xdqhost.host_name(session_user), " +
              literal(object.name) + " USING ERRCODE = '42501'; END IF");
        b.add(std::string(grant ? "GRANT" : "REVOKE") + " CREATE ON SCHEMA " + pgIdent(object.name) +
              (grant ? " TO " : " FROM ") + join(grantees, ", ") + (withGrant ? " WITH GRANT OPTION" : ""));
        return;
    }
    if (routineKind) {
        if (privs.size() != 1 || privs[0].name != "EXECUTE") fail("only EXECUTE is granted on a routine");
        std::vector<std::string> names;
        // PUBLIC is passed as that word and everyone else by PostgreSQL role name, all as text.
        for (const Grantee& g : who) names.push_back(g.isPublic ? "'PUBLIC'" : pgLit(g.host));
        b.add(std::string("PERFORM xdqhost.grant_specific(") + (grant ? "true" : "false") + ", " +
              literal(*routineKind) + ", " + object.schemaArg() + ", " + literal(object.name) + ", ARRAY[" +
              join(names, ", ") + "]::text[], " + (withGrant ? "true" : "false") + ")");
        return;
    }
    // A privilege can land in up to three lists: checks is what the server verifies first, pgPrivs
    // is what PostgreSQL can grant itself, and registry is what only the host's tables record.
    std::vector<std::string> checks, pgPrivs, registry;
    for (const Priv& pr : privs) {
        if (pr.name == "ALL") {
            // ALL is spelled out as seven privileges for the check. PostgreSQL takes its own ALL,
            // and ALTER and INDEX are added to the registry.
            for (const char* a : {"SELECT", "INSERT", "UPDATE", "DELETE", "REFERENCES", "ALTER", "INDEX"})
                checks.push_back(literal(a));
            pgPrivs.push_back("ALL");
            registry.push_back("ALTER");
            registry.push_back("INDEX");
        } else if (pr.name == "CONTROL") {
            // CONTROL gives everything PostgreSQL can grant on the table and is recorded under its
            // own name besides.
            checks.push_back(literal("CONTROL"));
            pgPrivs.push_back("ALL");
            registry.push_back("CONTROL");
        } else if (pr.name == "ALTER" || pr.name == "INDEX") {
            // Recorded in the registry only, so a statement that grants just these leaves pgPrivs
            // empty and writes no PostgreSQL GRANT.
            checks.push_back(literal(pr.name));
            registry.push_back(pr.name);
        } else if (pr.name == "SELECT" || pr.name == "INSERT" || pr.name == "UPDATE" || pr.name == "DELETE" ||
                   pr.name == "REFERENCES") {
            checks.push_back(literal(pr.name));
            pgPrivs.push_back(pr.name + pr.columns);
        } else {
            fail("table privilege not known to this host: " + pr.name);
        }
    }
    // Runs ahead of the changes below, so a refusal comes before any of them.
    b.add("PERFORM xdqhost.check_table_grant(" + object.schemaArg() + ", " + pgLit(object.name) + ", ARRAY[" +
          join(checks, ", ") + "]::text[])");
    if (!pgPrivs.empty())
        b.add(std::string(grant ? "GRANT " : "REVOKE ") + join(pgPrivs, ", ") + " ON TABLE " + object.pg() +
              (grant ? " TO " : " FROM ") + join(grantees, ", ") + (withGrant ? " WITH GRANT OPTION" : ""));
    // One call for each pair: ALL for two grantees gives 2 * 2 = 4 calls, for ALTER and INDEX.
    // Revoking has no grant option to pass.
    for (const std::string& a : registry)
        for (const Grantee& g : who)
            b.add(grant ? "PERFORM xdqhost.grant_tabauth(" + object.schemaArg() + ", " + pgLit(object.name) +
                              ", " + literal(g.host) + ", " + literal(a) + ", " +
                              (withGrant ? "true" : "false") + ")"
                        : "PERFORM xdqhost.revoke_tabauth(" + object.schemaArg() + ", " + pgLit(object.name) +
                              ", " + literal(g.host) + ", " + literal(a) + ")");
}

}  // namespace

// The tokens must stay alive during the call, as the parser refers to them. Only DdlError is
// turned into a refusal; any other exception passes through to the caller.
Rewrite rewriteDdl(const std::vector<Token>& tokens) {
    Rewrite r;
    try {
        Parser ps(tokens);
        Block b;
        // The first word is consumed here, so the functions below start behind it. It is empty if
        // the statement does not begin with an unquoted word, and the last branch then refuses it.
        const std::string first = ps.upper();
        ++ps.p;
        if (first == "CREATE") {
            if (ps.accept("TABLE")) {
                createTable(ps, b);
            } else if (ps.accept("UNIQUE")) {
                ps.expect("INDEX");
                createIndex(ps, b, true);
            } else if (ps.accept("INDEX")) {
                // DISTINCT is consumed but TYPE is only looked at, so both spellings arrive at the
                // same required TYPE.
                createIndex(ps, b, false);
            } else if (ps.accept("DISTINCT") || ps.peek("TYPE")) {
                ps.expect("TYPE");
                createDistinctType(ps, b);
            } else if (ps.accept("VIEW")) {
                createView(ps, b);
            } else if (ps.accept("ALIAS") || ps.accept("SYNONYM")) {
                createAlias(ps, b);
            } else if (ps.accept("FUNCTION")) {
                createRoutine(ps, b, false);
            } else if (ps.accept("PROCEDURE")) {
                createRoutine(ps, b, true);
            } else if (ps.accept("TRIGGER")) {
                createTrigger(ps, b);
            } else {
                fail("CREATE " + ps.upper() + " is not supported by this host yet");
            }
        } else if (first == "ALTER") {
            if (ps.accept("TABLE"))
                alterTable(ps, b);
            else if (ps.accept("SPECIFIC"))
                alterSpecific(ps, b);
            else
                fail("ALTER " + ps.upper() + " is not supported by this host yet");
        } else if (first == "DROP") {
            dropStatement(ps, b);
        } else if (first == "SET") {
            setIntegrity(ps, b);
        } else if (first == "DECLARE") {
            declareTemporaryTable(ps, b);
        } else if (first == "GRANT" || first == "REVOKE") {
            grantStatement(ps, b, first == "GRANT");
        } else {
            fail("statement not understood: " + first);
        }
        // Set only after every part has been read and rewritten; the block's text is built once,
        // from the complete list of statements.
        r.ok = true;
        r.kind = StatementKind::Ddl;
        r.text = b.text();
    } catch (const DdlError& e) {
        // Whatever had been added to the block is lost with it, so r.text stays empty.
        r.ok = false;
        r.sqlstate = e.sqlstate;
        r.message = e.message;
    }
    return r;
}

// Translates a type standing on its own and returns just the PostgreSQL type, not a DO block:
// DECIMAL(9,2) gives numeric(9,2). Tokens left over after the type are an error.
Rewrite rewriteType(const std::vector<Token>& tokens) {
    Rewrite r;
    try {
        Parser ps(tokens);
        const HostType t = parseType(ps);
        if (!ps.end()) fail("unexpected '" + ps.at(ps.p).text + "' after the data type");
        r.ok = true;
        r.text = t.pg;
    } catch (const DdlError& e) {
        r.sqlstate = e.sqlstate;
        r.message = e.message;
    }
    return r;
}

}  // namespace host::sql
