// A new definition from the value constructor and its setters: what the
// constructor stores and where a too long name stops it, change tracking
// before the update settings, a cache before the cache settings, the column
// function and its quoted name. No statement runs.
#include <functional>
#include <string>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using ixtest::bytesOf;
using ixtest::Definition;
using ixtest::NewIndex;
using utiltest::describe;
using utiltest::holdsNoError;

// The tests share this way of building a definition and of checking a refusal. They read the
// result partly through getters, which turn NULL into an empty text, and partly through the raw
// columns, where NULL and empty stay apart.
class NewDefinition : public utiltest::UtilDb {
protected:
    // The constructor has no return code, so its outcome is read from `error`. A definition comes
    // back even when a value was refused, and the test with the 129-byte name looks at what such a
    // definition holds.
    std::unique_ptr<Definition> make(const NewIndex& values, TvxError& error) {
        return std::make_unique<Definition>(values, *conn_, error);
    }
    // 103 with reason 1 and the result 1, nothing else.
    static void expectRefused(unsigned rc, const TvxError& error, const std::string& what) {
        // EXPECT instead of ASSERT lets a loop over several setters go on after one mismatch, and
        // `what` then names the setter.
        EXPECT_EQ(rc, 1u) << what;
        EXPECT_EQ(error.currentEntry().errorCode, 103) << what;
        EXPECT_EQ(error.currentEntry().reason, 1u) << what;
    }
};

