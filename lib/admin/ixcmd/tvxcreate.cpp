// CREATE INDEX, the server half: the command object and what it builds in
// memory before anything is written (the per-index configuration, the index
// information with its generated names, the partitions of the new index).
#include <cctype>
#include <list>
#include <new>

#include "ixframe.h"
#include "tvxcat.h"
#include "tvxcli.h"
#include "tvxcmdin.h"
#include "tvxixcfg.h"
#include "tvxixcmd.h"
#include "tvxixex.h"

using namespace tvxixcmd;

namespace {

// Schema given to the event and change log names that createIndexObject generates.
const char* const kAdministrationSchema = "XDQEXT";
// Schema of the auxiliary log names; it is passed as an empty string when the auxiliary log is
// off.
const char* const kAuxLogSchema = "SYSTARQTS";
const std::string kIndexConfigurationMissingText = "index configuration not available";

// Works on its own copy, so the caller's text is unchanged. The cast to unsigned char is needed
// because toupper is undefined for negative values, which a plain char can hold for bytes above
// 127.
std::string upperCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The index already on the column of `index` that keeps the new one from
// being made: the first that indexes it the same way (column function,
// format, CCSID, language), else the first of any kind; none leaves the
// names empty.
uint32_t conflictingIndex(const TvxTextIndexExtendedInformation& index, TvxCLIConnection& connection,
                          std::string& schema, std::string& name, TvxError& error) {
    // The return value tells only whether the search worked: 1 with error set, or 0 even when no
    // index was found. The caller has to look at name to tell a hit from an empty result.
    std::list<std::string> identifiers;
    uint32_t count = 0;
    if (TvxTextIndexDefinition::getIndexIdentifierList(index.getBaseSchema(), index.getBaseName(),
                                                       index.getColumnName(), identifiers, count, connection,
                                                       error) != 0)
        return 1;
    for (const std::string& identifier : identifiers) {
        // The constructor has no return code, so a failed load shows up only in error. Code 132
        // must be reset before going on, or the next round would take the old entry for a failure
        // of its own.
        const TvxTextIndexDefinition other(identifier, connection, error);
        if (holdsError(error) && error.currentEntry().errorCode == 132) {
            error.reset();  // dropped meanwhile
            continue;
        }
        if (holdsError(error)) return 1;
        // All five properties have to agree. An index with the same function, format and CCSID but
        // another language counts merely as one of any kind.
        const bool sameWay = other.getColumnFunctionSchema() == index.getColumnFunctionSchema() &&
                             other.getColumnFunctionName() == index.getColumnFunctionName() &&
                             other.getFormat() == index.getFormat() && other.getCCSID() == index.getCCSID() &&
                             other.getLanguage() == index.getLanguage();
        // The first index found fills the empty names, and a later one replaces it only if it
        // indexes the same way. With A (other language), B (same way) and C, A is noted, B
        // overwrites it, and the loop ends before C.
        if (sameWay || name.empty()) {
            schema = other.getIndexSchema();
            name = other.getIndexName();
        }
        if (sameWay) break;
    }
    return 0;
}

// A conflict names the index in the way (133); 201 only when it went
// meanwhile.
uint32_t refuseConflict(const TvxTextIndexExtendedInformation& index, TvxCLIConnection& connection,
                        uint16_t function, TvxError& error) {
    // If the lookup itself fails, its own error is passed on and neither 133 nor 201 is set.
    std::string schema, name;
    if (conflictingIndex(index, connection, schema, name, error) != 0) return 1;
    if (name.empty()) return refuse(error, 201, function, 21);
    return refuse(error, 133, function, 21, {schema, name});
}

// An error set here that also goes to the diagnostic log at once.
uint32_t failLogged(TvxError& error, int code, uint16_t function, uint64_t reason,
                    std::initializer_list<std::string> inserts) {
    // The return value is a fixed 1, so callers can write "return result = failLogged(...)" and be
    // sure of a nonzero result.
    refuse(error, code, function, reason, inserts);
    error.trace(true);
    return 1;
}

}  // namespace

