// ENABLE DATABASE FOR TEXT: both halves.
#include <filesystem>
#include <system_error>

#include "command_fail.h"
#include "dbcmd_db.h"
#include "tvxcmdin.h"
#include "tvxdbcmd.h"
#include "tvxformats.h"
#include "tvxixcfg.h"
#include "tvxtrans.h"
#include "tvxutil.h"

namespace {

using namespace tvxdbcmd;
using tvxcmd::fail;
using tvxcmd::holdsError;
using tvxcmd::probeId;
using tvxcmd::Record;
using tvxcmd::refuse;

const char* const kCreateScripts[] = {"tvxctbl.ddl", "tvxcudf.ddl", "tvxctrig.ddl", "tvxcview.ddl",
                                      "tvxcproc.ddl"};

// The decision over the enablement status: 0 only for a database with
// none of the catalog tables and none of the host's text search tables.
uint32_t enablementDecision(TvxCLIConnection* connection, const std::string& database, uint16_t function,
                            TvxError& error) {
    if (connection == nullptr)
        return fail(error, 103, function, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    TvxUtilities::EnablementStatus status = TvxUtilities::ENABLED;
    bool hostTextSearch = false;
    if (const uint32_t result = TvxUtilities::getEnablementStatus(*connection, status, hostTextSearch, error))
        return result;
    bool log = true;
    switch (status) {
        case TvxUtilities::ENABLED:
            log = hostTextSearch;
            refuse(error, hostTextSearch ? 298 : 140, function, hostTextSearch ? 5 : 7, {database});
            break;
        case TvxUtilities::PARTIALLY_ENABLED:
            refuse(error, 267, function, 11, {database});
            break;
        case TvxUtilities::NOT_ENABLED:
            if (!hostTextSearch) return 0;
            log = false;
            refuse(error, 297, function, 9, {database});
            break;
        default:
            refuse(error, 103, function, 13, {database});
            break;
    }
    error.trace(log);
    return 1;
}

}  // namespace

TvxClientEnableCommand::TvxClientEnableCommand(const TvxCommandInput& input)
    : TvxClientCommand(input), ivAutogrant(input.ivAutogrant) {}

TvxClientEnableCommand::~TvxClientEnableCommand() = default;

uint32_t TvxClientEnableCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_ENABLE_CLIENT_EXECUTE), result);
    if (getConnection() == nullptr && (result = connect(error)) != 0) return result;
    TvxCLIConnection& connection = *getConnection();
    if ((result = checkUserDBADM(TVX_FN_ENABLE_CLIENT_EXECUTE, getUserIdentifier(), connection, error)) ==
            0 &&
        (result = checkDatabase(error)) == 0 &&
        (result = checkInstanceOwner(connection, ivAutogrant == 1, error)) == 0 &&
        (result = createProcedure(error)) == 0 && (result = connection.commit(error)) == 0)
        return result = callProcedure(error);
    TvxError scratch;
    connection.rollback(scratch);
    return result;
}

uint32_t TvxClientEnableCommand::checkDatabase(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_ENABLE_CLIENT_CHECK_DATABASE), result);
    result = enablementDecision(getConnection(), getDatabaseIdentifier(), TVX_FN_ENABLE_CLIENT_CHECK_DATABASE,
                                error);
    if (result == 0 || error.currentEntry().errorCode != 140) return result;
    // An enabled database whose procedure was dropped: ENABLE makes it again.
    TvxError scratch;
    if (TvxStoredProcedure::checkProcedure(*getConnection(), scratch) == 0) return result;
    if (holdsError(scratch)) {
        error = scratch;
        return result;
    }
    error.reset();
    return result = 0;
}

uint32_t TvxClientEnableCommand::createProcedure(TvxError& error) const {
    TvxCLIConnection* connection = getConnection();
    return connection == nullptr ? 0 : TvxStoredProcedure::createProcedure(*connection, error);
}

TvxEnableCommand::TvxEnableCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                                   const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error), ivAutogrant(input.ivAutogrant) {}

TvxEnableCommand::~TvxEnableCommand() = default;

uint32_t TvxEnableCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_ENABLE_EXECUTE), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, TVX_FN_ENABLE_EXECUTE, 1, Record::TraceAndLog,
                             TvxNoConnectionText.c_str());
    result = setInstallationDirectory(error);
    if (result == 0) result = checkUserDBADM(TVX_FN_ENABLE_EXECUTE, getUserIdentifier(), *connection, error);
    if (result == 0) result = checkDatabase(error);
    for (const char* script : kCreateScripts) {
        if (result != 0) break;
        result = TvxUtilities::executeDDL(scriptPath(getInstallationDirectory(), script), false, *connection,
                                          error);
    }
    if (result == 0) {
        TvxDefaults defaults;
        result = defaults.setDefaults(*connection, error);
        const std::string directory = defaults.getIndexDirectory();
        std::error_code failure;
        if (result == 0 && !std::filesystem::is_directory(directory, failure) &&
            !std::filesystem::create_directories(directory, failure)) {
            refuse(error, 227, TVX_FN_ENABLE_EXECUTE, 5, {directory});
            error.trace(true);
            result = 1;
        }
    }
    if (result == 0) {
        TvxFormatTable formats(*connection, error);
        if (holdsError(error)) result = 1;
        for (const TvxFormatRow& row : tvxDefaultFormatRows()) {
            if (result != 0) break;
            result = formats.insertRow(row, *connection, error);
        }
    }
    if (result == 0) result = checkInstanceOwner(*connection, ivAutogrant == 1, error);
    if (result == 0 && (result = connection->commit(error)) == 0) {
        TvxUtilities::resetEnablementStatus();
        return result;
    }
    TvxError scratch;
    connection->rollback(scratch);
    TvxUtilities::resetEnablementStatus();
    return result;
}

uint32_t TvxEnableCommand::checkDatabase(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_ENABLE_CHECK_DATABASE), result);
    return result = enablementDecision(getConnection(), getDatabaseIdentifier(), TVX_FN_ENABLE_CHECK_DATABASE,
                                       error);
}
