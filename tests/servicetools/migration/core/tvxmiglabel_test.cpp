// The installed version label on the catalog of the kit's database: what a
// VERSION row reads as, which label an element claims, the commit that ends
// every responsibility test, and writing the target label.
#include <string>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tests/servicetools/migration/core/migration_kit.h"
#include "tvxmigelem.h"

namespace migtest {
namespace {

using utiltest::describe;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

// An element of a release label of its own that answers with the label test.
class LabelElement : public TvxMigrationElement {
public:
    // The label is copied, so a temporary made from a literal may go away. getLabel() hands out a
    // reference into the element.
    LabelElement(TvxMigrationRecord* record, const std::string& label)
        : TvxMigrationElement(record), label_(label) {}
    const std::string& getLabel() override { return label_; }
    // Adds nothing to checkResponsibility() of the base class, so the tests see its label
    // comparison and its commit as they are.
    bool isResponsible() override { return checkResponsibility(); }
    uint32_t migrate() override { return 1; }

private:
    std::string label_;
};

// Shows a commit by its effect: mark() leaves a row uncommitted on the record's connection, the
// code under test runs, and once the record is gone marks() finds the row if something committed
// it.
class LabelTest : public MigrationKit<ixtest::Catalog> {
protected:
    void SetUp() override {
        MigrationKit::SetUp();
        if (HasFatalFailure()) return;
        run("CREATE TABLE {S}.MARKS (K INTEGER)");
    }

    // A row of MARKS left uncommitted on the record's connection.
    void mark(TvxMigrationRecord& record) {
        TvxError error;
        TvxCLIOtherStmt insert(record.getConnection(), sqlIn("INSERT INTO {S}.MARKS VALUES (1)"), error);
        ASSERT_EQ(insert.execute(error), 0u) << describe(error);
    }
    // The marks committed; the record's rollback at its end takes the others.
    int marks() { return count(sqlIn("SELECT COUNT(*) FROM {S}.MARKS")); }

