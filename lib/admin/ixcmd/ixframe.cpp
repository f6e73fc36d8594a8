// The frame's operations that need no type of index object: the catalog
// object, the partition list, the accessors, the tolerant index check and
// the refusal of an index whose drop did not end.
#include "ixframe.h"

#include "tvxcat.h"

namespace tvxixcmd {

uint32_t catalogOf(TvxCLIConnection& connection, TvxXDQCatalog*& catalog, uint16_t function, uint64_t reason,
                   TvxError& error) {
    if (const uint32_t result = connection.getXDQCatalog(catalog, error); result != 0) return result;
    if (catalog == nullptr)
        return fail(error, 103, function, reason, Record::TraceAndLog, TvxParameterMissingText.c_str());
    return 0;
}

uint32_t createNodeList(TvxCLIConnection* connection, const TvxTextIndexDefinition* index,
                        std::vector<int32_t>& partitions, uint16_t function, const std::string& missing,
                        TvxError& error) {
    // A command built from another received the list from it.
    if (!partitions.empty()) return 0;
    if (connection == nullptr)
        return fail(error, 103, function, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    if (index == nullptr) return fail(error, 103, function, 5, Record::TraceAndLog, missing.c_str());
    TvxXDQCatalog* catalog = nullptr;
    if (const uint32_t result = catalogOf(*connection, catalog, function, 11, error); result != 0)
        return result;
    std::string tableSpace, nodeGroup;
    return catalog->getNodeInfo(index->getEventTableSchema(), index->getEventTableName(), partitions,
                                tableSpace, nodeGroup, error);
}

std::string tableSchemaOf(const TvxTextIndexDefinition* index) {
    return index != nullptr ? index->getTableSchema() : std::string();
}

std::string tableNameOf(const TvxTextIndexDefinition* index) {
    return index != nullptr ? index->getTableName() : std::string();
}

std::string indexIdentifierOf(const TvxTextIndexDefinition* index) {
    return index != nullptr ? index->getIndexIdentifier() : std::string();
}

uint32_t toleratingMissingTable(uint32_t result, TvxError& error) {
    if (result == 0 || error.currentEntry().errorCode != 135) return result;
    error.reset();
    return 0;
}

uint32_t refuseUnfinishedDrop(TvxCLIConnection* connection, const TvxTextIndexDefinition* index,
                              uint16_t function, TvxError& error) {
    if (connection == nullptr || index == nullptr) return 0;
    bool begun = false;
    if (const uint32_t result = index->readDropBegun(*connection, begun, error); result != 0) return result;
    if (!begun) return 0;
    refuse(error, 313, function, 31, {index->getIndexIdentifier()});
    error.trace(true);
    return 1;
}

}  // namespace tvxixcmd
