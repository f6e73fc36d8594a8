// Instance and database configuration, database directory, paths, partition.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstring>
#include <vector>

using hosttest::TempInstance;
using hosttest::writeFile;

namespace {
// The database directory is a text file at the top of the instance directory, one database to a
// line: alias, name, dsn, type and, for a local one, the path.
void catalog(const TempInstance& inst, const std::string& dbdir) { writeFile(inst.dir() + "/dbdir", dbdir); }
}  // namespace

TEST(HostPaths, InstanceAndInstallPathsAndTheirNoInstanceCodes) {
    TempInstance inst("INSTALLPATH = /opt/xdq\n");
    char buf[260];
    ASSERT_EQ(hostInstancePath(-1, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), inst.dir());
    ASSERT_EQ(hostInstallPath(-1, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), "/opt/xdq");
    // Four bytes can't hold the path. The call must fail and leave an empty string, not a cut-off
    // path that a caller might go on to use.
    char tiny[4];
    EXPECT_EQ(hostInstancePath(-1, tiny, sizeof tiny), HOST_RC_BAD_ARGUMENT);
    EXPECT_EQ(tiny[0], '\0');

    // Another instance name without a directory, then no name at all.
    ASSERT_EQ(hostSetInstanceName("NOSUCH"), 0);
    EXPECT_EQ(hostInstallPath(-1, buf, sizeof buf), HOST_RC_NO_INSTANCE_DIR);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(hostSetInstanceName("../x"), HOST_RC_BAD_ARGUMENT);
    // A null name drops the one set in the process, after which XDQINSTANCE counts again. Both
    // must be gone before the codes change from "no directory" to "no instance".
    ASSERT_EQ(hostSetInstanceName(nullptr), 0);
    auto name = hosttest::getEnv("XDQINSTANCE");
    hosttest::putEnv("XDQINSTANCE", std::nullopt);
    EXPECT_EQ(hostInstallPath(-1, buf, sizeof buf), HOST_RC_NO_INSTANCE);
    EXPECT_EQ(hostInstancePath(-1, buf, sizeof buf), HOST_RC_NO_INSTANCE);
    hosttest::putEnv("XDQINSTANCE", name);
}

TEST(HostPaths, PartitionNumberComesFromXdqnodeWhenAskedFor) {
    auto old = hosttest::getEnv("XDQNODE");
    // Text that is no number and a negative number both fall back to partition 0, as a missing
    // variable does.
    struct Case {
        std::optional<std::string> env;
        int32_t expected;
    } cases[] = {{std::nullopt, 0}, {std::string("3"), 3}, {std::string("x"), 0}, {std::string("-2"), 0}};
    for (const auto& c : cases) {
        hosttest::putEnv("XDQNODE", c.env);
        // Setting the unset value makes the next query read XDQNODE again, so each case sees its
        // own environment and not an earlier number.
        ASSERT_EQ(hostSetPartitionNumber(HOST_PARTITION_UNSET), 0);
        EXPECT_EQ(hostPartitionNumber(), c.expected);
    }
    // XDQNODE still holds "-2" from the last case, which would give 0; the answer 2 shows that a
    // number set explicitly wins over the environment.
    ASSERT_EQ(hostSetPartitionNumber(2), 0);
    EXPECT_EQ(hostPartitionNumber(), 2);
    EXPECT_EQ(hostSetPartitionNumber(-5), HOST_RC_BAD_ARGUMENT);
    hosttest::putEnv("XDQNODE", old);
}

TEST(HostPaths, ProfileVariablesKnownToTheHost) {
    auto old = hosttest::getEnv("XDQNODE");
    EXPECT_EQ(hostGetEnv("NOT_A_HOST_VARIABLE"), nullptr);
    HostEnvVariable* v = hostGetEnv("XDQNODE");
    ASSERT_NE(v, nullptr);
    // The put must reach the process environment itself and not just the host's own record, hence
    // the check through `std::getenv` below.
    ASSERT_EQ(hostEnvPut(v, "5"), 0);
    EXPECT_STREQ(hostEnvValue(v), "5");
    EXPECT_STREQ(std::getenv("XDQNODE"), "5");
    hosttest::putEnv("XDQNODE", old);
}

