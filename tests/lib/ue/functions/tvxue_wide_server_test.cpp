// Wide search arguments from SQL over real prose, on the host tests' kit
// instance: every paragraph of the Python documentation (as the benchmarks
// cut it), its three longest pages whole, and the longest pages joined
// into one row of 2 MB. An OR of 32 ANDs
// of frequent words, repeated or distinct, with and without parentheses and
// with IN SAME SENTENCE AS, finds the rows its ANDs find, while the server
// process's peak memory stays within 512 MB; an OR of 64 ends at a
// statement time-out with the cancel error, nothing left locked. Without
// the documentation (bench/setup installs it) the tests are skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "tests/lib/ue/functions/tvxue_sqlfunc_server_fixture.h"

namespace {

using namespace sqlfunctest;

// The rows (the benchmarks' prose rows): the long one's hits of 64 words
// (the OR of 32 ANDs) are about a million.
const std::vector<std::string>& prose() {
    static const std::vector<std::string> rows = hvkbench::proseRows(hvkbench::docsRoot());
    return rows;
}

// A server process's peak resident memory in KB (VmHWM), or -1.
long peakKb(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// n ANDs of the pairs joined by OR, the i-th pair pairs[i % size], op the
// AND, each in parentheses when asked.
std::string orOf(const std::vector<std::pair<std::string, std::string>>& pairs, int n, const std::string& op,
                 bool parens) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        const auto& [a, b] = pairs[static_cast<size_t>(i) % pairs.size()];
        const std::string one = "\"" + a + "\" " + op + " \"" + b + "\"";
        text += (i > 0 ? " | " : "") + (parens ? "(" + one + ")" : one);
    }
    return text;
}

// 32 distinct pairs of frequent words.
const std::vector<std::pair<std::string, std::string>>& distinctPairs() {
    static const std::vector<std::pair<std::string, std::string>> pairs = [] {
        const char* words[] = {"the",    "of",       "a",      "to",     "is",   "in",    "and",  "for",
                               "be",     "it",       "that",   "this",   "with", "as",    "an",   "are",
                               "or",     "by",       "on",     "not",    "if",   "can",   "from", "which",
                               "will",   "function", "object", "module", "file", "value", "list", "string",
                               "return", "used",     "class",  "type",   "data", "name",  "new",  "when",
                               "method", "python",   "use",    "set",    "one",  "all",   "may",  "these"};
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < 32; ++i) out.emplace_back(words[i], words[(i * 7 + 3) % 48]);
        return out;
    }();
    return pairs;
}

class WideSearch : public SearchFromSql {
protected:
    // The rows into DOCS by COPY, the index over them built by the
    // indexer as the instance owner and registered.
    void SetUp() override {
        if (prose().empty())
            GTEST_SKIP() << "the Python documentation is not installed in " << hvkbench::docsRoot()
                         << " (bench/setup installs it)";
        HostDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(world->ok) << "no lock service or function scripts: " << world->locksSaid();
        index_ = "IXW" + std::to_string(::getpid() % 100000);
        sql("CREATE TABLE {S}.DOCS (ID INTEGER, BODY CLOB)");
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);

