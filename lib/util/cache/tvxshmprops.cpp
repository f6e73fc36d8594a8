// The properties header of an index cache segment with its seven texts, and
// the type records of the cached columns.
//
//   properties header (88)   the numbers, then seven text offsets
//   texts                    identifier, index directory + "/NODEnnnn",
//                            work directory + "/NODEnnnn", cache directory,
//                            database alias, instance name, installation
//                            path; each zero-terminated, its room's rest zero
//   type records             16 bytes a column, in the description's order
#include <stdio.h>
#include <string.h>

#include "tvxidxlayout.h"
#include "tvxutil.h"

namespace {

constexpr uint64_t kProbeProps = 0x1B000622;
constexpr uint64_t kProbeTypeInfos = 0x1B000623;
constexpr uint32_t kPropsHeaderSize = sizeof(TvxShmIndexPropsHeader);
constexpr uint32_t kDirectoryRoom = 257;  // a directory of 256 characters and its zero byte

// Reads the protected column list of a description through the one access
// the language gives a derived class: a pointer to the member.
struct ColumnListAccess : TvxColumnListDescription {
    static const std::vector<TvxSQLTypeInfo*>& of(const TvxColumnListDescription& description) {
        return description.*(&ColumnListAccess::ivColumns);
    }
};

uint32_t roomFor(const std::string& text, uint32_t fixedRoom) {
    const uint32_t needed = static_cast<uint32_t>(text.size()) + 1;
    return needed > fixedRoom ? needed : fixedRoom;
}

}  // namespace

const std::vector<TvxSQLTypeInfo*>& tvxcache::columnsOf(const TvxColumnListDescription& description) {
    return ColumnListAccess::of(description);
}

TvxShmHeaderIndexProps::TvxShmHeaderIndexProps(const TvxIndexCacheDefinition& definition,
                                               const TvxResultTableDescription& description,
                                               TvxCLIConnection& connection, uint32_t numberOfDocs,
                                               int partition, TvxError& error)
    : ivHeader{}, ivRooms{} {
    ivTexts[TVX_SHM_INDEX_IDENTIFIER] = definition.indexIdentifier;
    ivTexts[TVX_SHM_INDEX_DIRECTORY] = definition.indexDirectory;
    ivTexts[TVX_SHM_WORK_DIRECTORY] = definition.workDirectory;
    ivTexts[TVX_SHM_CACHE_DIRECTORY] = definition.cacheDirectory;
    ivTexts[TVX_SHM_DATABASE_ALIAS] = connection.getDatabaseAlias();
    ivTexts[TVX_SHM_INSTANCE_NAME] = connection.getInstanceName();
    if (TvxUtilities::getDBMInstallationPath(ivTexts[TVX_SHM_INSTALLATION_PATH], error) != 0) return;

    ivHeader.ccsid = definition.ccsid;
    ivHeader.reserved = 0;
    ivHeader.nodeNumber = partition;
    ivHeader.cacheMaximum = static_cast<uint32_t>(definition.cacheMaximum);
    ivHeader.cachePctFree = definition.cachePctFree;
    ivHeader.cacheTemporary = definition.cacheTemporary ? 1 : 0;
    ivHeader.maxKeyLength = definition.maxKeyLength;
    ivHeader.allocatedDataSize = 0;

    char suffix[24];
    snprintf(suffix, sizeof suffix, "/NODE%4.4u", static_cast<unsigned>(partition));
    ivTexts[TVX_SHM_INDEX_DIRECTORY] += suffix;
    ivTexts[TVX_SHM_WORK_DIRECTORY] += suffix;
    // A text longer than its fixed room gets the room it needs: the offsets
    // tell readers where each text stands.
    const uint32_t nodeRoom = static_cast<uint32_t>(strlen(suffix)) + kDirectoryRoom;
    for (int i = 0; i < TVX_SHM_PROPS_TEXTS; ++i) ivRooms[i] = roomFor(ivTexts[i], 0);
    ivRooms[TVX_SHM_INDEX_DIRECTORY] = roomFor(ivTexts[TVX_SHM_INDEX_DIRECTORY], nodeRoom);
    ivRooms[TVX_SHM_WORK_DIRECTORY] = roomFor(ivTexts[TVX_SHM_WORK_DIRECTORY], nodeRoom);
    ivRooms[TVX_SHM_CACHE_DIRECTORY] = roomFor(ivTexts[TVX_SHM_CACHE_DIRECTORY], kDirectoryRoom);

    adjustMaxValues(numberOfDocs, description);
    ivHeader.hasVarLengthColumn = description.hasVariableLength() ? 1 : 0;
    if (description.getState() != 1) {
        // Noted for the trace only: the caller's error object stays as it is.
        TvxError note;
        tvxcache::fail(note, 103, kProbeProps, 1, false);
    }
}

TvxShmHeaderIndexProps::~TvxShmHeaderIndexProps() = default;

