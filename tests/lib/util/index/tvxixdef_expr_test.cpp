// The expression lists of a new definition as the bytes of EXPRESSIONLISTS
// and EXPRESSIONNUMBERS, decoding what a row holds, and the order the list
// setters demand. No statement runs: the connection only names the server.
#include <string>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using ixtest::bytesOf;
using ixtest::Definition;
using ixtest::NewIndex;
using ixtest::setBytes;
using utiltest::describe;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;

// Appending one char at a time keeps zero bytes, at which a string made from a plain literal would
// end.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// def_ is a new definition that has no row. The tests set its lists through the setters and encode
// them into the two columns, while decode puts raw bytes into the columns of a second definition,
// so each direction can be checked alone.
class Lists : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        def_ = std::make_unique<Definition>(NewIndex{}, *conn_, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
    }
    void TearDown() override {
        // The definition was made with conn_, so it goes before the base class tears down.
        def_.reset();
        UtilDb::TearDown();
    }
    // The four lists set through the setters, the cache first.
    void setLists(const std::string& a, int na, const std::string& s, int ns, const std::string& r, int nr,
                  const std::string& v, int nv) {
        TvxError error;
        // setViewKeyColumns refuses a table type other than V, and both it and setInitialSortOrder
        // refuse to run before setCacheColumns.
        def_->TABLETYPE.setValue("V", 1, error);
        ASSERT_EQ(def_->setAttributes(a, na, error), 0u) << describe(error);
        ASSERT_EQ(def_->setCacheColumns(r, nr, error), 0u) << describe(error);
        ASSERT_EQ(def_->setInitialSortOrder(s, ns, error), 0u) << describe(error);
        ASSERT_EQ(def_->setViewKeyColumns(v, nv, error), 0u) << describe(error);
    }
    // Decodes the two values into a fresh record's lists.
    struct Decoded {
        unsigned rc;
        std::vector<std::string> texts;
        std::vector<int> counts;
    };
    // The bytes go straight into the columns, past the checks of the setters, so that inconsistent
    // values can be decoded too. A null numbers pointer stands for an SQL NULL, which is not the
    // same as an empty value.
    Decoded decode(const std::string& lists, const std::string* numbers, TvxError& error) {
        Definition d(NewIndex{}, *conn_, error);
        setBytes(d.EXPRESSIONLISTS, lists);
        if (numbers == nullptr)
            d.EXPRESSIONNUMBERS.setToNull();
        else
            setBytes(d.EXPRESSIONNUMBERS, *numbers);
        Decoded out;
        out.rc = d.decodeExpressions(error);
        // Texts and counts are listed as A, S, R, V, the order of the encoded parts, and not in
        // the order the setters are called.
        out.texts = {d.getAttributeExpressions(), d.getInitialSortOrder(), d.getResultTableExpressions(),
                     d.ivViewKeyColumns};
        out.counts = {d.ivAttributeExpressionsCount, d.ivInitialSortOrderCount,
                      d.ivResultTableExpressionsCount, d.ivViewKeyColumnsCount};
        return out;
    }

    std::unique_ptr<Definition> def_;
};

TEST_F(Lists, EncodingWritesThePartsInTheOrderASRVAndTheCountsBigEndian) {
    struct Case {
        const char* what;
        std::string a, s, r, v;
        int na, ns, nr, nv;
        std::string lists, numbers;
    };
    // A text is framed by its letter with 0'0 before and 0'1 after it; an empty text writes no
    // delimiters at all. Each count takes two bytes, high byte first: 258 is 0x0102 and gives 1,
    // 2, and 65534 is 0xFFFE and gives 0xFF, 0xFE.
    const std::vector<Case> cases = {
        {"all empty", "", "", "", "", 0, 0, 0, 0, "", bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"only the result table", "", "", "\"A\",B", "", 0, 0, 2, 0, "R0'0\"A\",BR0'1",
         bytes({0, 0, 0, 0, 0, 2, 0, 0})},
        // A count without its text is stored all the same.
        {"count without text", "", "", "", "", 3, 0, 0, 0, "", bytes({0, 3, 0, 0, 0, 0, 0, 0})},
        {"all four", "a", "s", "r", "v", 1, 258, 65534, 4, "A0'0aA0'1S0'0sS0'1R0'0rR0'1V0'0vV0'1",
         bytes({0, 1, 1, 2, 0xFF, 0xFE, 0, 4})},
    };
    for (const Case& c : cases) {
        TvxError error;
        // A new definition for each case, so that no list or cache setting of the case before
        // remains.
        def_ = std::make_unique<Definition>(NewIndex{}, *conn_, error);
        setLists(c.a, c.na, c.s, c.ns, c.r, c.nr, c.v, c.nv);
        ASSERT_EQ(def_->encodeExpressions(error), 0u) << c.what << ": " << describe(error);
        EXPECT_EQ(bytesOf(def_->EXPRESSIONLISTS), c.lists) << c.what;
        EXPECT_EQ(bytesOf(def_->EXPRESSIONNUMBERS), c.numbers) << c.what;
        // And back.
        const Decoded d = decode(c.lists, &c.numbers, error);
        EXPECT_EQ(d.rc, 0u) << c.what;
        EXPECT_EQ(d.texts, (std::vector<std::string>{c.a, c.s, c.r, c.v})) << c.what;
        EXPECT_EQ(d.counts, (std::vector<int>{c.na, c.ns, c.nr, c.nv})) << c.what;
    }
    // def_ still holds the last case: four parts of 4 + 1 + 4 bytes.
    EXPECT_EQ(bytesOf(def_->EXPRESSIONLISTS).size(), 36u);
}

