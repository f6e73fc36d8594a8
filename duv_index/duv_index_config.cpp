// Reads, checks and writes the settings file of an index, and handles that file as one of the
// index components. open() loads it and readValues fills the members section by section: a missing
// required option or a value out of range throws, while an unknown normalization or stop word
// language is recorded as a warning. writeIniFile goes the other way, checking the members first
// and replacing the file through a second one beside it. Reader and writer share key names, units
// and ranges, so a change to one needs the matching change in the other.
#define DUV_SOURCE "duv_index/duv_index_config"

#include "duv_index_config.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "duv_commitmarker.h"
#include "duv_context.h"
#include "duv_exception.h"
#include "duv_index_config_internal.h"
#include "duv_trace.h"
#include "zol_file.h"
#include "zol_inifile.h"
#include "zol_inisave.h"

namespace {

// Compared as exact text on reading and written unchanged, so a new value here makes files with
// the old one unreadable.
const char s_szVersion[] = "4.6";
const char s_szDefaultStopwordLanguage[] = "en_us";
const char s_szTraceLabel[] = "DuvClIndexConfig";

// Block size texts of the file and their sizes.
struct BlockSizeName {
    const char* pszName;
    int32_t lSize;
};
// Used in both directions, by readBlockSize and writeBlockSize. checkBeforeWrite lists the sizes
// 4, 8 and 16 by itself, so a new entry has to be added there too.
const BlockSizeName s_astBlockSizes[] = {{"SMALL", 4}, {"MEDIUM", 8}, {"LARGE", 16}};

// Returns before formatting when tracing is off. Longer texts are cut to 767 characters, which
// affects the trace and not the value.
[[gnu::format(printf, 2, 3)]] void traceText(DuvClFunctionTrace& trace, const char* pszFormat, ...) {
    if (!trace.isOn()) return;
    char szText[768];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    trace.string(s_szTraceLabel, szText);
}

bool isBetween(int64_t llValue, int64_t llMinimum, int64_t llMaximum) {
    return llValue >= llMinimum && llValue <= llMaximum;
}

// Kilobytes of a size held in bytes, as the file has them.
int64_t kilobytes(uint64_t ullBytes) { return static_cast<int64_t>(ullBytes / DuvClIndexConfig::KILOBYTE); }

// The file written beside the configuration file, removed unless it was
// moved into place (null: none was made).
class BesideFile {
public:
    // Borrows the name, so the buffer must outlive the guard; in writeIniFile it is declared
    // earlier and therefore lives longer.
    explicit BesideFile(const char* pszName) : iv_pszName(pszName), iv_fKeep(false) {}
    ~BesideFile() {
        if (!iv_fKeep && iv_pszName != nullptr) ::unlink(iv_pszName);
    }
    BesideFile(const BesideFile&) = delete;
    BesideFile& operator=(const BesideFile&) = delete;
    void keep() { iv_fKeep = true; }

private:
    const char* iv_pszName;
    bool iv_fKeep;
};

// A line the writer could not write: the file, then the key.
[[noreturn]] void throwLineFailed(const ZolClFilenameABase& file, const char* pszKey, const char* pszOrigin) {
    DuvClException clException(DuvEnReasonCode_Io_write_error, nullptr);
    clException.addMessage(DUV_MSG_FILE_NAME) << ": " << file.getAsCString();
    clException.addMessage(DUV_MSG_CONFIG_OPTION) << ": " << pszKey;
    duvThrow(clException, pszOrigin);
}

bool syncFile(const char* pszName, int iFlags) {
    const int fd = ::open(pszName, iFlags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool fSynced = ::fsync(fd) == 0;
    // The close stands first so that it also runs after a failed fsync. Success needs both.
    return ::close(fd) == 0 && fSynced;
}

}  // namespace

void duvThrowConfigMessage(DuvEnReasonCode enReason, uint32_t ulMessage, const char* pszValue,
                           const char* pszOrigin) {
    DuvClException clException(enReason, nullptr);
    clException.addMessage(ulMessage) << ": " << pszValue;
    duvThrow(clException, pszOrigin);
}

[[noreturn]] void duvThrowConfigOption(DuvEnReasonCode enReason, const char* pszKey, const char* pszOrigin) {
    duvThrowConfigMessage(enReason, DUV_MSG_CONFIG_OPTION, pszKey, pszOrigin);
}

[[noreturn]] void duvThrowConfigSection(DuvEnReasonCode enReason, const char* pszName,
                                        const char* pszOrigin) {
    duvThrowConfigMessage(enReason, DUV_MSG_CONFIG_SECTION, pszName, pszOrigin);
}

// ------------------------------------------------------------ construction

DuvClIndexConfig::DuvClIndexConfig(const DuvClIndexIdentity& identity, DuvClContext& context)
    : DuvClIndexConfig(identity, *context.getErrorInfo()) {}

// These values hold until open() replaces them. The zero lengths and pool sizes lie outside the
// ranges of checkBeforeWrite, so an object that was neither opened nor filled in is refused by
// writeIniFile. The normalization NONE is also the default when the file lacks that option.
DuvClIndexConfig::DuvClIndexConfig(const DuvClIndexIdentity& identity, DuvClErrorInfo& errorInfo)
    : DuvClIndexFileBase(&identity),
      iv_rclErrorInfo(errorInfo),
      iv_clFileName(identity.getIndexDirectory(), identity.getBaseName(), ".ini"),
      iv_clSourceFileName(),
      iv_fRespectCase(true),
      iv_fDocumentIdMapping(true),
      iv_usMaxDocumentIdLength(0),
      iv_fDocumentIdSizeIsFix(false),
      iv_lMaskResolutionLimit(0),
      iv_fUmlautNormalization(false),
      iv_fAccentRemoval(false),
      iv_enUnicodeNormalization(DUV_UNICODE_NORMALIZATION_NONE),
      iv_fSeparateParagraphs(true),
      iv_clResourceLocation(identity.getIndexDirectory()),
      iv_szFormatConverterLocation(),
      iv_lFormatConverterFallbackFormat(0),
      iv_ullMemoryPoolUpdateInitialSize(0),
      iv_ullMemoryPoolUpdateGrowthSize(0),
      iv_ullMemoryPoolSearchInitialSize(0),
      iv_ullMemoryPoolSearchGrowthSize(0),
      iv_fDeleteStopwords(false),
      iv_clStopwordLanguage(static_cast<uint32_t>(0)),
      iv_fUseAlternateTerritories(false),
      iv_fSeparateSentences(false),
      iv_fTreatNumbersAsWords(false),
      iv_achAdditionalAlphanum(),
      iv_ulAdditionalAlphanumCount(0),
      iv_lBlockThreshold(0),
      iv_lBlockSize(0),
      iv_ullPoolSize(0),
      iv_ullPoolSizeDelta(0) {}

DuvClIndexConfig::~DuvClIndexConfig() = default;

// Must be called before create(), which copies from this name. Null is stored as an empty name.
void DuvClIndexConfig::setSourceFileName(const char* pszFileName) {
    iv_clSourceFileName.init(pszFileName != nullptr ? pszFileName : "");
}

bool DuvClIndexConfig::isExistent() const { return iv_clFileName.isExistent(); }

// ------------------------------------------------------------ the file

void DuvClIndexConfig::create() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    traceText(clTrace, "Trying to copy ini file from %s to %s", iv_clSourceFileName.getAsCString(),
              iv_clFileName.getAsCString());
    ZolClFile clSource(iv_clSourceFileName);
    // Tested before the copy, so a missing source is reported with its own name and as an open
    // error, and a failed copy with the target's name. The content is not examined here; mistakes
    // in it show when open() reads the copy.
    if (!clSource.isExistent())
        duvThrowConfigMessage(DuvEnReasonCode_Io_open_error, DUV_MSG_CONFIG_OPEN_FAILED,
                              iv_clSourceFileName.getAsCString(), DUV_AT(328));
    if (!clSource.copyTo(iv_clFileName, false))
        duvThrowConfigMessage(DuvEnReasonCode_Io_write_error, DUV_MSG_FILE_NAME, iv_clFileName.getAsCString(),
                              DUV_AT(336));
    // Guards the settings against casual edits. writeIniFile is not hindered, because it replaces
    // the file by a rename, which needs write access to the directory and not to the file.
    ZolClFile(iv_clFileName).setReadOnly(true);
}

