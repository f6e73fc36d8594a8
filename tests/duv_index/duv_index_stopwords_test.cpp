// Stop words of an index: the search for a word list, its byte orders and
// entries, the exact bytes of the stop-word file, warnings and errors, and
// the file as an index component.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index_config.h"
#include "duv_index_stopwords.h"
#include "tests/duv_common/duv_test_dir.h"
#include "tests/duv_index/duv_index_test.h"

namespace {

using duvtest::exists;
using duvtest::readBytes;
using duvtest::TempDir;
using duvtest::writeBytes;

// Writes UTF-16 word lists and an ini file into a private directory, has the stop-word object
// build idx.stw from them, and checks the bytes, entry counts, warnings and exceptions that come
// out. One configuration object serves a whole test while the ini is rewritten under it, so the
// looping cases depend on a new ini taking effect at the next create. Warnings gather in the
// shared errorInfo, which loops expecting exactly one per pass clear first. The last test follows
// the finished file through copy, rename, move and destroy, where each step starts from the place
// the previous one left.
enum class Order { LittleMarked, BigMarked, Unmarked };

// Splits each unit by shifts, so the bytes do not depend on the host's byte order: u'a' (0x0061)
// becomes 61 00, or 00 61 for BigMarked. Unmarked shares the little-endian branch and differs only
// in having no mark.
std::string utf16(const std::u16string& text, Order order) {
    std::string bytes;
    auto put = [&](char16_t u) {
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        if (order == Order::BigMarked) {
            bytes += hi;
            bytes += lo;
        } else {
            bytes += lo;
            bytes += hi;
        }
    };
    // The mark passes through put like any other unit, so it comes out as FF FE or FE FF, matching
    // the text behind it.
    if (order != Order::Unmarked) put(0xFEFF);
    for (char16_t u : text) put(u);
    return bytes;
}

class StopwordsTest : public duvtest::ConfigFixture {
protected:
    // config is a member of the base, so it is built before stopwords, which is made from it, and
    // outlives it.
    StopwordsTest() : stopwords(config) {}

    // Both arguments are spliced in as whole lines: each must be empty or end with a line end, or
    // the text that follows would run into its last value. index lands in [Index], v4 in
    // [IndexV4].
    void writeIni(const std::string& v4, const std::string& index = "") {
        writeBytes(dir.file("idx.ini"), "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=ON\n" + index +
                                            "[IndexV4]\n" + v4 + "BlockMode=OFF\n");
    }
    // Sets no ResourceLocation, so the list has to be found in the index's own directory, where
    // writeList puts it.
    void wantStopwords(const char* language = "en_us", bool alternate = true) {
        writeIni(std::string("DeleteStopwords=ON\nStopwordLanguage=") + language +
                 "\nUseAlternateTerritoriesForStopwordFiles=" + (alternate ? "ON" : "OFF") + "\n");
    }
    void writeList(const std::string& name, const std::u16string& text, Order order = Order::LittleMarked) {
        writeBytes(dir.file(name), utf16(text, order));
    }
    std::string stw() const { return readBytes(dir.file("idx.stw")); }

    // Goes through create; tests that need the number of entries call createStopwordFile instead.
    DuvClException createFailure() {
        return duvtest::raised([this] { stopwords.create(); });
    }