uint32_t TvxShmHeaderIndexProps::getSize() const {
    uint32_t size = kPropsHeaderSize;
    for (uint32_t room : ivRooms) size += room;
    return size;
}

int64_t TvxShmHeaderIndexProps::calculateMaxNeededDataSize(
    const TvxResultTableDescription& description) const {
    const uint64_t row = tvxcache::roundUp4(4u * static_cast<uint64_t>(description.getNumberOfColumns()) +
                                            static_cast<uint64_t>(description.getTotalOctetLength()));
    return static_cast<int64_t>(ivHeader.numberOfDocs) * static_cast<int64_t>(row);
}

void TvxShmHeaderIndexProps::adjustMaxValues(uint32_t numberOfDocs,
                                             const TvxResultTableDescription& description) {
    ivHeader.numberOfDocs = numberOfDocs;
    ivHeader.maxNeededDataSize = calculateMaxNeededDataSize(description);
}

// Field by field: the padding in the segment is left as it is.
uint32_t TvxShmHeaderIndexProps::asShm(unsigned char* place, uint32_t offset, TvxError& error) {
    if (place == nullptr) {
        tvxcache::fail(error, 103, kProbeProps, 1);
        return 1;
    }
    uint32_t at = offset + kPropsHeaderSize;
    for (int i = 0; i < TVX_SHM_PROPS_TEXTS; ++i) {
        ivHeader.textOffsets[i] = static_cast<int32_t>(at);
        at += ivRooms[i];
    }
    auto* target = reinterpret_cast<TvxShmIndexPropsHeader*>(place);
    target->ccsid = ivHeader.ccsid;
    target->reserved = ivHeader.reserved;
    target->nodeNumber = ivHeader.nodeNumber;
    target->numberOfDocs = ivHeader.numberOfDocs;
    target->cacheMaximum = ivHeader.cacheMaximum;
    target->cachePctFree = ivHeader.cachePctFree;
    target->cacheTemporary = ivHeader.cacheTemporary;
    target->maxKeyLength = ivHeader.maxKeyLength;
    target->hasVarLengthColumn = ivHeader.hasVarLengthColumn;
    target->maxNeededDataSize = ivHeader.maxNeededDataSize;
    target->allocatedDataSize = ivHeader.allocatedDataSize;
    memcpy(target->textOffsets, ivHeader.textOffsets, sizeof target->textOffsets);
    unsigned char* text = place + kPropsHeaderSize;
    for (int i = 0; i < TVX_SHM_PROPS_TEXTS; ++i) {
        const size_t length = ivTexts[i].size();
        memcpy(text, ivTexts[i].data(), length);
        memset(text + length, 0, ivRooms[i] - length);
        text += ivRooms[i];
    }
    return 0;
}

TvxShmTypeInfos::TvxShmTypeInfos(const TvxResultTableDescription& description,
                                 const std::vector<TvxSQLTypeInfo*>& columns, TvxError& error)
    : ivCursor(nullptr),
      ivDescription(&description),
      ivColumns(&columns),
      ivRecordSize(sizeof(TvxCLITypeInfo)),
      ivCount(static_cast<uint32_t>(description.getNumberOfColumns())) {
    if (ivCount == 0) {
        tvxcache::fail(error, 103, kProbeTypeInfos, 1);
    }
}

TvxShmTypeInfos::~TvxShmTypeInfos() = default;

TvxCLITypeInfo* TvxShmTypeInfos::getNextTypeInfo() { return ivCursor++; }

uint32_t TvxShmTypeInfos::asShm(unsigned char* place, TvxError& error) {
    if (place == nullptr) {
        tvxcache::fail(error, 103, kProbeTypeInfos, 1);
        return 1;
    }
    ivCursor = reinterpret_cast<TvxCLITypeInfo*>(place);
    for (uint32_t i = 0; i < ivCount; ++i) {
        const TvxSQLTypeInfo* column = i < ivColumns->size() ? (*ivColumns)[i] : nullptr;
        if (column == nullptr) {
            tvxcache::fail(error, 103, kProbeTypeInfos, 2);
            return 1;
        }
        if (column->asCLITypeInfo(getNextTypeInfo(), error) != 0) return 1;
    }
    return 0;
}

bool TvxShmTypeInfos::matches(const TvxCLITypeInfo* records) const {
    for (uint32_t i = 0; i < ivCount; ++i) {
        const TvxSQLTypeInfo* column = i < ivColumns->size() ? (*ivColumns)[i] : nullptr;
        if (column == nullptr) return false;
        const TvxCLITypeInfo& want = column->asTvxCLITypeInfo();
        const TvxCLITypeInfo& have = records[i];
        if (have.sqlType != want.sqlType || have.octetLength != want.octetLength ||
            have.columnSize != want.columnSize || have.decimalDigits != want.decimalDigits ||
            have.nullable != want.nullable)
            return false;
    }
    return true;
}
