// The text document on the kit's database, filled by a by-iterator
// factory: a LOB read once per row and freed once, NULL and empty texts,
// the CCSID and bytes of each kind of text column, the conversion to UTF-8,
// the LOB length limit, and the key values of a table and a view.
#include <cstring>

#include "tests/lib/util/driver/driver_kit.h"

namespace {

using namespace drivertest;
using utiltest::Failure;
using utiltest::failureOf;

using State = TvxXDQFactoryTextDocument::TvxTextDocumentFetchState;

class Documents : public DriverDb {
protected:
    void SetUp() override {
        DriverDb::SetUp();
        if (HasFatalFailure()) return;
        run("INSERT INTO {S}.DOCS VALUES (1, 'a', 'hello', 'Title one', X'00FF41', 'Grüße', 1.5)");
        run("INSERT INTO {S}.DOCS VALUES (2, 'b', NULL, NULL, NULL, NULL, NULL)");
        run("INSERT INTO {S}.DOCS VALUES (3, 'c', 'ok', '', X'', '', 2.5)");
    }

    // A by-iterator factory over the index, rows in key order.
    std::unique_ptr<TvxXDQFactoryTextDocumentByIterator> factory(const Index& ix) {
        TvxError error;
        auto f = std::make_unique<TvxXDQFactoryTextDocumentByIterator>(*conn_, ix, *formats_, true, 0, error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        return f;
    }
    static TvxTextDocument* next(TvxXDQFactoryTextDocument& f, State& state) {
        TvxError error;
        TvxTextDocument* document = nullptr;
        EXPECT_EQ(f.fetch(document, &state, error), 0u) << describe(error);
        EXPECT_NE(document, nullptr);
        return document;
    }
    Settings sorted(const std::string& column) {
        Settings s;
        s.column = column;
        s.cache = "\"TITLE\"";
        s.sort = "\"ID1\"";
        return s;
    }
};

TEST_F(Documents, ALobIsReadOnceARowAndFreedOnceAfterItsRead) {
    auto ix = index(sorted("DOC"));
    Injection injection;
    Calls::install(injection);
    auto f = factory(*ix);
    State state{false, false};
    TvxError error;

    TvxTextDocument* d = next(*f, state);
    ASSERT_FALSE(state.endOfData);
    bool empty = true;
    ASSERT_EQ(d->isTextEmpty(empty, error), 0u) << describe(error);
    EXPECT_FALSE(empty);
    uint32_t ccsid = 0;
    EXPECT_EQ(textOf(*d, &ccsid), "hello");
    EXPECT_EQ(ccsid, databaseCcsid_);
    EXPECT_EQ(Calls::lengths, 1);
    EXPECT_EQ(Calls::substrings, 1);
    EXPECT_EQ(d->freeLocators(error), 0u) << describe(error);
    EXPECT_EQ(Calls::executions("FREE LOCATOR ?"), 1);
    EXPECT_EQ(d->freeLocators(error), 0u);
    EXPECT_EQ(Calls::executions("FREE LOCATOR ?"), 1);

    // A row whose text is never asked for frees nothing, before or at the
    // next fetch.
    d = next(*f, state);
    EXPECT_EQ(d->freeLocators(error), 0u);
    d = next(*f, state);
    EXPECT_EQ(Calls::executions("FREE LOCATOR ?"), 1);
    EXPECT_EQ(textOf(*d), "ok");
    // The fetch after a read row frees its locator.
    next(*f, state);
    EXPECT_TRUE(state.endOfData);
    EXPECT_EQ(Calls::executions("FREE LOCATOR ?"), 2);
    EXPECT_EQ(Calls::lengths, 2);
}

// A commit between two fetches ends the locators (a held cursor reads on):
// the read row's locator is not freed again, and the next fetch works.
TEST_F(Documents, ALocatorThatACommitEndedIsNotFreedAgain) {
    auto ix = index(sorted("DOC"));
    Injection injection;
    Calls::install(injection);
    TvxError error;
    auto f = std::make_unique<TvxXDQFactoryTextDocumentByIterator>(*conn_, *ix, *formats_, false, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    State state{false, false};
    EXPECT_EQ(textOf(*next(*f, state)), "hello");
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    next(*f, state);
    EXPECT_FALSE(state.endOfData);
    EXPECT_EQ(Calls::executions("FREE LOCATOR ?"), 0);
    EXPECT_EQ(textOf(*next(*f, state)), "ok");
}

TEST_F(Documents, EachKindOfTextColumnGivesItsBytesAndCcsid) {
    ASSERT_EQ(databaseCcsid_, 1208u) << "the kit's database is UTF-8";
    const char16_t greeting[] = u"Grüße";
    struct Case {
        const char* column;
        std::string first; /* row 1 */
        uint32_t ccsid;
    };
    const std::vector<Case> cases = {
        {"DOC", "hello", 1208},
        {"TITLE", "Title one", 1208},
        {"BDOC", std::string("\x00\xFF\x41", 3), 1208},
        // Graphic text in a UTF-8 database is UCS-2, never converted.
        {"DDOC", std::string(reinterpret_cast<const char*>(greeting), 10), 65500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        auto ix = index(sorted(c.column));
        auto f = factory(*ix);
        State state{false, false};
        TvxError error;
        uint32_t ccsid = 0;
        EXPECT_EQ(textOf(*next(*f, state), &ccsid), c.first);
        EXPECT_EQ(ccsid, c.ccsid);
        // A NULL text has no bytes and is empty; so is an empty one.
        for (int row : {2, 3}) {
            TvxTextDocument* d = next(*f, state);
            const char* text = nullptr;
            int32_t length = -1;
            ASSERT_EQ(d->getDocumentText(text, length, ccsid, error), 0u) << describe(error);
            EXPECT_EQ(ccsid, c.ccsid);
            bool empty = false;
            ASSERT_EQ(d->isTextEmpty(empty, error), 0u) << describe(error);
            EXPECT_EQ(empty, row == 2 || std::strcmp(c.column, "DOC") != 0) << row;
            if (row == 2) {
                EXPECT_EQ(length, 0);
            }
        }
    }
}

TEST_F(Documents, AnUnsupportedCcsidIsConvertedToUtf8OrRefusedWithIt) {
    // The bytes of a BLOB in the index's CCSID: UTF-16LE (1202) is one that
    // the index library does not take as it is.
    run("UPDATE {S}.DOCS SET BDOC = X'6800E900' WHERE ID1 = 1");
    Settings s = sorted("BDOC");
    s.ccsid = 1202;
    auto ix = index(s);
    {
        auto f = factory(*ix);
        State state{false, false};
        uint32_t ccsid = 0;
        EXPECT_EQ(textOf(*next(*f, state), &ccsid), "h\xC3\xA9");
        EXPECT_EQ(ccsid, 1208u);
        // No conversion for a NULL text, and 1208 all the same.
        TvxTextDocument* d = next(*f, state);
        const char* text = nullptr;
        int32_t length = -1;
        TvxError error;
        EXPECT_EQ(d->getDocumentText(text, length, ccsid, error), 0u) << describe(error);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(ccsid, 1208u);
    }
    s.ccsid = 99999;
    auto unknown = index(s);
    auto f = factory(*unknown);
    State state{false, false};
    TvxTextDocument* d = next(*f, state);
    const char* text = nullptr;
    int32_t length = 0;
    uint32_t ccsid = 0;
    TvxError error;
    EXPECT_NE(d->getDocumentText(text, length, ccsid, error), 0u);
    EXPECT_EQ(failureOf(error), (Failure{134, {"99999"}}));
    EXPECT_EQ(ccsid, 1208u);
}

TEST_F(Documents, ALobAboveTheLimitFailsItsRowAndTheNextRowReads) {
    run("UPDATE {S}.DOCS SET DOC = 'no' WHERE ID1 = 2");
    auto ix = index(sorted("DOC"));
    TvxTextDocument::setMaximumLobLength(4);
    auto f = factory(*ix);
    State state{false, false};
    TvxError error;
    const char* text = nullptr;
    int32_t length = 0;
    uint32_t ccsid = 0;
    TvxTextDocument* d = next(*f, state);
    EXPECT_EQ(d->getDocumentText(text, length, ccsid, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 105);
    EXPECT_EQ(error.currentEntry().reason, 1u);
    bool empty = false;
    TvxError again;
    EXPECT_EQ(d->isTextEmpty(empty, again), 1u) << "no text is made up for the row";
    EXPECT_FALSE(empty);
    EXPECT_EQ(textOf(*next(*f, state)), "no");
    EXPECT_EQ(textOf(*next(*f, state)), "ok");
}

TEST_F(Documents, KeysFollowThePrimaryKeyOrTheViewsKeyColumns) {
    struct Case {
        Settings settings;
        size_t columns;
    };
    Settings table = sorted("TITLE");
    Settings view;
    view.table = "DOCV";
    view.column = "TITLE";
    view.cache = "\"TITLE\"";
    view.viewKeys = "\"K1\"";
    for (const Case& c : {Case{table, 2u}, Case{view, 1u}}) {
        auto ix = index(c.settings);
        auto f = factory(*ix);
        State state{false, false};
        std::vector<std::string> keys;
        for (TvxTextDocument* d = next(*f, state); !state.endOfData; d = next(*f, state)) {
            EXPECT_EQ(d->getKeyColumns().getValues().size(), c.columns);
            const auto* first = static_cast<const TvxCLIInteger*>(d->getKeyColumns().getValues().front());
            keys.push_back(std::to_string(first->getValue()));
            const char* key = nullptr;
            int32_t length = 0;
            TvxError error;
            EXPECT_EQ(d->getRawKey(key, length, error), 0u);
            EXPECT_GT(length, 0);
            EXPECT_EQ(d->getFormat(), kTextFormat);
            EXPECT_EQ(d->getLanguage(), "EN_US");
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3"})) << c.settings.table;
    }
}

}  // namespace