    DuvClIndexStopwords stopwords;
};

TEST_F(StopwordsTest, TheWordListIsSearchedInItsOrder) {
    struct Case {
        std::vector<std::string> lists;
        bool alternate;
        const char* taken;  // null: none
    };
    // For en_us the order is en-us, en_us, en, then other territories of en if alternates are
    // allowed. The fourth case lists en-gb first yet expects en-au, so the order of creation does
    // not decide. The directory en-aa added below would sort before en-au, so that case also shows
    // it being passed over. Another language's list is not a substitute, as the last case shows.
    const std::vector<Case> cases = {
        {{"en-us.tsw", "en_us.tsw", "en.tsw"}, true, "en-us.tsw"},
        {{"en_us.tsw", "en.tsw", "en-gb.tsw"}, true, "en_us.tsw"},
        {{"en.tsw", "en-gb.tsw"}, true, "en.tsw"},
        {{"en-gb.tsw", "en-au.tsw", "de.tsw"}, true, "en-au.tsw"},
        {{"en-gb.tsw"}, false, nullptr},
        {{"de-de.tsw"}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        TempDir lists;
        // Each list holds its own file name as its only word, so the content of idx.stw tells
        // which list was taken.
        for (const std::string& name : c.lists)
            writeBytes(lists.file(name),
                       utf16(std::u16string(name.begin(), name.end()) + u"\n", Order::LittleMarked));
        // A directory that matches the pattern is never a word list.
        ASSERT_EQ(mkdir(lists.file("en-aa.tsw").c_str(), 0700), 0);
        writeIni(std::string(
                     "DeleteStopwords=ON\nStopwordLanguage=en_us\nUseAlternateTerritoriesForStopwordFiles=") +
                     (c.alternate ? "ON" : "OFF") + "\n",
                 "ResourceLocation=" + lists.path() + "\n");
        // Both leftovers of the previous case must go: an old warning would spoil the exact
        // counts, and an old idx.stw would break the check that nothing was written.
        errorInfo.clearForCall();
        ::unlink(dir.file("idx.stw").c_str());
        const uint64_t entries = stopwords.createStopwordFile();
        if (c.taken != nullptr) {
            EXPECT_EQ(entries, 1u);
            EXPECT_EQ(stw(), std::string(c.taken) + "\r\n");
            EXPECT_TRUE(stopwords.isPresent());
            EXPECT_EQ(errorInfo.getWarningCount(), 0u);
        } else {
            EXPECT_EQ(entries, 0u);
            EXPECT_FALSE(exists(dir.file("idx.stw")));
            EXPECT_FALSE(stopwords.isPresent());
            EXPECT_EQ(errorInfo.getWarningCount(), 1u);
            EXPECT_EQ(errorInfo.getReasonCode(), DuvEnReasonCode_Stopwordfile_not_found);
            // No candidate was chosen, so the context has no name to give, unlike a list that is
            // found but cannot be opened.
            EXPECT_STREQ(errorInfo.getContext(), "");
        }
    }
}

TEST_F(StopwordsTest, EveryByteOrderGivesTheSameUtf8File) {
    wantStopwords();
    // Mixes both line ends on purpose; the output has CR LF after every entry.
    const std::u16string words = u"the\r\n\u00fcber\r\nof \u20ac\n";
    for (Order order : {Order::LittleMarked, Order::BigMarked, Order::Unmarked}) {
        SCOPED_TRACE(static_cast<int>(order));
        writeList("en-us.tsw", words, order);
        EXPECT_EQ(stopwords.createStopwordFile(), 3u);
        // The literal is split after \xbc because a hex escape takes every hex digit that follows,
        // and the b and e of "ber" are hex digits.
        EXPECT_EQ(stw(),
                  "the\r\n\xc3\xbc"
                  "ber\r\nof \xe2\x82\xac\r\n");
    }
}

// Empty runs between separators give no entry, and U+2028 separates like a control character,
// while a leading space stays part of its entry. A last entry without a line end counts if another
// came before it (a, b gives 2), and a single odd byte at the end is dropped. Exactly 256 bytes
// still fit.
TEST_F(StopwordsTest, EntriesAreRunsBetweenControlCharacters) {
    wantStopwords();
    struct Case {
        std::string bytes;
        uint64_t entries;
        std::string stw;
    };
    const std::vector<Case> cases = {
        {utf16(u"a\nb", Order::Unmarked), 2, "a\r\nb\r\n"},
        {utf16(u"\t\t\n\n word one\t\tword\n\n\x2028word\r\n", Order::LittleMarked), 3,
         " word one\r\nword\r\nword\r\n"},
        {utf16(u"a\n", Order::Unmarked) + "b", 1, "a\r\n"},
        {utf16(std::u16string(256, u'x') + u"\n", Order::Unmarked), 1, std::string(256, 'x') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stw);
        writeBytes(dir.file("en-us.tsw"), c.bytes);
        EXPECT_EQ(stopwords.createStopwordFile(), c.entries);
        EXPECT_EQ(stw(), c.stw);
    }
    // errorInfo is not cleared inside the loop, so this one check covers all four lists.
    EXPECT_EQ(errorInfo.getWarningCount(), 0u);
}

TEST_F(StopwordsTest, AListWithoutEntriesGivesAnEmptyFileAndWarning49) {
    wantStopwords();
    // Four ways to have no entry: no bytes, half a unit, a mark alone, and separators alone.
    for (const std::string& bytes : {std::string(), std::string("x"), utf16(u"", Order::BigMarked),
                                     utf16(u"\n\t\n", Order::LittleMarked)}) {
        SCOPED_TRACE(bytes.size());
        errorInfo.clearForCall();
        writeBytes(dir.file("en-us.tsw"), bytes);
        EXPECT_EQ(stopwords.createStopwordFile(), 0u);
        EXPECT_TRUE(exists(dir.file("idx.stw")));
        EXPECT_EQ(stw(), "");
        // An empty result still counts as present; when no list is found, no file is made at all.
        EXPECT_TRUE(stopwords.isPresent());
        EXPECT_EQ(errorInfo.getWarningCount(), 1u);
        EXPECT_EQ(errorInfo.getReturnCode(), DuvEnReturnCode_Warning);
        EXPECT_EQ(errorInfo.getReasonCode(), DuvEnReasonCode_Stopwordfile_empty);
        EXPECT_EQ(std::string(errorInfo.getContext()), dir.file("en-us.tsw") + "\n");
    }
}

TEST_F(StopwordsTest, AnOnlyEntryWithoutLineEndIsReason344) {
    wantStopwords();
    // The second text shows that leading line ends do not help: what matters is that no complete
    // entry came before the unfinished one.
    for (const std::u16string& text : {std::u16string(u"a"), std::u16string(u"\n\na")}) {
        writeList("en-us.tsw", text);
        DuvClException e = createFailure();
        EXPECT_EQ(e.getReturnCode(), DuvEnReturnCode_Error);
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Unexpected_end_of_file);
        EXPECT_EQ(std::string(e.getContext()), "Unexpected end of file in " + dir.file("en-us.tsw"));
        EXPECT_EQ(stw(), "");
        EXPECT_FALSE(stopwords.isPresent());
    }
}

TEST_F(StopwordsTest, AnEntryOver256BytesEndsTheCreateAndKeepsTheEntriesBefore) {
    wantStopwords();
    // The limit counts UTF-8 bytes: 129 times U+00E9 is 258 bytes and too long, although 256 times
    // x, twice as many UTF-16 units, is accepted. "later" is never reached, so only "ok" remains.
    writeList("en-us.tsw", u"ok\n" + std::u16string(129, u'\u00e9') + u"\nlater\n");
    DuvClException e = createFailure();
    EXPECT_EQ(e.getReturnCode(), DuvEnReturnCode_Error);
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Cpconverter_too_big);
    EXPECT_EQ(stw(), "ok\r\n");
}