// Empty on purpose: clearing an index removes its documents, while the settings, and with this
// file the existence of the index, remain.
void DuvClIndexConfig::clear() {}

// A missing file is an error here, unlike a cleanup that accepts nothing to remove.
// DuvClIndex::destroy checks existence first and calls this last.
void DuvClIndexConfig::destroy() {
    ZolClFile clFile(iv_clFileName);
    if (!clFile.isExistent())
        duvThrowConfigMessage(DuvEnReasonCode_Io_open_error, DUV_MSG_CONFIG_OPEN_FAILED,
                              iv_clFileName.getAsCString(), DUV_AT(361));
    if (!clFile.remove())
        duvThrowConfigMessage(DuvEnReasonCode_Io_access_denied, DUV_MSG_FILE_NAME,
                              iv_clFileName.getAsCString(), DUV_AT(370));
}

void DuvClIndexConfig::rename(const char* pszNewIndexName) {
    const ZolClFilename clTarget(ZolClLocation(iv_clFileName), pszNewIndexName, ".ini");
    renameFile(iv_clFileName, clTarget);
    // Changed after renameFile has returned, so if that throws the object still names the old
    // file. The directory is taken from the present file name, not from the identity.
    iv_clFileName = clTarget;
}

void DuvClIndexConfig::copy(const char* pszTargetDirectory) {
    const ZolClFilename clTarget(ZolClLocation(pszTargetDirectory), iv_clFileName.getBaseName(), nullptr);
    // iv_clFileName stays as it is, so later reads and writes still go to the source index; move()
    // differs in that.
    copyFile(iv_clFileName, clTarget);
}

