// The document-map query exports: names for the numbers of a search's
// hits, the name size and the highest number of an index.
#define DUV_SOURCE "duv_api/duv_int_api_docmap"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <type_traits>

#include "duv_api_index_internal.h"
#include "duv_commitmarker.h"
#include "duv_context.h"
#include "duv_docmapdel.h"
#include "duv_docmapdex.h"
#include "duv_docmapdix.h"
#include "duv_docnamemapping.h"
#include "duv_frame.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"
#include "duv_namemapmigration.h"
#include "zol_conui.h"

namespace {

// The mapping takes at most this many numbers a call.
const uint64_t s_ullChunk = UINT64_C(1) << 31;

}  // namespace

// Name i goes to its own slot at pbNames + i * usSlot, where usSlot is the index's maximum name
// length, so the caller's buffer needs ullCount * usSlot bytes. With 16-byte slots the fourth name
// starts at byte 48.
DuvEnReturnCode duvDocMapObtainDocumentIds(DuvTyIndexSearchHandle hIndexSearch, uint64_t ullCount,
                                           const DuvTyDocumentNumber* ptyNumbers, uint16_t* pusLengths,
                                           uint8_t* pbNames, DuvTyFlag fAscending) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    clTrace.w64("size", ullCount);
    clTrace.flag("ascending", fAscending);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        DuvClIndex* pclIndex = hIndexSearch->getIndex();
        const DuvClIndexConfig& clConfig = *pclIndex->getConfig();
        if (pbNames == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (ptyNumbers == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // Lengths may be left out only where document IDs have a fixed size, since each name then
        // fills its slot and there is nothing to report.
        if (pusLengths == nullptr && !clConfig.getDocumentIdSizeIsFix())
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // A count of zero succeeds without touching the mapping, but only after the pointer
        // checks, so a null array is refused even then.
        if (ullCount == 0) return;
        DuvClDocNameMapping& clMapping = *pclIndex->getDocNameMapping();
        const uint16_t usSlot = clConfig.getMaxDocumentIdLength();
        // The block accessor that the map holds tells the layout: a Seq block means names of
        // varying length, otherwise the fixed-size path is taken.
        const bool fSeq = clMapping.getDix().getBlockSeq() != nullptr;
        // Names, numbers and lengths advance together by ullDone. For 5,000,000,000 numbers the
        // parts are 2,147,483,648, again 2,147,483,648 and then 705,032,704, each of which fits
        // the 32-bit ulPart.
        for (uint64_t ullDone = 0; ullDone < ullCount; ullDone += s_ullChunk) {
            const uint32_t ulPart =
                static_cast<uint32_t>(ullCount - ullDone < s_ullChunk ? ullCount - ullDone : s_ullChunk);
            uint8_t* pbSlots = pbNames + ullDone * usSlot;
            if (fSeq)
                clMapping.obtainDocumentIdsSeq(ulPart, usSlot, ptyNumbers + ullDone, pusLengths + ullDone,
                                               pbSlots, fAscending != 0);
            else
                clMapping.obtainDocumentIdsFix(ulPart, usSlot, ptyNumbers + ullDone, nullptr, pbSlots,
                                               fAscending != 0);
        }
    });
}

// The size returned here is the slot width that duvDocMapObtainDocumentIds uses, so callers can
// work out their name buffer from it.
DuvEnReturnCode duvGetMaxDocNameSize(DuvTyIndexSearchHandle hIndexSearch, uint16_t* pusSize) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pusSize == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *pusSize = hIndexSearch->getIndex()->getConfig()->getMaxDocumentIdLength();
    });
}

