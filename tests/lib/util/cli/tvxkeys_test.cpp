// Key descriptions and key value lists: the conditions, argument lists and
// trigger comparisons composed from described keys, text for text, and the
// same texts run on the kit (a log-like delete up to a key, a select by a
// key, the packing function, a trigger's WHEN clause); result columns.
#include <cstring>

#include "lib/util/cli/tvxcli_identifier.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxkeys.h"

namespace {

using namespace utiltest;
using Rows = std::vector<std::vector<std::string>>;
using Op = TvxKeyDescription::TvxOperator;

constexpr Op kEqual = TvxKeyDescription::equal;
constexpr Op kLowerEqual = TvxKeyDescription::lowerEqual;

// A product error as the tests compare it: code, probe and the first trace
// datum ("" for none).
struct Refusal {
    int code;
    uint64_t probe;
    std::string datum;
    bool operator==(const Refusal&) const = default;
};

// Only the current entry and its first trace datum are taken, so earlier entries and later data do
// not affect a comparison. The null check is needed because building a std::string from a null
// pointer is undefined; as a result a missing datum and an empty one compare equal.
Refusal refusalOf(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    return {e.errorCode, e.functionId, e.traceFirst != nullptr ? e.traceFirst->text : ""};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal; without it a failed comparison would print the raw bytes of the struct. The probe is
// printed in hex to match the constants in the tests, and the stream is set back to decimal for
// whatever is printed next.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.code << " probe " << std::hex << r.probe << std::dec << " datum \"" << r.datum << "\"";
}

// Pads to two digits: position 1 gives PK01, 9 gives PK09 and 10 gives PK10. The expected texts
// and the columns of the LOG table rely on these names.
std::string internalName(size_t position) {
    return (position < 10 ? "PK0" : "PK") + std::to_string(position);
}

// A negative length marks a null value. The length, not a terminator, ends the string, because
// packed keys contain zero bytes.
std::string bytes(const void* data, int length) {
    return length < 0 ? "NULL" : std::string(static_cast<const char*>(data), static_cast<size_t>(length));
}

// One piece of a packed key: a 2-byte little-endian length and the bytes.
std::string piece(const std::string& value) {
    // The length has to fit 16 bits; a longer value would be given a wrapped prefix. Eight
    // characters get the prefix bytes 08 00.
    const auto n = static_cast<uint16_t>(value.size());
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)} + value;
}

// An INTEGER column enters the packed key widened to eight bytes, lowest byte first: 7 becomes 08
// 00 for the length and then 07 followed by seven zero bytes. The cast to unsigned makes the
// shifts plain bit moves for negative numbers too, so -1 gives eight FF bytes.
std::string packedInteger(int64_t v) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
    return piece(out);
}

// The column lists' values, in view.
template <class List>
struct ValuesOf : List {
    using List::List;
    // Returns the list itself and not a copy, so a test that sets a value through it changes what
    // the key list binds. The this-> is required because List is a template parameter and its
    // members are not found by plain name lookup.
    const std::list<TvxCLIDataType*>& values() const { return this->ivValues.getDataTypes(); }
};

