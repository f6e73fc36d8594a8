// An index cache segment opened by its id string: the check of its layout,
// the pointers into it, its names, its numbers and its statement texts.
//
// A reader trusts nothing it has not checked: the layout header's blocks
// must stand in their order inside the mapped bytes (the document
// directory with the entry of the slot count behind it), and every text
// must end inside its block, before any pointer is set.
#include <stdio.h>
#include <string.h>

#include <new>

#include "tvxidxlayout.h"
#include "zol_assert.h"

namespace {

constexpr uint64_t kProbeOpen = 0x1B000620;
const char kModule[] = "tvxidxshm.cpp";

bool aligned4(int64_t offset) { return offset % 4 == 0; }

// Every offset lies in [from, to) and has a zero byte before to.
bool textsEndBefore(const char* base, const int32_t* offsets, int count, int64_t from, int64_t to) {
    for (int i = 0; i < count; ++i) {
        const int64_t at = offsets[i];
        if (at < from || at >= to || memchr(base + at, 0, static_cast<size_t>(to - at)) == nullptr)
            return false;
    }
    return true;
}

// The accessors' precondition: the object opened a segment.
const TvxShmHeaderLayout& layoutOf(const TvxShmHeaderLayout* header) {
    if (header == nullptr) zol__assert("an opened index cache segment", kModule, __LINE__);
    return *header;
}

}  // namespace

bool tvxcache::layoutFits(const void* segment, uint64_t mapped) {
    if (segment == nullptr || mapped < sizeof(TvxShmHeaderLayout)) return false;
    const char* base = static_cast<const char*>(segment);
    const auto* h = static_cast<const TvxShmHeaderLayout*>(segment);
    const int64_t props = h->indexPropsOffset, sql = h->sqlHeaderOffset, types = h->typeInfosOffset;
    const int64_t dataDir = h->dataShmDirOffset, docDir = h->docDirOffset, docSize = h->docDirSize;
    if (props != static_cast<int64_t>(sizeof(TvxShmHeaderLayout)) || !aligned4(sql) || !aligned4(types) ||
        !aligned4(dataDir) || !aligned4(docDir) || h->numTypeInfos < 1 || docSize < 3 ||
        (docSize - 3) % 12 != 0)
        return false;
    if (sql < props + static_cast<int64_t>(sizeof(TvxShmIndexPropsHeader)) ||
        types < sql + static_cast<int64_t>(sizeof(TvxShmSqlHeader)) ||
        dataDir < types + static_cast<int64_t>(sizeof(TvxCLITypeInfo)) * h->numTypeInfos ||
        docDir < dataDir + static_cast<int64_t>(sizeof(TvxShmDataShmDir)) ||
        docDirEnd(static_cast<uint64_t>(docDir), static_cast<uint64_t>(docSize)) > mapped)
        return false;
    const auto* propsHeader = reinterpret_cast<const TvxShmIndexPropsHeader*>(base + props);
    const auto* sqlHeader = reinterpret_cast<const TvxShmSqlHeader*>(base + sql);
    const auto* dataShmDir = reinterpret_cast<const TvxShmDataShmDir*>(base + dataDir);
    return textsEndBefore(base, propsHeader->textOffsets, TVX_SHM_PROPS_TEXTS,
                          props + static_cast<int64_t>(sizeof(TvxShmIndexPropsHeader)), sql) &&
           textsEndBefore(base, sqlHeader->textOffsets, TVX_SQL_TEXTS,
                          sql + static_cast<int64_t>(sizeof(TvxShmSqlHeader)), types) &&
           dataShmDir->numDataShm <= tvxcache::kDataShmSlots;
}

