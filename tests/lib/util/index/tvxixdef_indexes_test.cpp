// The set of indexes of a database: on a catalog without indexes and with
// three, lists that already hold entries, names with an apostrophe, NULL
// and empty auxiliary log names, and a schema longer than its marker.
#include <list>
#include <string>

#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using Strings = std::list<std::string>;
using utiltest::describe;
using utiltest::Failure;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

// Each test starts from the empty catalog that Catalog::SetUp has just made, so a test that needs
// rows has to call insertThree itself, and before it replaces any CLI function.
class Indexes : public ixtest::Catalog {
protected:
    // Three indexes: two on the table O'T (one with an empty, one with a
    // NULL auxiliary log name) and one on another table with a log.
    void insertThree() {
        // The map values are SQL literals, so an apostrophe is doubled here: 'O''T' stores O'T,
        // and the tests then pass the plain O'T to the functions.
        insertIndex("IX1", "S1", "N1", {{"AUXLOGTABLENAME", "''"}},
                    {{"TABLESCHEMA", "'O''S'"}, {"TABLENAME", "'O''T'"}, {"COLUMNNAME", "'C'"}});
        // With no entry for AUXLOGTABLENAME the column is left out of the INSERT, which is how
        // this index gets its NULL, while IX1 stores an empty string.
        insertIndex("IX2", "S2", "N2", {},
                    {{"TABLESCHEMA", "'O''S'"}, {"TABLENAME", "'O''T'"}, {"COLUMNNAME", "'D'"}});
        insertIndex("IX3", "S3", "N3", {{"AUXLOGTABLENAME", "'AUX3'"}},
                    {{"TABLESCHEMA", "'P'"}, {"TABLENAME", "'T'"}, {"COLUMNNAME", "'C'"}});
    }
    // Takes the list by value, so the caller's own order is untouched; the comparisons that use it
    // do not depend on the order in which the rows arrive.
    static Strings sorted(Strings s) {
        s.sort();
        return s;
    }
};

TEST_F(Indexes, ACatalogWithoutIndexesListsNothing) {
    TvxError error;
    // The lists begin with one entry and the count with 9, so a call that cleared a list or left
    // the count alone would be noticed. The count goes back to 9 before each call for the same
    // reason.
    Strings ids = {"kept"}, schemas = {"s"}, names = {"n"};
    uint32_t count = 9;
    EXPECT_EQ(TvxTextIndexDefinition::getIndexIdentifierList(ids, count, *conn_, error), 0u)
        << describe(error);
    EXPECT_EQ(count, 0u);
    count = 9;
    EXPECT_EQ(TvxTextIndexDefinition::getIndexIdentifierList("O'S", "O'T", "C", ids, count, *conn_, error),
              0u);
    EXPECT_EQ(count, 0u);
    count = 9;
    EXPECT_EQ(TvxTextIndexDefinition::getIndexList(ids, schemas, names, count, *conn_, error), 0u);
    EXPECT_EQ(count, 0u);
    count = 9;
    EXPECT_EQ(TvxTextIndexDefinition::getIndexListForTable("O'S", "O'T", names, count, *conn_, error), 0u);
    EXPECT_EQ(count, 0u);
    bool exists = true;
    EXPECT_EQ(TvxTextIndexDefinition::indexExists("S1", "N1", exists, *conn_, error), 0u);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(ids, Strings{"kept"});
    EXPECT_EQ(schemas, Strings{"s"});
    EXPECT_EQ(names, Strings{"n"});
}

