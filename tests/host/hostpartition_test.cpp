// Several partitions on one server: xdq_all on a partition list, and a
// four-partition kit instance (node type, NODEGROUPDEF, the partition of a
// row by the fixed hash of its distribution key, trigger-fed log rows on
// their table row's partition, CURRENT NODE after attribute 1290).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "host/host_config.h"
#include "tests/host/hostdb_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

int exitCode(int rc) { return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1; }

// xdq_all runs the child on the selected partition with XDQNODE set and the
// arguments exactly as given; a broken selector or an unknown partition runs
// nothing and fails.
TEST(XdqAll, RunsTheProgramOnAListedPartition) {
    TempInstance inst;
    writeFile(inst.dir() + "/xdqnodes.cfg", "0 localhost 0\n1 localhost 1\n2 localhost 2\n3 localhost 3\n");
    const std::string out = inst.root() + "/child.out";
    const std::string prefix = "XDQALL_CHILD_OUT=" + out + " XDQNODE=0 " + TVX_TEST_XDQALL + " ";
    EXPECT_EQ(exitCode(run(prefix + "'<<+2<' " + TVX_TEST_XDQALL_CHILD + " a 'b c' ''")), 42);
    EXPECT_EQ(readFile(out), "XDQNODE=2\n[a]\n[b c]\n[]\n");
    for (const char* selector : {"'<<+7<'", "'<<2<'", "'<<+<'", "'<<+2'", "'<<+x<'", "''"}) {
        std::remove(out.c_str());
        EXPECT_NE(exitCode(run(prefix + selector + " " + TVX_TEST_XDQALL_CHILD + " a 2>/dev/null")), 0)
            << selector;
        struct stat st;
        EXPECT_NE(::stat(out.c_str(), &st), 0) << selector << " ran the program";
    }
    // without a partition list the instance has partition 0 alone
    std::remove((inst.dir() + "/xdqnodes.cfg").c_str());
    EXPECT_EQ(exitCode(run(prefix + "'<<+0<' " + TVX_TEST_XDQALL_CHILD)), 42);
    EXPECT_NE(exitCode(run(prefix + "'<<+1<' " + TVX_TEST_XDQALL_CHILD + " 2>/dev/null")), 0);
}

// The fixed hash is the 32-bit FNV-1a of the key columns' texts, each
// followed by a zero byte; a row lies on partition hash % 4. The published
// FNV-1a values of "", "a" and "foobar" are 0x811C9DC5, 0xE40C292C and
// 0xBF9CF968; the zero byte adds one step (xor 0, then times 16777619,
// which is 3 modulo 4), so the one-column keys '', 'a' and 'foobar' lie on
// partitions 3, 0 and 0. The rows (A, 'k' || 7A) for A = 0 to 39 were worked
// out the same way: "0\0k0\0" hashes to 0xA2747AE2 and "1\0k7\0" to
// 0x8304D76A, both partition 2.
constexpr int kRowPartition[40] = {2, 2, 3, 2, 0, 3, 2, 0, 3, 2, 2, 0, 1, 2, 0, 2, 3, 3, 0, 1,
                                   3, 3, 2, 1, 1, 0, 3, 3, 2, 0, 2, 2, 1, 0, 0, 3, 2, 2, 1, 0};

class FourPartitions : public ::testing::Test {
protected:
    const std::string& root() const { return root_.path(); }
    std::string kit(const std::string& args) const {
        return std::string("bash ") + TVX_TEST_KIT + " " + args + " " + root() + " --instance INST4";
    }