void DuvClIndexConfig::move(const char* pszTargetDirectory) {
    const ZolClFilename clTarget(ZolClLocation(pszTargetDirectory), iv_clFileName.getBaseName(), nullptr);
    moveFile(iv_clFileName, clTarget);
    iv_clFileName = clTarget;
}

// ------------------------------------------------------------ reading

const char* DuvClIndexConfig::selectSection(ZolClIniFile& ini, const char* pszSection) {
    if (!ini.getSection(pszSection))
        duvThrowConfigSection(DuvEnReasonCode_Index_ini_file_missing_section, pszSection, DUV_AT(523));
    return pszSection;
}

// With fDefaultAllowed false the option is mandatory and fDefault has no effect, as for
// RespectCase.
bool DuvClIndexConfig::readBoolOption(ZolClIniFile& ini, const char* pszKey, bool fDefault,
                                      bool fDefaultAllowed) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    bool fValue = false;
    if (ini.getOptionBool(pszKey, fValue)) {
        traceText(clTrace, "%s set to %d", pszKey, fValue ? 1 : 0);
        return fValue;
    }
    if (!fDefaultAllowed)
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_missing_option, pszKey, DUV_AT(505));
    traceText(clTrace, "%s not found, assuming default value of %d", pszKey, fDefault ? 1 : 0);
    return fDefault;
}

int32_t DuvClIndexConfig::readIntOption(ZolClIniFile& ini, const char* pszKey, int32_t lDefault,
                                        int32_t lMinimum, int32_t lMaximum, bool fDefaultAllowed) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    int32_t lValue = 0;
    if (ini.getOption(pszKey, lValue)) {
        // Both limits are allowed values. The check covers what the file holds; a default is
        // returned without it, so defaults must be chosen within the range.
        if (lValue < lMinimum || lValue > lMaximum)
            duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_invalid_option_data, pszKey, DUV_AT(489));
        traceText(clTrace, "%s set to %d", pszKey, lValue);
        return lValue;
    }
    if (!fDefaultAllowed)
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_missing_option, pszKey, DUV_AT(475));
    traceText(clTrace, "%s not found, assuming default value of %d", pszKey, lDefault);
    return lDefault;
}

int32_t DuvClIndexConfig::readBlockSize(ZolClIniFile& ini) {
    const char* pszValue = nullptr;
    if (!ini.getOption("BlockSize", pszValue))
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_missing_option, "BlockSize", DUV_AT(454));
    // Case does not matter: "medium" gives 8. A text not in the table, or a key without a value,
    // falls through to the throw, which is why no return follows.
    for (const BlockSizeName& stName : s_astBlockSizes)
        if (pszValue != nullptr && strcasecmp(pszValue, stName.pszName) == 0) return stName.lSize;
    duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_invalid_option_data, "BlockSize", DUV_AT(446));
}

// The limits and the default are in kilobytes, as in the file, and the result is in bytes. A value
// of 64 becomes 64 * KILOBYTE, which kilobytes() turns back into 64 for writing.
uint64_t DuvClIndexConfig::readKilobytes(ZolClIniFile& ini, const char* pszKey, int32_t lDefault,
                                         int32_t lMinimum, int32_t lMaximum) {
    return static_cast<uint64_t>(readIntOption(ini, pszKey, lDefault, lMinimum, lMaximum, true)) * KILOBYTE;
}

// Records a warning in the shared error information and returns, so loading goes on, in contrast
// to duvThrowConfigOption.
void DuvClIndexConfig::warn(const char* pszOrigin, const char* pszKey) {
    iv_rclErrorInfo.setContext(nullptr);
    iv_rclErrorInfo.addMessage(DUV_MSG_CONFIG_OPTION) << ": " << pszKey;
    iv_rclErrorInfo.setError(pszOrigin, DuvEnReasonCode_Index_ini_file_invalid_option_data,
                             DuvEnReturnCode_Warning, DuvEnErrorAction_Inform);
}