// The number comes from the data control record alone; no data block is read for it.
DuvEnReturnCode duvGetMaxDocNumber(DuvTyIndexHandle hIndex, DuvTyDocumentNumber* ptyNumber) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexHandle", hIndex);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (ptyNumber == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // A map of its own: the index's mapping may be in an update.
        DuvTyOwned<DuvClDocMapDix> dix = duvMakeOwned<DuvClDocMapDix>(hIndex->getIdentity());
        const DuvClIndexConfig& clConfig = *hIndex->getConfig();
        dix->setNameSize(clConfig.getMaxDocumentIdLength(), clConfig.getDocumentIdSizeIsFix());
        // openFiles reports through this flag whether the map's files are there. It is tested only
        // after closeFiles, so a refusal does not return with the files still open.
        uint8_t fExists = 1;
        dix->openFiles(fExists);
        // The number is taken before the files are closed and reaches the caller only after the
        // existence check, so a missing index leaves *ptyNumber unchanged.
        const DuvTyDocumentNumber tyHighest = dix->getDataCtlRecord().tyHighestDocNumber;
        dix->closeFiles();
        if (!fExists) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Index_not_found);
        *ptyNumber = tyHighest;
    });
}

// ---------------------------------------------------------------- map displays

namespace {

const char s_szOutOfRange[] = "Requested block number is out of index range";

// Numbers print as their low 32 bits, unsigned.
unsigned int low32(uint64_t ullValue) { return static_cast<unsigned int>(static_cast<uint32_t>(ullValue)); }

// The bytes up to the first zero byte, at most ulLength of them.
uint64_t textLength(const uint8_t* pbName, uint64_t ulLength) {
    // For the five bytes 'a', 'b', 'c', 0, 0 the result is 3. A name that fills its whole size has
    // no zero byte, so the search finds nothing and ulLength itself is the length.
    const void* pvZero = memchr(pbName, 0, static_cast<size_t>(ulLength));
    return pvZero != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(pvZero) - pbName) : ulLength;
}

// The hex form, on standard output beside the console's lines.
void printHex(const char* pszLabel, const uint8_t* pbName, uint64_t ullLength) {
    printf(" %s ", pszLabel);
    // The bytes are unsigned, so a value of 0x80 or more still prints as two digits: 0xe4 gives
    // "e4 ", with no sign extension.
    for (uint64_t i = 0; i < ullLength; ++i) printf("%02x ", pbName[i]);
    printf(" \n");
}

// The two forms differ on padded names: hex shows all usLength bytes, zero padding included, while
// text ends at the first zero byte.
void printName(const ZolClConsoleUI& console, const uint8_t* pbName, uint16_t usLength, bool fHex) {
    if (fHex)
        printHex("DocName = ", pbName, usLength);
    else
        console.format("DocName =", reinterpret_cast<const char*>(pbName), textLength(pbName, usLength));
}

// The entries of the accessor's block, up to the first empty number slot.
void printBlockEntries(const ZolClConsoleUI& console, DuvClDocMapBlockSeq& clBlock, bool fHex) {
    // Entries of this layout differ in length, so they can only be reached by walking from the
    // start, and each one supplies its own name length.
    for (clBlock.rewind(); clBlock.hasEntry(); clBlock.next()) {
        console.format("DocNr = ", low32(clBlock.getNumber()));
        printName(console, clBlock.getName(), clBlock.getNameLength(), fHex);
    }
}

void printBlockEntries(const ZolClConsoleUI& console, DuvClDocMapBlockFix& clBlock, bool fHex) {
    // Slots fill from the front and number 0 marks an unused one. A block with room for 100
    // entries and 37 in use stops at i = 37; a full block stops at getCount(), before reading past
    // its end.
    for (uint32_t i = 0; i < clBlock.getCount() && clBlock.getNumberAt(i) != 0; ++i) {
        console.format("DocNr = ", low32(clBlock.getNumberAt(i)));
        printName(console, clBlock.getNameAt(i), clBlock.getNameSize(), fHex);
    }
}

void printBlock(const ZolClConsoleUI& console, DuvClDocMapFiles& clMap, uint32_t ulBlock, bool fHex) {
    console.format("\n Current block number is ", low32(ulBlock));
    // Data blocks count from 1, so block 0 gets its heading line but no read. Only a request for a
    // single block can pass 0 here.
    if (ulBlock == 0) return;
    // The read must come first: the accessor fetched below shows whichever block was read last.
    clMap.readDataBlock(ulBlock);
    if (clMap.getBlockSeq() != nullptr)
        printBlockEntries(console, *clMap.getBlockSeq(), fHex);
    else
        printBlockEntries(console, *clMap.getBlockFix(), fHex);
}

