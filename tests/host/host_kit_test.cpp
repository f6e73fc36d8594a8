// The test instance made by the kit: its files, its database through
// unixODBC with the generated DSN, and the kit's own status command.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>

namespace {

std::string diag(SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR state[6] = {0}, text[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len);
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
}

uint32_t runKit(const std::string& args) {
    std::string line = args + " " TVX_TEST_ROOT " --instance " TVX_TEST_INSTANCE;
    HostProcessParam p{HOST_INTERFACE_VERSION, reinterpret_cast<uint64_t>(TVX_TEST_KIT),
                       reinterpret_cast<uint64_t>(line.c_str()), HOST_PROCESS_ARGS_LINE, HOST_PROCESS_WAIT};
    HostProcess proc;
    HostProcessStatus st{};
    uint32_t pid = 0;
    EXPECT_EQ(proc.create(&p, &pid, &st), 0);
    EXPECT_NE(pid, 0u);
    return st.exitCode;
}

}  // namespace

TEST(HostKit, InstanceDirectoryIsPrivateAndComplete) {
    char dir[1024];
    ASSERT_EQ(hostInstancePath(-1, dir, sizeof dir), 0);
    EXPECT_EQ(std::string(dir), std::string(TVX_TEST_ROOT) + "/" + TVX_TEST_INSTANCE);
    struct stat st;
    ASSERT_EQ(::stat(dir, &st), 0);
    EXPECT_EQ(st.st_mode & 0007, 0u) << "no access for others";
    for (const char* f : {"instance.cfg", "dbdir", "odbc.ini", "trace.ctl", "xdqdiag.log"}) {
        std::string p = std::string(dir) + "/" + f;
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    // One partition: no partition list, and the services answer partition 0
    // alone (node type 1).
    EXPECT_NE(::stat((std::string(dir) + "/xdqnodes.cfg").c_str(), &st), 0);
    uint8_t nodeType = 0;
    HostSqlca nodeCa;
    HostConfigItem nodeItems[] = {{HOST_TOKEN_NODETYPE, {}, &nodeType}};
    ASSERT_EQ(hostGetInstanceConfig(1, nodeItems, &nodeCa), 0);
    EXPECT_EQ(nodeType, 1);
    ASSERT_EQ(::stat((std::string(dir) + "/xdqext").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(hosttest::readFile(std::string(dir) + "/odbc.ini").find("assword"), std::string::npos);
    // The namespace of the instance's named objects is the instance owner's, shared
    // with the owner's group: a process of another account that made it
    // first would lock the owner's programs out of it.
    struct stat ns, owner;
    ASSERT_EQ(::stat(("/dev/shm/tvx-" + std::string(TVX_TEST_INSTANCE)).c_str(), &ns), 0);
    ASSERT_EQ(::stat((std::string(dir) + "/pg/data").c_str(), &owner), 0);  // the server's, the owner's
    EXPECT_TRUE(S_ISDIR(ns.st_mode));
    EXPECT_EQ(ns.st_uid, owner.st_uid);
    EXPECT_EQ(ns.st_mode & 07777, 02770u);
    // The distribution's work folder, where the owner's programs (the
    // server's workers) make their parameter and error files.
    struct stat work;
    ASSERT_EQ(::stat((std::string(dir) + "/tmp").c_str(), &work), 0);
    EXPECT_TRUE(S_ISDIR(work.st_mode));
    EXPECT_EQ(work.st_uid, owner.st_uid);
    EXPECT_EQ(work.st_mode & 0777, 0700u);

    // The kit's database is catalogued and configured.
    HostDbDirEntry e;
    HostSqlca ca;
    ASSERT_EQ(hostFindDatabase("TVXDB", &e, &ca), 0);
    EXPECT_EQ(std::string(e.dsn, 5), "TVXDB");
    int16_t cp = 0;
    HostConfigItem items[] = {{HOST_TOKEN_CODEPAGE, {}, &cp}};
    ASSERT_EQ(hostGetDatabaseConfig("TVXDB", 1, items, &ca), 0);
    EXPECT_EQ(cp, 1208);
    char install[1024];
    ASSERT_EQ(hostInstallPath(-1, install, sizeof install), 0);
    EXPECT_STREQ(install, TVX_TEST_INSTALL);
}

TEST(HostKit, ConnectsThroughTheGeneratedDsnByProcessIdentity) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
    SQLRETURN rc = SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>("TVXDB")), SQL_NTS,
                              reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), SQL_NTS,
                              reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_DBC, dbc);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)));
    const char* q =
        "SELECT current_user = session_user, pg_encoding_to_char(encoding), datcollate, "
        "current_setting('TimeZone'), "
        "current_setting('xdqhost.partition'), 'b' > 'B' FROM pg_database WHERE datname = current_database()";
    rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(q)), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_STMT, stmt);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    std::string cols[6];
    for (int i = 0; i < 6; ++i) {
        char buf[64] = {0};
        SQLLEN ind = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLGetData(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, buf, sizeof buf, &ind)));
        cols[i] = buf;
    }
    EXPECT_EQ(cols[0], "1");
    EXPECT_EQ(cols[1], "UTF8");
    EXPECT_EQ(cols[2], "C");
    EXPECT_EQ(cols[3], "UTC");
    EXPECT_EQ(cols[4], "0");
    EXPECT_EQ(cols[5], "1");  // binary order: lower case after upper case
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// A program run as the instance owner writes its trace into the instance's
// trace folder, the owner's, also where the instance directory is the
// calling account's.
TEST(HostKit, TheOwnersProgramsWriteTheirTraceIntoTheTraceFolder) {
    const std::string dir = std::string(TVX_TEST_ROOT) + "/" + TVX_TEST_INSTANCE;
    struct stat folder, owner;
    ASSERT_EQ(::stat((dir + "/trace").c_str(), &folder), 0);
    ASSERT_EQ(::stat((dir + "/pg/data").c_str(), &owner), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, owner.st_uid);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const std::string line = std::string("bash ") + TVX_TEST_KIT +
                             " exec " TVX_TEST_ROOT " --instance " TVX_TEST_INSTANCE
                             " -- " TVX_TEST_TRACE_CHILD;
    FILE* child = ::popen(line.c_str(), "r");
    ASSERT_NE(child, nullptr);
    char path[1024] = {0};
    const bool read = std::fgets(path, sizeof path, child) != nullptr;
    EXPECT_EQ(::pclose(child), 0) << "the owner's program wrote no trace";
    ASSERT_TRUE(read);
    std::string file(path);
    if (!file.empty() && file.back() == '\n') file.pop_back();
    EXPECT_EQ(file.rfind(dir + "/trace/xdqtrace.", 0), 0u) << file;
    struct stat trace;
    ASSERT_EQ(::stat(file.c_str(), &trace), 0) << file;
    EXPECT_EQ(trace.st_uid, owner.st_uid);
    EXPECT_NE(hosttest::readFile(file).find("ENTRY 0x1B00FFF0"), std::string::npos);
    std::remove(file.c_str());
}

TEST(HostKit, KitReportsTheRunningServerAndRefusesBadInput) {
    EXPECT_EQ(runKit("status"), 0u);
    EXPECT_EQ(runKit("bogus"), 1u);
    EXPECT_EQ(runKit("create --database lower"), 1u);
}

// An installation that is the build itself holds the built libraries in
// place: installing one of them, as several test programs do at once, must
// leave it whole. Each round races eight installs over a few megabytes.
TEST(HostKit, InstallingAFileAlreadyInPlaceAtOnceLeavesItWhole) {
    const std::string file = std::string(TVX_TEST_INSTALL) + "/lib/libkit_inplace_test.so";
    const std::string install =
        std::string(TVX_TEST_KIT) + " install " TVX_TEST_ROOT " --instance " TVX_TEST_INSTANCE " " + file;
    const std::string line = "for i in 1 2 3 4 5 6 7 8; do " + install + " >/dev/null 2>&1 & done; wait";
    for (int round = 0; round < 4; ++round) {
        std::string bytes(4 << 20, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + round) % 26);
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
        ASSERT_EQ(std::system(line.c_str()), 0);
        ASSERT_EQ(hosttest::readFile(file), bytes) << "round " << round;
    }
    std::remove(file.c_str());
}
