/*
 * Sorts a file of fixed-length records by a key inside each record, using a limited amount of
 * memory. duvPlanRuns decides how the file is cut, each run is sorted in memory and written back
 * over its part of the input, and duvMergeSortedRuns joins several runs into the output. The input
 * file is therefore changed. On success the work area holds the first sorted records, so a caller
 * can go on from memory.
 */
#include "duv_extsort.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>

#include "duv_fileio.h"
#include "duv_memory.h"
#include "duv_quicksort.h"
#include "duvapi.h"

namespace {

const uint32_t RUN_LIMIT = 83886079;
const uint32_t EMPTY_RUN_SIZE = 4194304;
const uint32_t MAX_RUNS = 512;
// In a merge the read buffer is divided among the runs; a plan that would leave a run less room
// than this is refused.
const uint32_t MIN_SLICE_RECORDS = 30;
// The merge compares keys from this offset. The sort within a run must use the same bytes, or the
// runs would not be in the order the merge expects.
const size_t KEY_OFFSET = 10;

const int32_t OK = DuvEnReasonCode_Success;
const int32_t NO_MEMORY = DuvEnReasonCode_Out_of_memory;
const int32_t READ_ERROR = DuvEnReasonCode_Io_read_error;
const int32_t WRITE_ERROR = DuvEnReasonCode_Io_write_error;
const int32_t SEEK_ERROR = DuvEnReasonCode_Io_seek_error;

std::atomic<uint32_t> s_ulRunLimit{RUN_LIMIT};

// Zeroed memory of the memory manager, freed on every path.
class Memory {
public:
    // A request for 0 bytes still gets one byte, so there is a block to clear and to free.
    explicit Memory(size_t ulSize) : m_pv(duvAllocate(ulSize != 0 ? ulSize : 1)) {
        memset(m_pv, 0, ulSize != 0 ? ulSize : 1);
    }
    ~Memory() { ZolClMemoryManager::free(m_pv); }
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    template <class T>
    T* as() const {
        return static_cast<T*>(m_pv);
    }

private:
    void* m_pv;
};

bool seekTo(int32_t lFd, uint64_t ullOffset) {
    // Landing at any other offset counts as a failure, just like an error return.
    return duvFileCalls().pfuSeek(lFd, static_cast<off_t>(ullOffset), SEEK_SET) ==
           static_cast<off_t>(ullOffset);
}

bool writeAll(int32_t lFd, const uint8_t* pb, uint64_t ullSize) {
    return duvWriteFull(lFd, pb, ullSize) == static_cast<int64_t>(ullSize);
}

// One run in the merge (32 bytes).
struct MergeRun {
    uint64_t ullNext;    // input offset of its next unread record
    uint32_t ulUnread;   // records not yet read
    uint32_t ulLeft;     // records left in its slice
    uint8_t* pbStart;    // its slice
    uint8_t* pbCurrent;  // its current record
};
static_assert(sizeof(MergeRun) == 32);

int32_t loadSlice(int32_t lInput, MergeRun& run, uint32_t ulSliceRecords, uint16_t usRecordSize) {
    const uint32_t ulRecords = run.ulUnread < ulSliceRecords ? run.ulUnread : ulSliceRecords;
    const uint64_t ullBytes = uint64_t{ulRecords} * usRecordSize;
    // All runs share one file descriptor, so its position has to be set before each read. A run of
    // 70 records with slices of 30 is read as 30, 30 and 10.
    if (!seekTo(lInput, run.ullNext)) return SEEK_ERROR;
    if (duvReadFull(lInput, run.pbStart, ullBytes) != static_cast<int64_t>(ullBytes)) return READ_ERROR;
    run.ullNext += ullBytes;
    run.ulUnread -= ulRecords;
    run.ulLeft = ulRecords;
    run.pbCurrent = run.pbStart;
    return OK;
}

}  // namespace

void duvFreeSortWorkArea(DuvStSortWorkArea& stArea) {
    ZolClMemoryManager::free(stArea.pbBuffer);
    // Resetting the area drops the old pointer, so calling this again does not free the same
    // buffer twice.
    stArea = DuvStSortWorkArea{};
}

// A limit of 0 brings back the built-in one. duvPlanRuns loads the value once, so a change during
// planning cannot mix two limits.
void duvSetSortRunLimit(uint32_t ulLimit) { s_ulRunLimit.store(ulLimit != 0 ? ulLimit : RUN_LIMIT); }

