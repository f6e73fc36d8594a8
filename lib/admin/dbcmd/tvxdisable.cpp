// DISABLE DATABASE FOR TEXT: both halves.
#include <list>

#include "command_fail.h"
#include "dbcmd_db.h"
#include "dbcmd_run.h"
#include "tvxcmdin.h"
#include "tvxdbcmd.h"
#include "tvxdist.h"
#include "tvxixcmd.h"
#include "tvxixdef.h"
#include "tvxtrans.h"
#include "tvxutil.h"

namespace {

using namespace tvxdbcmd;
using tvxcmd::fail;
using tvxcmd::holdsError;
using tvxcmd::probeId;
using tvxcmd::Record;
using tvxcmd::refuse;

const char* const kDropScripts[] = {"tvxdproc.ddl", "tvxdview.ddl", "tvxdtrig.ddl", "tvxdudf.ddl",
                                    "tvxdtbl.ddl"};
const std::string kCleanupProgram = "tvxprddb";

int32_t codeOf(const TvxError& error) { return error.currentEntry().errorCode; }

// The first failure of the removal steps: its code is the result and its
// error stays in the caller's object; later steps write into a scratch
// object, reset after each further failure. Every failure is traced.
class FirstFailure {
public:
    explicit FirstFailure(TvxError& error) : ivError(error) {}
    TvxError& target() { return ivResult == 0 ? ivError : ivScratch; }
    bool record(uint32_t code) {
        if (code == 0) return false;
        TvxError& failed = target();
        failed.trace(false);
        if (ivResult == 0)
            ivResult = code;
        else
            ivScratch.reset();
        return true;
    }
    uint32_t result() const { return ivResult; }

private:
    TvxError& ivError;
    TvxError ivScratch;
    uint32_t ivResult = 0;
};

}  // namespace

TvxClientDisableCommand::TvxClientDisableCommand(const TvxCommandInput& input)
    : TvxClientCommand(input), ivForce(input.ivForce) {}

TvxClientDisableCommand::~TvxClientDisableCommand() = default;

uint32_t TvxClientDisableCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_DISABLE_CLIENT_EXECUTE), result);
    if (getConnection() == nullptr && (result = connect(error)) != 0) return result;
    result = checkUserDBADM(TVX_FN_DISABLE_CLIENT_EXECUTE, getUserIdentifier(), *getConnection(), error);
    if (result == 0) result = callProcedure(error);
    // The server half has changed the database under the answer kept.
    TvxUtilities::resetEnablementStatus();
    TvxError scratch;
    if (result == 0) {
        if ((result = dropProcedure(scratch)) != 0) error = scratch;
    } else {
        const int32_t code = codeOf(error);
        if (code != 103 && code != 141 && code != 143 && code != 144 &&
            TvxCommand::checkDatabase(scratch) != 0 && (codeOf(scratch) == 141 || codeOf(scratch) == 267)) {
            TvxError dropError;
            dropProcedure(dropError);
        }
    }
    TvxError commitError;
    const uint32_t committed = getConnection()->commit(commitError);
    if (result == 0 && committed != 0) {
        error = commitError;
        result = committed;
    }
    return result;
}

uint32_t TvxClientDisableCommand::checkDatabase(TvxError& error) const {
    const uint32_t result = TvxCommand::checkDatabase(error);
    if (result == 0 || (codeOf(error) != 267 && codeOf(error) != 298)) return result;
    error.reset();
    return 0;
}

uint32_t TvxClientDisableCommand::callProcedure(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_DISABLE_CLIENT_CALL_PROCEDURE), result);
    if ((result = checkDatabase(error)) != 0) return result;
    TvxCLIConnection& connection = *getConnection();
    if (TvxStoredProcedure::checkProcedure(connection, error) != 0) {
        if (holdsError(error)) return result = 1;
        error.reset();
        if ((result = TvxStoredProcedure::createProcedure(connection, error)) != 0) {
            TvxError scratch;
            connection.commit(scratch);
            return result;
        }
        if ((result = connection.commit(error)) != 0) return result;
    }
    return result = TvxClientCommand::callProcedure(error);
}

uint32_t TvxClientDisableCommand::dropProcedure(TvxError& error) const {
    TvxCLIConnection* connection = getConnection();
    return connection == nullptr ? 0 : TvxStoredProcedure::dropProcedure(*connection, error);
}

