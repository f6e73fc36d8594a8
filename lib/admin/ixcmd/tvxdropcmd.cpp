// DROP INDEX: the client half (the default request check, tolerant of a
// dropped table) and the server half, which removes the index's cache,
// schedule, files, event table, log objects and catalog row in that order.
#include "ixframe.h"
#include "tvxcmdin.h"
#include "tvxdbcmd.h"
#include "tvxdrop_frame.h"
#include "tvxevtbl.h"
#include "tvxixcmd.h"
#include "tvxlgtbl.h"

using namespace tvxixcmd;

namespace {

const char* const kDropWorker = "tvxprdrx";
const char* const kNoSchedule = "NONE";
// Error code after which an issued drop stops in dropIndex before files, tables or catalog row are
// touched; a nested drop carries on regardless.
constexpr int kSchedulerNotRunning = 184;

// A copy of the definition that tells the scheduler the index has no
// schedule any more.
class Unscheduled : public TvxTextIndexDefinition {
public:
    // Works on a copy because dropIndex still needs the loaded definition unchanged for its later
    // steps.
    explicit Unscheduled(const TvxTextIndexDefinition& other) : TvxTextIndexDefinition(other) {}
    // The 4 is the number of characters in kNoSchedule; the two have to change together.
    unsigned unschedule(TvxError& error) { return UPDATEFREQUENCY.setValue(kNoSchedule, 4, error); }
};

}  // namespace

TvxClientDropCommand::TvxClientDropCommand(const TvxCommandInput& input)
    : TvxClientCommand(input), ivIndexSchema(input.ivIndexSchema), ivIndexName(input.ivIndexName) {}

TvxClientDropCommand::~TvxClientDropCommand() = default;

uint32_t TvxClientDropCommand::checkRequest(TvxError& error) {
    // A dropped table must not keep its index from being dropped, so the result of the base check
    // is filtered before the client reports it.
    return toleratingMissingTable(TvxClientCommand::checkRequest(error), error);
}

const std::string& TvxClientDropCommand::getIndexSchema() const {
    return ivIndexSchema.empty() ? getUserIdentifier() : ivIndexSchema;
}

const std::string& TvxClientDropCommand::getIndexName() const { return ivIndexName; }

TvxDropCommand::TvxDropCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                               const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivOwnsDefinition(0),
      ivIndexDefinition(nullptr) {}

// Schema and name stay empty here and are filled from the catalog definition by createIndexObject.
// That works only at a command level other than 0, since level 0 looks the index up by schema and
// name instead.
TvxDropCommand::TvxDropCommand(const std::string& indexIdentifier, const TvxServerCommand& source)
    : TvxServerCommand(source),
      ivIndexIdentifier(indexIdentifier),
      ivOwnsDefinition(0),
      ivIndexDefinition(nullptr) {}

TvxDropCommand::TvxDropCommand(const std::string& indexIdentifier, const TvxDisableCommand& disable)
    : TvxDropCommand(indexIdentifier, static_cast<const TvxServerCommand&>(disable)) {}

// Takes over a definition that is already loaded, without owning it: the caller's object must
// outlive this one. A null definition is allowed and leaves schema and name empty.
TvxDropCommand::TvxDropCommand(const TvxServerCommand& source, TvxTextIndexDefinition* definition,
                               const std::vector<int32_t>& nodeList)
    : TvxServerCommand(source),
      ivIndexIdentifier(indexIdentifierOf(definition)),
      ivIndexSchema(definition != nullptr ? definition->getIndexSchema() : std::string()),
      ivIndexName(definition != nullptr ? definition->getIndexName() : std::string()),
      ivOwnsDefinition(0),
      ivIndexDefinition(definition),
      ivNodeList(nodeList) {}

TvxDropCommand::TvxDropCommand(const TvxCreateCommand& create)
    : TvxDropCommand(create, create.getIndexDefinition(), create.getNodeList()) {}

TvxDropCommand::~TvxDropCommand() { deleteIndexObject(); }

std::string TvxDropCommand::getTableSchema() const { return tableSchemaOf(ivIndexDefinition); }
std::string TvxDropCommand::getTableName() const { return tableNameOf(ivIndexDefinition); }
std::string TvxDropCommand::getIndexIdentifier() const { return ivIndexIdentifier; }
std::string TvxDropCommand::getIndexSchema() const { return ivIndexSchema; }
std::string TvxDropCommand::getIndexName() const { return ivIndexName; }
TvxTextIndexDefinition* TvxDropCommand::getIndexDefinition() const { return ivIndexDefinition; }
const TvxTextIndexDefinition* TvxDropCommand::getIndexObject() const { return ivIndexDefinition; }
const std::vector<int32_t>& TvxDropCommand::getNodeList() const { return ivNodeList; }

