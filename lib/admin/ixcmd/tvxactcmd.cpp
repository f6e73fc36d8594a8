// ACTIVATE CACHE: the client half (the default request check) and the
// server half, which checks the index's cache option and runs the cache
// worker on the partitions of the index's event table.
#include "ixframe.h"
#include "tvxcmdin.h"
#include "tvxdist.h"
#include "tvxixcmd.h"

using namespace tvxixcmd;

namespace {

const char* const kCacheWorker = "tvxpracc";

}  // namespace

TvxClientActivateCommand::TvxClientActivateCommand(const TvxCommandInput& input)
    : TvxClientCommand(input),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivRecreate(input.ivRecreate) {}

TvxClientActivateCommand::~TvxClientActivateCommand() = default;

const std::string& TvxClientActivateCommand::getIndexSchema() const {
    return ivIndexSchema.empty() ? getUserIdentifier() : ivIndexSchema;
}

const std::string& TvxClientActivateCommand::getIndexName() const { return ivIndexName; }

TvxActivateCommand::TvxActivateCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                                       const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivRecreate(input.ivRecreate),
      ivIndexDefinition(nullptr) {}

TvxActivateCommand::~TvxActivateCommand() { deleteIndexObject(); }

std::string TvxActivateCommand::getTableSchema() const { return tableSchemaOf(ivIndexDefinition); }
std::string TvxActivateCommand::getTableName() const { return tableNameOf(ivIndexDefinition); }
std::string TvxActivateCommand::getIndexIdentifier() const { return indexIdentifierOf(ivIndexDefinition); }
TvxTextIndexDefinition* TvxActivateCommand::getIndexDefinition() const { return ivIndexDefinition; }
const TvxTextIndexDefinition* TvxActivateCommand::getIndexObject() const { return ivIndexDefinition; }
const std::vector<int32_t>& TvxActivateCommand::getNodeList() const { return ivNodeList; }

uint32_t TvxActivateCommand::createIndexObject(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ACTIVATE_CREATE_INDEX_OBJECT;
    TvxFunctionTrace trace(probeId(fn), result);
    return result = tvxixcmd::createIndexObject(getConnection(), getUserIdentifier(), ivIndexSchema,
                                                ivIndexName, ivIndexDefinition, nullptr, fn, error);
}

uint32_t TvxActivateCommand::createNodeList(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ACTIVATE_CREATE_NODE_LIST;
    TvxFunctionTrace trace(probeId(fn), result);
    return result = tvxixcmd::createNodeList(getConnection(), getIndexDefinition(), ivNodeList, fn,
                                             TvxIndexDefinitionMissingText, error);
}

void TvxActivateCommand::deleteIndexObject() { tvxixcmd::deleteIndexObject(ivIndexDefinition, nullptr); }

uint32_t TvxActivateCommand::execute(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ACTIVATE_EXECUTE;
    TvxFunctionTrace trace(probeId(fn), result);
    result = createIndexObject(error);
    if (result == 0 && getIndexDefinition() == nullptr)
        result = fail(error, 103, fn, 9, Record::TraceAndLog, TvxIndexDefinitionMissingText.c_str());
    // The client's check does not bind the server: the request's own user
    // must hold the authority.
    if (result == 0 && getCommandLevel() == 0) result = checkAuthorization(error);
    if (result == 0 && !getIndexDefinition()->isCacheable())
        result = refuse(error, 203, fn, 7, {ivIndexSchema, ivIndexName});
    if (result == 0) result = createNodeList(error);
    if (result == 0) result = lockCommand(getIndexIdentifier(), error);
    if (result == 0) result = activateCache(error);
    return result = finishRun(result, error, [this](TvxError& e) { return unlockCommand(e); });
}

uint32_t TvxActivateCommand::activateCache(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ACTIVATE_CACHE;
    TvxFunctionTrace trace(probeId(fn), result);
    try {
        TvxArguments arguments(error);
        if (holdsError(error)) return result = 1;
        if ((result = arguments.addParameter("-i", getInstanceName(), error)) != 0) return result;
        if ((result = arguments.addParameter("-d", getDatabaseName(), error)) != 0) return result;
        if ((result = arguments.addParameter("-c", getDatabaseCcsid(), error)) != 0) return result;
        if ((result = arguments.addNodeParameter("-n", error)) != 0) return result;
        if ((result = arguments.addParameter("-x", getIndexIdentifier(), error)) != 0) return result;
        if (ivRecreate == 1 && (result = arguments.addParameter("-ro", error)) != 0) return result;
        if (getNodeList().empty())
            return result = fail(error, 103, fn, 9, Record::TraceAndLog, TvxEmptyNodeListText.c_str());
        result = distributeCommand(kCacheWorker, arguments, getNodeList(), error);
    } catch (...) {
        result = fail(error, 103, fn, 11, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
    return result;
}
