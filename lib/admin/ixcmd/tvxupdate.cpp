// UPDATE INDEX, the server half: the frame, the authority of the request's
// user, and the preparation of the change log by the index's state around
// the run (tvxupdrun.cpp), with the catalog's record of the update and the
// undo of a failed first update.
#include <memory>

#include "ixframe.h"
#include "tvxcat.h"
#include "tvxcmdin.h"
#include "tvxdrop_frame.h"
#include "tvxevtbl.h"
#include "tvxixcmd.h"
#include "tvxixex.h"
#include "tvxlgtbc.h"
#include "tvxutil.h"

using namespace tvxixcmd;

namespace {

// The object lock around the start of change tracking: the triggers of a
// table serve all its partitions, so one name for every partition.
const char* const kTrackingLock = "TRIGGER";

// The switches of one updateIndex call.
struct UpdateSwitches {
    bool runUpdate = true;
    bool commitFirst = false;
    bool writeEvent = false;
    bool trackingStarted = false;
};

// A step of the clean-up whose own problems are not the caller's.
template <class Step>
void withScratch(Step step) {
    TvxError scratch;
    step(scratch);
    scratch.reset();
}

}  // namespace

TvxUpdateCommand::TvxUpdateCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                                   const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivReorganize(input.ivReorganize),
      ivCommitCount(input.ivCommitCount),
      ivUpdateMinimum(0),
      ivUsingUpdateMinimum(input.ivUsingUpdateMinimum),
      ivOwnsDefinition(0),
      ivIndexInformation(nullptr),
      ivWrittenIndexSchema(input.ivIndexSchema) {}

TvxUpdateCommand::TvxUpdateCommand(const TvxCreateCommand& create)
    : TvxServerCommand(create),
      ivIndexSchema(create.getIndexSchema()),
      ivIndexName(create.getIndexName()),
      ivReorganize(0),
      ivCommitCount(0),
      ivUpdateMinimum(0),
      ivUsingUpdateMinimum(0),
      ivOwnsDefinition(0),
      ivIndexInformation(create.getIndexInformation()),
      ivNodeList(create.getNodeList()),
      ivWrittenIndexSchema(ivIndexSchema) {}

TvxUpdateCommand::~TvxUpdateCommand() { deleteIndexObject(); }

std::string TvxUpdateCommand::getTableSchema() const { return tableSchemaOf(ivIndexInformation); }
std::string TvxUpdateCommand::getTableName() const { return tableNameOf(ivIndexInformation); }
std::string TvxUpdateCommand::getIndexIdentifier() const { return indexIdentifierOf(ivIndexInformation); }
TvxTextIndexExtendedInformation* TvxUpdateCommand::getIndexInformation() const { return ivIndexInformation; }
const TvxTextIndexDefinition* TvxUpdateCommand::getIndexObject() const { return ivIndexInformation; }
const std::vector<int32_t>& TvxUpdateCommand::getNodeList() const { return ivNodeList; }

uint32_t TvxUpdateCommand::createIndexObject(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_UPDATE_CREATE_INDEX_OBJECT;
    TvxFunctionTrace trace(probeId(fn), result);
    result = tvxixcmd::createIndexObject(getConnection(), getUserIdentifier(), ivIndexSchema, ivIndexName,
                                         ivIndexInformation, &ivOwnsDefinition, fn, error);
    if (result != 0 || getIndexInformation() == nullptr) return result;
    if (ivCommitCount == -1) ivCommitCount = getIndexInformation()->getCommitCount();
    if (ivUsingUpdateMinimum == 1)
        ivUpdateMinimum = static_cast<uint32_t>(getIndexInformation()->getUpdateMinimum());
    return result;
}

uint32_t TvxUpdateCommand::createNodeList(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_UPDATE_CREATE_NODE_LIST;
    TvxFunctionTrace trace(probeId(fn), result);
    return result = tvxixcmd::createNodeList(getConnection(), getIndexInformation(), ivNodeList, fn,
                                             TvxIndexInformationMissingText, error);
}

void TvxUpdateCommand::deleteIndexObject() {
    tvxixcmd::deleteIndexObject(ivIndexInformation, &ivOwnsDefinition);
}

uint32_t TvxUpdateCommand::checkAuthorization(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_UPDATE_CHECK_AUTHORIZATION;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    const TvxTextIndexDefinition* index = getIndexObject();
    if (connection == nullptr || index == nullptr)
        return result = fail(error, 103, fn, 20, Record::TraceAndLog, TvxParameterMissingText.c_str());
    TvxXDQCatalog* catalog = nullptr;
    if ((result = connection->getXDQCatalog(catalog, error)) != 0) return result;
    if (catalog == nullptr)
        return result = fail(error, 103, fn, 7, Record::TraceAndLog, TvxParameterMissingText.c_str());
    // The request's verified user, not the connection's (the instance
    // owner's), must hold the authority.
    const std::string& user = getUserIdentifier();
    if (catalog->checkControlAuthority(user, index->getTableSchema(), index->getTableName(), error))
        return result;
    if (holdsError(error)) return result = 1;
    if (TvxUtilities::checkDATAACCESSAuthorization(user, *connection, error) == 0) return result;
    error.reset();
    result = refuse(error, 302, fn, 10, {user, ivWrittenIndexSchema, ivIndexName});
    error.trace(true);
    return result;
}

