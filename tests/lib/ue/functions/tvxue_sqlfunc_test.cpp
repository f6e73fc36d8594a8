// The scalar and the table search functions of libTVXUE.so, driven as the
// host drives them: first call, rows or open-fetch-close, final call, with
// the statement's scratchpad, database information and null indicators,
// over a real index and a running lock service.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/ue/tvxue_search_fixture.h"
#include "tvxsa_compile.h"
#include "tvxudf_props.h"
#include "tvxudf_search.h"
#include "tvxue_cache.h"
#include "tvxue_search.h"

namespace {

using uetest::Binary;
using uetest::Statement;

// Null indicators as the functions read and write them. The tests compare a returned indicator
// with exactly these values, so a function that marks a null with another negative number fails
// here.
constexpr int16_t kNull = -1;
constexpr int16_t kNotNull = 0;

// Fixture for one or more statements per test over the shared world. A test has to end each
// statement with its final call: what a statement still holds shows up in TearDown as host blocks
// that were not there at the start.
class SqlFunctions : public uetest::FruitWorldTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(world->ok());
        uetest::TestServer::get().reset();
        props = Binary(world->props());
        // Counted last, so that blocks held by the property string or by the reset belong to the
        // baseline and are not blamed on a statement.
        blocksBefore = hostMemBlocksInUse();
    }
    void TearDown() override {
        // The server's answers, counters and cancel settings are changed freely by the tests;
        // resetting them here and in SetUp keeps one test's settings out of the next.
        uetest::TestServer::get().reset();
        EXPECT_EQ(hostMemBlocksInUse(), blocksBefore) << "host blocks left by the statement";
        EXPECT_EQ(world->locksHeld(), 0u);
    }

    // One scalar row: a null key when key is null.
    template <typename Fn, typename T>
    void row(Fn fn, Statement& st, HostCallType type, const char* key, const std::string& argument, T* result,
             int16_t* resultNull) {
        // A null key still passes a valid, empty binary value; the indicator below is what makes
        // it null.
        Binary k(key != nullptr ? key : "");
        const int16_t keyNull = key != nullptr ? kNotNull : kNull;
        // One indicator serves the index name, the properties, the argument and the remaining
        // input, which are never null through this helper. Tests that need a null argument,
        // another index name or other properties call the function directly.
        const int16_t n = kNotNull;
        // Clears what the previous row reported, so the SQLSTATE and message read after the call
        // belong to this row. The scratchpad carries on, since the cached searches live behind it
        // from row to row.
        st.resetState();
        fn(k.get(), uetest::kIndexName, "", props.get(), argument.c_str(), result, &keyNull, &n, &n, &n, &n,
           resultNull, st.sqlstate, "TVX.CONTAINS", "TVXSF1", st.message, st.scratchpad(), &type, &st.dbinfo);
    }

    // A statement of scalar rows, one (key, argument) per row; the results
    // and the SQLSTATE of each row.
    template <typename Fn, typename T>
    std::vector<std::pair<T, int16_t>> statement(Fn fn,
                                                 const std::vector<std::pair<const char*, std::string>>& rows,
                                                 std::vector<std::string>* states = nullptr) {
        // One statement object for all rows: they share a scratchpad, so later rows can be
        // answered from searches that earlier rows made.
        Statement st;
        std::vector<std::pair<T, int16_t>> out;
        for (size_t i = 0; i < rows.size(); ++i) {
            T value{};
            // 5 is neither null nor not null, so a function that forgets to set the indicator
            // fails the comparison instead of passing by luck.
            int16_t null = 5;
            // The first call is not a separate setup step: it carries the first row and returns
            // its value.
            row(fn, st, i == 0 ? HOST_CALL_SCALAR_FIRST : HOST_CALL_SCALAR_NORMAL, rows[i].first,
                rows[i].second, &value, &null);
            out.emplace_back(value, null);
            // The state and the message are joined as "SQLSTATE text". Callers take the first five
            // characters as the state and search the rest for message text.
            if (states != nullptr) states->push_back(st.state() + " " + st.message);
        }
        T value{};
        int16_t null = 0;
        // Gives back what the statement holds. Its value is not added to the results, so result i
        // belongs to row i and both lists have the same length.
        row(fn, st, HOST_CALL_SCALAR_FINAL, nullptr, "", &value, &null);
        return out;
    }

    // The fixed part of a search plan as bytes, the form in which the table functions receive it.
    // 'Y' in primaryKey lets a key be pushed down to the search; with 'N' a key is refused.
    static std::string planBytes(char primaryKey) {
        TvxSearchPlan p;
        // Clears padding and the fields not set here too, as the whole structure is passed on byte
        // by byte.
        std::memset(&p, 0, sizeof p);
        p.version = 'A';
        std::strcpy(p.indexName, uetest::kIndexName);
        p.primaryKey = primaryKey;
        // The length is given because the bytes contain zeros; a string built from the pointer
        // alone would end at the first of them.
        return std::string(reinterpret_cast<const char*>(&p), kTvxPlanFixedSize);
    }

    // The SQLSTATE the host gets for the lock manager's refusal of a lock
    // another holds (reason 6).
    static std::string lockRefusedState() {
        // Built through the product's own mapping, with the same reason code that a refused lock
        // carries, so the tests do not repeat the SQLSTATE as a literal.
        TvxError lockError;
        TVXLM_LOCK_ERROR le{6, 0};
        TvxErrorSetLockMgrError(&le, 1, 2, &lockError.ivErrorInfo);
        char state[HOST_SQLSTATE_SIZE];
        TvxErrorMapToSQLSTATE(&lockError.ivErrorInfo, state, sizeof state);
        return state;
    }

    // The SQLSTATE the host gets for a product error.
    static std::string sqlstateOf(int32_t code) {
        // The expected state comes from the same mapping the functions use. The tests therefore
        // check which error was raised and not the mapping itself, and two codes that map to one
        // SQLSTATE are told apart only by their message.
        TvxError e;
        e.setTvxError(code, 1, 1);
        char s[HOST_SQLSTATE_SIZE];
        TvxErrorMapToSQLSTATE(&e.ivErrorInfo, s, sizeof s);
        // The array is copied into the returned string before it goes out of scope.
        return s;
    }

    // The property string of the world's index, passed by row() and by the table statements of the
    // tests. TableStatement keeps a reference to it.
    Binary props;
    int64_t blocksBefore = 0;
};

// ------------------------------------------------------------ scalar

