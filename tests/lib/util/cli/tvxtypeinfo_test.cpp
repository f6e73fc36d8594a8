// Describing the columns of a select: the host types of a kit table as DDL
// texts and flags, and what the server never describes (an odd graphic
// length, an SQL type outside the table).
#include "tests/lib/util/cli/tvxcli_kit.h"

namespace {

using namespace utiltest;

struct Described {
    const char* column;
    const char* typeDefinition;
    const char* udtBaseType;
    bool variable, graphic, binary;
};

using TypeInfo = UtilDb;

TEST_F(TypeInfo, EveryHostTypeBecomesItsDdlText) {
    run("CREATE DISTINCT TYPE {S}.DOCID AS VARCHAR(16) FOR BIT DATA WITH COMPARISONS");
    run("CREATE TABLE {S}.TYPES (C1 CHAR(10), C2 VARCHAR(20), C3 LONG VARCHAR, C4 CHAR(10) FOR BIT DATA, "
        "C5 VARCHAR(8) FOR BIT DATA, C6 LONG VARCHAR FOR BIT DATA, C7 GRAPHIC(10), C8 VARGRAPHIC(30), "
        "C9 LONG VARGRAPHIC, C10 BLOB(4096), C11 CLOB(200K), C12 DBCLOB(1M), C13 DECIMAL(9,2), C14 INTEGER, "
        "C15 SMALLINT, C16 BIGINT, C17 REAL, C18 DOUBLE, C19 DATE, C20 TIME, C21 TIMESTAMP, C22 {S}.DOCID)");
    const Described expected[] = {
        {"C1", "CHAR(10)", "", false, false, false},
        {"C2", "VARCHAR(20)", "", true, false, false},
        {"C3", "LONG VARCHAR", "", true, false, false},
        {"C4", "CHAR(10) FOR BIT DATA", "", false, false, true},
        {"C5", "VARCHAR(8) FOR BIT DATA", "", true, false, true},
        {"C6", "LONG VARCHAR FOR BIT DATA", "", true, false, true},
        {"C7", "GRAPHIC(10)", "", false, true, false},  // octet length 20
        {"C8", "VARGRAPHIC(30)", "", true, true, false},
        {"C9", "LONG VARGRAPHIC", "", true, true, false},
        {"C10", "BLOB(4096)", "", true, false, true},
        {"C11", "CLOB(204800)", "", true, false, false},
        {"C12", "DBCLOB(1048576)", "", true, true, false},
        {"C13", "DECIMAL(9,2)", "", false, false, false},
        {"C14", "INTEGER", "", false, false, false},
        {"C15", "SMALLINT", "", false, false, false},
        {"C16", "BIGINT", "", false, false, false},
        {"C17", "REAL", "", false, false, false},
        {"C18", "DOUBLE", "", false, false, false},
        {"C19", "DATE", "", false, false, false},
        {"C20", "TIME", "", false, false, false},
        {"C21", "TIMESTAMP", "", false, false, false},
        {"C22", "DOCID", "VARCHAR(16)", true, false, true},  // no FOR BIT DATA in the source type
    };
    TvxError error;
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT * FROM {S}.TYPES"), error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    int count = 0;
    ASSERT_EQ(select.getNumberOfColumns(&count, error), 0u);
    ASSERT_EQ(count, static_cast<int>(std::size(expected)));
    for (int c = 1; c <= count; ++c) {
        const Described& e = expected[c - 1];
        SCOPED_TRACE(e.column);
        TvxSQLTypeInfo info;
        ASSERT_EQ(info.determineTypeInfo(select, c, error), 0u) << describe(error);
        EXPECT_EQ(info.ivColumnNameOrNumber, e.column);
        EXPECT_EQ(info.ivColumnExpression, e.column);
        EXPECT_EQ(info.ivTypeDefinition, e.typeDefinition);
        EXPECT_EQ(info.ivUDTBaseType, e.udtBaseType);
        EXPECT_EQ(info.ivIsUDT, *e.udtBaseType != '\0');
        EXPECT_EQ(info.ivIsVariableLength, e.variable);
        EXPECT_EQ(info.ivIsGraphic, e.graphic);
        EXPECT_EQ(info.ivIsBinary, e.binary);
        EXPECT_EQ(info.ivInternalColumnName, "INVALID");
    }
    // A given expression stays; the record holds what the host described.
    TvxSQLTypeInfo decimal("\"C13\" + 0");
    ASSERT_EQ(decimal.determineTypeInfo(select, 13, error), 0u) << describe(error);
    EXPECT_EQ(decimal.ivColumnExpression, "\"C13\" + 0");
    EXPECT_EQ(decimal.ivColumnNameOrNumber, "C13");
    const TvxCLITypeInfo& record = decimal.asTvxCLITypeInfo();
    EXPECT_EQ(record.sqlType, SQL_DECIMAL);
    EXPECT_EQ(record.columnSize, 9u);
    EXPECT_EQ(record.decimalDigits, 2);
    EXPECT_EQ(record.nullable, SQL_NULLABLE);
}

struct InjectedDescribe {
    static inline SQLSMALLINT sqlType = 0;
    static inline SQLINTEGER octets = -1;
};

TEST_F(TypeInfo, WhatTheServerNeverDescribes) {
    run("CREATE TABLE {S}.G (C1 VARGRAPHIC(30))");
    Injection injection;
    injection.table().SQLDescribeCol = [](SQLHSTMT h, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                                          SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLUINTEGER* columnSize,
                                          SQLSMALLINT* digits, SQLSMALLINT* nullable) -> SQLRETURN {
        const SQLRETURN rc = Injection::real().SQLDescribeCol(h, column, name, size, nameLength, type,
                                                              columnSize, digits, nullable);
        if (InjectedDescribe::sqlType != 0) *type = InjectedDescribe::sqlType;
        return rc;
    };
    injection.table().SQLColAttribute = [](SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field,
                                           SQLPOINTER text, SQLSMALLINT size, SQLSMALLINT* length,
                                           SQLPOINTER number) -> SQLRETURN {
        const SQLRETURN rc = Injection::real().SQLColAttribute(h, column, field, text, size, length, number);
        if (field == SQL_DESC_OCTET_LENGTH && InjectedDescribe::octets >= 0)
            *static_cast<SQLINTEGER*>(number) = InjectedDescribe::octets;
        return rc;
    };
    TvxError error;
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT C1 FROM {S}.G"), error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);

    // The real column is VARGRAPHIC(30): column size 30, digits 0.
    struct Case {
        SQLSMALLINT sqlType;
        SQLINTEGER octets;
        const char* typeDefinition;
        bool variable;
    };
    const Case cases[] = {
        {0, 41, "VARGRAPHIC(20)", true},  // an odd length: characters round down
        {SQL_NUMERIC, 32, "NUMERIC(30,0)", false},
        {SQL_FLOAT, 8, "FLOAT", false},
        {SQL_XML, 1000, "XML(1000)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeDefinition);
        InjectedDescribe::sqlType = c.sqlType;
        InjectedDescribe::octets = c.octets;
        TvxSQLTypeInfo info;
        ASSERT_EQ(info.determineTypeInfo(select, 1, error), 0u) << describe(error);
        EXPECT_EQ(info.ivTypeDefinition, c.typeDefinition);
        EXPECT_EQ(info.ivIsVariableLength, c.variable);
    }

    InjectedDescribe::sqlType = 77;
    TvxSQLTypeInfo unknown;
    unknown.ivIsGraphic = true;
    EXPECT_EQ(unknown.determineTypeInfo(select, 1, error), 1u);
    const TvxErrorEntry& e = error.currentEntry();
    EXPECT_EQ(e.errorCode, 194);
    EXPECT_EQ(e.functionId, 0x1B00001Du);
    ASSERT_EQ(e.insertCount, 2);
    EXPECT_STREQ(e.insertTexts[0], "77");
    EXPECT_STREQ(e.insertTexts[1], "C1");
    EXPECT_EQ(unknown.ivTypeDefinition, "");
    EXPECT_FALSE(unknown.ivIsVariableLength);
    EXPECT_TRUE(unknown.ivIsGraphic);  // the flags are only ever raised
    EXPECT_EQ(unknown.ivColumnNameOrNumber, "C1");
    EXPECT_EQ(unknown.asTvxCLITypeInfo().sqlType, 77);
}

TEST_F(TypeInfo, DescribingNeedsAPreparedSelect) {
    TvxError error;
    StmtProbe<TvxCLISelectRowFetch> select(*conn_, sqlIn("SELECT A FROM {S}.NOSUCH"), error);
    ASSERT_EQ(select.state(), 1);
    TvxError later;
    TvxSQLTypeInfo info;
    EXPECT_EQ(info.determineTypeInfo(select, 1, later), 1u);
    EXPECT_EQ(later.currentEntry().errorCode, 103);
    EXPECT_EQ(info.ivTypeDefinition, "");
}

}  // namespace
