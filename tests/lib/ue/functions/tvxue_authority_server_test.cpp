// Who may search from SQL, and how long a search may hold the server, on
// the host tests' kit instance.
//
// SearchAuthority: the test's DOCS indexed as an index of the product's
// catalog (its TTEXTINDEXES and TTEXTCOLUMNS rows over DOCS), searched by
// roles that connect with a password: one with no right on DOCS, refused by
// every function whatever it passes; the same after GRANT SELECT and again
// after REVOKE, in one session; a holder of DATAACCESS; the instance owner;
// and an index registered by hand, which answers the owner alone.
//
// ManyRows: a few thousand rows, a search argument of 500 repeats of one
// term, and a search that the statement's time-out stops.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/lib/ue/functions/tvxue_catalog_server_fixture.h"

namespace {

using namespace sqlfunctest;

// Without SELECT on DOCS every function is refused with 42501 and the
// product's authority error naming the user, for the catalog's own property
// string, one the property function would give and one of an index that
// does not exist alike; the property function too, and a highlight over
// the positions of another user's search.
TEST_F(SearchAuthority, ACallerWithoutSelectIsRefusedAndLearnsNothing) {
    RoleSession reader(kReader);
    ASSERT_TRUE(reader.connected()) << reader.error();
    const std::vector<std::string> real = outcomes(reader, statements(index_, bytes(props_)));
    for (const std::string& o : real) EXPECT_TRUE(refusedFor(o, kReader)) << o;
    EXPECT_EQ(outcomes(reader, statements("NOSUCHIX", bytes(props_))), real);
    EXPECT_EQ(outcomes(reader, statements(index_, "XDQHOST.TEXT_PROPS('" + index_ + "')"))[0].substr(0, 6),
              "42501 ");
    EXPECT_TRUE(refusedFor(outcomes(reader, {"VALUES XDQHOST.TEXT_PROPS('" + index_ + "')"})[0], kReader));

    const std::string positions = firstPositions();
    ASSERT_FALSE(positions.empty());
    const std::vector<std::string> highlight = outcomes(
        reader, {"VALUES XDQEXT.TEXTHIGHLIGHT('apple kiwi', X'" + positions + "', 'TAGS = (\"<\", \">\")')"});
    EXPECT_TRUE(refusedFor(highlight[0], kReader)) << highlight[0];
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// GRANT SELECT is seen by the session's next statement, REVOKE too; a
// property string of other directories stays refused while the grant
// lasts, after the server asked the catalog again.
TEST_F(SearchAuthority, GrantAndRevokeAreSeenByTheNextStatement) {
    RoleSession reader(kReader);
    ASSERT_TRUE(reader.connected()) << reader.error();
    const std::vector<std::string> texts = statements(index_, bytes(props_));
    EXPECT_TRUE(refusedFor(outcomes(reader, {texts[0]})[0], kReader));

    sql("GRANT SELECT ON {S}.DOCS TO USER " + std::string(kReader));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    const std::vector<std::string> answers = outcomes(reader, texts);
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(answers.begin(), answers.begin() + 4),
              (std::vector<std::string>{"3", "3", "1", "1"}));
    EXPECT_GT(std::atof(answers[4].c_str()), 0.0) << answers[4];
    EXPECT_EQ(outcomes(reader, {"VALUES LENGTH(XDQHOST.TEXT_PROPS('" + index_ + "'))"}),
              (std::vector<std::string>{std::to_string(props_.size())}));
    const std::string forged = registerByHand(index_ + "F", base_ + "/other", base_ + "/work");
    ASSERT_FALSE(forged.empty());
    for (const std::string& o : outcomes(reader, statements(index_, bytes(forged))))
        EXPECT_TRUE(refusedFor(o, kReader)) << o;

    sql("REVOKE SELECT ON {S}.DOCS FROM USER " + std::string(kReader));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    for (const std::string& o : outcomes(reader, texts)) EXPECT_TRUE(refusedFor(o, kReader)) << o;
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// DATAACCESS reads every index of the catalog and the instance owner every
// index; an index registered by hand answers the owner alone. The property function answers for the catalog's
// index as its row holds it.
TEST_F(SearchAuthority, DataAccessAndTheInstanceOwnerReadAsBefore) {
    sql("GRANT DATAACCESS ON DATABASE TO USER " + std::string(kDataAccess));
    sql("GRANT SELECT ON {S}.DOCS TO USER " + std::string(kReader));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    const std::string hand = index_ + "H";
    ASSERT_TRUE(asOwner("mkdir -p -m 0755 " + base_ + "/hand/NODE0000 " + base_ + "/handwork/NODE0000"));
    ASSERT_TRUE(asOwner(std::string(TVX_TEST_INDEXER) + " " + base_ + "/hand/NODE0000 " + hand + " " +
                        documentsFile("hand", kDocs)));
    const std::string handProps = registerByHand(hand, base_ + "/hand", base_ + "/handwork");
    ASSERT_FALSE(handProps.empty());

    RoleSession dataAccess(kDataAccess), reader(kReader);
    ASSERT_TRUE(dataAccess.connected()) << dataAccess.error();
    ASSERT_TRUE(reader.connected()) << reader.error();
    const std::string count = statements(index_, "XDQHOST.TEXT_PROPS('" + index_ + "')")[0];
    const std::vector<std::string> answers =
        outcomes(dataAccess, {count, "VALUES XDQHOST.TEXT_PROPS('" + index_ + "')"});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], "3");
    std::string hex = answers[1];
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(hex, tvxtest::hexText(props_));
    EXPECT_EQ(asInstanceOwner(count), "3");
    EXPECT_EQ(asInstanceOwner(statements(hand, "XDQHOST.TEXT_PROPS('" + hand + "')")[0]), "3");
    for (RoleSession* s : {&dataAccess, &reader}) {
        const std::string user = s == &dataAccess ? kDataAccess : kReader;
        for (const std::string& o : outcomes(*s, statements(hand, bytes(handProps))))
            EXPECT_TRUE(refusedFor(o, user)) << o;
        EXPECT_TRUE(refusedFor(outcomes(*s, {"VALUES XDQHOST.TEXT_PROPS('" + hand + "')"})[0], user));
    }
    sql("REVOKE DATAACCESS ON DATABASE FROM USER " + std::string(kDataAccess));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_TRUE(refusedFor(outcomes(dataAccess, {count})[0], kDataAccess));
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// ------------------------------------------------------------ many rows

std::vector<std::pair<int, std::string>> manyDocuments() {
    std::vector<std::pair<int, std::string>> docs;
    for (int id = 1; id <= 3000; ++id) {
        std::string body;
        for (int k = 0; k < 36; ++k)
            body += k % 3 == 0 ? "the " : "w" + std::to_string((id * 7 + k * 13) % 400) + " ";
        // every fifth row without the word
        if (id % 5 == 0) body = "w1 w2 w3";
        docs.emplace_back(id, body);
    }
    return docs;
}

class ManyRows : public SearchFromSql {
protected:
    const std::vector<std::pair<int, std::string>>& documents() const override {
        static const auto docs = manyDocuments();
        return docs;
    }
    // One psql session of statements in PostgreSQL's form that goes on after
    // a failure: its output and its errors.
    struct Session {
        std::string output, errors;
    };
    Session psqlSession(const std::string& script) {
        const std::string base = world->dir + "/session";
        std::ofstream(base + ".sql") << script;
        run("/usr/lib/postgresql/15/bin/psql -X -q -tA -h " + socketDir() + " -p 5432 -d tvxdb -f " + base +
            ".sql >" + base + ".out 2>" + base + ".err");
        Session s;
        s.output = readFile(base + ".out");
        s.errors = readFile(base + ".err");
        for (const char* ext : {".sql", ".out", ".err"}) std::remove((base + ext).c_str());
        return s;
    }
    std::string pgSearch(const std::string& argument) const {
        return "xdqext.textsearch('" + index_ + "', '', xdqhost.text_props('" + index_ + "'), '" + argument +
               "', NULL, NULL)";
    }
};

std::string repeated(const std::string& term, int n) {
    std::string text = term;
    for (int i = 1; i < n; ++i) text += " | " + term;
    return text;
}

// 500 repeats of one term find what the term finds through every function.
// The time-out only keeps a loaded machine's run from hanging on an unfolded
// argument; the fold itself is the compiler tests' and its cost the bench's.
TEST_F(ManyRows, FiveHundredRepeatsFindWhatTheTermFinds) {
    const std::string the = "\"the\"", many = repeated(the, 500);
    ASSERT_LT(many.size(), 4096u);
    const Session s = psqlSession(
        "SET statement_timeout = '20s';\n"
        "SELECT count(*) FROM " +
        pgSearch(the) +
        " t;\n"
        "SELECT count(*) FROM " +
        pgSearch(many) +
        " t;\n"
        "SELECT count(*) FROM " +
        pg_ + ".docs d, " + pgSearch(many) +
        " t WHERE t.key = systarq.pack_text_key(d.id) AND d.id % 5 <> 0;\n"
        "SELECT count(*) FROM " +
        pg_ + ".docs WHERE xdqext.textmatch(systarq.pack_text_key(id), '" + index_ +
        "', '', xdqhost.text_props('" + index_ + "'), '" + many + "') = 1;\n");
    EXPECT_EQ(s.errors, "");
    EXPECT_EQ(s.output, "2400\n2400\n2400\n2400\n");
}

// A search that holds the server for a while (a term under 200 weights,
// which no fold merges: about three seconds on an idle machine) stops at
// its statement's time-out, and the session's next search answers with no
// lock left. The time-out is a tenth of the same search's run to its end in
// the session, so that it falls inside the search however fast or loaded
// the machine; how soon the search stops is shown, and belongs to a bench.
TEST_F(ManyRows, AStatementTimeOutStopsTheSearch) {
    std::string heavy;
    for (int w = 1; w <= 200; ++w)
        heavy += (w > 1 ? " | WEIGHT " : "WEIGHT ") + std::to_string(w) + " \"the\"";
    const std::string milliseconds = "round(extract(epoch FROM clock_timestamp() - :'started') * 1000)";
    const Session s = psqlSession(
        "SELECT clock_timestamp() AS started \\gset\n"
        "SELECT count(*) FROM " +
        pgSearch(heavy) +
        " t;\n"
        "SELECT set_config('statement_timeout', greatest(1, " +
        milliseconds +
        " / 10)::bigint::text, false) AS timeout \\gset\n"
        "SELECT clock_timestamp() AS started \\gset\n"
        "SELECT count(*) FROM " +
        pgSearch(heavy) +
        " t;\n"
        "SELECT :'timeout', " +
        milliseconds +
        ";\n"
        "SET statement_timeout = 0;\n"
        "SELECT count(*) FROM " +
        pgSearch("\"the\"") + " t;\n");
    EXPECT_NE(s.errors.find("canceling statement due to statement timeout"), std::string::npos) << s.errors;
    std::istringstream lines(s.output);
    std::string whole, stopped, next;
    std::getline(lines, whole);
    std::getline(lines, stopped);
    std::getline(lines, next);
    EXPECT_EQ(whole, "2400") << s.output;
    EXPECT_EQ(next, "2400") << s.output;
    std::printf("a statement time-out of %s ended the search after %s ms\n",
                stopped.substr(0, stopped.find('|')).c_str(), stopped.substr(stopped.find('|') + 1).c_str());
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

}  // namespace
