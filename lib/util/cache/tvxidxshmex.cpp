// Laying out the index cache segment of one index on one partition.
//
// The plan, computed in 64 bits before anything is made:
//   slots      documents x 100 / (100 - cachePctFree), at least 100 (the
//              documents then 100 - cachePctFree), at most 2147483647
//   blocks     28, P = 88 + the text rooms, S = 44 + the statement sizes,
//              T = 16 x columns, 2052, docDirSize = 12 x slots + 3, each
//              taken on a multiple of 4
//   segment    28 + P + S + T + 2064 + docDirSize, at most 1 GiB, and 12
//              bytes more for the entry of the document number equal to
//              the slot count
//
// An existing segment of the name is taken up only when its layout header
// and type records equal the plan and it is large enough: its rows, its
// data segments and their sizes stay, and every hold on them is renewed by
// a release and a hold while this process keeps the segment open, so each
// stays held once. Any other segment of the name goes, with its data
// segments, before a new one is made; rows are never read with a layout
// they were not written for.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "tvxidxlayout.h"
#include "tvxshmhl.h"
#include "zol_assert.h"

namespace {

constexpr uint64_t kProbeLayout = 0x1B000621;
constexpr uint64_t kProbeHolds = 0x1B000625;
const char kModule[] = "tvxidxshmex.cpp";

constexpr uint32_t kLayoutHeader = sizeof(TvxShmHeaderLayout);
constexpr uint32_t kDataShmDir = sizeof(TvxShmDataShmDir);
constexpr uint32_t kPaddingRoom = 12;         // between the blocks, at most 3 after each of four
constexpr uint64_t kMaxSegment = 1073741824;  // 1 GiB
constexpr uint64_t kMaxSlots = 2147483647;
constexpr size_t kIdStringRoom = 255;
// The longest data segment name adds this to the index segment's name, and
// an id string one letter to a name.
const char kLongestDataSuffix[] = ".DATA7";

}  // namespace

using tvxcache::fail;
using tvxcache::failWithTrace;

TvxIndexSharedMemoryEx::TvxIndexSharedMemoryEx(const TvxIndexCacheDefinition& definition,
                                               TvxCLIConnection& connection, uint32_t numberOfDocs,
                                               int partition, TvxError& error)
    : TvxIndexSharedMemory(nullptr, error),
      ivNumberOfDocs(numberOfDocs),
      ivAllocPtr(nullptr),
      ivResultTableDescription(definition.resultTable),
      ivIndexPropsBuilder(nullptr),
      ivColumns(nullptr),
      ivSqlBuilder(nullptr),
      ivTypeInfosBuilder(nullptr),
      ivSizes{},
      ivCreated(false) {
    if (ivResultTableDescription == nullptr) zol__assert("a result table description", kModule, __LINE__);
    try {
        ivColumns = &tvxcache::columnsOf(*ivResultTableDescription);
        ivIndexPropsBuilder = new TvxShmHeaderIndexProps(definition, *ivResultTableDescription, connection,
                                                         numberOfDocs, partition, error);
        ivSqlBuilder = new TvxShmHeaderSql(*ivColumns, error);
        ivTypeInfosBuilder = new TvxShmTypeInfos(*ivResultTableDescription, *ivColumns, error);
    } catch (const std::bad_alloc&) {
        fail(error, 105, kProbeLayout, 1);
        return;
    }
    if (error.status() != TVX_ERROR_NONE) return;
    if (!planSizes(definition.cachePctFree, error)) return;

    const std::string name =
        constructIndexShmName(definition.cacheTemporary, ivIndexPropsBuilder->text(TVX_SHM_CACHE_DIRECTORY),
                              ivIndexPropsBuilder->text(TVX_SHM_DATABASE_ALIAS), partition,
                              ivIndexPropsBuilder->text(TVX_SHM_INDEX_IDENTIFIER));
    if (1 + name.size() + strlen(kLongestDataSuffix) > kIdStringRoom) {
        failWithTrace(error, 103, kProbeLayout, 12, static_cast<uint32_t>(name.size()));
        return;
    }
    ivFileMapped = !definition.cacheTemporary;
    setName(name.c_str());
    if (ivErrorState != 0) {
        failWithTrace(error, 277, kProbeLayout, 2, ivErrorState);
        return;
    }
    if (ivFileMapped && !makePartitionDirectory(definition, partition, error)) return;

    bool reused = false;
    if (!openOrCreate(plannedLayout(), reused, error)) return;
    if (!writeHeaders(reused, error)) return;
    requestHolds(reused, error);
}

TvxIndexSharedMemoryEx::~TvxIndexSharedMemoryEx() {
    delete ivIndexPropsBuilder;
    delete ivSqlBuilder;
    delete ivTypeInfosBuilder;
}

