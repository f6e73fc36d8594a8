/*
 * Turns one host SQL statement into the text PostgreSQL runs, plus the facts the caller needs to
 * execute it. rewrite() tokenizes the text, checks terminators and parentheses, and picks the
 * statement's kind from its first words; DDL goes to rewriteDdl(), and a few kinds return at once.
 * For the rest, Rules walks the tokens of a Statement and edits them in place, then makes passes
 * over the whole result for select lists and names. Rules keeps references to that same Statement,
 * so the text is read from it only after run() has succeeded. A refusal at any stage travels back
 * as an SQLSTATE and a message instead of a text.
 */
#include "host/hostsql_rewriter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "host/hostsql_ddl.h"
#include "host/hostsql_lexer.h"

namespace host::sql {
namespace {

constexpr const char* kSyntax = "42601";

struct Refused {
    std::string sqlstate;
    std::string message;
};

// One statement as tokens; rules edit token texts in place (an emptied text
// removes the token), so positions never shift while the rules run.
class Statement {
public:
    // sig_ lists the raw positions of the tokens that are not blanks, and the methods below take
    // indexes into sig_. Rules can thus look at s + 1 or s - 1 without caring about blanks or
    // comments between tokens.
    explicit Statement(std::vector<Token> tokens) : t_(std::move(tokens)) {
        for (size_t i = 0; i < t_.size(); ++i)
            if (t_[i].kind != TokenKind::Space) sig_.push_back(i);
        pre_.resize(t_.size());
        post_.resize(t_.size());
    }

    // Text added around a token survives rules that replace the token itself.
    void prefix(size_t s, std::string_view text) { pre_[sig_[s]].insert(0, text); }
    // Suffixes on one token stand in the order they were added. The passes in Rules::run() count
    // on this when several of them append to the last select item.
    void suffix(size_t s, std::string_view text) { post_[sig_[s]] += text; }

    size_t size() const { return sig_.size(); }
    Token& at(size_t s) { return t_[sig_[s]]; }
    const Token& at(size_t s) const { return t_[sig_[s]]; }
    // Past the end the answer is Space, a kind no significant token has, so rules can look ahead
    // without checking bounds. An erased token keeps its kind and loses only its text.
    TokenKind kind(size_t s) const { return s < sig_.size() ? at(s).kind : TokenKind::Space; }
    // The word to compare with must be given in upper case. An erased token no longer matches,
    // since its text is empty.
    bool word(size_t s, std::string_view w) const {
        return s < sig_.size() && at(s).kind == TokenKind::Word && upperWord(at(s).text) == w;
    }
    std::string upper(size_t s) const {
        return s < sig_.size() && at(s).kind == TokenKind::Word ? upperWord(at(s).text) : "";
    }
    // Partner of a parenthesis as an index of significant tokens, or -1 for other tokens and
    // before matchParens() has run. Callers convert it to size_t, which is valid only for a
    // parenthesis after a successful matchParens().
    long match(size_t s) const { return s < match_.size() ? match_[s] : -1; }

    // Empties significant tokens [from, to] and the blanks between them.
    void erase(size_t from, size_t to) {
        // Text that prefix() or suffix() attached to these tokens stays, because it lives in pre_
        // and post_.
        for (size_t i = sig_[from]; i <= sig_[to]; ++i) t_[i].text.clear();
    }
    // Empties the blanks between significant tokens s and s+1.
    void joinNext(size_t s) {
        // Token s + 1 must exist, since its raw position bounds the loop.
        for (size_t i = sig_[s] + 1; i < sig_[s + 1]; ++i) t_[i].text.clear();
    }

    // Pairs parentheses with a stack of the open ones: in f(a, (b)) the first ) meets the inner (
    // and the last ) meets the outer one. Both partners record each other, so match() works from
    // either side.
    bool matchParens(std::string& error) {
        match_.assign(sig_.size(), -1);
        std::vector<size_t> open;
        for (size_t s = 0; s < sig_.size(); ++s) {
            if (at(s).kind == TokenKind::LParen) {
                open.push_back(s);
            } else if (at(s).kind == TokenKind::RParen) {
                if (open.empty()) {
                    error = "unbalanced parenthesis";
                    return false;
                }
                match_[s] = static_cast<long>(open.back());
                match_[open.back()] = static_cast<long>(s);
                open.pop_back();
            }
        }
        if (!open.empty()) {
            error = "unbalanced parenthesis";
            return false;
        }
        return true;
    }

    // Text of significant tokens [from, to] as the rules left it.
    std::string textRange(size_t from, size_t to) const {
        // Unlike text(), this does not trim. Both ends must be valid indexes, with from not after
        // to.
        std::string out;
        for (size_t i = sig_[from]; i <= sig_[to]; ++i) out += pre_[i] + t_[i].text + post_[i];
        return out;
    }

    std::string text() const {
        std::string out;
        for (size_t i = 0; i < t_.size(); ++i) out += pre_[i] + t_[i].text + post_[i];
        // Rules may leave blanks where tokens were removed: trim the ends only.
        const auto b = out.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return "";
        const auto e = out.find_last_not_of(" \t\r\n");
        return out.substr(b, e - b + 1);
    }

private:
    std::vector<Token> t_;
    std::vector<size_t> sig_;
    std::vector<long> match_;
    std::vector<std::string> pre_, post_;
};

// Normalised name of an identifier token: ordinary names fold to upper case
// (as the host folds them), delimited names are taken as written.
std::string nameOf(const Token& tok) {
    // Folding makes abc and "ABC" the same name, ABC, so names can be compared however the
    // statement spells them.
    if (tok.kind == TokenKind::Word) return upperWord(tok.text);
    if (tok.kind == TokenKind::Delimited) return delimitedName(tok.text);
    return "";
}
bool isName(TokenKind k) { return k == TokenKind::Word || k == TokenKind::Delimited; }

// Host scalar functions whose PostgreSQL namesakes are casts or differ in
// result; the server package defines them in schema xdqcompat.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kCompatFunctions{{
    {"CHAR", "xdqcompat.char_"},
    {"INT", "xdqcompat.int_"},
    {"INTEGER", "xdqcompat.int_"},
    {"SMALLINT", "xdqcompat.smallint_"},
    {"BIGINT", "xdqcompat.bigint_"},
    {"DOUBLE", "xdqcompat.double_"},
    {"TIMESTAMP", "xdqcompat.timestamp_"},
    {"DATE", "xdqcompat.date_"},
    {"TIME", "xdqcompat.time_"},
}};

