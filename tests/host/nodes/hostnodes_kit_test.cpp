// The server's partition list is the partition list file as every reader of
// it reads it: on a kit instance of its own, lists whose lines a rule of
// their own would read otherwise (a sign, blanks before the number, a
// number without a host, a line over 79 characters, a number twice) give
// xdqhost.nodes the partitions, and hosts, that the administration
// programs (TvxXDQNodesCfg) and the search functions (hostPartitionList)
// read from the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "tests/host/hostdb_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tvxdist.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

class PartitionListKit : public ::testing::Test {
protected:
    static constexpr const char* kName = TVX_TEST_NODES_INSTANCE;

    static void SetUpTestSuite() {
        root_ = new tvxtest::ScratchDir("tvxnodes");
        ASSERT_TRUE(root_->made());
        ASSERT_EQ(run(kit("create") + " --database TVXDB --install " + TVX_TEST_INSTALL + " >/dev/null"), 0);
        const std::string inst = instanceDir();
        putEnv("XDQ_ROOT", root_->path());
        putEnv("XDQINSTANCE", std::string(kName));
        putEnv("ODBCINI", inst + "/odbc.ini");
        putEnv("ODBCSYSINI", inst);
    }
    static void TearDownTestSuite() {
        run(kit("destroy") + " >/dev/null");
        delete root_;
        root_ = nullptr;
    }
    static std::string instanceDir() { return root_->path() + "/" + kName; }
    static std::string kit(const std::string& command) {
        return std::string("bash ") + TVX_TEST_KIT + " " + command + " " + root_->path() + " --instance " +
               kName;
    }

    // The server's list, through the call-level interface.
    Rows serverList() {
        Rows rows;
        SQLHENV env = nullptr;
        SQLHDBC dbc = nullptr;
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLConnect(dbc, sqlText("TVXDB"), SQL_NTS, sqlText(""), SQL_NTS, sqlText(""), SQL_NTS),
                  SQL_SUCCESS)
            << diag(SQL_HANDLE_DBC, dbc).message;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_SUCCESS);
        EXPECT_EQ(
            SQLExecDirect(h, sqlText("SELECT NODENUM, HOSTNAME FROM XDQHOST.NODES ORDER BY 1"), SQL_NTS),
            SQL_SUCCESS)
            << diag(SQL_HANDLE_STMT, h).message;
        while (SQLFetch(h) == SQL_SUCCESS) {
            char number[16] = {0}, host[128] = {0};
            SQLINTEGER ind = 0;
            SQLGetData(h, 1, SQL_C_CHAR, number, sizeof number, &ind);
            SQLGetData(h, 2, SQL_C_CHAR, host, sizeof host, &ind);
            rows.push_back({number, host});
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return rows;
    }

    // What the administration programs read: each partition once, in
    // ascending order, with the host of its first line (which the list
    // keeps in lower case).
    static Rows administrationList() {
        TvxXDQNodesCfg::testForget();
        TvxNodeList numbers = TvxXDQNodesCfg::getAllNodesList();
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        Rows rows;
        for (int32_t n : numbers)
            rows.push_back({std::to_string(n), TvxXDQNodesCfg::getNodeInfo(n)->getHostname()});
        return rows;
    }

    static std::vector<std::string> numbersOf(const Rows& rows) {
        std::vector<std::string> numbers;
        for (const auto& r : rows) numbers.push_back(r.at(0));
        return numbers;
    }

    static inline tvxtest::ScratchDir* root_ = nullptr;
};

TEST_F(PartitionListKit, TheServerHoldsTheListAsTheProductReadsIt) {
    const std::string longLine = "9 h" + std::string(77, ' ');  // 80 characters
    const struct {
        const char* what;
        std::string file;
        Rows server;
    } cases[] = {
        {"signs and blanks before the number",
         "  +2 b\n\t-1 a\n 0 a x\n",
         {{"-1", "a"}, {"0", "a"}, {"2", "b"}}},
        {"a number without a host names none", "0 a\n7\n1\tb\n", {{"0", "a"}, {"1", "b"}}},
        {"a line over 79 characters ends the list", "0 a\n" + longLine + "\n3 c\n", {{"0", "a"}}},
        {"79 characters and CR LF are one line",
         "0 a\r\n4 " + std::string(77, 'd') + "\r\n",
         {{"0", "a"}, {"4", std::string(77, 'd')}}},
        {"a number twice keeps its first host", "1 first\n0 a\n1 second\n", {{"0", "a"}, {"1", "first"}}},
        {"partitions of more than three digits", "1000 a\n12 a\n", {{"12", "a"}, {"1000", "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(instanceDir() + "/xdqnodes.cfg", std::ios::binary | std::ios::trunc) << c.file;
        ASSERT_EQ(run(kit("create") + " >/dev/null"), 0);
        const Rows server = serverList();
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(server, administrationList());
        int32_t list[8] = {0};
        uint32_t count = 0;
        ASSERT_EQ(hostPartitionList(list, 8, &count), 0);
        std::vector<std::string> searched;
        for (uint32_t i = 0; i < count && i < 8; ++i) searched.push_back(std::to_string(list[i]));
        EXPECT_EQ(numbersOf(server), searched);
    }

    // No line that names a partition: the kit refuses the list and leaves
    // the server's as it was.
    std::ofstream(instanceDir() + "/xdqnodes.cfg", std::ios::binary | std::ios::trunc) << "x a\n7\n";
    EXPECT_NE(run(kit("create") + " 2>/dev/null >/dev/null"), 0);
    EXPECT_EQ(serverList(), (Rows{{"12", "a"}, {"1000", "a"}}));
}

}  // namespace
