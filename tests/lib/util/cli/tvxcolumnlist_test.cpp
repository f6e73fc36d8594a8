// Column list descriptions and column lists: the describing of lists from
// one select, the column definitions and name lists composed from them, the
// values made for them, and the raw data of a row, byte by byte.
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxcolumns.h"

namespace {

using namespace utiltest;

// A column list whose values a test chooses.
struct Values : TvxColumnList {
    void add(TvxCLIDataType* value) {
        TvxError error;
        ASSERT_EQ(ivValues.add(value, error), 0u);
    }
    const std::list<TvxCLIDataType*>& values() const { return ivValues.getDataTypes(); }
    TvxCLIDataTypeList& list() { return ivValues; }
};

TvxCLIVarchar* varchar(const char* text, TvxError& error) {
    auto* v = new TvxCLIVarchar(20, error);
    if (text != nullptr) v->setValue(text, static_cast<int>(std::strlen(text)), error);
    return v;
}

class ColumnLists : public UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        run("CREATE TABLE {S}.K (ID VARCHAR(20), N INTEGER, \"A\"\"B\" INTEGER, C CLOB(1K), PRICE DOUBLE)");
        run("INSERT INTO {S}.K VALUES ('first', 1, 10, 'text', 2.5)");
    }

    // The two-column key (ID, N) as PK01 and PK02, described.
    void describeKey(TvxColumnListDescription& key, int& position, TvxCLISelectRowFetch& select) {
        TvxError error;
        ASSERT_EQ(key.add(new TvxPrimaryKeyColumnDescription("ID", "PK01"), error), 0u);
        ASSERT_EQ(key.add(new TvxPrimaryKeyColumnDescription("N", "PK02"), error), 0u);
        ASSERT_EQ(key.determineTypeInfos(select, position, error), 0u) << describe(error);
    }
};

TEST_F(ColumnLists, ListsAreDescribedOneAfterTheOtherFromOneSelect) {
    TvxError error;
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT ID, N, PRICE, C FROM {S}.K"), error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);

    TvxColumnListDescription key;
    EXPECT_EQ(key.getState(), 1u);
    int position = 1;
    EXPECT_EQ(key.determineTypeInfos(select, position, error), 1u);  // complete already
    EXPECT_EQ(failureOf(error).code, 103);
    EXPECT_STREQ(error.currentEntry().traceFirst->text, "1");
    EXPECT_EQ(position, 1);

    error.reset();
    describeKey(key, position, select);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(key.getState(), 1u);
    EXPECT_EQ(key.getNumberOfColumns(), 2u);
    EXPECT_EQ(key.getTotalOctetLength(), 24);
    EXPECT_TRUE(key.hasVariableLength());
    EXPECT_EQ(key.determineTypeInfos(select, position, error), 1u);  // no add in between
    EXPECT_EQ(position, 3);

    // One add, one column further.
    error.reset();
    TvxAttributeListDescription attributes;
    ASSERT_EQ(attributes.add(new TvxAttributeColumnDescription(), error), 0u);
    EXPECT_EQ(attributes.getState(), 0u);
    ASSERT_EQ(attributes.determineTypeInfos(select, position, error), 0u) << describe(error);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(attributes.getTotalOctetLength(), 8);
    EXPECT_FALSE(attributes.hasVariableLength());

    // The first refused column ends the describing; the list stays pending.
    TvxColumnListDescription results;
    ASSERT_EQ(results.add(new TvxResultColumnDescription(), error), 0u);
    ASSERT_EQ(results.add(new TvxResultColumnDescription(), error), 0u);
    int resultPosition = 3;
    EXPECT_EQ(results.determineTypeInfos(select, resultPosition, error), 1u);
    EXPECT_EQ(failureOf(error).code, 194);
    EXPECT_EQ(results.getState(), 0u);
    EXPECT_EQ(resultPosition, 4);
    EXPECT_EQ(results.getTotalOctetLength(), 8);
}

