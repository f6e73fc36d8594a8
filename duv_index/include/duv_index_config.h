/* The configuration of one index: the values of its configuration file
 * ("<index name>.ini" in the index directory, sections IndexId, Index and
 * IndexV4), read and checked by open, written by writeIniFile, and the file
 * itself as a component of the index (create copies the caller's finished
 * file and makes it read-only; destroy, rename, copy and move carry it with
 * the index; clear keeps it).
 *
 * The index exists exactly while this file exists (isExistent). Every
 * other component reads its settings here. A read replaces the values one
 * by one and stops at the first failure: the values stored before it stay.
 * Memory pool and engine pool sizes are held in bytes and stand in the file
 * in kilobytes.
 *
 * readR1ParameterFile (duv_index_config_r1.cpp) fills the values from the
 * engine parameter file of an index of the first release ("<index
 * name>.ipa"), for a rewrite as a configuration file. */
#ifndef DUV_INDEX_CONFIG_H
#define DUV_INDEX_CONFIG_H

#include <stdint.h>

#include <fstream>

#include "duv_errinfo.h"
#include "duv_indexfile.h"
#include "duv_normalizer.h"
#include "zol_filename.h"
#include "zol_lang.h"

class DuvClContext;
class ZolClIniFile;
class ZolClIniFileSave;

class DUV_EXPORT DuvClIndexConfig : public DuvClIndexFileBase {
public:
    enum DuvEnUnicodeNormalization : int32_t {
        DUV_UNICODE_NORMALIZATION_NONE = 0,
        DUV_UNICODE_NORMALIZATION_NFC = 1,
        DUV_UNICODE_NORMALIZATION_NFKC = 2
    };
    enum {
        ALPHANUM_MAX = 16,            /* bytes of AdditionalAlphanumCharacters kept */
        CONVERTER_LOCATION_MAX = 259, /* characters of FormatConverterLocation */
        KILOBYTE = 1024
    };

    /* The configuration of an index: its identity and the error information
     * of its context, which receives the warnings of a read. */
    DuvClIndexConfig(const DuvClIndexIdentity& identity, DuvClContext& context);
    /* A configuration known only by its identity (the migration of an index
     * of the first release). */
    DuvClIndexConfig(const DuvClIndexIdentity& identity, DuvClErrorInfo& errorInfo);
    ~DuvClIndexConfig() override;

    /* The file create copies. */
    void setSourceFileName(const char* pszFileName);
    bool isExistent() const;

    void create() override;
    void clear() override;
    void destroy() override;
    void rename(const char* pszNewIndexName) override;
    void copy(const char* pszTargetDirectory) override;
    void move(const char* pszTargetDirectory) override;
    void open() override;

    /* Writes the file anew from the values held. Every value is checked
     * first against what a read accepts (reason 112 for one that would not
     * read back); the file is written beside, flushed and moved into place,
     * so a failed write leaves the old file whole. The new file keeps the
     * old one's permissions (read-only after create). */
    void writeIniFile();
    void readR1ParameterFile();

    /* Unchecked: writeIniFile refuses a length that would not read back. */
    void setMaxDocumentIdLength(int32_t lLength) {
        iv_usMaxDocumentIdLength = static_cast<uint16_t>(lLength);
    }
    void setDocumentIdSizeIsFix(bool f) { iv_fDocumentIdSizeIsFix = f; }

    /* Members of the read; the current section of the ini file is the one
     * selectSection made current. */
    const char* selectSection(ZolClIniFile& ini, const char* pszSection);
    bool readBoolOption(ZolClIniFile& ini, const char* pszKey, bool fDefault, bool fDefaultAllowed);
    int32_t readIntOption(ZolClIniFile& ini, const char* pszKey, int32_t lDefault, int32_t lMinimum,
                          int32_t lMaximum, bool fDefaultAllowed);
    int32_t readBlockSize(ZolClIniFile& ini);

    const ZolClFilename& getFileName() const { return iv_clFileName; }
    const ZolClFilenameABase& getSourceFileName() const { return iv_clSourceFileName; }
    DuvClErrorInfo& getErrorInfo() const { return iv_rclErrorInfo; }