// Expects the word in upper case and returns an empty view for a word that is no unit. Plurals map
// to the singular because the caller multiplies an interval of one unit.
std::string_view durationUnit(const std::string& u) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> units{{
        {"MICROSECOND", "microsecond"},
        {"MICROSECONDS", "microsecond"},
        {"SECOND", "second"},
        {"SECONDS", "second"},
        {"MINUTE", "minute"},
        {"MINUTES", "minute"},
        {"HOUR", "hour"},
        {"HOURS", "hour"},
        {"DAY", "day"},
        {"DAYS", "day"},
        {"MONTH", "month"},
        {"MONTHS", "month"},
        {"YEAR", "year"},
        {"YEARS", "year"},
    }};
    for (const auto& [host, pg] : units)
        if (u == host) return pg;
    return {};
}

// PostgreSQL reserves these words where the host lets them name a column.
bool pgReservedColumnWord(const std::string& u) {
    static constexpr std::array<std::string_view, 9> words{{"DEFAULT", "LIMIT", "OFFSET", "ANALYSE",
                                                            "ANALYZE", "PLACING", "VARIADIC", "ASYMMETRIC",
                                                            "SYMMETRIC"}};
    return std::find(words.begin(), words.end(), u) != words.end();
}

// The end of the statement is not among the stops: there kind() gives Space and upper() gives
// nothing, so the result is false. Callers must therefore compare s with size() themselves.
bool endsValuesRow(const Statement& st, size_t s) {
    static constexpr std::array<std::string_view, 8> stops{
        {"UNION", "EXCEPT", "INTERSECT", "ORDER", "FETCH", "FOR", "WITH", "OPTIMIZE"}};
    if (st.kind(s) == TokenKind::RParen || st.kind(s) == TokenKind::Comma) return true;
    const std::string u = st.upper(s);
    return std::find(stops.begin(), stops.end(), u) != stops.end();
}

// Rewrites one statement. Construct it over a Statement whose parentheses are matched, call run()
// once, and read the public results only if that returned true.
class Rules {
public:
    Rules(Statement& st, bool query) : st_(st), query_(query) {}

    // Runs the generic and identifier rules; returns false with refusal set.
    bool run() {
        // wordRule() reads these marks to tell a column named LIMIT from a clause, so they must be
        // set before the first step().
        markSelectLists();
        // Both tests need the host's own words, so they run before step() changes them. Afterwards
        // the qualifier SESSION would read pg_temp and pass for a schema of an external routine.
        const bool warnsByRow = query_ && callsRoutine() && plainOuterSelect();
        for (size_t s = 0; s < st_.size(); ++s) {
            if (!step(s)) return false;
        }
        stripCteQualifiers();
        // Only positions are stored here; rewrite() reads the texts at these positions once run()
        // has finished.
        findPackedKeys();
        // Must come before the hidden column is appended. Both add to the last item's suffix, and
        // the order gives b + 1 AS "2", ctid; the other way round the name would fall on ctid.
        nameResultColumns();
        // At most one hidden column is added, and the row id wins when the query is also FOR
        // UPDATE.
        if (forUpdate_)
            addRowId();
        else if (warnsByRow)
            addRowWarning();
        // Last, because the passes before it compare names as the host spells them, and this one
        // swaps their case. Names added as suffixes are not tokens and stay as written.
        return names();
    }

    Refused refusal;
    std::string positionedCursor;
    // Counts from 1, as parameter markers are numbered; 0 means there is no positioned condition.
    int rowIdParameter = 0;
    bool hiddenRowId() const { return forUpdate_; }
    bool rowWarning() const { return rowWarning_; }
    // One packed key of the select list. The column counts from 1, argFrom to argTo are the tokens
    // between the call's parentheses, and from is the FROM that ends the list.
    struct KeyItem {
        int column;
        size_t argFrom, argTo, from;
    };
    std::vector<KeyItem> keyItems;

private:
    // Returns false so that a rule can refuse and stop the run in one statement.
    bool refuse(std::string message, const char* state = kSyntax) {
        refusal = {state, std::move(message)};
        return false;
    }

    // Marks the tokens at the top level of each select list. Parenthesised parts are jumped over,
    // and a SELECT inside them gets its own round of the outer loop: in SELECT a, (SELECT b FROM
    // u) FROM t, the first round marks a and the comma, the second marks b.
    void markSelectLists() {
        inSelectList_.assign(st_.size(), false);
        for (size_t s = 0; s < st_.size(); ++s) {
            if (!st_.word(s, "SELECT")) continue;
            for (size_t j = s + 1; j < st_.size(); ++j) {
                if (st_.kind(j) == TokenKind::LParen) {
                    j = static_cast<size_t>(st_.match(j));
                    continue;
                }
                if (st_.kind(j) == TokenKind::RParen || st_.word(j, "FROM")) break;
                inSelectList_[j] = true;
            }
        }
    }

    // Delimited names are left alone here and handled in names(), after the rules that compare
    // them.
    bool step(size_t s) {
        Token& tok = st_.at(s);
        switch (tok.kind) {
            case TokenKind::Hex:
                return hexLiteral(tok);
            case TokenKind::Word:
                return wordRule(s);
            default:
                return true;
        }
    }

