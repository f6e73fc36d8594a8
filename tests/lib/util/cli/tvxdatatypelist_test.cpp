// Value lists and the value factory on the kit's database: binding in list
// order (and doubled for a lower-than-or-equal key condition, through its
// real markers), list assignment and its two-entry throw, and the factory's
// table with and without locators.
#include "tests/lib/error/tvxerror_test_util.h"
#include "tests/lib/util/cli/tvxcli_kit.h"

namespace {

using namespace utiltest;

// The buffers bound to parameter markers and result columns, by number.
struct Bound {
    // Pairs of marker or column number and buffer address, in call order. They are static because
    // the hooks capture nothing.
    static inline std::vector<std::pair<SQLUSMALLINT, const void*>> parameters, columns;
    // Clears what an earlier test or loop pass recorded, then puts both hooks in place. They pass
    // their calls on, so the binding really happens and the statements can be executed.
    static void install(Injection& injection) {
        parameters.clear();
        columns.clear();
        injection.table().SQLBindParameter =
            [](SQLHSTMT h, SQLUSMALLINT n, SQLSMALLINT io, SQLSMALLINT c, SQLSMALLINT t, SQLUINTEGER size,
               SQLSMALLINT digits, SQLPOINTER value, SQLINTEGER length, SQLINTEGER* indicator) -> SQLRETURN {
            // Recorded before the real call, so a bind that then fails is listed as well.
            parameters.emplace_back(n, value);
            return Injection::real().SQLBindParameter(h, n, io, c, t, size, digits, value, length, indicator);
        };
        injection.table().SQLBindCol = [](SQLHSTMT h, SQLUSMALLINT n, SQLSMALLINT c, SQLPOINTER value,
                                          SQLINTEGER length, SQLINTEGER* indicator) -> SQLRETURN {
            columns.emplace_back(n, value);
            return Injection::real().SQLBindCol(h, n, c, value, length, indicator);
        };
    }
};

// The address identifies a value in the recorded calls, where its name is not known.
const void* bufferOf(const TvxCLIDataType* value) { return Fields::buffer(*value); }

// Integers 1, 2, 3 ... as a list.
void fill(TvxCLIDataTypeList& list, std::vector<TvxCLIInteger*>& values, int count) {
    // The values are left NULL, as a test that needs contents sets them itself. An ASSERT that
    // fails in here ends this function but not the calling test.
    TvxError error;
    for (int i = 0; i < count; ++i) {
        auto* value = new TvxCLIInteger(error);
        ASSERT_EQ(list.add(value, error), 0u);
        // The same pointer goes into the list and into the vector, which gives the test typed
        // access to the entries.
        values.push_back(value);
    }
}

using ValueList = UtilDb;

TEST_F(ValueList, AnEmptyListBindsNothing) {
    Injection injection;
    // Installed before the statements are built, so that a bind made during their construction
    // would be seen too.
    Bound::install(injection);
    TvxError error;
    TvxCLIDataTypeList empty;
    TvxCLISelectRowFetch select(*conn_, "VALUES 1", error);
    // Only constructed, never executed, so the table is not created.
    TvxCLIOtherStmt other(*conn_, sqlIn("CREATE TABLE {S}.E (A INTEGER)"), error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(empty.bindOutputColumns(select, error), 0u);
    EXPECT_EQ(empty.bindInputParms(other, error), 0u);
    EXPECT_EQ(empty.bindInputParmsLowerEqual(other, error), 0u);
    EXPECT_TRUE(Bound::parameters.empty());
    EXPECT_TRUE(Bound::columns.empty());
}

TEST_F(ValueList, OutputColumnsAndParametersFollowTheListOrder) {
    TvxError error;
    TvxCLIDataTypeList list;
    std::vector<TvxCLIInteger*> v;
    // Gives three entries, so v[0] to v[2] stand for positions 1 to 3.
    fill(list, v, 3);
    Injection injection;
    Bound::install(injection);
    TvxCLISelectRowFetch select(*conn_, "VALUES (7, 8, 9)", error);
    // Binding comes before the fetch because the fetch writes straight into the bound buffers.
    ASSERT_EQ(list.bindOutputColumns(select, error), 0u) << describe(error);
    bool end = true;
    ASSERT_TRUE(select.execute(error) == 0 && select.fetch(&end, error) == 0 && !end) << describe(error);
    // Three different numbers show the order: a swapped pair of columns would give 8, 7, 9, for
    // example.
    EXPECT_EQ(std::vector<int>({v[0]->getValue(), v[1]->getValue(), v[2]->getValue()}),
              (std::vector<int>{7, 8, 9}));

    // This statement is only bound, never executed. The casts give the markers a type, which a
    // bare marker would lack.
    TvxCLISelectRowFetch echo(*conn_, "VALUES (CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS INTEGER))",
                              error);
    ASSERT_EQ(list.bindInputParms(echo, error), 0u) << describe(error);
    // Number and address are compared together, so a right number with the wrong value's buffer
    // fails.
    EXPECT_EQ(Bound::parameters, (std::vector<std::pair<SQLUSMALLINT, const void*>>{
                                     {1, bufferOf(v[0])}, {2, bufferOf(v[1])}, {3, bufferOf(v[2])}}));
}

// The markers of "key <= (a, b, c)": every column but the last once with
// "<" and once with "=", the last with "<=".
TEST_F(ValueList, ALowerEqualConditionGetsEveryValueButTheLastTwice) {
    run("CREATE TABLE {S}.K (A INTEGER, B INTEGER, C INTEGER)");
    // All combinations of 1 to 3 in three columns, 27 rows.
    ASSERT_TRUE(hosttest::admin("INSERT INTO " + pg_ +
                                ".k SELECT a, b, c FROM generate_series(1, 3) a, generate_series(1, 3) b, "
                                "generate_series(1, 3) c;"));
    // The nesting puts the markers of one column next to each other, so for three columns they
    // stand for a, a, b, b, c from left to right.
    const std::string condition[] = {"A <= ?", "A < ? OR (A = ? AND B <= ?)",
                                     "A < ? OR (A = ? AND (B < ? OR (B = ? AND C <= ?)))"};
    const int key[] = {2, 2, 1};
    // With A <= 2 there are 2 * 9 = 18 rows. For (2, 2) it is 9 rows with A = 1 and 2 * 3 = 6 with
    // A = 2, so 15. For (2, 2, 1) it is 9, then 3 with A = 2 and B = 1, then 1 with B = 2 and C =
    // 1, so 13.
    const int rowsUpTo[] = {18, 15, 13};  // rows whose (A), (A, B), (A, B, C) <= the key
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        TvxError error;
        TvxCLIDataTypeList list;
        std::vector<TvxCLIInteger*> v;
        fill(list, v, n);
        // The parameters are bound by address, but the contents have to be there by the time the
        // statement is executed.
        for (int i = 0; i < n; ++i) ASSERT_EQ(v[i]->setValue(key[i], error), 0u);
        TvxCLIInteger count(error);
        TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT COUNT(*) FROM {S}.K WHERE " + condition[n - 1]),
                                    error);
        ASSERT_EQ(count.bindOutputColumn(&select, error), 0u) << describe(error);
        // Made anew in each pass, so the records hold only the binds of the current condition. The
        // output column is already bound by then.
        Injection injection;
        Bound::install(injection);
        ASSERT_EQ(list.bindInputParmsLowerEqual(select, error), 0u) << describe(error);
        std::vector<std::pair<SQLUSMALLINT, const void*>> expected;
        for (int i = 0; i < n; ++i) {
            // The size before the insertion plus one is the next marker number. For n = 2 this
            // gives 1 and 2 for the first value and 3 for the second.
            expected.emplace_back(static_cast<SQLUSMALLINT>(expected.size() + 1), bufferOf(v[i]));
            // The last value is left out here because its column appears once, with "<=".
            if (i + 1 < n)
                expected.emplace_back(static_cast<SQLUSMALLINT>(expected.size() + 1), bufferOf(v[i]));
        }
        EXPECT_EQ(Bound::parameters, expected);  // a, a, b, b, c
        bool end = true;
        ASSERT_TRUE(select.execute(error) == 0 && select.fetch(&end, error) == 0 && !end) << describe(error);
        // The count checks the meaning as well as the calls: a value bound to the wrong marker
        // would in general select another number of rows.
        EXPECT_EQ(count.getValue(), rowsUpTo[n - 1]);
    }
}