TvxIndexSharedMemory::TvxIndexSharedMemory(const char* idString, TvxError& error)
    : TvxSharedMemory("/dummyname", TVX_SHM_PLAIN),
      ivLayoutHeader(nullptr),
      ivDataShmDir(nullptr),
      ivDocDir(nullptr),
      ivIndexProperties{},
      ivIndexPropsHeader(nullptr),
      ivSqlHeader(nullptr),
      ivTypeInfos(nullptr),
      ivTypeInfoCursor(0),
      ivValuesStatement(nullptr),
      ivDataShm(nullptr),
      ivPrevDataShm(nullptr),
      ivCursorEntry(nullptr),
      ivCursorLengthEnd(nullptr),
      ivCursorData(nullptr),
      ivCursorLength(nullptr),
      ivCursorDocNumber(0),
      ivCursorDataShmIdOffset(0) {
    if (idString == nullptr) return;
    setIdString(idString);
    if (ivErrorState != 0) {
        tvxcache::failWithTrace(error, 103, kProbeOpen, 1, ivErrorState);
        return;
    }
    open();
    if (ivErrorState != 0) {
        tvxcache::failWithTrace(error, 277, kProbeOpen, 2, ivErrorState);
        return;
    }
    if (!tvxcache::layoutFits(ivStartAddress, mappedSize())) {
        close();
        tvxcache::fail(error, 258, kProbeOpen, 1);
        return;
    }
    pointIntoSegment();
    snprintf(ivIndexProperties.nodeNumber, sizeof ivIndexProperties.nodeNumber, "%d",
             static_cast<int>(ivIndexPropsHeader->nodeNumber));
    ivIndexProperties.reserved = static_cast<int16_t>(ivIndexPropsHeader->reserved);
}

TvxIndexSharedMemory::~TvxIndexSharedMemory() {
    delete[] ivValuesStatement;
    delete ivDataShm;
    delete ivPrevDataShm;
    if (ivStartAddress != nullptr) close();
}

void TvxIndexSharedMemory::pointIntoSegment() {
    char* base = static_cast<char*>(ivStartAddress);
    ivLayoutHeader = static_cast<TvxShmHeaderLayout*>(ivStartAddress);
    ivIndexPropsHeader = reinterpret_cast<TvxShmIndexPropsHeader*>(base + ivLayoutHeader->indexPropsOffset);
    ivSqlHeader = reinterpret_cast<TvxShmSqlHeader*>(base + ivLayoutHeader->sqlHeaderOffset);
    ivTypeInfos = reinterpret_cast<TvxCLITypeInfo*>(base + ivLayoutHeader->typeInfosOffset);
    ivDataShmDir = reinterpret_cast<TvxShmDataShmDir*>(base + ivLayoutHeader->dataShmDirOffset);
    ivDocDir = reinterpret_cast<TvxShmDocEntry*>(base + ivLayoutHeader->docDirOffset);
    ivTypeInfoCursor = 0;

    TvxIndexProperties& p = ivIndexProperties;
    const int32_t* texts = ivIndexPropsHeader->textOffsets;
    p.ccsid = static_cast<int16_t>(ivIndexPropsHeader->ccsid);
    p.numberOfColumns = static_cast<uint32_t>(ivLayoutHeader->numTypeInfos);
    p.maxKeyLength = static_cast<uint32_t>(ivIndexPropsHeader->maxKeyLength);
    p.indexIdentifier = base + texts[TVX_SHM_INDEX_IDENTIFIER];
    p.indexDirectory = base + texts[TVX_SHM_INDEX_DIRECTORY];
    p.workDirectory = base + texts[TVX_SHM_WORK_DIRECTORY];
    p.databaseAlias = base + texts[TVX_SHM_DATABASE_ALIAS];
    p.instanceName = base + texts[TVX_SHM_INSTANCE_NAME];
    p.installationPath = base + texts[TVX_SHM_INSTALLATION_PATH];
}

uint32_t TvxIndexSharedMemory::getMaxNumberDocs() const {
    return static_cast<uint32_t>((layoutOf(ivLayoutHeader).docDirSize - 3) / 12);
}

uint32_t TvxIndexSharedMemory::getMyTotalSize() const {
    const TvxShmHeaderLayout& h = layoutOf(ivLayoutHeader);
    return static_cast<uint32_t>(h.docDirOffset) + static_cast<uint32_t>(h.docDirSize);
}

uint32_t TvxIndexSharedMemory::getCacheMaximum() const {
    layoutOf(ivLayoutHeader);
    return ivIndexPropsHeader->cacheMaximum;
}

int64_t TvxIndexSharedMemory::getAllocatedDataSize() const {
    layoutOf(ivLayoutHeader);
    return ivIndexPropsHeader->allocatedDataSize;
}

void TvxIndexSharedMemory::setAllocatedDataSize(int64_t size) {
    layoutOf(ivLayoutHeader);
    ivIndexPropsHeader->allocatedDataSize = size;
}