TEST_F(SqlFunctions, ScalarRowsGetTheirOwnHitsValues) {
    // The quotes belong to the search argument: they enclose the search term.
    const std::string apple = "\"apple\"";
    const std::vector<std::pair<const char*, std::string>> rows = {
        {nullptr, apple}, {"ab", apple}, {"abc", apple}, {"abd", apple},
        {"d1", apple},    {"d2", apple}, {"a", apple}};
    using Values = std::vector<std::pair<int32_t, int16_t>>;
    // A null key and a key without a hit both give 0 that is not null. "a" is a prefix of the hits
    // "ab" and "abc", and "abd" differs from "abc" in its last byte, so a lookup that compares
    // only part of a key would answer 1 for them. The extra parentheses keep the commas of the
    // template arguments away from the macro.
    EXPECT_EQ((statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1, rows)),
              (Values{{0, 0}, {1, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}}));
    // The same rows with the number of occurrences: 1 for "ab", 2 for "abc" and 3 for "d1", where
    // the function above returned 1 for all three.
    EXPECT_EQ((statement<decltype(&TvxTextSearchSF_N1), int32_t>(&TvxTextSearchSF_N1, rows)),
              (Values{{0, 0}, {1, 0}, {2, 0}, {0, 0}, {3, 0}, {0, 0}, {0, 0}}));

    // Scores are the engine's for each row's document.
    TvxIndexProps decoded;
    std::memset(&decoded, 0, sizeof decoded);
    TvxError e;
    // The engine is asked directly with the same decoded properties, so its scores can be compared
    // with what the function returns row by row.
    ASSERT_EQ(TvxDecodeProps(reinterpret_cast<const unsigned char*>(props.get()->data), props.get()->length,
                             &decoded, &e.ivErrorInfo),
              0u);
    char database[] = "SAMPLE";
    // Filled in after the decoding, so nothing that the decoder writes can replace these values.
    decoded.indexName = uetest::kIndexName;
    decoded.databaseName = database;
    decoded.ccsid = 1208;
    const TvxSearchRequest request{.props = &decoded,
                                   .searchArgument = apple.c_str(),
                                   .serviceName = "TEXT",
                                   .firstRow = 0,
                                   .numberOfRows = 0,
                                   .resultMask = kTvxMaskScore,
                                   .retrieval = 1,
                                   .keepStopSearch = false,
                                   .maxPositions = 0,
                                   .tableLayout = false,
                                   .plan = nullptr};
    // First row 0 with 0 rows means no limit, and only scores are asked for. The search must
    // return all three hits, because the map built from them is the reference for the comparisons
    // below.
    TvxSearchResult result{};
    ASSERT_EQ(TvxDoSearch(&request, &result, &e.ivErrorInfo), 0u);
    std::map<std::string, double> engine;
    for (int32_t i = 0; i < result.count; ++i) {
        const TvxHitScore& h = static_cast<const TvxHitScore*>(result.hits)[i];
        // The key is copied by its length, without relying on a terminator, and the copy is needed
        // because the result is freed before the map is used.
        engine[std::string(reinterpret_cast<const char*>(h.keyRef), *h.lengthRef)] = h.score;
    }
    // Freed ahead of the assertion, which would leave the test on failure and make TearDown report
    // these blocks as well.
    TvxFreeSearchResult(result.hits, result.keyBuffer, result.positionList);
    // Checked before the lookups: operator[] would add a missing key with a score of 0.0 and hide
    // that the engine did not return it.
    ASSERT_EQ(engine.size(), 3u);
    const auto scores = statement<decltype(&TvxTextSearchSF_S1), double>(&TvxTextSearchSF_S1, rows);
    EXPECT_EQ(scores[0], (std::pair<double, int16_t>{0.0, 0}));
    // Indexes follow the order of rows: 1 is "ab", 2 is "abc" and 4 is "d1". Exact equality is
    // intended, as both sides come from the same computation and no rounding is expected between
    // them.
    EXPECT_EQ(scores[1].first, engine["ab"]);
    EXPECT_EQ(scores[2].first, engine["abc"]);
    EXPECT_EQ(scores[4].first, engine["d1"]);
    EXPECT_EQ(scores[3], (std::pair<double, int16_t>{0.0, 0}));
    // "ab" holds the word once and "d1" three times. Different scores show that the comparisons
    // above are not met by one constant value for every hit.
    EXPECT_NE(scores[1].first, scores[4].first);
}

// Works by address: the cache entry that answered a row is noted per argument, and a later row
// with the same argument has to be answered by the same entry.
TEST_F(SqlFunctions, EachSearchArgumentIsSearchedOnceAndKept) {
    Statement st;
    int32_t value = 0;
    int16_t null = 0;
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"ab", "\"apple\""}, {"d4", "\"kiwi\""}, {"abc", "\"apple\""},
        {"d4", "\"apple\""}, {"d3", "\"kiwi\""}, {"d3", "\"nosuchword\""}};
    // "apple" is asked for in rows 0, 2 and 3, "kiwi" in rows 1 and 4. Row 3 returns 0 because
    // "d4" does not hold "apple", although its search is already kept.
    const std::vector<int32_t> expected = {1, 1, 1, 0, 1, 0};
    std::map<std::string, const void*> entries;
    for (size_t i = 0; i < rows.size(); ++i) {
        row(&TvxTextSearchSF_C1, st, i == 0 ? HOST_CALL_SCALAR_FIRST : HOST_CALL_SCALAR_NORMAL, rows[i].first,
            rows[i].second, &value, &null);
        EXPECT_EQ(value, expected[i]) << i;
        EXPECT_EQ(null, 0);
        const void* entry = st.record()->currentEntry;
        // emplace leaves an existing entry as it is, so for a repeated argument at->second is
        // still the address noted first, and the comparison is between the first and the current
        // one.
        auto [at, fresh] = entries.emplace(rows[i].second, entry);
        EXPECT_EQ(at->second, entry) << "searched again: " << rows[i].second;
    }
    int n = 0;
    for (auto* e = st.record()->cache->firstEntry; e != nullptr; e = e->next) ++n;
    // Six rows leave three entries. The word that occurs nowhere counts too: a search without hits
    // is kept like the others.
    EXPECT_EQ(n, 3);
    row(&TvxTextSearchSF_C1, st, HOST_CALL_SCALAR_FINAL, nullptr, "", &value, &null);
    // The record can still be read after the final call, since it lies in the statement's
    // scratchpad; its cache and error pointers must have been cleared.
    EXPECT_EQ(st.record()->cache, nullptr);
    EXPECT_EQ(st.record()->error, nullptr);
}

TEST_F(SqlFunctions, RowsThatPassOtherPropertiesAreDecodedAgain) {
    // The statement keeps the first row's properties decoded; a row that
    // passes other bytes, here of an unknown version or one byte short, is
    // checked on its own, and the bytes of the next row are the ones its
    // search uses.
    Statement st;
    const std::string good = props.str();
    std::string unknown = good;
    // Only the first byte differs, so the length alone cannot reveal that these are other
    // properties.
    unknown[0] = 2;
    Binary otherVersion(unknown);
    Binary shorter(good.substr(0, good.size() - 1));
    // The same bytes in another buffer, to follow the two refused rows with good properties at a
    // new address.
    Binary again(good);
    const int16_t n = kNotNull;
    std::vector<std::pair<int32_t, std::string>> out;
    // The order matters: good properties first, so that something decoded is kept, then two bad
    // rows that must not be answered from it, then two good rows that must not suffer from the bad
    // ones.
    for (HostBinary* rowProps : {props.get(), otherVersion.get(), shorter.get(), again.get(), props.get()}) {
        Binary key("ab");
        int32_t value = -1;
        int16_t null = 0;
        HostCallType type = out.empty() ? HOST_CALL_SCALAR_FIRST : HOST_CALL_SCALAR_NORMAL;
        st.resetState();
        // Called directly because row() passes the fixture's own properties.
        TvxTextSearchSF_C1(key.get(), uetest::kIndexName, "", rowProps, "\"apple\"", &value, &n, &n, &n, &n,
                           &n, &null, st.sqlstate, "TVX.CONTAINS", "TVXSF1", st.message, st.scratchpad(),
                           &type, &st.dbinfo);
        // A null result is recorded as -1, so a value left in the variable cannot pass for an
        // answer.
        out.emplace_back(null == kNull ? -1 : value, st.state());
    }
    EXPECT_EQ(out[0], (std::pair<int32_t, std::string>{1, "00000"}));
    for (size_t i : {1, 2}) {
        EXPECT_EQ(out[i].first, -1) << i;
        EXPECT_EQ(out[i].second, sqlstateOf(103)) << i;
    }
    EXPECT_EQ(out[3], (std::pair<int32_t, std::string>{1, "00000"}));
    EXPECT_EQ(out[4], (std::pair<int32_t, std::string>{1, "00000"}));
    // Read before the final call, which clears the cache pointer. The bytes kept must be the good
    // ones, not those of a refused row.
    ASSERT_NE(st.record()->cache, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.record()->cache->propBytes),
                          st.record()->cache->propLength),
              good);
    int32_t value = 0;
    int16_t null = 0;
    row(&TvxTextSearchSF_C1, st, HOST_CALL_SCALAR_FINAL, nullptr, "", &value, &null);
}

