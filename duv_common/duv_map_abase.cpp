// A name map as an index file: lookups, the map file, its work file and
// the commit that replaces the map file.
#define DUV_SOURCE "duv_common/duv_map_abase"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_msgtab.h"
#include "duv_namemap.h"
#include "zol_file.h"

namespace {

// Fills all 16 bytes with no terminating zero, so it must be compared by length and not as a
// string.
const char s_achMagic[16] = {'D', 'U', 'V', '-', 'M', 'A', 'P', 'F', 'I', 'L', 'E', '-', '1', '.', '0', '0'};
const uint32_t s_ulMissingName = 78;  // "Field or attribute name to be mapped"

// Process-wide hook that commitUpdate asks at its numbered steps. A true answer makes that step
// fail as if the system had refused it; null switches the hook off.
DuvPfuNameMapFault s_pfuFault = nullptr;

bool faultAt(int iStep) { return s_pfuFault != nullptr && s_pfuFault(iStep); }

// A file defect: the reason with the file name as cause and context.
[[noreturn]] void throwFileError(int iFd, const ZolClFilenameABase& file, DuvEnReasonCode enReason) {
    // Closed here because the throw leaves the caller no chance to do it. Callers without an open
    // descriptor pass -1.
    if (iFd >= 0) ::close(iFd);
    DuvClException clException(enReason, file.getAsCString());
    DUV_THROW(clException);
}

// A buffer of the memory manager, freed on every path.
class Buffer {
public:
    // Size 0 is raised to 1, so an empty file also gets a real buffer.
    explicit Buffer(size_t ulSize) : m_pb(static_cast<unsigned char*>(duvAllocate(ulSize ? ulSize : 1))) {}
    ~Buffer() { ZolClMemoryManager::free(m_pb); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    unsigned char* get() { return m_pb; }

private:
    unsigned char* m_pb;
};

// Big-endian writer into a buffer sized beforehand.
class Writer {
public:
    // Nothing checks the bounds: the caller must have sized the buffer for exactly what it writes.
    explicit Writer(unsigned char* pb) : m_pb(pb) {}
    void bytes(const void* pv, size_t ul) {
        // An empty element has a null name pointer, which memcpy must not be given even for zero
        // bytes.
        if (ul != 0) memcpy(m_pb, pv, ul);
        m_pb += ul;
    }
    // Puts the highest byte first, so files do not depend on the machine's byte order: be(258, 4)
    // writes 0, 0, 1, 2.
    void be(uint64_t ull, int iBytes) {
        for (int i = iBytes - 1; i >= 0; --i) *m_pb++ = static_cast<unsigned char>(ull >> (8 * i));
    }

private:
    unsigned char* m_pb;
};

// Big-endian reader over a whole file's bytes; false once it would run past the end.
class Reader {
public:
    Reader(const unsigned char* pb, size_t ul) : m_pb(pb), m_pbEnd(pb + ul) {}
    // Compares with the bytes left instead of advancing the pointer, so a huge length from a
    // damaged file cannot overflow the test.
    bool has(uint64_t ull) const { return ull <= static_cast<uint64_t>(m_pbEnd - m_pb); }
    bool be32(uint32_t& rul) {
        if (!has(4)) return false;
        // The casts come before the shifts because a byte of 128 or more, promoted to a signed
        // int, would not fit after a shift by 24.
        rul = static_cast<uint32_t>(m_pb[0]) << 24 | static_cast<uint32_t>(m_pb[1]) << 16 |
              static_cast<uint32_t>(m_pb[2]) << 8 | m_pb[3];
        m_pb += 4;
        return true;
    }
    // Advances without a check; call has with the same length first.
    const unsigned char* take(uint64_t ull) {
        const unsigned char* pb = m_pb;
        m_pb += ull;
        return pb;
    }

private:
    const unsigned char* m_pb;
    const unsigned char* m_pbEnd;
};

// write may accept only part of the bytes, so the loop goes on from where it stopped. An
// interrupted call is repeated; an error or a result of 0 ends it with false.
bool writeAll(int iFd, const unsigned char* pb, size_t ul) {
    while (ul > 0) {
        const ssize_t l = ::write(iFd, pb, ul);
        if (l < 0 && errno == EINTR) continue;
        if (l <= 0) return false;
        pb += l;
        ul -= static_cast<size_t>(l);
    }
    return true;
}

// Creates or truncates a file of the owner alone and writes the bytes.
void writeWhole(const ZolClFilenameABase& file, const unsigned char* pb, size_t ul) {
    // The mode counts only when the file is created; an existing file keeps its own. The bytes are
    // not forced to disk here, which is why commitUpdate calls fsync.
    const int iFd = ::open(file.getAsCString(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (iFd < 0) throwFileError(-1, file, DuvEnReasonCode_Io_write_error);
    if (!writeAll(iFd, pb, ul)) throwFileError(iFd, file, DuvEnReasonCode_Io_write_error);
    ::close(iFd);
}

// Reads a whole file and hands its bytes to use (a short read hands what
// was read).
template <class Use>
void withWholeFile(const ZolClFilenameABase& file, Use use) {
    const int iFd = ::open(file.getAsCString(), O_RDONLY | O_CLOEXEC);
    if (iFd < 0) throwFileError(-1, file, DuvEnReasonCode_Io_read_error);
    struct stat stInfo;
    if (::fstat(iFd, &stInfo) != 0) throwFileError(iFd, file, DuvEnReasonCode_Io_read_error);
    const size_t ulSize = static_cast<size_t>(stInfo.st_size);
    Buffer clBytes(ulSize);
    size_t ulRead = 0;
    while (ulRead < ulSize) {
        const ssize_t l = ::read(iFd, clBytes.get() + ulRead, ulSize - ulRead);
        if (l < 0 && errno == EINTR) continue;
        // An error and an early end of file both stop the loop without an exception. The receiver
        // must judge by the length it gets, as readFile does with its checks.
        if (l <= 0) break;
        ulRead += static_cast<size_t>(l);
    }
    ::close(iFd);
    // The descriptor is already closed, so use may throw without leaking it. The bytes live only
    // until this call returns.
    use(clBytes.get(), ulRead);
}

bool exists(const ZolClFilenameABase& file) { return ZolClFile(file).isExistent(); }

}  // namespace

void duvSetNameMapFault(DuvPfuNameMapFault pfuFault) { s_pfuFault = pfuFault; }

// The extensions and the error info are kept as pointers and must outlive the map. Call initialize
// before any lookup: it allocates the buckets, which findNumber indexes without a check.
DuvClNameMap::DuvClNameMap(const DuvClIndexIdentity* pclOwner, const char* pszMapExtension,
                           const char* pszWorkExtension, DuvClErrorInfo* pclErrorInfo, uint64_t ullMaximum,
                           uint64_t ullGrowthStep, uint64_t ullBuckets)
    : DuvClIndexFileBase(pclOwner),
      iv_clTable(ullGrowthStep, ullMaximum),
      iv_clHashIndex(ullBuckets),
      iv_pszMapExtension(pszMapExtension),
      iv_pszWorkExtension(pszWorkExtension),
      iv_pclErrorInfo(pclErrorInfo),
      iv_fLoaded(false),
      iv_fWorkFileWritten(false) {}

DuvClNameMap::~DuvClNameMap() = default;

void DuvClNameMap::initialize() {
    iv_clHashIndex.allocate();
    addEmptyElement();
}

// On an empty table this takes number 1 with no name, the number that lookUpNumber gives for
// unknown names. Real names therefore start at 2. The element is not put in the hash index.
void DuvClNameMap::addEmptyElement() { iv_clTable.addElement(nullptr, 0); }

// An unknown name is a warning, not an exception: the caller gets number 1 and the error info
// carries the name. findNumber can use 0 for "not found" because element numbers start at 1.
void DuvClNameMap::lookUpNumber(const unsigned char* pbName, size_t ulLength, uint32_t& rulNumber) {
    rulNumber = iv_clHashIndex.findNumber(iv_clTable, pbName, ulLength);
    if (rulNumber != 0) return;
    rulNumber = 1;
    iv_pclErrorInfo->setContext(nullptr);
    // The name as passed, up to a terminating zero byte.
    const char* pchName = reinterpret_cast<const char*>(pbName);
    iv_pclErrorInfo->addMessage(s_ulMissingName)
        .write(pchName, static_cast<std::streamsize>(pchName != nullptr ? strnlen(pchName, ulLength) : 0));
    iv_pclErrorInfo->setError(DUV_HERE, DuvEnReasonCode_Map_name_not_found, DuvEnReturnCode_Warning,
                              DuvEnErrorAction_Inform);
}

void DuvClNameMap::obtainOrAddNumber(const unsigned char* pbName, size_t ulLength, uint32_t& rulNumber,
                                     bool& rfAdded) {
    rfAdded = false;
    rulNumber = iv_clHashIndex.findNumber(iv_clTable, pbName, ulLength);
    if (rulNumber != 0) return;
    if (ulLength > MAX_NAME_LENGTH) {
        DuvClException clException(DuvEnReasonCode_Map_invalid_name, nullptr);
        DUV_THROW(clException);
    }
    // The reference holds only until the next addElement, which may move the array.
    DuvStMapElement& element = iv_clTable.addElement(pbName, ulLength);
    try {
        iv_clHashIndex.insertElement(element, true);
    } catch (...) {
        // Keeps the table and the hash index in step. Without it the table would hold an element
        // that no lookup finds, and the next image would write it to disk.
        iv_clTable.dropLast();
        throw;
    }
    rfAdded = true;
    rulNumber = element.ulNumber;
}

// Leaves even the placeholder out: whoever calls this must refill the table, from a file or with
// addEmptyElement.
void DuvClNameMap::reset() {
    iv_clTable.reset();
    iv_clHashIndex.reset();
    iv_fLoaded = false;
}

// Expects the narrow layout: the magic, a four-byte count, then for each element its length, name
// bytes, number and hash. Bytes after the last counted element are ignored.
void DuvClNameMap::readFile(const ZolClFilenameABase& file) {
    withWholeFile(file, [&](const unsigned char* pb, size_t ulRead) {
        // The old content goes before the new is checked. If a defect throws halfway, the table
        // holds the elements read so far and iv_fLoaded stays false, so the next open tries again.
        reset();
        Reader clReader(pb, ulRead);
        uint32_t ulCount = 0;
        // The order matters: has guards take, so a file shorter than the magic is rejected before
        // memcmp could read past its end.
        if (!clReader.has(sizeof s_achMagic) ||
            memcmp(clReader.take(sizeof s_achMagic), s_achMagic, 16) != 0 || !clReader.be32(ulCount))
            throwFileError(-1, file, DuvEnReasonCode_Io_read_error);
        for (uint32_t i = 0; i < ulCount; ++i) {
            uint32_t ulLength = 0, ulNumber = 0, ulHash = 0;
            if (!clReader.be32(ulLength) || ulLength > MAX_NAME_LENGTH || !clReader.has(ulLength))
                throwFileError(-1, file, DuvEnReasonCode_Io_read_error);
            const unsigned char* pbName = clReader.take(ulLength);
            if (!clReader.be32(ulNumber) || !clReader.be32(ulHash))
                throwFileError(-1, file, DuvEnReasonCode_Io_read_error);
            // The number comes from the position in the file, the third element getting 3; the
            // stored number is read to move past it.
            DuvStMapElement& element = iv_clTable.addElement(pbName, ulLength);
            // The stored hash is taken over, and passing false below keeps insertElement from
            // computing it again.
            element.ulHash = ulHash;
            // Nameless elements such as the placeholder keep their number but stay out of the
            // index.
            if (ulLength != 0) iv_clHashIndex.insertElement(element, false);
        }
    });
    iv_fLoaded = true;
}

void DuvClNameMap::writeWorkFile(const ZolClFilenameABase& file) { writeImage(file, 4); }

// Writes eight-byte fields to a file of its own in the working directory. readFile parses the
// four-byte layout, not this one.
void DuvClNameMap::writeFile() {
    char szExtension[32];
    snprintf(szExtension, sizeof szExtension, "%s.64", iv_pszWorkExtension);
    writeImage(ZolClFilenameABase(getOwner().getWorkingDirectory(), getOwner().getBaseName(), szExtension),
               8);
}

void DuvClNameMap::writeImage(const ZolClFilenameABase& file, int iWidth) const {
    const uint32_t ulCount = iv_clTable.getCount();
    size_t ulSize = sizeof s_achMagic + iWidth;
    // Must match the writing loop below field by field, because Writer does not check. With width
    // 4, a placeholder and the name "abc" take 16 + 4 + 12 + 15 = 47 bytes.
    for (uint32_t n = 1; n <= ulCount; ++n) ulSize += 3 * iWidth + iv_clTable.getElement(n).ullLength;
    Buffer clBytes(ulSize);
    Writer clWriter(clBytes.get());
    clWriter.bytes(s_achMagic, sizeof s_achMagic);
    clWriter.be(ulCount, iWidth);
    // The narrow layout keeps the low 32 bits of a length.
    const uint64_t ullLengthMask = iWidth == 4 ? 0xffffffffu : ~uint64_t{0};
    for (uint32_t n = 1; n <= ulCount; ++n) {
        const DuvStMapElement& element = iv_clTable.getElement(n);
        clWriter.be(element.ullLength & ullLengthMask, iWidth);
        clWriter.bytes(element.pbName, element.ullLength);
        clWriter.be(element.ulNumber, iWidth);
        clWriter.be(element.ulHash, iWidth);
    }
    writeWhole(file, clBytes.get(), ulSize);
}

void DuvClNameMap::display(FILE* pFile) const {
    fprintf(pFile, "elementNumber elementName\n");
    for (uint32_t n = 1; n <= iv_clTable.getCount(); ++n) {
        const DuvStMapElement& element = iv_clTable.getElement(n);
        if (element.ullLength != 0) {
            // The name up to its terminating zero byte, as "%s" prints it.
            const int iLength =
                static_cast<int>(strnlen(reinterpret_cast<const char*>(element.pbName), element.ullLength));
            // The 13 columns match the heading "elementNumber". A nameless element prints a bare
            // line, so the nth line below the heading still stands for element n.
            fprintf(pFile, "%13" PRId32 "  %.*s ", static_cast<int32_t>(element.ulNumber), iLength,
                    reinterpret_cast<const char*>(element.pbName));
        }
        fprintf(pFile, "\n");
    }
}

ZolClFilenameABase DuvClNameMap::getMapFileName() const {
    return ZolClFilenameABase(getOwner().getIndexDirectory(), getOwner().getBaseName(), iv_pszMapExtension);
}

ZolClFilenameABase DuvClNameMap::getWorkFileName() const {
    return ZolClFilenameABase(getOwner().getWorkingDirectory(), getOwner().getBaseName(),
                              iv_pszWorkExtension);
}

// The work extension in the index directory: beside the map file, so that the final rename stays
// within one directory. If the working directory is the index directory, this is the work file
// itself.
ZolClFilenameABase DuvClNameMap::getCommitFileName() const {
    return ZolClFilenameABase(getOwner().getIndexDirectory(), getOwner().getBaseName(), iv_pszWorkExtension);
}

// removeFile throws on failure, so a file that may rightly be absent is tested first.
void DuvClNameMap::removeIfExistent(const ZolClFilenameABase& file) {
    if (exists(file)) removeFile(file);
}

// Nothing to do: the map file first appears when commitUpdate renames one into place.
void DuvClNameMap::create() {}

void DuvClNameMap::clear() { destroy(); }

// Also serves as clear, so the map must stay usable: without the placeholder, the first name added
// afterwards would get number 1 and look like an unknown one.
void DuvClNameMap::destroy() {
    reset();
    addEmptyElement();
    removeIfExistent(getWorkFileName());
    removeIfExistent(getCommitFileName());
    iv_fWorkFileWritten = false;
    removeIfExistent(getMapFileName());
}

// Having no map file is normal before the first commit and is no error. The owner's base name is
// not changed here, so getMapFileName gives the old name until the owner is updated.
void DuvClNameMap::rename(const char* pszNewIndexName) {
    const ZolClFilenameABase clMap = getMapFileName();
    if (!exists(clMap)) return;
    renameFile(clMap,
               ZolClFilenameABase(getOwner().getIndexDirectory(), pszNewIndexName, iv_pszMapExtension));
}

// Copies the file on disk; names added in memory but not yet committed are not in it.
void DuvClNameMap::copy(const char* pszTargetDirectory) {
    const ZolClFilenameABase clMap = getMapFileName();
    if (!exists(clMap)) return;
    copyFile(clMap, ZolClFilenameABase(pszTargetDirectory, getOwner().getBaseName(), iv_pszMapExtension));
}

void DuvClNameMap::move(const char* pszTargetDirectory) {
    const ZolClFilenameABase clMap = getMapFileName();
    if (!exists(clMap)) return;
    moveFile(clMap, ZolClFilenameABase(pszTargetDirectory, getOwner().getBaseName(), iv_pszMapExtension));
}

// Reads the map file at most once while iv_fLoaded holds, so a repeated call does not discard
// names added since. Without a map file the table stays as it is and still counts as loaded.
void DuvClNameMap::open() {
    if (iv_fLoaded) return;
    const ZolClFilenameABase clMap = getMapFileName();
    if (exists(clMap)) readFile(clMap);
    iv_fLoaded = true;
}

void DuvClNameMap::beginUpdate() {
    open();
    // What an update that was killed or failed left: the commit copy may
    // be another process's only while that one holds the update lock,
    // which this update holds now.
    removeIfExistent(getWorkFileName());
    removeIfExistent(getCommitFileName());
    iv_fWorkFileWritten = false;
}

// Writes the whole table, not just the additions, and leaves the map file alone. iv_fLoaded is set
// so that a later open does not replace the table with the old file.
void DuvClNameMap::processUpdate() {
    iv_fLoaded = true;
    writeWorkFile(getWorkFileName());
    // Set only once the file is complete. rollbackUpdate does nothing without it; a partial file
    // goes at the next beginUpdate.
    iv_fWorkFileWritten = true;
}

// Needs the work file from processUpdate. A failure before the rename leaves the old map file in
// force; once the rename is done, the new one stands even if a later step throws.
void DuvClNameMap::commitUpdate() {
    const ZolClFilenameABase clWork = getWorkFileName();
    const ZolClFilenameABase clCommit = getCommitFileName();
    const ZolClFilenameABase clMap = getMapFileName();
    // Equal names mean the work file already lies beside the map, and the rename uses it up. Two
    // spellings of one directory count as different, yet the copy still works: withWholeFile has
    // read everything before writeWhole truncates.
    const bool fBeside = strcmp(clWork.getAsCString(), clCommit.getAsCString()) == 0;
    // 1: the work file's bytes beside the map file (the working directory
    // may lie on another file system), written straight into the commit
    // file: the next update removes one that a kill left.
    if (!fBeside) {
        if (faultAt(1)) throwFileError(-1, clCommit, DuvEnReasonCode_Io_write_error);
        withWholeFile(clWork, [&](const unsigned char* pb, size_t ul) { writeWhole(clCommit, pb, ul); });
    }
    // 2: its bytes on disk before it takes the map's name.
    const int iFd = ::open(clCommit.getAsCString(), O_RDONLY | O_CLOEXEC);
    if (iFd < 0 || faultAt(2) || ::fsync(iFd) != 0)
        throwFileError(iFd, clCommit, DuvEnReasonCode_Io_write_error);
    ::close(iFd);
    // 3: one rename replaces the map: the old map or the new one, never none.
    if (faultAt(3) || ::rename(clCommit.getAsCString(), clMap.getAsCString()) != 0)
        throwFileError(-1, clCommit, DuvEnReasonCode_Io_rename_error);
    // Syncing the directory makes the rename itself last through a power failure. Errors are
    // ignored because the map has already been replaced.
    const int iDirFd = ::open(getOwner().getIndexDirectory(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iDirFd >= 0) {
        ::fsync(iDirFd);
        ::close(iDirFd);
    }
    // Cleared before step 4, so that if removing the work file throws, a rollbackUpdate that
    // follows returns at once and does not undo a finished commit.
    iv_fWorkFileWritten = false;
    iv_fLoaded = true;
    // 4: the work file is no longer needed; one left behind goes at the next update.
    if (!fBeside) {
        if (faultAt(4)) throwFileError(-1, clWork, DuvEnReasonCode_Io_remove_error);
        removeIfExistent(clWork);
    }
}

void DuvClNameMap::rollbackUpdate() {
    if (!iv_fWorkFileWritten) return;
    // The added names stay in the table for now. If there is a map file, the next open reads it
    // again and so drops them.
    iv_fLoaded = false;
    removeIfExistent(getWorkFileName());
    iv_fWorkFileWritten = false;
}
