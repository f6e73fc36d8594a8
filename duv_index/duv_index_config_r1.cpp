// Loads an index's settings from the ".ipa" ini file in its index directory and stores them in the
// configuration object's fields. The sections are taken in a fixed order, and the version read
// from the first decides whether a document id size is read at the end. Settings that are not read
// from the file get constants. Every failure detected here is thrown with a reason code, and
// fields are assigned along the way, so a throw can leave the earlier ones already changed.
#define DUV_SOURCE "duv_index/duv_index_config_r1"

#include "duv_index_config.h"
#include "duv_index_config_internal.h"
#include "duv_origin.h"
#include "duv_trace.h"
#include "zol_inifile.h"

namespace {

// A line the ini reader cannot take makes the file unreadable as a whole.
bool stopAtMalformedLine(const _ZolStError&, unsigned int, void*) { return false; }

// Returns only if the section was found, so the option reads after a call need no check of their
// own for it.
void selectR1Section(ZolClIniFile& ini, const char* pszSection) {
    if (!ini.getSection(pszSection))
        duvThrowConfigSection(DuvEnReasonCode_Index_ini_file_missing_section, pszSection, DUV_HERE);
}

}  // namespace

void DuvClIndexConfig::readR1ParameterFile() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    const ZolClFilename clName(getOwner().getIndexDirectory(), getOwner().getBaseName(), ".ipa");
    // Tested ahead of the load so that a missing file and one that fails to load carry different
    // context texts under the same reason code.
    if (!clName.isExistent())
        duvThrowConfigMessage(DuvEnReasonCode_Io_open_error, DUV_MSG_CONFIG_FILE_NAME, clName.getAsCString(),
                              DUV_HERE);
    ZolClIniFile clIni(clName);
    // Has to be set before load(), which is where malformed lines turn up.
    clIni.setErrorHandler(&stopAtMalformedLine, nullptr);
    if (!clIni.load(false))
        duvThrowConfigMessage(DuvEnReasonCode_Io_open_error, DUV_MSG_CONFIG_OPEN_FAILED,
                              clName.getAsCString(), DUV_HERE);

    selectR1Section(clIni, "IndexId");
    int32_t lVersion = 0;
    if (!clIni.getOption("Version", lVersion))
        duvThrowConfigSection(DuvEnReasonCode_Index_ini_file_missing_option, "Version", DUV_HERE);
    if (lVersion != 1 && lVersion != 2)
        duvThrowConfigMessage(DuvEnReasonCode_Index_ini_file_invalid_version, DUV_MSG_CONFIG_FILE_NAME,
                              clName.getAsCString(), DUV_HERE);

    selectR1Section(clIni, "HvkCreateParams");
    // Two independent bits that switch features off: 0 keeps both, 1 drops case, 2 drops sentence
    // separation. The upper limit of 2 keeps out the combination 3.
    const int32_t lDisableMode = readIntOption(clIni, "DisableMode", 0, 0, 2, false);
    iv_fRespectCase = (lDisableMode & 1) == 0;
    iv_fSeparateSentences = (lDisableMode & 2) == 0;
    iv_fTreatNumbersAsWords = readIntOption(clIni, "WordRuleMode", 0, 0, 1, false) == 0;
    const int32_t lThreshold = readIntOption(clIni, "BlockThreshold", 0, -1, 500, false);
    // -1 selects the default of 8, while 0 is kept and exempts the block size from the check
    // below.
    iv_lBlockThreshold = lThreshold == -1 ? 8 : lThreshold;
    const int32_t lBlockSize = readIntOption(clIni, "BlockSize", 0, -1, 16, false);
    iv_lBlockSize = lBlockSize == -1 ? 4 : lBlockSize;
    // Block mode on or dynamic names its size in the configuration file;
    // only the three sizes it knows can be written there.
    if (iv_lBlockThreshold != 0 && iv_lBlockSize != 4 && iv_lBlockSize != 8 && iv_lBlockSize != 16)
        duvThrowConfigOption(DuvEnReasonCode_Index_ini_file_invalid_option_data, "BlockSize", DUV_HERE);

    selectR1Section(clIni, "HvkSysParams");
    iv_ullPoolSize = static_cast<uint64_t>(readIntOption(clIni, "PoolSize", 0, 8192, 134217728, false));
    iv_ullPoolSizeDelta =
        static_cast<uint64_t>(readIntOption(clIni, "PoolSizeDelta", 0, 8192, 134217728, false));

    if (lVersion == 2) {
        selectR1Section(clIni, "IndexParams");
        int32_t lDocIdSize = 0;
        if (!clIni.getOption("DocIdSize", lDocIdSize))
            duvThrowConfigSection(DuvEnReasonCode_Index_ini_file_missing_option, "DocIdSize", DUV_HERE);
        // Both accepted sizes fit the 16-bit field, so the cast below loses nothing.
        if (lDocIdSize != 60 && lDocIdSize != 256)
            duvThrowConfigSection(DuvEnReasonCode_Index_ini_file_invalid_option_data, "DocIdSize", DUV_HERE);
        iv_usMaxDocumentIdLength = static_cast<uint16_t>(lDocIdSize);
    } else {
        // Version 1 files are not asked for a size and get the larger of the two.
        iv_usMaxDocumentIdLength = 256;
    }

    // 1 MiB, used for the initial and growth sizes of both pools.
    enum : uint64_t { R1_MEMORY_POOL = 1048576 };
    iv_fDocumentIdMapping = true;
    iv_fDocumentIdSizeIsFix = false;
    iv_fSeparateParagraphs = true;
    iv_lMaskResolutionLimit = 1000;
    iv_enUnicodeNormalization = DUV_UNICODE_NORMALIZATION_NONE;
    iv_szFormatConverterLocation[0] = '\0';
    iv_ullMemoryPoolUpdateInitialSize = R1_MEMORY_POOL;
    iv_ullMemoryPoolUpdateGrowthSize = R1_MEMORY_POOL;
    iv_ullMemoryPoolSearchInitialSize = R1_MEMORY_POOL;
    iv_ullMemoryPoolSearchGrowthSize = R1_MEMORY_POOL;
    // The count and the empty string go together: no additional characters.
    iv_ulAdditionalAlphanumCount = 0;
    iv_achAdditionalAlphanum[0] = '\0';
    iv_fDeleteStopwords = false;
    iv_fUseAlternateTerritories = false;
}