TEST_F(SqlFunctions, FailingRowsReturnSqlstateAndMessage) {
    // The longest argument passes, one byte more does not. The length counts
    // the test-mode header, which the compiler never sees.
    const std::string longest = "@" + std::string(4096 - 9, 'x') + "@\"apple\"";
    // 9 is what surrounds the filler: two "@" and the seven characters of "apple" with its quotes.
    // 1 + 4087 + 1 + 7 gives 4096.
    ASSERT_EQ(longest.size(), 4096u);
    std::vector<std::string> states;
    auto r =
        statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1, {{"ab", longest}}, &states);
    EXPECT_EQ(r[0], (std::pair<int32_t, int16_t>{1, 0})) << states[0];
    states.clear();
    // Replaces the leading "@" by "@x", which adds one filler character and makes 4097 bytes; the
    // term searched for stays the same.
    r = statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1,
                                                          {{"ab", "@x" + longest.substr(1)}}, &states);
    EXPECT_EQ(r[0].second, kNull);
    EXPECT_EQ(states[0].substr(0, 5), sqlstateOf(130));
    // The message has to name both the length passed and the limit.
    EXPECT_NE(states[0].find("4097"), std::string::npos) << states[0];
    EXPECT_NE(states[0].find("4096"), std::string::npos) << states[0];

    // A syntax error: 38757 and the compiler's own text.
    const std::string bad = "\"apple\" & & \"kiwi\"";
    // The compiler is run by hand on the same argument, index and code page, to get the error text
    // the function is expected to pass on.
    TvxError compiled;
    const std::string indexDirectory = world->indexDirectory();
    const TvxCompileRequest compile{.argument = bad.c_str(),
                                    .indexName = uetest::kIndexName,
                                    .indexDirectory = indexDirectory.c_str(),
                                    .instancePath = "/tmp",
                                    .ccsid = 1208,
                                    .costFunctionCall = false,
                                    .alternate = false,
                                    .handles = nullptr};
    TvxCompileResult text{};
    Parse(&compile, &text, &compiled.ivErrorInfo);
    // The compiled condition lies in host memory and would otherwise be counted against the test
    // in TearDown.
    hostMemFree(text.condition);
    states.clear();
    r = statement<decltype(&TvxTextSearchSF_N1), int32_t>(&TvxTextSearchSF_N1, {{"ab", bad}}, &states);
    EXPECT_EQ(r[0].second, kNull);
    // Compares the whole text and not a part of it: the function must hand on the compiler's
    // message unchanged behind the state.
    EXPECT_EQ(states[0], "38757 " + uetest::message(compiled.ivErrorInfo));

    // A null argument at the first call.
    Statement st;
    int32_t value = 0;
    int16_t null = 0;
    Binary key("ab");
    const int16_t n = kNotNull, nullArg = kNull;
    HostCallType type = HOST_CALL_SCALAR_FIRST;
    // Called directly, since row() takes the argument as a string and cannot pass a null pointer.
    // The last of the five input indicators is the argument's.
    TvxTextSearchSF_C1(key.get(), uetest::kIndexName, "", props.get(), nullptr, &value, &n, &n, &n, &n,
                       &nullArg, &null, st.sqlstate, "F", "S", st.message, st.scratchpad(), &type,
                       &st.dbinfo);
    EXPECT_EQ(null, kNull);
    EXPECT_EQ(st.state(), sqlstateOf(129));
    // A statement whose first call failed still gets its final call, which releases what the
    // failed call left behind.
    type = HOST_CALL_SCALAR_FINAL;
    TvxTextSearchSF_C1(key.get(), uetest::kIndexName, "", props.get(), nullptr, &value, &n, &n, &n, &n,
                       &nullArg, &null, st.sqlstate, "F", "S", st.message, st.scratchpad(), &type,
                       &st.dbinfo);

    // No memory for the statement's error object: 105, no crash.
    states.clear();
    // Host allocations fail from here on. The key and the property string were built before, so it
    // is the function that meets the failure.
    hostMemSetFailAfter(0);
    Statement st2;
    type = HOST_CALL_SCALAR_FIRST;
    TvxTextSearchSF_C1(key.get(), uetest::kIndexName, "", props.get(), "\"apple\"", &value, &n, &n, &n, &n,
                       &n, &null, st2.sqlstate, "F", "S", st2.message, st2.scratchpad(), &type, &st2.dbinfo);
    // Lifted before the checks and the final call. The setting is not tied to a statement and
    // would affect whatever allocates next.
    hostMemSetFailAfter(-1);
    EXPECT_EQ(null, kNull);
    EXPECT_EQ(st2.state(), sqlstateOf(105));
    type = HOST_CALL_SCALAR_FINAL;
    // The final call has to cope with a scratchpad for which the first call could not create an
    // error object.
    TvxTextSearchSF_C1(key.get(), uetest::kIndexName, "", props.get(), "\"apple\"", &value, &n, &n, &n, &n,
                       &n, &null, st2.sqlstate, "F", "S", st2.message, st2.scratchpad(), &type, &st2.dbinfo);

    // An index name the lock table cannot hold.
    Statement st3;
    type = HOST_CALL_SCALAR_FIRST;
    // The name has 19 bytes. It is passed only as the index name argument, with valid properties
    // and a valid search argument, so the name is the one thing to refuse.
    TvxTextSearchSF_C1(key.get(), "NAMEOFNINETEENBYTES", "", props.get(), "\"apple\"", &value, &n, &n, &n, &n,
                       &n, &null, st3.sqlstate, "F", "S", st3.message, st3.scratchpad(), &type, &st3.dbinfo);
    EXPECT_EQ(null, kNull);
    EXPECT_EQ(st3.state(), sqlstateOf(262));
    EXPECT_NE(std::string(st3.message).find("NAMEOFNINETEENBYTES"), std::string::npos) << st3.message;
    type = HOST_CALL_SCALAR_FINAL;
    TvxTextSearchSF_C1(key.get(), "NAMEOFNINETEENBYTES", "", props.get(), "\"apple\"", &value, &n, &n, &n, &n,
                       &n, &null, st3.sqlstate, "F", "S", st3.message, st3.scratchpad(), &type, &st3.dbinfo);
}