// Gives each test an ORDERS table whose columns cover the cases the composed texts distinguish:
// plain numbers, a distinct type over CHAR(8), varying character and graphic strings, and a column
// name that itself contains a quote.
class Keys : public UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the check is
        // needed here to keep the statements below from running on a setup that did not succeed.
        if (HasFatalFailure()) return;
        // The distinct type has to exist before the table, since the column CODE is declared with
        // it.
        run("CREATE DISTINCT TYPE {S}.CODE8 AS CHAR(8) WITH COMPARISONS");
        run("CREATE TABLE {S}.ORDERS (ORDERNO INTEGER NOT NULL, LINE SMALLINT NOT NULL, SEQ INTEGER NOT "
            "NULL, "
            "CODE {S}.CODE8, REF VARCHAR(20), GREF VARGRAPHIC(10), LREF LONG VARCHAR, BODY VARCHAR(100), "
            "\"Q\"\"T\" INTEGER)");
    }

    // Adds the columns (names as the host has them) with internal names
    // PK01, ... and describes them from a select of the table.
    void describeKey(TvxKeyDescription& key, const std::vector<std::string>& columns,
                     const std::string& table = "ORDERS") {
        // Works in two steps that must keep this order: every column is added first, then one
        // select over the same columns, in the same order, supplies their types. The ASSERTs leave
        // only this helper, so a caller goes on after a failure here.
        TvxError error;
        std::string list;
        for (size_t i = 0; i < columns.size(); ++i) {
            ASSERT_EQ(key.add(new TvxPrimaryKeyColumnDescription(columns[i], internalName(i + 1)), error),
                      0u);
            list += (i == 0 ? "" : ",") + tvxcli::delimitedIdentifier(columns[i]);
        }
        TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT " + list + " FROM {S}." + table), error);
        // Result columns count from 1. An entry without a column description takes up no result
        // column: the test with such an entry in front still describes ORDERNO from the first and
        // only column of the select.
        int position = 1;
        ASSERT_EQ(key.determineTypeInfos(select, position, error), 0u) << describe(error);
    }

    Rows rows(const std::string& text) { return query(sqlIn(text)); }
};