TEST_F(ColumnLists, DefinitionsAndNameListsAreComposedFromTheColumns) {
    TvxError error;
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT ID, N FROM {S}.K"), error);
    TvxColumnListDescription key;
    int position = 1;
    describeKey(key, position, select);

    std::string definitions;
    ASSERT_EQ(key.getInternalColumnDefinitionList(definitions, error), 0u) << describe(error);
    EXPECT_EQ(definitions, "PK01 VARCHAR(20),PK02 INTEGER");
    definitions = "K INTEGER";
    ASSERT_EQ(key.getInternalColumnDefinitionList(definitions, error), 0u);
    EXPECT_EQ(definitions, "K INTEGER,PK01 VARCHAR(20),PK02 INTEGER");

    struct Case {
        bool internalNames;
        const char* prefix;
        const char* suffix;
        std::string names, markers;  // before
        std::string namesAfter, markersAfter;
    };
    const Case cases[] = {
        {true, "N.", "", "", "", "N.\"PK01\" ,N.\"PK02\" ", "?,?"},
        {false, "", "ASC", "", "", "\"ID\" ASC,\"N\" ASC", "?,?"},
        {true, "", "", "\"K\" ", "", "\"K\" ,\"PK01\" ,\"PK02\" ", ",?,?"},
        {true, "", "", "", "?", "\"PK01\" ,\"PK02\" ", "??,?"},
    };
    for (const Case& c : cases) {
        std::string names = c.names, markers = c.markers;
        ASSERT_EQ(key.getColumnNameList(c.internalNames, c.prefix, c.suffix, names, markers, error), 0u);
        EXPECT_EQ(names, c.namesAfter);
        EXPECT_EQ(markers, c.markersAfter);
    }
    std::string names, markers;
    ASSERT_EQ(key.getColumnNameList(true, "N.", "", names, markers, error), 0u);
    EXPECT_EQ(names.size(), 19u);

    // No columns: nothing changes. A pending list composes all the same; a
    // quote in a name is doubled.
    TvxColumnListDescription none, pending;
    names = "x", markers = "y";
    ASSERT_EQ(none.getColumnNameList(true, "N.", "", names, markers, error), 0u);
    EXPECT_EQ(names + markers, "xy");
    ASSERT_EQ(pending.add(new TvxPrimaryKeyColumnDescription("A\"B", "PK01"), error), 0u);
    names.clear();
    markers.clear();
    ASSERT_EQ(pending.getColumnNameList(false, "", "", names, markers, error), 0u);
    EXPECT_EQ(names, "\"A\"\"B\" ");
    definitions.clear();
    EXPECT_EQ(pending.getInternalColumnDefinitionList(definitions, error), 1u);
    EXPECT_EQ(failureOf(error).code, 103);
    EXPECT_STREQ(error.currentEntry().traceFirst->text, "0");
    EXPECT_EQ(definitions, "");

    error.reset();
    TvxCLIInteger quoted(error);
    TvxCLISelectRowFetch read(*conn_, sqlIn("SELECT " + names + "FROM {S}.K"), error);
    bool end = true;
    ASSERT_TRUE(quoted.bindOutputColumn(&read, error) == 0 && read.execute(error) == 0 &&
                read.fetch(&end, error) == 0 && !end)
        << describe(error);
    EXPECT_EQ(quoted.getValue(), 10);
}

TEST_F(ColumnLists, AMissingColumnDescriptionIsRefusedByTheCompositions) {
    TvxError error;
    TvxColumnListDescription list;
    ASSERT_EQ(list.add(nullptr, error), 0u);
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT ID FROM {S}.K"), error);
    int position = 1;
    ASSERT_EQ(list.determineTypeInfos(select, position, error), 0u);  // skipped
    EXPECT_EQ(position, 1);
    std::string text, markers;
    TvxCLIDataTypeList values;
    const std::function<unsigned(TvxError&)> compositions[] = {
        [&](TvxError& e) { return list.getInternalColumnDefinitionList(text, e); },
        [&](TvxError& e) { return list.getColumnNameList(true, "", "", text, markers, e); },
        [&](TvxError& e) { return list.newTvxCLIDatatypes(*conn_, values, e); },
    };
    for (const auto& compose : compositions) {
        TvxError refused;
        EXPECT_EQ(compose(refused), 1u);
        EXPECT_EQ(failureOf(refused).code, 103);
    }
    EXPECT_EQ(text + markers, "");
}