// Bytes from the memory manager: index entries read whole, a name buffer.
struct BytesFree {
    // This memory comes from the library's own allocator, so it has to go back through that and
    // not through delete. The unique_ptr does not call this for a null pointer.
    void operator()(uint8_t* pb) const { ZolClMemoryManager::free(pb); }
};
using DuvTyBytes = std::unique_ptr<uint8_t, BytesFree>;

// What differs between the two maps: the count of documents and the
// index entries.
struct DexDisplay {
    using Map = DuvClDocMapDex;
    // This map hands its count out through a parameter, whereas DixDisplay reads it from the index
    // control record; displayMap sees the same function for both.
    static uint64_t documents(Map& clMap) {
        uint64_t ullCount = 0;
        clMap.obtainNumberOfDocuments(ullCount);
        return ullCount;
    }
    // An entry is a four-byte block number followed by the highest name in that block. The name's
    // length depends on the index, so there is no struct for it and the walk steps by the entry
    // size the map reports.
    static void printEntries(const ZolClConsoleUI& console, Map& clMap, bool fHex) {
        const uint16_t usEntry = clMap.getIndexEntrySize();
        const uint16_t usName = clMap.getMaxDocumentIDLength();
        const DuvTyBytes entries(clMap.readIndexEntries(usEntry));
        if (entries == nullptr) return;
        // The loop has no count to go by. It relies on an entry with block number 0 standing after
        // the last real one.
        for (const uint8_t* pb = entries.get();; pb += usEntry) {
            // The number is stored low byte first: 2c 01 00 00 gives 300. Putting it together byte
            // by byte needs no alignment, and the casts keep a high top byte from being shifted
            // into the sign bit of an int.
            const uint32_t ulBlock = static_cast<uint32_t>(pb[0]) | static_cast<uint32_t>(pb[1]) << 8 |
                                     static_cast<uint32_t>(pb[2]) << 16 | static_cast<uint32_t>(pb[3]) << 24;
            if (ulBlock == 0) break;
            console.format("Block number is ", low32(ulBlock));
            const uint8_t* pbName = pb + 4;
            if (fHex)
                printHex("Highest document name is ", pbName, usName);
            else
                console.format("Highest document name is ", reinterpret_cast<const char*>(pbName),
                               textLength(pbName, usName));
        }
    }
};

// Entries here have a fixed struct layout and hold numbers instead of names, so the hex flag has
// no effect on them and its parameter stays unnamed.
struct DixDisplay {
    using Map = DuvClDocMapDix;
    static uint64_t documents(Map& clMap) { return clMap.getIndexCtlRecord().tyNumberDocs; }
    static void printEntries(const ZolClConsoleUI& console, Map& clMap, bool) {
        const DuvTyBytes entries(clMap.readIndexEntries(sizeof(DuvStDixIndexEntry)));
        if (entries == nullptr) return;
        // As with the other map, an entry with block number 0 ends the list; stepping the typed
        // pointer moves on by one whole entry.
        for (const DuvStDixIndexEntry* pstEntry = reinterpret_cast<const DuvStDixIndexEntry*>(entries.get());
             pstEntry->ulBlock != 0; ++pstEntry) {
            console.format("Block number is ", low32(pstEntry->ulBlock));
            console.format("Highest document number is ", low32(pstEntry->tyHighestDocNumber));
        }
    }
};