TEST_F(StopwordsTest, ALanguageOutsideTheTablesIsReason8) {
    for (const char* language : {"zz", "en-qq", "x-all"}) {
        SCOPED_TRACE(language);
        wantStopwords(language);
        // A usable list for plain en lies ready, so en-qq must fail on the language itself and not
        // fall back to it. The failure comes before idx.stw is created.
        writeList("en.tsw", u"a\n");
        DuvClException e = createFailure();
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Invalid_language);
        EXPECT_EQ(std::string(e.getContext()), "Invalid language specified for stopword file");
        EXPECT_FALSE(exists(dir.file("idx.stw")));
    }
}

TEST_F(StopwordsTest, WithoutDeleteStopwordsNothingIsWritten) {
    writeIni("DeleteStopwords=OFF\n");
    // The list is there to be found, so only the switch keeps the file from being written.
    writeList("en-us.tsw", u"a\n");
    EXPECT_EQ(stopwords.createStopwordFile(), 0u);
    EXPECT_FALSE(exists(dir.file("idx.stw")));
    EXPECT_EQ(errorInfo.getWarningCount(), 0u);
    stopwords.open();
    EXPECT_FALSE(stopwords.isPresent());
}

TEST_F(StopwordsTest, AListThatCannotBeOpenedIsWarning48WithItsName) {
    wantStopwords();
    // A directory exists under the list's name but is no file to read.
    ASSERT_EQ(mkdir(dir.file("en-us.tsw").c_str(), 0700), 0);
    EXPECT_EQ(stopwords.createStopwordFile(), 0u);
    EXPECT_FALSE(stopwords.isPresent());
    EXPECT_EQ(errorInfo.getReasonCode(), DuvEnReasonCode_Stopwordfile_not_found);
    EXPECT_EQ(std::string(errorInfo.getContext()), dir.file("en-us.tsw") + "\n");
    EXPECT_FALSE(exists(dir.file("idx.stw")));
}

TEST_F(StopwordsTest, TheFileFollowsTheIndexOnDisk) {
    wantStopwords();
    writeList("en.tsw", u"a\nb\n");
    stopwords.create();
    ASSERT_TRUE(stopwords.isPresent());
    TempDir copies;
    TempDir moved;
    // Copying leaves the object at its old place: the rename below still acts on the file in dir.
    stopwords.copy(copies.path().c_str());
    EXPECT_EQ(readBytes(copies.file("idx.stw")), "a\r\nb\r\n");

    stopwords.rename("other");
    EXPECT_FALSE(exists(dir.file("idx.stw")));
    EXPECT_EQ(readBytes(dir.file("other.stw")), "a\r\nb\r\n");

    // The object follows both the rename and the move, so the open below looks for other.stw in
    // the new directory.
    stopwords.move(moved.path().c_str());
    EXPECT_FALSE(exists(dir.file("other.stw")));
    EXPECT_EQ(readBytes(moved.file("other.stw")), "a\r\nb\r\n");
    stopwords.open();
    EXPECT_TRUE(stopwords.isPresent());

    stopwords.destroy();
    EXPECT_FALSE(exists(moved.file("other.stw")));
    // Opening with no file on disk is no error; it only makes isPresent false.
    stopwords.open();
    EXPECT_FALSE(stopwords.isPresent());

    // Without the file, every operation leaves the disk alone.
    stopwords.destroy();
    stopwords.rename("third");
    stopwords.copy(copies.path().c_str());
    stopwords.move(dir.path().c_str());
    // Checks both targets, since a copy or move of the absent file could have left an empty one
    // under the new name.
    EXPECT_FALSE(exists(dir.file("third.stw")));
    EXPECT_FALSE(exists(copies.file("third.stw")));
}

}  // namespace