TEST_F(NewDefinition, TheValueConstructorStoresTheValuesAndTheStartingModes) {
    TvxError error;
    const auto d = make(NewIndex{}, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(d->getIndexIdentifier(), "IX000001");
    EXPECT_EQ(d->getIndexSchema() + "." + d->getIndexName(), "USR.IDX1");
    EXPECT_EQ(d->getIndexDirectory() + " " + d->getWorkDirectory(), "/ix/dir /ix/work");
    EXPECT_EQ(d->getEventTableSchema() + "." + d->getEventTableName(), "EVS.EVT");
    EXPECT_EQ(d->getEventViewSchema() + "." + d->getEventViewName(), "EVVS.EVVN");
    EXPECT_EQ(d->getUpdateFrequency(), "D(*)H(*)M(0)");
    EXPECT_EQ(d->UPDATEMODE.getValue(), 0);
    EXPECT_TRUE(d->getReorganizationMode());
    EXPECT_EQ(bytesOf(d->CONFIGURATION), "SIG");
    // The two lines together tell a stored "no" from a missing value: the option is set, and it
    // still reads as not cacheable.
    EXPECT_FALSE(d->isCacheable());
    EXPECT_FALSE(d->CACHEOPTION.isNull());
    // Base and table names are equal here because nothing has been looked up in the database yet.
    // An alias is resolved to its base table by a later check.
    EXPECT_EQ(d->getBaseSchema() + "." + d->getBaseName(), "TS.TN");
    EXPECT_EQ(d->getTableSchema() + "." + d->getTableName(), "TS.TN");
    EXPECT_EQ(d->getColumnName(), "DOC");
    EXPECT_EQ(d->getCCSID(), 1208);
    EXPECT_EQ(d->getLanguage(), "EN_US");
    EXPECT_EQ(d->getFormat(), 100002);
    // The starting state closes both gates tested below: recreate mode refuses the update
    // settings, and a definition without cache columns refuses the cache settings.
    EXPECT_TRUE(d->ivNewDefinition && d->ivRecreateOnUpdate && d->ivCacheTemporary);
    EXPECT_FALSE(d->ivCacheable || d->ivReplicationCapture || d->ivRemoteSource || d->ivHasAuxLog);
    EXPECT_TRUE(d->recreateOnUpdate());
    EXPECT_TRUE(d->TABLETYPE.isNull() && d->MQTTABLENAME.isNull() && d->EXPRESSIONLISTS.isNull());
}

TEST_F(NewDefinition, An129ByteIndexNameStopsTheValuesAndTheTableIsStillCopied) {
    NewIndex values;
    values.name = std::string(129, 'N');
    TvxError error;
    const auto d = make(values, error);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    // The schema is stored before the name and survives. The directory, configuration, table and
    // column have their turn after the refused name, so they stay NULL.
    EXPECT_EQ(d->getIndexSchema(), "USR");
    EXPECT_TRUE(d->INDEXNAME.isNull());
    EXPECT_TRUE(d->INDEXDIRECTORY.isNull());
    EXPECT_TRUE(d->CONFIGURATION.isNull());
    EXPECT_TRUE(d->TABLESCHEMA.isNull() && d->TABLENAME.isNull());
    EXPECT_TRUE(d->ALIASSCHEMA.isNull() && d->ALIASNAME.isNull());
    EXPECT_TRUE(d->COLUMNNAME.isNull());

    // A name of the full width is kept whole.
    values.name = std::string(128, 'N');
    TvxError fine;
    // The temporary definition lives until the end of the whole comparison, so reading its name
    // here is valid.
    EXPECT_EQ(make(values, fine)->getIndexName(), values.name);
    EXPECT_TRUE(holdsNoError(fine)) << describe(fine);
}

TEST_F(NewDefinition, UpdateSettingsWaitForChangeTracking) {
    TvxError error;
    const auto d = make(NewIndex{}, error);
    // A new error object for each setter keeps an earlier refusal from passing as the next one.
    // The index picks the setter: 0 the minimum, 1 the commit count, 2 the reorganization mode.
    for (int i = 0; i < 3; ++i) {
        TvxError refused;
        const unsigned rc = i == 0   ? d->setUpdateMinimum(5, refused)
                            : i == 1 ? d->setCommitCount(100, refused)
                                     : d->setReorganizationMode(false, refused);
        expectRefused(rc, refused, "update setting " + std::to_string(i));
    }
    // A refused call must leave its value alone: the minimum is still 0, not 5, and reorganization
    // is still on.
    EXPECT_EQ(d->getUpdateMinimum(), 0);
    EXPECT_TRUE(d->getReorganizationMode());

    // Naming the log table and view is what turns change tracking on. From here the setters
    // refused above are accepted.
    ASSERT_EQ(d->setIncrementalUpdate("LS", "LT", "LVS", "LVN", "", "", "", "", "", error), 0u)
        << describe(error);
    EXPECT_FALSE(d->ivRecreateOnUpdate);
    EXPECT_FALSE(d->recreateOnUpdate());
    EXPECT_EQ(d->getLogTableSchema() + "." + d->getLogTableName(), "LS.LT");
    EXPECT_EQ(d->getLogViewSchema() + "." + d->getLogViewName(), "LVS.LVN");
    // Empty auxiliary names are empty values, not NULL.
    EXPECT_FALSE(d->AUXLOGTABLENAME.isNull());
    EXPECT_EQ(bytesOf(d->AUXLOGTABLENAME), "");
    EXPECT_EQ(bytesOf(d->MQTTABLENAME), "");
    EXPECT_EQ(d->UPDATEMODE.getValue(), 0);

    ASSERT_EQ(d->setUpdateMinimum(5, error), 0u);
    ASSERT_EQ(d->setCommitCount(100, error), 0u);
    EXPECT_EQ(d->getUpdateMinimum(), 5);
    EXPECT_EQ(d->getCommitCount(), 100);
    ASSERT_EQ(d->setReorganizationMode(false, error), 0u);
    // The raw column is read because the flag is stored as a number: false becomes 0 and true
    // becomes 1.
    EXPECT_EQ(d->REORGANIZATIONMODE.getValue(), 0);
    ASSERT_EQ(d->setReorganizationMode(true, error), 0u);
    EXPECT_EQ(d->REORGANIZATIONMODE.getValue(), 1);

    // Going back to recreate drops the log names and closes the gate again, so the commit count
    // accepted a moment ago is now refused.
    ASSERT_EQ(d->setRecreateOnUpdate(error), 0u);
    EXPECT_TRUE(d->recreateOnUpdate());
    EXPECT_EQ(d->getLogTableName(), "");
    EXPECT_TRUE(d->AUXLOGTABLENAME.isNull() && d->MQTTABLENAME.isNull());
    expectRefused(d->setCommitCount(1, error), error, "after recreate");
}

TEST_F(NewDefinition, AnAuxiliaryNameLongerThanItsColumnStopsTheNames) {
    TvxError error;
    const auto d = make(NewIndex{}, error);
    // The log names are stored first, so LVN is kept. The 17-byte auxiliary schema then stops the
    // call before the table name AT, which stays NULL.
    EXPECT_EQ(
        d->setIncrementalUpdate("LS", "LT", "LVS", "LVN", std::string(17, 'A'), "AT", "", "", "", error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_EQ(d->getLogViewName(), "LVN");
    EXPECT_TRUE(d->AUXLOGTABLENAME.isNull());
    // A set of names that was stored in part does not turn change tracking on.
    EXPECT_TRUE(d->ivRecreateOnUpdate);
}

TEST_F(NewDefinition, CacheSettingsWaitForTheCacheColumns) {
    TvxError error;
    const auto d = make(NewIndex{}, error);
    // The calls are kept as functions so that the same four run before and after the cache columns
    // are set. Their order matters: "temporary" comes last and undoes the directory set just
    // before it.
    const std::vector<std::pair<const char*, std::function<unsigned(TvxError&)>>> settings = {
        {"maximum", [&](TvxError& e) { return d->setMaximumCacheSize(4096, e); }},
        {"free", [&](TvxError& e) { return d->setCachePctFree(25, e); }},
        {"directory", [&](TvxError& e) { return d->setCacheDirectory("/cache", e); }},
        {"temporary", [&](TvxError& e) { return d->setCacheTemporary(e); }},
    };
    for (const auto& [what, set] : settings) {
        TvxError refused;
        expectRefused(set(refused), refused, what);
    }
    EXPECT_TRUE(d->CACHEDIRECTORY.isNull() && d->CACHEMAXIMUM.isNull());

    ASSERT_EQ(d->setCacheColumns("\"R\"", 1, error), 0u) << describe(error);
    for (const auto& [what, set] : settings) EXPECT_EQ(set(error), 0u) << what << ": " << describe(error);
    EXPECT_EQ(d->getMaximumCacheSize(), 4096);
    EXPECT_EQ(d->getCachePctFree(), 25);
    // The last setting made the cache temporary again.
    EXPECT_TRUE(d->CACHEDIRECTORY.isNull());
    EXPECT_TRUE(d->ivCacheTemporary);
    // The two settings exclude each other: a directory ends the temporary cache, just as the
    // temporary setting cleared the directory.
    ASSERT_EQ(d->setCacheDirectory("/cache", error), 0u);
    EXPECT_EQ(d->getCacheDirectory(), "/cache");
    EXPECT_FALSE(d->ivCacheTemporary);
}

TEST_F(NewDefinition, TheColumnFunctionAndItsQuotedName) {
    TvxError error;
    const auto d = make(NewIndex{}, error);
    struct Case {
        std::string schema, name, dotName;
    };
    // Quotes inside a part are doubled, so my "s" becomes "my ""s""". The dot in f.n stays inside
    // its quotes and cannot be taken for the separator. If either part is empty, the whole name is
    // empty.
    for (const Case& c : {
             Case{"FS", "FN", "\"FS\".\"FN\""},
             Case{"my \"s\"", "f.n", "\"my \"\"s\"\"\".\"f.n\""},
             Case{"", "FN", ""},
             Case{"FS", "", ""},
         }) {
        // One definition goes through all cases, so a call must also replace an older part with an
        // empty one, as the third case does with the schema.
        ASSERT_EQ(d->setColumnFunction(c.schema, c.name, error), 0u) << describe(error);
        EXPECT_EQ(d->getColumnFunctionSchema(), c.schema);
        EXPECT_EQ(d->getColumnFunctionName(), c.name);
        EXPECT_EQ(d->getColumnFunctionSchemaDotName(), c.dotName) << c.schema << "|" << c.name;
    }
    // NULL parts, as a record without function holds them.
    const auto fresh = make(NewIndex{}, error);
    EXPECT_EQ(fresh->getColumnFunctionSchemaDotName(), "");
    // A schema that does not fit leaves the name unset.
    EXPECT_EQ(fresh->setColumnFunction(std::string(129, 'S'), "FN", error), 1u);
    // The schema is stored first, so its refusal ends the call before "FN" is reached.
    EXPECT_EQ(fresh->getColumnFunctionName(), "");
}

TEST_F(NewDefinition, TheTypeReadersLookAtTheFirstCharacterOnly) {
    TvxError error;
    const auto d = make(NewIndex{}, error);
    struct Case {
        const char* type;
        bool base, nickname;
    };
    // The type is still NULL, and both readers answer false for it.
    EXPECT_FALSE(d->indexOnBaseTable() || d->indexOnNickname());
    // The comparison is exact: a lower case t is not a base table, and a type such as V is neither
    // of the two.
    for (const Case& c :
         {Case{"T", true, false}, Case{"t", false, false}, Case{"N", false, true}, Case{"V", false, false}}) {
        ASSERT_EQ(d->TABLETYPE.setValue(c.type, 1, error), 0u);
        EXPECT_EQ(d->indexOnBaseTable(), c.base) << c.type;
        EXPECT_EQ(d->indexOnNickname(), c.nickname) << c.type;
    }
    // Just the value 1 may count as yes. 2 and -1 would be true in a plain C++ test, so they show
    // that the readers compare with 1.
    for (int option : {0, 2, -1}) {
        ASSERT_EQ(d->CACHEOPTION.setValue(option, error), 0u);
        ASSERT_EQ(d->REORGANIZATIONMODE.setValue(option, error), 0u);
        EXPECT_FALSE(d->isCacheable()) << option;
        EXPECT_FALSE(d->getReorganizationMode()) << option;
    }
}

}  // namespace