TEST_F(ColumnLists, ValuesAreMadeForADescribedListAndBoundInItsOrder) {
    TvxError error;
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT ID, N, C FROM {S}.K"), error);
    TvxColumnListDescription columns;
    ASSERT_EQ(columns.add(new TvxPrimaryKeyColumnDescription("ID", "PK01"), error), 0u);
    ASSERT_EQ(columns.add(new TvxPrimaryKeyColumnDescription("N", "PK02"), error), 0u);
    ASSERT_EQ(columns.add(new TvxPrimaryKeyColumnDescription("C", "PK03"), error), 0u);
    Values row;
    EXPECT_EQ(columns.newTvxCLIDatatypes(*conn_, row.list(), error), 1u);  // not yet described
    EXPECT_EQ(failureOf(error).code, 103);
    EXPECT_TRUE(row.values().empty());
    error.reset();
    int position = 1;
    ASSERT_EQ(columns.determineTypeInfos(select, position, error), 0u) << describe(error);
    ASSERT_EQ(columns.newTvxCLIDatatypes(*conn_, row.list(), error), 0u) << describe(error);
    ASSERT_EQ(row.values().size(), 3u);
    auto v = row.values().begin();
    EXPECT_EQ(Fields::sqlType(**v), SQL_VARCHAR);
    EXPECT_EQ(Fields::columnSize(**v), 20u);
    EXPECT_EQ(Fields::sqlType(**++v), SQL_INTEGER);
    EXPECT_TRUE((*++v)->isLocator());  // LOBs as locators

    bool end = true;
    ASSERT_TRUE(row.bindColumns(select, error) == 0 && select.execute(error) == 0 &&
                select.fetch(&end, error) == 0 && !end)
        << describe(error);
    auto* locator = static_cast<TvxCLILobLocator*>(row.values().back());
    ASSERT_TRUE(locator->determineLobLength(error) == 0 && locator->getData(error) == 0) << describe(error);
    void* data = nullptr;
    int length = 0;
    locator->getLobRawValue(&data, &length);
    EXPECT_EQ(std::string(static_cast<const char*>(data), length), "text");

    // The same values as parameters, and a copy of the row by assignment.
    Values copy;
    copy.add(varchar(nullptr, error));
    copy.add(new TvxCLIInteger(error));
    copy.add(new TvxCLIClobLocator(*conn_, error));
    copy = row;
    EXPECT_STREQ(
        reinterpret_cast<const char*>(static_cast<TvxCLIVarchar*>(copy.values().front())->getValue()),
        "first");
    TvxCLIInteger count(error);
    TvxCLISelectRowFetch match(*conn_, sqlIn("SELECT COUNT(*) FROM {S}.K WHERE ID = ? AND N = ?"), error);
    Values key;
    key.add(varchar("first", error));
    key.add(new TvxCLIInteger(error));
    static_cast<TvxCLIInteger*>(key.values().back())->setValue(1, error);
    ASSERT_TRUE(count.bindOutputColumn(&match, error) == 0 && key.bindAsInputParameter(match, error) == 0 &&
                match.execute(error) == 0 && match.fetch(&end, error) == 0)
        << describe(error);
    EXPECT_EQ(count.getValue(), 1);
}