    // Drops the X and both quotes: X'0A1B' has 7 characters, so 4 digits are taken from position 2
    // and the result is '\x0A1B'::bytea. Two digits make a byte, hence the test for an even count.
    bool hexLiteral(Token& tok) {
        const std::string digits = tok.text.substr(2, tok.text.size() - 3);
        if (digits.size() % 2 != 0 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            }))
            return refuse("invalid hexadecimal literal " + tok.text);
        tok.text = "'\\x" + digits + "'::bytea";
        return true;
    }

    // The first rule that fits decides, so the order of the tests matters. True means go on,
    // whether or not the token changed. Tokens that an earlier rule erased still pass through
    // here, but their word is empty and fits no rule.
    bool wordRule(size_t s) {
        const std::string u = st_.upper(s);
        Token& tok = st_.at(s);
        const TokenKind next = st_.kind(s + 1);
        // A word after a dot is part of a qualified name, so in t.USER it names a column and not
        // the special register.
        const bool qualified = s > 0 && st_.kind(s - 1) == TokenKind::Dot;

        if (u == "CURRENT") return currentRegister(s);
        // PostgreSQL's own CURRENT_TIMESTAMP stays at the start of the transaction and carries a
        // time zone. statement_timestamp() moves on with the statements, and the cast drops the
        // zone.
        if (u == "CURRENT_TIMESTAMP") {
            tok.text = "(statement_timestamp()::timestamp)";
            return true;
        }
        if (u == "CURRENT_DATE") {
            tok.text = "(statement_timestamp()::date)";
            return true;
        }
        // Precision 0 leaves no fraction of a second.
        if (u == "CURRENT_TIME") {
            tok.text = "(statement_timestamp()::time(0))";
            return true;
        }
        if ((u == "USER" || u == "SESSION_USER" || u == "CURRENT_USER") && !qualified &&
            next != TokenKind::LParen && next != TokenKind::Dot) {
            tok.text =
                u == "CURRENT_USER" ? "xdqhost.host_name(current_user)" : "xdqhost.host_name(session_user)";
            return true;
        }

        // A unit word counts only right after a number, a parameter marker or a closing
        // parenthesis. A column named DAY after a comma or an operator is left as it is.
        if (const auto unit = durationUnit(u); !unit.empty() && s > 0) {
            const TokenKind prev = st_.kind(s - 1);
            if (prev == TokenKind::Number || prev == TokenKind::Param || prev == TokenKind::RParen) {
                // D + 30 DAYS becomes D + 30 * interval '1 day'. Multiplication binds tighter than
                // the addition, so no parentheses are needed, and the amount may as well be a
                // marker or an expression in parentheses.
                tok.text = "* interval '1 " + std::string(unit) + "'";
                return true;
            }
        }

        if (u == "FOR" && !qualified) {
            if (st_.word(s + 1, "FETCH") && st_.word(s + 2, "ONLY")) {
                st_.erase(s, s + 2);
                return true;
            }
            if (st_.word(s + 1, "UPDATE")) {
                // FOR UPDATE [OF c, ...]: positioned statements go through the
                // row id instead (held cursors cannot be FOR UPDATE here).
                size_t end = s + 1;
                // end moves from name to name across the commas. With FOR at 10 in FOR UPDATE OF
                // a, b it goes 11, 13, 15, and tokens 10 to 15 are erased.
                if (st_.word(end + 1, "OF")) {
                    end += 2;
                    while (isName(st_.kind(end)) && st_.kind(end + 1) == TokenKind::Comma) end += 2;
                    if (!isName(st_.kind(end))) return refuse("column name expected after FOR UPDATE OF");
                }
                st_.erase(s, end);
                forUpdate_ = true;
            }
            return true;
        }

        // The clause only advises the host's optimizer and does not limit the result, so dropping
        // it leaves the rows unchanged.
        if (u == "OPTIMIZE" && st_.word(s + 1, "FOR") && st_.kind(s + 2) == TokenKind::Number &&
            (st_.word(s + 3, "ROW") || st_.word(s + 3, "ROWS"))) {
            st_.erase(s, s + 3);
            return true;
        }

        if (u == "WITH" && !qualified) return withRule(s);
        if (u == "VALUES" && !qualified) return valuesRule(s);
        if (u == "SET" && !qualified && next == TokenKind::LParen) return setRowRule(s);

        if (u == "TABLE" && !qualified && next == TokenKind::LParen) {
            if (s > 0 && st_.word(s - 1, "AS")) {
                tok.text = "\"table\"";  // (VALUES ...) AS TABLE (c1, ...)
                return true;
            }
            // A word other than these three is taken as the start of a function call. The wrapper
            // then goes in two parts, TABLE with its opening parenthesis and the matching closing
            // one, and the call between them stays for the later steps.
            const std::string inner = st_.upper(s + 2);
            if (st_.kind(s + 2) == TokenKind::Word && inner != "SELECT" && inner != "VALUES" &&
                inner != "WITH") {
                st_.erase(s, s + 1);  // TABLE(f(...)) AS t -> f(...) AS t
                st_.at(static_cast<size_t>(st_.match(s + 1))).text.clear();
            }
            return true;
        }

        if ((u == "NODENUMBER" || u == "DBPARTITIONNUM") && next == TokenKind::LParen && !qualified)
            return partitionOfRow(s);
        if (u == "CAST" && next == TokenKind::LParen && !qualified) return castRule(s);

        // After AS the same word is a data type with a length, as in AS CHAR(10), and not a
        // function call.
        if (next == TokenKind::LParen && !qualified && !(s > 0 && st_.word(s - 1, "AS"))) {
            for (const auto& [host, pg] : kCompatFunctions) {
                if (u == host) {
                    tok.text = std::string(pg);
                    // Removes blanks between the name and its parenthesis, so CHAR (x) becomes
                    // xdqcompat.char_(x).
                    st_.joinNext(s);
                    return true;
                }
            }
        }

        // As an operator between two values, a CONCAT b becomes a || b. With a parenthesis after
        // it the word is read as the function's name and stays.
        if (u == "CONCAT" && next != TokenKind::LParen && !qualified) {
            tok.text = "||";
            return true;
        }

        if (u == "SESSION" && next == TokenKind::Dot && !qualified) {
            tok.text = "pg_temp";
            return true;
        }

        // The word is quoted only where it must be a column: after a dot, or as a whole item of a
        // select list. In SELECT LIMIT, A FROM T it becomes "limit"; elsewhere it may be a keyword
        // and is left alone.
        if (pgReservedColumnWord(u) &&
            (qualified || (inSelectList_[s] && s > 0 &&
                           (st_.kind(s - 1) == TokenKind::Comma || st_.word(s - 1, "SELECT")) &&
                           (next == TokenKind::Comma || st_.word(s + 1, "FROM"))))) {
            // Written in lower case, the form to which PostgreSQL folds an unquoted name. The
            // token's kind stays Word, so names() does not swap the case a second time.
            tok.text = "\"" + swapCase(u) + "\"";
            return true;
        }
        return true;
    }

    bool currentRegister(size_t s) {
        const std::string reg = st_.upper(s + 1);
        std::string pg;
        if (reg == "TIMESTAMP")
            pg = "(statement_timestamp()::timestamp)";
        else if (reg == "DATE")
            pg = "(statement_timestamp()::date)";
        else if (reg == "TIME")
            pg = "(statement_timestamp()::time(0))";
        else if (reg == "TIMEZONE")
            pg = "xdqhost.current_timezone()";
        else if (reg == "NODE" || reg == "DBPARTITIONNUM")
            pg = "xdqhost.current_node()";
        else if (reg == "USER")
            pg = "xdqhost.host_name(current_user)";
        else if (reg == "SCHEMA")
            pg = "xdqhost.host_name(current_schema())";
        else if (reg == "SERVER")
            pg = "upper(current_database())";
        else if (reg == "ROW")
            return true;  // window frames: ... AND CURRENT ROW
        else if (reg == "OF")
            return positioned(s);
        else
            return refuse("unknown special register CURRENT " + reg);
        // The expression takes the place of CURRENT, and the register's word goes with the blanks
        // before it. Only a recognised word gets this far, so token s + 1 exists.
        st_.at(s).text = pg;
        st_.erase(s + 1, s + 1);
        st_.joinNext(s);
        return true;
    }

    // WHERE CURRENT OF c -> WHERE ctid = ?::tid, the last parameter, which
    // the call-level interface binds to the cursor's current row.
    bool positioned(size_t s) {
        // The condition must be the last thing in the statement, so that its marker is also the
        // last parameter.
        if (s == 0 || !st_.word(s - 1, "WHERE") || !isName(st_.kind(s + 2)) || s + 3 != st_.size())
            return refuse("WHERE CURRENT OF cursor must end a DELETE or UPDATE");
        positionedCursor = nameOf(st_.at(s + 2));
        // Markers are counted by kind, which the rules never change. UPDATE T SET A = ?, B = ?
        // WHERE CURRENT OF C has two before the condition, so the row id is parameter 3.
        int params = 0;
        for (size_t k = 0; k < s; ++k)
            if (st_.kind(k) == TokenKind::Param) ++params;
        rowIdParameter = params + 1;
        st_.at(s).text = "ctid = ?::tid";
        st_.erase(s + 1, s + 2);
        st_.joinNext(s);
        return true;
    }

    // CAST(x AS type): the host's type as PostgreSQL names it (DOUBLE,
    // CLOB(n), GRAPHIC(n), ... FOR BIT DATA, a distinct type), never passed
    // on as written.
    bool castRule(size_t s) {
        const size_t close = static_cast<size_t>(st_.match(s + 1));
        size_t as = 0;
        for (size_t k = s + 2; k < close && as == 0; ++k) {
            // Jumping over nested parentheses keeps the AS of an inner CAST from being taken for
            // this one. Position 0 can stand for "not found", because the search starts after the
            // opening parenthesis.
            if (st_.kind(k) == TokenKind::LParen)
                k = static_cast<size_t>(st_.match(k));
            else if (st_.word(k, "AS"))
                as = k;
        }
        if (as == 0 || as == s + 2) return refuse("CAST ( expression AS data type ) expected");
        if (as + 1 == close) return refuse("data type expected after AS in CAST");
        // Only significant tokens are copied, so the type reaches rewriteType() without blanks or
        // comments.
        std::vector<Token> type;
        for (size_t k = as + 1; k < close; ++k) type.push_back(st_.at(k));
        const Rewrite pg = rewriteType(type);
        if (!pg.ok) return refuse(pg.message, pg.sqlstate.c_str());
        st_.erase(as + 1, close - 1);
        // The type goes in as a suffix on an emptied token, so later steps and names() do not see
        // it and cannot translate it again. Put into the token's text, a type name could fire a
        // word rule.
        st_.suffix(as + 1, pg.text);
        return true;
    }

    // NODENUMBER(c), DBPARTITIONNUM(c): the partition of the row that c is a
    // column of, from the row's distribution key.
    bool partitionOfRow(size_t s) {
        // The distance to the closing parenthesis tells the forms apart: (c) closes at s + 3 and
        // (t.c) at s + 5. Anything else is refused.
        const size_t close = static_cast<size_t>(st_.match(s + 1));
        Token rel;
        if (close == s + 5 && isName(st_.kind(s + 2)) && st_.kind(s + 3) == TokenKind::Dot &&
            isName(st_.kind(s + 4))) {
            // A copy is needed, since the loop below clears the token it comes from.
            rel = st_.at(s + 2);
        } else if (close == s + 3 && isName(st_.kind(s + 2))) {
            rel = nearestTable(s);
            if (rel.text.empty()) return refuse(st_.upper(s) + " needs a column of a table in FROM");
        } else {
            return refuse(st_.upper(s) + " takes one column");
        }
        st_.at(s).text = "xdqhost.row_partition";
        for (size_t k = s + 2; k < close; ++k) st_.at(k).text.clear();
        // a delimited name swaps case with the other names at the end
        st_.at(s + 2) = rel;
        // Passes the whole row instead of the column: NODENUMBER(C) in a query FROM S.T AS X
        // becomes xdqhost.row_partition(X.*).
        st_.suffix(s + 2, ".*");
        return true;
    }

    // The correlation name (else the table name) of the first table in the
    // FROM clause of the query that token s belongs to.
    Token nearestTable(size_t s) const {
        std::vector<long> depth(st_.size(), 0);
        long d = 0;
        for (size_t k = 0; k < st_.size(); ++k) {
            // A parenthesis gets the depth of the text around it, and the tokens between a pair
            // are one deeper. A query's own words thus share one depth, and its subqueries lie
            // below.
            if (st_.kind(k) == TokenKind::RParen) --d;
            depth[k] = d;
            if (st_.kind(k) == TokenKind::LParen) ++d;
        }
        auto tableAfter = [&](size_t from) -> Token {
            size_t p = from + 1;
            if (!isName(st_.kind(p))) return {};
            Token name = st_.at(p);
            if (st_.kind(p + 1) == TokenKind::Dot && isName(st_.kind(p + 2))) {
                p += 2;
                name = st_.at(p);
            }
            ++p;
            if (st_.word(p, "AS")) ++p;
            // These words can follow a table name directly and so are not its correlation name. A
            // delimited "ORDER" is still accepted as one, because upper() gives nothing for it.
            static constexpr std::array<std::string_view, 12> stops{{"WHERE", "GROUP", "ORDER", "FETCH",
                                                                     "FOR", "WITH", "UNION", "EXCEPT",
                                                                     "INTERSECT", "JOIN", "INNER", "LEFT"}};
            if (isName(st_.kind(p)) && std::find(stops.begin(), stops.end(), st_.upper(p)) == stops.end())
                return st_.at(p);
            return name;
        };
        // Looks backwards first, which serves a call in a WHERE clause, and then forwards, which
        // serves a call in the select list. A token of lesser depth ends either search, so the
        // FROM of an enclosing query is not used.
        for (size_t k = s; k-- > 0;) {
            if (depth[k] < depth[s]) break;
            if (depth[k] == depth[s] && st_.word(k, "FROM")) return tableAfter(k);
        }
        for (size_t k = s + 1; k < st_.size() && depth[k] >= depth[s]; ++k)
            if (depth[k] == depth[s] && st_.word(k, "FROM")) return tableAfter(k);
        return {};
    }

    // WITH UR/CS/RS/RR (isolation, dropped: readers never block) or a common
    // table expression list (always RECURSIVE, qualified names unqualified).
    bool withRule(size_t s) {
        const std::string iso = st_.upper(s + 1);
        // A common table expression may itself be named UR or CS, so AS or a parenthesis after the
        // word rules out the isolation clause.
        if ((iso == "UR" || iso == "CS" || iso == "RS" || iso == "RR") && !st_.word(s + 2, "AS") &&
            st_.kind(s + 2) != TokenKind::LParen) {
            size_t end = s + 1;
            const std::string mode = st_.upper(s + 5);
            if (st_.word(s + 2, "USE") && st_.word(s + 3, "AND") && st_.word(s + 4, "KEEP") &&
                (mode == "SHARE" || mode == "UPDATE" || mode == "EXCLUSIVE") && st_.word(s + 6, "LOCKS"))
                end = s + 6;
            st_.erase(s, end);
            return true;
        }
        size_t p = s + 1;
        if (st_.word(p, "RECURSIVE")) {
            ++p;
        } else {
            // PostgreSQL lets a common table expression read itself only under RECURSIVE, and
            // accepts the word when none in the list does.
            st_.suffix(s, " RECURSIVE");
        }
        while (true) {
            if (!isName(st_.kind(p))) return refuse("common table expression name expected after WITH");
            if (st_.kind(p + 1) == TokenKind::Dot && isName(st_.kind(p + 2))) {
                // Both parts are noted before the qualifier is erased, because nameOf() needs the
                // token's text. stripCteQualifiers() later takes the same qualifier off the
                // references.
                cteQualified_.push_back({nameOf(st_.at(p)), nameOf(st_.at(p + 2))});
                st_.erase(p, p + 1);
                p += 2;
            }
            ++p;
            if (st_.kind(p) == TokenKind::LParen) p = static_cast<size_t>(st_.match(p)) + 1;
            if (!st_.word(p, "AS") || st_.kind(p + 1) != TokenKind::LParen)
                return refuse("AS (fullselect) expected in common table expression");
            // Jumps over the body to what follows it. The body's own tokens are handled when run()
            // reaches them.
            p = static_cast<size_t>(st_.match(p + 1)) + 1;
            if (st_.kind(p) != TokenKind::Comma) break;
            ++p;
        }
        return true;
    }

    // VALUES x, y -> VALUES (x), (y): every row without its own parentheses
    // gets them.
    bool valuesRule(size_t s) {
        size_t p = s + 1;
        while (true) {
            const size_t start = p;
            if (p >= st_.size() || endsValuesRow(st_, p)) return refuse("row expected after VALUES");
            size_t last = p;
            while (p < st_.size() && !endsValuesRow(st_, p)) {
                if (st_.kind(p) == TokenKind::LParen) p = static_cast<size_t>(st_.match(p));
                last = p;
                ++p;
            }
            // The row has its own parentheses only if the first one closes at the row's last
            // token. (1, 2) does; (1) + (2) begins and ends with one too, but they are not
            // partners, so it becomes ((1) + (2)).
            const bool wrapped =
                st_.kind(start) == TokenKind::LParen && static_cast<size_t>(st_.match(start)) == last;
            if (!wrapped) {
                // Added around the tokens and not into their text, since a later step may still
                // replace or erase them. In VALUES CURRENT DATE the closing parenthesis hangs on
                // DATE, which currentRegister() empties.
                st_.prefix(start, "(");
                st_.suffix(last, ")");
            }
            if (st_.kind(p) != TokenKind::Comma) break;
            ++p;
        }
        return true;
    }

    // SET (a) = (x): PostgreSQL takes a one-column list only with a row source,
    // so the list's parentheses go; longer lists are native.
    bool setRowRule(size_t s) {
        size_t p = s + 1;
        while (st_.kind(p) == TokenKind::LParen) {
            const size_t close = static_cast<size_t>(st_.match(p));
            // A single name between parentheses, as in SET (A) = (1), (B, C) = (2, 3): the first
            // list loses its parentheses and the second keeps them.
            if (close == p + 2 && isName(st_.kind(p + 1))) {
                st_.at(p).text.clear();
                st_.at(close).text.clear();
            }
            // skip "= source" to the next item of the SET clause
            size_t q = close + 1;
            // Stops at a comma outside parentheses, so the commas inside a source such as (2, 3)
            // do not end the item.
            while (q < st_.size() && st_.kind(q) != TokenKind::Comma && !st_.word(q, "WHERE")) {
                if (st_.kind(q) == TokenKind::LParen) q = static_cast<size_t>(st_.match(q));
                ++q;
            }
            if (st_.kind(q) != TokenKind::Comma) break;
            p = q + 1;
        }
        return true;
    }

    // The outermost select list: [first, last] of each item, and the token
    // that ends the list.
    struct SelectList {
        std::vector<std::pair<size_t, size_t>> items;
        size_t end = 0;
    };
    // Finds the first SELECT outside parentheses, so in WITH X AS (SELECT ...) SELECT A the body
    // of X is passed over. Without one, as in VALUES or a statement wholly in parentheses, the
    // list has no items and end is the statement's size.
    SelectList outerSelectList() const {
        SelectList out;
        size_t s = 0;
        while (s < st_.size() && !st_.word(s, "SELECT")) {
            if (st_.kind(s) == TokenKind::LParen) s = static_cast<size_t>(st_.match(s));
            ++s;
        }
        out.end = st_.size();
        if (s >= st_.size()) return out;
        size_t p = s + 1;
        // DISTINCT and ALL belong to the list as a whole and must not count as part of the first
        // item.
        if (st_.word(p, "DISTINCT") || st_.word(p, "ALL")) ++p;
        static constexpr std::array<std::string_view, 10> ends{
            {"FROM", "INTO", "UNION", "EXCEPT", "INTERSECT", "ORDER", "FETCH", "FOR", "WITH", "OPTIMIZE"}};
        while (p < st_.size()) {
            const size_t first = p;
            size_t last = p;
            // Only tokens outside parentheses can end an item, because the loop jumps from an
            // opening parenthesis to its partner. F(A, B) is therefore one item.
            while (p < st_.size() && st_.kind(p) != TokenKind::Comma && st_.kind(p) != TokenKind::RParen &&
                   std::find(ends.begin(), ends.end(), st_.upper(p)) == ends.end()) {
                if (st_.kind(p) == TokenKind::LParen) p = static_cast<size_t>(st_.match(p));
                last = p;
                ++p;
            }
            if (p == first) break;
            out.items.push_back({first, last});
            if (st_.kind(p) != TokenKind::Comma) break;
            ++p;
        }
        out.end = p;
        return out;
    }

    void findPackedKeys() {
        const SelectList list = outerSelectList();
        // The key query is built from the text that starts at FROM, so a list that ends in another
        // way gives no keys.
        if (!st_.word(list.end, "FROM")) return;
        int column = 0;
        for (const auto& [first, last] : list.items) {
            ++column;
            if (st_.word(first, "SYSTARQ") && st_.kind(first + 1) == TokenKind::Dot &&
                st_.word(first + 2, "PACK_TEXT_KEY") && st_.kind(first + 3) == TokenKind::LParen) {
                // For SYSTARQ.PACK_TEXT_KEY(A, B) the parenthesis is at first + 3, so the
                // arguments run from first + 4 to close - 1. A call without arguments is left out.
                const size_t close = static_cast<size_t>(st_.match(first + 3));
                if (close > first + 4) keyItems.push_back({column, first + 4, close - 1, list.end});
            }
        }
    }

    void addRowId() {
        const SelectList list = outerSelectList();
        // Placed after the last item, so the positions of the host's own columns do not change.
        if (!list.items.empty()) st_.suffix(list.items.back().second, ", ctid");
    }

    // Whether the statement calls a function of a schema that is not the
    // host's or the server's own: the only way to an external routine.
    bool callsRoutine() const {
        static constexpr std::array<std::string_view, 12> own{
            {"SYSIBM", "SYSFUN", "SYSPROC", "SYSTARQ", "SYSCAT", "SYSSTAT", "SYSTOOLS", "XDQHOST",
             "XDQCOMPAT", "PG_CATALOG", "SESSION", "INFORMATION_SCHEMA"}};
        for (size_t s = 0; s + 3 < st_.size(); ++s) {
            if (st_.kind(s + 1) != TokenKind::Dot || st_.kind(s + 3) != TokenKind::LParen) continue;
            if (st_.kind(s + 2) != TokenKind::Word && st_.kind(s + 2) != TokenKind::Delimited) continue;
            const size_t close = static_cast<size_t>(st_.match(s + 3));
            // WITH S.T (C) AS ( ... ) has the same shape as a call, a qualified name and a
            // parenthesis, and is told apart by the AS ( behind its column list.
            if (st_.word(close + 1, "AS") && st_.kind(close + 2) == TokenKind::LParen) continue;  // a CTE
            // A delimited qualifier is not compared with the list above; it counts as an external
            // schema.
            if (st_.kind(s) == TokenKind::Delimited) return true;
            if (st_.kind(s) == TokenKind::Word &&
                std::find(own.begin(), own.end(), st_.upper(s)) == own.end())
                return true;
        }
        return false;
    }

    // An outermost select whose rows are its list's values: a further column
    // changes neither DISTINCT nor a set operation.
    bool plainOuterSelect() const {
        // The statement's size stands for "no SELECT yet". Parentheses are jumped over, so a UNION
        // or DISTINCT inside a subquery does not matter, and a statement without an outer SELECT
        // gives false.
        size_t select = st_.size();
        for (size_t s = 0; s < st_.size(); ++s) {
            if (st_.kind(s) == TokenKind::LParen) {
                s = static_cast<size_t>(st_.match(s));
                continue;
            }
            const std::string u = st_.upper(s);
            if (u == "UNION" || u == "EXCEPT" || u == "INTERSECT") return false;
            if (u == "SELECT" && select == st_.size()) select = s;
        }
        return select < st_.size() && !st_.word(select + 1, "DISTINCT");
    }

    // The routine warning of each row (a cursor's rows are computed ahead
    // of their fetch, in blocks and again at a commit of a held cursor, and
    // the driver drops the notices of a later block): the adapter keeps it
    // for this column, which the call-level interface hides and reports with
    // the row's fetch.
    void addRowWarning() {
        const SelectList list = outerSelectList();
        if (list.items.empty()) return;
        st_.suffix(list.items.back().second, ", xdqhost.row_warning()");
        // Set only once the column is in the text, so the caller never hides a column that is not
        // there.
        rowWarning_ = true;
    }

    // The host reports a result column without a name of its own by its
    // position; PostgreSQL would invent one ("?column?", "rtrim"). Such
    // columns of the outermost select list get their position as name.
    void nameResultColumns() {
        int position = 0;
        for (const auto& [first, last] : outerSelectList().items) {
            // Items with a name are counted too: SELECT A, B + 1, MAX(C) names the second column
            // "2" and the third "3".
            ++position;
            if (!namesItself(first, last)) st_.suffix(last, " AS \"" + std::to_string(position) + "\"");
        }
    }

    bool plainName(size_t s) const {
        const Token& t = st_.at(s);
        if (t.kind == TokenKind::Delimited) return true;
        if (t.kind != TokenKind::Word || t.text.empty()) return false;
        if (t.text.front() == '"') return true;  // a word the rules delimited
        // A token whose text a rule replaced by an expression, such as
        // (statement_timestamp()::date), fails here because of its parentheses and colons. Its
        // column is then named by position.
        return std::all_of(t.text.begin(), t.text.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
        });
    }

    // A column reference (a.b.c, a.*, *) or an item with its own name.
    bool namesItself(size_t first, size_t last) const {
        // Erased tokens are left out, so CURRENT DATE counts as the single token that now holds
        // the expression.
        std::vector<size_t> item;  // tokens the rules left in place
        for (size_t i = first; i <= last; ++i)
            if (!st_.at(i).text.empty()) item.push_back(i);
        if (item.empty()) return false;
        // A reference alternates names and dots and starts and ends with a name, so its length is
        // odd: A.B.C has 5 tokens. A * may stand only at the end.
        bool reference = item.size() % 2 == 1;
        for (size_t k = 0; k < item.size() && reference; ++k) {
            const size_t i = item[k];
            reference = k % 2 == 0 ? (plainName(i) || (st_.kind(i) == TokenKind::Operator &&
                                                       st_.at(i).text == "*" && k + 1 == item.size()))
                                   : st_.kind(i) == TokenKind::Dot;
        }
        if (reference) return true;
        const size_t end = item.back();
        // Otherwise the item has a name when it ends in one that cannot belong to the expression.
        // In B + 1 TOTAL the name follows a number and counts; in A + B it follows an operator and
        // does not.
        if (item.size() < 2 || !plainName(end)) return false;
        const std::string u = st_.upper(end);
        // A CASE expression ends in END, which would otherwise pass for a name given without AS.
        if (u == "END" || u == "NULL" || u == "TRUE" || u == "FALSE") return false;
        const TokenKind before = st_.kind(item[item.size() - 2]);
        return before != TokenKind::Dot && before != TokenKind::Operator && before != TokenKind::LParen &&
               before != TokenKind::Comma;
    }

    void stripCteQualifiers() {
        if (cteQualified_.empty()) return;
        for (size_t s = 0; s + 2 < st_.size(); ++s) {
            if (!isName(st_.kind(s)) || st_.kind(s + 1) != TokenKind::Dot || !isName(st_.kind(s + 2)))
                continue;
            // In S.T.C only the pair S.T is tested, not T.C. The dot keeps its kind when it is
            // erased, so this also holds after S has been removed.
            if (s > 0 && st_.kind(s - 1) == TokenKind::Dot) continue;
            const std::string q = nameOf(st_.at(s)), n = nameOf(st_.at(s + 2));
            for (const auto& [cq, cn] : cteQualified_)
                if (cq == q && cn == n && !st_.at(s).text.empty()) st_.erase(s, s + 1);
        }
    }

    // Identifier rules: delimited names swap case (host upper case meets
    // PostgreSQL's lower-case folding); names too long for PostgreSQL are
    // refused instead of being cut.
    bool names() {
        for (size_t s = 0; s < st_.size(); ++s) {
            Token& tok = st_.at(s);
            if (tok.text.empty()) continue;
            if (tok.kind == TokenKind::Delimited && tok.text != "\"table\"") {
                const std::string name = delimitedName(tok.text);
                // The length is taken in bytes and after "" has been undone, so the quotes of the
                // token do not count.
                if (name.size() > kMaxNameBytes) return refuse("name too long: " + name, "42622");
                std::string out = "\"";
                // Quotes inside the name are doubled again after the swap: "Ab""c" becomes
                // "aB""C". A delimited "CUST" becomes "cust" and so meets the ordinary word CUST,
                // which PostgreSQL folds to cust.
                for (char c : swapCase(name)) {
                    out.push_back(c);
                    if (c == '"') out.push_back('"');
                }
                tok.text = out + "\"";
            } else if (tok.kind == TokenKind::Word && tok.text.size() > kMaxNameBytes) {
                return refuse("name too long: " + tok.text, "42622");
            }
        }
        return true;
    }

    // Not a copy: the edits land in the caller's Statement, which must outlive this object.
    Statement& st_;
    const bool query_;
    bool forUpdate_ = false;
    bool rowWarning_ = false;
    std::vector<bool> inSelectList_;
    // Qualifier and name of each common table expression written with a qualifier, both as
    // nameOf() gives them.
    std::vector<std::pair<std::string, std::string>> cteQualified_;
};

