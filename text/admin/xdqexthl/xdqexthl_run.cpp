// The steps of the SQL function re-installer (xdqexthl.h).
#include "xdqexthl.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "host/host_trace.h"
#include "tvxcli.h"
#include "tvxenginetrace.h"
#include "tvxerror.h"
#include "tvxutil.h"

namespace {

constexpr uint64_t kReinstallProbe = (uint64_t{TVX_ERROR_COMPONENT} << 16) | 0x0394;
constexpr uint64_t kScriptProbe = (uint64_t{TVX_ERROR_COMPONENT} << 16) | 0x0395;
constexpr const char* kMessageFile = "tvxadm.mo";
constexpr uint32_t kMessageBuffer = 2049;
constexpr int32_t kLargestSize = 1048576;
constexpr size_t kLongestLine = 99;
constexpr const char* kExceptionCaught = "exception has been caught";

// What a create script meets when its objects exist already.
constexpr const char* kTolerated[] = {"23505", "42710", "42723", "01595", "42S01", "42S11"};

bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

uint32_t fail(TvxError& error, int code, uint64_t probe, uint64_t reason, const std::string& insert = {}) {
    error.setTvxError(code, probe, reason);
    if (!insert.empty()) error.addMsgParameter(insert);
    error.trace(false);
    return 1;
}

bool tolerated(const TvxError& error) {
    const char* diag = reinterpret_cast<const char*>(error.XDQCLISQLState());
    const std::string state(diag, strnlen(diag, 5));
    for (const char* listed : kTolerated)
        if (state == listed) return true;
    return false;
}

// The statement with its first "200K" and then its first own "100K"
// replaced; both are looked for in the text as read, so the inserted text
// is never searched.
std::string withSizes(std::string statement, const std::string& sizeText, const std::string& doubleSizeText) {
    const size_t doubled = doubleSizeText.empty() ? std::string::npos : statement.find("200K");
    const size_t single = statement.find("100K");
    // The later one first, so that the earlier position still holds.
    if (single != std::string::npos && (doubled == std::string::npos || single > doubled))
        statement.replace(single, 4, sizeText);
    if (doubled != std::string::npos) statement.replace(doubled, 4, doubleSizeText);
    if (single != std::string::npos && doubled != std::string::npos && single < doubled)
        statement.replace(single, 4, sizeText);
    return statement;
}

// Adds one line of the script to the statement; true when the line
// completes it.
bool appendLine(const std::string& line, std::string& statement) {
    size_t at = 0;
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == line.size() || line.compare(at, 2, "--") == 0) return false;
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '\t' || c == '\n') {
            statement += ' ';
        } else if (c == ' ') {
            statement += ' ';
            while (at < line.size() && line[at] == ' ') ++at;
        } else {
            statement += c;
        }
    }
    if (statement.back() == ';') {
        statement.back() = ' ';
        return true;
    }
    statement += ' ';
    return false;
}

void traceStart() {
    if (hostTraceMask() == 0) return;
    const std::string stamp = std::string(__DATE__) + " " + __TIME__;
    hostTraceData(kReinstallProbe, 2, 1, stamp.size(), stamp.data(), 0, nullptr);
    engineRegisterTraceCallback();
}

// A failed step's work is undone with an error object of its own, so that
// the step's failure stays the one reported.
void rollBack(TvxCLIConnection& connection) {
    TvxError scratch;
    connection.rollback(scratch);
    scratch.reset();
}

}  // namespace

uint32_t readSizeArgument(int argc, char* argv[], std::string& sizeText, std::string& doubleSizeText,
                          TvxError& error) {
    if (argc != 2) return fail(error, 458, kReinstallProbe, 1);
    const int32_t size = TvxUtilities::toLong(argv[1]);
    if (size < 1 || size > kLargestSize) return fail(error, 458, kReinstallProbe, 2);
    sizeText = std::to_string(size) + "K";
    doubleSizeText = std::to_string(2 * size) + "K";
    return 0;
}

