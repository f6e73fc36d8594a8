// From table changes to search on the host stand-in: a table of documents
// made into an index as the create command makes one, updated through the
// update utilities by the worker program run as the instance owner (the
// server reads the index files as the owner) while the instance service's
// lock service runs, and searched from SQL with XDQEXT.TEXTMATCH over the
// registered index after every update.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/host/hosttextindex_test.h"
#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using hosttest::kitRoot;
using hosttest::KitRun;
using hosttest::kitSql;
using hosttest::readFile;
using utiltest::describe;

const std::string kKit = std::string("bash ") + TVX_TEST_KIT;
const std::string kDdl = std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/";

std::string kitArgs() { return " " + kitRoot() + " --instance " + hosttest::kInstance + " "; }

// The output of a command run as the instance owner, or "failed".
std::string asOwner(const std::string& command) {
    const std::string out = kitRoot() + "/update." + std::to_string(::getpid()) + ".out";
    const int rc = hosttest::run(kKit + " exec" + kitArgs() + "-- " + command + " >" + out + " 2>&1");
    std::string text = readFile(out);
    std::remove(out.c_str());
    return rc == 0 ? text : "failed " + text;
}

KitRun kitScript(const std::string& file) {
    KitRun r;
    const std::string err = kitRoot() + "/update." + std::to_string(::getpid()) + ".err";
    const int rc = hosttest::run(kKit + " sql" + kitArgs() + kDdl + file + " 2>" + err);
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.errors = readFile(err);
    std::remove(err.c_str());
    return r;
}

