/* TvxMigrationIndexInformation: the catalog record of one text index as the
 * 8.1 step renews it: the extended information read by the index
 * identifier, completed by the partitions of the index's event table, read
 * from the host catalog (which the record read by identifier leaves out).
 *
 * The constructor reports through the caller's error object only: it reads
 * the record, and only when the error object is still clean the partitions
 * (readNodeInformation). A failure leaves the partition count and first
 * partition as the base sets them, and the caller uses the object for no
 * write. The partitions read are kept, ascending without duplicates, so
 * that the persistent cache of every one of them can be found. */
#ifndef TVXMIGIDX_H
#define TVXMIGIDX_H

#include <cstdint>
#include <string>
#include <vector>

#include "tvxcache.h"
#include "tvxixex.h"

class TvxMigrationIndexInformation : public TvxTextIndexExtendedInformation {
public:
    TvxMigrationIndexInformation(const std::string& identifier, TvxCLIConnection& connection,
                                 TvxError& error);
    ~TvxMigrationIndexInformation() override;

    /* The partitions of the event table through the connection's host
     * catalog: the partition count and the lowest partition into the
     * record. 1 with nothing done without a connection or an error object,
     * or with an error object that holds an error; 103 reason 11 ("mandatory
     * parameter missing") without a catalog object; else the catalog's
     * answer (135 reason 1 for a table it does not know). */
    virtual uint32_t readNodeInformation(TvxCLIConnection* connection, TvxError* error);
    /* The empty text. */
    virtual const std::string& getEmptyText();

    /* The partitions read, ascending; empty before a successful read. */
    const std::vector<int32_t>& getPartitions() const { return ivPartitions; }
    /* Cacheable, with a cache directory that is not NULL. */
    bool hasPersistentCache() const { return isCacheable() && !CACHEDIRECTORY.isNull(); }
    /* What the cache's file removal reads of the record. */
    TvxIndexCacheDefinition cacheDefinition() const;

private:
    std::vector<int32_t> ivPartitions;
};

#endif