uint32_t readFunctionScript(const std::string& path, const std::string& sizeText,
                            const std::string& doubleSizeText, const TvxFunctionStatementRunner& run,
                            TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kScriptProbe, rc);
    std::ifstream in(path, std::ios::binary);
    if (!in) return rc = fail(error, 112, kScriptProbe, 1, path);
    std::string statement;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kLongestLine) return rc = fail(error, 112, kScriptProbe, 5, path);
        if (!appendLine(line, statement)) continue;
        if ((rc = run(withSizes(statement, sizeText, doubleSizeText), error)) != 0) return rc = 1;
        statement.clear();
    }
    if (in.bad()) return rc = fail(error, 112, kScriptProbe, 2, path);
    return rc;
}

unsigned executeFunctionDDL(const std::string& path, const std::string& sizeText,
                            const std::string& doubleSizeText, TvxCLIConnection& connection,
                            TvxError& error) {
    return readFunctionScript(
        path, sizeText, doubleSizeText,
        [&connection](const std::string& text, TvxError& statementError) -> uint32_t {
            TvxCLIOtherStmt statement(connection, text, statementError);
            if (holdsError(statementError)) return 1;
            if (statement.execute(statementError) == 0) return 0;
            // The drop script has run: any other failure would leave the
            // functions gone, so it ends the script and the run rolls back.
            if (!tolerated(statementError)) return 1;
            statementError.reset();
            return 0;
        },
        error);
}

uint32_t reinstallFunctions(int argc, char* argv[], TvxError& error) {
    uint32_t rc = 0;
    std::string sizeText, doubleSizeText;
    if ((rc = readSizeArgument(argc, argv, sizeText, doubleSizeText, error)) != 0) return rc;
    std::string database;
    if ((rc = TvxUtilities::getXDQDBDFT(database, error)) != 0) return rc;
    auto connection = std::make_unique<TvxCLIConnection>(database, "", "", error);
    if (holdsError(error)) return 1;
    // Nothing is changed before the authority is proven: no rollback.
    if ((rc = TvxUtilities::checkLocalAuthorization(connection.get(), connection->getInstanceName(),
                                                    connection->getUserIdentifier(), error)) != 0)
        return rc;
    std::string installation;
    if ((rc = TvxUtilities::getDBMInstallationPath(installation, error)) != 0) {
        rollBack(*connection);
        return rc;
    }
    const std::string scripts = installation + "/xdqext/ddl/";
    if ((rc = TvxUtilities::executeDDL(scripts + "tvxdudf.ddl", true, *connection, error)) != 0) {
        rollBack(*connection);
        return rc;
    }
    if (executeFunctionDDL(scripts + "tvxcudf.ddl", sizeText, doubleSizeText, *connection, error) != 0) {
        rollBack(*connection);
        return 1;
    }
    return connection->commit(error);
}

int runFunctionReinstaller(int argc, char* argv[]) {
    TvxError error;
    uint32_t rc = 0;
    char message[kMessageBuffer];
    std::memset(message, 0, sizeof message);
    std::setlocale(LC_ALL, "");
    traceStart();
    {
        TvxFunctionTrace trace(kReinstallProbe, rc);
        try {
            rc = reinstallFunctions(argc, argv, error);
        } catch (TvxErrorThrowable& thrown) {
            rc = 1;
            error = thrown;
        } catch (...) {
            rc = 1;
            error.setTvxError(103, kReinstallProbe, 3);
            error.addTrace(kExceptionCaught);
            error.trace(true);
        }
    }
    if (TvxErrorGenerateMessage(kMessageFile, &error.ivErrorInfo, sizeof message - 1, message,
                                error.ivOldestFirst) != 0) {
        std::printf("%s\n", message);
        std::fflush(stdout);
    }
    error.reset();
    return static_cast<int>(rc);
}
