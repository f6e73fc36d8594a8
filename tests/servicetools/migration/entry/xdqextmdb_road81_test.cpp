// xdqextmdb with the build's version steps, as a child process, on a
// database as release 8.1 left it, made by command: every index's catalog
// rows and change tracking renewed, a persistent cache's files removed, and
// the runs that stop on the way, keeping what was committed before.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "tests/servicetools/migration/entry/road_kit.h"
#include "tests/servicetools/migration/steps/release81_kit.h"
#include "tvxevtbl.h"
#include "tvxixex.h"

namespace migtest {
namespace {

using namespace host::cli;
using utiltest::describe;

const std::string kStaleProperties(1, '\0');

class Road81Test : public steptest::Release81Kit<RoadKit> {
protected:
    // The indexes in the order the catalog gives them, which the step
    // walks.
    Names indexOrder() {
        std::list<std::string> identifiers;
        uint32_t count = 0;
        TvxError error;
        EXPECT_EQ(TvxTextIndexDefinition::getIndexIdentifierList(identifiers, count, *conn_, error), 0u)
            << describe(error);
        conn_->rollback(error);
        return Names(identifiers.begin(), identifiers.end());
    }
    // xdqextmdb with nothing of the test's connection held.
    Outcome migrate81() {
        TvxError error;
        conn_->rollback(error);
        return migrate();
    }
    // The files of a persistent cache of the index on partition 0.
    std::string cacheFile(const std::string& id) const {
        return root_.file("cache") + "/NODE0000/" + hosttest::kAlias + "." + id;
    }
    void makeCacheFiles(const std::string& id) {
        std::filesystem::create_directories(root_.file("cache") + "/NODE0000");
        for (const std::string& file : {cacheFile(id), cacheFile(id) + ".DATA0", cacheFile(id) + ".DATA1"})
            std::ofstream(file) << "cache";
    }
    bool cacheFilesGone(const std::string& id) const {
        for (const std::string& file : {cacheFile(id), cacheFile(id) + ".DATA0", cacheFile(id) + ".DATA1"})
            if (std::filesystem::exists(file)) return false;
        return true;
    }
    Names procedure() {
        return psqlColumn(
            "SELECT p.oid::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname "
            "= "
            "'xdqext' AND p.proname = 'tvxsrvsp'");
    }
    int localControlSchemaColumns() {
        return rows(
            "SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'XDQEXT' AND TABNAME = 'TTEXTINDEXES' AND "
            "COLNAME = 'LOCALCONTROLSCHEMA'");
    }
    // The index's rows renewed by updateEntries for one partition starting
    // at 0, as its creation wrote them.
    void expectRenewed(const std::string& id, const std::string& created) {
        const std::string now = properties(id);
        EXPECT_EQ(now, created) << id;
        ASSERT_GE(now.size(), 9u);
        EXPECT_EQ(now.substr(3, 6), std::string("0000\0\1", 6)) << id;
    }
    static std::string message(uint32_t number, const std::string& one, const std::string& two = "") {
        return TvxMigrationMessage(number, &one, two.empty() ? nullptr : &two, nullptr).getText();
    }
    static int indexOf(const Names& entries, const std::string& entry) {
        for (size_t n = 0; n < entries.size(); ++n)
            if (entries[n] == entry) return static_cast<int>(n);
        return -1;
    }
};

// Two indexes fed by triggers (the first with a persistent cache) and one
// recreated on update: everything of 8.1 brought to 9.7, the two tracked
// ones with fresh triggers that log again, the cache's files gone.
TEST_F(Road81Test, AnEightOneDatabaseGetsItsIndexesRenewed) {
    const std::string cache = root_.file("cache");
    ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
    const std::string one =
        makeIndex("DOCS1", "CACHE TABLE (D) PERSISTENT IN " + cache + " MAXIMUM CACHE SIZE 1");
    const std::string two = makeIndex("DOCS2");
    const std::string three = makeIndex("DOCS3", "RECREATE INDEX ON UPDATE");
    ASSERT_FALSE(HasFailure());
    const std::map<std::string, std::string> created = release81();
    makeCacheFiles(one);
    const Names triggersOne = triggers("DOCS1"), triggersTwo = triggers("DOCS2");
    EXPECT_EQ(triggersOne.size(), 4u);
    EXPECT_EQ(triggers("DOCS3"), Names{});
    EXPECT_EQ(oldConstraints().size(), 4u);

    const Outcome got = migrate81();
    EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
    EXPECT_EQ(versionRows(), Names{"KQV V9.7.0"});
    EXPECT_EQ(localControlSchemaColumns(), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE LOCALCONTROLSCHEMA IS NULL"), 3);
    EXPECT_EQ(oldConstraints(), Names{});
    EXPECT_EQ(functionNames(*conn_), (Names{"TFORMATS 128", "TTEXTCOLUMNS 128"}));
    EXPECT_EQ(auxLogColumns(*conn_), 5);
    EXPECT_EQ(textColumnsLink(), Names{"ttcfkeydel"});
    EXPECT_EQ(attributes(*conn_), attributesBut({}));
    EXPECT_EQ(column(*conn_,
                     "SELECT FUNCNAME FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'XDQEXT' AND FUNCNAME = "
                     "'CONFLICTINDEXES'"),
              Names{"CONFLICTINDEXES"});
    for (const std::string& id : {one, two, three}) expectRenewed(id, created.at(id));
    // Made again: the same triggers with new identities.
    const Names nowOne = triggers("DOCS1"), nowTwo = triggers("DOCS2");
    ASSERT_EQ(nowOne.size(), triggersOne.size());
    ASSERT_EQ(nowTwo.size(), triggersTwo.size());
    for (size_t n = 0; n < nowOne.size(); ++n) {
        EXPECT_EQ(nowOne[n].substr(0, nowOne[n].find(' ')),
                  triggersOne[n].substr(0, triggersOne[n].find(' ')));
        EXPECT_NE(nowOne[n], triggersOne[n]);
        EXPECT_NE(nowTwo[n], triggersTwo[n]);
    }
    EXPECT_EQ(triggers("DOCS3"), Names{});
    EXPECT_TRUE(cacheFilesGone(one));
    const int logged = logRows(one);
    run("INSERT INTO {S}.DOCS1 (K, D) VALUES (1, 'new')");
    EXPECT_EQ(logRows(one), logged + 1);

    const Names entries = stepEntries();
    const std::string schema = schema_;
    const int opened81 = indexOf(entries, opened("KQV V8.1.0"));
    const int procedureMade =
        indexOf(entries, message(931, "XDQEXT", "TVXSRVSP") + "\n" + message(930, "XDQEXT", "TVXSRVSP"));
    const int counted = indexOf(entries, message(926, "3"));
    EXPECT_EQ(opened81, 0) << testing::PrintToString(entries);
    EXPECT_GT(procedureMade, opened81) << testing::PrintToString(entries);
    EXPECT_GT(counted, procedureMade) << testing::PrintToString(entries);
    int renewed = 0;
    for (const char* name : {"DOCS1", "DOCS2", "DOCS3"}) {
        const int at = indexOf(entries, message(934, schema, name));
        EXPECT_GT(at, counted) << name;
        renewed += at > counted ? 1 : 0;
    }
    EXPECT_EQ(renewed, 3);
    EXPECT_EQ(outcome(), messageText(936, "TVXDB"));
}

// A base table another connection holds: that index's lock is refused
// (the database's lock wait 0), its work rolled back with its change
// tracking untouched; the index before it stays committed, the one after
// it is not reached, and the run fails with the host's lock error.
TEST_F(Road81Test, ALockTheHostRefusesStopsTheRunAtThatIndex) {
    std::map<std::string, std::string> table;
    table[makeIndex("DOCS1")] = "DOCS1";
    table[makeIndex("DOCS2")] = "DOCS2";
    table[makeIndex("DOCS3")] = "DOCS3";
    ASSERT_FALSE(HasFailure());
    const std::map<std::string, std::string> created = release81();
    const Names order = indexOrder();
    ASSERT_EQ(order.size(), 3u);
    std::map<std::string, Names> before;
    for (const std::string& id : order) before[id] = triggers(table[id]);
    ASSERT_TRUE(hosttest::instanceWithDatabaseSettings(instance_, hosttest::kAlias, "LOCKTIMEOUT = 0\n"));
    ASSERT_EQ(exec(sqlIn("INSERT INTO {S}." + table[order[1]] + " (K, D) VALUES (7, 'held')")), SQL_SUCCESS);

    const Outcome got = migrate81();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_NE(got.exitCode, 0) << got.out << got.err;
    EXPECT_NE(outcome().find("\"40001\", native error -911"), std::string::npos) << outcome();
    EXPECT_EQ(versionRows(), Names{"KQV V8.1.0"});
    expectRenewed(order[0], created.at(order[0]));
    EXPECT_NE(triggers(table[order[0]]), before[order[0]]);
    for (const std::string& id : {order[1], order[2]}) {
        EXPECT_EQ(properties(id), kStaleProperties) << id;
        EXPECT_EQ(triggers(table[id]), before[id]) << id;
    }
    const Names entries = stepEntries();
    EXPECT_EQ(containing(entries, "TVX0934I"), 1) << testing::PrintToString(entries);
    EXPECT_EQ(containing(entries, "native error -911"), 2) << testing::PrintToString(entries);
}

// The third of five indexes without its event table: 135 with its schema
// and name; the first two committed, the third rolled back, the last two
// not reached, the label kept. With the table made again a second run
// renews all five.
TEST_F(Road81Test, AMissingEventTableStopsTheRunAndASecondRunAfterTheRepairEndsIt) {
    for (const char* name : {"DOCS1", "DOCS2", "DOCS3", "DOCS4", "DOCS5"}) makeIndex(name);
    ASSERT_FALSE(HasFailure());
    const Names order = indexOrder();
    ASSERT_EQ(order.size(), 5u);
    TvxError error;
    {
        TvxTextIndexDefinition third(order[2], *conn_, error);
        ASSERT_EQ(TvxEventTable::dropTable(third, *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }
    const std::map<std::string, std::string> created = release81();
    ASSERT_EQ(indexOrder(), order);

    Outcome got = migrate81();
    EXPECT_NE(got.exitCode, 0) << got.out << got.err;
    TvxError missing;
    missing.setTvxError(135, 0x1B000001, 1);
    missing.addMsgParameter("XDQEXT");
    missing.addMsgParameter("TEVENT" + order[2]);
    EXPECT_EQ(outcome(), errorText(missing));
    EXPECT_EQ(versionRows(), Names{"KQV V8.1.0"});
    for (size_t n = 0; n < order.size(); ++n) {
        if (n < 2)
            expectRenewed(order[n], created.at(order[n]));
        else
            EXPECT_EQ(properties(order[n]), kStaleProperties) << n;
    }

    {
        TvxTextIndexExtendedInformation third(order[2], *conn_, error);
        ASSERT_EQ(TvxEventTable::createTable(third, "", *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }
    got = migrate81();
    EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
    EXPECT_EQ(versionRows(), Names{"KQV V9.7.0"});
    for (const std::string& id : order) expectRenewed(id, created.at(id));
    EXPECT_EQ(containing(stepEntries(), "TVX0934I"), 5) << testing::PrintToString(stepEntries());
}

// The catalog tables' script missing from the installation: 112 with its
// name; the procedure made again before the first commit stays, everything
// after that commit is undone.
TEST_F(Road81Test, WithoutTheCatalogScriptOnlyTheProcedureStaysMadeAgain) {
    makeIndex("DOCS1");
    ASSERT_FALSE(HasFailure());
    release81();
    const Names procedureBefore = procedure();
    ASSERT_EQ(procedureBefore.size(), 1u);
    expectFailingWithout("tvxctbl.ddl");
    const Names procedureAfter = procedure();
    ASSERT_EQ(procedureAfter.size(), 1u);
    EXPECT_NE(procedureAfter, procedureBefore);
    EXPECT_EQ(versionRows(), Names{"KQV V8.1.0"});
    EXPECT_EQ(localControlSchemaColumns(), 0);
    EXPECT_EQ(oldConstraints().size(), 4u);
    EXPECT_EQ(textColumnsLink(), Names{"textcolumnsix0"});
    EXPECT_EQ(functionNames(*conn_), (Names{"TFORMATS 18", "TTEXTCOLUMNS 18"}));
    EXPECT_EQ(auxLogColumns(*conn_), 0);
}

// A catalog that lost TEXTINDEXESIX1, "FormatsIx1" and the procedure: each
// refusal logged, and the column added, "FormatsIx0" dropped and the
// procedure made all the same.
TEST_F(Road81Test, WhatAnEarlierRunDroppedIsPassedOver) {
    makeIndex("DOCS1");
    ASSERT_FALSE(HasFailure());
    release81();
    run("ALTER TABLE XDQEXT.TTEXTINDEXES DROP CONSTRAINT TEXTINDEXESIX1");
    run("ALTER TABLE XDQEXT.TFORMATS DROP CONSTRAINT \"FormatsIx1\"");
    ASSERT_TRUE(hosttest::admin(kDropProcedures));
    const Outcome got = migrate81();
    EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
    EXPECT_EQ(versionRows(), Names{"KQV V9.7.0"});
    EXPECT_EQ(localControlSchemaColumns(), 1);
    EXPECT_EQ(oldConstraints(), Names{});
    EXPECT_EQ(procedure().size(), 1u);
    const Names entries = stepEntries();
    // the three, and the view TEXTINDEXES that release 8.1 has not
    EXPECT_EQ(containing(entries, "\"42704\""), 4) << testing::PrintToString(entries);
    EXPECT_EQ(containing(entries, "textindexesix1"), 1) << testing::PrintToString(entries);
}

}  // namespace
}  // namespace migtest