TEST_F(Indexes, ThreeIndexesAreCountedAndAppendedAfterWhatTheListsHeld) {
    insertThree();
    TvxError error;
    uint32_t count = 0;
    Strings ids = {"kept"};
    ASSERT_EQ(TvxTextIndexDefinition::getIndexIdentifierList(ids, count, *conn_, error), 0u)
        << describe(error);
    EXPECT_EQ(count, 3u);
    // The old entry has to be in front before pop_front takes it away, or the comparison below
    // would run on the wrong remainder.
    ASSERT_EQ(ids.front(), "kept");
    ids.pop_front();
    EXPECT_EQ(sorted(ids), (Strings{"IX1", "IX2", "IX3"}));

    Strings listIds = {"i"}, schemas = {"s"}, names = {"n"};
    ASSERT_EQ(TvxTextIndexDefinition::getIndexList(listIds, schemas, names, count, *conn_, error), 0u)
        << describe(error);
    EXPECT_EQ(count, 3u);
    // The three lists grow in step: entry k of each is one row.
    std::list<std::string> rows;
    // Only listIds ends the walk, so the loop relies on the other two lists being at least as
    // long.
    for (auto i = listIds.begin(), s = schemas.begin(), n = names.begin(); i != listIds.end(); ++i, ++s, ++n)
        rows.push_back(*i + " " + *s + " " + *n);
    EXPECT_EQ(rows.front(), "i s n");
    EXPECT_EQ(sorted(rows), (Strings{"IX1 S1 N1", "IX2 S2 N2", "IX3 S3 N3", "i s n"}));

    // Only IX1 matches in full: IX2 lies on the same table but on column D, and IX3 has a column C
    // on the table P.T.
    Strings onColumn;
    ASSERT_EQ(
        TvxTextIndexDefinition::getIndexIdentifierList("O'S", "O'T", "C", onColumn, count, *conn_, error), 0u)
        << describe(error);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(onColumn, Strings{"IX1"});

    bool exists = false;
    ASSERT_EQ(TvxTextIndexDefinition::indexExists("S2", "N2", exists, *conn_, error), 0u) << describe(error);
    EXPECT_TRUE(exists);
    // S2 and N1 both occur in the catalog but in different rows, so schema and name must match
    // within one row.
    ASSERT_EQ(TvxTextIndexDefinition::indexExists("S2", "N1", exists, *conn_, error), 0u) << describe(error);
    EXPECT_FALSE(exists);
}

TEST_F(Indexes, TheAuxiliaryLogsOfATableNamedWithAnApostropheNullAndEmptyAlike) {
    insertThree();
    Injection injection;
    // The hook keeps the text of each prepared statement in Prepared::texts; clearing it first
    // makes the size check below count this one call.
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    TvxError error;
    uint32_t count = 0;
    Strings aux = {"kept"};
    ASSERT_EQ(TvxTextIndexDefinition::getIndexListForTable("O'S", "O'T", aux, count, *conn_, error), 0u)
        << describe(error);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(aux, (Strings{"kept", "", ""}));
    // The names travel as values.
    ASSERT_EQ(Prepared::texts.size(), 1u);
    // Searching for O' finds the schema as well as the table, and their doubled forms such as O''T
    // too.
    EXPECT_EQ(Prepared::texts[0].find("O'"), std::string::npos) << Prepared::texts[0];

    aux.clear();
    ASSERT_EQ(TvxTextIndexDefinition::getIndexListForTable("P", "T", aux, count, *conn_, error), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(aux, Strings{"AUX3"});
}

TEST_F(Indexes, ASchemaLongerThanItsMarkerIs103BeforeTheQuery) {
    insertThree();
    Injection injection;
    // Installed after insertThree, whose own statements still have to run.
    injection.table().SQLExecute = [](host::cli::SQLHSTMT) -> host::cli::SQLRETURN {
        ADD_FAILURE() << "a query ran";
        return host::cli::SQL_ERROR;
    };
    const std::string tooLong(129, 'S');
    TvxError error;
    bool exists = true;
    EXPECT_EQ(TvxTextIndexDefinition::indexExists(tooLong, "N1", exists, *conn_, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_TRUE(exists);
    TvxError listError;
    Strings aux;
    uint32_t count = 7;
    EXPECT_EQ(TvxTextIndexDefinition::getIndexListForTable(tooLong, "T", aux, count, *conn_, listError), 1u);
    EXPECT_EQ(listError.currentEntry().errorCode, 103);
    // The failed list call has set the count from 7 to 0, whereas the failed indexExists above
    // left its output as it was.
    EXPECT_EQ(count, 0u);
}

}  // namespace
