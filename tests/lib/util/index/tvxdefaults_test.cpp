// The database defaults on the catalog of the kit's database: the built-in
// values, rows overriding slots by exact name, a numeric row that does not
// convert, and the 21 rows that setDefaults writes.
#include <cstring>
#include <string>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tvxixcfg.h"

namespace {

using ixtest::Catalog;
using utiltest::describe;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;

// The defaults with their slots in view; records the names it inserts and,
// when tolerant, counts a duplicate as success, as the migration tool does.
struct Defaults : TvxDefaults {
    using TvxDefaults::ivSlots;
    std::vector<std::string> inserted;
    bool tolerant = false;
    unsigned insertRow(const char* name, const char* value, int type, TvxCLIConnection& connection,
                       TvxError& error) override {
        inserted.emplace_back(name);
        const unsigned rc = TvxDefaults::insertRow(name, value, type, connection, error);
        if (rc == 0 || !tolerant || std::strcmp(error.currentEntry().diag.sqlState, "23505") != 0) return rc;
        error.reset();
        return 0;
    }
    std::string text(AttributeIndexType slot) const { return getValueText(slot); }
};

std::string indexDirectory() {
    std::string instance;
    TvxError error;
    EXPECT_EQ(TvxUtilities::getXDQInstancePath(instance, error), 0u) << describe(error);
    return instance + "/xdqext/indexes";
}

class DefaultsTest : public Catalog {
protected:
    void row(const std::string& name, const std::string& valueLiteral) {
        insert("TDBDEFAULTS", {{"NAME", "'" + name + "'"}, {"VALUE", valueLiteral}, {"TYPE", "1"}});
    }
};

TEST_F(DefaultsTest, AnEmptyTableGivesTheBuiltInValues) {
    Defaults d;
    TvxError error;
    ASSERT_EQ(d.getDefaults(*conn_, error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error));
    EXPECT_EQ(d.getIntegerValue(TvxDefaults::CCSID), 1208);
    EXPECT_EQ(d.text(TvxDefaults::CCSID), "1208");
    EXPECT_EQ(d.getIntegerValue(TvxDefaults::MODELCCSID), 1208);
    EXPECT_EQ(d.getLanguage(), "EN_US");
    EXPECT_EQ(d.getFormat(), "TEXT");
    EXPECT_EQ(d.getUpdateFrequency(), "NONE");
    EXPECT_EQ(d.getIntegerValue(TvxDefaults::UPDATEMINIMUM), 1);
    EXPECT_EQ(d.getIndexDirectory(), indexDirectory());
    EXPECT_EQ(d.getIndexDirectory().find("//"), std::string::npos) << d.getIndexDirectory();
    EXPECT_EQ(d.getWorkDirectory(), d.getIndexDirectory());
    EXPECT_EQ(d.getCacheDirectory(), d.getIndexDirectory());
    EXPECT_EQ(d.getIntegerValue(TvxDefaults::PCTFREE), 50);
    EXPECT_EQ(d.getIntegerValue(TvxDefaults::USEPERSISTENTCACHE), 1);
    EXPECT_EQ(d.getIntegerValue(TvxDefaults::AUTOMATICREORG), 1);
    EXPECT_EQ(d.text(TvxDefaults::TREATNUMBERSASWORDS), "0");
    EXPECT_EQ(d.text(TvxDefaults::INDEXSTOPWORDS), "1");
    EXPECT_EQ(d.text(TvxDefaults::UPDATEDELAY), "0");
    EXPECT_EQ(d.getAuxLogSelectionPartitioned(), "ON");
    EXPECT_EQ(d.getAuxLogSelectionNonPartitioned(), "OFF");
    EXPECT_EQ(d.text(TvxDefaults::VERSION), "KQV V9.7.0");
    const std::map<std::string, std::string> map = {
        {"INDEXSTOPWORDS", "1"}, {"TREATNUMBERSASWORDS", "0"}, {"UPDATEDELAY", "0"}};
    EXPECT_EQ(d.getIndexConfigurationDefaults(), map);

    Defaults self;
    ASSERT_EQ(self.getDefaults(*conn_, error), 0u);
    Defaults& same = self;
    self = same;
    EXPECT_EQ(self.getIndexDirectory(), d.getIndexDirectory());
    EXPECT_EQ(self.getIndexConfigurationDefaults(), map);
}

TEST_F(DefaultsTest, RowsOverrideSlotsOfExactlyTheirName) {
    row("PCTFREE", "'007'");
    row("pctfree", "'9'");
    row("PCTFREE ", "'8'");
    row("AUXLOGPART", "'OFF'");
    row("TREATNUMBERSASWORDS", "'1'");
    row("NOSUCHDEFAULT", "'x'");
    row("LANGUAGE", "NULL");  // skipped, not the buffer of the row before
    Defaults d;
    TvxError error;
    ASSERT_EQ(d.getDefaults(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(d.text(TvxDefaults::PCTFREE), "007");
    EXPECT_EQ(d.getIntegerValue(TvxDefaults::PCTFREE), 7);
    EXPECT_EQ(d.getAuxLogSelectionPartitioned(), "OFF");
    EXPECT_EQ(d.getLanguage(), "EN_US");
    // The slot follows the row, the configuration default does not.
    EXPECT_EQ(d.text(TvxDefaults::TREATNUMBERSASWORDS), "1");
    EXPECT_EQ(d.getIndexConfigurationDefaults().at("TREATNUMBERSASWORDS"), "0");

    const Defaults copy(d);
    EXPECT_EQ(copy.getValueText(TvxDefaults::PCTFREE), "7");
    EXPECT_EQ(copy.getIntegerValue(TvxDefaults::PCTFREE), 7);
    EXPECT_EQ(copy.getAuxLogSelectionPartitioned(), "OFF");
    EXPECT_EQ(copy.getIndexConfigurationDefaults(), d.getIndexConfigurationDefaults());
}

TEST_F(DefaultsTest, ANumericRowThatDoesNotConvertEndsTheRead) {
    row("UPDATEMINIMUM", "'abc'");
    row("FORMAT", "'HTML'");
    Defaults d;
    TvxError error;
    EXPECT_EQ(d.getDefaults(*conn_, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{103, {"1795", "1"}}));
    EXPECT_EQ(error.currentEntry().reason, 1u);
    EXPECT_EQ(d.text(TvxDefaults::UPDATEMINIMUM), "abc");
    EXPECT_EQ(d.getIntegerValue(TvxDefaults::UPDATEMINIMUM), 1);
    EXPECT_EQ(d.getFormat(), "TEXT");
}

TEST_F(DefaultsTest, SetDefaultsInsertsOneRowASlotInSlotOrder) {
    Defaults d;
    TvxError error;
    ASSERT_EQ(d.setDefaults(*conn_, error), 0u) << describe(error);
    const std::vector<std::string> order = {"CCSID",
                                            "LANGUAGE",
                                            "FORMAT",
                                            "MODELCCSID",
                                            "UPDATEFREQUENCY",
                                            "UPDATEMINIMUM",
                                            "INDEXDIRECTORY",
                                            "WORKDIRECTORY",
                                            "UPDATECOMMITCOUNT",
                                            "CLEARCOMMITCOUNT",
                                            "CACHEDIRECTORY",
                                            "PCTFREE",
                                            "USEPERSISTENTCACHE",
                                            "AUTOMATICREORG",
                                            "TREATNUMBERSASWORDS",
                                            "INDEXSTOPWORDS",
                                            "UPDATEDELAY",
                                            "AUXLOGPART",
                                            "AUXLOGNORM",
                                            "LOCKSCHEDULERFILE",
                                            "VERSION"};
    EXPECT_EQ(d.inserted, order);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TDBDEFAULTS WHERE TYPE = 1"), 21);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'PCTFREE' AND VALUE = '50'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'INDEXDIRECTORY' AND VALUE = '" +
                    indexDirectory() + "'"),
              1);
    ASSERT_EQ(conn_->commit(error), 0u);

    // What it wrote reads back as the built-in values.
    Defaults read;
    ASSERT_EQ(read.getDefaults(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(read.getIntegerValue(TvxDefaults::CCSID), 1208);
    EXPECT_EQ(read.text(TvxDefaults::VERSION), "KQV V9.7.0");

    // A derived class that tolerates duplicates adds only what is missing.
    run("DELETE FROM XDQEXT.TDBDEFAULTS WHERE NAME IN ('PCTFREE', 'VERSION')");
    Defaults tolerant;
    tolerant.tolerant = true;
    ASSERT_EQ(tolerant.setDefaults(*conn_, error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error));
    EXPECT_EQ(tolerant.inserted.size(), 21u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TDBDEFAULTS"), 21);
}

TEST_F(DefaultsTest, SetDefaultsFailsOnTheFirstInsertWhenTheCcsidRowExists) {
    row("CCSID", "'819'");
    Defaults d;
    TvxError error;
    EXPECT_NE(d.setDefaults(*conn_, error), 0u);
    EXPECT_STREQ(error.currentEntry().diag.sqlState, "23505");
    EXPECT_EQ(d.inserted, std::vector<std::string>{"CCSID"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TDBDEFAULTS"), 1);
}

}  // namespace
