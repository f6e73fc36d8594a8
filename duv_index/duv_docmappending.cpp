#include "duv_docmappending.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "duv_docmaplayout.h"
#include "duv_fileio.h"
#include "duv_memory.h"

namespace {

const uint64_t RECORD_HEADER = 10;  // number, length
const uint64_t FIRST_SLOTS = 1024;
const uint64_t FIRST_ARENA = 65536;

uint64_t hashOf(const uint8_t* pb, uint16_t us) {
    uint64_t ull = 14695981039346656037ull;
    for (uint16_t i = 0; i < us; ++i) ull = (ull ^ pb[i]) * 1099511628211ull;
    return ull ^ us;
}

void* zeroed(uint64_t ullBytes) {
    void* pv = duvAllocate(static_cast<size_t>(ullBytes));
    memset(pv, 0, static_cast<size_t>(ullBytes));
    return pv;
}

class Memory {
public:
    explicit Memory(uint64_t ullBytes) : m_pb(static_cast<uint8_t*>(zeroed(ullBytes != 0 ? ullBytes : 1))) {}
    ~Memory() { ZolClMemoryManager::free(m_pb); }
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    uint8_t* get() const { return m_pb; }

private:
    uint8_t* m_pb;
};

// The records of one padded name (a run of equal sort keys): the highest
// number for each length, written out shorter first.
class KeyGroup {
public:
    KeyGroup(uint16_t usRecordSize, uint16_t usNameSize)
        : m_usRecordSize(usRecordSize),
          m_usNameSize(usNameSize),
          m_clKey(usNameSize),
          m_clNumbers((usNameSize + 1u) * sizeof(uint64_t)) {}

    bool holds(const uint8_t* pbRecord) const {
        return m_fOpen && memcmp(m_clKey.get(), pbRecord + RECORD_HEADER, m_usNameSize) == 0;
    }
    void open(const uint8_t* pbRecord) {
        memcpy(m_clKey.get(), pbRecord + RECORD_HEADER, m_usNameSize);
        memset(m_clNumbers.get(), 0, (m_usNameSize + 1u) * sizeof(uint64_t));
        m_fOpen = true;
    }
    void add(const uint8_t* pbRecord) {
        uint16_t usLength = duvNewEntryLength(pbRecord);
        if (usLength > m_usNameSize) usLength = m_usNameSize;
        uint64_t* pull = numbers() + usLength;
        const uint64_t ullNumber = duvNewEntryNumber(pbRecord);
        if (ullNumber > *pull) *pull = ullNumber;
    }
    // Appends the group's records to pbOut; answers the records written.
    uint32_t emit(uint8_t* pbOut) {
        uint32_t ulWritten = 0;
        for (uint32_t usLength = 0; usLength <= m_usNameSize; ++usLength) {
            if (numbers()[usLength] == 0) continue;
            duvPutNewEntry(pbOut + uint64_t{ulWritten} * m_usRecordSize, m_usRecordSize, numbers()[usLength],
                           m_clKey.get(), static_cast<uint16_t>(usLength));
            ++ulWritten;
        }
        m_fOpen = false;
        return ulWritten;
    }
    // At most one record per length.
    uint32_t maxRecords() const { return m_usNameSize + 1u; }

private:
    uint64_t* numbers() const { return reinterpret_cast<uint64_t*>(m_clNumbers.get()); }

    uint16_t m_usRecordSize;
    uint16_t m_usNameSize;
    Memory m_clKey;
    Memory m_clNumbers;
    bool m_fOpen = false;
};

}  // namespace

DuvClDocMapPending::DuvClDocMapPending()
    : iv_pullSlots(nullptr),
      iv_ullSlotCount(0),
      iv_ullCount(0),
      iv_pbArena(nullptr),
      iv_ullArenaSize(0),
      iv_ullArenaUsed(0),
      iv_fRepeats(false) {}

DuvClDocMapPending::~DuvClDocMapPending() { reset(); }

void DuvClDocMapPending::reset() {
    ZolClMemoryManager::free(iv_pullSlots);
    ZolClMemoryManager::free(iv_pbArena);
    iv_pullSlots = nullptr;
    iv_pbArena = nullptr;
    iv_ullSlotCount = 0;
    iv_ullCount = 0;
    iv_ullArenaSize = 0;
    iv_ullArenaUsed = 0;
    iv_fRepeats = false;
}

