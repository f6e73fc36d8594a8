/*
 * Tests message lookup through the catalog class, the message class and the plain handle
 * interface. A catalog takes its texts from a shared library or, while none is loaded, from a
 * string table given by the caller; ZolClMessage then fetches a text by id, fills in the inserts
 * and stores the result. The first tests use a table and a catalog name that cannot be loaded, so
 * they do not depend on the language settings. The later ones load a test library and control the
 * environment and the system locale file to steer the choice of language.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/win_message.h"
#include "zol_memmgr.h"
#include "zol_msgcat.h"

namespace {

// The lengths lie on either side of two limits: 80 characters fit inside the message object and 81
// need a block, while 5000 is longer than the 4096 characters a message keeps.
const std::string kInline80(80, 'x');
const std::string kBlock81(81, 'y');
const std::string kHuge(5000, 'h');

// Entry 0 is the signature, and its number counts all entries, itself included. The null entry at
// index 7 is a hole within the counted range. The c_str() pointers are taken while this table is
// initialized, so the strings have to be defined above it in the same file.
const char* const kTable[] = {
    "[ZOL_MSGTAB_SIGNATURE] 8",
    "First",
    "Percent:%% Arg1:%1 Arg2:%2 Arg3:%3 Arg4:%4 Arg5:%5 Arg6:%6 Arg7:%7 Arg8:%8 Arg9:%9 "
    "Arg10:%10",
    "<%11><%0><%><%x><%01>%",
    kInline80.c_str(),
    kBlock81.c_str(),
    kHuge.c_str(),
    nullptr,
};
const uint32_t kTableCount = 8;
const char* const kLetters[10] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};

const char kAllLetters[] =
    "Percent:% Arg1:a Arg2:b Arg3:c Arg4:d Arg5:e Arg6:f Arg7:g Arg8:h "
    "Arg9:i Arg10:j";
const char kNoInserts[] =
    "Percent:% Arg1:??? Arg2:??? Arg3:??? Arg4:??? Arg5:??? Arg6:??? "
    "Arg7:??? Arg8:??? Arg9:??? Arg10:???";

std::string testLibrary() { return std::string(ZOLT_MSGLIB_DIR) + "/zoltestmsg"; }
std::string testLibraryFile() { return std::string(ZOLT_MSGLIB_DIR) + "/libzoltestmsg.so"; }

class TableCatalog : public ::testing::Test {
protected:
    // No library exists under this path, so the catalog stays unloaded and the table is put to
    // use.
    TableCatalog() : m_catalog(ZolClFilename("/nowhere/tvxtest.msg")) {
        m_catalog.useStringTable(kTable, kTableCount);
    }
    ZolClMessageCatalog m_catalog;
};

TEST_F(TableCatalog, Placeholders) {
    EXPECT_FALSE(m_catalog.isLoaded());
    EXPECT_FALSE(m_catalog.isDefaultCatalog());
    EXPECT_STREQ(ZolClMessage(m_catalog, 2, kLetters).getText(), kAllLetters);
    EXPECT_STREQ(ZolClMessage(m_catalog, 2, "a", "b", "c", "d", "e", "f", "g", "h", "i", "j").getText(),
                 kAllLetters);
    EXPECT_STREQ(ZolClMessage(m_catalog, 2).getText(), kNoInserts);
    ZolClMessage m(m_catalog, 3, kLetters);
    EXPECT_STREQ(m.getText(),
                 "<???"
                 "><???"
                 "><???"
                 "><???"
                 "x><a>???");
    EXPECT_TRUE(m.isFound());
    // The object is reused: the new id replaces the stored text, and the call returns the new one.
    EXPECT_STREQ(m.setNewMessageId(1), "First");
    EXPECT_EQ(m.getMessageId(), 1u);
}

TEST_F(TableCatalog, SignatureAndMissingTexts) {
    // Id 0 can be read as the signature text, yet isValidMessageId does not accept it as a
    // message.
    ZolClMessage sig(m_catalog, 0);
    EXPECT_STREQ(sig.getText(), "[ZOL_MSGTAB_SIGNATURE] 8");
    EXPECT_TRUE(sig.isFound());
    EXPECT_FALSE(ZolClMessageCatalog::isValidMessageId(0));
    EXPECT_TRUE(ZolClMessageCatalog::isValidMessageId(1));

    // Beyond the table and a hole in it: the message is named, not the catalog.
    for (uint32_t id : {kTableCount, 7u, 4000000000u}) {
        // The ids tried are 8, just past the end, 7, the null entry, and one far beyond. The error
        // text shows the mapped library name, so tvxtest.msg appears as libtvxtest.so.
        ZolClMessage m(m_catalog, id);
        EXPECT_FALSE(m.isFound());
        EXPECT_EQ(std::string(m.getText()),
                  "UNABLE TO LOAD MESSAGE #" + std::to_string(id) + " FROM CATALOG: /nowhere/libtvxtest.so");
    }
    // With neither a library nor a table there is nothing to look in, so the text reports the
    // catalog and not the message.
    ZolClMessageCatalog bare(ZolClFilename("tvxnone"));
    ZolClMessage m(bare, 1);
    EXPECT_FALSE(m.isFound());
    EXPECT_STREQ(m.getText(), "UNABLE TO LOAD MESSAGE CATALOG: libtvxnone.so");
}

// A count is checked against the signature before any entry past 0 is read:
// a table that states fewer entries than its caller counts, or has no
// signature, is not used (the sanitizers see the short tables).
TEST(MessageCatalog, CountBeyondTheTableIsRefused) {
    static const char* const three[] = {"[ZOL_MSGTAB_SIGNATURE] 3", "One", "Two"};
    static const char* const unsigned2[] = {"One", "Two"};
    static const char* const badCount[] = {"[ZOL_MSGTAB_SIGNATURE] 3x", "One", "Two"};
    // A count below the stated one is fine, as with 2 out of 3. A count of 0, a null table or
    // extra characters after the number in the signature (3x) make the table unusable.
    const struct {
        const char* const* table;
        uint32_t count;
        bool used;
    } cases[] = {
        {three, 3, true},      {three, 2, true},  {three, 4, false},    {three, 0xFFFFFFFFu, false},
        {unsigned2, 2, false}, {three, 0, false}, {badCount, 3, false}, {nullptr, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count));
        ZolClMessageCatalog catalog(ZolClFilename("/nowhere/tvxtest.msg"));
        catalog.useStringTable(c.table, c.count);
        EXPECT_EQ(c.used, ZolClMessage(catalog, 1).isFound());
        EXPECT_FALSE(ZolClMessage(catalog, 3).isFound());
        ZolMsgCatHandle h = zolMsgCatOpenOrUseStringTable("/nowhere/tvxtest.msg", c.table, c.count);
        // The handle is created even when the table is refused; the refusal shows in the lookups
        // that follow.
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(c.used, zolMsgCatIsValid(h, 1));
        EXPECT_FALSE(zolMsgCatIsValid(h, 3));
        zolMsgCatClose(h);
    }
}

size_t g_lastAlloc = 0;
void* recordingAlloc(size_t n) {
    g_lastAlloc = n;
    return std::malloc(n);
}

TEST_F(TableCatalog, InlineTextUpTo80AndTheRestInABlock) {
    // The recording function stays in place for the whole inner block, so g_lastAlloc tells
    // whether a message asked for memory and how much.
    zolSetNewMemoryManager(recordingAlloc, std::realloc, std::free);
    g_lastAlloc = 0;
    {
        ZolClMessage in(m_catalog, 4);
        EXPECT_TRUE(in.isTextInline());
        // Still 0, so 80 characters were stored without an allocation. The next message asks for
        // 82 bytes, its 81 characters and the terminating null.
        EXPECT_EQ(g_lastAlloc, 0u);
        ZolClMessage out(m_catalog, 5);
        EXPECT_FALSE(out.isTextInline());
        EXPECT_EQ(g_lastAlloc, 82u);
        EXPECT_EQ(out.getText(), kBlock81);
        ZolClMessage huge(m_catalog, 6);
        EXPECT_EQ(strlen(huge.getText()), 4096u);

        // Assignment copies text, id and found flag in either direction.
        in = out;
        EXPECT_EQ(in.getText(), kBlock81);
        EXPECT_EQ(in.getMessageId(), 5u);
        // The target held a block and receives a short text, so it has to change back to inline
        // storage.
        out = ZolClMessage(m_catalog, 1);
        EXPECT_STREQ(out.getText(), "First");
        EXPECT_TRUE(out.isTextInline());
        // Assigning a message to itself must keep its block; releasing the old text before copying
        // would lose it.
        ZolClMessage& same = in;
        in = same;
        EXPECT_EQ(in.getText(), kBlock81);
    }
    zolSetNewMemoryManager(std::malloc, std::realloc, std::free);
}

TEST(MessageCatalog, PlainInterface) {
    EXPECT_EQ(zolMsgCatOpen("/nowhere/tvxnone"), nullptr);
    // Where zolMsgCatOpen gives null for a library that cannot be loaded, this call falls back to
    // the table and returns a handle.
    ZolMsgCatHandle h = zolMsgCatOpenOrUseStringTable("/nowhere/tvxnone", kTable, kTableCount);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(zolMsgCatGet(h, 1), "First");
    EXPECT_STREQ(zolMsgCatGetVar(h, 2, "A", static_cast<const char*>(nullptr)),
                 "Percent:% Arg1:A Arg2:??? Arg3:??? Arg4:??? Arg5:??? Arg6:??? Arg7:??? "
                 "Arg8:??? Arg9:??? Arg10:???");
    // Eleven inserts are passed, but the placeholders end at %10, so k has no effect on the text.
    EXPECT_STREQ(zolMsgCatGetVar(h, 2, "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                                 static_cast<const char*>(nullptr)),
                 kAllLetters);
    EXPECT_TRUE(zolMsgCatIsValid(h, 1));
    EXPECT_FALSE(zolMsgCatIsValid(h, kTableCount));
    EXPECT_EQ(zolMsgCatGetLanguage(h), 1033u);
    // The proxy's buffer keeps the longest text whole.
    EXPECT_EQ(strlen(zolMsgCatGet(h, 6)), 4096u);
    zolMsgCatClose(h);
    zolMsgCatClose(nullptr);

    ZolClMessageCatalog unloaded(ZolClFilename("tvxnone"));
    // Attaching requires a loaded catalog, so the result here is null.
    EXPECT_EQ(zolMsgCatOpenAttach(&unloaded), nullptr);
}

TEST(MessageCatalog, DefaultCatalogWithoutItsLibraryLeavesTheLocaleAlone) {
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    std::string before = setlocale(LC_ALL, nullptr);
    ZolClMessageCatalog catalog;
    EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
    EXPECT_TRUE(catalog.isDefaultCatalog());
    EXPECT_FALSE(catalog.isLoaded());
    EXPECT_STREQ(ZolClMessage(catalog, 1).getText(), "UNABLE TO LOAD MESSAGE CATALOG: libzolmsg50.so");
}

// The library path, with the language taken from the environment.
class LibraryCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* s = getenv(v);
            // The optional keeps an unset variable apart from an empty one, so TearDown can remove
            // the first and restore the second.
            m_saved.emplace_back(v, s ? std::optional<std::string>(s) : std::nullopt);
            unsetenv(v);
        }
        // mkstemp replaces the X characters in place and creates the file, so the array must be
        // writable. The file stands in for the system's locale settings until TearDown passes a
        // null pointer.
        char path[] = "/tmp/zollocale.XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        m_localeFile = path;
        winSetSystemLocaleFile(m_localeFile.c_str());
    }
    void TearDown() override {
        winSetSystemLocaleFile(nullptr);
        unlink(m_localeFile.c_str());
        for (auto& [name, value] : m_saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }
    void systemLanguage(const char* lang) {
        // Rewrites the file on each call, so a test can change the system language between two
        // catalogs. The comment line checks that the reader finds LANG further down.
        std::ofstream(m_localeFile) << "# system\nLANG=" << lang << "\n";
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    std::string m_localeFile;
};

TEST_F(LibraryCatalog, MessagesComeFromTheLibraryInTheUsersLanguage) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ZolClMessageCatalog catalog(ZolClFilename(testLibrary().c_str()));
    ASSERT_TRUE(catalog.isLoaded()) << catalog.getAsCString();
    // 1031 is 0x0407, German as spoken in Germany, and 1033 further down is 0x0409, US English.
    EXPECT_EQ(catalog.getLanguage(), 1031u);
    EXPECT_TRUE(catalog.isLanguageConfirmed());
    EXPECT_STREQ(ZolClMessage(catalog, 1).getText(), "Testkatalog");
    EXPECT_STREQ(ZolClMessage(catalog, 2, "x").getText(), "Prozent:% A1:x");
    ZolClMessage missing(catalog, 3);
    EXPECT_FALSE(missing.isFound());
    EXPECT_EQ(std::string(missing.getText()), "UNABLE TO LOAD MESSAGE #3 FROM CATALOG: " + testLibraryFile());
    // A table is used only while no library is loaded.
    catalog.useStringTable(kTable, kTableCount);
    EXPECT_STREQ(ZolClMessage(catalog, 1).getText(), "Testkatalog");
}

TEST_F(LibraryCatalog, LanguageFallsBackToTheSystemsThenToEnglish) {
    setenv("LANG", "fr_FR", 1);
    systemLanguage("en_US.UTF-8");
    {
        ZolClMessageCatalog catalog(ZolClFilename(testLibrary().c_str()));
        EXPECT_EQ(catalog.getLanguage(), 1033u);
        // The user's French is not available in the library, but the system's English is. English
        // was therefore found through a setting, and it counts as confirmed.
        EXPECT_TRUE(catalog.isLanguageConfirmed());
        EXPECT_STREQ(ZolClMessage(catalog, 2, kLetters).getText(), kAllLetters);
        EXPECT_STREQ(ZolClMessage(catalog, 2).getText(), kNoInserts);
        EXPECT_STREQ(ZolClMessage(catalog, 3, "X").getText(), "a\tb\nc\rd.! eXf");
    }
    // The quotes belong to the file's content. With French for both the user and the system, no
    // setting matches, so the catalog uses 1033 as a last resort and reports it as not confirmed.
    systemLanguage("\"fr_CA.UTF-8\"");
    ZolClMessageCatalog catalog(ZolClFilename(testLibrary().c_str()));
    EXPECT_EQ(catalog.getLanguage(), 1033u);
    EXPECT_FALSE(catalog.isLanguageConfirmed());
    EXPECT_STREQ(ZolClMessage(catalog, 1).getText(), "Test catalog");
}

TEST_F(LibraryCatalog, PlainInterfaceOverTheLibrary) {
    ZolMsgCatHandle h = zolMsgCatOpen(testLibrary().c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(zolMsgCatGet(h, 1), "Test catalog");
    EXPECT_TRUE(zolMsgCatIsValid(h, 2));
    EXPECT_FALSE(zolMsgCatIsValid(h, 9));
    zolMsgCatClose(h);

    // The table is passed as well, but the library can be loaded and wins: id 1 gives the
    // library's text and not First.
    h = zolMsgCatOpenOrUseStringTable(testLibrary().c_str(), kTable, kTableCount);
    EXPECT_STREQ(zolMsgCatGet(h, 1), "Test catalog");
    zolMsgCatClose(h);

    ZolClMessageCatalog catalog(ZolClFilename(testLibrary().c_str()));
    h = zolMsgCatOpenAttach(&catalog);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(zolMsgCatGetVar(h, 2, "one", static_cast<const char*>(nullptr)),
                 "Percent:% Arg1:one Arg2:??? Arg3:??? Arg4:??? Arg5:??? Arg6:??? Arg7:??? "
                 "Arg8:??? Arg9:??? Arg10:???");
    zolMsgCatClose(h);
    EXPECT_TRUE(catalog.isLoaded());  // an attached catalog outlives its handle
}

TEST(LanguageIds, FromLocaleNames) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"de_CH", 0x0807}, {"en_GB.ISO-8859-1", 0x0809}, {"en", 0x0409},
        {"C", 0x0409},           {"POSIX", 0x0409}, {"ja_JP.eucJP", 0x0411},      {"pt_BR", 0x0416},
        {"xx_YY", 0x0409},       {"", 0x0409}};
    // The part after the dot is ignored, and names without a match, the empty one included, give
    // 0x0409. The low ten bits hold the language and the bits above them the region, so de_DE
    // (0x0407) and de_CH (0x0807) share the 7.
    for (const auto& [name, id] : cases) EXPECT_EQ(winLangIDFromLocaleName(name), id) << name;
}

}  // namespace