// A map object of the index's layout, its files of the committed state
// (a killed commit's marker left standing) open for reading.
template <class Map>
DuvTyOwned<Map> openOwnMap(DuvClIndex& index) {
    DuvTyOwned<Map> map = duvMakeOwned<Map>(index.getIdentity());
    // The committed state may lie in the live files or in their backup copies. The map is told
    // which, along with the backup extensions of its data and index files, before openFiles looks
    // for them.
    const DuvEnLookupCopy enCopy = duvCommittedLookupCopies(index.getIdentity()).enMaps;
    if constexpr (std::is_same_v<Map, DuvClDocMapDex>)
        map->setLookupCopy(enCopy, duvDocMapExtension(DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_BACKUP),
                           duvDocMapExtension(DUV_DOCMAP_DEX_INDEX, DUV_DOCMAP_BACKUP));
    else
        map->setLookupCopy(enCopy, duvDocMapExtension(DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_BACKUP),
                           duvDocMapExtension(DUV_DOCMAP_DIX_INDEX, DUV_DOCMAP_BACKUP));
    const DuvClIndexConfig& clConfig = *index.getConfig();
    // The name size and the fixed-size flag settle the entry layout, so they are set before the
    // buffers are prepared and the files opened.
    map->setNameSize(clConfig.getMaxDocumentIdLength(), clConfig.getDocumentIdSizeIsFix());
    // The constexpr test drops this call when the template is built for DuvClDocMapDix, so that
    // class does not need such a method.
    if constexpr (std::is_same_v<Map, DuvClDocMapDex>) map->prepareBuffers();
    // A map never written reads as empty.
    uint8_t fExists = 1;
    // The flag is dropped on purpose: a display of an absent map goes on and reports that there is
    // no data, where duvGetMaxDocNumber refuses.
    map->openFiles(fExists);
    return map;
}

// One body serves both maps, with Display supplying the map type, document count and entry
// printing. fIndexOnly wins over fSingleBlock, and ulBlock counts only when fIndexOnly is zero and
// fSingleBlock is set. pszHandler is passed in so that errors are reported under the export that
// was called.
template <class Display>
DuvEnReturnCode displayMap(DuvTyIndexHandle hIndex, DuvTyFlag fIndexOnly, DuvTyFlag fSingleBlock,
                           uint32_t ulBlock, ZolClConsoleUI* pclConsole, DuvTyFlag fHex,
                           const char* pszHandler) {
    // The error info is reached through the handle, so a null handle can only be answered with the
    // return code.
    if (hIndex == nullptr) return DuvEnReturnCode_Error;
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, pszHandler, [&](DuvClErrorInfo& info) {
        if (pclConsole == nullptr) return duvRefuse(info, pszHandler, DuvEnReasonCode_Invalid_argument);
        const ZolClConsoleUI& console = *pclConsole;
        hIndex->prepareForReading();
        DuvTyOwned<typename Display::Map> map = openOwnMap<typename Display::Map>(*hIndex);
        const uint64_t ullDocuments = Display::documents(*map);
        const DuvStDataCtlRecord& stData = map->getDataCtlRecord();
        // An empty index is not an error: its name and location are printed in place of the
        // totals, and the block counts still follow.
        if (ullDocuments != 0) {
            console.format(" Index control: total number of documents ", low32(ullDocuments));
            console.format(" Data control: highest document number ", low32(stData.tyHighestDocNumber));
        } else {
            console.format(" No data available for index ", hIndex->getName());
            console.format(" Index location ", hIndex->getDirectory());
        }
        const uint32_t ulBlocks = stData.tyNumberBlocks;
        console.format("Data control: block count is ", low32(ulBlocks));
        if (fIndexOnly != 0) {
            console.format("Index control: block count is ", low32(map->getIndexCtlRecord().tyNumberEntries));
            console.newline();
            Display::printEntries(console, *map, fHex != 0);
        } else if (fSingleBlock == 0) {
            // With three blocks this prints 1, 2 and 3; with none the loop does not run.
            for (uint32_t n = 1; n <= ulBlocks; ++n) printBlock(console, *map, n, fHex != 0);
        } else {
            // The highest valid block equals the count: with three blocks, 3 is printed and 4 is
            // rejected. Throwing instead of calling duvRefuse lets the message text travel with
            // the reason code.
            if (ulBlock > ulBlocks) {
                DuvClException clException(DuvEnReasonCode_Invalid_argument, s_szOutOfRange);
                DUV_THROW(clException);
            }
            printBlock(console, *map, ulBlock, fHex != 0);
        }
        map->closeFiles();
    });
}

}  // namespace

DuvEnReturnCode duvDisplayDex(DuvTyIndexHandle hIndex, DuvTyFlag fIndexOnly, DuvTyFlag fSingleBlock,
                              uint32_t ulBlock, ZolClConsoleUI* pclConsole, DuvTyFlag fHex) {
    return displayMap<DexDisplay>(hIndex, fIndexOnly, fSingleBlock, ulBlock, pclConsole, fHex, DUV_HERE);
}