// Copies the request and does no work that can be refused beyond what the base class does. The two
// owned pointers start as null, which the create methods below read as "not built yet". The order
// they need is createIndexConfiguration, then createIndexObject, then getNodeInformation.
TvxCreateCommand::TvxCreateCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                                   const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivTableSchema(input.ivTableSchema),
      ivTableName(input.ivTableName),
      ivColumnName(input.ivColumnName),
      ivFunctionSchema(input.ivFunctionSchema),
      ivFunctionName(input.ivFunctionName),
      ivIndexDirectory(input.ivIndexDirectory),
      ivWorkDirectory(input.ivWorkDirectory),
      ivUpdateFrequency(input.ivUpdateFrequency),
      ivUpdateMinimum(input.ivUpdateMinimum),
      ivCommitCount(input.ivCommitCount),
      ivModelFile(input.ivModelFile),
      ivModelName(input.ivModelName),
      ivModelCcsid(input.ivModelCcsid),
      ivCcsid(input.ivDocumentCcsid),
      ivLanguage(input.ivLanguage),
      ivFormat(input.ivFormat),
      ivFormatGiven(!input.ivFormat.empty()),
      ivTablespaceName(input.ivTablespaceName),
      ivFormatIdentifier(0),
      ivAuxLogOn(false),
      ivAuxLogGiven(false),
      ivLockSchedulerFile(false),
      ivAttributeCount(static_cast<int32_t>(input.ivAttributeCount)),
      ivAttributeList(input.ivAttributes),
      ivRecreateOnUpdate(input.ivRecreate),
      ivAutomaticReorganization(input.ivReorganizationMode),
      ivCacheColumnCount(static_cast<int32_t>(input.ivCacheTableCount)),
      ivCacheColumnList(input.ivCacheTable),
      ivPersistentCache(input.ivCacheLocation),
      ivCacheDirectory(input.ivCacheDirectory),
      ivMaximumCacheSize(input.ivCacheMaximumSize),
      ivPercentageFree(input.ivCachePercentageFree),
      ivResultOrderCount(static_cast<int32_t>(input.ivResultOrderCount)),
      ivResultOrderList(input.ivResultOrder),
      ivViewKeyCount(static_cast<int32_t>(input.ivKeyColumnCount)),
      ivViewKeyList(input.ivKeyColumns),
      ivCacheOptionsGiven(input.ivCacheOptions),
      ivCaptureSchema(input.ivCaptureTableSchema),
      ivCaptureName(input.ivCaptureTableName),
      ivControlSchema(input.ivCaptureControlSchema),
      ivConfigurationPairs(input.ivConfiguration),
      ivIndexConfiguration(nullptr),
      ivIndexInformation(nullptr) {}

// The command owns both the index information and the configuration, so pointers handed out by
// getIndexInformation and its siblings must not outlive it.
TvxCreateCommand::~TvxCreateCommand() {
    deleteIndexObject();
    deleteIndexConfiguration();
}

std::string TvxCreateCommand::getTableSchema() const { return ivTableSchema; }
std::string TvxCreateCommand::getTableName() const { return ivTableName; }
// The same pointer is returned by getIndexDefinition and getIndexInformation under other types; it
// is null until createIndexObject has built the object.
const TvxTextIndexDefinition* TvxCreateCommand::getIndexObject() const { return ivIndexInformation; }
// Empty until createIndexObject has generated the identifier, since the request does not carry
// one.
std::string TvxCreateCommand::getIndexIdentifier() const { return ivIndexIdentifier; }
const std::string& TvxCreateCommand::getIndexSchema() const { return ivIndexSchema; }
const std::string& TvxCreateCommand::getIndexName() const { return ivIndexName; }
TvxTextIndexDefinition* TvxCreateCommand::getIndexDefinition() const { return ivIndexInformation; }
TvxTextIndexExtendedInformation* TvxCreateCommand::getIndexInformation() const { return ivIndexInformation; }
// Empty until getNodeInformation has read the partitions.
const std::vector<int32_t>& TvxCreateCommand::getNodeList() const { return ivNodeList; }
// Holds the request's table space at first; getNodeInformation fills it in when the request named
// none.
const std::string& TvxCreateCommand::getTablespaceName() const { return ivTablespaceName; }

void TvxCreateCommand::deleteIndexObject() { tvxixcmd::deleteIndexObject(ivIndexInformation, nullptr); }

void TvxCreateCommand::deleteIndexConfiguration() {
    delete ivIndexConfiguration;
    // Null makes a repeated call harmless, the one from the destructor included, and lets
    // createIndexConfiguration build a new object.
    ivIndexConfiguration = nullptr;
}