// The thrown object's entries, oldest first.
std::vector<std::string> thrownBy(TvxCLIDataTypeList& target, const TvxCLIDataTypeList& source) {
    // An empty result means that nothing was thrown. Only TvxErrorThrowable is caught, so an
    // exception of another type still fails the test.
    try {
        target = source;
    } catch (const TvxErrorThrowable& thrown) {
        return tvxerrtest::shape(thrown.ivErrorInfo);
    }
    return {};
}

// A NULL value gives "<null>", which keeps it apart from an empty string. The length comes from
// the value and not from a terminator.
std::string text(const TvxCLIDataType* value) {
    void* data = nullptr;
    int length = 0;
    return value->getRawValue(&data, &length) ? std::string(static_cast<const char*>(data), length)
                                              : "<null>";
}

TEST(ValueListAssignment, PairsAreAssignedIntoBuffersThatStayWhereTheyAre) {
    TvxError error;
    using Contents = std::vector<std::pair<int, const char*>>;  // maximum length, text or NULL
    // Fills the list and returns the same pointers, through which the test looks at the target's
    // entries after the assignment. A null text leaves the new value NULL.
    auto make = [&](const Contents& values, TvxCLIDataTypeList& list) {
        std::vector<TvxCLIDataType*> made;
        for (const auto& [length, content] : values) {
            auto* v = new TvxCLIVarchar(length, error);
            if (content != nullptr) v->setValue(content, static_cast<int>(std::strlen(content)), error);
            list.add(v, error);
            made.push_back(v);
        }
        return made;
    };
    {
        // All maximum lengths are 10, so the assignment must keep the buffers, also for the entry
        // that starts as NULL. Statements bound to the target's buffers depend on this.
        TvxCLIDataTypeList target, source;
        const auto t = make({{10, "old"}, {10, nullptr}}, target);
        make({{10, "new"}, {10, "two"}}, source);
        const void* buffers[] = {bufferOf(t[0]), bufferOf(t[1])};
        EXPECT_EQ(thrownBy(target, source), std::vector<std::string>{});
        EXPECT_EQ(text(t[0]), "new");
        EXPECT_EQ(text(t[1]), "two");
        EXPECT_EQ(bufferOf(t[0]), buffers[0]);
        EXPECT_EQ(bufferOf(t[1]), buffers[1]);
        // Assigning a list to itself must go through without a throw.
        EXPECT_EQ(thrownBy(target, target), std::vector<std::string>{});
    }
    // thrown holds the expected entries and after the target's texts once the exception has been
    // caught.
    struct Case {
        const char* name;
        Contents target, source;
        std::vector<std::string> thrown;
        std::vector<std::string> after;
    };
    // Pairs are assigned before the throw and are not undone. With two into three, "x" and "y"
    // arrive and "c" stays. With a longer first varchar, "long" is still taken over, then the work
    // stops and "b" stays. A different count gives 4/105 and then 4/103, a different length 4/103
    // twice.
    const Case cases[] = {
        {"two into three",
         {{5, "a"}, {5, "b"}, {5, "c"}},
         {{5, "x"}, {5, "y"}},
         {"4/105", "4/103"},
         {"x", "y", "c"}},
        {"three into two",
         {{5, "a"}, {5, "b"}},
         {{5, "x"}, {5, "y"}, {5, "z"}},
         {"4/105", "4/103"},
         {"x", "y"}},
        {"a longer varchar first",
         {{5, "a"}, {5, "b"}},
         {{20, "long"}, {5, "y"}},
         {"4/103", "4/103"},
         {"long", "b"}},
        {"a longer varchar second",
         {{5, "a"}, {5, "b"}},
         {{5, "x"}, {9, "y"}},
         {"4/103", "4/103"},
         {"x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvxCLIDataTypeList target, source;
        const auto t = make(c.target, target);
        make(c.source, source);
        EXPECT_EQ(thrownBy(target, source), c.thrown);
        std::vector<std::string> after;
        // Read through the pointers kept from make(), so the target's own entries are seen even
        // though the assignment ended early.
        for (const TvxCLIDataType* v : t) after.push_back(text(v));
        EXPECT_EQ(after, c.after);
    }
    // A null entry is refused before anything is assigned to it.
    TvxCLIDataTypeList withNull, source;
    // The list accepts a null pointer. The refusal comes only with the assignment.
    ASSERT_EQ(withNull.add(nullptr, error), 0u);
    make({{5, "x"}}, source);
    EXPECT_EQ(thrownBy(withNull, source), (std::vector<std::string>{"4/103", "4/103"}));
}

// record and locators go into the factory, the remaining fields are what the value made from them
// must report.
struct Made {
    const char* name;
    TvxCLITypeInfo record;
    bool locators;
    int16_t sqlType, cType;
    int32_t bufferLength;
    uint32_t columnSize;
    int16_t decimalDigits;
    bool locator, xml;
};

// Size and digits default to 0, as in this table only the two decimal rows give them.
TvxCLITypeInfo record(int16_t sqlType, int32_t octets, uint32_t size = 0, int16_t digits = 0) {
    return {sqlType, {0, 0}, octets, size, digits, 1};
}

TEST_F(ValueList, TheFactoryMakesTheValueOfEachTypeItKnows) {
    // Graphic types get half the octets as column size: 20 octets give 10 characters and 22 bytes,
    // and an odd 61 is rounded down to 30 characters and 62 bytes. NUMERIC(7,2) comes back as type
    // 3 with size 7 + 2 = 9, and type -4 comes back as -3. Asking for locators changes the three
    // LOB types only; XML and DECIMAL stay inline.
    const Made cases[] = {
        {"CHAR(10)", record(1, 10), false, 1, 1, 11, 10, 0, false, false},
        {"VARCHAR(254)", record(12, 254), false, 12, 1, 255, 254, 0, false, false},
        {"LONG VARCHAR", record(-1, 32700), false, -1, 1, 32701, 32700, 0, false, false},
        {"CHAR(4) FOR BIT DATA", record(-2, 4), false, -2, -2, 5, 4, 0, false, false},
        {"VARCHAR(8) FOR BIT DATA", record(-3, 8), false, -3, -2, 9, 8, 0, false, false},
        {"LONG VARCHAR FOR BIT DATA", record(-4, 100), false, -3, -2, 101, 100, 0, false, false},
        {"GRAPHIC(10)", record(-95, 20), false, -95, -350, 22, 10, 0, false, false},
        {"VARGRAPHIC, odd octets", record(-96, 61), false, -96, -350, 62, 30, 0, false, false},
        {"LONG VARGRAPHIC", record(-97, 32700), false, -97, -350, 32702, 16350, 0, false, false},
        {"CLOB inline", record(-99, 1000), false, -99, 1, 1001, 1000, 0, false, false},
        {"CLOB locator", record(-99, 1000), true, 41, 41, 4, 0, 0, true, false},
        {"BLOB inline", record(-98, 4096), false, -98, -2, 4097, 4096, 0, false, false},
        {"BLOB locator", record(-98, 4096), true, 31, 31, 4, 0, 0, true, false},
        {"DBCLOB inline", record(-350, 2000), false, -350, -350, 2002, 1000, 0, false, false},
        {"DBCLOB locator", record(-350, 2000), true, -351, -351, 4, 0, 0, true, false},
        {"XML", record(-370, 500), false, -370, -2, 501, 500, 0, false, true},
        {"XML, locators asked", record(-370, 500), true, -370, -2, 501, 500, 0, false, true},
        {"NUMERIC(7,2)", record(2, 9, 7, 2), false, 3, 1, 10, 9, 2, false, false},
        {"DECIMAL(9,2)", record(3, 11, 9, 2), true, 3, 1, 12, 11, 2, false, false},
        {"INTEGER", record(4, 4), false, 4, 4, 4, 0, 0, false, false},
        {"SMALLINT", record(5, 2), false, 5, 5, 2, 0, 0, false, false},
        {"BIGINT", record(-5, 8), false, -5, -25, 8, 0, 0, false, false},
        {"FLOAT", record(6, 8), false, 6, 8, 8, 0, 0, false, false},
        {"REAL", record(7, 4), false, 7, 7, 4, 0, 0, false, false},
        {"DOUBLE", record(8, 8), false, 8, 8, 8, 0, 0, false, false},
        {"DATE", record(91, 6), false, 91, 91, 6, 0, 0, false, false},
        {"TIME", record(92, 6), false, 92, 92, 6, 0, 0, false, false},
        {"TIMESTAMP", record(93, 16), false, 93, 93, 16, 0, 0, false, false},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.name);
        TvxError error;
        // The factory hands over a new object, which the test deletes through this pointer.
        std::unique_ptr<TvxCLIDataType> v(
            TvxCLIDataType::newCLIDataType(c.record, *conn_, c.locators, error));
        // Stops the test on a null result, since the lines below dereference it.
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(Fields::sqlType(*v), c.sqlType);
        EXPECT_EQ(Fields::cType(*v), c.cType);
        EXPECT_EQ(Fields::bufferLength(*v), c.bufferLength);
        EXPECT_EQ(Fields::columnSize(*v), c.columnSize);
        EXPECT_EQ(Fields::decimalDigits(*v), c.decimalDigits);
        EXPECT_EQ(v->isLocator(), c.locator);
        EXPECT_EQ(v->isXML(), c.xml);
        EXPECT_TRUE(v->isNull());
        // The cast is valid only for a locator, so the flag has to be checked first. The LOB value
        // behind it has column size 32768 whatever length the record gave, be it 1000, 2000 or
        // 4096.
        if (c.locator) {
            const TvxCLIDataType* lob = static_cast<TvxCLILobLocator&>(*v).getLobValue();
            EXPECT_EQ(Fields::columnSize(*lob), 32768u);
        }
    }
    TvxError error;
    // A type code the factory does not know gives no object but a null pointer, and the error
    // entry carries the code as text.
    EXPECT_EQ(TvxCLIDataType::newCLIDataType(record(16, 1), *conn_, true, error), nullptr);
    EXPECT_EQ(failureOf(error), (Failure{251, {"16"}}));
}

}  // namespace