void DuvClIndexConfig::open() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    ZolClIniFile clIni(iv_clFileName);
    if (!clIni.load(false))
        duvThrowConfigMessage(DuvEnReasonCode_Io_open_error, DUV_MSG_CONFIG_OPEN_FAILED,
                              iv_clFileName.getAsCString(), DUV_AT(544));
    // Passed by reference and updated by readValues as it enters a section. It stays null if the
    // first section is missing, and then no section is added to the exception.
    const char* pszSection = nullptr;
    try {
        readValues(clIni, pszSection);
    } catch (DuvClException& exception) {
        // Where in the file the read stopped.
        if (pszSection != nullptr) exception.addMessage(DUV_MSG_CONFIG_SECTION) << ": " << pszSection;
        // Rethrows the same exception object, which now includes the message added through the
        // reference.
        throw;
    }
}

// Values are stored as they are read, so after a throw the earlier members are new and the later
// ones unchanged; the object must not be used as loaded then. The options of a section have to be
// read before the next selectSection.
void DuvClIndexConfig::readValues(ZolClIniFile& ini, const char*& rpszSection) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    rpszSection = selectSection(ini, "IndexId");
    const char* pszVersion = nullptr;
    if (!ini.getOption("Version", pszVersion))
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_missing_option, "Version", DUV_AT(555));
    if (pszVersion == nullptr) pszVersion = "";
    // The exception carries the version found in the file rather than the key.
    if (strcmp(pszVersion, s_szVersion) != 0)
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_invalid_version, pszVersion, DUV_AT(561));

    rpszSection = selectSection(ini, "Index");
    iv_fRespectCase = readBoolOption(ini, "RespectCase", true, false);
    iv_fDocumentIdMapping = readBoolOption(ini, "DocumentIDMapping", true, true);
    // The upper limit of 4096 fits in 16 bits, so the cast loses nothing.
    iv_usMaxDocumentIdLength =
        static_cast<uint16_t>(readIntOption(ini, "MaxDocumentIDLength", 256, 1, 4096, true));
    iv_fDocumentIdSizeIsFix = readBoolOption(ini, "DocumentIDSizeIsFix", false, true);
    iv_lMaskResolutionLimit = readIntOption(ini, "MaskResolutionLimit", 1000, 2, 10000, true);
    iv_fUmlautNormalization = readBoolOption(ini, "UmlautNormalization", false, true);
    iv_fAccentRemoval = readBoolOption(ini, "AccentRemoval", false, true);
    readUnicodeNormalization(ini);
    iv_fSeparateParagraphs = readBoolOption(ini, "SeparateParagraphs", false, true);

    const char* pszText = nullptr;
    if (ini.getOption("ResourceLocation", pszText) && pszText != nullptr) {
        iv_clResourceLocation = pszText;
        traceText(clTrace, "ResourceLocation set to %s", pszText);
    } else {
        // Without the option, resources are looked up in the directory of the index itself.
        iv_clResourceLocation = getOwner().getIndexDirectory();
        traceText(clTrace, "ResourceLocation not found, assuming default value of %s",
                  iv_clResourceLocation.getAsCString());
    }

    // Emptied first, so that reading again without the option does not keep an earlier text. A
    // text longer than CONVERTER_LOCATION_MAX is not cut but left out, as a shortened path would
    // name another place.
    iv_szFormatConverterLocation[0] = '\0';
    if (ini.getOption("FormatConverterLocation", pszText) && pszText != nullptr) {
        const size_t ulLength = strlen(pszText);
        if (ulLength >= 1 && ulLength <= CONVERTER_LOCATION_MAX) {
            memcpy(iv_szFormatConverterLocation, pszText, ulLength + 1);
            traceText(clTrace, "FormatConverterLocation set to %s", pszText);
        }
    }
    iv_lFormatConverterFallbackFormat =
        readIntOption(ini, "FormatConverterFallbackFormat", 4004, 1000, 5015, true);
    iv_ullMemoryPoolUpdateInitialSize = readKilobytes(ini, "MemoryPoolUpdateInitialSize", 1024, 64, 262144);
    iv_ullMemoryPoolUpdateGrowthSize = readKilobytes(ini, "MemoryPoolUpdateGrowthSize", 1024, 64, 262144);
    iv_ullMemoryPoolSearchInitialSize = readKilobytes(ini, "MemoryPoolSearchInitialSize", 1024, 64, 262144);
    iv_ullMemoryPoolSearchGrowthSize = readKilobytes(ini, "MemoryPoolSearchGrowthSize", 1024, 64, 262144);

    rpszSection = selectSection(ini, "IndexV4");
    // Must be read before readStopwordLanguage, which uses it to decide whether a missing language
    // is an error.
    iv_fDeleteStopwords = readBoolOption(ini, "DeleteStopwords", false, true);
    readStopwordLanguage(ini);
    iv_fUseAlternateTerritories = readBoolOption(ini, "UseAlternateTerritoriesForStopwordFiles", true, true);
    iv_fSeparateSentences = readBoolOption(ini, "SeparateSentences", false, true);
    iv_fTreatNumbersAsWords = readBoolOption(ini, "TreatNumbersAsWords", false, true);

    iv_ulAdditionalAlphanumCount = 0;
    iv_achAdditionalAlphanum[0] = '\0';
    if (ini.getOption("AdditionalAlphanumCharacters", pszText) && pszText != nullptr) {
        // Unlike the converter location, a longer text is cut to ALPHANUM_MAX bytes. The buffer
        // needs one byte more for the terminator, and the count excludes it.
        const size_t ulLength = strnlen(pszText, ALPHANUM_MAX);
        memcpy(iv_achAdditionalAlphanum, pszText, ulLength);
        iv_achAdditionalAlphanum[ulLength] = '\0';
        iv_ulAdditionalAlphanumCount = static_cast<uint32_t>(ulLength);
        traceText(clTrace, "AdditionalAlphanumCharacters set to %s", iv_achAdditionalAlphanum);
    }

    readBlockMode(ini);
    iv_ullPoolSize = readKilobytes(ini, "PoolSize", 8096, 8, 131072);
    iv_ullPoolSizeDelta = readKilobytes(ini, "PoolSizeDelta", 1024, 8, 131072);
}

