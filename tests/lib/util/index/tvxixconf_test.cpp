// The configuration parameters of an index: the checks of setValue, a new
// index's parameters from the defaults and their rows, an existing index's
// rows read back, and the signature.
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tvxixcfg.h"

namespace {

using ixtest::Catalog;
using utiltest::describe;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;

using Rows = std::vector<std::pair<std::string, std::string>>;

// Each test starts from defaults_, filled before its body runs. New indexes get their
// configuration from defaults, existing ones from a definition. rowsOf queries the table itself,
// so what insertEntries wrote is checked without the class under test.
class ConfigurationTest : public Catalog {
protected:
    void SetUp() override {
        Catalog::SetUp();
        // A fatal assertion in Catalog::SetUp returns only from that function, so its outcome is
        // asked for here before conn_ is dereferenced.
        if (HasFatalFailure()) return;
        TvxError error;
        ASSERT_EQ(defaults_.getDefaults(*conn_, error), 0u) << describe(error);
    }

    // PARAMETER and VALUE of the index's rows, in the order the table
    // holds them.
    Rows rowsOf(const std::string& id) {
        TvxError error;
        // Both buffers are bound once and overwritten by each fetch, so the loop copies every pair
        // into strings of its own.
        TvxCLIVarchar name(30, error), value(512, error);
        TvxCLISelectRowFetch select(
            *conn_, "SELECT PARAMETER, VALUE FROM XDQEXT.TCONFIGURATION WHERE INDEXIDENTIFIER = '" + id + "'",
            error);
        EXPECT_EQ(name.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        Rows rows;
        bool end = false;
        // The end flag is tested before a row is taken: the fetch that reports the end adds
        // nothing.
        while (select.fetch(&end, error) == 0 && !end)
            rows.emplace_back(reinterpret_cast<const char*>(name.getValue()),
                              reinterpret_cast<const char*>(value.getValue()));
        return rows;
    }

    // Filled in SetUp, so rows that a test adds to TDBDEFAULTS are not in it.
    TvxDefaults defaults_;
};

TEST_F(ConfigurationTest, SetValueChecksNameAndValue) {
    // Code 0 marks an accepted value; reason and inserts are compared only for a refused one.
    struct Case {
        std::string name, value;
        int code;
        uint64_t reason;
        std::vector<std::string> inserts;
    };
    // Names are matched by case: treatnumbersaswords gets 211 with the name alone, just as FOO
    // does. A bad value of a known name gets 210 with the value, the name and the allowed values,
    // and an empty value is reported there as one blank. AUXLOG takes only ON or OFF, while
    // AUXLOGPART and AUXLOGNORM take maybe and the empty value unchecked. 99999999999 is beyond a
    // 32-bit integer.
    const std::vector<Case> cases = {
        {"INDEXSTOPWORDS", "0", 0, 0, {}},
        {"INDEXSTOPWORDS", "yes", 210, 1, {"yes", "INDEXSTOPWORDS", "0, 1"}},
        {"TREATNUMBERSASWORDS", "1", 0, 0, {}},
        {"TREATNUMBERSASWORDS", "2", 210, 2, {"2", "TREATNUMBERSASWORDS", "0, 1"}},
        {"treatnumbersaswords", "1", 211, 5, {"treatnumbersaswords"}},
        {"IGNOREEMPTYDOCS", "1", 0, 0, {}},
        {"IGNOREEMPTYDOCS", "", 210, 3, {" ", "IGNOREEMPTYDOCS", "0, 1"}},
        {"AUXLOG", "ON", 0, 0, {}},
        {"AUXLOG", "OFF", 0, 0, {}},
        {"AUXLOG", "on", 210, 4, {"on", "AUXLOG", "ON, OFF"}},
        {"AUXLOGPART", "maybe", 0, 0, {}},
        {"AUXLOGNORM", "", 0, 0, {}},
        {"UPDATEDELAY", "30", 0, 0, {}},
        {"UPDATEDELAY", "0", 0, 0, {}},
        {"UPDATEDELAY", "-5", 0, 0, {}},
        {"UPDATEDELAY", "", 0, 0, {}},
        {"UPDATEDELAY", " 7", 0, 0, {}},
        {"UPDATEDELAY", "-1", 210, 2, {"-1", "UPDATEDELAY", "0, 1, 2, ..."}},
        {"UPDATEDELAY", "3x", 210, 2, {"3x", "UPDATEDELAY", "0, 1, 2, ..."}},
        {"UPDATEDELAY", "99999999999", 210, 2, {"99999999999", "UPDATEDELAY", "0, 1, 2, ..."}},
        {"FOO", "1", 211, 5, {"FOO"}},
    };
    for (const Case& c : cases) {
        TvxError error;
        TvxIndexConfiguration configuration(defaults_, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        std::string before, after;
        // Read before and after setValue, to show that a refusal keeps the old value. For an
        // unknown name the two readings only have to agree.
        configuration.getValue(c.name, before, error);
        const unsigned rc = configuration.setValue(c.name, c.value, error);
        configuration.getValue(c.name, after, error);
        if (c.code == 0) {
            EXPECT_EQ(rc, 0u) << c.name << "=" << c.value << ": " << describe(error);
            EXPECT_EQ(after, c.value) << c.name;  // stored as given, " 7" with its blank
        } else {
            EXPECT_EQ(rc, 1u) << c.name << "=" << c.value;
            EXPECT_EQ(failureOf(error), (Failure{c.code, c.inserts})) << c.name << "=" << c.value;
            EXPECT_EQ(error.currentEntry().reason, c.reason) << c.name << "=" << c.value;
            EXPECT_EQ(after, before) << c.name;
        }
    }
}

TEST_F(ConfigurationTest, ANewIndexTakesFiveParametersFromTheDefaultsAndWritesThemInNameOrder) {
    // A TREATNUMBERSASWORDS default row changes its slot, not the index.
    insert("TDBDEFAULTS", {{"NAME", "'TREATNUMBERSASWORDS'"}, {"VALUE", "'1'"}, {"TYPE", "1"}});
    // Unlike the row above, this one reaches the index: AUXLOGNORM is written as ON, where the
    // fixture's defaults give OFF.
    insert("TDBDEFAULTS", {{"NAME", "'AUXLOGNORM'"}, {"VALUE", "'ON'"}, {"TYPE", "1"}});
    // The fixture's defaults_ were read before the two inserts, so the new rows need a second
    // read.
    TvxDefaults defaults;
    TvxError error;
    ASSERT_EQ(defaults.getDefaults(*conn_, error), 0u) << describe(error);
    TvxIndexConfiguration configuration(defaults, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    std::string value;
    // A known parameter without a value is no error: it reads as the empty string, and
    // insertEntries writes no row for it.
    EXPECT_EQ(configuration.getValue("IGNOREEMPTYDOCS", value, error), 0u);
    EXPECT_EQ(value, "");
    ASSERT_EQ(configuration.insertEntries("IXCONF01", *conn_, error), 0u) << describe(error);
    EXPECT_EQ(rowsOf("IXCONF01"), (Rows{{"AUXLOGNORM", "ON"},
                                        {"AUXLOGPART", "ON"},
                                        {"INDEXSTOPWORDS", "1"},
                                        {"TREATNUMBERSASWORDS", "0"},
                                        {"UPDATEDELAY", "0"}}));
}

TEST_F(ConfigurationTest, AValueTooLongForItsColumnStopsTheRowsAtItsName) {
    TvxError error;
    TvxIndexConfiguration configuration(defaults_, error);
    ASSERT_EQ(configuration.setValue("AUXLOG", "ON", error), 0u);
    // setValue does not check this length; 513 characters, one more than rowsOf's buffer for VALUE
    // holds, are refused only when the row is inserted.
    ASSERT_EQ(configuration.setValue("AUXLOGPART", std::string(513, 'p'), error), 0u);
    EXPECT_EQ(configuration.insertEntries("IXCONF02", *conn_, error), 1u);
    EXPECT_EQ(failureOf(error).code, 103);
    EXPECT_EQ(error.currentEntry().reason, 1u);
    // In name order AUXLOG and AUXLOGNORM come before the refused AUXLOGPART. Their rows stay in
    // the unit of work, and INDEXSTOPWORDS and the later names are not reached.
    EXPECT_EQ(rowsOf("IXCONF02"), (Rows{{"AUXLOG", "ON"}, {"AUXLOGNORM", "OFF"}}));
}

TEST_F(ConfigurationTest, AnExistingIndexReadsItsRowsBack) {
    insertIndex("IXCONF03", "USR", "CONF3");
    for (const auto& [name, value] : Rows{{"INDEXSTOPWORDS", "0"}, {"UPDATEDELAY", "30"}, {"AUXLOG", "ON"}})
        insert("TCONFIGURATION", {{"INDEXIDENTIFIER", "'IXCONF03'"},
                                  {"PARAMETER", "'" + name + "'"},
                                  {"VALUE", "'" + value + "'"}});
    // Another index's rows stay out of it.
    insert("TCONFIGURATION",
           {{"INDEXIDENTIFIER", "'IXOTHER1'"}, {"PARAMETER", "'IGNOREEMPTYDOCS'"}, {"VALUE", "'1'"}});
    TvxError error;
    ixtest::Definition definition(std::string("IXCONF03"), *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    TvxIndexConfiguration configuration(definition, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    std::string value;
    configuration.getValue("UPDATEDELAY", value, error);
    EXPECT_EQ(value, "30");
    // IXCONF03 has no such row, and neither a default nor the row of IXOTHER1 fills the gap.
    configuration.getValue("IGNOREEMPTYDOCS", value, error);
    EXPECT_EQ(value, "");
    std::string signature;
    ASSERT_EQ(configuration.generateSignature(signature, error), 0u);
    // ON is AUXLOG and 0 is INDEXSTOPWORDS; the 30 of UPDATEDELAY is left out, and parameters
    // without a value add nothing.
    EXPECT_EQ(signature, "ON0");

    // An unknown name in a stored row fails the constructor with the same 211 and reason 5 that
    // setValue gives.
    insert("TCONFIGURATION", {{"INDEXIDENTIFIER", "'IXCONF03'"}, {"PARAMETER", "'FOO'"}, {"VALUE", "'1'"}});
    TvxError refused;
    TvxIndexConfiguration withFoo(definition, *conn_, refused);
    EXPECT_EQ(failureOf(refused), (Failure{211, {"FOO"}}));
    EXPECT_EQ(refused.currentEntry().reason, 5u);

    // The identifier is a value: one that would end a quoted literal reads
    // its own rows (none), not those of every index.
    insertIndex("X'' OR ''A''=''A", "USR", "QUOTE");
    // insertIndex takes the identifier as SQL text with its quotes doubled, the definition takes
    // it plain. Pasted into a literal it would make the condition true for all rows: the FOO row
    // would then be refused with 211, and UPDATEDELAY would not be empty.
    TvxError quoted;
    ixtest::Definition quote(std::string("X' OR 'A'='A"), *conn_, quoted);
    ASSERT_TRUE(holdsNoError(quoted)) << describe(quoted);
    TvxIndexConfiguration none(quote, *conn_, quoted);
    EXPECT_TRUE(holdsNoError(quoted)) << describe(quoted);
    none.getValue("UPDATEDELAY", value, quoted);
    EXPECT_EQ(value, "");
}

TEST_F(ConfigurationTest, TheSignatureIsTheValuesInNameOrderWithoutUpdateDelay) {
    TvxError error;
    TvxIndexConfiguration configuration(defaults_, error);
    std::string signature;
    ASSERT_EQ(configuration.generateSignature(signature, error), 0u);
    // OFF, ON, 1 and 0 are AUXLOGNORM, AUXLOGPART, INDEXSTOPWORDS and TREATNUMBERSASWORDS, joined
    // without separators.
    EXPECT_EQ(signature, "OFFON10");
    ASSERT_EQ(configuration.setValue("AUXLOG", "ON", error), 0u);
    ASSERT_EQ(configuration.setValue("IGNOREEMPTYDOCS", "1", error), 0u);
    ASSERT_EQ(configuration.setValue("UPDATEDELAY", "600", error), 0u);
    ASSERT_EQ(configuration.generateSignature(signature, error), 0u);
    // AUXLOG goes to the front and IGNOREEMPTYDOCS between AUXLOGPART and INDEXSTOPWORDS: ON, OFF,
    // ON, 1, 1, 0. The earlier signature in the string is replaced, not extended.
    EXPECT_EQ(signature, "ONOFFON110");
}

}  // namespace