// Starts from the product defaults and lays the request's name and value pairs over them. It also
// settles whether the request itself decided on the auxiliary log, which createIndexObject needs
// to know, and leaves the signature that goes into the index information.
uint32_t TvxCreateCommand::createIndexConfiguration(const TvxDefaults& defaults, TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CREATE_INDEX_CONFIGURATION;
    TvxFunctionTrace trace(probeId(fn), result);
    if (ivIndexConfiguration != nullptr) return result;
    try {
        // The nothrow form turns a failed allocation of the object into error 105. Exceptions
        // thrown while it is constructed, or by the string work below, end in the catch block as
        // 103.
        ivIndexConfiguration = new (std::nothrow) TvxIndexConfiguration(defaults, error);
        if (ivIndexConfiguration == nullptr) return result = fail(error, 105, fn, 9, Record::TraceAndLog);
        // The constructor can report a failure only through error, so a non-null pointer alone
        // does not mean success.
        if (holdsError(error)) return result = 1;
        std::string auxLog = "OFF";
        for (const auto& [name, value] : ivConfigurationPairs) {
            // Names are compared in upper case, so the option is recognized in any spelling of
            // case, and its value is stored in upper case as well. If it occurs twice, the later
            // value wins, because both auxLog and the stored value are overwritten. Other pairs go
            // in as written.
            if (upperCased(name) == TvxIndexConfiguration::cvAUXLOGSELECTION) {
                auxLog = upperCased(value);
                ivAuxLogGiven = true;
                result =
                    ivIndexConfiguration->setValue(TvxIndexConfiguration::cvAUXLOGSELECTION, auxLog, error);
            } else {
                result = ivIndexConfiguration->setValue(name, value, error);
            }
            if (result != 0) return result;
        }
        // When the pairs do not mention the option, auxLog is still OFF and ivAuxLogGiven still
        // false; createIndexObject then replaces this provisional answer with the configured
        // default.
        if (!ivConfigurationPairs.empty()) ivAuxLogOn = auxLog == "ON";
        // A replication clause counts with any of its names here.
        const bool replication =
            !ivControlSchema.empty() || !ivCaptureSchema.empty() || !ivCaptureName.empty();
        // This catches an auxiliary log that the request asked for itself, so the message names
        // AUXLOG ON as the option that does not fit. One switched on by default is tested in
        // createIndexObject.
        if (ivAuxLogOn && (ivCacheOptionsGiven != 0 || ivRecreateOnUpdate == 1 || replication))
            return result = refuse(error, 151, fn, 12, {"AUXLOG ON"});
        result = ivIndexConfiguration->generateSignature(ivConfigurationSignature, error);
    } catch (...) {
        result = fail(error, 103, fn, 15, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
    return result;
}

// Builds the index information in memory from the request, the configuration and the generated
// identifier, then applies the optional clauses one by one. The first failing step ends it. If the
// object already exists, the call returns 0 and does nothing.
uint32_t TvxCreateCommand::createIndexObject(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CREATE_INDEX_OBJECT;
    TvxFunctionTrace trace(probeId(fn), result);
    if (ivIndexInformation != nullptr) return result;
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    // The configuration must exist by now: its signature goes into the constructor below, and the
    // default for the auxiliary log is read from it.
    if (ivIndexConfiguration == nullptr)
        return result = fail(error, 103, fn, 7, Record::TraceAndLog, kIndexConfigurationMissingText.c_str());
    // The identifier has to be there before the constructor runs, because the generated names end
    // in it: identifier X1 gives TEVENTX1 and EVENTX1 here, and TLOGX1 and LOGX1 further down.
    if ((result = TvxUtilities::generateIndexIdentifier(ivIndexIdentifier, *connection, error)) != 0)
        return result;
    ivIndexInformation = new (std::nothrow) TvxTextIndexExtendedInformation(
        ivIndexIdentifier, ivIndexSchema, ivIndexName, ivIndexDirectory, ivWorkDirectory,
        kAdministrationSchema, "TEVENT" + ivIndexIdentifier, kAdministrationSchema,
        "EVENT" + ivIndexIdentifier, ivUpdateFrequency, ivTableSchema, ivTableName, ivColumnName,
        static_cast<int>(ivCcsid), ivLanguage, ivFormatIdentifier, ivFormatGiven, ivConfigurationSignature,
        *connection, error);
    if (ivIndexInformation == nullptr) return result = fail(error, 105, fn, 5, Record::TraceAndLog);
    // As with the configuration, the constructor reports through error. The object stays owned by
    // the command and is released by deleteIndexObject.
    if (holdsError(error)) return result = 1;
    TvxTextIndexExtendedInformation& index = *ivIndexInformation;

    // An indicator of 1 or less counts as not partitioned. With 4, say, the request has to name a
    // table space itself, or it is refused with 150.
    const bool partitioned = index.getPartitionIndicator() > 1;
    if (partitioned && ivTablespaceName.empty()) return result = failLogged(error, 150, fn, 5, {});
    // The request left the choice open, so the default is taken, and there is one for partitioned
    // and one for other tables. It is written back under the plain option name, so that the
    // configuration holds the value in effect.
    if (!ivAuxLogGiven) {
        std::string selection;
        const char* key = partitioned ? TvxIndexConfiguration::cvAUXLOGSELECTIONPARTITIONED
                                      : TvxIndexConfiguration::cvAUXLOGSELECTIONNONPARTITIONED;
        if ((result = ivIndexConfiguration->getValue(key, selection, error)) != 0) return result;
        if ((result = ivIndexConfiguration->setValue(TvxIndexConfiguration::cvAUXLOGSELECTION, selection,
                                                     error)) != 0)
            return result;
        ivAuxLogOn = selection == "ON";
    }
    // Unlike in createIndexConfiguration, replication counts here only when all three names are
    // present, since setIncrementalUpdateReplication is given all of them.
    const bool replication = !ivControlSchema.empty() && !ivCaptureSchema.empty() && !ivCaptureName.empty();
    // An auxiliary log that the request asked for was already tested against these clauses, so a
    // refusal here concerns one that came from the default. The message therefore names the clause
    // that the user did write, not an option they never gave.
    if (ivAuxLogOn) {
        if (ivCacheOptionsGiven != 0) return result = refuse(error, 151, fn, 11, {"CACHE"});
        if (ivRecreateOnUpdate == 1) return result = refuse(error, 151, fn, 12, {"RECREATE"});
        if (replication) return result = refuse(error, 151, fn, 13, {"REPLICATION"});
    }
    // An index recreated on every update keeps no change log.
    if (ivAuxLogOn || ivRecreateOnUpdate != 1) {
        // Changes come either from the replication capture table or from the index's own log,
        // never both. The first way is refused for an index on a view.
        if (replication) {
            if (index.indexOnView()) return result = refuse(error, 308, fn, 17);
            result = index.setIncrementalUpdateReplication(ivControlSchema, ivCaptureSchema, ivCaptureName,
                                                           *connection, error);
        } else {
            index.setAuxLogFlag(ivAuxLogOn);
            const std::string aux = ivAuxLogOn ? kAuxLogSchema : "";
            // Yields an empty name when the auxiliary log is off, matching the empty schema in
            // aux. With the log on and identifier X1, the first call gives SYSTSAUXLOG_X1.
            const auto auxName = [this](const char* prefix) {
                return ivAuxLogOn ? prefix + ivIndexIdentifier : std::string();
            };
            result = index.setIncrementalUpdate(kAdministrationSchema, "TLOG" + ivIndexIdentifier,
                                                kAdministrationSchema, "LOG" + ivIndexIdentifier, aux,
                                                auxName("SYSTSAUXLOG_"), aux, auxName("TSAUXLOG_"),
                                                auxName("SYSTSMQT_"), error);
        }
        if (result != 0) return result;
        // These update settings belong to an index that is updated incrementally; for one
        // recreated on every update the whole block is skipped and they are not set.
        if ((result = index.setUpdateMinimum(ivUpdateMinimum, error)) != 0) return result;
        if ((result = index.setCommitCount(ivCommitCount, error)) != 0) return result;
        if ((result = index.setReorganizationMode(ivAutomaticReorganization != 0, error)) != 0) return result;
    }
    // A column function needs both its parts; with just one of them given, no function is set.
    if (!ivFunctionSchema.empty() && !ivFunctionName.empty() &&
        (result = index.setColumnFunction(ivFunctionSchema, ivFunctionName, error)) != 0)
        return result;
    if (ivAttributeCount != 0 && !ivAttributeList.empty() &&
        (result = index.setAttributes(ivAttributeList, ivAttributeCount, error)) != 0)
        return result;
    if (ivCacheOptionsGiven != 0 && (result = setCacheSettings(error)) != 0) return result;
    // With view key columns in the request the test for conflicting indexes is left out. Otherwise
    // it comes last, when the column function and the attributes have been set on the index.
    if (ivViewKeyCount == 0) {
        bool conflict = false;
        if ((result = index.checkConflictingIndexes(ivModelFile, conflict, *connection, error)) != 0)
            return result;
        if (conflict) return result = refuseConflict(index, *connection, fn, error);
    }
    return result;
}

// Called from createIndexObject once the index information exists, which is why the pointer is
// used without a test. Errors are recorded under the caller's function code. Each setting is
// applied only if the one before it succeeded.
uint32_t TvxCreateCommand::setCacheSettings(TvxError& error) {
    constexpr uint16_t fn = TVX_FN_CREATE_CREATE_INDEX_OBJECT;
    TvxTextIndexExtendedInformation& index = *ivIndexInformation;
    uint32_t result = index.setCacheColumns(ivCacheColumnList, ivCacheColumnCount, error);
    if (result == 0 && !ivCacheDirectory.empty()) result = index.setCacheDirectory(ivCacheDirectory, error);
    if (result == 0) result = index.setCachePctFree(ivPercentageFree, error);
    if (result == 0) result = index.setMaximumCacheSize(ivMaximumCacheSize, error);
    if (result == 0 && ivResultOrderCount != 0 && !ivResultOrderList.empty())
        result = index.setInitialSortOrder(ivResultOrderList, ivResultOrderCount, error);
    // Key columns can be given only for an index on a view; for any other object the request is
    // refused with 202, naming the table.
    if (result == 0 && ivViewKeyCount != 0 && !ivViewKeyList.empty()) {
        if (!index.indexOnView()) return failLogged(error, 202, fn, 19, {getTableSchema(), getTableName()});
        result = index.setViewKeyColumns(ivViewKeyList, ivViewKeyCount, error);
    }
    return result;
}

// Finds the partitions the new index will lie on and settles its table space. The index
// information must have been built, because its base object decides where the partitions are
// looked up, and they are stored in it at the end.
uint32_t TvxCreateCommand::getNodeInformation(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_GET_NODE_INFORMATION;
    TvxFunctionTrace trace(probeId(fn), result);
    // A working copy, so that ivTablespaceName keeps telling whether the request named a table
    // space until all tests are done.
    std::string tableSpace = ivTablespaceName;
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    TvxTextIndexExtendedInformation* index = getIndexInformation();
    if (index == nullptr)
        return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxIndexInformationMissingText.c_str());
    // For a base table the partitions are those of the table itself, read from the host's catalog.
    // A table space from the request does not change that list; it only has to lie in the same
    // node group.
    if (index->indexOnBaseTable()) {
        TvxXDQCatalog* catalog = nullptr;
        if ((result = connection->getXDQCatalog(catalog, error)) != 0) return result;
        if (catalog == nullptr)
            return result = fail(error, 103, fn, 11, Record::TraceAndLog, TvxParameterMissingText.c_str());
        std::string tableTableSpace, nodeGroup;
        if ((result = catalog->getNodeInfo(index->getBaseSchema(), index->getBaseName(), ivNodeList,
                                           tableTableSpace, nodeGroup, error)) != 0)
            return result;
        if (!ivTablespaceName.empty()) {
            bool inNodeGroup = false;
            if ((result =
                     catalog->isTablespaceInNodeGroup(ivTablespaceName, nodeGroup, inNodeGroup, error)) != 0)
                return result;
            // If the table is in group G1 and the named table space is not, the request ends here
            // with 231, which names the table space, the table and G1.
            if (!inNodeGroup)
                return result = failLogged(error, 231, fn, 11,
                                           {ivTablespaceName, getTableSchema(), getTableName(), nodeGroup});
        } else {
            // With no table space in the request, the index goes to the one that holds the table.
            tableSpace = tableTableSpace;
        }
    } else {
        // A view or a nickname is not looked up through the table's catalog entry, so the
        // partitions are derived from the table space and the index identifier.
        std::string nodeGroup;
        if ((result = TvxUtilities::getNodeInfo(ivIndexIdentifier, tableSpace, *connection, ivNodeList,
                                                nodeGroup, error)) != 0)
            return result;
    }
    // A successful lookup that yields no partition is treated as an internal error, since
    // setNodeInfo would have nothing to store.
    if (ivNodeList.empty())
        return result = fail(error, 103, fn, 9, Record::TraceAndLog, TvxEmptyNodeListText.c_str());
    // An index on a view or nickname, or one with a cache, must lie on a single partition. A
    // cached index whose table is spread over partitions 0 and 1 is refused with 232, whereas one
    // on partition 0 alone passes.
    const bool onePartitionOnly = index->indexOnView() || index->indexOnNickname() || index->isCacheable();
    if (onePartitionOnly && ivNodeList.size() > 1)
        return result = failLogged(error, 232, fn, 33,
                                   {!ivTablespaceName.empty() ? ivTablespaceName : tableSpace});
    // Only now is the table space that was found taken over, so from here on getTablespaceName
    // returns the one in effect.
    if (ivTablespaceName.empty()) ivTablespaceName = tableSpace;
    return result = index->setNodeInfo(ivNodeList, error);
}