    void SetUp() override {
        ASSERT_TRUE(root_.made());
        ASSERT_EQ(run(kit("create") + " --database TVXDB --install " + TVX_TEST_INSTALL +
                      " --partitions 4 >/dev/null"),
                  0);
        const std::string inst = root() + "/INST4";
        putEnv("XDQ_ROOT", root());
        putEnv("XDQINSTANCE", std::string("INST4"));
        putEnv("ODBCINI", inst + "/odbc.ini");
        putEnv("ODBCSYSINI", inst);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
        ASSERT_EQ(SQLConnect(dbc_, sqlText("TVXDB"), SQL_NTS, sqlText(""), SQL_NTS, sqlText(""), SQL_NTS),
                  SQL_SUCCESS)
            << diag(SQL_HANDLE_DBC, dbc_).message;
    }
    void TearDown() override {
        if (dbc_) {
            SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
        run(kit("destroy") + " >/dev/null");
    }

    Rows query(const std::string& text) {
        Rows rows;
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        const SQLRETURN rc = SQLExecDirect(h, sqlText(text), SQL_NTS);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << text << "\n"
                                                            << diag(SQL_HANDLE_STMT, h).message;
        SQLSMALLINT cols = 0;
        SQLNumResultCols(h, &cols);
        while (cols > 0 && SQLFetch(h) == SQL_SUCCESS) {
            std::vector<std::string> row;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
                char buf[256] = {0};
                SQLINTEGER ind = 0;
                SQLGetData(h, c, SQL_C_CHAR, buf, sizeof buf, &ind);
                row.push_back(ind == SQL_NULL_DATA ? "-" : std::string(buf));
            }
            rows.push_back(row);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return rows;
    }

    tvxtest::ScratchDir root_{"tvxhost4"};
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
};

TEST_F(FourPartitions, RowsAndTheirLogRowsLieOnTheHashedPartition) {
    uint8_t nodeType = 0;
    HostSqlca ca;
    HostConfigItem items[] = {{HOST_TOKEN_NODETYPE, {}, &nodeType}};
    ASSERT_EQ(hostGetInstanceConfig(1, items, &ca), 0);
    EXPECT_EQ(nodeType, 4);
    EXPECT_EQ(query("SELECT NODENUM FROM SYSCAT.NODEGROUPDEF WHERE NGNAME = 'DEFAULTGROUP' ORDER BY 1"),
              (Rows{{"0"}, {"1"}, {"2"}, {"3"}}));

    query(
        "CREATE TABLE P4.T (A INTEGER NOT NULL, B VARCHAR(10) NOT NULL, V INTEGER) PARTITIONING KEY (A, B)");
    query(
        "CREATE TABLE P4.L (A INTEGER NOT NULL, B VARCHAR(10) NOT NULL, OP CHAR(1)) PARTITIONING KEY (A, B)");
    query(
        "CREATE TRIGGER P4.TLOG AFTER INSERT ON P4.T REFERENCING NEW AS N FOR EACH ROW MODE XDQSQL BEGIN "
        "ATOMIC INSERT INTO P4.L VALUES (N.A, N.B, 'I'); END");
    for (int i = 0; i < 40; ++i)
        query("INSERT INTO P4.T VALUES (" + std::to_string(i) + ", 'k" + std::to_string(i * 7) + "', 0)");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);

    const Rows rows = query("SELECT A, B, NODENUMBER(A) FROM P4.T ORDER BY A");
    ASSERT_EQ(rows.size(), 40u);
    std::set<std::string> used;
    for (const auto& r : rows) {
        EXPECT_EQ(r[2], std::to_string(kRowPartition[std::stoi(r[0])])) << r[0] << " " << r[1];
        used.insert(r[2]);
    }
    EXPECT_EQ(used.size(), 4u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM P4.L AS L, P4.T AS T WHERE L.A = T.A AND L.B = T.B AND "
                    "DBPARTITIONNUM(L.A) = DBPARTITIONNUM(T.A)"),
              (Rows{{"40"}}));

    query("CREATE TABLE P4.S (B VARCHAR(10) NOT NULL) PARTITIONING KEY (B)");
    query("INSERT INTO P4.S VALUES (''), ('a'), ('foobar')");
    EXPECT_EQ(query("SELECT B, NODENUMBER(B) FROM P4.S ORDER BY B"),
              (Rows{{"", "3"}, {"a", "0"}, {"foobar", "0"}}));

    ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECT_NODE, reinterpret_cast<SQLPOINTER>(3), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(query("VALUES CURRENT NODE"), (Rows{{"3"}}));
    query("DROP TABLE P4.S");
    query("DROP TABLE P4.L");
    query("DROP TABLE P4.T");
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
}

}  // namespace