void DuvClIndexConfig::readUnicodeNormalization(ZolClIniFile& ini) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    static const struct {
        const char* pszName;
        DuvEnUnicodeNormalization enValue;
    } s_astNames[] = {{"NFKC", DUV_UNICODE_NORMALIZATION_NFKC},
                      {"NFC", DUV_UNICODE_NORMALIZATION_NFC},
                      {"NONE", DUV_UNICODE_NORMALIZATION_NONE}};
    const char* pszValue = nullptr;
    // An absent option leaves the member as it was, NONE in a new object.
    if (!ini.getOption("UnicodeNormalization", pszValue)) return;
    for (const auto& stName : s_astNames) {
        if (pszValue != nullptr && strcasecmp(pszValue, stName.pszName) == 0) {
            iv_enUnicodeNormalization = stName.enValue;
            traceText(clTrace, "UnicodeNormalization set to %d", static_cast<int>(iv_enUnicodeNormalization));
            return;
        }
    }
    // Reached for a text that matches no name. The member keeps its value and the index still
    // opens, with the warning recorded.
    warn(DUV_AT(631), "UnicodeNormalization");
}

void DuvClIndexConfig::readStopwordLanguage(ZolClIniFile& ini) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    const char* pszValue = nullptr;
    if (ini.getOption("StopwordLanguage", pszValue)) {
        if (pszValue == nullptr) pszValue = "";
        iv_clStopwordLanguage = ZolClLanguage(pszValue);
        traceText(clTrace, "StopwordLanguage read, assigned value %s", pszValue);
    } else {
        // While stop words are deleted the language matters, so it may not be guessed. Otherwise
        // the default is taken without a warning.
        if (iv_fDeleteStopwords)
            duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_missing_option, "StopwordLanguage",
                                 DUV_AT(742));
        iv_clStopwordLanguage = ZolClLanguage(s_szDefaultStopwordLanguage);
        traceText(clTrace, "StopwordLanguage not found, assumed default value %s",
                  s_szDefaultStopwordLanguage);
    }
    // Covers a language text that ZolClLanguage does not resolve. The unspecified language is kept
    // and the open continues.
    if (iv_clStopwordLanguage.getLanguage() == ZolClLanguage::LANGUAGE_UNSPECIFIED) {
        traceText(clTrace, "Warning issued: stopword language parameter in ini file is invalid");
        warn(DUV_AT(755), "StopwordLanguage");
    }
}

// Folds the mode into the threshold: 0 is off, 1 is on, 2 to 500 is dynamic. DYNAMIC with
// BlockThreshold 10 and BlockSize LARGE gives threshold 10 and size 16. The later code tests the
// threshold alone, so these meanings must be kept.
void DuvClIndexConfig::readBlockMode(ZolClIniFile& ini) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    const char* pszValue = nullptr;
    if (!ini.getOption("BlockMode", pszValue))
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_missing_option, "BlockMode", DUV_AT(853));
    if (pszValue == nullptr) pszValue = "";
    if (strcasecmp(pszValue, "OFF") == 0) {
        // BlockSize is not read when the mode is off, so it may be missing or hold another text.
        iv_lBlockThreshold = 0;
        iv_lBlockSize = 0;
    } else if (strcasecmp(pszValue, "ON") == 0) {
        iv_lBlockThreshold = 1;
        iv_lBlockSize = readBlockSize(ini);
    } else if (strcasecmp(pszValue, "DYNAMIC") == 0) {
        // The lower limit of 2 keeps a dynamic threshold apart from the special values 0 and 1.
        // The option is mandatory here, so the 0 passed as default is not used.
        iv_lBlockThreshold = readIntOption(ini, "BlockThreshold", 0, 2, 500, false);
        iv_lBlockSize = readBlockSize(ini);
    } else {
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_invalid_option_data, "BlockMode", DUV_AT(844));
    }
    traceText(clTrace, "BlockSize: %d BlockThreshold: %d", iv_lBlockSize, iv_lBlockThreshold);
}