// Statement families of the host's dialect that this host does not carry
// out. PostgreSQL has statements of the same leading words that mean
// something else, so such a statement is refused with its family named,
// never passed through.
struct Family {
    // The keyword is compared with the first word in upper case. The other text only serves the
    // message, as in "DDL (COMMENT) not supported by this host yet".
    std::string_view keyword;
    std::string_view what;
};
constexpr std::array<Family, 4> kRefusedFamilies{{
    {"COMMENT", "DDL"},
    {"RENAME", "DDL"},
    {"REFRESH", "materialized query tables"},
    {"SET", "SET statements"},
}};

Rewrite refusedWith(std::string sqlstate, std::string message) {
    Rewrite r;
    r.ok = false;
    r.sqlstate = std::move(sqlstate);
    r.message = std::move(message);
    return r;
}

// DELETE FROM (SELECT ..., ROW_NUMBER() OVER (...) ... FROM t) WHERE c:
// PostgreSQL deletes from tables only, so the rows the fullselect selects
// are deleted from t by their row ids.
Rewrite deleteFromFullselect(const Statement& st) {
    // The caller has checked that the statement starts with DELETE FROM (, so the parenthesis is
    // token 2 and has a partner.
    const size_t open = 2, close = static_cast<size_t>(st.match(open));
    if (!st.word(open + 1, "SELECT")) return refusedWith(kSyntax, "DELETE FROM ( fullselect ) expected");
    size_t from = 0;
    for (size_t k = open + 1; k < close; ++k) {
        // Jumps over parentheses such as those of OVER (...) or of a scalar subquery, so the FROM
        // found is the fullselect's own.
        if (st.kind(k) == TokenKind::LParen) {
            k = static_cast<size_t>(st.match(k));
        } else if (st.word(k, "FROM")) {
            from = k;
            break;
        }
    }
    if (from == 0 || !isName(st.kind(from + 1)))
        return refusedWith(kSyntax, "the fullselect of a DELETE must read one table");
    size_t tableEnd = from + 1;
    if (st.kind(tableEnd + 1) == TokenKind::Dot && isName(st.kind(tableEnd + 2))) tableEnd += 2;
    size_t after = tableEnd + 1;
    if (st.word(after, "AS")) ++after;
    if (isName(st.kind(after)) && !st.word(after, "WHERE")) ++after;
    // After the table and its correlation name only WHERE or the end may follow. A join or a
    // second table is refused, since a plain ctid would not say which table's row to delete.
    if (after != close && !st.word(after, "WHERE"))
        return refusedWith(kSyntax, "the fullselect of a DELETE must read one table");
    size_t rest = close + 1;
    if (st.word(rest, "AS")) ++rest;
    if (isName(st.kind(rest)) && !st.word(rest, "WHERE")) ++rest;
    const std::string table = st.textRange(from + 1, tableEnd);
    // DELETE FROM (SELECT ROW_NUMBER() OVER (ORDER BY A) AS RN FROM T) WHERE RN > 1 becomes DELETE
    // FROM T WHERE ctid IN (SELECT ctid FROM (SELECT ROW_NUMBER() OVER (ORDER BY A) AS RN, ctid
    // FROM T) AS XDQ_ROWS WHERE RN > 1).
    std::string text = "DELETE FROM " + table + " WHERE ctid IN (SELECT ctid FROM (" +
                       st.textRange(open + 1, from - 1) + ", ctid " + st.textRange(from, close - 1) +
                       ") AS XDQ_ROWS";
    if (rest < st.size()) text += " " + st.textRange(rest, st.size() - 1);
    // No rule has touched the tokens yet, so the new text is still in the host's spelling and goes
    // through the rules once. It names a table after FROM, so it does not come back to this
    // function.
    return rewrite(text + ")");
}

}  // namespace