// Both rows pass the same argument, so the second is answered from the search the first one made.
// The warning has to be kept with the statement for that row to report it.
TEST_F(SqlFunctions, AWarningStaysWithTheStatement) {
    std::vector<std::string> states;
    const std::string argument = "SECTIONS (\"chapter\") \"apple\"";
    const auto r = statement<decltype(&TvxTextSearchSF_C1), int32_t>(
        &TvxTextSearchSF_C1, {{"ab", argument}, {"abd", argument}}, &states);
    EXPECT_EQ(r[0].second, kNotNull);
    EXPECT_EQ(r[1].second, kNotNull);
    // SQLSTATE class 01 is a warning: the row still has a value, as the indicators above show.
    EXPECT_EQ(states[0].substr(0, 2), "01") << states[0];
    EXPECT_EQ(states[1], states[0]);  // the second row still carries it
    EXPECT_NE(states[0].find("chapter"), std::string::npos) << states[0];
}

TEST_F(SqlFunctions, AHeldExclusiveLockFailsTheRow) {
    uetest::SearchWorld::Held x;
    // Held before the statement starts, so the function's own lock request for the search is the
    // one that is refused.
    ASSERT_TRUE(world->hold(TVXLM_LOCK_X, &x));
    std::vector<std::string> states;
    const auto r = statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1,
                                                                     {{"ab", "\"apple\""}}, &states);
    // Released before the results are looked at, because TearDown expects that no lock is held,
    // whatever these checks say.
    ASSERT_TRUE(world->release(&x));
    EXPECT_EQ(r[0].second, kNull);
    EXPECT_EQ(states[0].substr(0, 5), lockRefusedState()) << states[0];
}

// ------------------------------------------------------------ table

struct TableRow {
    std::string key;
    // One fetched row with an indicator for each column. The indicators start as not null, so a
    // column that a call does not touch reads as a 0 that is not null; check the columns the
    // statement asked for.
    int32_t match = 0, count = 0;
    double score = 0;
    int16_t keyNull = 0, matchNull = 0, countNull = 0, scoreNull = 0;
    // Only the row range function has a total and positions. After TvxTextSearchTF the total and
    // its indicator keep these defaults.
    int32_t total = 0;
    int16_t totalNull = 0;
    std::string positions;  // the LOB's bytes
    int16_t positionsNull = 0;
};

// The host's side of a table function statement.
class TableStatement {
public:
    // The columns are the numbers of the output columns that the statement uses: 1 key, 2 match, 3
    // count, 4 score, 5 total and 7 positions. rowRange chooses TvxTextSearch_BE1 instead of
    // TvxTextSearchTF. The properties are kept by reference and must outlive this object.
    TableStatement(Binary& props, std::vector<int16_t> columns, bool rowRange)
        : props_(props), rowRange_(rowRange) {
        st_.columns(std::move(columns));
    }
    // One call of any type with fresh output variables. A null pointer for the plan, the key or
    // the number of hits becomes a null indicator, while the function still gets a valid address
    // for the value.
    void call(HostCallType type, const char* argument, const std::string* plan, const char* key,
              int32_t firstRow = 0, int32_t numberOfRows = 0, const int32_t* numberOfHits = nullptr,
              TableRow* out = nullptr) {
        Binary k(key != nullptr ? key : "");
        Binary p(plan != nullptr ? *plan : "");
        Binary keyOut("", 300);
        std::vector<unsigned char> lob(sizeof(HostLob) + 32768, 0);
        HostLob* positions = reinterpret_cast<HostLob*>(lob.data());
        // On input the length tells the function how much room there is behind the header; on
        // return it is the number of bytes written.
        positions->length = 32768;
        TableRow r;
        char wordCount[64] = {0};
        const int16_t n = kNotNull, keyNull = key != nullptr ? kNotNull : kNull,
                      planNull = plan != nullptr ? kNotNull : kNull,
                      hitsNull = numberOfHits != nullptr ? kNotNull : kNull;
        int16_t wordCountNull = 0;
        const int32_t zero = 0;
        st_.resetState();
        // Both functions share the scratchpad and the state of st_, but a statement keeps to one
        // of them, since rowRange_ does not change after construction.
        if (rowRange_) {
            TvxTextSearch_BE1(uetest::kIndexName, "", props_.get(), argument, p.get(), k.get(), &firstRow,
                              &numberOfRows, numberOfHits != nullptr ? numberOfHits : &zero, keyOut.get(),
                              &r.match, &r.count, &r.score, &r.total, wordCount, positions, &n, &n, &n, &n,
                              &planNull, &keyNull, &n, &n, &hitsNull, &r.keyNull, &r.matchNull, &r.countNull,
                              &r.scoreNull, &r.totalNull, &wordCountNull, &r.positionsNull, st_.sqlstate,
                              "TVX.TEXTSEARCH", "TVXBE1", st_.message, st_.scratchpad(), &type, &st_.dbinfo);
        } else {
            TvxTextSearchTF(uetest::kIndexName, "", props_.get(), argument, p.get(), k.get(), keyOut.get(),
                            &r.match, &r.count, &r.score, &n, &n, &n, &n, &planNull, &keyNull, &r.keyNull,
                            &r.matchNull, &r.countNull, &r.scoreNull, st_.sqlstate, "TVX.TEXTSEARCH",
                            "TVXTF1", st_.message, st_.scratchpad(), &type, &st_.dbinfo);
        }
        r.key = keyOut.str();
        // TvxTextSearchTF takes no LOB, so after it the indicator still says not null and the copy
        // is just the 32768 zero bytes of the buffer. The positions mean something only for the
        // row range function with column 7.
        if (r.positionsNull == 0) r.positions.assign(positions->data, positions->length);
        if (out != nullptr) *out = r;
    }
    // Open, fetch to the end, close; the rows and the state after open (or
    // after a first call that failed).
    std::vector<TableRow> scan(const char* argument, const std::string* plan, const char* key,
                               int32_t firstRow = 0, int32_t numberOfRows = 0,
                               const int32_t* numberOfHits = nullptr) {
        std::vector<TableRow> rows;
        // The first call is made once per statement, also when it fails. A further scan of the
        // same object only opens again on the same scratchpad, which is how the tests reach a
        // result that is already kept.
        if (!first_) {
            call(HOST_CALL_TABLE_FIRST, argument, plan, key, firstRow, numberOfRows, numberOfHits);
            first_ = true;
            if (st_.state() != "00000") {
                openState = st_.state() + " " + st_.message;
                // No open follows a failed first call. The statement's state stays that of the
                // failed call, so a test can still read it through statement().
                return rows;
            }
        }
        call(HOST_CALL_TABLE_OPEN, argument, plan, key, firstRow, numberOfRows, numberOfHits);
        openState = st_.state() + " " + st_.message;
        // After a failed open nothing is fetched or closed; finish() is the only call left to
        // make.
        if (st_.state() != "00000") return rows;
        // The limit ends the loop if a function never reports the end of its rows. It also cuts a
        // scan at 100 rows, far above what the test indexes hold.
        for (int i = 0; i < 100; ++i) {
            TableRow r;
            call(HOST_CALL_TABLE_FETCH, argument, plan, key, firstRow, numberOfRows, numberOfHits, &r);
            // 02000 is the SQLSTATE for no more rows. It is tested before the row is stored, so
            // the output of the call that reports the end is not taken for a hit.
            if (st_.state() == "02000") break;
            EXPECT_EQ(st_.state(), "00000") << st_.message;
            rows.push_back(r);
        }
        call(HOST_CALL_TABLE_CLOSE, argument, plan, key, firstRow, numberOfRows, numberOfHits);
        return rows;
    }
    // Needed once for each statement, whether its scans succeeded or not, so that the block count
    // in TearDown comes out even.
    void finish() { call(HOST_CALL_TABLE_FINAL, "", nullptr, nullptr); }
    Statement& statement() { return st_; }
    std::string openState;

private:
    Binary& props_;
    bool rowRange_;
    bool first_ = false;
    Statement st_;
};

