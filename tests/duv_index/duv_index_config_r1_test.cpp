// The engine parameter file of an index of the first release: its read
// into a configuration, and that configuration written and read back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index_config.h"
#include "tests/duv_common/duv_test_dir.h"
#include "tests/duv_index/duv_index_test.h"

namespace {

using duvtest::TempDir;
using duvtest::writeBytes;

// Checks how the old parameter file turns into a configuration. Params holds the file text one
// line per member; a test changes or empties members, text() joins them, and the fixture writes
// the result as old.ipa. readR1ParameterFile() then reads that file into the fixture's config, so
// the file has to be written before a read that should succeed. The success tests go on through
// writeIniFile() and open a second configuration on the same identity, whose values can come from
// disk alone. The failure tests compare the exception's reason and context.
struct Params {
    std::string version = "Version=2\n";
    std::string disableMode = "DisableMode=1\n";
    std::string wordRuleMode = "WordRuleMode=0\n";
    std::string blockThreshold = "BlockThreshold=-1\n";
    std::string blockSize = "BlockSize=-1\n";
    std::string poolSize = "PoolSize=65536\n";
    std::string poolSizeDelta = "PoolSizeDelta=16384\n";
    std::string indexParams = "[IndexParams]\nDocIdSize=60\n";

    // An emptied member drops its line while the three headings written here stay, so a missing
    // option can be told from a missing section. The [IndexParams] heading belongs to its member
    // and disappears with it.
    std::string text() const {
        return "[IndexId]\n" + version + "[HvkCreateParams]\n" + disableMode + wordRuleMode + blockThreshold +
               blockSize + "[HvkSysParams]\n" + poolSize + poolSizeDelta + indexParams;
    }
};

class R1Test : public duvtest::ConfigFixture {
protected:
    R1Test() : ConfigFixture("old") {}

    void writeIpa(const std::string& text) { writeBytes(dir.file("old.ipa"), text); }

    // Reads whatever old.ipa holds at this moment and returns the exception, so that a test can
    // look at several of its fields.
    DuvClException readFailure() {
        return duvtest::raised([this] { config.readR1ParameterFile(); });
    }
};

TEST_F(R1Test, AVersion2FileBecomesAConfigurationThatWritesAndReadsBack) {
    writeIpa(Params().text());
    config.readR1ParameterFile();
    // DisableMode=1 gives no respect for case but separate sentences, and WordRuleMode=0 gives
    // numbers as words. The version 1 test below sets 2 and 1 and expects the opposite of all
    // three.
    EXPECT_FALSE(config.getRespectCase());
    EXPECT_TRUE(config.getSeparateSentences());
    EXPECT_TRUE(config.getTreatNumbersAsWords());
    // Both block lines hold -1, which reads as threshold 8 and size 4.
    EXPECT_EQ(config.getBlockThreshold(), 8);
    EXPECT_EQ(config.getBlockSize(), 4);
    EXPECT_EQ(config.getPoolSize(), 65536u);
    EXPECT_EQ(config.getMaxDocumentIdLength(), 60);
    // Params has no line for document id mapping or for the settings checked below it, so the read
    // itself has to supply these values.
    EXPECT_TRUE(config.getDocumentIdMapping());
    EXPECT_TRUE(config.getSeparateParagraphs());
    EXPECT_EQ(config.getMaskResolutionLimit(), 1000);
    EXPECT_EQ(config.getMemoryPoolSearchGrowthSize(), 1048576u);
    EXPECT_FALSE(config.getDeleteStopwords());

    config.writeIniFile();
    DuvClIndexConfig back(identity, errorInfo);
    back.open();
    EXPECT_FALSE(back.getRespectCase());
    EXPECT_TRUE(back.getSeparateSentences());
    EXPECT_TRUE(back.getTreatNumbersAsWords());
    EXPECT_EQ(back.getBlockThreshold(), 8);
    EXPECT_EQ(back.getBlockSize(), 4);
    // Pool sizes are bytes in the old file but kilobytes in the ini file: 65536 is written as 64
    // and must come back as 65536.
    EXPECT_EQ(back.getPoolSize(), 65536u);
    EXPECT_EQ(back.getPoolSizeDelta(), 16384u);
    EXPECT_EQ(back.getMaxDocumentIdLength(), 60);
    EXPECT_TRUE(back.getSeparateParagraphs());
    EXPECT_EQ(back.getMemoryPoolUpdateInitialSize(), 1048576u);
    EXPECT_FALSE(back.getUseAlternateTerritoriesForStopwordFiles());
    EXPECT_EQ(errorInfo.getWarningCount(), 0u);
}

TEST_F(R1Test, BlockModesOfVersion1FilesReadBackAsWritten) {
    struct Case {
        const char* threshold;
        const char* size;
        int32_t expectedThreshold;
        int32_t expectedSize;
    };
    // Threshold 0 takes any size (the mode is off); 1 is always on.
    const std::vector<Case> cases = {
        {"0", "5", 0, 5}, {"0", "-1", 0, 4}, {"1", "16", 1, 16}, {"500", "8", 500, 8}};
    // The same config object reads every case, so each read must replace the block values left by
    // the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threshold) + "/" + c.size);
        Params p;
        p.version = "Version=1\n";
        // A version 1 file needs no [IndexParams] section. Without a DocIdSize the maximum id
        // length becomes 256, checked below.
        p.indexParams = "";
        p.disableMode = "DisableMode=2\n";
        p.wordRuleMode = "WordRuleMode=1\n";
        p.blockThreshold = std::string("BlockThreshold=") + c.threshold + "\n";
        p.blockSize = std::string("BlockSize=") + c.size + "\n";
        writeIpa(p.text());
        config.readR1ParameterFile();
        EXPECT_TRUE(config.getRespectCase());
        EXPECT_FALSE(config.getSeparateSentences());
        EXPECT_FALSE(config.getTreatNumbersAsWords());
        EXPECT_EQ(config.getMaxDocumentIdLength(), 256);
        config.writeIniFile();
        DuvClIndexConfig back(identity, errorInfo);
        back.open();
        EXPECT_EQ(back.getBlockThreshold(), c.expectedThreshold);
        // With the mode off the size is not kept on disk: case 0/5 holds 5 in memory, yet the file
        // read back gives 0. For 500/8 both sides give 8.
        EXPECT_EQ(back.getBlockSize(), c.expectedThreshold == 0 ? 0 : c.expectedSize);
        // Writing leaves the object itself unchanged, so config still has the size it read, or 4
        // where the file said -1.
        EXPECT_EQ(config.getBlockSize(), c.expectedSize);
    }
}

