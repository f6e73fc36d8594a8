// TvxControlCommand: the road of every CONTROL form, from the parsed
// command to TvxControl's operations.
//
// CLEAR and LIST run their command lock step with an error object of its
// own, also after a failed lock service or catalog step; its failure takes
// the caller's error object only when the steps before it succeeded.
#include <list>
#include <new>

#include "command_fail.h"
#include "tvxcmdin.h"
#include "tvxcmdlk.h"
#include "tvxcontrol.h"
#include "tvxctlcmd.h"
#include "tvxixdef.h"
#include "tvxutil.h"

using namespace tvxcmd;

namespace {

// The result of a command lock step D after the steps before it gave R.
uint32_t merged(uint32_t r, uint32_t d, const TvxError& scratch, TvxError& error) {
    if (d == 0 || r != 0) return r;
    error = scratch;
    return d;
}

}  // namespace

TvxControlCommand::TvxControlCommand(const TvxCommandInput& input)
    : TvxClientCommand(input),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivControlFunction(input.ivCommandKey),
      ivIndexDefinition(nullptr) {}

TvxControlCommand::~TvxControlCommand() { delete ivIndexDefinition; }

bool TvxControlCommand::visualExecution() const {
    return getCommandIdentifier() == TVX_CMD_CONTROL && ivControlFunction == LIST_ALL_LOCKS;
}

const std::string& TvxControlCommand::getIndexSchema() const {
    return ivIndexSchema.empty() ? getUserIdentifier() : ivIndexSchema;
}

const std::string& TvxControlCommand::getIndexName() const { return ivIndexName; }

std::string TvxControlCommand::getIndexIdentifier() const {
    return ivIndexDefinition != nullptr ? ivIndexDefinition->getIndexIdentifier() : getEmptyIdentifier();
}

std::string TvxControlCommand::getTableSchema() const {
    return ivIndexDefinition != nullptr ? ivIndexDefinition->getTableSchema() : getEmptyIdentifier();
}

std::string TvxControlCommand::getTableName() const {
    return ivIndexDefinition != nullptr ? ivIndexDefinition->getTableName() : getEmptyIdentifier();
}

uint32_t TvxControlCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_COMMAND_EXECUTE), result);
    if (ivControlFunction == 0)
        return result = fail(error, 103, TVX_FN_CONTROL_COMMAND_EXECUTE, 3, Record::TraceAndLog,
                             TvxParameterMissingText.c_str());
    if (ivControlFunction == STATUS) {
        std::string instance;
        if (TvxUtilities::getXDQInstance(instance, error) != 0) {
            error.trace(false);
            return result = 1;
        }
        ivInstanceName = instance;
    } else {
        if (getConnection() == nullptr)
            return result = fail(error, 103, TVX_FN_CONTROL_COMMAND_EXECUTE, 5, Record::TraceAndLog,
                                 TvxNoConnectionText.c_str());
        // The command's own user: the connection reports the session's
        // user, in the host's form that CREATE INDEX stores, where it was
        // opened without one (the process's user name keeps its own case).
        if (!ivIndexName.empty() && ivIndexSchema.empty()) ivIndexSchema = getUserIdentifier();
    }
    // CONTROL has no USER clause: the command runs for the process's user.
    if (ivUserIdentifier.empty()) {
        std::string user;
        if ((result = TvxUtilities::getUserIDOfProcess(user, error)) != 0) return result;
        ivUserIdentifier = user;
    }
    if (getCommandLevel() == 0 && (result = checkAuthorization(error)) != 0) return result;
    if ((result = checkInstance(error)) != 0) return result;

    switch (ivControlFunction) {
        case CLEAR_ALL_LOCKS:
            result = clearLocks(error);
            break;
        case LIST_ALL_LOCKS:
            result = listLocks(error);
            break;
        case SHOW_CACHE_STATUS:
            return result = showCacheStatus(error);
        default:
            TvxErrorSetTvxInformational(2, probeId(TVX_FN_CONTROL_COMMAND_EXECUTE), 9, &error.ivErrorInfo);
            error.trace(false);
            return result;
    }
    if (result != 0) error.trace(false);
    return result;
}