// Maps each key to its count, with -1 for a null count so that it differs from a real 0. The order
// of the rows is lost and a key that comes twice is stored once, so a test that cares about
// duplicates must compare the number of rows too.
std::map<std::string, int32_t> keysAndCounts(const std::vector<TableRow>& rows) {
    std::map<std::string, int32_t> m;
    for (const TableRow& r : rows) m[r.key] = r.countNull == 0 ? r.count : -1;
    return m;
}

TEST_F(SqlFunctions, TableRowsWithTheColumnsTheStatementUses) {
    // With the key as the only column the match and the count come back null, and the search needs
    // no scores.
    TableStatement keysOnly(props, {1}, false);
    const auto rows = keysOnly.scan("\"apple\"", nullptr, nullptr);
    EXPECT_EQ(keysOnly.statement().record()->needScores, 0u);  // bulk retrieval
    EXPECT_EQ(keysAndCounts(rows), (std::map<std::string, int32_t>{{"ab", -1}, {"abc", -1}, {"d1", -1}}));
    for (const TableRow& r : rows) EXPECT_EQ(r.matchNull, kNull);
    keysOnly.finish();

    TableStatement all(props, {1, 2, 3, 4}, false);
    const auto scored = all.scan("\"apple\"", nullptr, nullptr);
    EXPECT_EQ(keysAndCounts(scored), (std::map<std::string, int32_t>{{"ab", 1}, {"abc", 2}, {"d1", 3}}));
    for (const TableRow& r : scored) {
        EXPECT_EQ(r.match, 1);
        EXPECT_EQ(r.scoreNull, kNotNull);
        EXPECT_GT(r.score, 0.0);
    }
    // A second open of the same argument reuses the result.
    EXPECT_EQ(all.scan("\"apple\"", nullptr, nullptr).size(), 3u);
    all.finish();

    // A statement that uses no column at all still gets one row per hit, and unlike the key-only
    // statement above it gets the match flag.
    TableStatement none(props, {}, false);
    const auto flags = none.scan("\"kiwi\"", nullptr, nullptr);
    ASSERT_EQ(flags.size(), 4u);
    EXPECT_EQ(flags[0].match, 1);
    EXPECT_EQ(flags[0].matchNull, kNotNull);
    none.finish();
}

TEST_F(SqlFunctions, KeysPushedDownThroughThePlan) {
    const std::string pushed = planBytes('Y');
    TableStatement st(props, {1, 3}, false);
    // Same search, but the key picks one hit: "abc" with its two occurrences of "apple".
    const auto found = st.scan("\"apple\"", &pushed, "abc");
    ASSERT_EQ(found.size(), 1u) << st.openState;
    EXPECT_EQ(found[0].key, "abc");
    EXPECT_EQ(found[0].count, 2);
    // "d2" has no hit for "apple", and a null key cannot equal any row's key. Both scans give no
    // rows on a statement that just returned one, so nothing of the previous key may remain.
    EXPECT_TRUE(st.scan("\"apple\"", &pushed, "d2").empty());
    EXPECT_TRUE(st.scan("\"apple\"", &pushed, nullptr).empty());
    st.finish();

    const std::string notPushed = planBytes('N');
    TableStatement refused(props, {1}, false);
    // A key together with a plan that does not allow it is an error and not an empty result; the
    // state after open tells the two apart.
    EXPECT_TRUE(refused.scan("\"apple\"", &notPushed, "abc").empty());
    EXPECT_EQ(refused.openState.substr(0, 5), sqlstateOf(103));
    refused.finish();

    TableStatement noPlan(props, {1}, false);
    // TvxTextSearchTF also refuses a key that comes without a plan. The row range function accepts
    // the same input, as the next test shows.
    EXPECT_TRUE(noPlan.scan("\"apple\"", nullptr, "abc").empty());
    EXPECT_EQ(noPlan.openState.substr(0, 5), sqlstateOf(103));
    EXPECT_NE(noPlan.openState.find(" 7"), std::string::npos) << noPlan.openState;
    noPlan.finish();
}

TEST_F(SqlFunctions, RowRangeFunctionRowsTotalsAndDefaultPlan) {
    struct Case {
        int32_t firstRow, numberOfRows;
        size_t rows;
    };
    // "banana" has five hits and rows are counted from 0. {2, 0} skips two and has no limit, which
    // leaves three; {1, 2} gives two; {4, 5} asks for five where only one is left; {10, 0} starts
    // behind the last hit and gives none.
    for (const Case& c : std::vector<Case>{{10, 0, 0}, {0, 0, 5}, {2, 0, 3}, {1, 2, 2}, {4, 5, 1}}) {
        TableStatement st(props, {1, 5}, true);
        const auto rows = st.scan("\"banana\"", nullptr, nullptr, c.firstRow, c.numberOfRows);
        EXPECT_EQ(rows.size(), c.rows) << c.firstRow << "," << c.numberOfRows << " " << st.openState;
        for (const TableRow& r : rows) {
            // The total stays 5 whatever part of the rows is returned.
            EXPECT_EQ(r.total, 5);
            EXPECT_EQ(r.totalNull, kNotNull);
        }
        st.finish();
    }

    // A key without a plan: the function's own plan fetches by key.
    TableStatement byKey(props, {1, 3}, true);
    const auto one = byKey.scan("\"apple\"", nullptr, "d1");
    ASSERT_EQ(one.size(), 1u) << byKey.openState;
    EXPECT_EQ(one[0].key, "d1");
    EXPECT_EQ(one[0].count, 3);
    // The second key goes through the same statement, so the plan that the function made for
    // itself must serve again with another key.
    EXPECT_TRUE(byKey.scan("\"apple\"", nullptr, "d5").empty());
    byKey.finish();

    TableStatement negative(props, {1}, true);
    EXPECT_TRUE(negative.scan("\"apple\"", nullptr, nullptr, -1, 0).empty());
    // scan() returns at once when a call is refused, so the statement still shows that call's
    // state and message. They have to be read before finish().
    Statement& s = negative.statement();
    EXPECT_EQ(s.state(), sqlstateOf(242));
    EXPECT_NE(std::string(s.message).find("-1"), std::string::npos) << s.message;
    EXPECT_NE(std::string(s.message).find("ResultFirstRow"), std::string::npos) << s.message;
    negative.finish();
}

