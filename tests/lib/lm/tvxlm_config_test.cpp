// The configuration file reader.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "tvxlm_config.h"

namespace {

// Writes small configuration texts to a temporary file, has TvxlmReadConfigFile parse them into
// the fixture's two records, and compares the records and the error codes with what is expected.
// Both records start from the defaults before each read, so a value that a text does not set shows
// up as its default. The tests cover syntax and number limits, the mapping of keys to fields, the
// derived IX pair and input tens of thousands of bytes long. The last test works without the
// fixture, on files that cannot be opened or read.
class ConfigFile : public ::testing::Test {
protected:
    ConfigFile() { TvxlmDefaultConfig(&table, &db); }
    ~ConfigFile() override {
        if (!path.empty()) unlink(path.c_str());
    }
    TVXLM_RETURN read(const std::string& text) {
        // The first call makes the file and later calls of the same test reuse it, so the
        // destructor has one file to unlink.
        if (path.empty()) {
            // mkstemp overwrites the X characters in place, so the name must be a writable array.
            char name[] = "/tmp/tvxlmcfgXXXXXX";
            const int fd = mkstemp(name);
            close(fd);
            path = name;
        }
        // Opening for writing truncates the file, so nothing of a longer earlier text stays behind
        // a shorter one.
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        TvxlmDefaultConfig(&table, &db);
        // Neither code is ever expected to be -1, so the checks also prove that the reader sets
        // both, on success too.
        e = {-1, -1};
        return TvxlmReadConfigFile(path.c_str(), &table, &db, &e);
    }