// fHex changes only how names in the data blocks are shown here, because the index entries of this
// map hold none.
DuvEnReturnCode duvDisplayDix(DuvTyIndexHandle hIndex, DuvTyFlag fIndexOnly, DuvTyFlag fSingleBlock,
                              uint32_t ulBlock, ZolClConsoleUI* pclConsole, DuvTyFlag fHex) {
    return displayMap<DixDisplay>(hIndex, fIndexOnly, fSingleBlock, ulBlock, pclConsole, fHex, DUV_HERE);
}

// The deleted list holds numbers only, so each name is looked up in the number-to-name map.
DuvEnReturnCode duvDisplayDel(DuvTyIndexHandle hIndex, ZolClConsoleUI* pclConsole) {
    if (hIndex == nullptr) return DuvEnReturnCode_Error;
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pclConsole == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        const ZolClConsoleUI& console = *pclConsole;
        hIndex->prepareForReading();
        DuvTyOwned<DuvClDocMapDel> del = duvMakeOwned<DuvClDocMapDel>(hIndex->getIdentity());
        // The deleted list has its own choice of committed copy, enDeleted, separate from the
        // enMaps choice that openOwnMap makes for the maps.
        del->loadCommittedList(duvCommittedLookupCopies(hIndex->getIdentity()).enDeleted);
        // The array length is in bytes: 24 bytes are three deleted numbers.
        const uint64_t ullDeleted = del->getArrayLength() / sizeof(uint64_t);
        console.format("Number of deleted documents in index", low32(ullDeleted));
        // With nothing deleted the display ends here, before the map is opened at all.
        if (ullDeleted == 0) return;
        DuvTyOwned<DuvClDocMapDix> dix = openOwnMap<DuvClDocMapDix>(*hIndex);
        // The index entries are loaded once and handed to the map ahead of the lookups below. They
        // get no DuvTyBytes owner here, unlike in printEntries, because the map takes them over.
        dix->adoptIndexEntries(
            reinterpret_cast<DuvStDixIndexEntry*>(dix->readIndexEntries(sizeof(DuvStDixIndexEntry))));
        const uint16_t usSize = dix->getMaxDocumentIDLength();
        // One buffer of the maximum name size is reused for each number in the loop.
        const DuvTyBytes name(static_cast<uint8_t*>(duvAllocate(usSize)));
        for (uint64_t i = 0; i < ullDeleted; ++i) {
            const DuvTyDocumentNumber tyNumber = del->getArray()[i];
            // The length starts again at 0 for each number, so a length from the previous round
            // cannot carry over into this one.
            uint16_t usLength = 0;
            // The template argument must match the accessor the map really holds, since it decides
            // how the block's entries are read.
            if (dix->getBlockSeq() != nullptr)
                dix->obtainDocName<DuvClDocMapBlockSeq>(tyNumber, usLength, name.get());
            else
                dix->obtainDocName<DuvClDocMapBlockFix>(tyNumber, usLength, name.get());
            console.format("DocNr = ", low32(tyNumber));
            console.format("DocName =", reinterpret_cast<const char*>(name.get()),
                           textLength(name.get(), usLength));
        }
        dix->closeFiles();
    });
}

// ---------------------------------------------------------------- document-name maintenance