TEST_F(Lists, ThirtyTwoKilobytesAreTheMostAndALongerTextLeavesTheCounts) {
    TvxError error;
    // 8 delimiter bytes around the text.
    def_->setAttributes(std::string(32760, 'x'), 1, error);
    // 32760 bytes of text and two delimiters of 4 bytes make 32768, the largest size accepted.
    ASSERT_EQ(def_->encodeExpressions(error), 0u) << describe(error);
    EXPECT_EQ(bytesOf(def_->EXPRESSIONLISTS).size(), 32768u);
    EXPECT_EQ(bytesOf(def_->EXPRESSIONNUMBERS), bytes({0, 1, 0, 0, 0, 0, 0, 0}));

    def_ = std::make_unique<Definition>(NewIndex{}, *conn_, error);
    // The marker shows whether the counts are written. With 32761 bytes the lists need 32769,
    // encoding fails, and the new count 2 does not reach EXPRESSIONNUMBERS.
    setBytes(def_->EXPRESSIONNUMBERS, "previous");
    def_->setAttributes(std::string(32761, 'x'), 2, error);
    EXPECT_EQ(def_->encodeExpressions(error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_EQ(bytesOf(def_->EXPRESSIONNUMBERS), "previous");
}

TEST_F(Lists, ACountOf65535FailsTheAssertionNamingTheSource) {
    TvxError error;
    // The setter accepts the count and only encoding asserts. The limit is exclusive: 65534 is the
    // largest count that can be encoded.
    def_->setAttributes("a", 65535, error);
    EXPECT_DEATH(def_->encodeExpressions(error), "ivAttributeExpressionsCount < USHRT_MAX.*MODULE: tvxixdef");
    // The death test ran in a child process, so def_ is still usable here. The attribute count
    // must return to a valid value, or its assertion would fire before the one on the cache
    // columns.
    def_->setAttributes("a", 1, error);
    ASSERT_EQ(def_->setCacheColumns("r", 65535, error), 0u);
    EXPECT_DEATH(def_->encodeExpressions(error), "ivResultTableExpressionsCount < USHRT_MAX");
}

TEST_F(Lists, DecodingTakesTheTextBetweenTheFirstDelimitersOfEachList) {
    // Eight zero bytes are valid counts, so only the lists decide the outcome. Counts are not
    // compared with the texts: r is decoded although its count is 0.
    const std::string zero = bytes({0, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        const char* what;
        std::string lists;
        std::vector<std::string> texts;
    };
    // A list that lacks either delimiter reads as empty without an error, and the lists after it
    // are still found. Each list is looked up by its own letter, so the order of the parts does
    // not matter.
    for (const Case& c : {
             Case{"adjacent delimiters", "A0'0A0'1R0'0rR0'1", {"", "", "r", ""}},
             Case{"no end delimiter", "A0'0aS0'0sS0'1", {"", "s", "", ""}},
             Case{"no start delimiter", "aA0'1V0'0vV0'1", {"", "", "", "v"}},
             Case{"parts in another order", "V0'0vV0'1A0'0aA0'1", {"a", "", "", "v"}},
         }) {
        TvxError error;
        const Decoded d = decode(c.lists, &zero, error);
        EXPECT_EQ(d.rc, 0u) << c.what << ": " << describe(error);
        EXPECT_EQ(d.texts, c.texts) << c.what;
    }
}

TEST_F(Lists, AnEndBeforeItsStartAndCountsNotOfEightBytesAre238) {
    const std::string zero = bytes({0, 0, 0, 0, 0, 0, 0, 0});
    // The first count is 1 in both wrong lengths, so a partly read value would show up as a count
    // other than 0.
    const std::string seven = bytes({0, 1, 0, 0, 0, 0, 0});
    const std::string nine = bytes({0, 1, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        const char* what;
        std::string lists;
        const std::string* numbers;
        uint64_t reason;
        const char* column;
    };
    // Reason 1 is for counts that are NULL or not eight bytes long, reason 2 for an end delimiter
    // ahead of its start. In the first case A is well formed and S is not.
    for (const Case& c : {
             Case{"end before start", "A0'0aA0'1S0'1sS0'0", &zero, 2, "EXPRESSIONLISTS"},
             Case{"seven bytes", "", &seven, 1, "EXPRESSIONNUMBERS"},
             Case{"nine bytes", "", &nine, 1, "EXPRESSIONNUMBERS"},
             Case{"NULL", "", nullptr, 1, "EXPRESSIONNUMBERS"},
         }) {
        TvxError error;
        const Decoded d = decode(c.lists, c.numbers, error);
        EXPECT_EQ(d.rc, 1u) << c.what;
        EXPECT_EQ(failureOf(error), (Failure{238, {"XDQEXT", "TTEXTINDEXES", c.column}})) << c.what;
        EXPECT_EQ(error.currentEntry().reason, c.reason) << c.what;
        // Nothing is read past a failure: counts of short bytes stay 0, and
        // the list before the inconsistent one is decoded, the rest not.
        EXPECT_EQ(d.counts, (std::vector<int>{0, 0, 0, 0})) << c.what;
        EXPECT_EQ(d.texts[0], c.reason == 2 ? "a" : "") << c.what;
    }
}

// All four lists share one byte string in which decoding searches for delimiters, so a setter has
// to refuse the delimiters of the other lists as well as its own.
TEST_F(Lists, ATextHoldingADelimiterIsRefused) {
    const std::vector<std::string> delimiters = {"A0'0", "A0'1", "S0'0", "S0'1",
                                                 "R0'0", "R0'1", "V0'0", "V0'1"};
    for (const std::string& delimiter : delimiters) {
        TvxError error;
        Definition d(NewIndex{}, *conn_, error);
        // With a view and cache columns in place the order checks pass, and a refusal can only
        // come from the delimiter in the text.
        d.TABLETYPE.setValue("V", 1, error);
        ASSERT_EQ(d.setCacheColumns("ok", 1, error), 0u);
        const std::string text = "\"C\"" + delimiter + "x";
        for (int setter = 0; setter < 4; ++setter) {
            TvxError refused;
            const unsigned rc = setter == 0   ? d.setAttributes(text, 1, refused)
                                : setter == 1 ? d.setCacheColumns(text, 1, refused)
                                : setter == 2 ? d.setInitialSortOrder(text, 1, refused)
                                              : d.setViewKeyColumns(text, 1, refused);
            EXPECT_EQ(rc, 1u) << delimiter << " " << setter;
            EXPECT_EQ(refused.currentEntry().errorCode, 103) << delimiter << " " << setter;
            EXPECT_EQ(refused.currentEntry().reason, 1u) << delimiter << " " << setter;
            // The first trace text names the delimiter found, which tells this 103 from other
            // refusals with the same code. The pointer is checked first because the next line
            // dereferences it.
            ASSERT_NE(refused.currentEntry().traceFirst, nullptr);
            EXPECT_STREQ(refused.currentEntry().traceFirst->text, delimiter.c_str());
        }
        // A refused setter leaves its list as it was: the cache columns keep ok, the other three
        // stay empty.
        EXPECT_EQ(d.getAttributeExpressions(), "");
        EXPECT_EQ(d.getResultTableExpressions(), "ok");
        EXPECT_EQ(d.getInitialSortOrder(), "");
        EXPECT_EQ(d.ivViewKeyColumns, "");
    }
}

TEST_F(Lists, SortOrderAndViewKeysNeedTheCacheAndViewKeysAView) {
    TvxError error;
    EXPECT_EQ(def_->setInitialSortOrder("\"C\"", 1, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    TvxError viewError;
    // Neither condition is met yet: there are no cache columns, and the table type has not been
    // set to V.
    EXPECT_EQ(def_->setViewKeyColumns("\"K\"", 1, viewError), 1u);
    EXPECT_EQ(viewError.currentEntry().errorCode, 103);

    TvxError ok;
    // Setting the cache columns also switches the cache on, as a temporary one with option 1, and
    // leaves its size limits and directory NULL.
    ASSERT_EQ(def_->setCacheColumns("\"R\"", 1, ok), 0u) << describe(ok);
    EXPECT_TRUE(def_->ivCacheable);
    EXPECT_TRUE(def_->ivCacheTemporary);
    EXPECT_EQ(def_->CACHEOPTION.getValue(), 1);
    EXPECT_TRUE(def_->CACHEMAXIMUM.isNull() && def_->CACHEFREE.isNull() && def_->CACHEDIRECTORY.isNull());
    ASSERT_EQ(def_->setInitialSortOrder("\"C\" DESC", 1, ok), 0u) << describe(ok);
    EXPECT_EQ(def_->getInitialSortOrder(), "\"C\" DESC");

    // The cache now exists, so only the type can cause the refusal. It is compared exactly: a
    // lower-case v and an empty value are no view.
    for (const char* type : {"T", "v", ""}) {
        TvxError refused;
        def_->TABLETYPE.setValue(type, static_cast<int>(std::strlen(type)), refused);
        EXPECT_EQ(def_->setViewKeyColumns("\"K\"", 1, refused), 1u) << type;
        EXPECT_EQ(refused.currentEntry().errorCode, 103) << type;
    }
    def_->TABLETYPE.setValue("V", 1, ok);
    ASSERT_EQ(def_->setViewKeyColumns("\"K\"", 1, ok), 0u) << describe(ok);
    EXPECT_EQ(def_->ivViewKeyColumns, "\"K\"");
}

}  // namespace
