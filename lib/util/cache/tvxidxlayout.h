// What the two classes of the index cache segment share (tvxcache.h draws
// the segment): the check of a mapped segment's layout, and the builders of
// its blocks. Each builder collects its block's values and texts once, says
// how many bytes the block takes, and writes it at a place of the segment
// with its text offsets counted from the segment's start; only the creator,
// TvxIndexSharedMemoryEx, uses them.
#ifndef LIB_UTIL_CACHE_TVXIDXLAYOUT_H
#define LIB_UTIL_CACHE_TVXIDXLAYOUT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tvxcache.h"
#include "tvxcolumns.h"

namespace tvxcache {

// The columns of a description in its order (the list is the description's
// protected member; the builders only read it).
const std::vector<TvxSQLTypeInfo*>& columnsOf(const TvxColumnListDescription& description);

// The slots of the data-segment directory; constructDataShmName names one
// more, n = kDataShmSlots.
constexpr uint32_t kDataShmSlots = 8;

// Sets the error and traces it, with the diagnostic log unless log is false.
inline void fail(TvxError& error, int code, uint64_t probe, uint64_t reason, bool log = true) {
    error.setTvxError(code, probe, reason);
    error.trace(log);
}

// The same with one number (a status or a system code) as trace data.
inline void failWithTrace(TvxError& error, int code, uint64_t probe, uint64_t reason, uint32_t trace) {
    error.setTvxError(code, probe, reason);
    error.addTrace(static_cast<int32_t>(trace));
    error.trace(true);
}

// A number rounded up to a multiple of 4.
inline uint64_t roundUp4(uint64_t value) { return (value + 3u) & ~uint64_t{3}; }

// The bytes of the segment that a document directory of docDirSize bytes
// at docDirOffset takes, with the entry of the document number equal to the
// slot count behind it.
inline uint64_t docDirEnd(uint64_t docDirOffset, uint64_t docDirSize) {
    return docDirOffset + docDirSize - 3 + sizeof(TvxShmDocEntry);
}

// The free room of a cache in KiB: its maximum less the data used (the
// data segments' bytes less what the last one has left) and the index
// segment, each in whole KiB; from 0 to 2147483647.
inline uint32_t freeKiB(uint32_t maximumMiB, int64_t allocated, int64_t remaining, uint32_t indexSegment) {
    const int64_t free = static_cast<int64_t>(maximumMiB) * 1024 - (allocated - remaining) / 1024 -
                         static_cast<int64_t>(indexSegment) / 1024;
    if (free < 0) return 0;
    return free > 2147483647 ? 2147483647u : static_cast<uint32_t>(free);
}

// The layout header of a mapped segment of `mapped` bytes describes blocks
// in their order, on multiples of 4, inside the segment, with every text
// ending inside its block and at most 8 data segments: only then may its
// offsets be followed.
bool layoutFits(const void* segment, uint64_t mapped);

}  // namespace tvxcache

// The properties header and its seven texts. Texts 2 and 3 carry
// "/NODEnnnn" of the partition and have room for a directory of 256
// characters, text 4 room 257, whatever their length; the others their
// length and a zero byte.
class TvxShmHeaderIndexProps {
public:
    // A failure of the installation path is left in the error object and
    // leaves every room 0.
    TvxShmHeaderIndexProps(const TvxIndexCacheDefinition& definition,
                           const TvxResultTableDescription& description, TvxCLIConnection& connection,
                           uint32_t numberOfDocs, int partition, TvxError& error);
    virtual ~TvxShmHeaderIndexProps();
    TvxShmHeaderIndexProps(const TvxShmHeaderIndexProps&) = delete;
    TvxShmHeaderIndexProps& operator=(const TvxShmHeaderIndexProps&) = delete;

    // 88 and the seven rooms.
    uint32_t getSize() const;
    // numberOfDocs rows of 4 bytes a column and the columns' octet lengths,
    // rounded up to a multiple of 4.
    int64_t calculateMaxNeededDataSize(const TvxResultTableDescription& description) const;
    void adjustMaxValues(uint32_t numberOfDocs, const TvxResultTableDescription& description);
    // 0, or 1 with 103 reason 1 for a null place.
    uint32_t asShm(unsigned char* place, uint32_t offset, TvxError& error);

    const TvxShmIndexPropsHeader& header() const { return ivHeader; }
    void keepAllocatedDataSize(int64_t size) { ivHeader.allocatedDataSize = size; }
    const std::string& text(TvxShmPropsText which) const { return ivTexts[which]; }

private:
    TvxShmIndexPropsHeader ivHeader;
    std::string ivTexts[TVX_SHM_PROPS_TEXTS];
    uint32_t ivRooms[TVX_SHM_PROPS_TEXTS];
};

// The SQL header: the ten statement texts of the cached columns and the
// VALUES threshold (tvxcache.h).
class TvxShmHeaderSql {
public:
    // 103 reason 1 for a null column (the copying ends there), 103 reason 2
    // for a column without a type definition (left out), 103 reason 3 when
    // building fails; the texts built before the failure stay.
    TvxShmHeaderSql(const std::vector<TvxSQLTypeInfo*>& columns, TvxError& error);
    virtual ~TvxShmHeaderSql();
    TvxShmHeaderSql(const TvxShmHeaderSql&) = delete;
    TvxShmHeaderSql& operator=(const TvxShmHeaderSql&) = delete;

    // 44 and the ten texts with their zero bytes.
    uint32_t getSize() const;
    // 0, or 1 with 103 reason 1 for a null place.
    uint32_t asShm(unsigned char* place, uint32_t offset, TvxError& error);

    const std::string& text(TvxShmSqlText which) const { return ivTexts[which]; }
    uint32_t valuesThreshold() const { return ivHeader.valuesThreshold; }

private:
    void build(const std::vector<TvxSQLTypeInfo*>& columns, TvxError& error);

    TvxShmSqlHeader ivHeader;
    std::vector<std::string> ivTypeDefinitions;
    std::vector<std::string> ivColumnNames;
    std::string ivTexts[TVX_SQL_TEXTS];
    uint32_t ivSizes[TVX_SQL_TEXTS];
};

// The type records of the cached columns, in the description's order.
class TvxShmTypeInfos {
public:
    // 103 reason 1 for a description without columns; the object stays
    // usable.
    TvxShmTypeInfos(const TvxResultTableDescription& description, const std::vector<TvxSQLTypeInfo*>& columns,
                    TvxError& error);
    virtual ~TvxShmTypeInfos();
    TvxShmTypeInfos(const TvxShmTypeInfos&) = delete;
    TvxShmTypeInfos& operator=(const TvxShmTypeInfos&) = delete;

    uint32_t getNumTypeInfos() const { return ivCount; }
    uint32_t getSize() const { return ivRecordSize * ivCount; }
    // 0, or 1 with 103 reason 1 for a null place, 103 reason 2 for a
    // missing column, or the failure of asCLITypeInfo.
    uint32_t asShm(unsigned char* place, TvxError& error);
    // The records at place say what the columns' records would.
    bool matches(const TvxCLITypeInfo* records) const;

protected:
    TvxCLITypeInfo* getNextTypeInfo();

    TvxCLITypeInfo* ivCursor;
    const TvxResultTableDescription* ivDescription;
    const std::vector<TvxSQLTypeInfo*>* ivColumns;
    uint32_t ivRecordSize;
    uint32_t ivCount;
};

#endif