        const std::string base = world->dir + "/" + index_;
        const std::string rows = base + ".rows", docs = base + ".docs";
        {
            // COPY's text form: a backslash stands for itself doubled.
            std::ofstream out(rows);
            for (size_t i = 0; i < prose().size(); ++i) {
                out << i + 1 << '\t';
                for (char c : prose()[i]) out << (c == '\\' ? "\\\\" : std::string(1, c));
                out << '\n';
            }
        }
        ASSERT_TRUE(admin("\\copy " + pg_ + ".docs FROM '" + rows + "'"));
        std::remove(rows.c_str());
        std::string errors;
        const Rows keys =
            psqlRows("SELECT id, encode(systarq.pack_text_key(id), 'hex') FROM generate_series(1, " +
                         std::to_string(prose().size()) + ") AS id ORDER BY id",
                     &errors);
        ASSERT_EQ(keys.size(), prose().size()) << errors;
        {
            std::ofstream out(docs);
            for (size_t i = 0; i < prose().size(); ++i) out << keys[i].at(1) << '\t' << prose()[i] << '\n';
        }
        ::chmod(docs.c_str(), 0644);
        ASSERT_TRUE(asOwner("mkdir -p -m 0755 " + base + "/idx/NODE0000 " + base + "/work/NODE0000"));
        ASSERT_TRUE(
            asOwner(std::string(TVX_TEST_INDEXER) + " " + base + "/idx/NODE0000 " + index_ + " " + docs));
        std::remove(docs.c_str());
        const KitRun reg = kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + index_ + "',\n'" + base +
                                  "/idx',\n'" + base + "/work', 256);\n");
        ASSERT_EQ(reg.exitCode, 0) << reg.errors;
        registered_ = true;
    }
    void TearDown() override {
        if (IsSkipped()) return;
        SearchFromSql::TearDown();
        asOwner("rm -rf " + world->dir + "/" + index_);
    }

    // Statements in one psql session in PostgreSQL's form that goes on after
    // a failure: its output and its errors.
    std::pair<std::string, std::string> session(const std::string& script) {
        const std::string base = world->dir + "/wide-session";
        std::ofstream(base + ".sql") << script;
        run("/usr/lib/postgresql/15/bin/psql -X -q -tA -h " + socketDir() + " -p 5432 -d tvxdb -f " + base +
            ".sql >" + base + ".out 2>" + base + ".err");
        std::pair<std::string, std::string> out{readFile(base + ".out"), readFile(base + ".err")};
        for (const char* ext : {".sql", ".out", ".err"}) std::remove((base + ext).c_str());
        return out;
    }
    std::string pgSearch(const std::string& argument) const {
        return "xdqext.textsearch('" + index_ + "', '', xdqhost.text_props('" + index_ + "'), '" + argument +
               "', NULL, NULL)";
    }
};

TEST_F(WideSearch, AnOrOf32AndsFindsTheRowsOfItsAndsWithinBoundedMemory) {
    const std::string pid = rows("VALUES PG_BACKEND_PID()").at(0).at(0);
    const std::vector<std::pair<std::string, std::string>> theOf = {{"the", "of"}};
    for (const char* op : {"&", "IN SAME SENTENCE AS"}) {
        // Repeated: the rows of the one AND.
        const std::vector<int> one = idsFound(orOf(theOf, 1, op, false));
        ASSERT_GT(one.size(), 10000u) << op;
        for (bool parens : {false, true}) {
            SCOPED_TRACE(testing::Message() << op << (parens ? ", in parentheses" : ""));
            EXPECT_EQ(idsFound(orOf(theOf, 32, op, parens)), one);
        }
        // Distinct: the rows of any of them.
        std::set<int> any;
        for (const auto& pair : distinctPairs())
            for (int id : idsFound(orOf({pair}, 1, op, false))) any.insert(id);
        for (bool parens : {false, true}) {
            SCOPED_TRACE(testing::Message() << op << ", distinct" << (parens ? ", in parentheses" : ""));
            EXPECT_EQ(idsFound(orOf(distinctPairs(), 32, op, parens)),
                      std::vector<int>(any.begin(), any.end()));
        }
    }
    const long peak = peakKb(pid);
    ASSERT_GT(peak, 0);
    EXPECT_LE(peak, 512L << 10);
    std::printf("server process peak after the searches: %ld MB\n", peak >> 10);
}

// The search runs longer than the time-out (here about a second on an idle
// machine); it ends with the cancel error, and the session's next search
// answers.
TEST_F(WideSearch, AnOrOf64EndsAtTheStatementTimeOut) {
    const std::string wide = orOf(distinctPairs(), 64, "IN SAME SENTENCE AS", false);
    ASSERT_LT(wide.size(), 4096u);
    const auto [output, errors] = session(
        "SET statement_timeout = '300ms';\n"
        "SELECT clock_timestamp() AS started \\gset\n"
        "SELECT count(*) FROM " +
        pgSearch(wide) +
        " t;\n"
        "SELECT round(extract(epoch FROM clock_timestamp() - :'started') * 1000);\n"
        "SET statement_timeout = 0;\n"
        "SELECT count(*) > 0 FROM " +
        pgSearch("\"semaphore\"") + " t;\n");
    EXPECT_NE(errors.find("canceling statement due to statement timeout"), std::string::npos) << errors;
    const size_t line = output.find('\n');
    ASSERT_NE(line, std::string::npos) << output;
    EXPECT_EQ(output.substr(line + 1), "t\n");
    std::printf("a statement time-out of 300 ms ended the search after %s ms\n",
                output.substr(0, line).c_str());
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

}  // namespace