// ------------------------------------------------------------ writing

void DuvClIndexConfig::checkBeforeWrite() const {
    // 64-bit fields let the 16-bit length, the 32-bit options and the kilobyte counts go through
    // one comparison.
    struct Range {
        const char* pszKey;
        int64_t llValue;
        int64_t llMinimum;
        int64_t llMaximum;
    };
    // The limits repeat those of readValues and have to stay equal to them, or a written file
    // could be refused when read. BlockThreshold starts at 0 here because the member also holds
    // the off and on values. Sizes are compared in whole kilobytes, so 64 * KILOBYTE + 1 counts as
    // 64 and is written so.
    const Range astRanges[] = {
        {"MaxDocumentIDLength", iv_usMaxDocumentIdLength, 1, 4096},
        {"MaskResolutionLimit", iv_lMaskResolutionLimit, 2, 10000},
        {"MemoryPoolUpdateInitialSize", kilobytes(iv_ullMemoryPoolUpdateInitialSize), 64, 262144},
        {"MemoryPoolUpdateGrowthSize", kilobytes(iv_ullMemoryPoolUpdateGrowthSize), 64, 262144},
        {"MemoryPoolSearchInitialSize", kilobytes(iv_ullMemoryPoolSearchInitialSize), 64, 262144},
        {"MemoryPoolSearchGrowthSize", kilobytes(iv_ullMemoryPoolSearchGrowthSize), 64, 262144},
        {"BlockThreshold", iv_lBlockThreshold, 0, 500},
        {"PoolSize", kilobytes(iv_ullPoolSize), 8, 131072},
        {"PoolSizeDelta", kilobytes(iv_ullPoolSizeDelta), 8, 131072},
    };
    for (const Range& stRange : astRanges)
        if (!isBetween(stRange.llValue, stRange.llMinimum, stRange.llMaximum))
            duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_invalid_option_data, stRange.pszKey,
                                 DUV_HERE);
    // 0 writes no line, and the read then takes its default.
    if (iv_lFormatConverterFallbackFormat != 0 && !isBetween(iv_lFormatConverterFallbackFormat, 1000, 5015))
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_invalid_option_data,
                             "FormatConverterFallbackFormat", DUV_HERE);
    // With block mode on or dynamic the size is written by name.
    if (iv_lBlockThreshold != 0 && iv_lBlockSize != 4 && iv_lBlockSize != 8 && iv_lBlockSize != 16)
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_invalid_option_data, "BlockSize", DUV_HERE);
}

// Throws with the key of the line that failed. Lines written by saveOption directly are not tested
// one by one; writeIniFile finds their failure in the state of the stream.
void DuvClIndexConfig::writeIntOption(ZolClIniFileSave& writer, std::ofstream& out, const char* pszKey,
                                      int32_t lValue) {
    if (!writer.saveOption(out, pszKey, lValue, nullptr))
        throwLineFailed(iv_clFileName, pszKey, DUV_AT(1106));
}

void DuvClIndexConfig::writeBoolOption(ZolClIniFileSave& writer, std::ofstream& out, const char* pszKey,
                                       bool fValue) {
    if (!writer.saveOptionBool(out, pszKey, fValue, nullptr))
        throwLineFailed(iv_clFileName, pszKey, DUV_AT(1094));
}

void DuvClIndexConfig::writeBlockSize(ZolClIniFileSave& writer, std::ofstream& out, int32_t lBlockSize) {
    if (iv_lBlockThreshold == 0) {
        // The number is for a human reader: with mode OFF the size is not read back, so it need
        // not be one of the names.
        writer.saveOption(out, "BlockSize", lBlockSize, "ignored since block mode is off");
        return;
    }
    if (lBlockSize == 0) {
        writer.saveOption(out, "BlockSize", "MEDIUM", "ignored because blockmode is set to off");
        return;
    }
    // Stays if no table entry matches, which checkBeforeWrite has excluded by accepting just 4, 8
    // and 16 while block mode is on or dynamic.
    const char* pszName = "ERROR!";
    for (const BlockSizeName& stName : s_astBlockSizes)
        if (stName.lSize == lBlockSize) pszName = stName.pszName;
    writer.saveOption(out, "BlockSize", pszName, nullptr);
}