DuvEnReturnCode duvNameMapProcess(DuvTyIndexHandle hIndex, const uint8_t* pbName, uint16_t usLength,
                                  DuvTyFlag fMode) {
    if (hIndex == nullptr) return DuvEnReturnCode_Error;
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        hIndex->prepareDocMapFiles();
        const uint16_t usSize = hIndex->getConfig()->getMaxDocumentIdLength();
        // An empty name would be numbered like any other.
        if (pbName == nullptr || usLength == 0 || usLength > usSize)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // The name is copied into a zero-padded buffer of full size. With a maximum of 8, a
        // four-byte name is followed by four zero bytes, so code reading the full width stays
        // inside the buffer, while usLength keeps the real length.
        const DuvTyBytes buffer(static_cast<uint8_t*>(duvAllocate(usSize)));
        memset(buffer.get(), 0, usSize);
        memcpy(buffer.get(), pbName, usLength);
        DuvStDocumentId stId;
        // stId only points at the buffer, which therefore has to live until the mapping call below
        // has returned.
        stId.pbName = buffer.get();
        stId.usLength = usLength;
        DuvClDocNameMapping& clMapping = *hIndex->getDocNameMapping();
        // Mode 1 enters the name, and any other value removes it. The number and the is-new flag
        // are not passed back, so the caller learns only whether the call succeeded.
        if (fMode == 1) {
            DuvTyDocumentNumber tyNumber = 0;
            bool fIsNew = false;
            clMapping.obtainNumber(stId, tyNumber, fIsNew);
        } else {
            clMapping.removeDocument(stId);
        }
    });
}

namespace {

// These exports have no rollback of their own: a failed step discards the
// work files it left half written, and the live maps stay as they were.
template <class Steps>
void changeMaps(DuvClDocNameMapping& clMapping, Steps&& steps) {
    try {
        steps();
    } catch (...) {
        // An error during the rollback is swallowed so that the rethrow below still carries the
        // failure that started it.
        try {
            clMapping.rollbackUpdate();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

DuvEnReturnCode duvNameMapFinalize(DuvTyIndexHandle hIndex) {
    if (hIndex == nullptr) return DuvEnReturnCode_Error;
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        hIndex->prepareDocMapFiles();
        DuvClDocNameMapping& clMapping = *hIndex->getDocNameMapping();
        // Both steps belong in the guarded part: if either throws, the work files are discarded
        // and the error goes on to the frame.
        changeMaps(clMapping, [&] {
            clMapping.processUpdate();
            clMapping.commitUpdate();
        });
        // This stays outside changeMaps because the commit has already taken place, and a failure
        // here must not set off a rollback.
        clMapping.finishCommit();
    });
}

DuvEnReturnCode duvNameMapMerge(DuvTyIndexHandle hIndex) {
    if (hIndex == nullptr) return DuvEnReturnCode_Error;
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        hIndex->prepareDocMapFiles();
        DuvClDocNameMapping& clMapping = *hIndex->getDocNameMapping();
        // This has to be asked before the merge, which makes work files itself. If an update was
        // already under way, its work files must survive the cleanup at the end.
        const bool fUpdating = clMapping.isWorkFilesReady();
        bool fRebuilt = false;
        // isMerging is read between the two steps, while the merge is still open, to learn whether
        // the maps were really rebuilt.
        changeMaps(clMapping, [&] {
            clMapping.processMerge();
            fRebuilt = clMapping.isMerging();
            clMapping.commitMerge();
        });
        clMapping.finishCommit();
        // Without deleted documents the merge leaves its copies of the
        // live maps, which a later update must not take for its own.
        if (!fRebuilt && !fUpdating) clMapping.rollbackUpdate();
    });
}

// ---------------------------------------------------------------- name-map migration from release 3

namespace {

// The handle may be null here, because the exports call this before their frame is entered.
DuvClErrorInfo* migrationInfo(DuvTyNameMapMigrationR3Handle hMigration) {
    return hMigration != nullptr ? hMigration->getErrorInfo() : nullptr;
}

}  // namespace

DuvEnReturnCode duvHandleNewNameMapMigrationR3(DuvTyIndexHandle hIndex, uint16_t usNewMaxLength,
                                               DuvTyFlag fFixedSize,
                                               DuvTyNameMapMigrationR3Handle* phMigration) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexHandle", hIndex);
    clTrace.w16("new maximum document-ID length", usNewMaxLength);
    clTrace.flag("fixed size", fFixedSize);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        hIndex->prepareDocMapFiles();
        // The caller's handle is cleared before anything is built, so a failed construction leaves
        // it null and not stale.
        if (phMigration == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_handle);
        *phMigration = nullptr;
        // The new object stays with a local owner until release() passes it to the caller, who
        // frees it with duvHandleDeleteNameMapMigrationR3.
        DuvTyOwned<DuvClNameMapMigrationR3> migration =
            duvMakeOwned<DuvClNameMapMigrationR3>(*hIndex, &info, usNewMaxLength, fFixedSize != 0);
        *phMigration = migration.release();
    });
}