uint32_t TvxControlCommand::clearLocks(TvxError& error) {
    TvxCLIConnection& connection = *getConnection();
    TvxError scratch;
    if (ivIndexName.empty()) {
        uint32_t r = TvxControl::clearLocks(getInstanceName(), getDatabaseName(), error);
        // Locks leave the lock service even where the database is not
        // enabled; the command lock table is emptied only where it is, and
        // only there the catalog tells which index entries have lost their
        // index.
        uint32_t d = checkDatabase(scratch);
        if (d == 0) d = TvxCommandLock::clear(connection, scratch);
        if (d == 0 && r == 0) {
            std::list<std::string> identifiers, schemas, names;
            uint32_t count = 0;
            r = TvxTextIndexDefinition::getIndexList(identifiers, schemas, names, count, connection, error);
            if (r == 0)
                r = TvxControl::freeEntriesOfDroppedIndexes(getInstanceName(), getDatabaseName(), identifiers,
                                                            error);
        }
        return merged(r, d, scratch, error);
    }
    uint32_t r = checkIndex(error);
    if (r != 0) return r;
    r = TvxControl::clearLocks(getInstanceName(), getDatabaseName(), getIndexIdentifier(), error);
    const uint32_t d = TvxCommandLock::clear(getIndexIdentifier(), connection, scratch);
    return merged(r, d, scratch, error);
}

uint32_t TvxControlCommand::listLocks(TvxError& error) {
    TvxCLIConnection& connection = *getConnection();
    TvxError scratch;
    std::list<TvxCommandLock> rows;
    uint32_t r = 0;
    uint32_t d = 0;
    if (ivIndexName.empty()) {
        if ((r = checkDatabase(error)) != 0) return r;
        std::list<std::string> identifiers, schemas, names;
        uint32_t count = 0;
        r = TvxTextIndexDefinition::getIndexList(identifiers, schemas, names, count, connection, error);
        if (r == 0)
            r = TvxControl::listLocks(getInstanceName(), getDatabaseName(), identifiers, schemas, names,
                                      error, ivMessageList);
        d = TvxCommandLock::getLockList(connection, rows, scratch);
    } else {
        if ((r = checkIndex(error)) != 0) return r;
        r = TvxControl::listLocks(getInstanceName(), getDatabaseName(), getIndexIdentifier(),
                                  getIndexSchema(), getIndexName(), error, ivMessageList);
        d = TvxCommandLock::getLockList(getIndexIdentifier(), connection, rows, scratch);
    }
    if (d == 0) d = TvxControl::listCommandLocks(rows, scratch, ivMessageList);
    return merged(r, d, scratch, error);
}

uint32_t TvxControlCommand::showCacheStatus(TvxError& error) {
    uint32_t result = checkIndex(error);
    if (result != 0) return result;
    return result = TvxControl::showCacheStatus(getInstanceName(), getDatabaseName(),
                                                getConnection()->getCoordinatorNode(), getIndexIdentifier(),
                                                getIndexSchema(), getIndexName(), error, ivMessageList);
}

uint32_t TvxControlCommand::checkAuthorization(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_COMMAND_CHECK_AUTHORIZATION), result);
    std::string owner = getEmptyIdentifier();
    bool isOwner = false;
    if ((result = TvxUtilities::checkInstanceOwnership(getInstanceName(), getUserIdentifier(), isOwner, error,
                                                       &owner)) != 0)
        return result;
    // The instance services run under the account that starts them: no
    // system account admits every user.
    if (!isOwner) {
        result = refuse(error, 228, TVX_FN_CONTROL_COMMAND_CHECK_AUTHORIZATION, 77, {owner});
        error.trace(false);
    }
    return result;
}

uint32_t TvxControlCommand::checkInstance(TvxError& error) const {
    return TvxControl::checkService(getInstanceName(), error);
}

uint32_t TvxControlCommand::checkIndex(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_COMMAND_CHECK_INDEX), result);
    result = TvxClientCommand::checkIndex(error);
    // An index whose table was dropped still has locks and a cache.
    if (result != 0 && error.currentEntry().kind == TVX_ERROR_TVX && error.currentEntry().errorCode == 135) {
        error.reset();
        result = 0;
    }
    return result;
}

uint32_t TvxControlCommand::createIndexObject(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_COMMAND_CREATE_INDEX_OBJECT), result);
    if (ivIndexDefinition != nullptr) return result;
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, TVX_FN_CONTROL_COMMAND_CREATE_INDEX_OBJECT, 3, Record::Trace,
                             TvxNoConnectionText.c_str());
    if (ivIndexSchema.empty()) ivIndexSchema = getUserIdentifier();
    if (ivIndexName.empty())
        return result = fail(error, 103, TVX_FN_CONTROL_COMMAND_CREATE_INDEX_OBJECT, 5, Record::Trace,
                             TvxParameterMissingText.c_str());
    ivIndexDefinition =
        new (std::nothrow) TvxTextIndexDefinition(ivIndexSchema, ivIndexName, *connection, error);
    if (ivIndexDefinition == nullptr)
        return result = fail(error, 105, TVX_FN_CONTROL_COMMAND_CREATE_INDEX_OBJECT, 9, Record::TraceAndLog);
    if (holdsError(error)) result = 1;
    return result;
}
