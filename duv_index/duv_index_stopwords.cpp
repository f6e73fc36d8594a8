// Turns a word list on disk, one ".tsw" file of UTF-16 text per language, into the index's own
// ".stw" file of UTF-8 entries, one to a line. createStopwordFile opens the configuration, has a
// word-list object find the list that fits the language and territory, and passes it the name of
// the file to write. That object keeps the name of the list and the number of entries, from which
// the component then decides between a count and a warning. The remaining component methods keep
// the stored file name in step with the file when the index is renamed, moved, copied or
// destroyed.
#define DUV_SOURCE "duv_index/duv_index_stopwords"

#include "duv_index_stopwords.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <fstream>

#include "duv_exception.h"
#include "duv_index_config.h"
#include "duv_index_config_internal.h"
#include "duv_memory.h"
#include "duv_trace.h"
#include "zol_ccsid.h"
#include "zol_cpconv.h"
#include "zol_dirwalk.h"
#include "zol_file.h"

namespace {

enum : uint32_t {
    DUV_MSG_INVALID_STOPWORD_LANGUAGE = 63, /* "Invalid language specified for stopword file" */
    DUV_MSG_UNEXPECTED_END_OF_FILE = 117    /* "Unexpected end of file in %1" */
};

// A control character itself, so the scan for the end of an entry stops on it and needs no bounds
// check.
const char16_t s_usSentinel = u'\r';

// The whole word list, with room for the sentinel behind its last unit.
class WordListBuffer {
public:
    // Allocates two bytes more than asked for, so that one UTF-16 unit can be stored behind the
    // text even when the list is empty.
    explicit WordListBuffer(uint64_t ullBytes)
        : iv_pchBytes(static_cast<char*>(duvAllocate(static_cast<size_t>(ullBytes) + sizeof(char16_t)))) {}
    ~WordListBuffer() { ZolClMemoryManager::free(iv_pchBytes); }
    // A copy would free the same bytes a second time.
    WordListBuffer(const WordListBuffer&) = delete;
    WordListBuffer& operator=(const WordListBuffer&) = delete;
    char* bytes() const { return iv_pchBytes; }

private:
    char* iv_pchBytes;
};

// Owns a file descriptor and closes it on every way out of the scope, exceptions included. A
// negative value from a failed open may be held; it is not closed, and the owner has to test get()
// for it.
class Descriptor {
public:
    explicit Descriptor(int fd) : iv_fd(fd) {}
    ~Descriptor() {
        if (iv_fd >= 0) ::close(iv_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return iv_fd; }

private:
    int iv_fd;
};

// Reads up to ullBytes; answers the bytes read.
uint64_t readAll(int fd, char* pchTarget, uint64_t ullBytes) {
    // One read may deliver less than was asked for, so the loop goes on behind the bytes already
    // there. A read interrupted by a signal is repeated; end of file or another error ends the
    // loop, and the caller sees this as a count below ullBytes.
    uint64_t ullRead = 0;
    while (ullRead < ullBytes) {
        const ssize_t lGot = ::read(fd, pchTarget + ullRead, static_cast<size_t>(ullBytes - ullRead));
        if (lGot < 0 && errno == EINTR) continue;
        if (lGot <= 0) break;
        ullRead += static_cast<uint64_t>(lGot);
    }
    return ullRead;
}

// Decides what separates entries. ICU counts format characters and the line and paragraph
// separators as control characters too, but not the blank, so an entry may hold several words.
bool isControl(char16_t usUnit) { return u_iscntrl(static_cast<UChar32>(usUnit)) != 0; }

}  // namespace

// ------------------------------------------------------------ word list

DuvClStopwordWordList::DuvClStopwordWordList(const ZolClLocation& location)
    : iv_clLocation(location), iv_clWordListName(), iv_ullEntryCount(0) {}

// False means that no list was found or that it could not be opened as a regular file; in both
// cases the target file is not touched. An invalid language, a conversion error or a failed write
// throws instead.
bool DuvClStopwordWordList::load(const ZolClLanguage& language, bool fUseAlternateTerritories,
                                 const ZolClFilenameABase& stopwordFileName) {
    if (!find(language, fUseAlternateTerritories)) return false;
    return write(stopwordFileName);
}

// Goes from the most exact name to the least. With the codes "en" and "US" it tries en-US.tsw,
// en_US.tsw and en.tsw, and then, if alternates are allowed, a list of another territory. The
// first hit stays in iv_clWordListName for write().
bool DuvClStopwordWordList::find(const ZolClLanguage& language, bool fUseAlternateTerritories) {
    const ZolClLanguage::ZolEnLanguage enLanguage = language.getLanguage();
    // The range is checked before the values are used to look up the codes. A bad language is an
    // error of the caller and throws, while a good one without a list just answers false.
    if (enLanguage == ZolClLanguage::LANGUAGE_UNSPECIFIED || enLanguage >= ZolClLanguage::LANGUAGE_UNKNOWN ||
        enLanguage < 0 || language.getTerritory() >= ZolClLanguage::TERRITORY_UNKNOWN ||
        language.getTerritory() < 0) {
        DuvClException clException(DuvEnReasonCode_Invalid_language, nullptr);
        clException.addMessage(DUV_MSG_INVALID_STOPWORD_LANGUAGE);
        DUV_THROW(clException);
    }
    const char* pszLanguage = ZolClLanguage::getLanguageCode(enLanguage);
    const char* pszTerritory = ZolClLanguage::getTerritoryCodeShort(language.getTerritory());
    char szBase[32];
    const char* const apszSeparators[] = {"-", "_"};
    for (const char* pszSeparator : apszSeparators) {
        snprintf(szBase, sizeof szBase, "%s%s%s", pszLanguage, pszSeparator, pszTerritory);
        iv_clWordListName = ZolClFilename(iv_clLocation, szBase, ".tsw");
        if (iv_clWordListName.isExistent()) return true;
    }
    iv_clWordListName = ZolClFilename(iv_clLocation, pszLanguage, ".tsw");
    if (iv_clWordListName.isExistent()) return true;
    // Clears the last name tried, so that a failed search leaves an empty name and the caller's
    // warning names no file that does not exist.
    iv_clWordListName = ZolClFilename();
    return fUseAlternateTerritories && findAlternate(pszLanguage);
}

bool DuvClStopwordWordList::findAlternate(const char* pszLanguageCode) {
    char szPattern[32];
    // The code is only a prefix here: "en*.tsw" takes whatever follows "en", with or without a
    // separator.
    snprintf(szPattern, sizeof szPattern, "%s*.tsw", pszLanguageCode);
    // Directory order is not stable: the first match in byte order of the
    // names is taken, so the same directory always gives the same list.
    char szBest[ZolClFilenameABase::MAX_NAME + 1] = "";
    for (ZolClDirectoryWalk clWalk(iv_clLocation); clWalk.isValid(); clWalk.setToNext()) {
        if (clWalk.isDirectory() || !clWalk.matchesWildcardPattern(szPattern)) continue;
        const char* pszName = clWalk.getNameWithoutPath();
        // An empty szBest means no match yet, so the first match is taken as it is and later ones
        // only if they sort lower: en-US.tsw, then en-GB.tsw, leaves en-GB.tsw.
        if (szBest[0] == '\0' || strcmp(pszName, szBest) < 0) snprintf(szBest, sizeof szBest, "%s", pszName);
    }
    if (szBest[0] == '\0') return false;
    iv_clWordListName = ZolClFilename(iv_clLocation, szBest, nullptr);
    return true;
}

// Loads the whole list into memory, brings it to host byte order, and then cuts it at control
// characters, converting and writing one entry at a time.
bool DuvClStopwordWordList::write(const ZolClFilenameABase& stopwordFileName) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    const Descriptor clList(::open(iv_clWordListName.getAsCString(), O_RDONLY | O_CLOEXEC));
    clTrace.string("Word list: filename", iv_clWordListName.getAsCString());
    struct stat stList;
    // Asking the open descriptor, not the name, makes sure that the file checked is the file read.
    // The list name stays set on failure, so the caller can report it.
    if (clList.get() < 0 || ::fstat(clList.get(), &stList) != 0 || !S_ISREG(stList.st_mode)) {
        clTrace.string("Word list: could not load", iv_clWordListName.getAsCString());
        return false;
    }
    iv_ullEntryCount = 0;
    // Clears the lowest bit, as half a UTF-16 unit cannot be used: 7 bytes on disk give a size of
    // 6.
    const uint64_t ullSize = static_cast<uint64_t>(stList.st_size) & ~static_cast<uint64_t>(1);
    const WordListBuffer clBuffer(ullSize);
    uint64_t ullRead = readAll(clList.get(), clBuffer.bytes(), ullSize);
    if (ullRead != ullSize) {
        clTrace.string("Word list: could not read", iv_clWordListName.getAsCString());
        ullRead &= ~static_cast<uint64_t>(1);
    }