TEST(HostConfig, InstanceConfigurationByTokenWithDefaultsAndKernelBlock) {
    TempInstance inst("DIAGLEVEL = 4\nSVCENAME = xdqsvc\n");
    // The start values differ from the expected ones, so a token that the call left unfilled would
    // show.
    uint8_t nodeType = 0xEE;
    int16_t diag = 0, rel = 0;
    char svc[15];
    float cpu = 0;
    // Each item pairs a token with the address of the variable that receives it, whose type must
    // suit the token: one byte for 100, two for 64, text for 24, a float for 42. The file sets
    // only tokens 64 and 24; the others come from the host.
    HostConfigItem items[] = {
        {100, {}, &nodeType}, {64, {}, &diag}, {101, {}, &rel}, {24, {}, svc}, {42, {}, &cpu}};
    HostSqlca ca;
    ASSERT_EQ(hostGetInstanceConfig(5, items, &ca), 0);
    EXPECT_EQ(ca.sqlcode, 0);
    EXPECT_EQ(nodeType, 1);
    EXPECT_EQ(diag, 4);
    EXPECT_EQ(rel, 0x0c00);
    EXPECT_STREQ(svc, "xdqsvc");
    EXPECT_GT(cpu, 0.0f);
    // Reading the configuration also leaves its mark in the kernel block: the state is 1 and the
    // diagnostic level equals the one returned to the caller.
    EXPECT_EQ(hostKernelBlock()->instanceConfigState, 1);
    EXPECT_EQ(hostKernelBlock()->diagLevel, 4);

    HostConfigItem unknown[] = {{9999, {}, &diag}};
    EXPECT_NE(hostGetInstanceConfig(1, unknown, &ca), 0);
    EXPECT_LT(ca.sqlcode, 0);
}

TEST(HostConfig, MoreThanOnePartitionMakesThePartitionedNodeType) {
    TempInstance inst;
    // Two lines name two partitions, and token 100 changes to 4 from the 1 that the test without a
    // partition list expects.
    writeFile(inst.dir() + "/xdqnodes.cfg", "0 hostA 0\n1 hostA 1\n");
    uint8_t nodeType = 0;
    HostConfigItem items[] = {{100, {}, &nodeType}};
    HostSqlca ca;
    ASSERT_EQ(hostGetInstanceConfig(1, items, &ca), 0);
    EXPECT_EQ(nodeType, 4);
}