unsigned char* TvxIndexSharedMemoryEx::allocShmAligned(uint32_t size) {
    unsigned char* block = ivAllocPtr;
    ivAllocPtr += tvxcache::roundUp4(size);
    return block;
}

bool TvxIndexSharedMemoryEx::planSizes(int32_t cachePctFree, TvxError& error) {
    if (cachePctFree < 0 || cachePctFree > 99) {
        fail(error, 103, kProbeLayout, 2);
        return false;
    }
    const uint64_t free = 100 - static_cast<uint64_t>(cachePctFree);
    uint64_t slots = static_cast<uint64_t>(ivNumberOfDocs) * 100 / free;
    if (slots < 100) {
        slots = 100;
        ivNumberOfDocs = static_cast<uint32_t>(free);
        ivIndexPropsBuilder->adjustMaxValues(ivNumberOfDocs, *ivResultTableDescription);
    }
    if (slots > kMaxSlots) {
        fail(error, 103, kProbeLayout, 2);
        return false;
    }
    const uint64_t docDir = 12 * slots + 3;
    const uint64_t props = ivIndexPropsBuilder->getSize();
    const uint64_t sql = ivSqlBuilder->getSize();
    const uint64_t types = ivTypeInfosBuilder->getSize();
    const uint64_t fixed = kLayoutHeader + props + sql + types + kDataShmDir + kPaddingRoom;
    if (fixed + docDir > kMaxSegment) {
        fail(error, 282, kProbeLayout, 1, false);
        return false;
    }
    ivSizes = Sizes{kLayoutHeader,
                    static_cast<uint32_t>(props),
                    static_cast<uint32_t>(sql),
                    static_cast<uint32_t>(types),
                    static_cast<uint32_t>(fixed),
                    kDataShmDir,
                    static_cast<uint32_t>(docDir)};
    return true;
}

// The offsets that allocShmAligned gives the blocks from the segment start.
TvxShmHeaderLayout TvxIndexSharedMemoryEx::plannedLayout() const {
    TvxShmHeaderLayout layout{};
    uint64_t at = tvxcache::roundUp4(ivSizes.layoutHeader);
    layout.indexPropsOffset = static_cast<int32_t>(at);
    at += tvxcache::roundUp4(ivSizes.indexProps);
    layout.sqlHeaderOffset = static_cast<int32_t>(at);
    at += tvxcache::roundUp4(ivSizes.sqlHeader);
    layout.numTypeInfos = static_cast<int32_t>(ivTypeInfosBuilder->getNumTypeInfos());
    layout.typeInfosOffset = static_cast<int32_t>(at);
    at += tvxcache::roundUp4(ivSizes.typeInfos);
    layout.dataShmDirOffset = static_cast<int32_t>(at);
    at += tvxcache::roundUp4(ivSizes.dataShmDir);
    layout.docDirOffset = static_cast<int32_t>(at);
    layout.docDirSize = static_cast<int32_t>(ivSizes.docDir);
    return layout;
}

uint64_t TvxIndexSharedMemoryEx::segmentSize() const {
    return static_cast<uint64_t>(ivSizes.fixedPart) + ivSizes.docDir + sizeof(TvxShmDocEntry);
}

// "<cache directory>/NODEnnnn": made owner-only, or one of this account's
// own, never a link, that nobody else may write.
bool TvxIndexSharedMemoryEx::makePartitionDirectory(const TvxIndexCacheDefinition& definition, int partition,
                                                    TvxError& error) {
    char node[24];
    snprintf(node, sizeof node, "/NODE%4.4u", static_cast<unsigned>(partition));
    const std::string directory = definition.cacheDirectory + node;
    if (mkdir(directory.c_str(), S_IRWXU) == 0) return true;
    int code = errno;
    struct stat st {};
    if (code == EEXIST) {
        if (lstat(directory.c_str(), &st) != 0)
            code = errno;
        else if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            code = EPERM;
        else if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 ||
                 chmod(directory.c_str(), st.st_mode & 07755 & ~(S_IWGRP | S_IWOTH)) == 0)
            return true;
        else
            code = errno;
    }
    failWithTrace(error, 283, kProbeLayout, 3, static_cast<uint32_t>(code));
    return false;
}

bool TvxIndexSharedMemoryEx::openOrCreate(const TvxShmHeaderLayout& planned, bool& reused, TvxError& error) {
    reused = false;
    open();
    if (ivErrorState == 0) {
        if (sameLayout(planned)) {
            reused = true;
            return true;
        }
        destroyExisting();
    }
    create(static_cast<int32_t>(segmentSize()));
    if (ivErrorState == 0 && ivFileMapped && chmod(ivName, S_IRUSR | S_IWUSR) != 0) {
        const uint32_t code = static_cast<uint32_t>(errno);
        close();
        unlink(ivName);
        failWithTrace(error, 283, kProbeLayout, 2, code);
        return false;
    }
    if (ivErrorState != 0) {
        failWithTrace(error, 283, kProbeLayout, 2, ivErrorState);
        return false;
    }
    ivCreated = true;
    return true;
}