// Three cases: an issued drop loads the definition by schema and name, a nested one by identifier,
// and one that was handed a definition loads nothing. All of them then fill whichever of
// identifier, schema and name are still blank.
uint32_t TvxDropCommand::createIndexObject(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DROP_CREATE_INDEX_OBJECT;
    TvxFunctionTrace trace(probeId(fn), result);
    if (ivIndexDefinition == nullptr && getCommandLevel() == 0) {
        result = tvxixcmd::createIndexObject(getConnection(), getUserIdentifier(), ivIndexSchema, ivIndexName,
                                             ivIndexDefinition, &ivOwnsDefinition, fn, error);
    } else if (ivIndexDefinition == nullptr) {
        // A nested drop names the index by its identifier alone.
        TvxCLIConnection* connection = getConnection();
        if (connection == nullptr)
            return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
        if (ivIndexIdentifier.empty())
            return result = fail(error, 103, fn, 5, Record::TraceAndLog, TvxParameterMissingText.c_str());
        ivIndexDefinition = new (std::nothrow) TvxTextIndexDefinition(ivIndexIdentifier, *connection, error);
        if (ivIndexDefinition == nullptr) return result = fail(error, 105, fn, 9, Record::TraceAndLog);
        // Ownership is noted before error is examined, so that a definition whose constructor
        // reported a failure is still released by the destructor.
        ivOwnsDefinition = 1;
        result = holdsError(error) ? 1 : 0;
    }
    if (result == 0 && ivIndexDefinition != nullptr) {
        // Only blanks are filled. A drop started with an identifier alone gains schema and name
        // here, while an issued one gains the identifier that the lock and the workers' "-x"
        // parameter need.
        if (ivIndexIdentifier.empty()) ivIndexIdentifier = ivIndexDefinition->getIndexIdentifier();
        if (ivIndexSchema.empty()) ivIndexSchema = ivIndexDefinition->getIndexSchema();
        if (ivIndexName.empty()) ivIndexName = ivIndexDefinition->getIndexName();
    }
    return result;
}

uint32_t TvxDropCommand::checkIndex(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_DROP_CHECK_INDEX), result);
    return result = toleratingMissingTable(TvxCommand::checkIndex(error), error);
}

uint32_t TvxDropCommand::createNodeList(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DROP_CREATE_NODE_LIST;
    TvxFunctionTrace trace(probeId(fn), result);
    return result = tvxixcmd::createNodeList(getConnection(), getIndexDefinition(), ivNodeList, fn,
                                             TvxIndexDefinitionMissingText, error);
}

void TvxDropCommand::deleteIndexObject() {
    tvxixcmd::deleteIndexObject(ivIndexDefinition, &ivOwnsDefinition);
}

// createIndexObject has to come first, as the authority check needs the definition and the lock
// needs the identifier it supplies. Refused users never reach the lock, and nothing is removed
// before dropIndex.
uint32_t TvxDropCommand::execute(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DROP_EXECUTE;
    TvxFunctionTrace trace(probeId(fn), result);
    const bool issued = getCommandLevel() == 0;
    result = createIndexObject(error);
    if (result == 0 && getIndexDefinition() == nullptr)
        result = fail(error, 103, fn, 9, Record::TraceAndLog, TvxIndexDefinitionMissingText.c_str());
    // The client's check does not bind the server: the request's own user
    // must hold the authority, unless the index's table is gone.
    if (result == 0 && issued)
        result = authorizeOnExistingTable(getConnection(), *getIndexDefinition(), fn, error,
                                          [this](TvxError& e) { return checkAuthorization(e); });
    if (result == 0) result = createNodeList(error);
    if (result == 0 && issued) result = lockCommand(getIndexIdentifier(), error);
    if (result == 0) result = dropIndex(error);
    if (issued) return result = finishRun(result, error, [this](TvxError& e) { return unlockCommand(e); });
    return result = finishNestedRun(getConnection(), result, error);
}