// The list ascending and each number once, lines that name no partition
// skipped, read as the product's partition list reads them (a sign, any
// number of digits, a long line ends the reading); partition 0 alone without
// the file; a short buffer still learns the count.
TEST(HostConfig, PartitionListAscendingWithPartitionZeroWithoutAList) {
    TempInstance inst;
    int32_t list[8] = {0};
    uint32_t count = 9;
    ASSERT_EQ(hostPartitionList(list, 8, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(list[0], 0);
    writeFile(
        inst.dir() + "/xdqnodes.cfg",
        "3 hostB 0\n# comment\n1 hostA 1\n -2 hostA 2\n1000 hostA 3\n1 hostA 1\n7\n0 hostA 0\n5 hostA " +
            std::string(73, 'x') + "\n9 hostA 9\n");
    ASSERT_EQ(hostPartitionList(list, 8, &count), 0);
    ASSERT_EQ(count, 5u);
    EXPECT_EQ((std::vector<int32_t>(list, list + 5)), (std::vector<int32_t>{-2, 0, 1, 3, 1000}));
    // With room for one number the call still succeeds: it stores the lowest, -2, and reports all
    // five. A caller can thus ask for the count first, with a null list and size 0, and then
    // allocate.
    int32_t one = 7;
    ASSERT_EQ(hostPartitionList(&one, 1, &count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(one, -2);
    EXPECT_EQ(hostPartitionList(nullptr, 0, &count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(hostPartitionList(nullptr, 1, &count), HOST_RC_BAD_ARGUMENT);
}

// The partition of a packed key is FNV-1a over its bytes, modulo the list's
// length: the bytes 01 00 61 (the key 'a') hash to 0xACC9AEDF, 3 modulo 4.
TEST(HostConfig, KeyPartitionHashesThePackedKeyOverTheList) {
    const int32_t four[] = {0, 1, 2, 3};
    const int32_t sparse[] = {10, 20, 30, 40};
    const unsigned char a[] = {0x01, 0x00, 'a'};
    EXPECT_EQ(hostKeyPartition(a, sizeof a, four, 4), 3);
    // The hash picks a position, and the result is the number stored there: position 3 holds 40 in
    // this list. With a length of 1 the position is always 0, hence 10 below.
    EXPECT_EQ(hostKeyPartition(a, sizeof a, sparse, 4), 40);
    EXPECT_EQ(hostKeyPartition(a, sizeof a, sparse, 1), 10);
    // An empty list gives partition 0; a modulo by its length would divide by zero.
    EXPECT_EQ(hostKeyPartition(a, sizeof a, four, 0), 0);
    const unsigned char empty[] = {0x00, 0x00};
    // An empty key still has its two length bytes, and these are hashed. The hash ends in 0xCD,
    // which is 1 modulo 4.
    EXPECT_EQ(hostKeyPartition(empty, sizeof empty, four, 4), 1);  // 0x117697CD
}

TEST(HostConfig, DatabaseConfigurationThroughBothReaders) {
    TempInstance inst;
    catalog(inst, "# alias name dsn type path\nTESTDB TESTDB TESTDB L /data/testdb\n");
    ::mkdir((inst.dir() + "/db").c_str(), 0700);
    ::mkdir((inst.dir() + "/db/TESTDB").c_str(), 0700);
    writeFile(inst.dir() + "/db/TESTDB/db.cfg", "LOCKLIST = 250\nBKP_PASSWORD = secret\n");

    // LOCKLIST is in db.cfg, so 100 must be replaced by 250. MAXLOCKS is not, and its variable
    // must end at 10.
    uint64_t locklist = 100;
    uint16_t maxlocks = 10;
    HostConfigGetItem items[2] = {};
    items[0] = {HOST_TOKEN_LOCKLIST, HOST_CFG_U64, 0, &locklist, 0, 0};
    items[1] = {HOST_TOKEN_MAXLOCKS, HOST_CFG_U16, 0, &maxlocks, 0, 0};
    HostConfigGetRequest req{2, HOST_CFG_DATABASE, items};
    HostSqlca ca;
    // The alias is given in lower case and must still find the TESTDB entry.
    ASSERT_EQ(hostConfigGet(8010400, &req, "testdb", &ca), 0);
    EXPECT_EQ(ca.sqlcode, 0);
    EXPECT_EQ(locklist, 250u);
    EXPECT_EQ(maxlocks, 10u);

    EXPECT_NE(hostConfigGet(9050000, &req, "NOTHERE", &ca), 0);
    EXPECT_EQ(ca.sqlcode, HOST_SQLCODE_DB_NOT_FOUND);
    // The state is taken as exactly five characters, without relying on a terminator.
    EXPECT_EQ(std::string(ca.sqlstate, 5), "42705");

    int16_t cp = 0;
    char password[129];
    // The buffer is filled first so that the empty string checked below can only come from the
    // call, not from memory that happened to be zero.
    std::memset(password, 'x', sizeof password);
    HostConfigItem dbItems[] = {{101, {}, &cp}, {501, {}, password}};
    ASSERT_EQ(hostGetDatabaseConfig("TESTDB", 2, dbItems, &ca), 0);
    EXPECT_EQ(cp, 1208);
    EXPECT_EQ(password[0], '\0');  // the secret never leaves the file
    EXPECT_NE(hostGetDatabaseConfig("NOTHERE", 2, dbItems, &ca), 0);
    EXPECT_EQ(ca.sqlcode, HOST_SQLCODE_DB_NOT_FOUND);
}

TEST(HostConfig, DatabaseDirectoryScan) {
    TempInstance inst;
    uint16_t handle = 0, count = 9;
    HostSqlca ca;
    ASSERT_EQ(hostOpenDatabaseDirectory(nullptr, &handle, &count, &ca), 0);
    // An empty directory is no failure: the open returns 0, tells of it in `sqlcode`, and hands
    // out a handle that has to be closed like any other.
    EXPECT_EQ(ca.sqlcode, HOST_SQLCODE_DIR_EMPTY);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(hostCloseDatabaseDirectory(handle, &ca), 0);

    // Four lines give three entries, because TOOLONGNAME has 11 characters and an alias has room
    // for 8. FAR has a name different from its alias, and no path.
    catalog(inst, "TESTDB TESTDB TESTDB L /d/t\nTEST TEST TEST L /d/u\nFAR FARDB FAR R\nTOOLONGNAME X X L\n");
    ASSERT_EQ(hostOpenDatabaseDirectory(nullptr, &handle, &count, &ca), 0);
    EXPECT_EQ(ca.sqlcode, 0);
    ASSERT_EQ(count, 3);
    const HostDbDirEntry* e = nullptr;
    ASSERT_EQ(hostGetNextDatabaseEntry(handle, &e, &ca), 0);
    // Names are padded with blanks to eight characters, so they are compared by length and not as
    // C strings.
    EXPECT_EQ(std::string(e->alias, 8), "TESTDB  ");
    EXPECT_EQ(std::string(e->path, 4), "/d/t");
    ASSERT_EQ(hostGetNextDatabaseEntry(handle, &e, &ca), 0);
    EXPECT_EQ(std::string(e->alias, 8), "TEST    ");
    ASSERT_EQ(hostGetNextDatabaseEntry(handle, &e, &ca), 0);
    EXPECT_EQ(std::string(e->dbname, 8), "FARDB   ");
    EXPECT_EQ(e->path[0], ' ');  // remote
    // Reading past the last entry also returns 0. The end shows only in `sqlcode` and the null
    // entry, so a loop that tests the return code alone would not stop.
    ASSERT_EQ(hostGetNextDatabaseEntry(handle, &e, &ca), 0);
    EXPECT_EQ(ca.sqlcode, HOST_SQLCODE_NO_MORE_ENTRIES);
    EXPECT_EQ(e, nullptr);
    ASSERT_EQ(hostCloseDatabaseDirectory(handle, &ca), 0);
    // Closing ends the handle's life, so a second close is refused.
    EXPECT_NE(hostCloseDatabaseDirectory(handle, &ca), 0);
    EXPECT_EQ(ca.sqlcode, HOST_SQLCODE_BAD_HANDLE);
}

TEST(HostConfig, ServiceListNamesTheInstallation) {
    TempInstance inst("INSTALLPATH = /opt/xdq\n");
    hostOneTimeInit();
    HostServiceList* list = nullptr;
    ASSERT_EQ(hostOpenServiceList(&list), 0);
    HostServiceEntry e;
    ASSERT_EQ(hostGetNextService(list, &e), 0);
    EXPECT_STREQ(e.name, "XDQ");
    EXPECT_STREQ(e.installPath, "/opt/xdq");
    // The list holds one installation. Its end comes as a return code here, unlike in the database
    // directory scan, and the list must still be closed afterwards.
    EXPECT_EQ(hostGetNextService(list, &e), HOST_RC_NOT_FOUND);
    EXPECT_EQ(hostCloseServiceList(list), 0);
}