int64_t TvxIndexSharedMemory::getMaxRemainingDataSize() const {
    const uint32_t slots = getMaxNumberDocs();
    const TvxShmIndexPropsHeader& p = *ivIndexPropsHeader;
    const int64_t documents = p.numberOfDocs;
    const int64_t free = 100 - static_cast<int64_t>(p.cachePctFree);
    const int64_t allocated = p.allocatedDataSize;
    if (documents == 0 || free <= 0) return 0;
    const uint32_t target = static_cast<uint32_t>(documents * 100 / free);
    const int64_t limit = p.maxNeededDataSize * 100 / free;
    if (target <= slots && allocated < limit) return limit - allocated;
    return allocated * static_cast<int64_t>(static_cast<uint32_t>(slots - p.numberOfDocs)) / documents;
}

const TvxCLITypeInfo* TvxIndexSharedMemory::getNextTypeInfo() {
    if (ivTypeInfoCursor + 1 <= static_cast<uint32_t>(layoutOf(ivLayoutHeader).numTypeInfos)) {
        ++ivTypeInfoCursor;
        return ivTypeInfos + (ivTypeInfoCursor - 1);
    }
    ivTypeInfoCursor = 0;
    return nullptr;
}

void TvxIndexSharedMemory::resetTypeInfoPtr() { ivTypeInfoCursor = 0; }

const TvxIndexProperties* TvxIndexSharedMemory::getIndexProperties() const { return &ivIndexProperties; }

std::string TvxIndexSharedMemory::constructIndexShmName(bool temporary, const std::string& cacheDirectory,
                                                        const std::string& databaseAlias, int partition,
                                                        const std::string& indexIdentifier) {
    std::string name;
    if (!temporary) {
        char node[24];
        snprintf(node, sizeof node, "/NODE%4.4u/", static_cast<unsigned>(partition));
        name = cacheDirectory + node;
    }
    return name + databaseAlias + "." + indexIdentifier;
}

char* TvxIndexSharedMemory::constructDataShmName(const char* indexShmName, uint32_t n) {
    if (indexShmName == nullptr || n > tvxcache::kDataShmSlots) return nullptr;
    static const char kInfix[] = ".DATA";
    const size_t length = strlen(indexShmName) + sizeof kInfix + 1;  // the digit and the zero byte
    char* name = new (std::nothrow) char[length];
    if (name != nullptr) snprintf(name, length, "%s%s%u", indexShmName, kInfix, static_cast<unsigned>(n));
    return name;
}

const char* TvxIndexSharedMemory::sqlText(int which) const {
    layoutOf(ivLayoutHeader);
    return static_cast<const char*>(ivStartAddress) + ivSqlHeader->textOffsets[which];
}

const char* TvxIndexSharedMemory::getSelectStatement() const { return sqlText(TVX_SQL_SELECT); }

const char* TvxIndexSharedMemory::getTempTableStatement(int withScore) const {
    return sqlText(withScore != 0 ? TVX_SQL_TEMP_TABLE_SCORE : TVX_SQL_TEMP_TABLE);
}

const char* TvxIndexSharedMemory::getInsertStatement(int withScore) const {
    return sqlText(withScore != 0 ? TVX_SQL_INSERT_SCORE : TVX_SQL_INSERT);
}

const char* TvxIndexSharedMemory::getValuesStatement(int withScore, uint32_t count) {
    delete[] ivValuesStatement;
    ivValuesStatement = nullptr;
    const char* prefix = sqlText(TVX_SQL_VALUES_PREFIX);
    const char* row = sqlText(withScore != 0 ? TVX_SQL_VALUES_ROW_SCORE : TVX_SQL_VALUES_ROW);
    const char* suffix = sqlText(withScore != 0 ? TVX_SQL_VALUES_SUFFIX_SCORE : TVX_SQL_VALUES_SUFFIX);
    const size_t prefixLength = strlen(prefix), rowLength = strlen(row), suffixLength = strlen(suffix);
    const size_t size =
        (prefixLength + 1) + (suffixLength + 1) + static_cast<size_t>(count) * (rowLength + 1);
    char* statement = new (std::nothrow) char[size];
    if (statement == nullptr) return nullptr;
    char* p = statement;
    memcpy(p, prefix, prefixLength);
    p += prefixLength;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) *p++ = ',';
        memcpy(p, row, rowLength);
        p += rowLength;
    }
    memcpy(p, suffix, suffixLength + 1);
    ivValuesStatement = statement;
    return statement;
}

bool TvxIndexSharedMemory::isBelowValuesThreshold(uint32_t count) const {
    layoutOf(ivLayoutHeader);
    return count < ivSqlHeader->valuesThreshold;
}
