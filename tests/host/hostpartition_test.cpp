// Several partitions on one server: xdq_all on a partition list, and a
// four-partition kit instance (node type, NODEGROUPDEF, the partition of a
// row by the fixed hash of its distribution key, trigger-fed log rows on
// their table row's partition, the partition of a text key, CURRENT NODE
// after attribute 1290, the host's service of each partition).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "host/host_config.h"
#include "tests/host/hostdb_fixture.h"
#include "tests/support/scratch_dir.h"
#include "win/win_service.h"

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

// The fixed hash is the 32-bit FNV-1a of the key columns packed as
// SYSTARQ.PACK_TEXT_KEY packs them (a 2-byte little-endian length, then an
// integer's 8 bytes little-endian or a text's bytes); a row lies on
// partition hash % 4. Worked out apart from the code: the one-column keys
// '', 'a' and 'foobar' (the bytes 00 00, 01 00 61 and 06 00 66 6F 6F 62 61
// 72) hash to 0x117697CD, 0xACC9AEDF and 0xFF68576A, partitions 1, 3 and 2;
// the rows (A, 'k' || 7A) for A = 0 to 39 the same way, (0, 'k0') to
// 0x27FEB8D4 and (1, 'k7') to 0x199F0B60, both partition 0.
constexpr int kRowPartition[40] = {0, 0, 0, 3, 1, 0, 3, 1, 0, 3, 2, 0, 3, 2, 0, 1, 2, 2, 3, 0,
                                   1, 1, 2, 3, 3, 0, 1, 1, 2, 0, 3, 3, 2, 1, 1, 0, 3, 3, 2, 1};

class FourPartitions : public ::testing::Test {
protected:
    static constexpr const char* kName = TVX_TEST_PARTITIONS_INSTANCE;
    const std::string& root() const { return root_.path(); }
    std::string kit(const std::string& args) const {
        return std::string("bash ") + TVX_TEST_KIT + " " + args + " " + root() + " --instance " + kName;
    }

    void SetUp() override {
        ASSERT_TRUE(root_.made());
        ASSERT_EQ(run(kit("create") + " --database TVXDB --install " + TVX_TEST_INSTALL +
                      " --partitions 4 >/dev/null"),
                  0);
        const std::string inst = root() + "/" + kName;
        putEnv("XDQ_ROOT", root());
        putEnv("XDQINSTANCE", std::string(kName));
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
            dbc_ = nullptr;
        }
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = nullptr;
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
    // The text key packed from the distribution key names the row's
    // partition, as the search functions find it.
    int32_t list[4] = {0};
    uint32_t count = 0;
    ASSERT_EQ(hostPartitionList(list, 4, &count), 0);
    ASSERT_EQ(count, 4u);
    const Rows keys = query("SELECT encode(SYSTARQ.PACK_TEXT_KEY(A, B), 'hex'), NODENUMBER(A) FROM P4.T");
    ASSERT_EQ(keys.size(), 40u);
    for (const auto& r : keys) {
        std::vector<unsigned char> key;
        for (size_t i = 0; i + 1 < r[0].size(); i += 2)
            key.push_back(static_cast<unsigned char>(std::stoi(r[0].substr(i, 2), nullptr, 16)));
        EXPECT_EQ(
            std::to_string(hostKeyPartition(key.data(), static_cast<uint32_t>(key.size()), list, count)),
            r[1])
            << r[0];
    }

    query("CREATE TABLE P4.S (B VARCHAR(10) NOT NULL) PARTITIONING KEY (B)");
    query("INSERT INTO P4.S VALUES (''), ('a'), ('foobar')");
    EXPECT_EQ(query("SELECT B, NODENUMBER(B) FROM P4.S ORDER BY B"),
              (Rows{{"", "1"}, {"a", "3"}, {"foobar", "2"}}));
    // A value PACK_TEXT_KEY refuses is hashed in its text form.
    query("CREATE TABLE P4.W (T TIMESTAMP) PARTITIONING KEY (T)");
    query("INSERT INTO P4.W VALUES ('infinity')");
    const Rows far = query("SELECT NODENUMBER(T) FROM P4.W");
    ASSERT_EQ(far.size(), 1u);
    EXPECT_TRUE(far[0][0] >= "0" && far[0][0] <= "3") << far[0][0];
    query("DROP TABLE P4.W");

    ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECT_NODE, reinterpret_cast<SQLPOINTER>(3), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(query("VALUES CURRENT NODE"), (Rows{{"3"}}));
    query("DROP TABLE P4.S");
    query("DROP TABLE P4.L");
    query("DROP TABLE P4.T");
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
}

// The kit's partitions are the host's own: the service control manager
// knows a host service for each of them, under which the instance programs
// name the partitions' instance services; destroy takes them away with the
// instance.
TEST_F(FourPartitions, TheKitsPartitionsAreTheHostsOwnServices) {
    auto exists = [](const std::string& name) {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (manager == nullptr) return false;
        SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG);
        if (service != nullptr) CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return service != nullptr;
    };
    const std::string name = std::string(kName) + "-";
    for (const char* partition : {"0", "1", "2", "3"}) EXPECT_TRUE(exists(name + partition));
    EXPECT_FALSE(exists(name + "4"));
    TearDown();
    for (const char* partition : {"0", "3"}) EXPECT_FALSE(exists(name + partition));
}

}  // namespace
