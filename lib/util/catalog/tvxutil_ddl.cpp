// executeDDL, executeDDLWhileConnected, dropTable and dropView: DDL
// scripts run statement by statement, and single drops.
//
// A DDL script is read line by line, lines of any length, a carriage
// return at a line's end dropped (so that a script written on another
// system runs the same):
//   - leading blanks are skipped; a line that is then empty or begins with
//     "--" adds nothing;
//   - every other line is appended to the statement being collected, a tab
//     as a blank, a run of blanks as one blank;
//   - a line whose last character collected is ";" completes the statement,
//     that ";" becoming a blank; any other line is followed by one blank. A
//     ";" anywhere else (inside a line, or before a trailing blank) is text;
//   - what follows the last completing ";" is never run.
#include <cstring>
#include <fstream>
#include <string>

#include "tvxcli.h"
#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"

using tvxcli::holdsError;
using tvxutil::fail;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeExecuteDDL = 0x1B000128;
constexpr uint64_t kProbeDropTable = 0x1B00012B;
constexpr uint64_t kProbeDropView = 0x1B00012C;

// What a create script meets when its objects exist already, in the order
// they are compared.
constexpr const char* kTolerated[] = {"23505", "42710", "42723", "01595", "42S01", "42S11"};

class ScriptStatements {
public:
    explicit ScriptStatements(std::istream& in) : ivIn(in) {}

    // The next complete statement; false at the end of the file.
    bool next(std::string& statement) {
        for (std::string line; std::getline(ivIn, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (append(line)) {
                statement.swap(ivCollected);
                ivCollected.clear();
                return true;
            }
        }
        return false;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }

    // True when the line completes the statement.
    bool append(const std::string& line) {
        size_t at = 0;
        while (at < line.size() && line[at] == ' ') ++at;
        if (at == line.size() || line.compare(at, 2, "--") == 0) return false;
        for (; at < line.size(); ++at) {
            const char c = isBlank(line[at]) ? ' ' : line[at];
            if (c == ' ' && !ivCollected.empty() && ivCollected.back() == ' ') continue;
            ivCollected += c;
        }
        if (ivCollected.back() == ';') {
            ivCollected.back() = ' ';
            return true;
        }
        ivCollected += ' ';
        return false;
    }

    std::istream& ivIn;
    std::string ivCollected;
};

std::string sqlStateOf(const TvxError& error) {
    const char* diag = reinterpret_cast<const char*>(error.XDQCLISQLState());
    return std::string(diag, strnlen(diag, 5));
}

// Which failing statements a run goes on after.
enum class Tolerance { Listed, All, AllWhileConnected };

bool tolerated(const TvxError& error, Tolerance tolerance) {
    const std::string state = sqlStateOf(error);
    for (const char* listed : kTolerated)
        if (state == listed) return true;
    if (tolerance == Tolerance::AllWhileConnected) return state.compare(0, 2, "08") != 0;
    return tolerance == Tolerance::All;
}

// One statement without a result set: 0, or 1 with its error.
unsigned runStatement(TvxCLIConnection& connection, const std::string& text, TvxError& error) {
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) return 1;
    return statement.execute(error) == 0 ? 0 : 1;
}

// An error object that already holds an error is kept out of the
// preparation, so that its failure cannot pile onto that error.
unsigned drop(uint64_t probe, const char* what, const std::string& schema, const std::string& name,
              TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    TvxError privateError;
    TvxError& prepareError = holdsError(error) ? privateError : error;
    TvxCLIOtherStmt statement(connection,
                              std::string("DROP ") + what + " " + tvxcli::delimitedIdentifier(schema) + "." +
                                  tvxcli::delimitedIdentifier(name),
                              prepareError);
    if (holdsError(prepareError)) return rc = 1;
    return rc = statement.execute(error);
}

}  // namespace

namespace {

unsigned runScript(const std::string& fileName, Tolerance tolerance, TvxCLIConnection& connection,
                   TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeExecuteDDL, rc);
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return rc = fail(error, 112, kProbeExecuteDDL, 1, Record::Trace, {fileName});
    ScriptStatements statements(in);
    for (std::string text; statements.next(text);) {
        if (runStatement(connection, text, error) == 0) continue;
        if (!tolerated(error, tolerance)) return rc = 1;
        error.reset();
    }
    // A read that failed before the end is no complete run.
    if (in.bad()) return rc = fail(error, 112, kProbeExecuteDDL, 2, Record::Trace, {fileName});
    return rc;
}

}  // namespace

unsigned TvxUtilities::executeDDL(const std::string& fileName, bool ignoreErrors,
                                  TvxCLIConnection& connection, TvxError& error) {
    return runScript(fileName, ignoreErrors ? Tolerance::All : Tolerance::Listed, connection, error);
}

unsigned TvxUtilities::executeDDLWhileConnected(const std::string& fileName, TvxCLIConnection& connection,
                                                TvxError& error) {
    return runScript(fileName, Tolerance::AllWhileConnected, connection, error);
}

unsigned TvxUtilities::dropTable(const std::string& schema, const std::string& tableName,
                                 TvxCLIConnection& connection, TvxError& error) {
    return drop(kProbeDropTable, "TABLE", schema, tableName, connection, error);
}

unsigned TvxUtilities::dropView(const std::string& schema, const std::string& viewName,
                                TvxCLIConnection& connection, TvxError& error) {
    return drop(kProbeDropView, "VIEW", schema, viewName, connection, error);
}