// usRecordSize must not be 0, since it is a divisor. The caller passes a size already cut to whole
// records.
DuvStRunPlan duvPlanRuns(uint64_t ullSize, uint16_t usRecordSize) {
    DuvStRunPlan stPlan = {OK, 0, 0, 1};
    const uint64_t ullLimit = s_ulRunLimit.load();
    if (ullSize == 0) {
        stPlan.ulRunSize = EMPTY_RUN_SIZE;
    } else if (ullSize <= ullLimit) {
        stPlan.ulRunSize = static_cast<uint32_t>(ullSize);
    } else {
        uint64_t ullRuns = 1;
        // Tries more and more runs until one fits the limit. For 25000 bytes, records of 10 and a
        // limit of 10000, two runs need 12500 each, which is too much; three give 8333 with a
        // remainder, so a fourth is counted and the plan is accepted.
        for (;;) {
            ++ullRuns;
            const uint64_t ullChunk = ullSize / ullRuns;
            if (ullSize % ullRuns != 0) ++ullRuns;
            if (ullChunk < uint64_t{MIN_SLICE_RECORDS} * usRecordSize * ullRuns || ullRuns > MAX_RUNS) {
                stPlan.lResult = NO_MEMORY;
                return stPlan;
            }
            if (ullChunk <= ullLimit) {
                stPlan.ulRunSize = static_cast<uint32_t>(ullChunk);
                stPlan.ulRunSlots = static_cast<uint32_t>(ullRuns);
                break;
            }
        }
    }
    stPlan.ulRecordsPerRun = stPlan.ulRunSize / usRecordSize;
    // Runs hold whole records only, and the bytes cut off in each may need one more run. In the
    // example 8333 bytes hold 833 records, so the slots go from 4 to 5.
    if (ullSize != 0 && stPlan.ulRunSize % usRecordSize != 0) ++stPlan.ulRunSlots;
    return stPlan;
}

int32_t duvMergeSortedRuns(int32_t lOutput, int32_t lInput, uint32_t ulRuns, uint16_t usRecordSize,
                           uint16_t usKeySize, const uint64_t* pullOffsets, const uint32_t* pulLengths,
                           uint32_t ulBufferSize, uint8_t* pbReadBuffer, uint8_t* pbOutputBuffer) {
    // ulRuns must not be 0. With 8333 bytes, 4 runs and records of 10, each run gets 2083 bytes,
    // or 208 records at a time.
    const uint32_t ulSlice = ulBufferSize / ulRuns;
    const uint32_t ulSliceRecords = ulSlice / usRecordSize;
    if (ulSliceRecords == 0) return NO_MEMORY;
    Memory clRuns(sizeof(MergeRun) * ulRuns);
    MergeRun* pRuns = clRuns.as<MergeRun>();
    for (uint32_t i = 0; i < ulRuns; ++i) {
        pRuns[i].ullNext = pullOffsets[i];
        pRuns[i].ulUnread = pulLengths[i];
        pRuns[i].pbStart = pbReadBuffer + uint64_t{i} * ulSlice;
        const int32_t lResult = loadSlice(lInput, pRuns[i], ulSliceRecords, usRecordSize);
        if (lResult != OK) return lResult;
    }
    uint32_t ulFilled = 0;
    for (;;) {
        MergeRun* pChosen = nullptr;
        for (uint32_t i = 0; i < ulRuns; ++i) {
            MergeRun& run = pRuns[i];
            // Refilled before the comparison, so a run without a current record here is really
            // finished and can be passed over.
            if (run.ulLeft == 0 && run.ulUnread > 0) {
                const int32_t lResult = loadSlice(lInput, run, ulSliceRecords, usRecordSize);
                if (lResult != OK) return lResult;
            }
            // Strictly smaller only: among equal keys the earliest run wins.
            if (run.ulLeft > 0 &&
                (pChosen == nullptr ||
                 memcmp(run.pbCurrent + KEY_OFFSET, pChosen->pbCurrent + KEY_OFFSET, usKeySize) < 0))
                pChosen = &run;
        }
        if (pChosen == nullptr) break;
        // Only whole records enter the buffer; a rest shorter than one record stays unused.
        if (ulBufferSize - ulFilled < usRecordSize) {
            if (!writeAll(lOutput, pbOutputBuffer, ulFilled)) return WRITE_ERROR;
            ulFilled = 0;
        }
        memcpy(pbOutputBuffer + ulFilled, pChosen->pbCurrent, usRecordSize);
        ulFilled += usRecordSize;
        pChosen->pbCurrent += usRecordSize;
        --pChosen->ulLeft;
    }
    if (!writeAll(lOutput, pbOutputBuffer, ulFilled)) return WRITE_ERROR;
    // The buffer now holds the end of the output. The beginning is read back because callers
    // expect the first sorted records there.
    if (!seekTo(lOutput, 0)) return SEEK_ERROR;
    if (duvReadFull(lOutput, pbOutputBuffer, uint64_t{ulBufferSize / usRecordSize} * usRecordSize) < 0)
        return READ_ERROR;
    return OK;
}