    // Null leaves no VERSION row, "" leaves a row with an empty value; both are expected to read
    // as the predecessor label. The DELETE empties the whole table, so at most one row exists
    // afterwards.
    void version(const char* value) {
        run("DELETE FROM XDQEXT.TDBDEFAULTS");
        if (value != nullptr)
            run(std::string("INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('VERSION', '") +
                value + "', 1)");
    }
    // Gives each row as value, blank and type, such as "KQV V9.7.0 1", so one comparison covers
    // both columns and the number of rows.
    std::vector<std::string> versionRows() {
        std::vector<std::string> rows;
        TvxError error;
        TvxCLISelectRowFetch select(
            *conn_, "SELECT VALUE, TYPE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'VERSION'", error);
        TvxCLIVarchar value(512, error);
        TvxCLIInteger type(error);
        // The columns are bound before the statement runs. Each fetch then fills the same two
        // objects, which is why the loop copies the values out.
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(type.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        bool end = false;
        // Ends on an error as well as after the last row, so a failing fetch cannot loop forever.
        while (select.fetch(&end, error) == 0 && !end)
            rows.push_back(std::string(reinterpret_cast<const char*>(value.getValue())) + " " +
                           std::to_string(type.getValue()));
        return rows;
    }
};

TEST_F(LabelTest, WhatARowReadsAsAndWhichElementClaimsIt) {
    struct Case {
        const char* value;  // null: no VERSION row
        const char* read;
        bool claimedBy950;
    };
    // A claim takes an exact match: the lower-case, the shortened and the blank-padded label are
    // read back just as stored, and the step claims none of them.
    const std::vector<Case> cases = {
        {nullptr, "Korvane V7.2.0", false},    {"", "Korvane V7.2.0", false},
        {"KQV V9.5.0", "KQV V9.5.0", true},    {"kqv v9.5.0", "kqv v9.5.0", false},
        {"KQV V9.5.0 ", "KQV V9.5.0 ", false}, {"KQV V9.5", "KQV V9.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "no row" : std::string("'") + c.value + "'");
        version(c.value);
        // Marks add up over the cases, one a round, so the check is made against the count before.
        const int before = marks();
        {
            // The inner block ends the record before marks() counts, so a mark that nobody
            // committed has been rolled back by then.
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            LabelElement step950(&record, "KQV V9.5.0"), predecessor(&record, "Korvane V7.2.0");
            std::string label = "unset";
            TvxError error;
            EXPECT_EQ(step950.readInstalledVersion(label, error), 0u) << describe(error);
            EXPECT_EQ(label, c.read);
            // Placed after readInstalledVersion(), so the commit that keeps the row has to come
            // from a responsibility test.
            mark(record);
            EXPECT_EQ(step950.isResponsible(), c.claimedBy950);
            // The predecessor label is what an empty one reads as, not a
            // label any step claims by its test.
            EXPECT_EQ(predecessor.isResponsible(), c.value == nullptr || c.value[0] == '\0');
            EXPECT_EQ(record.getStatus(), 0u);
        }
        EXPECT_EQ(marks(), before + 1) << "the test commits";
    }
}

TEST_F(LabelTest, NoCatalogReadsNoLabelAndLeavesTheRecordUntouched) {
    dropCatalog();
    // Has the enablement looked up again, so a state found before the catalog was dropped does not
    // count.
    TvxUtilities::resetEnablementStatus();
    {
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        // The label a missing row reads as. Answering false for it shows that a missing catalog is
        // told apart from a catalog without the row.
        LabelElement predecessor(&record, "Korvane V7.2.0");
        const std::string message = record.getMessage();
        Injection injection;
        // Put in after the record is built, so the collected texts are the insert of mark() and
        // whatever the responsibility test prepares.
        injection.table().SQLPrepare = &Prepared::prepare;
        Prepared::clear();
        mark(record);
        EXPECT_FALSE(predecessor.isResponsible());
        for (const std::string& text : Prepared::texts)
            EXPECT_EQ(text.find("TDBDEFAULTS"), std::string::npos) << text;
        EXPECT_EQ(record.getStatus(), 0u);
        EXPECT_EQ(record.getMessage(), message);
        EXPECT_TRUE(holdsNoError(record.getError()));
    }
    EXPECT_EQ(marks(), 1);
}

TEST_F(LabelTest, AFailingEnablementQueryGoesIntoTheRecord) {
    // With this row the step would be claimed, so the false below comes from the failing query.
    version("KQV V9.5.0");
    TvxUtilities::resetEnablementStatus();
    {
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        LabelElement step950(&record, "KQV V9.5.0");
        Injection injection;
        injection.table().SQLPrepare = &Prepared::prepare;
        Prepared::clear();
        // A change is a text to find and its replacement. The added condition names a column
        // NOSUCH, which makes the enablement query fail and leaves the insert of mark() alone.
        Prepared::changes.push_back(
            {"IN ('XDQEXT', 'SYSTARQTS')", "IN ('XDQEXT', 'SYSTARQTS') AND NOSUCH = 1"});
        mark(record);
        EXPECT_FALSE(step950.isResponsible());
        // A copied error object carries no host diagnostic: the message is
        // the query's own text.
        EXPECT_NE(record.getStatus(), 0u);
        EXPECT_FALSE(holdsNoError(record.getError()));
        EXPECT_NE(record.getMessage().find("nosuch"), std::string::npos) << record.getMessage();
    }
    // Done once the injection is gone, so that later tests look the enablement up afresh with the
    // unchanged query.
    TvxUtilities::resetEnablementStatus();
    EXPECT_EQ(marks(), 1) << "committed all the same";
}

TEST_F(LabelTest, WritingTheLabelUpdatesTheRowOrInsertsAMissingOne) {
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    LabelElement element(&record, "KQV V9.5.0");
    TvxCLIConnection& connection = record.getConnection();
    struct Case {
        const char* value;
        const char* change;  // made in the insert's text
        unsigned result;
        std::vector<std::string> rows;
    };
    // An existing row is updated and a missing one inserted. The third case has no row to update
    // and no table to insert into, and has to leave no row behind.
    const std::vector<Case> cases = {
        {"KQV V9.5.0", "", 0, {"KQV V9.7.0 1"}},
        {nullptr, "", 0, {"KQV V9.7.0 1"}},
        {nullptr, "TNOSUCHDEFAULTS", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? std::string("no row ") + c.change : c.value);
        version(c.value);
        TvxError error;
        {
            // Ends with the block, so the read and the commit below run with their statements
            // unchanged.
            Injection injection;
            injection.table().SQLPrepare = &Prepared::prepare;
            Prepared::clear();
            // The text to find includes the parenthesis that opens the insert's column list, which
            // aims the change at the insert.
            if (c.change[0] != '\0')
                Prepared::changes.push_back({"\"TDBDEFAULTS\" (", c.change + std::string(" (")});
            EXPECT_EQ(writeVersionLabel("KQV V9.7.0", connection, error), c.result) << describe(error);
        }
        if (c.result != 0) {
            // 42704 is the SQLSTATE for an undefined name, here the replaced table. Another state
            // would mean the insert failed for a different reason.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(error.XDQCLISQLState())), "42704")
                << describe(error);
        }
        std::string label;
        TvxError readError;
        // Reads on the connection that wrote, before the commit below, so the transaction sees its
        // own change. After the failed insert there is no row, and the predecessor label comes
        // back.
        EXPECT_EQ(element.readInstalledVersion(label, readError), 0u) << describe(readError);
        EXPECT_EQ(label, c.result == 0 ? "KQV V9.7.0" : "Korvane V7.2.0");
        // versionRows() reads over conn_, so the change is committed on the record's connection
        // first.
        ASSERT_EQ(connection.commit(error), 0u);
        EXPECT_EQ(versionRows(), c.rows);
    }
}

}  // namespace
}  // namespace migtest