uint64_t* DuvClDocMapPending::slotOf(const uint8_t* pbName, uint16_t usLength) const {
    const uint64_t ullMask = iv_ullSlotCount - 1;
    for (uint64_t i = hashOf(pbName, usLength) & ullMask;; i = (i + 1) & ullMask) {
        uint64_t* pull = iv_pullSlots + i;
        if (*pull == 0) return pull;
        const uint8_t* pbRecord = iv_pbArena + (*pull - 1);
        if (duvLoad16(pbRecord + 8) == usLength && memcmp(pbRecord + RECORD_HEADER, pbName, usLength) == 0)
            return pull;
    }
}

bool DuvClDocMapPending::find(const uint8_t* pbName, uint16_t usLength, DuvTyDocumentNumber& tyNumber) const {
    if (iv_ullCount == 0) return false;
    const uint64_t* pull = slotOf(pbName, usLength);
    if (*pull == 0) return false;
    tyNumber = duvLoad64(iv_pbArena + (*pull - 1));
    return true;
}

void DuvClDocMapPending::grow() {
    const uint64_t ullOld = iv_ullSlotCount;
    uint64_t* pullOld = iv_pullSlots;
    iv_ullSlotCount = ullOld == 0 ? FIRST_SLOTS : ullOld * 2;
    iv_pullSlots = static_cast<uint64_t*>(zeroed(iv_ullSlotCount * sizeof(uint64_t)));
    for (uint64_t i = 0; i < ullOld; ++i) {
        if (pullOld[i] == 0) continue;
        const uint8_t* pbRecord = iv_pbArena + (pullOld[i] - 1);
        *slotOf(pbRecord + RECORD_HEADER, duvLoad16(pbRecord + 8)) = pullOld[i];
    }
    ZolClMemoryManager::free(pullOld);
}

void DuvClDocMapPending::set(const uint8_t* pbName, uint16_t usLength, DuvTyDocumentNumber tyNumber) {
    if ((iv_ullCount + 1) * 2 > iv_ullSlotCount) grow();
    uint64_t* pull = slotOf(pbName, usLength);
    if (*pull != 0) {
        uint8_t* pbRecord = iv_pbArena + (*pull - 1);
        if (tyNumber != 0 && duvLoad64(pbRecord) != tyNumber) iv_fRepeats = true;
        duvStore64(pbRecord, tyNumber);
        return;
    }
    const uint64_t ullNeed = RECORD_HEADER + usLength;
    if (iv_ullArenaUsed + ullNeed > iv_ullArenaSize) {
        uint64_t ullSize = iv_ullArenaSize == 0 ? FIRST_ARENA : iv_ullArenaSize * 2;
        while (ullSize < iv_ullArenaUsed + ullNeed) ullSize *= 2;
        uint8_t* pbArena = static_cast<uint8_t*>(zeroed(ullSize));
        if (iv_ullArenaUsed != 0) memcpy(pbArena, iv_pbArena, static_cast<size_t>(iv_ullArenaUsed));
        ZolClMemoryManager::free(iv_pbArena);
        iv_pbArena = pbArena;
        iv_ullArenaSize = ullSize;
    }
    uint8_t* pbRecord = iv_pbArena + iv_ullArenaUsed;
    duvStore64(pbRecord, tyNumber);
    duvStore16(pbRecord + 8, usLength);
    memcpy(pbRecord + RECORD_HEADER, pbName, usLength);
    *pull = iv_ullArenaUsed + 1;
    iv_ullArenaUsed += ullNeed;
    ++iv_ullCount;
}

uint32_t duvSortedRecordsHeld(const DuvStSortWorkArea& stArea, const char* pszSortedFile,
                              uint16_t usRecordSize) {
    struct stat stStatus;
    if (stArea.pbBuffer == nullptr || ::stat(pszSortedFile, &stStatus) != 0 || stStatus.st_size <= 0)
        return 0;
    const uint64_t ullRecords = static_cast<uint64_t>(stStatus.st_size) / usRecordSize;
    const uint64_t ullCapacity = stArea.ulSize / usRecordSize;
    return static_cast<uint32_t>(ullRecords < ullCapacity ? ullRecords : ullCapacity);
}