    char16_t* pusText = reinterpret_cast<char16_t*>(clBuffer.bytes());
    const uint64_t ullUnits = ullRead / sizeof(char16_t);
    uint64_t ullStart = 0;
    // The byte order mark has to be looked at before the conversion, which may swap its bytes. The
    // bytes FE FF 00 61 are two units; the text starts at unit 1 and is "a". Text without a mark
    // is taken as little endian from unit 0.
    if (ullUnits >= 1 && ZolClConverterABase::isUCS2BigEndianId(clBuffer.bytes())) {
        zolEndianConvertW16BigToHost(pusText, ullRead);
        ullStart = 1;
    } else {
        if (ullUnits >= 1 && ZolClConverterABase::isUCS2LittleEndianId(clBuffer.bytes())) ullStart = 1;
        zolEndianConvertW16LittleToHost(pusText, ullRead);
    }
    // Must follow the conversion and precede the scan. It lies at index ullUnits, the spare unit
    // of the buffer.
    pusText[ullUnits] = s_usSentinel;

    // Opened after the list has been read, because opening empties an existing stop-word file.
    std::ofstream clOut(stopwordFileName.getAsCString(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!clOut.is_open())
        duvThrowConfigMessage(DuvEnReasonCode_Io_open_error, DUV_MSG_CONFIG_OPEN_FAILED,
                              stopwordFileName.getAsCString(), DUV_HERE);
    const ZolClUnicode2CodePageConverter clConverter(ZolClCCSID::CCSID_UTF8);
    uint64_t ullPosition = ullStart;
    while (ullPosition < ullUnits) {
        uint64_t ullEnd = ullPosition;
        while (!isControl(pusText[ullEnd])) ++ullEnd;
        if (ullEnd > ullPosition) {
            // The sentinel is no control character of the text: a run that
            // reaches it is an entry only behind others.
            if (ullEnd == ullUnits && iv_ullEntryCount == 0) {
                // A list of one word with no control character behind it ends up here, whereas
                // "a", a line end and "the" give two entries, the second closed by the sentinel.
                DuvClException clException(DuvEnReasonCode_Unexpected_end_of_file, nullptr);
                clException.addMessage(DUV_MSG_UNEXPECTED_END_OF_FILE, iv_clWordListName.getAsCString());
                DUV_THROW(clException);
            }
            char achEntry[ENTRY_MAX_BYTES];
            const uint64_t ullBytes = clConverter.convertBytes(
                achEntry, sizeof achEntry, pusText + ullPosition, (ullEnd - ullPosition) * sizeof(char16_t));
            duvThrowOnZolError(DUV_HERE, clConverter.getError());
            clTrace.bytes("STW", achEntry, ullBytes);
            ++iv_ullEntryCount;
            clOut.write(achEntry, static_cast<std::streamsize>(ullBytes));
            clOut.write("\r\n", 2);
        }
        while (ullEnd < ullUnits && isControl(pusText[ullEnd])) ++ullEnd;
        // A whole run of control characters was skipped, so blank lines and CR LF pairs yield no
        // empty entries. This step is bounded by ullUnits because the sentinel would otherwise
        // count as part of the run.
        ullPosition = ullEnd;
    }
    clTrace.w64("Word list: # entries", iv_ullEntryCount);
    // Closing flushes what is still buffered, so the state is tested afterwards; a full disk may
    // show only here.
    clOut.close();
    if (clOut.fail())
        duvThrowConfigMessage(DuvEnReasonCode_Io_write_error, DUV_MSG_FILE_NAME,
                              stopwordFileName.getAsCString(), DUV_HERE);
    return true;
}

// ------------------------------------------------------------ component

DuvClIndexStopwords::DuvClIndexStopwords(DuvClIndexConfig& config)
    : DuvClIndexFileBase(&config.getOwner()),
      iv_rclConfig(config),
      iv_clFileName(config.getOwner().getIndexDirectory(), config.getOwner().getBaseName(), ".stw"),
      iv_fPresent(false) {}

DuvClIndexStopwords::~DuvClIndexStopwords() = default;

// Answers the number of entries written. Zero means that stop words are not to be deleted, that no
// list could be loaded, or that the list held no entry; the last two also leave a warning in the
// error information, not an exception.
uint64_t DuvClIndexStopwords::createStopwordFile() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    iv_rclConfig.open();
    if (!iv_rclConfig.getDeleteStopwords()) return 0;
    DuvClStopwordWordList clList(iv_rclConfig.getResourceLocation());
    DuvClErrorInfo& rclErrorInfo = iv_rclConfig.getErrorInfo();
    const bool fLoaded =
        clList.load(iv_rclConfig.getStopwordLanguage(),
                    iv_rclConfig.getUseAlternateTerritoriesForStopwordFiles(), iv_clFileName);
    // A loaded list without entries still counts as present, since its file has been written.
    iv_fPresent = fLoaded;
    if (fLoaded && clList.getEntryCount() != 0) return clList.getEntryCount();
    const char* pszListName = clList.getWordListName().getAsCString();
    rclErrorInfo.setContext(pszListName[0] != '\0' ? pszListName : nullptr);
    rclErrorInfo.setError(
        DUV_HERE, fLoaded ? DuvEnReasonCode_Stopwordfile_empty : DuvEnReasonCode_Stopwordfile_not_found,
        DuvEnReturnCode_Warning, DuvEnErrorAction_Inform);
    return 0;
}