int32_t duvSortFixedLengthRecords(DuvStSortWorkArea& stArea, const char* pszInput, const char* pszOutput,
                                  uint16_t usRecordSize, uint16_t usKeySize) {
    const DuvStFileCalls& stCalls = duvFileCalls();
    // Opened for writing too, because each sorted run replaces its unsorted part in this file.
    DuvClDescriptor clInput(stCalls.pfuOpen(pszInput, O_RDWR | O_CLOEXEC, 0));
    if (clInput.get() < 0) return READ_ERROR;
    DuvClDescriptor clOutput(
        stCalls.pfuOpen(pszOutput, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (clOutput.get() < 0) return READ_ERROR;
    struct stat stStatus;
    if (::fstat(clInput.get(), &stStatus) != 0) return READ_ERROR;
    // Only whole records are sorted: a trailing partial one is dropped.
    const uint64_t ullSize =
        static_cast<uint64_t>(stStatus.st_size) - static_cast<uint64_t>(stStatus.st_size) % usRecordSize;

    const DuvStRunPlan stPlan = duvPlanRuns(ullSize, usRecordSize);
    if (stPlan.lResult != OK) return stPlan.lResult;
    Memory clOffsets(sizeof(uint64_t) * stPlan.ulRunSlots);
    Memory clLengths(sizeof(uint32_t) * stPlan.ulRunSlots);
    uint64_t* pullOffsets = clOffsets.as<uint64_t>();
    uint32_t* pulLengths = clLengths.as<uint32_t>();
    // The buffer of an earlier sort is released before the new one is allocated, so the two are
    // never held together.
    duvFreeSortWorkArea(stArea);
    stArea.pbBuffer = static_cast<uint8_t*>(duvAllocate(stPlan.ulRunSize));
    memset(stArea.pbBuffer, 0, stPlan.ulRunSize);
    stArea.ulSize = stPlan.ulRunSize;
    stArea.ulRecords = stPlan.ulRecordsPerRun;
    Memory clRead(stPlan.ulRunSize);
    Memory clPointers(sizeof(uint8_t*) * stPlan.ulRecordsPerRun);
    uint8_t* pbRead = clRead.as<uint8_t>();
    uint8_t** ppbRecords = clPointers.as<uint8_t*>();

    uint32_t ulRuns = 0;
    uint64_t ullStart = 0;
    const uint64_t ullRunBytes = uint64_t{stPlan.ulRecordsPerRun} * usRecordSize;
    while (ullStart < ullSize) {
        // Keeps the loop from writing past the offset and length arrays, which have one entry for
        // each planned slot.
        if (ulRuns == stPlan.ulRunSlots) return NO_MEMORY;
        if (!seekTo(clInput.get(), ullStart)) return SEEK_ERROR;
        const uint64_t ullWanted = ullSize - ullStart < ullRunBytes ? ullSize - ullStart : ullRunBytes;
        const int64_t llRead = duvReadFull(clInput.get(), pbRead, ullWanted);
        if (llRead < 0) return READ_ERROR;
        const uint32_t ulRecords = static_cast<uint32_t>(static_cast<uint64_t>(llRead) / usRecordSize);
        if (ulRecords == 0) break;
        pullOffsets[ulRuns] = ullStart;
        pulLengths[ulRuns] = ulRecords;
        ++ulRuns;
        for (uint32_t i = 0; i < ulRecords; ++i) ppbRecords[i] = pbRead + uint64_t{i} * usRecordSize;
        duvSortRecordPointers(ppbRecords, ulRecords, usRecordSize, usKeySize);
        // The records are gathered in key order into the work area, not within the read buffer,
        // where they would overwrite records not yet copied.
        for (uint32_t i = 0; i < ulRecords; ++i)
            memcpy(stArea.pbBuffer + uint64_t{i} * usRecordSize, ppbRecords[i], usRecordSize);
        // Reading moved the file position to the end of the run, so it is set back before the
        // sorted records are written over it.
        if (!seekTo(clInput.get(), ullStart)) return SEEK_ERROR;
        if (!writeAll(clInput.get(), stArea.pbBuffer, uint64_t{ulRecords} * usRecordSize)) return WRITE_ERROR;
        ullStart += static_cast<uint64_t>(llRead);
    }

    int32_t lResult = OK;
    // A single run needs no merge, as the work area already holds the whole sorted file. With no
    // records the output stays empty and the result is success.
    if (ulRuns > 1)
        lResult = duvMergeSortedRuns(clOutput.get(), clInput.get(), ulRuns, usRecordSize, usKeySize,
                                     pullOffsets, pulLengths, stPlan.ulRunSize, pbRead, stArea.pbBuffer);
    else if (ulRuns == 1 &&
             !writeAll(clOutput.get(), stArea.pbBuffer, uint64_t{pulLengths[0]} * usRecordSize))
        lResult = WRITE_ERROR;
    // The output is complete only once it is closed.
    if (!clOutput.close() && lResult == OK) lResult = WRITE_ERROR;
    return lResult;
}