TvxDisableCommand::TvxDisableCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                                     const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error), ivForce(input.ivForce) {}

TvxDisableCommand::~TvxDisableCommand() = default;

uint32_t TvxDisableCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_DISABLE_EXECUTE), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, TVX_FN_DISABLE_EXECUTE, 1, Record::TraceAndLog,
                             TvxNoConnectionText.c_str());
    if ((result = setInstallationDirectory(error)) != 0 ||
        (result = checkUserDBADM(TVX_FN_DISABLE_EXECUTE, getUserIdentifier(), *connection, error)) != 0 ||
        (result = checkDatabase(error)) != 0)
        return result;

    const bool force = ivForce == 1;
    FirstFailure failure(error);
    std::list<std::string> identifiers;
    uint32_t count = 0;
    if (failure.record(TvxTextIndexDefinition::getIndexIdentifierList(identifiers, count, *connection,
                                                                      failure.target())) &&
        !force)
        return result = failure.result();
    if (count > 0 && !force) {
        if ((result = checkService(error)) != 0) return result;
        refuse(error, 144, TVX_FN_DISABLE_EXECUTE, 5, {getDatabaseIdentifier()});
        error.trace(false);
        return result = 1;
    }
    if (failure.record(lockCommand(failure.target())) && !force) return result = failure.result();
    for (const std::string& identifier : identifiers) {
        TvxDropCommand drop(identifier, *this);
        failure.record(drop.executeCommand(failure.target()));
    }
    for (const char* script : kDropScripts)
        failure.record(TvxUtilities::executeDDL(scriptPath(getInstallationDirectory(), script), true,
                                                *connection, failure.target()));
    failure.record(connection->commit(failure.target()));
    TvxUtilities::resetEnablementStatus();
    failure.record(clearService(failure.target()));
    return result = failure.result();
}

uint32_t TvxDisableCommand::checkDatabase(TvxError& error) const {
    const uint32_t result = TvxCommand::checkDatabase(error);
    if (result == 0 || !(codeOf(error) == 298 || (ivForce == 1 && codeOf(error) == 267))) return result;
    error.reset();
    return 0;
}

bool TvxDisableCommand::forcedLocking() const { return ivForce == 1; }

uint32_t TvxDisableCommand::checkService(TvxError& error) const {
    uint32_t result = checkMemoryHolder(error);
    if (result == 0) result = checkScheduler(error);
    return result;
}

uint32_t TvxDisableCommand::checkMemoryHolder(TvxError& error) const {
    return runControlProgram(TVX_FN_DISABLE_CHECK_SERVICE, getInstanceName(), "check", false, true, error,
                             [&](const TvxArguments& arguments) {
                                 return distributeCommand(kServiceProgram, arguments,
                                                          TvxXDQNodesCfg::getAllNodesList(), error);
                             });
}

uint32_t TvxDisableCommand::checkScheduler(TvxError& error) const {
    return runControlProgram(TVX_FN_DISABLE_CHECK_SERVICE, getInstanceName(), "check", false, false, error,
                             [&](const TvxArguments& arguments) {
                                 return distributeCommand(kSchedulerProgram, arguments,
                                                          TvxXDQNodesCfg::getSchedulerNodeList(), error);
                             });
}

uint32_t TvxDisableCommand::clearService(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_DISABLE_CLEAR_SERVICE), result);
    try {
        TvxArguments arguments(error);
        if (holdsError(error)) return result = 1;
        if ((result = arguments.addParameter("-i", getInstanceName(), error)) != 0 ||
            (result = arguments.addParameter("-d", getDatabaseName(), error)) != 0 ||
            (result = arguments.addParameter("-c", getDatabaseCcsid(), error)) != 0 ||
            (result = arguments.addNodeParameter("-n", error)) != 0)
            return result;
        result = distributeCommand(kCleanupProgram, arguments, TvxXDQNodesCfg::getAllNodesList(), error);
    } catch (...) {
        return result = fail(error, 103, TVX_FN_DISABLE_CLEAR_SERVICE, 11, Record::TraceAndLog,
                             TvxExceptionCaughtText.c_str());
    }
    if (result != 0 && codeOf(error) == 184) {
        error.reset();
        result = 0;
    }
    return result;
}
