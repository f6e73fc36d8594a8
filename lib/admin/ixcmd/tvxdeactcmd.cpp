// DEACTIVATE CACHE: the client half (the default request check, tolerant of
// a dropped table) and the server half, which checks the index's cache
// option and runs the cache removal worker on the partitions of the index's
// event table, on its own or inside DROP INDEX.
#include "ixframe.h"
#include "tvxcmdin.h"
#include "tvxdrop_frame.h"
#include "tvxixcmd.h"

using namespace tvxixcmd;

namespace {

// Name handed to distributeCommand as the program to start. deactivateCache is the one place that
// uses it, together with the node list this command holds.
const char* const kCacheWorker = "tvxprdec";

}  // namespace

TvxClientDeactivateCommand::TvxClientDeactivateCommand(const TvxCommandInput& input)
    : TvxClientCommand(input), ivIndexSchema(input.ivIndexSchema), ivIndexName(input.ivIndexName) {}

TvxClientDeactivateCommand::~TvxClientDeactivateCommand() = default;

uint32_t TvxClientDeactivateCommand::checkRequest(TvxError& error) {
    // The base check runs first and fills error; its result then goes through the filter together
    // with that same error object, so both have to come from the same call.
    return toleratingMissingTable(TvxClientCommand::checkRequest(error), error);
}

const std::string& TvxClientDeactivateCommand::getIndexSchema() const {
    // A request without a schema means an index of the requesting user: with schema empty, user
    // USER1 and name IX1, the check looks at USER1.IX1.
    return ivIndexSchema.empty() ? getUserIdentifier() : ivIndexSchema;
}

const std::string& TvxClientDeactivateCommand::getIndexName() const { return ivIndexName; }

TvxDeactivateCommand::TvxDeactivateCommand(const TvxCommandInput& input,
                                           const std::string& databaseIdentifier,
                                           const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivOwnsDefinition(0),
      ivIndexDefinition(nullptr) {}

// The definition is borrowed from the drop, hence the ownership flag 0, while schema, name and
// node list are copied. The drop must therefore outlive this object, and it remains the one to
// release the definition.
TvxDeactivateCommand::TvxDeactivateCommand(const TvxDropCommand& drop)
    : TvxServerCommand(drop),
      ivIndexSchema(drop.ivIndexSchema),
      ivIndexName(drop.ivIndexName),
      ivOwnsDefinition(0),
      ivIndexDefinition(drop.ivIndexDefinition),
      ivNodeList(drop.ivNodeList) {}

TvxDeactivateCommand::~TvxDeactivateCommand() { deleteIndexObject(); }

std::string TvxDeactivateCommand::getTableSchema() const { return tableSchemaOf(ivIndexDefinition); }
std::string TvxDeactivateCommand::getTableName() const { return tableNameOf(ivIndexDefinition); }
std::string TvxDeactivateCommand::getIndexIdentifier() const { return indexIdentifierOf(ivIndexDefinition); }
TvxTextIndexDefinition* TvxDeactivateCommand::getIndexDefinition() const { return ivIndexDefinition; }
const TvxTextIndexDefinition* TvxDeactivateCommand::getIndexObject() const { return ivIndexDefinition; }
const std::vector<int32_t>& TvxDeactivateCommand::getNodeList() const { return ivNodeList; }

uint32_t TvxDeactivateCommand::createIndexObject(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DEACTIVATE_CREATE_INDEX_OBJECT;
    // trace is constructed on result and destroyed only after the return expression has been
    // evaluated, which is why the returns below a trace assign result instead of passing a bare
    // value.
    TvxFunctionTrace trace(probeId(fn), result);
    return result = tvxixcmd::createIndexObject(getConnection(), getUserIdentifier(), ivIndexSchema,
                                                ivIndexName, ivIndexDefinition, &ivOwnsDefinition, fn, error);
}

uint32_t TvxDeactivateCommand::checkIndex(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_DEACTIVATE_CHECK_INDEX), result);
    return result = toleratingMissingTable(TvxCommand::checkIndex(error), error);
}

uint32_t TvxDeactivateCommand::createNodeList(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DEACTIVATE_CREATE_NODE_LIST;
    TvxFunctionTrace trace(probeId(fn), result);
    return result = tvxixcmd::createNodeList(getConnection(), getIndexDefinition(), ivNodeList, fn,
                                             TvxIndexDefinitionMissingText, error);
}

void TvxDeactivateCommand::deleteIndexObject() {
    tvxixcmd::deleteIndexObject(ivIndexDefinition, &ivOwnsDefinition);
}

// Each step runs only while result is 0, so the first failure falls through to the common end.
// Authority check and command lock belong to an issued command (level 0); a run nested in a drop
// takes neither, as an issued drop has already done both.
uint32_t TvxDeactivateCommand::execute(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DEACTIVATE_EXECUTE;
    TvxFunctionTrace trace(probeId(fn), result);
    const bool issued = getCommandLevel() == 0;
    result = createIndexObject(error);
    // The steps below dereference the definition, so a load that reports success without
    // delivering one has to stop here.
    if (result == 0 && getIndexDefinition() == nullptr)
        result = fail(error, 103, fn, 9, Record::TraceAndLog, TvxIndexDefinitionMissingText.c_str());
    // The client's check does not bind the server: the request's own user
    // must hold the authority, unless the index's table is gone.
    if (result == 0 && issued)
        result = authorizeOnExistingTable(getConnection(), *getIndexDefinition(), fn, error,
                                          [this](TvxError& e) { return checkAuthorization(e); });
    // Tested before the node list and the lock, so a refused request takes no lock. dropIndex
    // makes the same test on the same definition before it starts this command, and a nested run
    // passes here.
    if (result == 0 && !getIndexDefinition()->isCacheable())
        result = refuse(error, 203, fn, 7, {ivIndexSchema, ivIndexName});
    if (result == 0) result = createNodeList(error);
    if (result == 0 && issued) result = lockCommand(getIndexIdentifier(), error);
    if (result == 0) result = deactivateCache(error);
    if (issued) return result = finishRun(result, error, [this](TvxError& e) { return unlockCommand(e); });
    // The nested end commits or rolls back on the connection at once, so a command that nests this
    // one must not have uncommitted database work it still wants to decide on.
    return result = finishNestedRun(getConnection(), result, error);
}

uint32_t TvxDeactivateCommand::deactivateCache(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_DEACTIVATE_CACHE;
    TvxFunctionTrace trace(probeId(fn), result);
    return result =
               runIndexWorker(getInstanceName(), getDatabaseName(), getDatabaseCcsid(), getIndexIdentifier(),
                              getNodeList(), fn, error, [this, &error](const TvxArguments& arguments) {
                                  // Called back by runIndexWorker once the five parameters stand
                                  // and the list has proved non-empty. It runs before
                                  // runIndexWorker returns, so capturing error by reference is
                                  // sound.
                                  return distributeCommand(kCacheWorker, arguments, getNodeList(), error);
                              });
}
