// ALTER INDEX: the client half (the default request check) and the server
// half, which checks the request against the index's record, moves or
// copies the index's files on every partition, tells the scheduler,
// rewrites the catalog row and removes the files left behind.
//
// The order keeps the catalog true to the files: the row is rewritten only
// after the workers succeeded everywhere, so that a failure leaves the row
// naming the files that still serve the index; the files at the new
// locations are then removed. After the commit the old files go.
#include "ixframe.h"
#include "tvxcmdin.h"
#include "tvxdist.h"
#include "tvxdrop_frame.h"
#include "tvxixcfg.h"
#include "tvxixcmd.h"
#include "tvxixex.h"

using namespace tvxixcmd;

namespace {

const char* const kAlterWorker = "tvxpralx";
const char* const kDropWorker = "tvxprdrx";

// The index information with the three columns that ALTER INDEX sets
// without a setter of the record. The command makes its index information
// of this class only.
class AlterableInformation : public TvxTextIndexExtendedInformation {
public:
    using TvxTextIndexExtendedInformation::TvxTextIndexExtendedInformation;
    unsigned setIndexDirectory(const std::string& value, TvxError& error) {
        return set(INDEXDIRECTORY, value, error);
    }
    unsigned setWorkDirectory(const std::string& value, TvxError& error) {
        return set(WORKDIRECTORY, value, error);
    }
    unsigned setUpdateFrequency(const std::string& value, TvxError& error) {
        return set(UPDATEFREQUENCY, value, error);
    }

private:
    static unsigned set(TvxCLIVarchar& column, const std::string& value, TvxError& error) {
        return column.setValue(value.data(), static_cast<int>(value.size()), error);
    }
};

// The cache directory of an index whose cache lives in files of its own;
// "" for an index without cache or with a temporary one (whose directory
// reads as "").
std::string persistentCacheDirectory(const TvxTextIndexDefinition& index) {
    return index.isCacheable() ? index.getCacheDirectory() : std::string();
}

// A directory with repeated '/' and a trailing '/' removed.
std::string lexicalDirectory(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

TvxClientAlterCommand::TvxClientAlterCommand(const TvxCommandInput& input)
    : TvxClientCommand(input), ivIndexSchema(input.ivIndexSchema), ivIndexName(input.ivIndexName) {}

TvxClientAlterCommand::~TvxClientAlterCommand() = default;

const std::string& TvxClientAlterCommand::getIndexSchema() const {
    return ivIndexSchema.empty() ? getUserIdentifier() : ivIndexSchema;
}

const std::string& TvxClientAlterCommand::getIndexName() const { return ivIndexName; }

TvxAlterCommand::TvxAlterCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                                 const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivIndexDirectory(input.ivIndexDirectory),
      ivWorkDirectory(input.ivWorkDirectory),
      ivUpdateFrequency(input.ivUpdateFrequency),
      ivUpdateMinimum(input.ivUpdateMinimum),
      ivCommitCount(input.ivCommitCount),
      ivPersistentCache(input.ivCacheLocation),
      ivCacheDirectory(input.ivCacheDirectory),
      ivMaximumCacheSize(input.ivCacheMaximumSize),
      ivPercentageFree(input.ivCachePercentageFree),
      ivCacheOptionsGiven(input.ivCacheOptions != 0 ? 1 : 0),
      ivIndexInformation(nullptr) {}

TvxAlterCommand::~TvxAlterCommand() { deleteIndexObject(); }

std::string TvxAlterCommand::getTableSchema() const { return tableSchemaOf(ivIndexInformation); }
std::string TvxAlterCommand::getTableName() const { return tableNameOf(ivIndexInformation); }
std::string TvxAlterCommand::getIndexIdentifier() const { return indexIdentifierOf(ivIndexInformation); }
TvxTextIndexExtendedInformation* TvxAlterCommand::getIndexInformation() const { return ivIndexInformation; }
const TvxTextIndexDefinition* TvxAlterCommand::getIndexObject() const { return ivIndexInformation; }
const std::vector<int32_t>& TvxAlterCommand::getNodeList() const { return ivNodeList; }

uint32_t TvxAlterCommand::createIndexObject(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ALTER_CREATE_INDEX_OBJECT;
    TvxFunctionTrace trace(probeId(fn), result);
    if (ivIndexInformation != nullptr) return result;
    AlterableInformation* information = nullptr;
    result = tvxixcmd::createIndexObject(getConnection(), getUserIdentifier(), ivIndexSchema, ivIndexName,
                                         information, nullptr, fn, error);
    ivIndexInformation = information;
    return result;
}

uint32_t TvxAlterCommand::createNodeList(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ALTER_CREATE_NODE_LIST;
    TvxFunctionTrace trace(probeId(fn), result);
    result = tvxixcmd::createNodeList(getConnection(), getIndexInformation(), ivNodeList, fn,
                                      TvxIndexInformationMissingText, error);
    if (result == 0 && !ivNodeList.empty()) result = ivIndexInformation->setNodeInfo(ivNodeList, error);
    return result;
}

void TvxAlterCommand::deleteIndexObject() { tvxixcmd::deleteIndexObject(ivIndexInformation, nullptr); }

uint32_t TvxAlterCommand::execute(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ALTER_EXECUTE;
    TvxFunctionTrace trace(probeId(fn), result);
    result = createIndexObject(error);
    if (result == 0 && getIndexInformation() == nullptr)
        result = fail(error, 103, fn, 9, Record::TraceAndLog, TvxIndexInformationMissingText.c_str());
    // The client's check does not bind the server: the request's own user
    // must hold the authority.
    if (result == 0 && getCommandLevel() == 0) result = checkAuthorization(error);
    if (result == 0) result = checkRequest(error);
    if (result == 0) result = createNodeList(error);
    if (result == 0) result = lockCommand(getIndexIdentifier(), error);
    if (result == 0) result = alterIndex(error);
    return result = finishRun(result, error, [this](TvxError& e) { return unlockCommand(e); });
}

uint32_t TvxAlterCommand::checkRequest(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ALTER_CHECK_REQUEST;
    TvxFunctionTrace trace(probeId(fn), result);
    const TvxTextIndexExtendedInformation* index = getIndexInformation();
    if (index == nullptr)
        return result = fail(error, 103, fn, 5, Record::TraceAndLog, TvxIndexInformationMissingText.c_str());
    const auto refuseTraced = [&](int code, uint64_t reason) {
        refuse(error, code, fn, reason, {index->getIndexSchema(), index->getIndexName()});
        error.trace(false);
        return 1u;
    };

    // A bare CACHE TABLE clause names nothing to change.
    if (ivIndexDirectory.empty() && ivWorkDirectory.empty() && ivUpdateFrequency.empty() &&
        ivUpdateMinimum == -1 && ivCommitCount == -1 && ivPersistentCache == -1 && ivMaximumCacheSize == -1 &&
        ivPercentageFree == -1)
        return result = refuse(error, 200, fn, 3);
    if (index->recreateOnUpdate() && (ivUpdateMinimum != -1 || ivCommitCount != -1))
        return result = refuseTraced(263, 5);

    if (index->isCacheable()) {
        if (ivPersistentCache == 1 && !ivCacheDirectory.empty()) {
            if ((result = checkNamedDirectory(ivCacheDirectory, error)) != 0) return result;
        } else if (ivPersistentCache == 1) {
            TvxCLIConnection* connection = getConnection();
            if (connection == nullptr)
                return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
            TvxDefaults defaults;
            if ((result = defaults.getDefaults(*connection, error)) != 0) return result;
            ivCacheDirectory = defaults.getCacheDirectory();
        }
        // Moving the index's files needs its cache inactive: the worker
        // checks that, even when the move turns out to change nothing.
        if ((!ivIndexDirectory.empty() || !ivWorkDirectory.empty()) && ivCacheOptionsGiven == 0)
            ivCacheOptionsGiven = 1;
    } else if (ivCacheOptionsGiven != 0) {
        return result = refuseTraced(203, 9);
    }

    if (!ivIndexDirectory.empty() && doMatch(ivIndexDirectory, index->getIndexDirectory()))
        ivIndexDirectory.clear();
    if (!ivWorkDirectory.empty() && doMatch(ivWorkDirectory, index->getWorkDirectory()))
        ivWorkDirectory.clear();
    if (ivPersistentCache != -1 && doMatch(ivCacheDirectory, persistentCacheDirectory(*index))) {
        ivCacheDirectory.clear();
        ivPersistentCache = -1;
    }

    if (ivCommitCount != -1 && !index->getLocalControlSchema().empty())
        return result = refuse(error, 306, fn, 17);
    if (!ivIndexDirectory.empty() && (result = checkNamedDirectory(ivIndexDirectory, error)) != 0)
        return result;
    if (!ivWorkDirectory.empty() && (result = checkNamedDirectory(ivWorkDirectory, error)) != 0)
        return result;
    return result;
}

uint32_t TvxAlterCommand::alterIndex(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ALTER_ALTER_INDEX;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    if (ivIndexInformation == nullptr)
        return result = fail(error, 103, fn, 5, Record::TraceAndLog, TvxIndexInformationMissingText.c_str());
    auto& index = static_cast<AlterableInformation&>(*ivIndexInformation);
    const TvxTextIndexDefinition previous(index);

    // The record in memory only, each step after a clean one: a refusal
    // here leaves nothing to undo.
    if (!ivIndexDirectory.empty()) index.setIndexDirectory(ivIndexDirectory, error);
    if (!ivWorkDirectory.empty() && !holdsError(error)) index.setWorkDirectory(ivWorkDirectory, error);
    if (!ivUpdateFrequency.empty() && !holdsError(error)) index.setUpdateFrequency(ivUpdateFrequency, error);
    if (ivUpdateMinimum != -1 && !holdsError(error)) index.setUpdateMinimum(ivUpdateMinimum, error);
    if (ivCommitCount != -1 && !holdsError(error)) index.setCommitCount(ivCommitCount, error);
    if (ivPersistentCache == 1 && !ivCacheDirectory.empty() && !holdsError(error))
        index.setCacheDirectory(ivCacheDirectory, error);
    if (ivPersistentCache == 0 && !holdsError(error)) index.setCacheTemporary(error);
    if (ivMaximumCacheSize != -1 && !holdsError(error)) index.setMaximumCacheSize(ivMaximumCacheSize, error);
    // An index rebuilt on every update keeps its percentage.
    if (ivPercentageFree != -1 && !index.recreateOnUpdate() && !holdsError(error))
        index.setCachePctFree(ivPercentageFree, error);
    if (holdsError(error)) return result = 1;

    if (!ivIndexDirectory.empty() || !ivWorkDirectory.empty() || ivCacheOptionsGiven != 0)
        result = alterTextIndex(error);
    const bool scheduled = !ivUpdateFrequency.empty() || ivUpdateMinimum != -1 || ivCommitCount != -1;
    if (result == 0 && scheduled) result = informScheduler(index, error);
    if (result == 0) {
        if (index.updateEntries(*connection, error) != 0) {
            TvxError scratch;
            connection->rollback(scratch);
            error.trace(false);
            result = 1;
        } else if ((result = connection->commit(error)) != 0) {
            TvxError scratch;
            connection->rollback(scratch);
        }
        if (result != 0 && scheduled) {
            TvxError scratch;
            informScheduler(previous, scratch);
        }
    }

    if (!ivIndexDirectory.empty() || ivPersistentCache != -1) {
        if (result == 0) return result = dropTextIndex(previous, error);
        TvxError scratch;
        dropTextIndex(index, scratch);
        return result;
    }
    // The cache is rebuilt with the new percentage from nothing.
    if (result == 0 && ivPercentageFree != -1 && !persistentCacheDirectory(previous).empty())
        result = dropTextIndex(previous, error);
    return result;
}

uint32_t TvxAlterCommand::alterTextIndex(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ALTER_TEXT_INDEX;
    TvxFunctionTrace trace(probeId(fn), result);
    return result = runIndexWorker(
               getInstanceName(), getDatabaseName(), getDatabaseCcsid(), getIndexIdentifier(), getNodeList(),
               fn, error, [this, &error](const TvxArguments& common) {
                   TvxArguments arguments(common);
                   uint32_t added = 0;
                   if (!ivIndexDirectory.empty() &&
                       (added = arguments.addParameter("-xd", ivIndexDirectory, error)) != 0)
                       return added;
                   if (!ivWorkDirectory.empty() &&
                       (added = arguments.addParameter("-wd", ivWorkDirectory, error)) != 0)
                       return added;
                   if (ivPersistentCache != -1) {
                       if ((added = arguments.addParameter("-CD", ivCacheDirectory, error)) != 0)
                           return added;
                       // The cache is rebuilt with the new percentage, not
                       // copied.
                       if (ivPercentageFree != -1 && (added = arguments.addParameter("-ro", error)) != 0)
                           return added;
                   }
                   if (ivCacheOptionsGiven == 1 && (added = arguments.addParameter("-CO", error)) != 0)
                       return added;
                   return distributeCommand(kAlterWorker, arguments, getNodeList(), error);
               });
}

uint32_t TvxAlterCommand::dropTextIndex(const TvxTextIndexDefinition& index, TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_ALTER_DROP_TEXT_INDEX;
    TvxFunctionTrace trace(probeId(fn), result);
    return result = runIndexWorker(
               getInstanceName(), getDatabaseName(), getDatabaseCcsid(), getIndexIdentifier(), getNodeList(),
               fn, error, [this, &index, &error](const TvxArguments& common) {
                   TvxArguments arguments(common);
                   uint32_t added = 0;
                   int directories = 0;
                   if (!ivIndexDirectory.empty()) {
                       if ((added = arguments.addParameter("-xd", index.getIndexDirectory(), error)) != 0)
                           return added;
                       ++directories;
                   }
                   if (ivPersistentCache != -1 || ivPercentageFree != -1) {
                       const std::string cache = persistentCacheDirectory(index);
                       if ((added = arguments.addParameter("-CD", cache, error)) != 0) return added;
                       if (!cache.empty()) ++directories;
                   }
                   if (directories == 0) return 0u;
                   return distributeCommand(kDropWorker, arguments, getNodeList(), error);
               });
}

bool TvxAlterCommand::doMatch(const std::string& first, const std::string& second) const {
    return lexicalDirectory(first) == lexicalDirectory(second);
}
