// CREATE INDEX, the run of the server half. Its order is what keeps a
// failed creation from leaving half an index:
//   1. the request checks and, at level 0, the user's authority: nothing
//      written, nothing locked;
//   2. under the command lock of a new identifier, the catalog,
//      configuration and model rows and the event and log tables in one
//      unit of work, committed together or rolled back together;
//   3. the creation worker on every partition, which reads the committed
//      rows by the identifier alone;
//   4. the scheduler's notice, under the object lock "SCHEDULER".
// After the commit of step 2 a failure runs DROP INDEX built from this
// command, which removes what steps 2 and 3 made; the failure that led
// there stays the one reported.
#include <cstring>
#include <memory>

#include "ixframe.h"
#include "tvxcat.h"
#include "tvxdrop_frame.h"
#include "tvxevtbl.h"
#include "tvxformats.h"
#include "tvxixcfg.h"
#include "tvxixcmd.h"
#include "tvxixex.h"
#include "tvxlgtbl.h"

using namespace tvxixcmd;

namespace {

const char* const kCreateWorker = "tvxprcrx";
const char* const kNoSchedule = "NONE";
// One name on every partition: the instance has one scheduler file for all.
const char* const kSchedulerObject = "SCHEDULER";
// Attempts at the index information with a newly generated identifier; a
// duplicate key that the identifier did not cause cannot loop for ever.
constexpr int kAttempts = 10;

bool hasSqlState(const TvxError& error, const char* state) {
    return std::strncmp(error.currentEntry().diag.sqlState, state, 5) == 0;
}

void rollBack(TvxCLIConnection* connection) {
    if (connection == nullptr) return;
    TvxError scratch;
    connection->rollback(scratch);
}

}  // namespace

uint32_t TvxCreateCommand::execute(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_EXECUTE;
    TvxFunctionTrace trace(probeId(fn), result);
    result = checkIndex(error);
    // The client's check does not bind the server: the request's own user
    // must hold the authority.
    if (result == 0 && getCommandLevel() == 0) result = checkAuthorization(error);
    if (result != 0) {
        rollBack(getConnection());
        return result;
    }
    if ((result = createIndexInformation(error)) != 0) {
        TvxError scratch;
        unlockCommand(scratch);
        return result;
    }
    // From here on the index's rows are committed: a failure drops it again.
    const auto undo = [this](uint32_t failure) {
        {
            TvxDropCommand drop(*this);
            TvxError scratch;
            if (drop.executeCommand(scratch) != 0) scratch.trace(false);
        }
        TvxError scratch;
        unlockCommand(scratch);
        return failure;
    };
    if ((result = createTextIndex(error)) != 0) return result = undo(result);
    if (ivLockSchedulerFile && (result = lockCommandObject(kSchedulerObject, error)) != 0)
        return result = undo(result);
    const uint32_t scheduled = informScheduler(error);
    if (ivLockSchedulerFile) {
        TvxError scratch;
        if (unlockCommandObject(scratch) != 0) scratch.trace(true);
    }
    if (scheduled != 0) return result = undo(scheduled);
    return result = unlockCommand(error);
}

uint32_t TvxCreateCommand::checkAuthorization(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CHECK_AUTHORIZATION;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result = TvxServerCommand::checkAuthorization(error);
    // The request's user is the caller's verified authorization id, not the
    // user of this connection.
    const std::string& user = getUserIdentifier();
    TvxError dbadm(error);
    if (TvxUtilities::checkDBADMAuthorization(user, *connection, dbadm) == 0) return result;
    TvxXDQCatalog* catalog = nullptr;
    if ((result = catalogOf(*connection, catalog, fn, 7, error)) != 0) return result;
    return result = catalog->checkTabCreateAuthority(user, ivTableSchema, ivTableName, ivIndexSchema, error);
}