// The total column counts every hit of the search, whatever else the
// statement asks for: with match counts, scores or positions the search is
// ranked and keeps only the rows asked for, yet its total is not cut to them.
TEST_F(SqlFunctions, TheTotalCountsEveryHitWhateverTheColumns) {
    for (const std::vector<int16_t>& columns :
         std::vector<std::vector<int16_t>>{{1, 5}, {1, 3, 5}, {1, 4, 5}, {1, 7, 5}, {5}}) {
        TableStatement st(props, columns, true);
        // Two rows are asked for while "apple" has three hits, so a total taken from the rows kept
        // would be 2.
        const auto rows = st.scan("\"apple\"", nullptr, nullptr, 0, 2);
        ASSERT_EQ(rows.size(), 2u) << columns.size() << " " << st.openState;
        for (const TableRow& r : rows) EXPECT_EQ(r.total, 3) << columns.size();
        st.finish();
    }
}

TEST_F(SqlFunctions, OccurrencePositionsOfEachRow) {
    TableStatement st(props, {1, 7}, true);
    const auto rows = st.scan("\"apple\"", nullptr, nullptr);
    ASSERT_EQ(rows.size(), 3u) << st.openState;
    for (const TableRow& r : rows) {
        ASSERT_EQ(r.positionsNull, kNotNull);
        // The count is read although column 3 was not asked for: with positions the function fills
        // it, and the sizes checked below depend on it.
        const int32_t n = r.count;
        // A fixed part of 392 bytes, then 16 bytes for each occurrence. For "d1" with three
        // occurrences that is 392 + 48 = 440.
        ASSERT_EQ(r.positions.size(), 392u + 16u * static_cast<uint32_t>(n));
        // The length 4 is given so that the zero byte after "IX1" is compared as well.
        EXPECT_EQ(r.positions.substr(0, 4), std::string("IX1\0", 4));
        // The index directory is stored at offset 129 without its last character.
        EXPECT_EQ(r.positions.substr(129, world->indexDirectory().size() - 1),
                  world->indexDirectory().substr(0, world->indexDirectory().size() - 1));
        int32_t stored = 0;
        // The number of entries is the last field of the fixed part, four bytes at offset 388. It
        // is copied out because the bytes of a string need not be aligned for an int32_t.
        std::memcpy(&stored, r.positions.data() + 388, 4);
        EXPECT_EQ(stored, n);
        if (r.key == "d1") {
            EXPECT_EQ(r.positions.size(), 440u);  // three occurrences
        }
    }
    st.finish();

    // Keys pushed down: each row's positions are its own.
    const std::string pushed = planBytes('Y');
    TableStatement byKey(props, {1, 3, 7}, true);
    // The map hands out "ab", "abc" and "d1" in this order, so the expected count changes from 1
    // to 2 to 3 on one statement, and positions left from the previous key would be noticed.
    for (const auto& [key, count] : std::map<std::string, int32_t>{{"d1", 3}, {"ab", 1}, {"abc", 2}}) {
        const auto one = byKey.scan("\"apple\"", &pushed, key.c_str());
        ASSERT_EQ(one.size(), 1u) << key << " " << byKey.openState;
        EXPECT_EQ(one[0].count, count);
        int32_t stored = -1;
        std::memcpy(&stored, one[0].positions.data() + 388, 4);
        EXPECT_EQ(stored, count) << key;
    }
    byKey.finish();

    // NumberOfHits caps the entries of a row.
    TableStatement capped(props, {1, 7}, true);
    const int32_t two = 2;
    for (const TableRow& r : capped.scan("\"apple\"", nullptr, nullptr, 0, 0, &two)) {
        int32_t stored = -1;
        std::memcpy(&stored, r.positions.data() + 388, 4);
        // With a cap of 2, "d1" keeps two of its three entries, while "ab" keeps its single one.
        EXPECT_EQ(stored, std::min(r.count, 2)) << r.key;
    }
    capped.finish();
}

// ------------------------------------------------------------ authority

// What every function tells a caller the host refuses: 42501 and the
// product's authority error naming the user, the same for an index that
// exists and one that does not, and no lock taken.
TEST_F(SqlFunctions, ARefusedCallerLearnsNothing) {
    uetest::TestServer& server = uetest::TestServer::get();
    // Holds for all the statements of this test; TearDown puts the default answer back.
    server.answer = uetest::TestServer::made(HOST_ACCESS_REFUSED, "", "");
    std::vector<std::string> seen;
    for (const char* argument : {"\"apple\"", "\"nothing\""}) {
        std::vector<std::string> states;
        const auto c = statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1,
                                                                         {{"ab", argument}}, &states);
        EXPECT_EQ(c[0].second, kNull);
        statement<decltype(&TvxTextSearchSF_N1), int32_t>(&TvxTextSearchSF_N1, {{"ab", argument}}, &states);
        statement<decltype(&TvxTextSearchSF_S1), double>(&TvxTextSearchSF_S1, {{"ab", argument}}, &states);
        for (const bool rowRange : {false, true}) {
            // A refused table statement is finished like any other, as its first calls may already
            // have left something in the scratchpad.
            TableStatement t(props, {1, 3}, rowRange);
            EXPECT_TRUE(t.scan(argument, nullptr, nullptr).empty());
            states.push_back(t.openState);
            t.finish();
        }
        for (const std::string& state : states) {
            EXPECT_EQ(state.substr(0, 6), "42501 ") << state;
            EXPECT_NE(state.find("TVX0143E"), std::string::npos) << state;
            EXPECT_NE(state.find("\"TESTER\""), std::string::npos) << state;
        }
        // Each argument adds five texts in a fixed order: the three scalar functions, then the two
        // table functions.
        seen.insert(seen.end(), states.begin(), states.end());
    }
    EXPECT_EQ(server.lastName, uetest::kIndexName);
    // A word that occurs and one that does not: the same answers.
    ASSERT_EQ(seen.size(), 10u);
    // Entry i and entry i + 5 come from the same function, one for the word that occurs and one
    // for the word that does not. State and message must be equal to the last character.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(seen[i], seen[i + 5]);
}