void DuvClIndexConfig::writeValues(ZolClIniFileSave& writer, std::ofstream& out) {
    // Indexed by the enumeration value, so the order here must follow the values of
    // DuvEnUnicodeNormalization.
    static const char* const s_apszNormalizations[] = {"NONE", "NFC", "NFKC"};
    writer.saveSection(out, "IndexId", nullptr);
    writer.saveOption(out, "Version", s_szVersion, nullptr);

    writer.saveSection(out, "Index", nullptr);
    // The first line whose result is checked, so a stream that the writer could not open is
    // reported here under the key RespectCase.
    writeBoolOption(writer, out, "RespectCase", iv_fRespectCase);
    writeBoolOption(writer, out, "DocumentIDMapping", iv_fDocumentIdMapping);
    writeIntOption(writer, out, "MaxDocumentIDLength", iv_usMaxDocumentIdLength);
    writeIntOption(writer, out, "DocumentIDSizeIsFix", iv_fDocumentIdSizeIsFix ? 1 : 0);
    writeIntOption(writer, out, "MaskResolutionLimit", iv_lMaskResolutionLimit);
    writeBoolOption(writer, out, "UmlautNormalization", iv_fUmlautNormalization);
    writeBoolOption(writer, out, "AccentRemoval", iv_fAccentRemoval);
    writer.saveOption(out, "UnicodeNormalization", s_apszNormalizations[iv_enUnicodeNormalization], nullptr);
    writeBoolOption(writer, out, "SeparateParagraphs", iv_fSeparateParagraphs);
    writer.saveOption(out, "ResourceLocation", iv_clResourceLocation.getAsCString(), nullptr);
    // The base writer would write "" for an empty text: an empty value has
    // no line, and its read gives it back empty.
    if (iv_szFormatConverterLocation[0] != '\0')
        writer.saveOption(out, "FormatConverterLocation", iv_szFormatConverterLocation, nullptr);
    if (iv_lFormatConverterFallbackFormat != 0)
        writeIntOption(writer, out, "FormatConverterFallbackFormat", iv_lFormatConverterFallbackFormat);
    // The cast to 32 bits loses nothing, since checkBeforeWrite has limited these sizes to 262144
    // kilobytes.
    writeIntOption(writer, out, "MemoryPoolUpdateInitialSize",
                   static_cast<int32_t>(kilobytes(iv_ullMemoryPoolUpdateInitialSize)));
    writeIntOption(writer, out, "MemoryPoolUpdateGrowthSize",
                   static_cast<int32_t>(kilobytes(iv_ullMemoryPoolUpdateGrowthSize)));
    writeIntOption(writer, out, "MemoryPoolSearchInitialSize",
                   static_cast<int32_t>(kilobytes(iv_ullMemoryPoolSearchInitialSize)));
    writeIntOption(writer, out, "MemoryPoolSearchGrowthSize",
                   static_cast<int32_t>(kilobytes(iv_ullMemoryPoolSearchGrowthSize)));

    writer.saveSection(out, "IndexV4", nullptr);
    writeBoolOption(writer, out, "DeleteStopwords", iv_fDeleteStopwords);
    writeBoolOption(writer, out, "UseAlternateTerritoriesForStopwordFiles", iv_fUseAlternateTerritories);
    if (iv_clStopwordLanguage.getLanguage() != ZolClLanguage::LANGUAGE_UNSPECIFIED) {
        char szCode[16];
        iv_clStopwordLanguage.extractShortCode(szCode);
        writer.saveOption(out, "StopwordLanguage", szCode, nullptr);
    } else if (iv_fDeleteStopwords) {
        // Required while stop words are deleted; reads back as the same
        // unspecified language.
        writer.saveOption(out, "StopwordLanguage", "x-all", nullptr);
    }
    writeBoolOption(writer, out, "SeparateSentences", iv_fSeparateSentences);
    writeBoolOption(writer, out, "TreatNumbersAsWords", iv_fTreatNumbersAsWords);
    // Without characters no line is written, and the read then sets the count back to 0.
    if (iv_ulAdditionalAlphanumCount != 0)
        writer.saveOption(out, "AdditionalAlphanumCharacters", iv_achAdditionalAlphanum, nullptr);
    // Turns the threshold back into a mode name, the reverse of readBlockMode. For OFF and ON the
    // BlockThreshold line is informative, as the reader takes it into account under DYNAMIC alone.
    if (iv_lBlockThreshold == 0) {
        writer.saveOption(out, "BlockMode", "OFF", nullptr);
        writer.saveOption(out, "BlockThreshold", iv_lBlockThreshold,
                          "special value: never use block pos. index");
    } else if (iv_lBlockThreshold == 1) {
        writer.saveOption(out, "BlockMode", "ON", nullptr);
        writer.saveOption(out, "BlockThreshold", iv_lBlockThreshold,
                          "special value: always use block pos. index");
    } else {
        writer.saveOption(out, "BlockMode", "DYNAMIC", nullptr);
        writer.saveOption(out, "BlockThreshold", iv_lBlockThreshold, nullptr);
    }
    writeBlockSize(writer, out, iv_lBlockSize);
    writeIntOption(writer, out, "PoolSize", static_cast<int32_t>(kilobytes(iv_ullPoolSize)));
    writeIntOption(writer, out, "PoolSizeDelta", static_cast<int32_t>(kilobytes(iv_ullPoolSizeDelta)));
}