    std::string path;
    TVXLM_TABLE_CONFIG table;
    TVXLM_DATABASE_CONFIG db;
    TVXLM_LOCK_ERROR e;
};

// An error does not undo or end the parsing: in "missing equals" MAXDBS stays at its default 8,
// yet the later SWAIT="9" is still stored, and the result is reason 19.
TEST_F(ConfigFile, Cases) {
    struct Case {
        const char* name;
        std::string text;
        int32_t reason;
        uint32_t maxDatabases, sWait;
    } cases[] = {
        {"only the element", "<DEFAULT/>", 0, 8, 50},
        {"lower case, both quotes, blanks", "<default maxdbs='4'\r\n\tswait = \"20\" />", 0, 4, 20},
        {"no end of the element", "<DEFAULT MAXDBS=\"3\"", 0, 3, 50},
        {"end tag", "<DEFAULT MAXDBS='5'></DEFAULT >", 0, 5, 50},
        {"end tag missing", "<DEFAULT MAXDBS='5'> MAXDBS='6'", 19, 5, 50},
        {"zero", "<DEFAULT MAXDBS=\"0\"/>", 19, 8, 50},
        {"negative", "<DEFAULT MAXDBS=\"-3\"/>", 19, 8, 50},
        {"blanks inside the quotes", "<DEFAULT MAXDBS=\" 12 \"/>", 0, 12, 50},
        {"largest value", "<DEFAULT SWAIT='2147483647'/>", 0, 8, 2147483647},
        {"beyond 32 bits", "<DEFAULT SWAIT='2147483648'/>", 19, 8, 50},
        {"far beyond", "<DEFAULT SWAIT='99999999999999999999'/>", 19, 8, 50},
        {"unquoted", "<DEFAULT MAXDBS=4/>", 19, 8, 50},
        {"mixed quotes", "<DEFAULT MAXDBS=\"4'/>", 19, 8, 50},
        {"key and a stray character", "<DEFAULT SWAITX=\"20\"/>", 19, 8, 50},
        {"not a key", "<DEFAULT COLOUR=\"1\"/>", 19, 8, 50},
        {"missing equals", "<DEFAULT MAXDBS \"4\" SWAIT=\"9\"/>", 19, 8, 9},
        {"values before an error stay", "<DEFAULT MAXDBS='2' SWAIT=1 x/>", 19, 2, 50},
        {"text before", "# comment\n<DEFAULT/>", 19, 8, 50},
        {"text after", "<DEFAULT MAXDBS='7'/> anything <DEFAULT MAXDBS='1'", 0, 7, 50},
        {"last value wins", "<DEFAULT MAXDBS='7' MAXDBS='6'/>", 0, 6, 50},
        {"no blanks needed", "<DEFAULT MAXDBS='7'SWAIT='3'/>", 0, 7, 3},
        {"empty file", "", 19, 8, 50},
    };
    for (const Case& c : cases) {
        const TVXLM_RETURN rc = read(c.text);
        EXPECT_EQ(rc, c.reason == 0 ? TVXLM_RC_OK : TVXLM_RC_ERROR) << c.name;
        EXPECT_EQ(e.reasonCode, c.reason) << c.name;
        EXPECT_EQ(e.systemCode, 0) << c.name;
        EXPECT_EQ(table.maxDatabases, c.maxDatabases) << c.name;
        EXPECT_EQ(db.s.wait, c.sWait) << c.name;
    }
}

// The numbers differ from key to key, so a value stored in the wrong field is noticed.
TEST_F(ConfigFile, EveryKeySetsItsField) {
    ASSERT_EQ(read("<DEFAULT MAXDBS='1' MAXIDXPERDB='2' MAXLOCKSPERIDX='3' LATCHTIMEOUT='4'\n"
                   " SWAIT='5' SATTEMPT='7' UWAIT='8' UATTEMPT='9' XWAIT='10' XATTEMPT='11'\n"
                   " RWAIT='12' RATTEMPT='13' BWAIT='14' BATTEMPT='15'/>"),
              TVXLM_RC_OK);
    EXPECT_EQ(table.maxDatabases, 1u);
    EXPECT_EQ(table.maxIndexesPerDatabase, 2u);
    EXPECT_EQ(table.maxLocksPerIndex, 3u);
    EXPECT_EQ(table.latchTimeout, 4u);
    // In mode order S, U, IX, X, R, B. IX has no key of its own: SATTEMPT='7' gives both its wait
    // and its attempts, hence {7, 7} and not SWAIT's 5.
    const TVXLM_WAIT_PAIR expect[] = {{5, 7}, {8, 9}, {7, 7}, {10, 11}, {12, 13}, {14, 15}};
    const TVXLM_WAIT_PAIR* got[] = {&db.s, &db.u, &db.ix, &db.x, &db.r, &db.b};
    for (int m = 0; m < 6; ++m) {
        EXPECT_EQ(got[m]->wait, expect[m].wait) << "mode " << m + 1;
        EXPECT_EQ(got[m]->attempts, expect[m].attempts) << "mode " << m + 1;
    }
}

TEST_F(ConfigFile, IXPairFollowsTheSAttempts) {
    // After every read, also one that failed; the default file gives (50, 50).
    ASSERT_EQ(read("<DEFAULT/>"), TVXLM_RC_OK);
    EXPECT_EQ(db.ix.wait, 50u);
    EXPECT_EQ(db.ix.attempts, 50u);
    // The stray word makes the read fail, but the IX pair is still derived from the 7 attempts
    // parsed before it.
    EXPECT_EQ(read("<DEFAULT SWAIT='3' SATTEMPT='7' bad/>"), TVXLM_RC_ERROR);
    EXPECT_EQ(db.ix.wait, 7u);
    EXPECT_EQ(db.ix.attempts, 7u);
}

TEST_F(ConfigFile, LongFileAcrossTheScannerBuffer) {
    std::string text = "<DEFAULT";
    while (text.size() < 40000) text += " MAXDBS='9'\r\n";
    // A single quoted value with 20000 blanks before its digits, so that one token is very long as
    // well as the file.
    text += " MAXLOCKSPERIDX=\"" + std::string(20000, ' ') + "42\"/>";
    ASSERT_EQ(read(text), TVXLM_RC_OK);
    EXPECT_EQ(table.maxDatabases, 9u);
    EXPECT_EQ(table.maxLocksPerIndex, 42u);
}

TEST(ConfigFileOpen, MissingFileLeavesTheRecords) {
    // Values unlike the defaults, so that any write to the records would show.
    TVXLM_TABLE_CONFIG table{1, 2, 3, 4};
    TVXLM_DATABASE_CONFIG db{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
    TVXLM_LOCK_ERROR e{0, 0};
    EXPECT_EQ(TvxlmReadConfigFile("/nonexistent/xdqextlm.cfg", &table, &db, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 18);
    EXPECT_EQ(table.maxDatabases, 1u);
    // Deriving the IX pair would have put the S attempts, 2, here; 5 shows that a file that does
    // not open skips even that step.
    EXPECT_EQ(db.ix.wait, 5u);
    // A directory opens but cannot be read: a read error, reason 18.
    EXPECT_EQ(TvxlmReadConfigFile("/tmp", &table, &db, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 18);
}

}  // namespace