// A property string names its index: the host's answer binds the caller to
// the index's own directories, so one built for other directories is
// refused, after the host was asked again once; an answer that a refresh
// corrects passes.
TEST_F(SqlFunctions, APropertyStringCannotWidenWhatACallerReads) {
    uetest::TestServer& server = uetest::TestServer::get();
    const auto bound = [&](const std::string& index, const std::string& work) {
        return uetest::TestServer::made(HOST_ACCESS_BOUND, index, work);
    };
    using Values = std::vector<std::pair<int32_t, int16_t>>;
    const std::vector<std::pair<const char*, std::string>> rows = {{"ab", "\"apple\""}, {"d2", "\"apple\""}};

    server.answer = bound(world->indexBase(), world->workBase());
    EXPECT_EQ((statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1, rows)),
              (Values{{1, 0}, {0, 0}}));
    // Two rows with the same argument share one search, and the access question goes with the
    // search, not with the row.
    EXPECT_EQ(server.accessAsks, 1);  // once for the statement's search
    EXPECT_EQ(server.refreshes, 0);

    // A wrong index directory, a wrong work directory, and a directory one level below the right
    // one: both directories must agree, and sharing the beginning of the path is not enough.
    for (const auto& [index, work] : std::vector<std::pair<std::string, std::string>>{
             {"/elsewhere/idx", world->workBase()},
             {world->indexBase(), "/elsewhere/work"},
             {world->indexBase() + "/NODE0000", world->workBase()}}) {
        // The reset sets the counters back to 0 and also replaces the answer, so the answer has to
        // be set after it.
        server.reset();
        server.answer = bound(index, work);
        std::vector<std::string> states;
        const auto refused =
            statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1, {rows[0]}, &states);
        EXPECT_EQ(refused[0].second, kNull) << index << " " << work;
        EXPECT_EQ(states[0].substr(0, 5), "42501") << states[0];
        EXPECT_EQ(server.refreshes, 1);
    }

    server.reset();
    server.answer = bound("/elsewhere/idx", "/elsewhere/work");
    // With refreshedSet the server gives a different answer once it is asked again. The first one
    // does not fit the properties, the second does.
    server.refreshedSet = true;
    server.refreshed = bound(world->indexBase(), world->workBase());
    EXPECT_EQ((statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1, rows)),
              (Values{{1, 0}, {0, 0}}));
    // The corrected answer serves both rows: one refresh for the statement.
    EXPECT_EQ(server.refreshes, 1);

    // The instance owner's answer binds to nothing: any property string.
    server.reset();
    // After the reset the server gives its default answer, so no directories are compared and
    // nothing has to be refreshed.
    EXPECT_EQ((statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1, rows)),
              (Values{{1, 0}, {0, 0}}));
    EXPECT_EQ(server.refreshes, 0);
}

// The host's cancel test stops a statement's search: the row fails with the
// cancel's error, and the statement's next row searches again and answers.
TEST_F(SqlFunctions, ACancelledRowLeavesTheStatementUsable) {
    uetest::TestServer& server = uetest::TestServer::get();
    server.cancelAt = 1;
    std::vector<std::string> states;
    Statement st;
    int32_t value = -1;
    int16_t null = 0;
    row(&TvxTextSearchSF_C1, st, HOST_CALL_SCALAR_FIRST, "ab", "\"apple\"", &value, &null);
    EXPECT_EQ(null, kNull);
    // Read before the next row, because row() clears the state and the message.
    EXPECT_EQ(st.state(), sqlstateOf(360));
    EXPECT_NE(std::string(st.message).find("The search was cancelled."), std::string::npos) << st.message;
    // Takes the cancel back; the scratchpad of st is left alone, so the next row meets whatever
    // the cancelled search left there.
    server.reset();
    row(&TvxTextSearchSF_C1, st, HOST_CALL_SCALAR_FIRST, "ab", "\"apple\"", &value, &null);
    // The cancelled search must not have been kept as an answer for this argument, otherwise this
    // row would fail again or return 0.
    EXPECT_EQ(st.state(), "00000") << st.message;
    EXPECT_EQ(value, 1);
    row(&TvxTextSearchSF_C1, st, HOST_CALL_SCALAR_FINAL, nullptr, "", &value, &null);
}

// ------------------------------------------------------------ partitions

// The same functions over an index with a part on each of three partitions,
// each document in the part of its key's partition.
class PartitionedFunctions : public SqlFunctions {
protected:
    // Replaces the world of the base fixture for this group of tests. It is built once and shared,
    // so a test that stops a service or holds a lock has to undo that itself.
    static void SetUpTestSuite() {
        std::vector<uetest::Doc> docs;
        for (const auto& [key, body] : bodies()) docs.push_back({key, body});
        world = new uetest::SearchWorld(docs, 3);
    }
    static void TearDownTestSuite() {
        delete world;
        // Cleared after the deletion, so that the static pointer does not go on pointing to the
        // deleted world.
        world = nullptr;
    }
    void SetUp() override {
        ::setenv("XDQ_INSTALL", TVX_TEST_INSTALL, 1);
        SqlFunctions::SetUp();
    }

    // The documents and at the same time the source of the expected values. The map is static, so
    // pointers to its keys stay valid in the row lists built by the tests.
    static const std::map<std::string, std::string>& bodies() {
        static const std::map<std::string, std::string> docs = {
            {"r01", "apple kiwi"},      {"r02", "apple apple banana"}, {"r03", "banana cherry"},
            {"r04", "kiwi kiwi melon"}, {"r05", "cherry plum"},        {"r06", "apple melon"},
            {"r07", "banana kiwi"},     {"r08", "plum plum plum"},     {"r09", "apple cherry kiwi"},
            {"r10", "melon"},           {"r11", "banana banana"},      {"r12", "kiwi plum"}};
        return docs;
    }
    // The expected count, worked out from the text without the engine: whole words between blanks,
    // so "apple" in "r02" gives 2. A key without a document gives 0.
    static int32_t countOf(const std::string& key, const std::string& word) {
        const auto doc = bodies().find(key);
        if (doc == bodies().end()) return 0;
        std::istringstream in(doc->second);
        int32_t n = 0;
        for (std::string w; in >> w;) n += w == word;
        return n;
    }
    // A key of the partition's part.
    static std::string keyOn(int partition) {
        // Returns the first such key in key order, or an empty string if the partition has no
        // document. The placement comes from the world, so tests must not assume which key they
        // get.
        for (const auto& [key, body] : bodies())
            if (world->partitionOf(key) == partition) return key;
        return "";
    }
    static const std::vector<std::string>& words() {
        static const std::vector<std::string> w = {"apple", "kiwi", "banana", "cherry", "melon", "plum"};
        return w;
    }
};