DuvEnReturnCode duvHandleDeleteNameMapMigrationR3(DuvTyNameMapMigrationR3Handle* phMigration) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    // The error info is fetched through the handle before the body deletes the object behind it.
    DuvClErrorInfo* pclInfo = phMigration != nullptr ? migrationInfo(*phMigration) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phMigration);
        *phMigration = nullptr;
    });
}

DuvEnReturnCode duvNameMapMigrationR3Prepare(DuvTyNameMapMigrationR3Handle hMigration) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyNameMapMigrationR3Handle", hMigration);
    return duvFrame(migrationInfo(hMigration), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hMigration->prepare(); });
}

// A walk over the names starts here; then, for each name, the caller checks CursorIsValid, reads
// or sets the current name and calls SetCursorToNext.
DuvEnReturnCode duvNameMapMigrationR3SetCursorToFirst(DuvTyNameMapMigrationR3Handle hMigration) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyNameMapMigrationR3Handle", hMigration);
    return duvFrame(migrationInfo(hMigration), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hMigration->setCursorToFirst(); });
}

DuvEnReturnCode duvNameMapMigrationR3CursorIsValid(DuvTyNameMapMigrationR3Handle hMigration,
                                                   DuvTyFlag* pfValid) {
    // The calls made once per name write no trace, unlike the other migration exports.
    return duvFrame(migrationInfo(hMigration), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pfValid == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *pfValid = hMigration->cursorIsValid() ? 1 : 0;
    });
}

DuvEnReturnCode duvNameMapMigrationR3ObtainCurrentName(DuvTyNameMapMigrationR3Handle hMigration,
                                                       uint8_t* pbName, uint16_t* pusLength) {
    return duvFrame(migrationInfo(hMigration), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pbName == nullptr || pusLength == nullptr)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // The length comes back through the reference. No capacity is checked here, so the
        // caller's buffer must have room for the longest current name.
        hMigration->obtainCurrentName(pbName, *pusLength);
    });
}

DuvEnReturnCode duvNameMapMigrationR3SetCurrentName(DuvTyNameMapMigrationR3Handle hMigration,
                                                    const uint8_t* pbName, const uint16_t* pusLength) {
    return duvFrame(migrationInfo(hMigration), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pbName == nullptr || pusLength == nullptr)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // The new-entry record holds the new maximum length: nothing else is stored.
        const uint16_t usMax = hMigration->getNewMaxLength();
        // With a new maximum of 32, lengths 0 and 33 are refused here.
        if (*pusLength == 0 || *pusLength > usMax)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_docid);
        // Fixed-size names must fill the maximum exactly: with 32, a length of 20 passes the range
        // check above but is refused here, under a different reason code.
        if (hMigration->isNewSizeFixed() && *pusLength != usMax)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Docmap_invalid_docid);
        hMigration->setCurrentName(pbName, *pusLength);
    });
}

DuvEnReturnCode duvNameMapMigrationR3SetCursorToNext(DuvTyNameMapMigrationR3Handle hMigration) {
    return duvFrame(migrationInfo(hMigration), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hMigration->setCursorToNext(); });
}

DuvEnReturnCode duvNameMapMigrationR3Process(DuvTyNameMapMigrationR3Handle hMigration) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyNameMapMigrationR3Handle", hMigration);
    return duvFrame(migrationInfo(hMigration), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hMigration->process(); });
}

// Neither commit nor rollback deletes the handle here; the caller still has to do that.
DuvEnReturnCode duvNameMapMigrationR3Commit(DuvTyNameMapMigrationR3Handle hMigration) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyNameMapMigrationR3Handle", hMigration);
    return duvFrame(migrationInfo(hMigration), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hMigration->commit(); });
}

DuvEnReturnCode duvNameMapMigrationR3Rollback(DuvTyNameMapMigrationR3Handle hMigration) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyNameMapMigrationR3Handle", hMigration);
    return duvFrame(migrationInfo(hMigration), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hMigration->rollback(); });
}
