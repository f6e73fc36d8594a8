// The engine configuration file of an index, made from the template that
// the build installs into <build>/xdqext (the kit instance's installation):
// files compared byte for byte with the expected ones, the template's and
// the file's failures, and index creation by the index library from a
// generated file, with and without a shipped stop-word list.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "duvapi.h"
#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "tvxixcfg.h"

namespace {

using ixtest::Catalog;
using utiltest::describe;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;

const std::string kInstall = TVX_TEST_INSTALL;

// The file made from the installed template for an index without rows and
// with key length 40, as the ini writer lays it out.
std::string expectedFile(const std::string& stopwords = "0", const std::string& language = "EN_US",
                         const std::string& resources = "\"\"", const std::string& numbers = "0",
                         const std::string& keyLength = "40") {
    return "\r\n[IndexId]\r\nVersion\t= 4.6\r\n"
           "\r\n[Index]\r\nRespectCase\t= ON\r\nDocumentIDMapping\t= ON\r\nMaxDocumentIDLength\t= " +
           keyLength + "\r\nResourceLocation\t= " + resources +
           "\r\nSeparateParagraphs\t= ON\r\nMaskResolutionLimit\t= 1000\r\nUnicodeNormalization\t= NFC\r\n"
           "\r\n[IndexV4]\r\nBlockMode\t= OFF\r\nDeleteStopwords\t= " +
           stopwords + "\r\nStopwordLanguage\t= " + language + "\r\nTreatNumbersAsWords\t= " + numbers +
           "\r\n";
}

using tvxtest::readFile;

class ConfigurationFileTest : public Catalog {
protected:
    // An index with key length 40 in `language` and the given rows.
    void makeIndex(const std::string& id, const std::vector<std::pair<std::string, std::string>>& rows,
                   const std::string& language = "EN_US") {
        insertIndex(id, "USR", id, {{"MAXIMUMKEYLENGTH", "40"}}, {{"LANGUAGE", "'" + language + "'"}});
        for (const auto& [name, value] : rows)
            insert("TCONFIGURATION", {{"INDEXIDENTIFIER", "'" + id + "'"},
                                      {"PARAMETER", "'" + name + "'"},
                                      {"VALUE", "'" + value + "'"}});
    }

    // The file of the index, or "" with the failure in `error`.
    std::string generate(const std::string& id, TvxError& error) {
        ixtest::Definition definition(id, *conn_, error);
        if (!holdsNoError(error)) return "";
        TvxIndexConfigurationFile file(definition, *conn_, error);
        if (!holdsNoError(error)) return "";
        const std::string path = scratch_.file(id + ".TMP");
        EXPECT_EQ(file.generateIniFile(path, error), 0u) << describe(error);
        return readFile(path);
    }