int32_t duvKeepHighestNumbers(DuvStSortWorkArea& stArea, const char* pszSortedFile, uint16_t usRecordSize,
                              uint16_t usNameSize, uint32_t& ulHeld) {
    ulHeld = 0;
    DuvClDescriptor clFile(duvFileCalls().pfuOpen(pszSortedFile, O_RDWR | O_CLOEXEC, 0));
    if (clFile.get() < 0) return DuvEnReasonCode_Io_read_error;
    // Records are read ahead of where they are written back, so the file
    // is compacted in place, one chunk at a time.
    const uint64_t ullChunk = 256;
    KeyGroup clGroup(usRecordSize, usNameSize);
    Memory clIn(ullChunk * usRecordSize);
    Memory clOut((ullChunk + clGroup.maxRecords()) * usRecordSize);
    uint64_t ullRead = 0;
    uint64_t ullWritten = 0;
    uint32_t ulPending = 0;  // records in clOut
    const auto flush = [&]() -> bool {
        const uint64_t ullBytes = uint64_t{ulPending} * usRecordSize;
        if (duvFileCalls().pfuSeek(clFile.get(), static_cast<off_t>(ullWritten), SEEK_SET) !=
            static_cast<off_t>(ullWritten))
            return false;
        if (duvWriteFull(clFile.get(), clOut.get(), static_cast<size_t>(ullBytes)) !=
            static_cast<int64_t>(ullBytes))
            return false;
        ullWritten += ullBytes;
        ulPending = 0;
        return true;
    };
    for (;;) {
        if (duvFileCalls().pfuSeek(clFile.get(), static_cast<off_t>(ullRead), SEEK_SET) !=
            static_cast<off_t>(ullRead))
            return DuvEnReasonCode_Io_seek_error;
        const int64_t llGot =
            duvReadFull(clFile.get(), clIn.get(), static_cast<size_t>(ullChunk * usRecordSize));
        if (llGot < 0) return DuvEnReasonCode_Io_read_error;
        const uint64_t ullRecords = static_cast<uint64_t>(llGot) / usRecordSize;
        if (ullRecords == 0) break;
        ullRead += ullRecords * usRecordSize;
        for (uint64_t r = 0; r < ullRecords; ++r) {
            const uint8_t* pbRecord = clIn.get() + r * usRecordSize;
            if (!clGroup.holds(pbRecord)) {
                ulPending += clGroup.emit(clOut.get() + uint64_t{ulPending} * usRecordSize);
                if (ulPending >= ullChunk && !flush()) return DuvEnReasonCode_Io_write_error;
                clGroup.open(pbRecord);
            }
            clGroup.add(pbRecord);
        }
    }
    ulPending += clGroup.emit(clOut.get() + uint64_t{ulPending} * usRecordSize);
    if (ulPending > 0 && !flush()) return DuvEnReasonCode_Io_write_error;
    if (::ftruncate(clFile.get(), static_cast<off_t>(ullWritten)) != 0) return DuvEnReasonCode_Io_write_error;
    // The buffer again holds the first records of the file.
    const uint64_t ullCapacity = stArea.pbBuffer != nullptr ? stArea.ulSize / usRecordSize : 0;
    const uint64_t ullHeld =
        ullWritten / usRecordSize < ullCapacity ? ullWritten / usRecordSize : ullCapacity;
    if (ullHeld > 0) {
        if (duvFileCalls().pfuSeek(clFile.get(), 0, SEEK_SET) != 0) return DuvEnReasonCode_Io_seek_error;
        if (duvReadFull(clFile.get(), stArea.pbBuffer, static_cast<size_t>(ullHeld * usRecordSize)) !=
            static_cast<int64_t>(ullHeld * usRecordSize))
            return DuvEnReasonCode_Io_read_error;
    }
    if (!clFile.close()) return DuvEnReasonCode_Io_write_error;
    ulHeld = static_cast<uint32_t>(ullHeld);
    return DuvEnReasonCode_Success;
}
