// The entry's parts that need no database: the prepared argument vector,
// the constants and the title from the catalog (with the message builder
// as a seam for texts the build's catalog does not have), and the exit
// code of a run's result.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tvxadmin.h"
#include "tvxerror.h"
#include "tvxmigmain.h"
#include "tvxmigmsg.h"

namespace {

using Words = std::vector<std::string>;

// Checks the entry's helpers without running a migration: the argument vector, the usage, help and
// title texts, and the exit code. prepared() builds a vector as main receives it, passes it
// through prepareMigrationArguments and copies the result into strings. Catalog diverts the global
// message builder for as long as it lives, so that initMigrationStatics and migrationTitle can be
// seen falling back.
Words prepared(Words words) {
    words.insert(words.begin(), "xdqextmdb");
    std::vector<char*> argv;
    // By reference, because argv points into the strings of words themselves; a copy would leave
    // dangling pointers.
    for (std::string& word : words) argv.push_back(word.data());
    // The closing null is not part of the count handed over, just as with main's argc.
    argv.push_back(nullptr);
    const TvxMigrationArguments arguments =
        prepareMigrationArguments(static_cast<int>(words.size()), argv.data(), migrationStatics());
    Words seen;
    for (int i = 0; i < arguments.count; ++i) seen.emplace_back(arguments.vector[i]);
    return seen;
}

TEST(MigrationEntry, ArgumentsGetOneDatabaseSwitchAfterTheLeadingQuietWordsAndAtMostFiveAreSeen) {
    // The limit of five applies to the words given, before the switch is added: "db a b c d e f"
    // keeps "db a b c d" and ends with seven words including the program name, while "-database db
    // a b c d" keeps five and ends with six.
    const struct {
        Words given, seen;
    } cases[] = {
        {{}, {"xdqextmdb"}},
        {{"db"}, {"xdqextmdb", "-database", "db"}},
        {{"-database", "db"}, {"xdqextmdb", "-database", "db"}},
        {{"-quiet", "db"}, {"xdqextmdb", "-quiet", "-database", "db"}},
        {{"db", "-quiet"}, {"xdqextmdb", "-database", "db", "-quiet"}},
        {{"-quiet", "-quiet", "db"}, {"xdqextmdb", "-quiet", "-quiet", "-database", "db"}},
        // Only a leading run of "-quiet" words, compared exactly.
        {{"-Quiet", "db"}, {"xdqextmdb", "-Quiet", "db"}},
        {{"-5"}, {"xdqextmdb", "-5"}},
        {{""}, {"xdqextmdb", "-database", ""}},
        {{"db", "a", "b", "c", "d", "e", "f"}, {"xdqextmdb", "-database", "db", "a", "b", "c", "d"}},
        {{"-quiet", "a", "b", "c", "d", "e"}, {"xdqextmdb", "-quiet", "-database", "a", "b", "c", "d"}},
        {{"-database", "db", "a", "b", "c", "d"}, {"xdqextmdb", "-database", "db", "a", "b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(prepared(c.given), c.seen) << testing::PrintToString(c.given);
}

// The builder of the message texts, with texts of its own for some numbers.
struct Catalog {
    // Static, since the builder is a plain function pointer and has no object to look in.
    static inline std::map<int32_t, std::string> texts;
    static void build(const TvxError& error, std::string& text) {
        const auto own = texts.find(error.currentEntry().errorCode);
        // A number missing from the map gets the real text; a number mapped to "" gets an empty
        // one.
        if (own == texts.end()) return TvxAdministration::getMessage(error, text);
        text = own->second;
    }
    Catalog() { tvxMigrationMessageBuilder = &build; }
    ~Catalog() {
        tvxMigrationMessageBuilder = &TvxAdministration::getMessage;
        texts.clear();
    }
};

TEST(MigrationEntry, TheLabelAndTheTitleFallBackWhereTheCatalogHasNoText) {
    const std::string label = messageText(904, nullptr, nullptr, nullptr);
    const std::string help = messageText(905, nullptr, nullptr, nullptr);
    const std::string title = messageText(903, nullptr, nullptr, nullptr);
    // The prefix proves that the build's catalog delivered the text, so the comparisons below do
    // not rest on a fallback.
    ASSERT_EQ(label.rfind("TVX0904I", 0), 0u) << label;
    ASSERT_EQ(title.rfind("TVX0903I", 0), 0u) << title;
    const TvxMigrationStatics statics = initMigrationStatics();
    EXPECT_EQ(statics.usageText, "([-database] <" + label + ">)");
    EXPECT_EQ(statics.helpText, help);
    EXPECT_EQ(migrationTitle(statics), title);
    EXPECT_EQ(migrationStatics().usageText, statics.usageText);

    // 11111 has no text in the catalog, so this is what the builder gives for an unretrievable
    // message.
    const std::string absent = messageText(11111, nullptr, nullptr, nullptr);
    ASSERT_GE(absent.size(), 10u);
    // Ten characters of that text are enough to be recognised, whatever follows them; nine are
    // not, and are taken as the label.
    const struct {
        const char* what;
        std::string text904;
        std::string usage;
    } cases[] = {
        {"no text", "", "([-database] <database name>)"},
        {"the unretrievable text's beginning", absent.substr(0, 10) + " other",
         "([-database] <database name>)"},
        {"nine characters of it", absent.substr(0, 9), "([-database] <" + absent.substr(0, 9) + ">)"},
        {"a text of its own", "DB", "([-database] <DB>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Catalog catalog;
        // Filled after the Catalog is made and cleared by its destructor, so no pass sees the
        // texts of another.
        Catalog::texts = {{904, c.text904}, {903, ""}, {905, ""}};
        const TvxMigrationStatics fallen = initMigrationStatics();
        EXPECT_EQ(fallen.usageText, c.usage);
        EXPECT_EQ(fallen.helpText, "");
        EXPECT_EQ(migrationTitle(fallen), "XDQ Velmora Migration");
    }
}

TEST(MigrationEntry, ResultsAboveTheExitCodesRangeNeverReadAsSuccess) {
    // A process's exit code keeps only the low eight bits. 360 is 256 + 104 and gives 104, but 256
    // and 512 would give 0 and are turned into 255.
    const struct {
        uint32_t result;
        int exitCode;
    } cases[] = {{0, 0},     {1, 1},     {228, 228}, {255, 255},
                 {256, 255}, {360, 104}, {512, 255}, {0xFFFFFFFF, 255}};
    for (const auto& c : cases) EXPECT_EQ(migrationExitCode(c.result), c.exitCode) << c.result;
}

}  // namespace