    tvxtest::ScratchDir scratch_{"tvxixcfg"};
};

TEST_F(ConfigurationFileTest, FilesFromTheInstalledTemplate) {
    const std::string resources = kInstall + "/xdqext/resources";
    struct Case {
        const char* id;
        std::vector<std::pair<std::string, std::string>> rows;
        std::string expected;
        std::string language = "EN_US";
    };
    const std::vector<Case> cases = {
        {"IXNOROWS", {}, expectedFile()},
        {"IXSTOP0", {{"INDEXSTOPWORDS", "0"}}, expectedFile("1", "EN_US", resources)},
        {"IXSTOP1", {{"INDEXSTOPWORDS", "1"}}, expectedFile("0")},
        // The language is the index's whatever the stop-word row says.
        {"IXTRSTOP1", {{"INDEXSTOPWORDS", "1"}}, expectedFile("0", "TR_TR"), "TR_TR"},
        {"IXTHNOROWS", {}, expectedFile("0", "TH_TH"), "TH_TH"},
        {"IXTRSTOP0", {{"INDEXSTOPWORDS", "0"}}, expectedFile("1", "TR_TR", resources), "TR_TR"},
        {"IXNUM1", {{"TREATNUMBERSASWORDS", "1"}}, expectedFile("0", "EN_US", "\"\"", "1")},
        // Rows that the engine does not read leave the file as it is.
        {"IXOTHERS", {{"IGNOREEMPTYDOCS", "1"}, {"UPDATEDELAY", "30"}, {"AUXLOG", "ON"}}, expectedFile()},
    };
    for (const Case& c : cases) {
        makeIndex(c.id, c.rows, c.language);
        TvxError error;
        EXPECT_EQ(generate(c.id, error), c.expected) << c.id << ": " << describe(error);
    }

    // Written again over the first, with the same content, owner-only.
    makeIndex("IXTWICE", {});
    TvxError error;
    ixtest::Definition definition(std::string("IXTWICE"), *conn_, error);
    TvxIndexConfigurationFile file(definition, *conn_, error);
    const std::string path = scratch_.file("twice.TMP");
    ASSERT_EQ(file.generateIniFile(path, error), 0u) << describe(error);
    ::chmod(path.c_str(), 0666);
    ASSERT_EQ(file.generateIniFile(path, error), 0u) << describe(error);
    EXPECT_EQ(readFile(path), expectedFile());
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file in a missing directory.
    const std::string missing = scratch_.file("none/twice.TMP");
    EXPECT_EQ(file.generateIniFile(missing, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{212, {missing}}));
    EXPECT_EQ(error.currentEntry().reason, 1u);
}

TEST_F(ConfigurationFileTest, ABadRowStopsTheMergeBeforeTheKeyLength) {
    makeIndex("IXNUM2", {{"TREATNUMBERSASWORDS", "2"}});
    TvxError error;
    ixtest::Definition definition(std::string("IXNUM2"), *conn_, error);
    TvxIndexConfigurationFile file(definition, *conn_, error);
    EXPECT_EQ(failureOf(error), (Failure{210, {"2", "TREATNUMBERSASWORDS", "0, 1"}}));
    EXPECT_EQ(error.currentEntry().reason, 2u);
    // What was merged is what the file would hold: the template's length.
    TvxError write;
    const std::string path = scratch_.file("partial.TMP");
    ASSERT_EQ(file.generateIniFile(path, write), 0u) << describe(write);
    EXPECT_EQ(readFile(path), expectedFile("0", "EN_US", "\"\"", "0", "256"));
}

TEST_F(ConfigurationFileTest, TheTemplateAndItsInstallation) {
    // A template without TreatNumbersAsWords fails only an index with such
    // a row.
    makeIndex("IXPLAIN", {{"INDEXSTOPWORDS", "1"}});
    makeIndex("IXNUMBERS", {{"TREATNUMBERSASWORDS", "1"}});
    tvxtest::ScratchDir install("tvxixinst");
    ASSERT_EQ(::mkdir(install.file("xdqext").c_str(), 0700), 0);
    std::string text = readFile(kInstall + "/xdqext/tvxixcfg.ini");
    text.erase(text.find("TreatNumbersAsWords="));
    std::ofstream(install.file("xdqext/tvxixcfg.ini"), std::ios::binary) << text;
    TvxError readError;
    ixtest::Definition plain(std::string("IXPLAIN"), *conn_, readError);
    ixtest::Definition numbers(std::string("IXNUMBERS"), *conn_, readError);
    ASSERT_TRUE(holdsNoError(readError)) << describe(readError);

    hosttest::TempInstance instance;
    utiltest::EnvGuard env;
    env.set("XDQ_INSTALL", install.path());
    {
        TvxError error;
        TvxIndexConfigurationFile file(plain, *conn_, error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
    }
    {
        TvxError error;
        TvxIndexConfigurationFile file(numbers, *conn_, error);
        EXPECT_EQ(failureOf(error), (Failure{214, {"INDEXV4", "TreatNumbersAsWords", "1"}}));
        EXPECT_EQ(error.currentEntry().reason, 1u);
    }
    // No template at all: 213 with its full path.
    std::remove(install.file("xdqext/tvxixcfg.ini").c_str());
    TvxError error;
    TvxIndexConfigurationFile file(plain, *conn_, error);
    EXPECT_EQ(failureOf(error), (Failure{213, {install.path() + "/xdqext/tvxixcfg.ini"}}));
    EXPECT_EQ(error.currentEntry().reason, 2u);
}

TEST_F(ConfigurationFileTest, WritingAnObjectWithoutTemplateFailsTheAssertion) {
    makeIndex("IXNOTEMPL", {});
    TvxError error;
    ixtest::Definition definition(std::string("IXNOTEMPL"), *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    error.setTvxError(103, 0x1B000000, 9);  // the construction does nothing
    TvxIndexConfigurationFile file(definition, *conn_, error);
    EXPECT_DEATH(file.generateIniFile(scratch_.file("none.TMP"), error), "ivPx5IniFile.*MODULE: tvxixcfg");
}

// The index library creates an index from a generated file; deleting stop
// words in a shipped language finds its list, in any other language warns
// that none was found.
TEST_F(ConfigurationFileTest, TheIndexLibraryCreatesAnIndexFromAGeneratedFile) {
    makeIndex("IXPLAIN", {});
    makeIndex("IXENGLISH", {{"INDEXSTOPWORDS", "0"}});
    makeIndex("IXJAPANESE", {{"INDEXSTOPWORDS", "0"}}, "JA_JP");
    DuvTyErrorInfoHandle info = nullptr;
    DuvTyContextHandle context = nullptr;
    ASSERT_EQ(duvHandleNewErrorInfo(&info), DuvEnReturnCode_Success);
    ASSERT_EQ(duvHandleNewContext(&context, info), DuvEnReturnCode_Success);
    struct Case {
        const char* id;
        DuvEnReturnCode returnCode;
        DuvEnReasonCode reason;
    };
    for (const Case& c :
         {Case{"IXPLAIN", DuvEnReturnCode_Success, DuvEnReasonCode_Success},
          Case{"IXENGLISH", DuvEnReturnCode_Success, DuvEnReasonCode_Success},
          Case{"IXJAPANESE", DuvEnReturnCode_Warning, DuvEnReasonCode_Stopwordfile_not_found}}) {
        TvxError error;
        ixtest::Definition definition(std::string(c.id), *conn_, error);
        TvxIndexConfigurationFile file(definition, *conn_, error);
        const std::string ini = scratch_.file(std::string(c.id) + ".TMP");
        ASSERT_EQ(file.generateIniFile(ini, error), 0u) << c.id << ": " << describe(error);
        const std::string where = scratch_.file(c.id);
        ASSERT_EQ(::mkdir(where.c_str(), 0700), 0);
        DuvTyIndexHandle index = nullptr;
        ASSERT_EQ(duvHandleNewIndex(context, c.id, (where + "/").c_str(), &index), DuvEnReturnCode_Success);
        EXPECT_EQ(duvIndexCreate(index, ini.c_str()), c.returnCode)
            << c.id << ": " << duvErrorInfoGetReasonCodeAsCString(info);
        if (c.returnCode != DuvEnReturnCode_Success) {
            EXPECT_EQ(duvErrorInfoGetReasonCode(info), c.reason) << c.id;
        }
        EXPECT_TRUE(duvIndexIsExistent(index)) << c.id;
        EXPECT_EQ(duvHandleDeleteIndex(&index), DuvEnReturnCode_Success);
    }
    EXPECT_EQ(duvHandleDeleteContext(&context), DuvEnReturnCode_Success);
    EXPECT_EQ(duvHandleDeleteErrorInfo(&info), DuvEnReturnCode_Success);
}

}  // namespace
