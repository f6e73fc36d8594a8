// TvxMigrationIndexInformation (tvxmigidx.h).
#include "tvxmigidx.h"

#include "tvxcat.h"
#include "tvxmigfail.h"
#include "tvxmigstep.h"

namespace {

using namespace tvxmigstep;

const std::string& missingParameterText() {
    static const std::string* const text = new std::string("mandatory parameter missing");
    return *text;
}

}  // namespace

// The base constructor reads the record first, because the partition lookup needs the event
// table's schema and name from it. The virtual call made here runs this class's own
// readNodeInformation, not an override in a derived class.
TvxMigrationIndexInformation::TvxMigrationIndexInformation(const std::string& identifier,
                                                           TvxCLIConnection& connection, TvxError& error)
    : TvxTextIndexExtendedInformation(identifier, connection, error) {
    if (!holdsError(error)) readNodeInformation(&connection, &error);
}

TvxMigrationIndexInformation::~TvxMigrationIndexInformation() = default;

const std::string& TvxMigrationIndexInformation::getEmptyText() {
    static const std::string* const text = new std::string();
    return *text;
}

uint32_t TvxMigrationIndexInformation::readNodeInformation(TvxCLIConnection* connection, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kReadNodeInformation), rc);
    // An error already held is left as it is, so the first failure remains the one reported.
    if (connection == nullptr || error == nullptr || holdsError(*error)) return rc;
    TvxXDQCatalog* catalog = nullptr;
    if ((rc = connection->getXDQCatalog(catalog, *error)) != 0) return rc;
    // A lookup can return 0 and still give no catalog object, so this case sets its own error.
    if (catalog == nullptr) {
        error->setTvxError(103, tvxmig::probe(kReadNodeInformation), 11);
        error->addTrace(missingParameterText());
        error->trace(true);
        return rc = 1;
    }
    // The results go into locals first, so a failed lookup can't leave the record half changed.
    std::vector<int32_t> partitions;
    std::string tableSpace, nodeGroup;
    rc = catalog->getNodeInfo(getEventTableSchema(), getEventTableName(), partitions, tableSpace, nodeGroup,
                              *error);
    // An empty list with rc 0 is still a success, but the record keeps its earlier values. For
    // partitions 0, 2 and 5 the count becomes 3 and the first node 0; front() is the lowest only
    // because the list is ascending.
    if (rc == 0 && !partitions.empty()) {
        ivPartitions = partitions;
        ivNumberOfNodes = static_cast<int>(partitions.size());
        ivFirstNode = partitions.front();
    }
    return rc;
}

TvxIndexCacheDefinition TvxMigrationIndexInformation::cacheDefinition() const {
    TvxIndexCacheDefinition cache;
    cache.indexIdentifier = getIndexIdentifier();
    cache.indexDirectory = getIndexDirectory();
    cache.workDirectory = getWorkDirectory();
    cache.cacheDirectory = getCacheDirectory();
    // Decided by the column's NULL state, not by an empty directory text, the same test that
    // hasPersistentCache uses.
    cache.cacheTemporary = CACHEDIRECTORY.isNull();
    cache.ccsid = getCCSID();
    cache.cacheMaximum = getMaximumCacheSize();
    cache.cachePctFree = getCachePctFree();
    cache.maxKeyLength = getMaximumKeyLength();
    cache.indexSchema = getIndexSchema();
    cache.indexName = getIndexName();
    return cache;
}