class UpdateToSearch : public ixtest::Catalog {
protected:
    void SetUp() override {
        Catalog::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(asOwner("mkdir -p -m 0755 " + base_ + "/idx/NODE0000 " + base_ + "/work/NODE0000"), "");
        const std::string config = base_ + "/xdqextlm.cfg";
        std::ofstream(config) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"2\" SWAIT=\"1\" SATTEMPT=\"2\"\r\n"
                                 "          XWAIT=\"1\" XATTEMPT=\"50\"/>\r\n";
        ::chmod(config.c_str(), 0644);
        locks_ = ::popen((kKit + " exec" + kitArgs() + "-- " + TVX_TEST_LOCKS + " " + hosttest::kInstance +
                          " " + config + " >" + lockOutput_ + " 2>&1")
                             .c_str(),
                         "w");
        ASSERT_NE(locks_, nullptr);
        for (int i = 0; i < 100 && readFile(lockOutput_).find("ready") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_NE(readFile(lockOutput_).find("ready"), std::string::npos) << readFile(lockOutput_);
        const KitRun functions = kitScript("tvxcudf.ddl");
        ASSERT_EQ(functions.exitCode, 0) << functions.errors;
        insert("TFORMATS",
               {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
        run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY CLOB(1M))");
        for (const auto& [id, body] : std::vector<std::pair<int, std::string>>{
                 {1, "apple kiwi"}, {2, "banana cherry"}, {3, "cherry melon"}, {4, "kiwi melon"}})
            run("INSERT INTO {S}.DOCS VALUES (" + std::to_string(id) + ", '" + body + "')");
        ASSERT_EQ(
            asOwner(std::string(TVX_TEST_WORKER) + " create " + schema_ + " " + identifier_ + " " + base_),
            "result 0 1\n");
        created_ = true;
        const KitRun registered = kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + identifier_ + "',\n'" +
                                         base_ + "/idx',\n'" + base_ + "/work', 256);\n");
        ASSERT_EQ(registered.exitCode, 0) << registered.errors;
        registered_ = true;
    }
    void TearDown() override {
        if (registered_) kitSql("CALL XDQHOST.UNREGISTER_TEXT_INDEX('" + identifier_ + "');\n");
        if (created_) {
            EXPECT_EQ(asOwner(std::string(TVX_TEST_WORKER) + " drop " + identifier_), "result 0 1\n");
        }
        kitScript("tvxdudf.ddl");
        if (locks_ != nullptr) {
            std::fputs("stop\n", locks_);
            std::fflush(locks_);
            ::pclose(locks_);
        }
        std::remove(lockOutput_.c_str());
        asOwner("rm -rf " + base_);
        Catalog::TearDown();
    }

    std::string update() { return asOwner(std::string(TVX_TEST_WORKER) + " update " + identifier_); }
    // The IDs whose row TEXTMATCH finds for the word, from SQL.
    std::set<int> matching(const std::string& word) {
        std::string errors;
        const auto rows = hosttest::psqlRows(
            "SELECT id FROM " + pg_ + ".docs WHERE xdqext.textmatch(systarq.pack_text_key(id), '" +
                identifier_ + "', '', xdqhost.text_props('" + identifier_ + "'), '\"" + word + "\"') = 1",
            &errors);
        EXPECT_EQ(errors, "") << word;
        std::set<int> ids;
        for (const auto& row : rows) ids.insert(std::stoi(row.at(0)));
        return ids;
    }
    // The reasons of the index's events, in ascending order (a merge that the
    // index library recommends adds 8 and 9).
    std::string events() {
        std::string errors, reasons;
        for (const auto& row :
             hosttest::psqlRows("SELECT reason FROM " + pg_ + ".evt ORDER BY reason", &errors))
            reasons += (reasons.empty() ? "" : ",") + row.at(0);
        EXPECT_EQ(errors, "");
        return reasons;
    }
    int logRows() {
        std::string errors;
        const auto rows = hosttest::psqlRows("SELECT COUNT(*) FROM xdqext.l" + lower(identifier_), &errors);
        return rows.empty() ? -1 : std::stoi(rows[0].at(0));
    }
    void clearEvents() {
        std::string errors;
        hosttest::psqlRows("DELETE FROM " + pg_ + ".evt", &errors);
        EXPECT_EQ(errors, "");
    }
    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    std::string identifier_ = "IXU" + std::to_string(::getpid() % 100000);
    std::string base_ = "/tmp/tvxupdate-" + std::to_string(::getpid());
    std::string lockOutput_ = kitRoot() + "/update-locks." + std::to_string(::getpid()) + ".out";
    FILE* locks_ = nullptr;
    bool created_ = false;
    bool registered_ = false;
};

TEST_F(UpdateToSearch, ChangesReachTheSearchThroughEachUpdate) {
    // The first update loads every row.
    EXPECT_EQ(update(), "result 0 1\n");
    EXPECT_EQ(events(), "3,4,5");
    EXPECT_EQ(matching("kiwi"), (std::set<int>{1, 4}));
    EXPECT_EQ(matching("cherry"), (std::set<int>{2, 3}));

    // Inserts, text updates, key updates and deletes.
    run("INSERT INTO {S}.DOCS VALUES (5, 'kiwi grape')");
    run("UPDATE {S}.DOCS SET BODY = 'grape only' WHERE ID = 1");
    run("UPDATE {S}.DOCS SET ID = 6 WHERE ID = 2");
    run("DELETE FROM {S}.DOCS WHERE ID = 3");
    ASSERT_GT(logRows(), 0);
    clearEvents();
    EXPECT_EQ(update(), "result 0 1\n");
    const std::string written = events();
    EXPECT_TRUE(written == "3,4,5" || written == "3,4,5,8,9") << written;
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(matching("kiwi"), (std::set<int>{4, 5}));
    EXPECT_EQ(matching("grape"), (std::set<int>{1, 5}));
    EXPECT_EQ(matching("cherry"), (std::set<int>{6}));
    EXPECT_EQ(matching("melon"), (std::set<int>{4}));

    // Nothing changed since: the start and end messages and an empty commit.
    clearEvents();
    EXPECT_EQ(update(), "result 0 1\n");
    EXPECT_EQ(events(), "3,4,5");
    EXPECT_EQ(matching("grape"), (std::set<int>{1, 5}));
}

}  // namespace