// Every row's values are its own document's, from the part of its row,
// each part searched once for an argument and only for its rows.
TEST_F(PartitionedFunctions, ScalarRowsLookInThePartOfTheirRow) {
    std::set<int> used;
    for (const auto& [key, body] : bodies()) used.insert(world->partitionOf(key));
    // The tests that use keyOn() rely on this: a partition without documents would give them an
    // empty key.
    ASSERT_EQ(used.size(), 3u) << "every part holds documents";
    using Values = std::vector<std::pair<int32_t, int16_t>>;
    for (const std::string& word : words()) {
        SCOPED_TRACE(word);
        std::vector<std::pair<const char*, std::string>> rows;
        Values matches, counts;
        for (const auto& [key, body] : bodies()) {
            rows.emplace_back(key.c_str(), "\"" + word + "\"");
            matches.emplace_back(countOf(key, word) > 0 ? 1 : 0, kNotNull);
            counts.emplace_back(countOf(key, word), kNotNull);
        }
        // A key that no document has still belongs to some partition; its row must give 0 and not
        // an error.
        rows.emplace_back("r99", "\"" + word + "\"");
        matches.emplace_back(0, kNotNull);
        counts.emplace_back(0, kNotNull);
        EXPECT_EQ((statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1, rows)), matches);
        EXPECT_EQ((statement<decltype(&TvxTextSearchSF_N1), int32_t>(&TvxTextSearchSF_N1, rows)), counts);
        const auto scores = statement<decltype(&TvxTextSearchSF_S1), double>(&TvxTextSearchSF_S1, rows);
        // Scores are only compared by sign here: above 0 exactly where the word occurs in the
        // row's own document.
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(scores[i].first > 0.0, counts[i].first > 0) << rows[i].first;
    }

    Statement st;
    int32_t value = 0;
    int16_t null = 0;
    std::set<int32_t> searched;
    // Named copies, so the character pointers passed to row() below stay valid during the calls.
    const std::string part2 = keyOn(2), part0 = keyOn(0);
    for (const std::string& key : {part2, part0, part2, part0}) {
        // The set is empty only before the first row, so this makes the first call once and normal
        // calls after it.
        row(&TvxTextSearchSF_C1, st, searched.empty() ? HOST_CALL_SCALAR_FIRST : HOST_CALL_SCALAR_NORMAL,
            key.c_str(), "\"apple\"", &value, &null);
        searched.insert(static_cast<const TvxSearchCacheEntry*>(st.record()->currentEntry)->partition);
    }
    // Partition 1 does not appear: no row needed it, so its part was not searched.
    EXPECT_EQ(searched, (std::set<int32_t>{0, 2}));
    int entries = 0;
    for (auto* e = st.record()->cache->firstEntry; e != nullptr; e = e->next) ++entries;
    // One argument over four rows leaves two entries, one per partition, so a kept search is found
    // by argument and partition together.
    EXPECT_EQ(entries, 2);
    row(&TvxTextSearchSF_C1, st, HOST_CALL_SCALAR_FINAL, nullptr, "", &value, &null);
}

// A part's search takes the shared lock of its own partition's service,
// also after the process kept its attachment to another partition's.
TEST_F(PartitionedFunctions, EachPartTakesTheLockOfItsPartition) {
    uetest::SearchWorld::Held x;
    // Only partition 1 is locked. The keys below go to partitions 0, 1 and 2 in turn, so the
    // refused row lies between two that must work.
    ASSERT_TRUE(world->hold(TVXLM_LOCK_X, &x, 1));
    std::vector<std::string> states;
    // The keys come from temporary strings, which live until the call of statement() has returned;
    // their pointers must not be kept beyond it.
    const auto r = statement<decltype(&TvxTextSearchSF_C1), int32_t>(
        &TvxTextSearchSF_C1,
        {{keyOn(0).c_str(), "\"kiwi\""}, {keyOn(1).c_str(), "\"kiwi\""}, {keyOn(2).c_str(), "\"kiwi\""}},
        &states);
    ASSERT_TRUE(world->release(&x));
    EXPECT_EQ(r[0].second, kNotNull) << states[0];
    EXPECT_EQ(r[1].second, kNull);
    EXPECT_EQ(states[1].substr(0, 5), lockRefusedState()) << states[1];
    // The row after the refused one shows that a failure in one part does not carry over to
    // another part of the same statement.
    EXPECT_EQ(r[2].second, kNotNull) << states[2];
    EXPECT_EQ(states[2].substr(0, 5), "00000") << states[2];
}

// TEXTSEARCH returns the rows of every part together, each with its own
// count; a key pushed down is looked up in its own part.
TEST_F(PartitionedFunctions, TableRowsOfEveryPartTogether) {
    for (const std::string& word : words()) {
        SCOPED_TRACE(word);
        std::map<std::string, int32_t> expected;
        for (const auto& [key, body] : bodies())
            if (countOf(key, word) > 0) expected[key] = countOf(key, word);
        TableStatement all(props, {1, 3, 4}, false);
        const std::string argument = "\"" + word + "\"";
        const auto rows = all.scan(argument.c_str(), nullptr, nullptr);
        // Compared in addition to the map, which would hide a row that is returned by two parts.
        EXPECT_EQ(rows.size(), expected.size()) << all.openState;
        EXPECT_EQ(keysAndCounts(rows), expected);
        for (const TableRow& r : rows) EXPECT_GT(r.score, 0.0) << r.key;
        all.finish();
    }

    const std::string pushed = planBytes('Y');
    TableStatement byKey(props, {1, 3}, false);
    for (int partition = 0; partition < 3; ++partition) {
        const std::string key = keyOn(partition);
        // Every document holds at least one of these four words, so the search has a hit for
        // whichever key keyOn() returns, and a missing row can only come from the lookup in the
        // part.
        const auto one = byKey.scan("\"kiwi\" | \"banana\" | \"plum\" | \"melon\"", &pushed, key.c_str());
        ASSERT_EQ(one.size(), 1u) << key << " " << byKey.openState;
        EXPECT_EQ(one[0].key, key);
    }
    // "r01" holds "apple kiwi" and no "plum", so its part is searched and gives no row for it.
    EXPECT_TRUE(byKey.scan("\"plum\"", &pushed, "r01").empty());
    byKey.finish();
}

TEST_F(PartitionedFunctions, TheRowRangeFunctionRefusesAnIndexOverPartitions) {
    TableStatement rows(props, {1}, true);
    EXPECT_TRUE(rows.scan("\"apple\"", nullptr, nullptr).empty());
    // Still the state of the refused call, as scan() made no other call after it; finish() would
    // replace it.
    EXPECT_EQ(rows.statement().state(), sqlstateOf(285)) << rows.statement().message;
    rows.finish();
}

// A stopped partition's service fails what needs its part with the
// product's error, and nothing else; its start again brings the part back.
TEST_F(PartitionedFunctions, AStoppedPartitionsServiceFailsTheSearchesThatNeedItsPart) {
    // The first key lies in partition 0 and the second in the stopped partition 1, so one
    // statement shows both outcomes.
    world->stopService(1);
    std::vector<std::string> states;
    const auto r = statement<decltype(&TvxTextSearchSF_C1), int32_t>(
        &TvxTextSearchSF_C1, {{keyOn(0).c_str(), "\"kiwi\""}, {keyOn(1).c_str(), "\"kiwi\""}}, &states);
    EXPECT_EQ(r[0].second, kNotNull) << states[0];
    EXPECT_EQ(r[1].second, kNull);
    EXPECT_EQ(states[1].substr(0, 5), sqlstateOf(184)) << states[1];
    EXPECT_NE(states[1].find("TVX0184E"), std::string::npos) << states[1];
    TableStatement all(props, {1}, false);
    // The table search without a key needs all the parts. It fails as a whole and does not return
    // the rows of the partitions that still run.
    EXPECT_TRUE(all.scan("\"kiwi\"", nullptr, nullptr).empty());
    EXPECT_EQ(all.openState.substr(0, 5), sqlstateOf(184)) << all.openState;
    all.finish();

    // The world is shared with the other tests of this group, which need the service running
    // again.
    ASSERT_TRUE(world->startService(1));
    const auto again = statement<decltype(&TvxTextSearchSF_C1), int32_t>(&TvxTextSearchSF_C1,
                                                                         {{keyOn(1).c_str(), "\"kiwi\""}});
    // Only the indicator is checked, because whether this key's document holds "kiwi" depends on
    // which key the partition got.
    EXPECT_EQ(again[0].second, kNotNull);
}

}  // namespace
