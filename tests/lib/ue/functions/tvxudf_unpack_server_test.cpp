// The text-key unpackers as the host calls them: declared as SQL functions
// of libTVXUE.so and run by the host stand-in's server on keys that
// SYSTARQ.PACK_TEXT_KEY packs from the columns of a table. Each gives its
// column's value back; values that do not fit the type are null.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/hostdb_fixture.h"

namespace {

using namespace host::cli;
using Rows = std::vector<std::vector<std::string>>;

// These strings are spliced unquoted into CREATE FUNCTION. The name serves both as the SQL
// function's name and as the entry point after "TVXUE!". The argument leaves out FOR BIT DATA
// because SetUp appends it, while the result must be the complete type.
struct Unpacker {
    const char* name;
    const char* argument;
    const char* result;
};

// An argument's length is the value's packed bytes plus a 2-byte inner length: 10 + 2 for a
// timestamp, 4 + 2 for a date. All numeric types share an 8-byte value, so one type's key can be
// handed to another's unpacker.
const Unpacker kUnpackers[] = {
    {"TvxUnpackTextKeyStamp", "VARCHAR(12)", "TIMESTAMP"},
    {"TvxUnpackTextKeyTime", "VARCHAR(5)", "TIME"},
    {"TvxUnpackTextKeyDate", "VARCHAR(6)", "DATE"},
    {"TvxUnpackTextKeyVfbd", "VARCHAR(8192)", "VARCHAR(8190) FOR BIT DATA"},
    {"TvxUnpackTextKeyDouble", "VARCHAR(10)", "DOUBLE"},
    {"TvxUnpackTextKeyReal", "VARCHAR(10)", "REAL"},
    {"TvxUnpackTextKeyBint", "VARCHAR(10)", "BIGINT"},
    {"TvxUnpackTextKeyInt", "VARCHAR(10)", "INTEGER"},
    {"TvxUnpackTextKeySint", "VARCHAR(10)", "SMALLINT"},
};

class UnpackInServer : public hosttest::HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        // A fatal assertion leaves only the function it fails in, so without this check the
        // statements below would still run after a failed base setup.
        if (HasFatalFailure()) return;
        int n = 0;
        // CALLED ON NULL INPUT lets a null key reach the library's own code instead of being
        // answered by the server.
        for (const Unpacker& u : kUnpackers)
            sql(std::string("CREATE FUNCTION {S}.") + u.name + " (" + u.argument +
                " FOR BIT DATA, INTEGER) RETURNS " + u.result + " SPECIFIC {S}.TVXU" + std::to_string(++n) +
                " EXTERNAL NAME 'TVXUE!" + u.name +
                "' LANGUAGE C PARAMETER STYLE SQL DETERMINISTIC NOT FENCED THREADSAFE CALLED ON NULL INPUT "
                "NO SQL "
                "NO EXTERNAL ACTION");
        sql("CREATE TABLE {S}.K (ID INTEGER, TS TIMESTAMP, TM TIME, DT DATE, B VARCHAR(20) FOR BIT DATA, "
            "D DOUBLE, R REAL, BI BIGINT, I INTEGER, SI SMALLINT)");
        sql("INSERT INTO {S}.K VALUES (1, '2026-12-17 14:03:27.123456', '23:59:58', '2024-02-29', X'00FF41', "
            "2.5, "
            "-1.25, 1099511627776, -42, 32767)");
        // Values at the edges: the lowest BIGINT and SMALLINT, the highest INTEGER, an empty
        // binary value, and a double far outside REAL's range beside a REAL close to its limit.
        sql("INSERT INTO {S}.K VALUES (2, '0001-01-01 00:00:00', '00:00:00', '9999-12-31', X'', -1e300, "
            "3e38, "
            "-9223372036854775808, 2147483647, -32768)");
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    }

    Rows rows(const std::string& text) { return query(hosttest::compose(text, schema_)); }
};