TEST_F(R1Test, EveryFailureHasItsReasonAndContext) {
    struct Case {
        const char* name;
        std::string text;
        DuvEnReasonCode reason;
        std::string context;
    };
    // Starts from the readable default and applies one change, so that the expected failure can
    // come from that change alone.
    auto with = [](auto change) {
        Params p;
        change(p);
        return p.text();
    };
    const std::string ipa = dir.file("old.ipa");
    // The first case also cuts the leading heading off the text, and its Version line is emptied
    // so that none is left outside a section. The case without HvkSysParams is spelled out in full
    // because text() writes that heading every time.
    const std::vector<Case> cases = {
        {"no IndexId", with([](Params& p) { p.version = ""; }).substr(std::string("[IndexId]\n").size()),
         DuvEnReasonCode_Index_ini_file_missing_section, "Section: IndexId"},
        {"no Version", with([](Params& p) { p.version = ""; }), DuvEnReasonCode_Index_ini_file_missing_option,
         "Section: Version"},
        {"Version 3", with([](Params& p) { p.version = "Version=3\n"; }),
         DuvEnReasonCode_Index_ini_file_invalid_version, "Configuration file name: " + ipa},
        {"DisableMode 3", with([](Params& p) { p.disableMode = "DisableMode=3\n"; }),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: DisableMode"},
        {"no WordRuleMode", with([](Params& p) { p.wordRuleMode = ""; }),
         DuvEnReasonCode_Index_ini_file_missing_option, "Option: WordRuleMode"},
        {"BlockThreshold 501", with([](Params& p) { p.blockThreshold = "BlockThreshold=501\n"; }),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: BlockThreshold"},
        {"BlockSize 5 with a dynamic threshold", with([](Params& p) { p.blockSize = "BlockSize=5\n"; }),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: BlockSize"},
        {"BlockSize 17", with([](Params& p) { p.blockSize = "BlockSize=17\n"; }),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: BlockSize"},
        {"PoolSize 8191", with([](Params& p) { p.poolSize = "PoolSize=8191\n"; }),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Option: PoolSize"},
        {"no PoolSizeDelta", with([](Params& p) { p.poolSizeDelta = ""; }),
         DuvEnReasonCode_Index_ini_file_missing_option, "Option: PoolSizeDelta"},
        {"no HvkSysParams",
         "[IndexId]\nVersion=1\n[HvkCreateParams]\nDisableMode=0\nWordRuleMode=0\n"
         "BlockThreshold=0\nBlockSize=0\n",
         DuvEnReasonCode_Index_ini_file_missing_section, "Section: HvkSysParams"},
        {"version 2 without IndexParams", with([](Params& p) { p.indexParams = ""; }),
         DuvEnReasonCode_Index_ini_file_missing_section, "Section: IndexParams"},
        {"no DocIdSize", with([](Params& p) { p.indexParams = "[IndexParams]\n"; }),
         DuvEnReasonCode_Index_ini_file_missing_option, "Section: DocIdSize"},
        {"DocIdSize 100", with([](Params& p) { p.indexParams = "[IndexParams]\nDocIdSize=100\n"; }),
         DuvEnReasonCode_Index_ini_file_invalid_option_data, "Section: DocIdSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeIpa(c.text);
        DuvClException e = readFailure();
        EXPECT_EQ(e.getReturnCode(), DuvEnReturnCode_Error);
        EXPECT_EQ(e.getReasonCode(), c.reason);
        // The whole context is compared, label included: a missing Version is expected as
        // "Section: Version", a missing WordRuleMode as "Option: WordRuleMode".
        EXPECT_EQ(std::string(e.getContext()), c.context);
    }
}

TEST_F(R1Test, AMissingOrUnparsableFileIsReason16) {
    // Nothing has been written yet, so this read finds no old.ipa.
    DuvClException e = readFailure();
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_open_error);
    EXPECT_EQ(std::string(e.getContext()), "Configuration file name: " + dir.file("old.ipa"));

    // The heading lacks its closing bracket. The reason is the same as for an absent file, and the
    // context's first words tell the two apart.
    writeIpa("[IndexId\nVersion=1\n");
    DuvClException unparsable = readFailure();
    EXPECT_EQ(unparsable.getReasonCode(), DuvEnReasonCode_Io_open_error);
    EXPECT_EQ(std::string(unparsable.getContext()), "File open failed: " + dir.file("old.ipa"));
}

}  // namespace