// Goes from what can be repeated to what cannot: cache, schedule and files first, then the event
// table, log objects and catalog row in one database transaction. A failed schedule or worker step
// may still let the later steps run, but its code stays the result unless the database work fails,
// which gives 1.
uint32_t TvxDropCommand::dropIndex(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DROP_DROP_INDEX;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    TvxTextIndexDefinition* index = getIndexDefinition();
    if (connection == nullptr || index == nullptr) return result;
    const bool issued = getCommandLevel() == 0;

    // Removing the cache is a best effort: a failure is traced and wiped from error so that the
    // steps below start clean. It stands before all database changes because the nested command
    // ends its run with a commit or rollback.
    if (index->isCacheable()) {
        TvxDeactivateCommand deactivate(*this);
        if (deactivate.executeCommand(error) != 0) {
            error.trace(false);
            error.reset();
        }
    }

    // The caller's error object keeps the first failure of the schedule and
    // worker steps; the steps after it record into a scratch object.
    TvxError scratch;
    TvxError* current = &error;
    if ((result = informScheduler(error)) != 0) {
        error.trace(false);
        current = &scratch;
        // With the scheduler down an issued drop ends here with files and catalog intact, so the
        // command can be given again. Nested drops go on, with later errors going to scratch.
        if (issued && error.currentEntry().errorCode == kSchedulerNotRunning) return result;
    }
    // An empty node list makes runIndexWorker fail without starting anything. The flag tells that
    // case from workers that ran and failed, so an index with no partitions listed can still leave
    // the catalog.
    const bool workersRun = !getNodeList().empty();
    if (const uint32_t files = dropTextIndex(*current); files != 0) {
        current->trace(false);
        if (result == 0) result = files;
        // A DROP whose workers a held lock or a kill stopped leaves the
        // index in the catalog, so that the next DROP finishes it; nested
        // in DISABLE or in a failed CREATE the catalog goes regardless.
        if (issued && workersRun) return result;
        // scratch may hold the worker failure just traced, and the holdsError tests below would
        // take it for a failure of the log table.
        scratch.reset();
        current = &scratch;
    }

    bool removed = TvxEventTable::dropTable(*index, *connection, *current) == 0;
    // Each removal depends on the one before. An index that is recreated on update skips the log
    // step and goes straight to its catalog row.
    if (removed && !index->recreateOnUpdate()) {
        TvxLogTable* log = TvxLogTable::newTvxLogTable(*index, *connection, *current);
        if (log != nullptr) {
            // The factory can return an object and still have reported an error, so both are
            // tested; the object is deleted either way.
            removed = !holdsError(*current) && log->dropTable(*current) == 0;
            delete log;
        } else {
            if (!holdsError(*current)) fail(*current, 103, fn, 77, Record::TraceAndLog);
            removed = false;
        }
    }
    // The catalog row goes last, because it is what a later drop needs to find the index again.
    if (removed) removed = index->deleteEntries(*connection, *current) == 0;

    // A half-dropped index (its event table gone, its row kept) could not
    // be dropped again: the database work goes back whole at every level.
    if (!removed) {
        // The rollback gets an error object of its own, so its problems cannot cover the failure
        // that caused it.
        TvxError rollback;
        connection->rollback(rollback);
        return result = 1;
    }
    if (issued) return result;
    // A nested drop commits here and not only in execute: if an earlier step left result nonzero,
    // finishNestedRun rolls back, and without this commit that would undo the removal just
    // completed.
    const uint32_t committed = connection->commit(*current);
    if (result == 0) result = committed;
    return result;
}

uint32_t TvxDropCommand::informScheduler(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DROP_INFORM_SCHEDULER;
    TvxFunctionTrace trace(probeId(fn), result);
    const TvxTextIndexDefinition* index = getIndexDefinition();
    if (index == nullptr)
        return result = fail(error, 103, fn, 5, Record::TraceAndLog, TvxIndexDefinitionMissingText.c_str());
    // When the frequency already is NONE the definition can be sent as it stands; otherwise a copy
    // set to NONE is sent. The scheduler is informed in both cases.
    if (index->getUpdateFrequency() == kNoSchedule) return result = informScheduler(*index, error);
    Unscheduled copy(*index);
    if ((result = copy.unschedule(error)) != 0) return result;
    return result = informScheduler(copy, error);
}

uint32_t TvxDropCommand::dropTextIndex(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DROP_TEXT_INDEX;
    TvxFunctionTrace trace(probeId(fn), result);
    return result =
               runIndexWorker(getInstanceName(), getDatabaseName(), getDatabaseCcsid(), getIndexIdentifier(),
                              getNodeList(), fn, error, [this, &error](const TvxArguments& arguments) {
                                  // The same node list serves twice: runIndexWorker tests it for
                                  // being empty, and this call sends the worker to its partitions.
                                  return distributeCommand(kDropWorker, arguments, getNodeList(), error);
                              });
}