uint32_t TvxUpdateCommand::execute(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_UPDATE_EXECUTE;
    TvxFunctionTrace trace(probeId(fn), result);
    result = createIndexObject(error);
    if (result == 0) result = createNodeList(error);
    const bool topLevel = getCommandLevel() == 0;
    // The client's check does not bind the server.
    if (result == 0 && topLevel) result = checkAuthorization(error);
    if (result == 0 && topLevel) result = lockCommand(getIndexIdentifier(), error);
    // Under the command lock no drop runs: a drop mark is that of a drop
    // that did not end, over files that may be half gone.
    if (result == 0 && topLevel)
        result = refuseUnfinishedDrop(getConnection(), getIndexInformation(), fn, error);
    if (result == 0) result = updateIndex(error);
    if (topLevel) return result = finishRun(result, error, [this](TvxError& e) { return unlockCommand(e); });
    return result = finishNestedRun(getConnection(), result, error);
}

uint32_t TvxUpdateCommand::updateIndex(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_UPDATE_UPDATE_INDEX;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    TvxTextIndexExtendedInformation* index = getIndexInformation();
    if (connection == nullptr || index == nullptr) return result;

    UpdateSwitches on;
    std::unique_ptr<TvxLogTable> log;
    // The log-table object for index work; 1 when there is none or its
    // construction reported an error.
    const auto makeLog = [&]() -> uint32_t {
        log.reset(TvxLogTable::newTvxLogTable(*index, ivCommitCount, *connection, error));
        return log == nullptr || holdsError(error) ? 1 : 0;
    };
    // A capture-fed index's range is read once for all partitions and
    // acknowledged once: a partition that acknowledged its own range beside
    // a failing one would skip changes never indexed.
    TvxLogTableCapture* capture = nullptr;
    std::string rangeUpperBound;

    const bool recreate = index->recreateOnUpdate();
    const bool incremental = !recreate && index->getUpdateMode() == 1;
    const bool tracked =
        !recreate && !incremental && (index->indexOnBaseTable() || !index->getLocalControlSchema().empty());
    // Before the run, by the index's state.
    if (incremental) {
        if (makeLog() != 0) {
            result = 1;
            if (log == nullptr && !holdsError(error)) fail(error, 103, fn, 99, Record::TraceAndLog);
        }
        if (result == 0) result = log->determineSequenceIdRange(error);
        if (result == 0 && (capture = dynamic_cast<TvxLogTableCapture*>(log.get())) != nullptr)
            result = capture->getRangeUpperBound(rangeUpperBound, error);
        if (result == 0) result = connection->commit(error);
        int32_t pending = 0;
        if (result == 0) result = log->getNumberOfRows(ivUpdateMinimum != 0, &pending, error);
        on.commitFirst = true;
        if (result == 0 && pending == 0) on.runUpdate = false;
    } else if (tracked) {
        result = lockCommandObject(kTrackingLock, error);
        if (result != 0) {
            on.writeEvent = true;
        } else if (makeLog() != 0) {
            withScratch([&](TvxError& scratch) {
                unlockCommandObject(scratch);
                if (holdsError(scratch)) scratch.trace(true);
            });
            if (!holdsError(error)) fail(error, 103, fn, 77, Record::TraceAndLog);
            result = 1;
        } else {
            result = log->startTrackChanges(error);
            // The release commits: after a failure only a rollback first
            // keeps half-made change tracking from standing.
            if (result != 0) withScratch([&](TvxError& scratch) { connection->rollback(scratch); });
            withScratch([&](TvxError& scratch) {
                if (unlockCommandObject(scratch) != 0) scratch.trace(true);
            });
            if (result == 0)
                on.trackingStarted = on.commitFirst = true;
            else
                on.writeEvent = true;
        }
    }

    // A failure before the run changes nothing but the event row that says
    // why change tracking did not start.
    if (result != 0) {
        withScratch([&](TvxError& scratch) { connection->rollback(scratch); });
        if (on.writeEvent) {
            TvxEventTable::createEvent(index->getEventTableSchema(), index->getEventTableName(), *connection,
                                       error);
            withScratch([&](TvxError& scratch) { connection->commit(scratch); });
        }
        return result;
    }

    bool runFailed = false;
    if (on.commitFirst) result = connection->commit(error);
    // A first load of a capture-fed index takes the same single range, which
    // the partitions' loads then cover.
    if (result == 0 && on.trackingStarted &&
        (capture = dynamic_cast<TvxLogTableCapture*>(log.get())) != nullptr) {
        result = capture->determineSequenceIdRange(error);
        if (result == 0) result = capture->getRangeUpperBound(rangeUpperBound, error);
    }
    if (result == 0 && on.runUpdate) {
        result = updateTextIndex(rangeUpperBound, error);
        if (result == 0 && capture != nullptr) result = capture->deleteRows(error);
        if (result == 0)
            result = recreate || incremental ? index->updateUpdateTime(*connection, error)
                                             : index->updateUpdateModeAndTime(1, *connection, error);
        runFailed = result != 0;
        if (result == 0) result = connection->commit(error);
    }
    if (runFailed) {
        withScratch([&](TvxError& scratch) { connection->rollback(scratch); });
        error.trace(false);
    }
    // A first update that did not complete leaves no change tracking: the
    // next one starts over.
    if (result != 0 && on.trackingStarted)
        withScratch([&](TvxError& scratch) {
            log->stopTrackChanges(scratch);
            connection->commit(scratch);
        });
    return result;
}