TEST_F(Keys, ConditionsAndArgumentListsAreComposedColumnByColumn) {
    struct Case {
        std::vector<std::string> columns;
        Op op;
        bool internal;
        const char* condition;
    };
    // A lower-or-equal condition over several columns is lexicographic. For the key (2, 1) it
    // accepts ORDERNO below 2, or ORDERNO equal to 2 with LINE up to 1. Each column but the last
    // appears twice, so two columns need three markers and three columns need five, and whoever
    // binds the key has to follow that count. A distinct type is compared through its source type,
    // with a cast on both the column and the marker.
    const Case cases[] = {
        {{"ORDERNO"}, kEqual, false, R"("ORDERNO"=?)"},
        {{"ORDERNO", "LINE"}, kEqual, false, R"("ORDERNO"=? AND "LINE"=?)"},
        {{"ORDERNO", "LINE"}, kEqual, true, R"("PK01"=? AND "PK02"=?)"},
        {{"ORDERNO"}, kLowerEqual, false, R"("ORDERNO"<=?)"},
        {{"ORDERNO", "LINE"}, kLowerEqual, false, R"("ORDERNO"<? OR "ORDERNO"=? AND ("LINE"<=?))"},
        {{"ORDERNO", "LINE"}, kLowerEqual, true, R"("PK01"<? OR "PK01"=? AND ("PK02"<=?))"},
        {{"ORDERNO", "LINE", "SEQ"},
         kLowerEqual,
         false,
         R"("ORDERNO"<? OR "ORDERNO"=? AND ("LINE"<? OR "LINE"=? AND ("SEQ"<=?)))"},
        {{"CODE"}, kEqual, false, R"(CAST ("CODE" AS CHAR(8))=CAST(? AS CHAR(8)))"},
        {{"CODE", "LINE"},
         kLowerEqual,
         false,
         R"(CAST ("CODE" AS CHAR(8))<CAST(? AS CHAR(8)) OR CAST ("CODE" AS CHAR(8))=CAST(? AS CHAR(8)) AND ("LINE"<=?))"},
        // A name of the catalog is a delimited identifier whatever it holds.
        {{"Q\"T", "LINE"}, kEqual, false, R"("Q""T"=? AND "LINE"=?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        TvxPrimaryKeyDescription key;
        describeKey(key, c.columns);
        TvxError error;
        // The preset text shows that the method replaces the string instead of appending to it.
        std::string condition = "left over";
        ASSERT_EQ(key.getComparisionCondition(c.op, c.internal, condition, error), 0u) << describe(error);
        EXPECT_EQ(condition, c.condition);
        // The server takes every text over the table's own names.
        if (!c.internal) {
            // The statement is constructed but neither bound nor executed, which is enough for a
            // rejected text to show up in the error object. Conditions over internal names are
            // left out because ORDERS has no columns PK01 and PK02.
            TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT 1 FROM {S}.ORDERS WHERE " + condition), error);
            EXPECT_TRUE(holdsNoError(error)) << describe(error);
        }
    }

    struct Arguments {
        std::vector<std::string> columns;
        bool internal;
        const char* list;
    };
    // The comparison is exact down to the blanks: the piece for a distinct type begins with a
    // space, which therefore stands after the comma or, with CODE alone, at the very start of the
    // list.
    for (const Arguments& a : {Arguments{{"ORDERNO", "LINE"}, false, R"("ORDERNO","LINE")"},
                               Arguments{{"ORDERNO", "LINE"}, true, R"("PK01","PK02")"},
                               Arguments{{"ORDERNO", "CODE"}, false, R"("ORDERNO", CAST("CODE" AS CHAR(8)))"},
                               Arguments{{"CODE"}, true, R"( CAST("PK01" AS CHAR(8)))"}}) {
        TvxPrimaryKeyDescription key;
        describeKey(key, a.columns);
        TvxError error;
        std::string list = "left over";
        ASSERT_EQ(key.getParametersForTVX_ENCODE(a.internal, list, error), 0u) << describe(error);
        EXPECT_EQ(list, a.list);
    }

    // A view key names its expressions as the host describes them.
    run("CREATE VIEW {S}.V AS SELECT ORDERNO AS NR, LINE FROM {S}.ORDERS");
    // The description is created with the internal name only. The name NR becomes known through
    // determineTypeInfos, so the condition over described names depends on that call.
    TvxViewKeyDescription view;
    TvxError error;
    ASSERT_EQ(view.add(new TvxViewKeyColumnDescription("PK01"), error), 0u);
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT NR FROM {S}.V"), error);
    int position = 1;
    ASSERT_EQ(view.determineTypeInfos(select, position, error), 0u) << describe(error);
    std::string described, internal;
    ASSERT_EQ(view.getComparisionCondition(kEqual, false, described, error), 0u);
    ASSERT_EQ(view.getComparisionCondition(kEqual, true, internal, error), 0u);
    EXPECT_EQ(described + " " + internal, R"("NR"=? "PK01"=?)");
}

TEST_F(Keys, OneOfManyKeysIsAnInListOfOneColumnOrEqualitiesJoinedByOr) {
    struct Case {
        std::vector<std::string> columns;
        const char* condition;
        const char* found; /* ORDERNO/LINE of the rows the keys select */
    };
    // The marker count is the number of keys times the number of columns, here three or six, and
    // the markers run key by key. With ORDERNO alone the key 2 finds both of its lines; with LINE
    // added, the row 2/2 drops out.
    const Case cases[] = {
        {{"ORDERNO"}, R"("ORDERNO" IN (?,?,?))", "2/1 2/2 3/1 "},
        {{"CODE"},
         R"(CAST ("CODE" AS CHAR(8)) IN (CAST(? AS CHAR(8)),CAST(? AS CHAR(8)),CAST(? AS CHAR(8))))",
         "2/1 3/1 "},
        {{"ORDERNO", "LINE"},
         R"(("ORDERNO"=? AND "LINE"=?) OR ("ORDERNO"=? AND "LINE"=?) OR ("ORDERNO"=? AND "LINE"=?))",
         "2/1 3/1 "},
    };
    run("INSERT INTO {S}.ORDERS (ORDERNO, LINE, SEQ, CODE) VALUES (1, 1, 1, 'A'), (2, 1, 1, 'B'), "
        "(2, 2, 1, 'C'), (3, 1, 1, 'D')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        TvxPrimaryKeyDescription key;
        describeKey(key, c.columns);
        TvxError error;
        std::string condition = "left over";
        ASSERT_EQ(key.getOneOfCondition(3, false, condition, error), 0u) << describe(error);
        EXPECT_EQ(condition, c.condition);
        // Bound key by key: (2, 1) or code B, (3, 1) or code D, and a null
        // key, which matches nothing.
        TvxCLISelectRowFetch select(
            *conn_, sqlIn("SELECT ORDERNO, LINE FROM {S}.ORDERS WHERE " + condition + " ORDER BY 1, 2"),
            error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        // Parameters bound through the call level interface are read at execute time, so the key
        // lists have to live until then. Holding them by pointer also keeps each list at its
        // address while the vector grows.
        std::vector<std::unique_ptr<ValuesOf<TvxKeyColumns>>> keys;
        const char* codes[] = {"B", "D", ""};
        for (int i = 0; i < 3; ++i) {
            keys.push_back(std::make_unique<ValuesOf<TvxKeyColumns>>(&key, *conn_, error));
            auto value = keys.back()->values().begin();
            const int32_t number = i == 0 ? 2 : 3;
            const int16_t line = 1;
            if (c.columns[0] == "CODE")
                (*value)->setRawValue(codes[i], 1, error);
            else
                (*value)->setRawValue(&number, sizeof number, error);
            if (c.columns.size() > 1) (*std::next(value))->setRawValue(&line, sizeof line, error);
            if (i == 2) keys.back()->setToNull();
            ASSERT_EQ(keys.back()->bindAsInputParameter(select, error), 0u) << describe(error);
        }
        TvxCLIInteger order(error);
        TvxCLIInteger line(error);
        // No column number is passed, so the order of these two calls has to follow the select
        // list, ORDERNO before LINE.
        ASSERT_EQ(order.bindOutputColumn(&select, error), 0u);
        ASSERT_EQ(line.bindOutputColumn(&select, error), 0u);
        ASSERT_EQ(select.execute(error), 0u) << describe(error);
        std::string found;
        // A failing fetch ends the loop just like the end of the rows; it would still be noticed,
        // because the text found would then be too short. Each row adds a trailing blank, hence
        // the blank at the end of the expected strings.
        for (bool end = false; select.fetch(&end, error) == 0 && !end;)
            found += std::to_string(order.getValue()) + "/" + std::to_string(line.getValue()) + " ";
        EXPECT_EQ(found, c.found);
    }

    TvxPrimaryKeyDescription key;
    describeKey(key, {"ORDERNO"});
    TvxError refused;
    std::string text;
    // A count of zero is refused although the column is described, since an IN list needs at least
    // one element. This differs from an empty description, which gives an empty text and succeeds.
    EXPECT_EQ(key.getOneOfCondition(0, false, text, refused), 1u);
    EXPECT_EQ(refusalOf(refused).code, 103);
    EXPECT_EQ(refusalOf(refused).probe, 0x1B00016Eu);
}

TEST_F(Keys, TriggerComparisonsCompareTheLengthsOfVaryingCharacterKeysOnly) {
    struct Case {
        std::vector<std::string> columns;
        const char* condition;
    };
    // Equality alone can miss a change where the comparison pads the shorter string with blanks:
    // 'r' and 'r ' would then be equal, while their lengths 1 and 2 differ. The added LENGTH
    // comparison catches this for REF and LREF; the graphic GREF and the distinct type over
    // CHAR(8) get none.
    const Case cases[] = {
        {{"ORDERNO"}, R"(N."ORDERNO"=O."ORDERNO")"},
        {{"ORDERNO", "LINE"}, R"(N."ORDERNO"=O."ORDERNO" AND N."LINE"=O."LINE")"},
        {{"ORDERNO", "REF"},
         R"(N."ORDERNO"=O."ORDERNO" AND N."REF"=O."REF" AND LENGTH(N."REF")=LENGTH(O."REF"))"},
        {{"CODE"}, R"( CAST(N."CODE" AS CHAR(8))= CAST(O."CODE" AS CHAR(8)))"},
        {{"ORDERNO", "CODE"},
         R"(N."ORDERNO"=O."ORDERNO" AND  CAST(N."CODE" AS CHAR(8))= CAST(O."CODE" AS CHAR(8)))"},
        {{"GREF"}, R"(N."GREF"=O."GREF")"},
        {{"LREF"}, R"(N."LREF"=O."LREF" AND LENGTH(N."LREF")=LENGTH(O."LREF"))"},
    };
    for (const Case& c : cases) {
        TvxPrimaryKeyDescription key;
        describeKey(key, c.columns);
        TvxError error;
        std::string condition = "left over";
        ASSERT_EQ(key.getTriggerComparisionCondition("N.", "O.", condition, error), 0u) << describe(error);
        EXPECT_EQ(condition, c.condition);
    }
    // The prefixes go in as they are, the described names always.
    TvxPrimaryKeyDescription key;
    describeKey(key, {"SEQ"});
    TvxError error;
    std::string condition;
    ASSERT_EQ(key.getTriggerComparisionCondition("NEWROW", "", condition, error), 0u);
    EXPECT_EQ(condition, R"(NEWROW"SEQ"="SEQ")");
}

TEST_F(Keys, PendingIncompleteAndEmptyDescriptionsAndUnknownOperators) {
    // Nothing to compose: empty texts for every operator value.
    const TvxPrimaryKeyDescription none;
    // The range includes 0 and 3, which a described key refuses below. An empty description
    // succeeds with them as well, so emptiness takes precedence over the operator check.
    for (int op = 0; op <= 3; ++op) {
        TvxError error;
        std::string text = "left over";
        EXPECT_EQ(none.getComparisionCondition(static_cast<Op>(op), false, text, error), 0u);
        EXPECT_EQ(text, "");
    }
    TvxError error;
    std::string text = "left over";
    EXPECT_EQ(none.getParametersForTVX_ENCODE(true, text, error), 0u);
    EXPECT_EQ(text, "");
    text = "left over";
    EXPECT_EQ(none.getTriggerComparisionCondition("N.", "O.", text, error), 0u);
    EXPECT_EQ(text, "");
    text = "left over";
    EXPECT_EQ(none.getOneOfCondition(2, false, text, error), 0u);
    EXPECT_EQ(text, "");

    TvxPrimaryKeyDescription key;
    describeKey(key, {"ORDERNO", "LINE"});
    for (int op : {0, 3}) {
        TvxError refused;
        EXPECT_EQ(key.getComparisionCondition(static_cast<Op>(op), false, text, refused), 1u);
        EXPECT_EQ(refusalOf(refused), (Refusal{103, 0x1B00016B, std::to_string(op)}));
        EXPECT_EQ(text, "");
    }

    // A column added after the describing: pending, refused with its state.
    ASSERT_EQ(key.add(new TvxPrimaryKeyColumnDescription("SEQ", "PK03"), error), 0u);
    const std::function<unsigned(TvxError&)> builders[] = {
        [&](TvxError& e) { return key.getComparisionCondition(kEqual, false, text, e); },
        [&](TvxError& e) { return key.getParametersForTVX_ENCODE(false, text, e); },
        [&](TvxError& e) { return key.getTriggerComparisionCondition("N.", "O.", text, e); },
        [&](TvxError& e) { return key.getOneOfCondition(2, false, text, e); },
    };
    // Runs parallel to the builders above: each composing method reports its own probe, so the two
    // arrays have to stay in the same order.
    const uint64_t probes[] = {0x1B00016B, 0x1B00016C, 0x1B00016D, 0x1B00016E};
    for (size_t i = 0; i < std::size(builders); ++i) {
        TvxError refused;
        // Refilled before each call, so the check for an empty text proves that a refused call
        // clears its output and leaves no half-composed condition behind.
        text = "left over";
        EXPECT_EQ(builders[i](refused), 1u);
        EXPECT_EQ(refusalOf(refused), (Refusal{103, probes[i], "0"}));
        EXPECT_EQ(text, "");
    }

    // An entry without a column description: refused by the conditions,
    // left out of the argument list.
    TvxPrimaryKeyDescription holed;
    // Adding a null entry succeeds; the gap is only noticed when a text is composed. The trace
    // datum is then empty, in contrast to the "0" of a column that is present but not described.
    ASSERT_EQ(holed.add(nullptr, error), 0u);
    describeKey(holed, {"ORDERNO"});
    TvxError refused;
    EXPECT_EQ(holed.getComparisionCondition(kEqual, false, text, refused), 1u);
    EXPECT_EQ(refusalOf(refused), (Refusal{103, 0x1B00016B, ""}));
    refused.reset();
    EXPECT_EQ(holed.getTriggerComparisionCondition("N.", "O.", text, refused), 1u);
    EXPECT_EQ(refusalOf(refused), (Refusal{103, 0x1B00016D, ""}));
    ASSERT_EQ(holed.getParametersForTVX_ENCODE(false, text, error), 0u);
    EXPECT_EQ(text, R"("ORDERNO")");
}

TEST_F(Keys, ALowerEqualDeleteRemovesTheLogRowsUpToTheBoundKey) {
    run("CREATE TABLE {S}.LOG (STAMP INTEGER NOT NULL, PK01 INTEGER, PK02 SMALLINT)");
    // With the key (2, 1) and the stamp limit 3, the rows (1, 9), (2, 0) and (2, 1) go. (2, 2) and
    // (3, 0) lie above the key, the two rows with a NULL compare as unknown, and the row stamped 5
    // fails the log's own condition, which leaves five rows.
    run("INSERT INTO {S}.LOG VALUES (1, 1, 9), (1, 2, 0), (1, 2, 1), (1, 2, 2), (1, 3, 0), (1, 2, NULL), "
        "(1, NULL, 0), (5, 1, 1)");
    run("INSERT INTO {S}.ORDERS (ORDERNO, LINE, SEQ) VALUES (2, 1, 1)");
    TvxPrimaryKeyDescription description;
    describeKey(description, {"ORDERNO", "LINE"});
    TvxError error;
    // The same value objects serve twice: the fetch below fills them as output columns, and the
    // delete then reads them as input parameters. The fetch therefore has to succeed before the
    // delete is executed.
    TvxPrimaryKey key(&description, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    TvxCLISelectRowFetch read(*conn_, sqlIn("SELECT ORDERNO, LINE FROM {S}.ORDERS"), error);
    bool end = true;
    ASSERT_TRUE(key.bindColumns(read, error) == 0 && read.execute(error) == 0 &&
                read.fetch(&end, error) == 0 && !end)
        << describe(error);

    // The log's own condition first, its marker bound before the key's.
    std::string condition;
    ASSERT_EQ(description.getComparisionCondition(kLowerEqual, true, condition, error), 0u);
    // The parentheses are needed because AND binds tighter than OR: without them the branch for an
    // equal first column would ignore the stamp.
    TvxCLIOtherStmt remove(*conn_, sqlIn("DELETE FROM {S}.LOG WHERE STAMP<=? AND (" + condition + ")"),
                           error);
    TvxCLIInteger stamp(error);
    stamp.setValue(3, error);
    // The binding order is the marker order: the stamp takes the first marker, then the key fills
    // three more, ORDERNO twice and LINE once.
    ASSERT_TRUE(stamp.bindInputParm(&remove, error) == 0 &&
                key.bindInputParmsLowerEqual(remove, error) == 0 && remove.execute(error) == 0)
        << describe(error);
    int count = 0;
    ASSERT_EQ(remove.getRowCount(count, error), 0u);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(conn_->commit(error), 0u);
    // A NULL in the key satisfies nothing.
    EXPECT_EQ(rows("SELECT STAMP, PK01, PK02 FROM {S}.LOG ORDER BY STAMP, PK01, PK02"),
              (Rows{{"1", "2", "2"}, {"1", "2", "-"}, {"1", "3", "0"}, {"1", "-", "0"}, {"5", "1", "1"}}));
}

TEST_F(Keys, AKeyFetchedWithItsPackedKeySelectsItsRowAgain) {
    // The second and third row each differ from the first in just one key column, so a condition
    // that lost either column would find two rows instead of one.
    run("INSERT INTO {S}.ORDERS (ORDERNO, LINE, SEQ, CODE) VALUES (7, 1, 1, 'AB'), (7, 1, 2, 'AC'), "
        "(8, 1, 3, 'AB')");
    TvxPrimaryKeyDescription description;
    describeKey(description, {"ORDERNO", "CODE"});
    std::string arguments, condition;
    TvxError error;
    ASSERT_EQ(description.getParametersForTVX_ENCODE(false, arguments, error), 0u);
    ASSERT_EQ(description.getComparisionCondition(kEqual, false, condition, error), 0u);

    ValuesOf<TvxPrimaryKey> key(&description, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(Fields::columnSize(key.ivPackedKey), 4096u);
    TvxCLISelectRowFetch read(*conn_,
                              sqlIn("SELECT \"ORDERNO\",\"CODE\",SYSTARQ.PACK_TEXT_KEY(" + arguments +
                                    ") FROM {S}.ORDERS WHERE SEQ = 1"),
                              error);
    bool end = true;
    // The packed key is bound after the key's columns because its expression stands last in the
    // select list. Since end starts as true, a fetch that did not set it would fail the check.
    ASSERT_TRUE(key.bindColumns(read, error) == 0 && key.ivPackedKey.bindOutputColumn(&read, error) == 0 &&
                read.execute(error) == 0 && read.fetch(&end, error) == 0 && !end)
        << describe(error);
    void* data = nullptr;
    int length = -1;
    ASSERT_TRUE(key.ivPackedKey.getRawValue(&data, &length));
    // CODE is CHAR(8), so 'AB' is packed with its six padding blanks. The whole key is 20 bytes: 2
    // + 8 for the number and 2 + 8 for the code.
    EXPECT_EQ(bytes(data, length), packedInteger(7) + piece("AB      "));

    // The key's values select its row and no other.
    TvxCLIInteger seq(error);
    TvxCLISelectRowFetch find(*conn_, sqlIn("SELECT SEQ FROM {S}.ORDERS WHERE " + condition), error);
    ASSERT_TRUE(seq.bindOutputColumn(&find, error) == 0 && key.bindAsInputParameter(find, error) == 0 &&
                find.execute(error) == 0 && find.fetch(&end, error) == 0 && !end)
        << describe(error);
    EXPECT_EQ(seq.getValue(), 1);
    ASSERT_EQ(find.fetch(&end, error), 0u);
    EXPECT_TRUE(end);

    // An assignment takes the values and the packed key; to itself nothing.
    ValuesOf<TvxPrimaryKey> copy(&description, *conn_, error);
    copy = key;
    // Through the base reference this runs the assignment of TvxPrimaryKey with the same object on
    // both sides; the checks below show that neither the values nor the packed key are lost by it.
    TvxPrimaryKey& target = copy;
    target = copy;
    ASSERT_TRUE(copy.ivPackedKey.getRawValue(&data, &length));
    EXPECT_EQ(bytes(data, length), packedInteger(7) + piece("AB      "));
    ASSERT_EQ(copy.values().size(), 2u);
    // The cast relies on the order of the description: ORDERNO was added first and is an INTEGER,
    // so the first value is a TvxCLIInteger.
    EXPECT_EQ(static_cast<TvxCLIInteger*>(copy.values().front())->getValue(), 7);
}

TEST_F(Keys, ATriggerComparisonStandsInTheWhenClauseOfAnUpdateTrigger) {
    run("CREATE TABLE {S}.TLOG (PK01 INTEGER)");
    run("INSERT INTO {S}.ORDERS (ORDERNO, LINE, SEQ, CODE, REF) VALUES (7, 1, 1, 'AB', 'r')");
    TvxPrimaryKeyDescription description;
    describeKey(description, {"CODE", "ORDERNO", "REF"});
    std::string same;
    TvxError error;
    ASSERT_EQ(description.getTriggerComparisionCondition("N.", "O.", same, error), 0u);
    // The correlation names O and N have to match the prefixes passed when the condition was
    // composed, and TLOG has to exist before the trigger that inserts into it.
    run("CREATE TRIGGER {S}.SAMEKEY AFTER UPDATE OF \"BODY\" ON {S}.ORDERS REFERENCING OLD AS O NEW AS N FOR "
        "EACH "
        "ROW MODE XDQSQL WHEN (" +
        same + ") BEGIN ATOMIC INSERT INTO {S}.TLOG (PK01) VALUES (N.\"ORDERNO\"); END");
    // Every update sets BODY, so only the WHEN clause decides. The first leaves the key alone and
    // logs a 7, the second changes REF and the third CODE, so neither logs, and the fourth, with
    // the key settled at its new values, logs the second 7.
    run("UPDATE {S}.ORDERS SET BODY = 'a'");
    run("UPDATE {S}.ORDERS SET BODY = 'b', REF = 'r2'");
    run("UPDATE {S}.ORDERS SET BODY = 'c', CODE = 'AC'");
    run("UPDATE {S}.ORDERS SET BODY = 'd'");
    EXPECT_EQ(rows("SELECT PK01 FROM {S}.TLOG"), (Rows{{"7"}, {"7"}}));
}

TEST_F(Keys, ValueListsAreMadeFromTheirDescriptionsOnly) {
    TvxError error;
    // A constructor cannot return a code, so a missing description is reported through the error
    // object, and what remains is an object with an empty value list. Callers have to look at the
    // error before they use the list.
    const ValuesOf<TvxPrimaryKey> primary(nullptr, *conn_, error);
    EXPECT_EQ(refusalOf(error), (Refusal{103, 0x1B000110, ""}));
    EXPECT_TRUE(primary.values().empty());
    error.reset();
    const ValuesOf<TvxViewKey> view(nullptr, *conn_, error);
    EXPECT_EQ(refusalOf(error), (Refusal{103, 0x1B000110, ""}));
    error.reset();
    const ValuesOf<TvxResultColumns> none(nullptr, *conn_, error);
    EXPECT_EQ(refusalOf(error), (Refusal{103, 0x1B00003A, ""}));

    error.reset();
    TvxResultTableDescription results;
    for (const char* expression : {"REF", "ORDERNO", "SEQ + 1 AS NEXT"})
        ASSERT_EQ(results.add(new TvxResultColumnDescription(expression), error), 0u);
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT REF, ORDERNO, SEQ + 1 AS NEXT FROM {S}.ORDERS"), error);
    int position = 1;
    ASSERT_EQ(results.determineTypeInfos(select, position, error), 0u) << describe(error);
    const ValuesOf<TvxResultColumns> columns(&results, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    std::vector<int16_t> types;
    // The values follow the order in which the columns were added, and their types come from the
    // described select: the expression SEQ + 1 is an INTEGER like the column it is built on.
    for (const TvxCLIDataType* v : columns.values()) types.push_back(Fields::sqlType(*v));
    EXPECT_EQ(types, (std::vector<int16_t>{SQL_VARCHAR, SQL_INTEGER, SQL_INTEGER}));
}

}  // namespace
