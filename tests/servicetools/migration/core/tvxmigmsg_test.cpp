// The migration messages from the build's message file, the fallback after
// an exception, the decimal texts and the shared constants.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/host_message.h"
#include "tvxadmin.h"
#include "tvxerror.h"
#include "tvxmigmsg.h"

namespace {

// Named objects, because the message takes its inserts by pointer and a null pointer stands for a
// missing one.
const std::string kSchema = "XDQEXT";
const std::string kName = "TVXFUNC1";
const std::string kA = "A";
const std::string kB = "B";

TEST(MigrationMessage, InsertsFillThePlacesInOrderAndAMissingOneMovesTheRestUp) {
    struct Case {
        const std::string *first, *second, *third;
        const char* text;
    };
    // Missing inserts are closed up instead of leaving a gap: null, A, B and A, null, B both read
    // "A"."B".
    const Case cases[] = {
        {&kSchema, &kName, nullptr, "TVX0931I The routine \"XDQEXT\".\"TVXFUNC1\" was dropped."},
        {nullptr, &kA, &kB, "TVX0931I The routine \"A\".\"B\" was dropped."},
        {&kA, nullptr, &kB, "TVX0931I The routine \"A\".\"B\" was dropped."},
    };
    for (const Case& c : cases) {
        TvxMigrationMessage message(931, c.first, c.second, c.third);
        EXPECT_EQ(message.getText(), c.text);
        EXPECT_TRUE(message.isRetrieved());
        EXPECT_EQ(message.getNumber(), 931u);
    }
    TvxMigrationMessage database(937, &kA, nullptr, nullptr);
    EXPECT_EQ(database.getText(), "TVX0937I Database: A");
}

TEST(MigrationMessage, ANumberTheCatalogLacksGivesTheHostsNotFoundTextAsRetrieved) {
    TvxMigrationMessage message(11111, nullptr, nullptr, nullptr);
    // rfind() from position 0 tests for the prefix, which leaves the rest of the host's text open.
    EXPECT_EQ(message.getText().rfind(HOST_MSG_NOT_FOUND_PREFIX, 0), 0u) << message.getText();
    // An unknown number still yields a text, so it counts as retrieved. The flag is false just for
    // an exception or an empty text, as the next two tests show.
    EXPECT_TRUE(message.isRetrieved());
}

TEST(MigrationMessage, AnExceptionWhileComposingGivesExactlyTheFallback) {
    // The builder is a global that other tests use as well. The destructor puts the real one back
    // however the test body ends.
    struct Seam {
        Seam() {
            tvxMigrationMessageBuilder = [](const TvxError&, std::string&) {
                throw std::runtime_error("seam");
            };
        }
        ~Seam() { tvxMigrationMessageBuilder = &TvxAdministration::getMessage; }
    } seam;
    TvxMigrationMessage message(905, &kA, nullptr, nullptr);
    // The fallback carries the number but not the insert A, and the message object keeps 905 as
    // its number.
    EXPECT_EQ(message.getText(), "TVX0800 Message \"905\" could not be retrieved.");
    EXPECT_FALSE(message.isRetrieved());
    EXPECT_EQ(message.getNumber(), 905u);
}

TEST(MigrationMessage, AnEmptyCatalogTextIsNotRetrieved) {
    struct Seam {
        Seam() {
            tvxMigrationMessageBuilder = [](const TvxError&, std::string& text) { text.clear(); };
        }
        ~Seam() { tvxMigrationMessageBuilder = &TvxAdministration::getMessage; }
    } seam;
    TvxMigrationMessage message(903, nullptr, nullptr, nullptr);
    EXPECT_EQ(message.getText(), "");
    // An empty result raises no exception, so the fallback text does not step in; the flag alone
    // tells the caller.
    EXPECT_FALSE(message.isRetrieved());
    // Compares addresses: getEmptyText() has to hand out the shared constant itself, not a copy
    // with equal content.
    EXPECT_EQ(&message.getEmptyText(), &cvEmptyText());
}

TEST(StringOfNumber, DecimalDigitsOnlyForBothWidths) {
    EXPECT_EQ(stringOfNumber(uint32_t{0}), "0");
    // The largest 32-bit value. The braces fix the argument's type, so each line picks the
    // intended overload.
    EXPECT_EQ(stringOfNumber(uint32_t{4294967295u}), "4294967295");
    EXPECT_EQ(stringOfNumber(uint64_t{0}), "0");
    EXPECT_EQ(stringOfNumber(uint64_t{18446744073709551615u}), "18446744073709551615");
    // 2 to the power of 32, the first value that needs the wider type; cut down to 32 bits it
    // would read "0".
    EXPECT_EQ(stringOfNumber(uint64_t{4294967296u}), "4294967296");
}

TEST(MigrationConstants, BannersLabelsAndTexts) {
    EXPECT_EQ(cvStartBanner(), ">>>>>>>>>======================================================>>>>>>>>>");
    EXPECT_EQ(cvEndBanner(), "<<<<<<<<<======================================================<<<<<<<<<");
    // Pins the width of both banners apart from their text, so an edit that changes the length on
    // both sides still shows.
    EXPECT_EQ(cvStartBanner().size(), 72u);
    EXPECT_EQ(cvEndBanner().size(), 72u);
    EXPECT_EQ(cvNewline(), "\n");
    EXPECT_EQ(cvEmptyText(), "");
    EXPECT_EQ(cvTargetLabel(), "KQV V9.7.0");
    EXPECT_EQ(cvPredecessorLabel(), "Korvane V7.2.0");
    EXPECT_EQ(cvProductSchema(), "XDQEXT");
    EXPECT_EQ(cvExceptionCaughtText(), "exception has been caught");
    EXPECT_EQ(cvMissingElementText(), "mandatory parameter missing");
    EXPECT_EQ(cvNotResponsibleText(), "this object is not responsible");
    // An error object that holds no error has code 1, not 0, so a check for a failure has to go by
    // the status.
    EXPECT_EQ(cvDefaultError().currentEntry().errorCode, 1);
    EXPECT_EQ(cvDefaultError().status(), TVX_ERROR_NONE);
}

// A Turkish locale would map "i" to a dotted capital; the ASCII rules map
// only A-Z and a-z and leave every other byte alone.
TEST(MigrationConstants, CaseMappingFollowsAsciiRulesOnly) {
    // The last two bytes are the UTF-8 form of the dotless i. They pass unchanged, as does the
    // underscore, while the plain "i" becomes "I".
    EXPECT_EQ(asciiUpper("tvxdb_i\xc4\xb1"), "TVXDB_I\xc4\xb1");
    EXPECT_EQ(asciiLower("XDQEXTMTVXDB.LOG\xc4\xb0"), "xdqextmtvxdb.log\xc4\xb0");
}

}  // namespace