TEST_F(UnpackInServer, EachUnpackerGivesItsColumnBack) {
    // Comparing in SQL tests equality in the column's own type. A null result makes the comparison
    // unknown and falls to ELSE 0, so a wrongly refused key fails too.
    const std::string same =
        "SELECT ID, "
        "CASE WHEN {S}.TvxUnpackTextKeyStamp(SYSTARQ.PACK_TEXT_KEY(TS), 0) = TS THEN 1 ELSE 0 END, "
        "CASE WHEN {S}.TvxUnpackTextKeyTime(SYSTARQ.PACK_TEXT_KEY(TM), 0) = TM THEN 1 ELSE 0 END, "
        "CASE WHEN {S}.TvxUnpackTextKeyDate(SYSTARQ.PACK_TEXT_KEY(DT), 0) = DT THEN 1 ELSE 0 END, "
        "CASE WHEN {S}.TvxUnpackTextKeyVfbd(SYSTARQ.PACK_TEXT_KEY(B), 0) = B THEN 1 ELSE 0 END, "
        "CASE WHEN {S}.TvxUnpackTextKeyDouble(SYSTARQ.PACK_TEXT_KEY(D), 0) = D THEN 1 ELSE 0 END, "
        "CASE WHEN {S}.TvxUnpackTextKeyReal(SYSTARQ.PACK_TEXT_KEY(R), 0) = R THEN 1 ELSE 0 END, "
        "CASE WHEN {S}.TvxUnpackTextKeyBint(SYSTARQ.PACK_TEXT_KEY(BI), 0) = BI THEN 1 ELSE 0 END, "
        "CASE WHEN {S}.TvxUnpackTextKeyInt(SYSTARQ.PACK_TEXT_KEY(I), 0) = I THEN 1 ELSE 0 END, "
        "CASE WHEN {S}.TvxUnpackTextKeySint(SYSTARQ.PACK_TEXT_KEY(SI), 0) = SI THEN 1 ELSE 0 END "
        "FROM {S}.K ORDER BY ID";
    EXPECT_EQ(rows(same), (Rows{{"1", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
                                {"2", "1", "1", "1", "1", "1", "1", "1", "1", "1"}}));
    // Checks the fetched text as well, down to the microseconds.
    EXPECT_EQ(
        rows("SELECT ID, {S}.TvxUnpackTextKeyStamp(SYSTARQ.PACK_TEXT_KEY(TS), 0) FROM {S}.K WHERE ID = 1"),
        (Rows{{"1", "2026-12-17 14:03:27.123456"}}));
}

TEST_F(UnpackInServer, ValuesThatDoNotFitAndWrongPiecesAreNull) {
    // A big integer beyond INTEGER and SMALLINT, a double beyond REAL, a
    // date's piece given to the timestamp unpacker, a null key.
    auto isNull = [](const std::string& call) {
        // Builds SQL text, not a result; the words make null and non-null plain strings to
        // compare.
        return "CASE WHEN {S}." + call + " IS NULL THEN 'null' ELSE 'value' END";
    };
    // Row 1 is the control: -42 fits SMALLINT and 2.5 fits REAL, so the same calls give a value
    // there, and null in row 2 for 2147483647 and -1e300. No row has ID 0, so the last CASE yields
    // a null that still has type DATE.
    EXPECT_EQ(rows("SELECT ID, " + isNull("TvxUnpackTextKeyInt(SYSTARQ.PACK_TEXT_KEY(BI), 0)") + ", " +
                   isNull("TvxUnpackTextKeySint(SYSTARQ.PACK_TEXT_KEY(I), 0)") + ", " +
                   isNull("TvxUnpackTextKeyReal(SYSTARQ.PACK_TEXT_KEY(D), 0)") + ", " +
                   isNull("TvxUnpackTextKeyStamp(SYSTARQ.PACK_TEXT_KEY(DT), 0)") + ", " +
                   isNull("TvxUnpackTextKeyDate(SYSTARQ.PACK_TEXT_KEY(CASE WHEN ID = 0 THEN DT END), 0)") +
                   " FROM {S}.K ORDER BY ID"),
              (Rows{{"1", "null", "value", "value", "null", "null"},
                    {"2", "null", "null", "null", "null", "null"}}));
}

}  // namespace