Rewrite rewrite(std::string_view hostText) {
    LexResult lex = tokenize(hostText);
    if (!lex.ok) return refusedWith(kSyntax, lex.error);
    std::string lead, second;
    for (const Token& t : lex.tokens) {
        if (t.kind == TokenKind::Space) continue;
        // Fills lead with the first significant token and second with the next. The "?" for
        // anything but a word keeps lead from staying empty, which would put the next token into
        // it.
        std::string& w = lead.empty() ? lead : second;
        w = t.kind == TokenKind::Word ? upperWord(t.text) : "?";
        if (!second.empty()) break;
    }
    const bool ddl = lead == "CREATE" || lead == "ALTER" || lead == "DROP" || lead == "GRANT" ||
                     lead == "REVOKE" || lead == "DECLARE" || (lead == "SET" && second == "INTEGRITY");
    // rewriteDdl() needs the whole token list later, so DDL works on a copy here. In the other
    // cases the tokens are moved out, and lex.tokens must not be read after this line.
    Statement st(ddl ? lex.tokens : std::move(lex.tokens));
    if (st.size() == 0) return refusedWith(kSyntax, "empty statement");
    // Only a trigger's body holds statements of its own.
    const bool trigger = ddl && lead == "CREATE" && st.word(1, "TRIGGER");
    for (size_t s = 0; s < st.size() && !trigger; ++s)
        if (st.kind(s) == TokenKind::Semicolon)
            return refusedWith(kSyntax, "statement terminator ';' not allowed");
    std::string error;
    // Comes before the rules and deleteFromFullselect(), which follow match() without testing for
    // -1.
    if (!st.matchParens(error)) return refusedWith(kSyntax, error);

    Rewrite r;
    const std::string first = st.upper(0);
    if (first == "SELECT" || first == "VALUES" || first == "WITH" || st.kind(0) == TokenKind::LParen) {
        r.kind = StatementKind::Query;
    } else if (first == "INSERT" || first == "UPDATE" || first == "DELETE") {
        if (first == "DELETE" && st.word(1, "FROM") && st.kind(2) == TokenKind::LParen)
            return deleteFromFullselect(st);
        r.kind = StatementKind::Change;
    } else if (first == "CALL") {
        r.kind = StatementKind::Call;
    } else if (first == "LOCK" && st.word(1, "TABLE")) {
        r.kind = StatementKind::Lock;
    } else if ((first == "COMMIT" || first == "ROLLBACK") &&
               (st.size() == 1 || (st.size() == 2 && st.word(1, "WORK")))) {
        // COMMIT WORK and COMMIT give the same text, COMMIT, because only the first word is passed
        // on. No rules run for these statements.
        r.ok = true;
        r.kind = StatementKind::Transaction;
        r.text = first;
        return r;
    } else if (first == "FREE" && st.word(1, "LOCATOR")) {
        r.ok = true;
        r.kind = StatementKind::FreeLocator;
        r.text = st.text();
        return r;
    } else if (ddl) {
        return rewriteDdl(lex.tokens);
    } else if (first == "SET" && st.word(1, "PASSTHRU")) {
        return refusedWith("0A000", "SET PASSTHRU is not supported by this host");
    } else {
        for (const auto& f : kRefusedFamilies)
            if (first == f.keyword)
                return refusedWith(kSyntax,
                                   std::string(f.what) + " (" + first + ") not supported by this host yet");
        return refusedWith(kSyntax, "statement not understood: " + (first.empty() ? st.at(0).text : first));
    }

    Rules rules(st, r.kind == StatementKind::Query);
    if (!rules.run()) return refusedWith(rules.refusal.sqlstate, rules.refusal.message);
    r.ok = true;
    // Read after run(), when the edits and the attached texts are complete.
    r.text = st.text();
    r.hiddenRowId = rules.hiddenRowId();
    r.rowWarning = rules.rowWarning();
    // The FOR UPDATE rule fires in any kind of statement, so its place is checked here, where the
    // kind is known. The same holds for the positioned condition below.
    if (r.hiddenRowId && r.kind != StatementKind::Query)
        return refusedWith(kSyntax, "FOR UPDATE outside a query");
    r.positionedCursor = rules.positionedCursor;
    r.rowIdParameter = rules.rowIdParameter;
    if (!r.positionedCursor.empty() && r.kind != StatementKind::Change)
        return refusedWith(kSyntax, "WHERE CURRENT OF outside DELETE or UPDATE");
    // For SELECT A, SYSTARQ.PACK_TEXT_KEY(B, C) FROM T WHERE D = 1 this gives column 2 with SELECT
    // B, C FROM T WHERE D = 1. The ranges are read after the rules, so arguments and conditions
    // are already in PostgreSQL's form.
    for (const auto& k : rules.keyItems)
        r.packedKeys.push_back({k.column, "SELECT " + st.textRange(k.argFrom, k.argTo) + " " +
                                              st.textRange(k.from, st.size() - 1)});
    if (r.kind == StatementKind::Lock) {
        // Joins the tokens between TABLE and IN without blanks: LOCK TABLE S.T IN SHARE MODE gives
        // S.T. Delimited names already have their case swapped at this point.
        for (size_t s = 2; s < st.size() && !st.word(s, "IN"); ++s) r.lockTarget += st.at(s).text;
    }
    return r;
}

}  // namespace host::sql