    bool getRespectCase() const { return iv_fRespectCase; }
    bool getDocumentIdMapping() const { return iv_fDocumentIdMapping; }
    uint16_t getMaxDocumentIdLength() const { return iv_usMaxDocumentIdLength; }
    bool getDocumentIdSizeIsFix() const { return iv_fDocumentIdSizeIsFix; }
    int32_t getMaskResolutionLimit() const { return iv_lMaskResolutionLimit; }
    bool getUmlautNormalization() const { return iv_fUmlautNormalization; }
    bool getAccentRemoval() const { return iv_fAccentRemoval; }
    DuvEnUnicodeNormalization getUnicodeNormalization() const { return iv_enUnicodeNormalization; }
    // The three normalization values as the normalizer factories take them.
    DuvStNormalizationOptions getNormalizationOptions() const {
        return {iv_enUnicodeNormalization, iv_fUmlautNormalization, iv_fAccentRemoval};
    }
    bool getSeparateParagraphs() const { return iv_fSeparateParagraphs; }
    const ZolClLocation& getResourceLocation() const { return iv_clResourceLocation; }
    const char* getFormatConverterLocation() const { return iv_szFormatConverterLocation; }
    int32_t getFormatConverterFallbackFormat() const { return iv_lFormatConverterFallbackFormat; }
    uint64_t getMemoryPoolUpdateInitialSize() const { return iv_ullMemoryPoolUpdateInitialSize; }
    uint64_t getMemoryPoolUpdateGrowthSize() const { return iv_ullMemoryPoolUpdateGrowthSize; }
    uint64_t getMemoryPoolSearchInitialSize() const { return iv_ullMemoryPoolSearchInitialSize; }
    uint64_t getMemoryPoolSearchGrowthSize() const { return iv_ullMemoryPoolSearchGrowthSize; }
    bool getDeleteStopwords() const { return iv_fDeleteStopwords; }
    const ZolClLanguage& getStopwordLanguage() const { return iv_clStopwordLanguage; }
    bool getUseAlternateTerritoriesForStopwordFiles() const { return iv_fUseAlternateTerritories; }
    bool getSeparateSentences() const { return iv_fSeparateSentences; }
    bool getTreatNumbersAsWords() const { return iv_fTreatNumbersAsWords; }
    const char* getAdditionalAlphanumCharacters() const { return iv_achAdditionalAlphanum; }
    uint32_t getAdditionalAlphanumCount() const { return iv_ulAdditionalAlphanumCount; }
    /* 0 block mode off, 1 on, 2 to 500 dynamic. */
    int32_t getBlockThreshold() const { return iv_lBlockThreshold; }
    /* 4, 8 or 16; 0 when block mode is off. */
    int32_t getBlockSize() const { return iv_lBlockSize; }
    uint64_t getPoolSize() const { return iv_ullPoolSize; }
    uint64_t getPoolSizeDelta() const { return iv_ullPoolSizeDelta; }

private:
    void readValues(ZolClIniFile& ini, const char*& rpszSection);
    void readUnicodeNormalization(ZolClIniFile& ini);
    void readStopwordLanguage(ZolClIniFile& ini);
    void readBlockMode(ZolClIniFile& ini);
    uint64_t readKilobytes(ZolClIniFile& ini, const char* pszKey, int32_t lDefault, int32_t lMinimum,
                           int32_t lMaximum);
    void checkBeforeWrite() const;
    void writeValues(ZolClIniFileSave& writer, std::ofstream& out);
    void writeIntOption(ZolClIniFileSave& writer, std::ofstream& out, const char* pszKey, int32_t lValue);
    void writeBoolOption(ZolClIniFileSave& writer, std::ofstream& out, const char* pszKey, bool fValue);
    void writeBlockSize(ZolClIniFileSave& writer, std::ofstream& out, int32_t lBlockSize);
    void warn(const char* pszOrigin, const char* pszKey);

    DuvClErrorInfo& iv_rclErrorInfo;
    ZolClFilename iv_clFileName;
    ZolClFilenameABase iv_clSourceFileName;

    bool iv_fRespectCase;
    bool iv_fDocumentIdMapping;
    uint16_t iv_usMaxDocumentIdLength;
    bool iv_fDocumentIdSizeIsFix;
    int32_t iv_lMaskResolutionLimit;
    bool iv_fUmlautNormalization;
    bool iv_fAccentRemoval;
    DuvEnUnicodeNormalization iv_enUnicodeNormalization;
    bool iv_fSeparateParagraphs;
    ZolClLocation iv_clResourceLocation;
    char iv_szFormatConverterLocation[CONVERTER_LOCATION_MAX + 1];
    int32_t iv_lFormatConverterFallbackFormat;
    uint64_t iv_ullMemoryPoolUpdateInitialSize;
    uint64_t iv_ullMemoryPoolUpdateGrowthSize;
    uint64_t iv_ullMemoryPoolSearchInitialSize;
    uint64_t iv_ullMemoryPoolSearchGrowthSize;
    bool iv_fDeleteStopwords;
    ZolClLanguage iv_clStopwordLanguage;
    bool iv_fUseAlternateTerritories;
    bool iv_fSeparateSentences;
    bool iv_fTreatNumbersAsWords;
    char iv_achAdditionalAlphanum[ALPHANUM_MAX + 1];
    uint32_t iv_ulAdditionalAlphanumCount;
    int32_t iv_lBlockThreshold;
    int32_t iv_lBlockSize;
    uint64_t iv_ullPoolSize;
    uint64_t iv_ullPoolSizeDelta;
};

#endif