// Replaces the file as a whole: the new text goes into a file with ".new" added to the name, is
// synced, gets the old permissions and is then renamed over the target. Both names lie in one
// directory, so the rename is a single step and a reader finds the old file or the new one, not a
// part. A failure before the rename leaves the old file in place and the guard removes the new
// one.
void DuvClIndexConfig::writeIniFile() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    checkBeforeWrite();
    const char* pszTarget = iv_clFileName.getAsCString();
    // The suffix and the terminator take 5 of the 8 extra bytes, so a target name of MAX_NAME
    // characters is still held whole; init below decides whether the longer name is acceptable.
    char szBeside[ZolClFilenameABase::MAX_NAME + 8];
    snprintf(szBeside, sizeof szBeside, "%s.new", pszTarget);
    ZolClFilenameABase clBeside;
    if (!clBeside.init(szBeside))
        duvThrowConfigMessage(DuvEnReasonCode_Io_write_error, DUV_MSG_FILE_NAME, pszTarget, DUV_HERE);
    struct stat stOld;
    // Taken now because the mode is needed after writing. Without an old file the new one keeps
    // the mode it was created with.
    const bool fOldExists = ::stat(pszTarget, &stOld) == 0;
    duvCommitStep();
    // A leftover of an earlier failed write may be read-only.
    ::unlink(szBeside);
    duvCommitStep();
    // Made here so that the writer opens a new file of ours, never one a
    // link points to; when it cannot be made, the writer's open fails too
    // and its first checked line reports it.
    const int fdBeside = ::open(szBeside, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Closed at once, since it served to create the file; the writer opens it again by name.
    if (fdBeside >= 0) ::close(fdBeside);
    // Null when the file could not be created, so that the guard does not unlink something this
    // call did not make.
    BesideFile clGuard(fdBeside >= 0 ? szBeside : nullptr);
    {
        ZolClIniFileSave clWriter(clBeside);
        std::ofstream out;
        writeValues(clWriter, out);
        out.flush();
        // Tested before the close and again after it, because buffered data may fail to reach the
        // file at either point. The block ends the writer and stream before the file is synced.
        bool fWritten = out.good();
        out.close();
        fWritten = fWritten && !out.fail();
        if (!fWritten)
            duvThrowConfigMessage(DuvEnReasonCode_Io_write_error, DUV_MSG_FILE_NAME, pszTarget, DUV_HERE);
    }
    // The content must be on disk before the rename; otherwise a crash could leave the real name
    // pointing to an incomplete file.
    if (!syncFile(szBeside, O_RDONLY))
        duvThrowConfigMessage(DuvEnReasonCode_Io_write_error, DUV_MSG_FILE_NAME, pszTarget, DUV_HERE);
    // The mask drops the file type bits: 0100444 becomes 0444, so the read-only state set by
    // create() is kept. Done before the rename, so the target does not appear with wider
    // permissions in between.
    if (fOldExists && ::chmod(szBeside, stOld.st_mode & 07777) != 0)
        duvThrowConfigMessage(DuvEnReasonCode_Io_write_error, DUV_MSG_FILE_NAME, pszTarget, DUV_HERE);
    duvCommitStep();
    if (::rename(szBeside, pszTarget) != 0)
        duvThrowConfigMessage(DuvEnReasonCode_Io_rename_error, DUV_MSG_FILE_NAME, pszTarget, DUV_HERE);
    // The name beside the target no longer exists after the rename, so the guard has nothing left
    // to remove.
    clGuard.keep();
    // The new directory entry; a directory that cannot be synced still
    // holds the whole file.
    (void)syncFile(ZolClLocation(iv_clFileName).getAsCString(), O_RDONLY | O_DIRECTORY);
}