bool TvxIndexSharedMemoryEx::sameLayout(const TvxShmHeaderLayout& planned) const {
    if (mappedSize() < segmentSize() || !tvxcache::layoutFits(ivStartAddress, mappedSize())) return false;
    const auto* existing = static_cast<const TvxShmHeaderLayout*>(ivStartAddress);
    return memcmp(existing, &planned, sizeof planned) == 0 &&
           ivTypeInfosBuilder->matches(reinterpret_cast<const TvxCLITypeInfo*>(
               static_cast<const char*>(ivStartAddress) + existing->typeInfosOffset));
}

// The holder lets go of the segment and of every data segment its name can
// have; this process closes the segment, and a persistent cache's files are
// deleted. A release of a name the holder does not keep changes nothing.
void TvxIndexSharedMemoryEx::destroyExisting() {
    TvxShmHoldRequester holder(ivIndexPropsBuilder->text(TVX_SHM_INSTANCE_NAME).c_str());
    holder.requestMemRelease(ivName);
    for (uint32_t i = 0; i <= tvxcache::kDataShmSlots; ++i) {
        char* dataName = constructDataShmName(ivName, i);
        if (dataName == nullptr) continue;
        holder.requestMemRelease(dataName);
        if (ivFileMapped) unlink(dataName);
        delete[] dataName;
    }
    close();
    if (ivFileMapped) unlink(ivName);
}

bool TvxIndexSharedMemoryEx::writeHeaders(bool reused, TvxError& error) {
    unsigned char* base = static_cast<unsigned char*>(ivStartAddress);
    ivAllocPtr = base;
    auto* layout = reinterpret_cast<TvxShmHeaderLayout*>(allocShmAligned(ivSizes.layoutHeader));
    unsigned char* props = allocShmAligned(ivSizes.indexProps);
    unsigned char* sql = allocShmAligned(ivSizes.sqlHeader);
    unsigned char* types = allocShmAligned(ivSizes.typeInfos);
    unsigned char* dataDir = allocShmAligned(ivSizes.dataShmDir);
    unsigned char* docDir = allocShmAligned(ivSizes.docDir);
    auto offsetOf = [base](const unsigned char* block) { return static_cast<int32_t>(block - base); };

    if (reused)
        ivIndexPropsBuilder->keepAllocatedDataSize(
            reinterpret_cast<const TvxShmIndexPropsHeader*>(base + kLayoutHeader)->allocatedDataSize);
    layout->indexPropsOffset = offsetOf(props);
    layout->sqlHeaderOffset = offsetOf(sql);
    layout->numTypeInfos = static_cast<int32_t>(ivTypeInfosBuilder->getNumTypeInfos());
    layout->typeInfosOffset = offsetOf(types);
    layout->dataShmDirOffset = offsetOf(dataDir);
    layout->docDirOffset = offsetOf(docDir);
    layout->docDirSize = static_cast<int32_t>(ivSizes.docDir);

    if (ivIndexPropsBuilder->asShm(props, static_cast<uint32_t>(offsetOf(props)), error) != 0 ||
        ivSqlBuilder->asShm(sql, static_cast<uint32_t>(offsetOf(sql)), error) != 0 ||
        ivTypeInfosBuilder->asShm(types, error) != 0)
        return false;
    if (!reused) memset(dataDir, 0, ivSizes.dataShmDir);
    pointIntoSegment();
    return true;
}

// The index segment, and on a segment taken up again each of its data
// segments, opened here for the time of the renewal: a temporary segment
// that nobody held open would be gone between the release and the hold.
bool TvxIndexSharedMemoryEx::requestHolds(bool reused, TvxError& error) {
    TvxShmHoldRequester holder(ivIndexPropsBuilder->text(TVX_SHM_INSTANCE_NAME).c_str());
    if (reused) holder.requestMemRelease(ivName);
    if (holder.requestMemHold(ivName, ivFileMapped) != 0) {
        fail(error, 103, kProbeHolds, 3, false);
        return false;
    }
    if (!reused) return true;
    for (uint32_t i = 0; i < ivDataShmDir->numDataShm; ++i) {
        char* dataName = constructDataShmName(ivName, i);
        bool held = false;
        if (dataName != nullptr) {
            TvxSharedMemory segment(dataName, ivFileMapped ? TVX_SHM_MAPPED : TVX_SHM_PLAIN);
            if (segment.ivErrorState == 0) segment.open();
            if (segment.ivErrorState == 0) {
                held = holder.requestMemRelease(dataName) == 0 &&
                       holder.requestMemHold(dataName, ivFileMapped) == 0;
                segment.close();
            }
            delete[] dataName;
        }
        if (!held) {
            fail(error, 103, kProbeHolds, 4, false);
            return false;
        }
    }
    return true;
}