uint32_t TvxCreateCommand::createIndexInformation(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CREATE_INDEX_INFORMATION;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    const std::string requestedTablespace = ivTablespaceName;
    // Another attempt with a new identifier: this one's object and lock go,
    // and what the partitions step completed is the request's again.
    const auto startAgain = [&] {
        deleteIndexObject();
        ivNodeList.clear();
        ivTablespaceName = requestedTablespace;
        error.reset();
        return unlockCommand(error);
    };
    for (int attempt = 1; result == 0; ++attempt) {
        const bool last = attempt == kAttempts;
        if ((result = createIndexObject(error)) != 0 ||
            (result = lockCommand(getIndexIdentifier(), error)) != 0)
            break;
        TvxTextIndexExtendedInformation* index = getIndexInformation();
        if (index != nullptr) {
            // 42710: the scratch table of an index on a view or nickname is
            // named like the identifier, and that name is taken.
            if ((result = getNodeInformation(error)) != 0) {
                if (last || !hasSqlState(error, "42710")) break;
                result = startAgain();
                continue;
            }
            if ((result = index->insertEntries(*connection, error)) != 0) {
                if (!hasSqlState(error, "23505")) break;
                // The rows of this attempt go first: the question must not
                // find the index row that preceded a duplicate in a later
                // table.
                rollBack(connection);
                // A deep copy: the flat form of an assignment drops the host
                // diagnostic, and the last attempt reports its SQLSTATE.
                TvxError duplicate;
                TvxErrorInitialiseFromOther(&error.ivErrorInfo, &duplicate.ivErrorInfo);
                error.reset();
                bool exists = false;
                if (TvxTextIndexDefinition::indexExists(getIndexSchema(), getIndexName(), exists, *connection,
                                                        error) != 0)
                    break;
                if (exists) {
                    refuse(error, 133, fn, 5, {getIndexSchema(), getIndexName()});
                    break;
                }
                if (last) {
                    error.reset();
                    TvxErrorInitialiseFromOther(&duplicate.ivErrorInfo, &error.ivErrorInfo);
                    break;
                }
                result = startAgain();
                continue;
            }
        }
        if (ivIndexConfiguration != nullptr &&
            (result = ivIndexConfiguration->insertEntries(ivIndexIdentifier, *connection, error)) != 0)
            break;
        if (index != nullptr) {
            if (!ivModelName.empty() && !ivModelFile.empty()) {
                TvxModel model(ivModelName, ivFormatIdentifier, ivIndexIdentifier, 0,
                               static_cast<int>(ivModelCcsid), ivModelFile, error);
                if ((result = holdsError(error) ? 1 : model.insertRow(*connection, error)) != 0) break;
            }
            if ((result = createIndexTables(error)) != 0) break;
        }
        return result = connection->commit(error);
    }
    // The command lock, when taken, stays held for execute to release.
    rollBack(connection);
    return result;
}

uint32_t TvxCreateCommand::createIndexTables(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CREATE_INDEX_TABLES;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    const TvxTextIndexExtendedInformation* index = getIndexInformation();
    if (index == nullptr)
        return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxIndexInformationMissingText.c_str());
    if ((result = TvxEventTable::createTable(*index, getTablespaceName(), *connection, error)) != 0)
        return result;
    // An index recreated on every update keeps no change log.
    if (ivRecreateOnUpdate == 1) return result;
    const std::unique_ptr<TvxLogTable> log(
        TvxLogTable::newTvxLogTable(*index, ivCommitCount, *connection, error));
    if (holdsError(error)) return result = 1;
    if (log == nullptr) return result = fail(error, 103, fn, 77, Record::TraceAndLog);
    return result = log->createTable(getTablespaceName(), error);
}

uint32_t TvxCreateCommand::createTextIndex(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CREATE_TEXT_INDEX;
    TvxFunctionTrace trace(probeId(fn), result);
    return result =
               runIndexWorker(getInstanceName(), getDatabaseName(), getDatabaseCcsid(), ivIndexIdentifier,
                              ivNodeList, fn, error, [this, &error](const TvxArguments& arguments) {
                                  return distributeCommand(kCreateWorker, arguments, ivNodeList, error);
                              });
}

uint32_t TvxCreateCommand::informScheduler(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CREATE_INFORM_SCHEDULER), result);
    const TvxTextIndexExtendedInformation* index = getIndexInformation();
    if (ivUpdateFrequency == kNoSchedule || index == nullptr) return result;
    return result = informScheduler(*index, error);
}