void DuvClIndexStopwords::create() { (void)createStopwordFile(); }

void DuvClIndexStopwords::clear() {}

void DuvClIndexStopwords::destroy() {
    ZolClFile clFile(iv_clFileName);
    // A stop-word file left behind harms nobody: the index is gone.
    if (clFile.isExistent()) (void)clFile.remove();
}

// The name changes even if there is no file to rename, so that a stop-word file created later gets
// the new index name.
void DuvClIndexStopwords::rename(const char* pszNewIndexName) {
    const ZolClFilename clTarget(ZolClLocation(iv_clFileName), pszNewIndexName, ".stw");
    if (iv_clFileName.isExistent()) renameFile(iv_clFileName, clTarget);
    iv_clFileName = clTarget;
}

// The component goes on with its own file; unlike move(), the stored name is not changed.
void DuvClIndexStopwords::copy(const char* pszTargetDirectory) {
    if (!iv_clFileName.isExistent()) return;
    copyFile(iv_clFileName,
             ZolClFilename(ZolClLocation(pszTargetDirectory), iv_clFileName.getBaseName(), nullptr));
}

void DuvClIndexStopwords::move(const char* pszTargetDirectory) {
    const ZolClFilename clTarget(ZolClLocation(pszTargetDirectory), iv_clFileName.getBaseName(), nullptr);
    if (iv_clFileName.isExistent()) moveFile(iv_clFileName, clTarget);
    iv_clFileName = clTarget;
}

// Presence is taken from the disk alone; the content is not read.
void DuvClIndexStopwords::open() { iv_fPresent = iv_clFileName.isExistent(); }