TEST_F(ColumnLists, AttributeColumnsAreDoublesOfTheirDescription) {
    TvxError error;
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT PRICE FROM {S}.K"), error);
    TvxAttributeListDescription description;
    ASSERT_EQ(description.add(new TvxAttributeColumnDescription("PRICE"), error), 0u);
    int position = 1;
    ASSERT_EQ(description.determineTypeInfos(select, position, error), 0u) << describe(error);
    struct Probe : TvxAttributeColumns {
        using TvxAttributeColumns::TvxAttributeColumns;
        const std::list<TvxCLIDataType*>& values() const { return ivValues.getDataTypes(); }
    };
    Probe attributes(&description, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ASSERT_EQ(attributes.values().size(), 1u);
    EXPECT_EQ(Fields::sqlType(*attributes.values().front()), SQL_DOUBLE);

    Probe none(nullptr, *conn_, error);
    EXPECT_EQ(failureOf(error).code, 103);
    EXPECT_TRUE(none.values().empty());
}

// The raw data of one row, written into a buffer of sentinels.
struct Written {
    unsigned rc;
    bool cursorNull;
    ptrdiff_t advanced;
    std::vector<int32_t> lengths;
    std::string data;
    bool errorEntry;
};

Written write(Values& row, uint32_t freeSpace, std::vector<char>& buffer) {
    buffer.assign(64, '#');
    TvxError error;
    char* cursor = buffer.data();
    const unsigned rc = row.writeRawData(cursor, freeSpace, error);
    Written w{rc, cursor == nullptr, cursor ? cursor - buffer.data() : -1, {}, {}, !holdsNoError(error)};
    const size_t n = row.values().size();
    w.lengths.resize(n);
    std::memcpy(w.lengths.data(), buffer.data(), 4 * n);
    w.data.assign(buffer.data() + 4 * n, buffer.data() + 32);
    return w;
}

TEST(ColumnListRaw, ARowIsALengthTableAndItsDataBackToBack) {
    TvxError error;
    Values mixed, nulls, empty;
    mixed.add(varchar("abc", error));
    mixed.add(new TvxCLIInteger(error));  // NULL
    mixed.add(varchar("de", error));
    for (int i = 0; i < 3; ++i) nulls.add(varchar(nullptr, error));
    empty.add(varchar("", error));
    std::vector<char> buffer;
    const std::string rest = std::string(32, '#');
    struct Case {
        const char* name;
        Values& row;
        uint32_t freeSpace;
        Written expected;
    };
    const Case cases[] = {
        {"(a, NULL, c)", mixed, 64, {0, false, 17, {3, -1, 2}, "abcde" + rest.substr(0, 15), false}},
        {"an exact fit", mixed, 17, {0, false, 17, {3, -1, 2}, "abcde" + rest.substr(0, 15), false}},
        {"one byte short", mixed, 16, {1, true, -1, {3, -1, 2}, "abc" + rest.substr(0, 17), false}},
        {"all NULL", nulls, 64, {0, false, 12, {-1, -1, -1}, rest.substr(0, 20), false}},
        {"the table alone",
         nulls,
         12,
         {1, true, -1, {0x23232323, 0x23232323, 0x23232323}, rest.substr(0, 20), false}},
        {"an empty value", empty, 5, {0, false, 4, {0}, rest.substr(0, 28), false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Written w = write(c.row, c.freeSpace, buffer);
        EXPECT_EQ(w.rc, c.expected.rc);
        EXPECT_EQ(w.cursorNull, c.expected.cursorNull);
        EXPECT_EQ(w.advanced, c.expected.advanced);
        EXPECT_EQ(w.lengths, c.expected.lengths);
        EXPECT_EQ(w.data, c.expected.data);
        EXPECT_EQ(w.errorEntry, c.expected.errorEntry);
    }
    // Native 32-bit lengths, the integer's bytes as they are.
    Values integer;
    integer.add(new TvxCLIInteger(error));
    static_cast<TvxCLIInteger*>(integer.values().front())->setValue(0x01020304, error);
    const Written w = write(integer, 64, buffer);
    ASSERT_EQ(w.rc, 0u);
    const int32_t expected[] = {4, 0x01020304};
    EXPECT_EQ(std::memcmp(buffer.data(), expected, sizeof expected), 0);

    char* cursor = nullptr;
    EXPECT_EQ(mixed.writeRawData(cursor, 64, error), 1u);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_TRUE(holdsNoError(error));
}

}  // namespace
