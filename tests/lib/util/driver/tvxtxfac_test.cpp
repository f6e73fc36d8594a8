// The document factories on the kit's database: the select texts, the end
// of the data, the commit interval and the hold rules, the by-key statement
// executed again per key, the catalog texts checked again, and a row that
// the host delivers with a warning of class 01H.
#include "tests/lib/util/driver/driver_kit.h"

namespace {

using namespace drivertest;
using utiltest::Failure;
using utiltest::failureOf;

using State = TvxXDQFactoryTextDocument::TvxTextDocumentFetchState;

// The tests derive what they expect from a row's number alone. Row 3 has the key (3, 'k3'), the
// text and title 't3' and the price 3, so a mixed-up row shows in each of these values.
class Factories : public DriverDb {
protected:
    // `rows` rows 1 .. rows with text "t<n>".
    void fill(int rows) {
        for (int i = 1; i <= rows; ++i)
            run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE, PRICE) VALUES (" + std::to_string(i) + ", 'k" +
                std::to_string(i) + "', 't" + std::to_string(i) + "', 't" + std::to_string(i) + "', " +
                std::to_string(i) + ")");
    }

    // The key of row `id` as the log would give it, read from the table.
    std::unique_ptr<TvxPrimaryKey> keyOf(const Index& ix, int id, const std::string& id2) {
        // This serves only an index keyed by an integer followed by a character column. The values
        // are cast unchecked in that order, and a key of one column would have no second value to
        // set.
        TvxError error;
        auto key = std::make_unique<TvxPrimaryKey>(&ix.getPrimaryKeyDescription(), *conn_, error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        auto first = key->getValues().begin();
        static_cast<TvxCLIInteger*>(*first)->setValue(id, error);
        static_cast<TvxCLIUchar*>(*std::next(first))
            ->setValue(id2.data(), static_cast<int>(id2.size()), error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        return key;
    }

    // The first prepared text that begins with "Select ".
    static std::string selectText() {
        for (const std::string& text : Calls::prepared)
            if (text.rfind("Select ", 0) == 0) return text;
        return "<none>";
    }
    // Every document a select hands out up to its end: its text, and
    // whether it came with the flag (and then with the result 1 and 01H01).
    static std::vector<std::pair<std::string, bool>> readAll(TvxXDQFactoryTextDocumentByIterator& f) {
        std::vector<std::pair<std::string, bool>> rows;
        State state{false, false};
        for (;;) {
            // A new error object for each fetch means that the state read below belongs to this
            // fetch and not to an earlier warning.
            TvxError fetchError;
            TvxTextDocument* d = nullptr;
            const unsigned rc = f.fetch(d, &state, fetchError);
            // The end is tested before the pointer, because a document can be handed out at the
            // end too. Testing the pointer alone would add a row that does not exist.
            if (rc == 0 && state.endOfData) break;
            EXPECT_NE(d, nullptr) << describe(fetchError);
            // Without this exit, a fetch that keeps failing without a document would keep the loop
            // running.
            if (d == nullptr) break;
            // A result other than 0 together with a document is accepted only as a flagged
            // warning, and the flag is accepted only with such a result.
            EXPECT_EQ(rc != 0, state.sqlWarning) << describe(fetchError);
            if (state.sqlWarning) {
                EXPECT_EQ(std::string(fetchError.currentEntry().diag.sqlState), "01H01");
            }
            rows.emplace_back(textOf(*d), state.sqlWarning);
        }
        return rows;
    }
    std::string named(std::string text) const {
        // The search resumes where the name was inserted, so a schema name must not itself contain
        // "{S}", or the loop would not end.
        for (size_t at = 0; (at = text.find("{S}", at)) != std::string::npos;) text.replace(at, 3, schema_);
        return text;
    }
};

// The iterator's text can be checked as soon as the factory is constructed, while the by-key text
// is looked at only after the first key is set. DOCS stays empty here, since only the texts
// matter.
TEST_F(Factories, SelectTexts) {
    struct Case {
        const char* what;
        Settings settings;
        bool byKey;
        const char* text;
    };
    Settings plain;
    Settings view;
    view.table = "DOCV";
    view.cache = "\"TITLE\"";
    view.viewKeys = "\"K1\"";
    Settings lists;
    lists.cache = "\"TITLE\",\"ID2\"";
    // The count goes with the list above, which names two columns. The view's list of one column
    // leaves the count at its default.
    lists.cacheCount = 2;
    lists.attributes = "\"PRICE\" AS P";
    Settings sorted = lists;
    sorted.sort = "\"TITLE\" DESC";
    Settings typed;
    typed.table = "TYPED";
    typed.column = "TITLE";
    // The iterator's select appends the packed key and the key columns after the attributes and
    // cache columns, and a table adds the node condition where a view has none. The by-key select
    // drops all of these and compares each key column with a marker. A key of a distinct type is
    // cast on both sides of the comparison.
    const std::vector<Case> cases = {
        {"a table, with the partition condition", plain, false,
         "Select \"DOC\",SYSTARQ.PACK_TEXT_KEY(\"ID1\",\"ID2\"),\"ID1\" ,\"ID2\"  from \"{S}\".\"DOCS\" "
         "where nodenumber(\"DOC\") = CURRENT NODE for read only"},
        {"a view, without", view, false,
         "Select \"DOC\",\"TITLE\",SYSTARQ.PACK_TEXT_KEY(\"K1\"),\"K1\"  from \"{S}\".\"DOCV\" for read "
         "only"},
        {"attributes and cache columns", lists, false,
         "Select \"DOC\",\"PRICE\" AS P,\"TITLE\",\"ID2\",SYSTARQ.PACK_TEXT_KEY(\"ID1\",\"ID2\"),\"ID1\" "
         ",\"ID2\"  "
         "from \"{S}\".\"DOCS\" where nodenumber(\"DOC\") = CURRENT NODE for read only"},
        {"an initial sort order", sorted, false,
         "Select \"DOC\",\"PRICE\" AS P,\"TITLE\",\"ID2\",SYSTARQ.PACK_TEXT_KEY(\"ID1\",\"ID2\"),\"ID1\" "
         ",\"ID2\"  "
         "from \"{S}\".\"DOCS\" where nodenumber(\"DOC\") = CURRENT NODE order by \"TITLE\" DESC for read "
         "only"},
        {"by key", lists, true,
         "Select \"DOC\",\"PRICE\" AS P,\"TITLE\",\"ID2\" from \"{S}\".\"DOCS\" where \"ID1\"=? AND "
         "\"ID2\"=? "
         "for read only"},
        {"by key, a distinct-type key", typed, true,
         "Select \"TITLE\" from \"{S}\".\"TYPED\" where CAST (\"NO\" AS INTEGER)=CAST(? AS INTEGER) for read "
         "only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ix = index(c.settings);
        // selectText returns the first match, so each case needs a recording of its own. A text
        // left from the case before would be compared in its place.
        Injection injection;
        Calls::install(injection);
        TvxError error;
        if (!c.byKey) {
            TvxXDQFactoryTextDocumentByIterator f(*conn_, *ix, *formats_, false, 0, error);
            EXPECT_TRUE(holdsNoError(error)) << describe(error);
            EXPECT_EQ(selectText(), named(c.text));
            // No row was inserted, so the statement must also run and end at once, which shows
            // that the host accepts the text.
            EXPECT_EQ(drain(f), std::vector<std::string>{});
            continue;
        }
        TvxXDQFactoryTextDocumentByKey f(*conn_, *ix, *formats_, false, 0, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        TvxError keyError;
        TvxPrimaryKey key(&ix->getPrimaryKeyDescription(), *conn_, keyError);
        // Only integer columns get a value. A character column such as ID2 stays as constructed,
        // which is enough because no row is fetched and only the result and the text are checked.
        for (TvxCLIDataType* value : key.getValues())
            if (auto* number = dynamic_cast<TvxCLIInteger*>(value)) number->setValue(1, keyError);
        EXPECT_EQ(f.setSelectKey(&key, error), 0u) << describe(error);
        EXPECT_EQ(selectText(), named(c.text));
    }
}

TEST_F(Factories, NoRowsAndADeletedRowAreTheEndOfTheData) {
    auto ix = index(Settings{});
    TvxError error;
    TvxXDQFactoryTextDocumentByIterator all(*conn_, *ix, *formats_, false, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    State state{false, false};
    TvxTextDocument* d = nullptr;
    // An empty table is no error: the result is 0 and only the flag in the state tells the end, so
    // a caller must look at the flag before using the document.
    EXPECT_EQ(all.fetch(d, &state, error), 0u) << describe(error);
    EXPECT_TRUE(state.endOfData);
    EXPECT_NE(d, nullptr) << "handed out at the end too";

    fill(2);
    TvxXDQFactoryTextDocumentByKey one(*conn_, *ix, *formats_, false, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    auto key = keyOf(*ix, 2, "k2");
    ASSERT_EQ(one.setSelectKey(key.get(), error), 0u) << describe(error);
    ASSERT_EQ(one.fetch(d, &state, error), 0u) << describe(error);
    ASSERT_FALSE(state.endOfData);
    EXPECT_EQ(textOf(*d), "t2");
    run("DELETE FROM {S}.DOCS WHERE ID1 = 2");
    // Setting a key whose row is gone still succeeds, and only the fetch that follows reports the
    // end. The key object is the one used before the delete, so nothing but the row has changed.
    ASSERT_EQ(one.setSelectKey(key.get(), error), 0u) << describe(error);
    EXPECT_EQ(one.fetch(d, &state, error), 0u) << describe(error);
    EXPECT_TRUE(state.endOfData);
}

TEST_F(Factories, TheIntervalCommitsBeforeEveryIntervalPlusOneFetch) {
    fill(12);
    TvxError error;
    // The connection notes the number of the fetch before which each commit came. The index and
    // the factory are both built on it, so that the commits pass through it.
    CountingConnection connection(hosttest::kAlias, "", "", error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    auto ix = index(Settings{}, &connection);
    // With interval 3 every fourth fetch is preceded by a commit, hence 4, 8 and 12 among the 13
    // fetches that 12 rows and the end take. Interval 13 would commit first before a 14th fetch,
    // which never happens, and 0 and -1 switch the commits off.
    for (const auto& [interval, commits] :
         std::vector<std::pair<int, std::vector<int>>>{{3, {4, 8, 12}}, {0, {}}, {-1, {}}, {13, {}}}) {
        SCOPED_TRACE(interval);
        // The connection outlives the cases, so the commits of the previous interval have to be
        // cleared.
        connection.commitsBefore.clear();
        TvxXDQFactoryTextDocumentByIterator f(connection, *ix, *formats_, false, interval, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        State state{false, false};
        int documents = 0;
        // The number is advanced before the fetch it belongs to, because the commit takes place
        // inside that fetch.
        for (connection.fetchNumber = 1;; ++connection.fetchNumber) {
            TvxTextDocument* d = nullptr;
            ASSERT_EQ(f.fetch(d, &state, error), 0u) << describe(error);
            if (state.endOfData) break;
            ++documents;
        }
        EXPECT_EQ(documents, 12) << "the held cursor reads on across the commits";
        EXPECT_EQ(connection.commitsBefore, commits);
    }
}

// A cursor opened without hold is closed by a commit, so an interval above 0 must override the
// caller's flag. Of the four combinations only flag true with interval 0 may open without hold.
TEST_F(Factories, OnlyTheCallersFlagWithoutAnIntervalOpensWithoutHold) {
    fill(1);
    auto ix = index(Settings{});
    struct Case {
        bool flag;
        int interval;
        bool held;
    };
    for (const Case& c :
         {Case{true, 0, false}, Case{true, 5, true}, Case{false, 0, true}, Case{false, 5, true}}) {
        SCOPED_TRACE(std::to_string(c.flag) + "/" + std::to_string(c.interval));
        Injection injection;
        Calls::install(injection);
        TvxError error;
        {
            TvxXDQFactoryTextDocumentByIterator f(*conn_, *ix, *formats_, c.flag, c.interval, error);
            ASSERT_TRUE(holdsNoError(error)) << describe(error);
        }
        TvxXDQFactoryTextDocumentByKey f(*conn_, *ix, *formats_, c.flag, c.interval, error);
        auto key = keyOf(*ix, 1, "k1");
        ASSERT_EQ(f.setSelectKey(key.get(), error), 0u) << describe(error);
        size_t held = 0;
        // Each comparison adds 0 or 1. The iterator and the by-key factory each open one select,
        // so the count is 2 when both are held and 0 when neither is, and a 1 would mean that they
        // disagree.
        for (const std::string& text : Calls::held) held += text.rfind("Select ", 0) == 0;
        EXPECT_EQ(held, c.held ? 2u : 0u);
        // One execution for each factory shows that both selects really ran, so a count of 0 held
        // selects cannot come from selects that never opened.
        ASSERT_EQ(Calls::executed.size(), 2u);
    }
}

TEST_F(Factories, ALaterKeyExecutesTheSameStatementAgain) {
    fill(3);
    Settings s;
    s.attributes = "\"PRICE\" AS P";
    auto ix = index(s);
    Injection injection;
    Calls::install(injection);
    TvxError error;
    TvxXDQFactoryTextDocumentByKey f(*conn_, *ix, *formats_, false, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    State state{false, false};
    // The order 3, 1, 2 differs from the order of insertion, so the right texts cannot come from
    // simply reading on through one result. Each key object lives for one round only.
    for (int id : {3, 1, 2}) {
        auto key = keyOf(*ix, id, "k" + std::to_string(id));
        ASSERT_EQ(f.setSelectKey(key.get(), error), 0u) << describe(error);
        TvxTextDocument* d = nullptr;
        ASSERT_EQ(f.fetch(d, &state, error), 0u) << describe(error);
        ASSERT_FALSE(state.endOfData);
        EXPECT_EQ(textOf(*d), "t" + std::to_string(id));
        // PRICE is the only attribute, so it is the first value. It arrives as a double, and whole
        // numbers this small compare exactly.
        const auto* price = d->getAttributeColumns().getValues().front();
        void* data = nullptr;
        int length = 0;
        ASSERT_TRUE(price->getRawValue(&data, &length));
        EXPECT_EQ(*static_cast<double*>(data), id);
    }
    size_t selects = 0;
    for (const std::string& text : Calls::prepared) selects += text.rfind("Select ", 0) == 0;
    // One prepared text with three executions proves the reuse. A factory that prepared again for
    // each key would give the same documents and fail only here.
    EXPECT_EQ(selects, 1u);
    EXPECT_EQ(Calls::executions(selectText()), 3);
}

// ---- Many keys at a time

// Keys of rows `ids` (ID1 = id, ID2 = "k<id>" on the table; K1 = id on the
// view) for the block road.
class KeyBlocks : public Factories {
protected:
    // The keys are handed out as plain pointers and stay valid until the test ends, because owned_
    // keeps them. Growing owned_ moves the owning pointers, not the keys.
    std::vector<const TvxKeyColumns*> keysOf(const Index& ix, const std::vector<int>& ids) {
        std::vector<const TvxKeyColumns*> keys;
        for (int id : ids) {
            TvxError error;
            owned_.push_back(std::make_unique<TvxKeyColumns>(&ix.getKeyDescription(), *conn_, error));
            auto value = owned_.back()->getValues().begin();
            static_cast<TvxCLIInteger*>(*value)->setValue(id, error);
            // As SYSTARQ.PACK_TEXT_KEY packs it: per column a 2-byte
            // little-endian length, then the integer in 8 bytes or the
            // characters.
            std::string packed{8, 0};
            // Only the lowest byte is filled from the id, so ids must stay below 256. The braces
            // above matter: they build the two characters 8 and 0, not a repeated character. Key 2
            // of the table becomes 8 0, then 2 and seven zeros, then 2 0 and "k2", 14 bytes in
            // all.
            for (int i = 0; i < 8; ++i) packed += static_cast<char>(i == 0 ? id : 0);
            // The view's key ends after the integer, so its packed form is 10 bytes. The table's
            // key goes on with ID2.
            if (++value != owned_.back()->getValues().end()) {
                const std::string id2 = "k" + std::to_string(id);
                static_cast<TvxCLIUchar*>(*value)->setValue(id2.data(), static_cast<int>(id2.size()), error);
                packed += std::string{static_cast<char>(id2.size()), 0} + id2;
            }
            // The packed form is set beside the single values because readKeys compares it with
            // the key of the row handed out. The two must describe the same key.
            owned_.back()->ivPackedKey.setValue(packed.data(), static_cast<int>(packed.size()), error);
            EXPECT_TRUE(holdsNoError(error)) << describe(error);
            keys.push_back(owned_.back().get());
        }
        return keys;
    }
    // What fetchNextKey hands out for each of the keys: the text, or "end";
    // a row comes with the key's values.
    std::vector<std::string> readKeys(TvxXDQFactoryTextDocumentByKey& f,
                                      const std::vector<const TvxKeyColumns*>& keys) {
        std::vector<std::string> out;
        // There is exactly one fetch for each key, in the order the keys were set. An end here
        // concerns that key alone, so the loop goes on to the next one.
        for (const TvxKeyColumns* key : keys) {
            TvxError error;
            State state{false, false};
            TvxTextDocument* d = nullptr;
            EXPECT_EQ(f.fetchNextKey(d, &state, error), 0u) << describe(error);
            if (d == nullptr || state.endOfData) {
                out.push_back("end");
                continue;
            }
            out.push_back(textOf(*d));
            // The text alone would not show that a row came with the values of some other key.
            EXPECT_TRUE(d->getKeyColumns().samePackedKey(*key));
        }
        return out;
    }
    static std::string blockText() {
        // " order by " tells a block's select from a by-key select of one row. This holds as long
        // as the index has no sort order that could bring the words in elsewhere.
        for (const std::string& text : Calls::executed)
            if (text.find(" order by ") != std::string::npos) return text;
        return "<none>";
    }
    static int blockSelects() {
        int n = 0;
        // Executions are counted, not texts, so a statement used again for a later block counts
        // once more.
        for (const std::string& text : Calls::executed) n += text.find(" order by ") != std::string::npos;
        return n;
    }
    static int singleSelects() {
        int n = 0;
        for (const std::string& text : Calls::executed)
            n += text.rfind("Select ", 0) == 0 && text.find(" order by ") == std::string::npos;
        return n;
    }

    // Keys collect here over the whole test and are never removed, so pointers from an earlier
    // keysOf stay good after a later call.
    std::vector<std::unique_ptr<TvxKeyColumns>> owned_;
};

TEST_F(KeyBlocks, OneSelectReadsTheRowsOfAllKeysAndAGoneRowIsReadAlone) {
    // The block's select: its head, a key's term, the terms' joints, the
    // condition's frame and the tail.
    struct Case {
        const char* what;
        Settings settings;
        std::string head, term, joint, open, tail;
    };
    Settings view;
    view.table = "DOCV";
    view.cache = "\"TITLE\"";
    view.viewKeys = "\"K1\"";
    // A key of several columns needs a bracketed pair of comparisons for each key, joined by OR,
    // while a single column fits an IN list of markers. Both forms sort by the key columns, which
    // lets the rows be matched with ascending keys in one pass.
    const std::vector<Case> cases = {
        {"a table's two key columns", Settings{},
         "Select \"DOC\",SYSTARQ.PACK_TEXT_KEY(\"ID1\",\"ID2\"),\"ID1\" ,\"ID2\"  from \"{S}\".\"DOCS\" "
         "where ",
         "(\"ID1\"=? AND \"ID2\"=?)", " OR ", "", " order by \"ID1\" ,\"ID2\"  for read only"},
        {"a view's key", view,
         "Select \"DOC\",\"TITLE\",SYSTARQ.PACK_TEXT_KEY(\"K1\"),\"K1\"  from \"{S}\".\"DOCV\" where ", "?",
         ",", "\"K1\" IN (", ") order by \"K1\"  for read only"},
    };
    fill(6);
    run("DELETE FROM {S}.DOCS WHERE ID1 = 4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ix = index(c.settings);
        Injection injection;
        Calls::install(injection);
        TvxError error;
        TvxXDQFactoryTextDocumentByKey f(*conn_, *ix, *formats_, false, 0, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        // 4 went, 9 never was.
        const auto keys = keysOf(*ix, {1, 2, 4, 5, 9, 6});
        ASSERT_EQ(f.setSelectKeys(keys, error), 0u) << describe(error);
        EXPECT_EQ(readKeys(f, keys), (std::vector<std::string>{"t1", "t2", "end", "t5", "end", "t6"}));
        EXPECT_EQ(blockSelects(), 1);
        // The keys 4 and 9 have no row in the block. Each is asked for once more by itself before
        // its end is reported, hence two selects of one row.
        EXPECT_EQ(singleSelects(), 2);
        std::string text = c.head + c.open;
        // The text has room for kKeysPerBlock keys although only six were given. This fixed size
        // lets a block of any smaller number of keys use the same statement, as the single key
        // below does.
        for (size_t i = 0; i < TvxXDQFactoryTextDocumentByKey::kKeysPerBlock; ++i)
            text += (i == 0 ? "" : c.joint) + c.term;
        EXPECT_EQ(blockText(), named(text + c.tail));
        // A later block executes the same statement again.
        const auto more = keysOf(*ix, {3});
        ASSERT_EQ(f.setSelectKeys(more, error), 0u) << describe(error);
        EXPECT_EQ(readKeys(f, more), std::vector<std::string>{"t3"});
        EXPECT_EQ(blockSelects(), 2);
        size_t prepared = 0;
        for (const std::string& text : Calls::prepared)
            prepared += text.find(" order by ") != std::string::npos;
        // Two blocks were executed but the text was prepared once, so the second block cost no new
        // preparation.
        EXPECT_EQ(prepared, 1u);
    }
}

TEST_F(KeyBlocks, KeysInAnotherOrderAndARowOutlivingItsUnitOfWorkAreReadAlone) {
    fill(3);
    auto ix = index(Settings{});
    Injection injection;
    Calls::install(injection);
    TvxError error;
    TvxXDQFactoryTextDocumentByKey f(*conn_, *ix, *formats_, false, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // The select brings 1, 2, 3: 3 is read alone, 1 waited for it.
    const auto unordered = keysOf(*ix, {3, 1, 2});
    ASSERT_EQ(f.setSelectKeys(unordered, error), 0u) << describe(error);
    EXPECT_EQ(readKeys(f, unordered), (std::vector<std::string>{"t3", "t1", "t2"}));
    // Only key 3 needed a select of its own. Row 1, met while looking for 3, was kept and answered
    // the next key, and row 2 followed from the block.
    EXPECT_EQ(singleSelects(), 1);

    // 2's row, fetched while 7 looked for its own, waits across a commit:
    // its locator ended with the unit of work, so 2 is read alone.
    const auto across = keysOf(*ix, {7, 2});
    ASSERT_EQ(f.setSelectKeys(across, error), 0u) << describe(error);
    State state{false, false};
    TvxTextDocument* d = nullptr;
    ASSERT_EQ(f.fetchNextKey(d, &state, error), 0u) << describe(error);
    EXPECT_TRUE(state.endOfData);
    // The factory has interval 0 and never commits by itself, so the commit falls exactly between
    // the fetch that met row 2 and the one that asks for it.
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    ASSERT_EQ(f.fetchNextKey(d, &state, error), 0u) << describe(error);
    ASSERT_FALSE(state.endOfData);
    EXPECT_EQ(textOf(*d), "t2");
    // The count runs on from the first block: one for key 3, one for key 7, which has no row, and
    // one for key 2 after the commit.
    EXPECT_EQ(singleSelects(), 3);
}

TEST_F(KeyBlocks, TheIntervalCountsKeysAndTheBlockRefusesWhatItCannotTake) {
    fill(5);
    TvxError error;
    CountingConnection connection(hosttest::kAlias, "", "", error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    auto ix = index(Settings{}, &connection);
    // Interval 2 means a commit before every third key. Keys 4 and 6 take an extra select each,
    // and these must not count, or the commits would come before other keys than the 3rd and 6th.
    TvxXDQFactoryTextDocumentByKey f(connection, *ix, *formats_, false, 2, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // 4 read alone (3's row came first and waited), 6 alone (no row), the
    // others from the block: commits before the 3rd and the 6th key, as
    // before every third fetch of the single road.
    const auto keys = keysOf(*ix, {1, 2, 4, 3, 5, 6});
    ASSERT_EQ(f.setSelectKeys(keys, error), 0u) << describe(error);
    std::vector<std::string> texts;
    for (size_t i = 0; i < keys.size(); ++i) {
        // The loop counts from 0 and the connection's record from 1, so the third key is noted as
        // 3.
        connection.fetchNumber = static_cast<int>(i + 1);
        State state{false, false};
        TvxTextDocument* d = nullptr;
        ASSERT_EQ(f.fetchNextKey(d, &state, error), 0u) << describe(error);
        texts.push_back(state.endOfData ? "end" : textOf(*d));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"t1", "t2", "t4", "t3", "t5", "end"}));
    EXPECT_EQ(connection.commitsBefore, (std::vector<int>{3, 6}));

    State state{false, false};
    TvxTextDocument* d = nullptr;
    TvxError none;
    // All six keys are used up, and asking for a seventh is an error with reason 4. It is not an
    // end of data, which would mean that a key has no row.
    EXPECT_EQ(f.fetchNextKey(d, &state, none), 1u);
    EXPECT_EQ(none.currentEntry().errorCode, 103);
    EXPECT_EQ(none.currentEntry().reason, 4u);
    // One key more than a block holds is refused with reason 3. The same pointer is repeated,
    // since only the number matters here.
    std::vector<const TvxKeyColumns*> tooMany(TvxXDQFactoryTextDocumentByKey::kKeysPerBlock + 1, keys[0]);
    TvxError refused;
    EXPECT_EQ(f.setSelectKeys(tooMany, refused), 1u);
    EXPECT_EQ(refused.currentEntry().errorCode, 103);
    EXPECT_EQ(refused.currentEntry().reason, 3u);
}

TEST_F(Factories, CatalogTextsThatAreNoPlainExpressionsAreRefusedBeforeAnyStatement) {
    fill(1);
    Settings s;
    s.cache = "\"TITLE\"";
    s.sort = "\"TITLE\"";
    // The first round spoils the sort order with a second statement, the next one spoils the cache
    // columns with a subselect. The index is built from good settings each time and changed
    // afterwards.
    for (const bool sortOrder : {true, false}) {
        auto ix = index(s);
        // Written by other means than the create command.
        if (sortOrder)
            ix->ivInitialSortOrder = "\"TITLE\"; DROP TABLE X";
        else
            ix->ivResultTableExpressions = "(SELECT 1 FROM SYSIBM.SYSDUMMY1)";
        Injection injection;
        Calls::install(injection);
        TvxError error;
        TvxXDQFactoryTextDocumentByIterator all(*conn_, *ix, *formats_, false, 0, error);
        // The iterator's select contains both texts, so its constructor refuses in either round.
        EXPECT_EQ(error.currentEntry().errorCode, 103);
        EXPECT_EQ(error.currentEntry().reason, 1u);
        TvxError keyError;
        TvxXDQFactoryTextDocumentByKey one(*conn_, *ix, *formats_, false, 0, keyError);
        auto key = keyOf(*ix, 1, "k1");
        // The by-key select has no sort order.
        EXPECT_EQ(one.setSelectKey(key.get(), keyError), sortOrder ? 0u : 1u);
        if (!sortOrder) {
            EXPECT_EQ(keyError.currentEntry().errorCode, 103);
            EXPECT_EQ(keyError.currentEntry().reason, 1u);
        }
        size_t selects = 0;
        for (const std::string& text : Calls::prepared) selects += text.rfind("Select ", 0) == 0;
        // With a spoiled sort order the by-key select is the only one prepared. With spoiled cache
        // columns neither factory gets as far as preparing.
        EXPECT_EQ(selects, sortOrder ? 1u : 0u);
        for (const std::string& text : Calls::executed) EXPECT_EQ(text.find("DROP"), std::string::npos);
    }
}

TEST_F(Factories, AFormatWithoutRowIsRefusedAtTheFirstKey) {
    fill(1);
    run("DELETE FROM XDQEXT.TFORMATS");
    TvxError error;
    // This table is read after the delete and so knows no format. The fixture's own formats_ was
    // loaded separately and is not used here.
    TvxFormatTable empty(*conn_, error);
    auto ix = index(Settings{});
    TvxXDQFactoryTextDocumentByKey f(*conn_, *ix, empty, false, 0, error);
    auto key = keyOf(*ix, 1, "k1");
    EXPECT_EQ(f.setSelectKey(key.get(), error), 1u);
    // The failure names the format's number, so that the message can tell which format has no row.
    EXPECT_EQ(failureOf(error), (Failure{147, {std::to_string(kTextFormat)}}));
}

// The fetch of the select's second row answers with a warning of class
// 01H: the row comes with sqlWarning and the document, the fetch's result
// stays 1, and the next row comes as usual; another warning hands out no
// document (both injected at the driver's fetch; the Warnings tests below
// take a routine's warning through the host).
struct WarnedFetch {
    // Both values are shared by the whole test program, so a test must set them before its first
    // fetch.
    static inline int fetches = 0, warnAt = 0;
    static SQLRETURN fetch(SQLHSTMT h) {
        // The real fetch comes first: the row is really there, and only the result reported for it
        // changes.
        const SQLRETURN rc = Injection::real().SQLFetch(h);
        if (Calls::texts[h].rfind("Select ", 0) != 0) return rc;
        // The handle of the last warning is dropped at the next select fetch, so that a warning
        // belongs to one row only. Fetches of other statements neither count nor clear it.
        utiltest::InjectedWarning::handles.clear();
        // The count goes up for every select fetch, the one that meets the end included. Only a
        // successful fetch is turned into a warning, so an end or an error passes unchanged.
        if (++fetches != warnAt || rc != SQL_SUCCESS) return rc;
        utiltest::InjectedWarning::handles.push_back(h);
        return SQL_SUCCESS_WITH_INFO;
    }
};

TEST_F(Factories, ARowFetchedWithAWarningOfClass01HIsHandedOutWithTheFlag) {
    fill(3);
    auto ix = index(Settings{});
    Injection injection;
    Calls::install(injection);
    utiltest::InjectedWarning::install(injection);
    utiltest::InjectedWarning::sqlstate = "01H01";
    utiltest::InjectedWarning::native = 1;
    // This is set after both installs, so that it is the fetch function that stays in the table.
    injection.table().SQLFetch = &WarnedFetch::fetch;
    WarnedFetch::fetches = 0;
    WarnedFetch::warnAt = 2;
    TvxError error;
    TvxXDQFactoryTextDocumentByIterator f(*conn_, *ix, *formats_, false, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(readAll(f),
              (std::vector<std::pair<std::string, bool>>{{"t1", false}, {"t2", true}, {"t3", false}}));
    State state{false, false};

    // Another warning hands out no document.
    utiltest::InjectedWarning::sqlstate = "01602";
    TvxXDQFactoryTextDocumentByIterator other(*conn_, *ix, *formats_, false, 0, error);
    // The count still stands at the fetches of the first iterator and has to start again for the
    // first row of this one.
    WarnedFetch::fetches = 0;
    WarnedFetch::warnAt = 1;
    TvxTextDocument* d = nullptr;
    EXPECT_EQ(other.fetch(d, &state, error), 1u);
    // 01602 is a warning but not of class 01H. The fetch therefore fails with result 1, and
    // neither the flag nor a document may suggest a usable row.
    EXPECT_FALSE(state.sqlWarning);
    EXPECT_EQ(d, nullptr);
}

// The demo library's routine sets 01H01 for one row: the fetch of that row
// hands out its document with the warning, past the host's first block of
// rows too, and the rows before and after it read as usual; a by-key select
// of that row's key executes and fetches it the same way.
class Warnings : public Factories {
protected:
    // The demo library must be installed in the instance before an index can use its routine, and
    // once for all tests of the suite is enough.
    static void SetUpTestSuite() {
        ASSERT_TRUE(hosttest::useTestInstance());
        ASSERT_EQ(hosttest::run(std::string("bash ") + TVX_TEST_KIT + " install " + hosttest::kitRoot() +
                                " --instance " + hosttest::kInstance + " " + TVX_TEST_DEMOLIB),
                  0);
    }

    // An index whose attribute is STATECODE, warning for row `warnAt`.
    std::unique_ptr<Index> warningIndex(int warnAt) {
        // The function is created in the test's schema, so a test can call this only once. The
        // chosen row passes 1 to the routine and the others pass 4, and the attribute shows the
        // outcome as 10 or 40.
        run("CREATE FUNCTION {S}.STATECODE (INTEGER) RETURNS INTEGER SPECIFIC {S}.STATE1 EXTERNAL NAME "
            "'xdqdemo!demo_state' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED RETURNS NULL ON "
            "NULL "
            "INPUT NO SQL NO EXTERNAL ACTION SCRATCHPAD FINAL CALL");
        Settings s;
        s.attributes = named("CAST({S}.STATECODE(CASE WHEN \"ID1\" = " + std::to_string(warnAt) +
                             " THEN 1 ELSE 4 END) AS DOUBLE PRECISION) AS W");
        return index(s);
    }

    static double attributeOf(TvxTextDocument& d) {
        void* data = nullptr;
        int length = 0;
        EXPECT_TRUE(d.getAttributeColumns().getValues().front()->getRawValue(&data, &length));
        // -1 stands for a missing value, as the routine's results expected here are 10 and 40.
        return data ? *static_cast<double*>(data) : -1;
    }
};

TEST_F(Warnings, TheDemoRoutinesWarningComesWithTheFetchOfItsRow) {
    fill(250);
    auto ix = warningIndex(150);
    TvxError error;
    TvxXDQFactoryTextDocumentByIterator f(*conn_, *ix, *formats_, false, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    std::vector<std::pair<std::string, bool>> expected;
    for (int i = 1; i <= 250; ++i) expected.emplace_back("t" + std::to_string(i), i == 150);
    EXPECT_EQ(readAll(f), expected);
}

TEST_F(Warnings, TheDemoRoutinesWarningReachesTheFetchOfItsKey) {
    fill(3);
    auto ix = warningIndex(2);
    TvxError error;
    TvxXDQFactoryTextDocumentByKey f(*conn_, *ix, *formats_, false, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    for (int id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        auto key = keyOf(*ix, id, "k" + std::to_string(id));
        // The error is new for each key, so the warning of key 2 cannot be taken for one of key 3.
        TvxError keyError;
        ASSERT_EQ(f.setSelectKey(key.get(), keyError), 0u) << describe(keyError);
        State state{false, false};
        TvxTextDocument* d = nullptr;
        // Setting key 2 succeeds without a warning. The result 1 comes only with the fetch,
        // together with the document, so a caller that gave up on any result but 0 would lose this
        // row.
        EXPECT_EQ(f.fetch(d, &state, keyError), id == 2 ? 1u : 0u) << describe(keyError);
        EXPECT_EQ(state.sqlWarning, id == 2);
        if (id == 2) {
            EXPECT_EQ(std::string(keyError.currentEntry().diag.sqlState), "01H01") << describe(keyError);
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(textOf(*d), "t" + std::to_string(id));
        EXPECT_EQ(attributeOf(*d), id == 2 ? 10.0 : 40.0);
    }
}

}  // namespace
