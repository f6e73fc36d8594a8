// Index configuration: the read with its failures, warnings and defaults,
// the exact bytes of a rewrite and its round trip, and the file as an index
// component.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_context.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index_config.h"
#include "tests/duv_common/duv_test_dir.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_index/duv_index_test.h"

namespace {

using duvtest::exists;
using duvtest::readBytes;
using duvtest::TempDir;
using duvtest::writeBytes;

// An ini text with the three sections; the minimal readable one by default.
std::string iniText(const std::string& indexLines = "RespectCase=ON\n",
                    const std::string& v4Lines = "BlockMode=OFF\n",
                    const std::string& idLines = "Version=4.6\n") {
    // Every argument has to end with a newline, or the next heading would run into the last value.
    // An empty argument leaves its heading in place, which makes the fault a missing option and
    // not a missing section.
    return "[IndexId]\n" + idLines + "[Index]\n" + indexLines + "[IndexV4]\n" + v4Lines;
}

class ConfigTest : public duvtest::ConfigFixture {
protected:
    std::string iniName() const { return dir.file("idx.ini"); }
    void writeIni(const std::string& text) { writeBytes(iniName(), text); }

    // Opens whatever idx.ini holds now and returns the exception. The config object stays usable,
    // so a test can write another file and open again.
    DuvClException openFailure() {
        return duvtest::raised([this] { config.open(); });
    }
};

// One unreadable ini text and the exception expected for it. The line is the origin that the
// exception reports, and it is checked both as a number and inside the module string.
struct FailureCase {
    const char* name;
    std::string text;
    DuvEnReasonCode reason;
    const char* context;
    int32_t line;
};

TEST_F(ConfigTest, EveryFailureOfTheReadHasItsReasonContextAndOrigin) {
    // Dynamic mode with a valid size but no threshold, so the missing BlockThreshold is the one
    // fault in the case that uses it.
    const std::string dyn = "BlockMode=DYNAMIC\nBlockSize=SMALL\n";
    // The contexts show the reading order IndexId, Index, IndexV4: a missing section is named
    // first, followed by the section read before it, so a missing Index gives "Section:
    // Index\nSection: IndexId". Version is compared as text, since 4.60 fails although it equals
    // 4.6 as a number. Numbers are tried just outside their range, such as 0 and 4097 for an id
    // length of 1 to 4096, and share one origin line.
    const std::vector<FailureCase> cases = {
        {"no IndexId", "[Index]\nRespectCase=ON\n[IndexV4]\nBlockMode=OFF\n",
         DuvEnReasonCode_Index_ini_file_missing_section, "Section: IndexId", 523},
        {"no Index", "[IndexId]\nVersion=4.6\n[IndexV4]\nBlockMode=OFF\n",
         DuvEnReasonCode_Index_ini_file_missing_section, "Section: Index\nSection: IndexId", 523},
        {"no IndexV4", "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=ON\n",
         DuvEnReasonCode_Index_ini_file_missing_section, "Section: IndexV4\nSection: Index", 523},
        {"no Version", iniText("RespectCase=ON\n", "BlockMode=OFF\n", ""),
         DuvEnReasonCode_Index_ini_file_missing_option, "Option: Version\nSection: IndexId", 555},
        {"Version 4.60", iniText("RespectCase=ON\n", "BlockMode=OFF\n", "Version=4.60\n"),
         DuvEnReasonCode_Index_ini_file_invalid_version, "Option: 4.60\nSection: IndexId", 561},
        {"Version 4.5", iniText("RespectCase=ON\n", "BlockMode=OFF\n", "Version=4.5\n"),
         DuvEnReasonCode_Index_ini_file_invalid_version, "Option: 4.5\nSection: IndexId", 561},
        {"no RespectCase", iniText(""), DuvEnReasonCode_Index_ini_file_missing_option,
         "Option: RespectCase\nSection: Index", 505},
        {"MaxDocumentIDLength 0", iniText("RespectCase=ON\nMaxDocumentIDLength=0\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: MaxDocumentIDLength\nSection: Index",
         489},
        {"MaxDocumentIDLength 4097", iniText("RespectCase=ON\nMaxDocumentIDLength=4097\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: MaxDocumentIDLength\nSection: Index",
         489},
        {"MaxDocumentIDLength letters", iniText("RespectCase=ON\nMaxDocumentIDLength=abc\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: MaxDocumentIDLength\nSection: Index",
         489},
        {"MaskResolutionLimit 1", iniText("RespectCase=ON\nMaskResolutionLimit=1\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: MaskResolutionLimit\nSection: Index",
         489},
        {"FallbackFormat 5016", iniText("RespectCase=ON\nFormatConverterFallbackFormat=5016\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data,
         "Option: FormatConverterFallbackFormat\nSection: Index", 489},
        {"pool 63 KB", iniText("RespectCase=ON\nMemoryPoolSearchGrowthSize=63\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data,
         "Option: MemoryPoolSearchGrowthSize\nSection: Index", 489},
        {"PoolSize 131073", iniText("RespectCase=ON\n", "BlockMode=OFF\nPoolSize=131073\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: PoolSize\nSection: IndexV4", 489},
        {"PoolSizeDelta 7", iniText("RespectCase=ON\n", "BlockMode=OFF\nPoolSizeDelta=7\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: PoolSizeDelta\nSection: IndexV4", 489},
        {"DYNAMIC without threshold", iniText("RespectCase=ON\n", dyn),
         DuvEnReasonCode_Index_ini_file_missing_option, "Option: BlockThreshold\nSection: IndexV4", 475},
        {"dynamic threshold 1",
         iniText("RespectCase=ON\n", "BlockMode=dynamic\nBlockThreshold=1\nBlockSize=SMALL\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: BlockThreshold\nSection: IndexV4", 489},
        {"stop words without language", iniText("RespectCase=ON\n", "DeleteStopwords=ON\nBlockMode=OFF\n"),
         DuvEnReasonCode_Index_ini_file_missing_option, "Option: StopwordLanguage\nSection: IndexV4", 742},
        {"BlockMode other", iniText("RespectCase=ON\n", "BlockMode=SOMETIMES\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: BlockMode\nSection: IndexV4", 844},
        {"no BlockMode", iniText("RespectCase=ON\n", ""), DuvEnReasonCode_Index_ini_file_missing_option,
         "Option: BlockMode\nSection: IndexV4", 853},
        {"BlockSize other", iniText("RespectCase=ON\n", "BlockMode=ON\nBlockSize=HUGE\n"),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: BlockSize\nSection: IndexV4", 446},
        {"ON without BlockSize", iniText("RespectCase=ON\n", "BlockMode=ON\n"),
         DuvEnReasonCode_Index_ini_file_missing_option, "Option: BlockSize\nSection: IndexV4", 454},
    };
    // One config object opens all the files in turn, so a failed read must not disturb the next
    // one.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.text);
        DuvClException e = openFailure();
        EXPECT_EQ(e.getReturnCode(), DuvEnReturnCode_Error);
        EXPECT_EQ(e.getReasonCode(), c.reason);
        EXPECT_EQ(e.getAction(), DuvEnErrorAction_Inform);
        EXPECT_EQ(std::string(e.getContext()), c.context);
        // For the first case this is "duv_index/duv_index_config:523". Moving code in the
        // configuration source can therefore break these checks unless the reported numbers are
        // kept.
        EXPECT_EQ(std::string(e.getModule()), "duv_index/duv_index_config:" + std::to_string(c.line));
        EXPECT_EQ(e.getLine(), c.line);
    }
}

TEST_F(ConfigTest, AMissingFileFailsWithReason16AndNoSection) {
    DuvClException e = openFailure();
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_open_error);
    // No section has been entered when the open fails, so the context is the file name alone.
    EXPECT_EQ(std::string(e.getContext()), "File open failed: " + iniName());
    EXPECT_EQ(e.getLine(), 544);
}

TEST_F(ConfigTest, TheMinimalFileReadsWithEveryDefault) {
    writeIni(iniText());
    config.open();
    EXPECT_TRUE(config.getRespectCase());
    EXPECT_TRUE(config.getDocumentIdMapping());
    EXPECT_EQ(config.getMaxDocumentIdLength(), 256);
    EXPECT_FALSE(config.getDocumentIdSizeIsFix());
    EXPECT_EQ(config.getMaskResolutionLimit(), 1000);
    EXPECT_FALSE(config.getUmlautNormalization());
    EXPECT_FALSE(config.getAccentRemoval());
    // This holds because the object is new: a missing UnicodeNormalization key leaves the value as
    // it was, as the warnings test shows with a second read.
    EXPECT_EQ(config.getUnicodeNormalization(), DuvClIndexConfig::DUV_UNICODE_NORMALIZATION_NONE);
    EXPECT_FALSE(config.getSeparateParagraphs());
    // Without a ResourceLocation the directory of the index is taken, with a closing slash added.
    EXPECT_EQ(std::string(config.getResourceLocation().getAsCString()), dir.path() + "/");
    EXPECT_STREQ(config.getFormatConverterLocation(), "");
    EXPECT_EQ(config.getFormatConverterFallbackFormat(), 4004);
    EXPECT_EQ(config.getMemoryPoolUpdateInitialSize(), 1048576u);
    EXPECT_EQ(config.getMemoryPoolSearchGrowthSize(), 1048576u);
    EXPECT_FALSE(config.getDeleteStopwords());
    char code[16];
    // The short code is lower case with a hyphen, en-us, while the trace of the same default
    // spells it en_us.
    config.getStopwordLanguage().extractShortCode(code);
    EXPECT_STREQ(code, "en-us");
    EXPECT_TRUE(config.getUseAlternateTerritoriesForStopwordFiles());
    EXPECT_FALSE(config.getSeparateSentences());
    EXPECT_FALSE(config.getTreatNumbersAsWords());
    EXPECT_EQ(config.getAdditionalAlphanumCount(), 0u);
    EXPECT_EQ(config.getBlockThreshold(), 0);
    EXPECT_EQ(config.getBlockSize(), 0);
    // The default is 8096 kilobytes, not 8192, which makes 8290304 bytes.
    EXPECT_EQ(config.getPoolSize(), 8096u * 1024u);
    EXPECT_EQ(config.getPoolSizeDelta(), 1024u * 1024u);
    EXPECT_EQ(errorInfo.getWarningCount(), 0u);
}

TEST_F(ConfigTest, ValuesAtTheirEdgesAndInEveryCase) {
    // The switches cover several spellings in mixed case: no, 0, yes, True, 1 and OK. The numbers
    // sit on their limits, and the location has 259 characters, the longest length that is kept.
    writeIni(iniText(
        "RespectCase=no\nDocumentIDMapping=0\nMaxDocumentIDLength=300abc\nDocumentIDSizeIsFix=yes\n"
        "MaskResolutionLimit=10000\nUmlautNormalization=True\nAccentRemoval=1\nUnicodeNormalization=nfc\n"
        "SeparateParagraphs=OK\nResourceLocation=/res/words\nFormatConverterLocation=" +
            std::string(259, 'f') + "\nMemoryPoolUpdateInitialSize=64\n",
        "DeleteStopwords=ON\nStopwordLanguage=zz\nUseAlternateTerritoriesForStopwordFiles=OFF\n"
        "AdditionalAlphanumCharacters=abcdefghijklmnopqrst\nBlockMode=dynamic\nBlockThreshold=2\n"
        "BlockSize=small\nPoolSize=8\nPoolSizeDelta=131072\n"));
    config.open();
    EXPECT_FALSE(config.getRespectCase());
    EXPECT_FALSE(config.getDocumentIdMapping());
    // Reading stops at the first character that is no digit, so 300abc gives 300. A value with no
    // leading digit, such as abc, is an error in the failure table.
    EXPECT_EQ(config.getMaxDocumentIdLength(), 300);
    EXPECT_TRUE(config.getDocumentIdSizeIsFix());
    EXPECT_EQ(config.getMaskResolutionLimit(), 10000);
    EXPECT_TRUE(config.getUmlautNormalization());
    EXPECT_TRUE(config.getAccentRemoval());
    EXPECT_EQ(config.getUnicodeNormalization(), DuvClIndexConfig::DUV_UNICODE_NORMALIZATION_NFC);
    EXPECT_TRUE(config.getSeparateParagraphs());
    // A slash is added to a location that lacks one, so that a file name can be appended directly.
    EXPECT_STREQ(config.getResourceLocation().getAsCString(), "/res/words/");
    EXPECT_EQ(std::string(config.getFormatConverterLocation()), std::string(259, 'f'));
    EXPECT_EQ(config.getMemoryPoolUpdateInitialSize(), 65536u);
    // An unknown code such as zz is accepted as the unknown language and raises no warning, as the
    // count at the end confirms.
    EXPECT_EQ(config.getStopwordLanguage().getLanguage(), ZolClLanguage::LANGUAGE_UNKNOWN);
    EXPECT_FALSE(config.getUseAlternateTerritoriesForStopwordFiles());
    // Of the 20 letters in the file the first 16 are kept, a to p, and the rest are dropped
    // without a warning.
    EXPECT_EQ(std::string(config.getAdditionalAlphanumCharacters()), "abcdefghijklmnop");
    EXPECT_EQ(config.getAdditionalAlphanumCount(), 16u);
    EXPECT_EQ(config.getBlockThreshold(), 2);
    EXPECT_EQ(config.getBlockSize(), 4);
    EXPECT_EQ(config.getPoolSize(), 8192u);
    // Kilobytes become bytes: 131072 times 1024 is 134217728, the top of the range, while
    // PoolSize=8 above is the bottom.
    EXPECT_EQ(config.getPoolSizeDelta(), 134217728u);
    EXPECT_EQ(errorInfo.getWarningCount(), 0u);

    // Block mode off ignores threshold and size, even invalid ones; a
    // location of 260 characters is ignored.
    writeIni(iniText("RespectCase=ON\nFormatConverterLocation=" + std::string(260, 'f') + "\n",
                     "BlockMode=off\nBlockThreshold=9999\nBlockSize=HUGE\n"));
    // The same object is read again, so threshold 2, size 4 and the long location from the first
    // file must all be replaced. A location that is too long ends up empty and does not keep the
    // earlier one.
    config.open();
    EXPECT_EQ(config.getBlockThreshold(), 0);
    EXPECT_EQ(config.getBlockSize(), 0);
    EXPECT_STREQ(config.getFormatConverterLocation(), "");
}

TEST_F(ConfigTest, WarningsAreCountedAndTheReadGoesOn) {
    writeIni(iniText("RespectCase=ON\nUnicodeNormalization=NFKC\n"));
    // Puts NFKC into the object without a warning. The reads below depend on this value being
    // there already.
    config.open();
    EXPECT_EQ(config.getUnicodeNormalization(), DuvClIndexConfig::DUV_UNICODE_NORMALIZATION_NFKC);

    // NFD keeps the value read before; x-all gives the unspecified language.
    writeIni(iniText("RespectCase=ON\nUnicodeNormalization=NFD\n",
                     "StopwordLanguage=x-all\nBlockMode=ON\nBlockSize=LARGE\n"));
    config.open();
    EXPECT_EQ(config.getUnicodeNormalization(), DuvClIndexConfig::DUV_UNICODE_NORMALIZATION_NFKC);
    EXPECT_EQ(config.getStopwordLanguage().getLanguage(), ZolClLanguage::LANGUAGE_UNSPECIFIED);
    EXPECT_EQ(config.getBlockSize(), 16);
    // One warning comes from NFD and one from x-all. Neither stops the read, so BlockSize, which
    // the file gives after both, is still taken as 16.
    EXPECT_EQ(errorInfo.getWarningCount(), 2u);
    EXPECT_EQ(errorInfo.getReturnCode(), DuvEnReturnCode_Warning);
    EXPECT_EQ(errorInfo.getReasonCode(), DuvEnReasonCode_Index_ini_file_invalid_option_data);
    // The error info describes the latest warning, here the stop word language, and no longer the
    // NFD one.
    EXPECT_EQ(std::string(errorInfo.getContext()), "Option: StopwordLanguage");
    EXPECT_STREQ(errorInfo.getOrigin(), "duv_index/duv_index_config:755");

    // Without the key the value read before stays.
    writeIni(iniText());
    config.open();
    EXPECT_EQ(config.getUnicodeNormalization(), DuvClIndexConfig::DUV_UNICODE_NORMALIZATION_NFKC);

    // The threshold stops the read with reason 38, placed in its section.
    writeIni(iniText("RespectCase=ON\nUnicodeNormalization=NFD\n"));
    errorInfo.clearForCall();
    // With a threshold of 1 the single NFD warning is enough to end the read. The errors of the
    // earlier reads are cleared first so that they play no part in this one.
    errorInfo.setWarningThreshold(1);
    DuvClException e = openFailure();
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Too_many_warnings);
    EXPECT_EQ(std::string(e.getContext()), "Section: Index");
}

TEST_F(ConfigTest, TheReadTracesWhatItTookAndWhatItAssumed) {
    writeIni(iniText("RespectCase=ON\nUnicodeNormalization=NFC\n", "BlockMode=ON\nBlockSize=MEDIUM\n"));
    // The recorder has to exist before open(), because the lines checked below are traced during
    // the read.
    duvtest::TraceRecorder recorder;
    config.open();
    // Keeps the records labelled with the configuration class, so that a line traced under another
    // label cannot satisfy a check.
    std::vector<std::string> texts;
    for (const duvtest::TraceRecord& r : recorder.records)
        if (r.label == "DuvClIndexConfig") texts.push_back(r.data);
    // Compares whole texts, so a change in the wording of a trace line fails here even if the
    // value is right.
    auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has("RespectCase set to 1"));
    EXPECT_TRUE(has("MaxDocumentIDLength not found, assuming default value of 256"));
    EXPECT_TRUE(has("UnicodeNormalization set to 1"));
    EXPECT_TRUE(has("StopwordLanguage not found, assumed default value en_us"));
    // Symbolic values are traced as numbers: MEDIUM is 8 and BlockMode=ON is threshold 1, just as
    // NFC above is 1.
    EXPECT_TRUE(has("BlockSize: 8 BlockThreshold: 1"));
}

TEST_F(ConfigTest, TheConfigurationOfAnIndexWarnsIntoItsContext) {
    // Declared before the context that receives its address, so it is destroyed after it.
    DuvClErrorInfo contextErrors;
    DuvClContext context(&contextErrors);
    DuvClIndexConfig indexConfig(identity, context);
    writeIni(iniText("RespectCase=ON\nUnicodeNormalization=NFD\n"));
    indexConfig.open();
    EXPECT_EQ(contextErrors.getWarningCount(), 1u);
    // The fixture's own error info stays at zero, which shows that the warning went to the
    // context's and was not reported twice.
    EXPECT_EQ(errorInfo.getWarningCount(), 0u);
    EXPECT_EQ(&indexConfig.getErrorInfo(), &contextErrors);
}

// ------------------------------------------------------------ writing

const char kGolden[] =
    "\r\n[IndexId]\r\nVersion\t= 4.6\r\n"
    "\r\n[Index]\r\n"
    "RespectCase\t= OFF\r\nDocumentIDMapping\t= ON\r\nMaxDocumentIDLength\t= 60\r\nDocumentIDSizeIsFix\t= "
    "1\r\n"
    "MaskResolutionLimit\t= 500\r\nUmlautNormalization\t= ON\r\nAccentRemoval\t= OFF\r\n"
    "UnicodeNormalization\t= NFKC\r\nSeparateParagraphs\t= ON\r\nResourceLocation\t= /res/\r\n"
    "FormatConverterLocation\t= /opt/kit\r\nFormatConverterFallbackFormat\t= 1000\r\n"
    "MemoryPoolUpdateInitialSize\t= 64\r\nMemoryPoolUpdateGrowthSize\t= 128\r\n"
    "MemoryPoolSearchInitialSize\t= 1024\r\nMemoryPoolSearchGrowthSize\t= 262144\r\n"
    "\r\n[IndexV4]\r\n"
    "DeleteStopwords\t= ON\r\nUseAlternateTerritoriesForStopwordFiles\t= OFF\r\nStopwordLanguage\t= de-ch\r\n"
    "SeparateSentences\t= ON\r\nTreatNumbersAsWords\t= OFF\r\nAdditionalAlphanumCharacters\t= \"#;\"\r\n"
    "BlockMode\t= DYNAMIC\r\nBlockThreshold\t= 20\r\nBlockSize\t= LARGE\r\nPoolSize\t= 8\r\nPoolSizeDelta\t= "
    "131072\r\n";

// The input behind kGolden, deliberately not in its form. It leaves out AccentRemoval,
// MemoryPoolSearchInitialSize and TreatNumbersAsWords, which the rewrite adds with their defaults
// OFF, 1024 and OFF. Other values change spelling: /res becomes /res/, de_CH becomes de-ch, yes
// becomes ON and Large becomes LARGE. The alphanumeric characters are quoted because an unquoted
// semicolon can begin a comment in this format.
const char kGoldenSource[] =
    "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=OFF\nDocumentIDMapping=ON\nMaxDocumentIDLength=60\n"
    "DocumentIDSizeIsFix=1\nMaskResolutionLimit=500\nUmlautNormalization=ON\nUnicodeNormalization=NFKC\n"
    "SeparateParagraphs=ON\nResourceLocation=/res\nFormatConverterLocation=/opt/kit\n"
    "FormatConverterFallbackFormat=1000\nMemoryPoolUpdateInitialSize=64\nMemoryPoolUpdateGrowthSize=128\n"
    "MemoryPoolSearchGrowthSize=262144\n[IndexV4]\nDeleteStopwords=ON\nStopwordLanguage=de_CH\n"
    "UseAlternateTerritoriesForStopwordFiles=OFF\nSeparateSentences=yes\nAdditionalAlphanumCharacters=\"#;"
    "\"\n"
    "BlockMode=Dynamic\nBlockThreshold=20\nBlockSize=Large\nPoolSize=8\nPoolSizeDelta=131072\n";

TEST_F(ConfigTest, TheRewriteHasExactlyTheseBytesAndReadsBackTheSame) {
    writeIni(kGoldenSource);
    config.open();
    config.writeIniFile();
    // Compares the complete file, so line ends, tabs, key order and blank lines are all part of
    // the expected format.
    EXPECT_EQ(readBytes(iniName()), kGolden);

    // A new object starts without the values of config, so what it returns was read from the
    // rewritten file.
    DuvClIndexConfig again(identity, errorInfo);
    again.open();
    EXPECT_EQ(again.getRespectCase(), config.getRespectCase());
    EXPECT_EQ(again.getMaxDocumentIdLength(), 60);
    EXPECT_TRUE(again.getDocumentIdSizeIsFix());
    EXPECT_EQ(again.getMaskResolutionLimit(), 500);
    EXPECT_TRUE(again.getUmlautNormalization());
    EXPECT_FALSE(again.getAccentRemoval());
    EXPECT_EQ(again.getUnicodeNormalization(), DuvClIndexConfig::DUV_UNICODE_NORMALIZATION_NFKC);
    EXPECT_STREQ(again.getResourceLocation().getAsCString(), "/res/");
    EXPECT_STREQ(again.getFormatConverterLocation(), "/opt/kit");
    EXPECT_EQ(again.getFormatConverterFallbackFormat(), 1000);
    EXPECT_EQ(again.getMemoryPoolUpdateGrowthSize(), 128u * 1024u);
    EXPECT_EQ(again.getStopwordLanguage().asNumber(), config.getStopwordLanguage().asNumber());
    // The quotes belong to the file format and are gone from the value.
    EXPECT_EQ(std::string(again.getAdditionalAlphanumCharacters()), "#;");
    EXPECT_EQ(again.getBlockThreshold(), 20);
    EXPECT_EQ(again.getBlockSize(), 16);
    EXPECT_EQ(again.getPoolSize(), 8192u);
    EXPECT_EQ(errorInfo.getWarningCount(), 0u);
}

TEST_F(ConfigTest, BlockModesAndTheUnspecifiedLanguageAreWrittenSoTheyReadBack) {
    struct Case {
        std::string v4;
        const char* expectedLines;
        int32_t threshold;
        int32_t size;
        ZolClLanguage::ZolEnLanguage readBack;  // without stop words the line is left out
    };
    // The expected lines are one unbroken run of text. In the second case SeparateSentences
    // follows directly on the territory line, which also proves that no StopwordLanguage line was
    // written between them. Mode OFF is written with the numbers 0 and 0, mode ON with threshold
    // 1, each with a trailing remark that the reader must skip.
    const std::vector<Case> cases = {
        {"DeleteStopwords=ON\nStopwordLanguage=x-all\nBlockMode=OFF\n",
         "StopwordLanguage\t= x-all\r\nSeparateSentences\t= OFF\r\nTreatNumbersAsWords\t= "
         "OFF\r\nBlockMode\t= OFF\r\n"
         "BlockThreshold\t= 0\t; special value: never use block pos. index\r\n"
         "BlockSize\t= 0\t; ignored since block mode is off\r\n",
         0, 0, ZolClLanguage::LANGUAGE_UNSPECIFIED},
        {"StopwordLanguage=x-unspecified\nBlockMode=ON\nBlockSize=SMALL\n",
         "UseAlternateTerritoriesForStopwordFiles\t= ON\r\nSeparateSentences\t= "
         "OFF\r\nTreatNumbersAsWords\t= OFF\r\n"
         "BlockMode\t= ON\r\nBlockThreshold\t= 1\t; special value: always use block pos. index\r\n"
         "BlockSize\t= SMALL\r\n",
         1, 4, ZolClLanguage("en_us").getLanguage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v4);
        writeIni(iniText("RespectCase=ON\n", c.v4));
        config.open();
        config.writeIniFile();
        EXPECT_NE(readBytes(iniName()).find(c.expectedLines), std::string::npos) << readBytes(iniName());
        // Taken after the first open, which may have warned already, so that the next check counts
        // the second open alone.
        const uint64_t warnings = errorInfo.getWarningCount();
        config.open();
        const bool unspecified = c.readBack == ZolClLanguage::LANGUAGE_UNSPECIFIED;
        // The written x-all is itself read with a warning, so the first case adds exactly one. The
        // second case has no language line and adds none.
        EXPECT_EQ(errorInfo.getWarningCount(), warnings + (unspecified ? 1 : 0));
        // The second case was read as x-unspecified, but without its line the default en_us comes
        // back.
        EXPECT_EQ(config.getStopwordLanguage().getLanguage(), c.readBack);
        EXPECT_EQ(config.getBlockThreshold(), c.threshold);
        EXPECT_EQ(config.getBlockSize(), c.size);
    }
}

TEST_F(ConfigTest, AValueThatWouldNotReadBackIsRefusedBeforeTheFileIsTouched) {
    writeIni(iniText());
    config.open();
    const std::string before = readBytes(iniName());
    // One value below the range of 1 to 4096 and two above it. The setter takes them without
    // complaint; the check happens in writeIniFile().
    for (int32_t length : {0, 4097, 65536}) {
        SCOPED_TRACE(length);
        config.setMaxDocumentIdLength(length);
        try {
            config.writeIniFile();
            // Records the failure without leaving the loop, so the file is still compared and the
            // other lengths are still tried.
            ADD_FAILURE() << "written";
        } catch (DuvClException& e) {
            EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Index_ini_file_invalid_option_data);
            EXPECT_EQ(std::string(e.getContext()), "Option: MaxDocumentIDLength");
        }
        // Checked after each refusal, since the old file must survive as it was and not be emptied
        // or half replaced.
        EXPECT_EQ(readBytes(iniName()), before);
    }
    // The loop left 65536 in the object, so a valid length has to be set before it can be written
    // again. 4096 is the largest one allowed.
    config.setMaxDocumentIdLength(4096);
    config.setDocumentIdSizeIsFix(true);
    config.writeIniFile();
    config.open();
    EXPECT_EQ(config.getMaxDocumentIdLength(), 4096);
    EXPECT_TRUE(config.getDocumentIdSizeIsFix());

    // A configuration never read holds no readable values.
    const std::string written = readBytes(iniName());
    // Shares the identity and therefore the file name, so a write that got through would replace
    // the idx.ini compared below.
    DuvClIndexConfig fresh(identity, errorInfo);
    EXPECT_THROW(fresh.writeIniFile(), DuvClException);
    EXPECT_EQ(readBytes(iniName()), written);
}

TEST_F(ConfigTest, ARewriteOfTheReadOnlyFileFromCreateStaysReadOnly) {
    const std::string source = dir.file("source.ini");
    writeBytes(source, iniText("RespectCase=ON\n", "BlockMode=ON\nBlockSize=MEDIUM\n"));
    config.setSourceFileName(source.c_str());
    config.create();
    struct stat st;
    ASSERT_EQ(stat(iniName().c_str(), &st), 0);
    // The mask 0222 covers the write bits of owner, group and others. The copy made by create()
    // has none of them, although the source is an ordinary file.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    config.open();
    config.setMaxDocumentIdLength(100);
    config.writeIniFile();
    // The structure still describes the file as create() left it, so its mode has to be fetched
    // again after the rewrite.
    ASSERT_EQ(stat(iniName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    config.open();
    EXPECT_EQ(config.getMaxDocumentIdLength(), 100);
    EXPECT_EQ(config.getBlockSize(), 8);
    // The new text is built under this name beside the old file; a finished rewrite must not leave
    // it behind.
    EXPECT_FALSE(exists(iniName() + ".new"));
}

TEST_F(ConfigTest, AWriteFailedHalfwayLeavesTheOldFileByteForByte) {
    writeIni(kGoldenSource);
    config.open();
    const std::string before = readBytes(iniName());
    config.setMaxDocumentIdLength(200);
    // The file-size limit lets the first bytes of the new file through and
    // fails the rest.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write call fail with an error that the code can report.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowers the soft limit alone, so the process may raise it again afterwards. The new text is
    // longer than 100 bytes: byte 100 falls inside its MaxDocumentIDLength line.
    limited.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The outcome is kept in variables and checked after the limit is lifted, because the limit
    // holds for the whole process, including output of the test program to files.
    bool thrown = false;
    DuvEnReasonCode reason = DuvEnReasonCode_Success;
    try {
        config.writeIniFile();
    } catch (DuvClException& e) {
        thrown = true;
        reason = e.getReasonCode();
    }
    // Limit and signal handler are both process-wide and would otherwise reach into the tests that
    // run later.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(reason, DuvEnReasonCode_Io_write_error);
    EXPECT_EQ(readBytes(iniName()), before);
    // The partly written file is removed again, so a later rewrite does not find it in the way.
    EXPECT_FALSE(exists(iniName() + ".new"));
}

TEST_F(ConfigTest, AFileThatCannotBeWrittenBesideFailsAtRespectCase) {
    writeIni(iniText());
    config.open();
    const std::string before = readBytes(iniName());
    // A directory takes the name that the rewrite needs for its new file. Unlike missing
    // permissions, this also stops a process running as root.
    ASSERT_EQ(mkdir((iniName() + ".new").c_str(), 0700), 0);
    try {
        config.writeIniFile();
        ADD_FAILURE() << "written";
    } catch (DuvClException& e) {
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_write_error);
        // The context names idx.ini, the file the caller knows, and not the .new name on which the
        // failure occurs.
        EXPECT_EQ(std::string(e.getContext()), "File name: " + iniName() + "\nOption: RespectCase");
        EXPECT_EQ(e.getLine(), 1094);
    }
    EXPECT_EQ(readBytes(iniName()), before);
}

// ------------------------------------------------------------ the component

TEST_F(ConfigTest, CreateCopiesTheSourceOrFailsWithoutOne) {
    try {
        // No source file name has been set, so there is nothing to copy and the call must throw.
        config.create();
        ADD_FAILURE() << "created without a source";
    } catch (DuvClException& e) {
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_open_error);
        EXPECT_EQ(std::string(e.getContext()), "File open failed: ");
        EXPECT_EQ(e.getLine(), 328);
    }
    // A failed create() leaves no idx.ini, so the index does not appear to have a configuration.
    EXPECT_FALSE(config.isExistent());

    const std::string source = dir.file("given.ini");
    writeBytes(source, iniText());
    config.setSourceFileName(source.c_str());
    config.create();
    EXPECT_TRUE(config.isExistent());
    // The source is copied byte for byte. It is not put into the form of writeIniFile(), which
    // would add the default lines and carriage returns.
    EXPECT_EQ(readBytes(iniName()), iniText());
    config.clear();
    // clear() leaves the file on disk with its content unchanged.
    EXPECT_EQ(readBytes(iniName()), iniText());
}

TEST_F(ConfigTest, DestroyRenameCopyAndMoveCarryTheFile) {
    writeIni(iniText());
    TempDir other;
    TempDir target;
    // A copy puts idx.ini into the other directory and leaves the object on its own file, which
    // the rename below then acts on.
    config.copy(other.path().c_str());
    EXPECT_EQ(readBytes(other.file("idx.ini")), iniText());

    // Takes the new index name without an extension; the .ini ending is added. The object follows,
    // so its file name and isExistent() refer to the renamed file.
    config.rename("renamed");
    EXPECT_FALSE(exists(iniName()));
    EXPECT_EQ(std::string(config.getFileName().getAsCString()), dir.file("renamed.ini"));
    EXPECT_TRUE(config.isExistent());

    // Changes the directory and keeps the name given by the rename. From here on the object refers
    // to the file in the target directory.
    config.move(target.path().c_str());
    EXPECT_FALSE(exists(dir.file("renamed.ini")));
    EXPECT_TRUE(exists(target.file("renamed.ini")));
    EXPECT_EQ(std::string(config.getFileName().getAsCString()), target.file("renamed.ini"));

    config.destroy();
    EXPECT_FALSE(exists(target.file("renamed.ini")));
    try {
        // The file is already gone, and a second destroy() reports that as an open error and does
        // not pass over it. The context shows the path reached through rename and move.
        config.destroy();
        ADD_FAILURE() << "destroyed twice";
    } catch (DuvClException& e) {
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_open_error);
        EXPECT_EQ(std::string(e.getContext()), "File open failed: " + target.file("renamed.ini"));
        EXPECT_EQ(e.getLine(), 361);
    }
}

}  // namespace
