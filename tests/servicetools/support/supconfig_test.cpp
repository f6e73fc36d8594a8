// The configuration dumps over a fake host that records the request lists
// and writes chosen values by token: the lists, the rows' layout, the
// renderings, the console reports of failed and warned calls, the
// password row, a buffer that cannot be had; then the host stand-in over an
// instance laid down by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "supconfig.h"
#include "support_test.h"
#include "tests/host/host_test_util.h"

namespace {

using suptest::kHeaderFrame;
using suptest::linesOf;
using suptest::readFile;
using suptest::rowWith;
using suptest::tail;

// The value's bytes in the machine's own order, as a host would put them into the caller's buffer.
// A string carries them because it can hold zeros and knows its length.
std::string int16(int16_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
std::string int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
std::string real(float v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// A host that records what it is given and writes `values` (by token, cut
// to the buffer) and the SQLCODE and SQLSTATE it is told.
class FakeHost {
public:
    // A token without an entry here leaves its buffer untouched, so its row shows what the dump
    // put there before the call.
    std::map<uint16_t, std::string> values;
    int32_t sqlcode = 0;
    // Five characters are copied from here without a length check, so a test must set at least
    // five.
    std::string sqlstate = "00000";
    // The message calls: their results and the texts they write.
    int32_t errorResult = -1, stateResult = -1;
    // Text and result are independent: a text is written even when the result says there is none,
    // which lets a test check that the dump goes by the result.
    std::string errorText, stateText;
    // The allocation (counted from 0) that fails; none when negative.
    int failingAllocation = -1;
    // Run inside the first message call.
    std::function<void()> duringMessages;

    // What the host call saw.
    int hostCalls = 0;
    std::string database;
    // Tokens and sizes grow over successive calls; a test that looks at a second dump has to clear
    // them first.
    std::vector<uint16_t> tokens;
    // The size the buffer was allocated with, found by its address. A 0 marks an item whose
    // pointer is not the start of a buffer from `allocate`.
    std::vector<size_t> sizes;
    // These point into the dump's own buffers and may be read only while the dump is running, for
    // example from duringMessages.
    std::map<uint16_t, std::pair<const unsigned char*, size_t>> buffers;
    struct MessageCall {
        uint32_t size, width;
        std::string file, sqlstate;
        // Lets a whole list of message calls be compared with one EXPECT_EQ.
        bool operator==(const MessageCall&) const = default;
    };
    std::vector<MessageCall> messageCalls;

    // The closures hold `this`, so the host must stay where it is while they are in use. The
    // fixture asks for a new set for each dump.
    SupportConfigurationCalls calls() {
        SupportConfigurationCalls c;
        c.getInstanceConfig = [this](uint32_t count, ConfigurationItem* items, HostSqlca* sqlca) {
            return answer(count, items, sqlca);
        };
        c.getDatabaseConfig = [this](const char* name, uint32_t count, ConfigurationItem* items,
                                     HostSqlca* sqlca) {
            database = name;
            return answer(count, items, sqlca);
        };
        c.getErrorMessage = [this](char* buffer, uint32_t size, uint32_t width, const char* file,
                                   const HostSqlca* sqlca) {
            // The state is taken with its length because the SQLCA field has five characters and
            // no closing zero.
            messageCalls.push_back({size, width, file, std::string(sqlca->sqlstate, 5)});
            return message(buffer, size, errorText, errorResult);
        };
        c.getSqlstateMessage = [this](char* buffer, uint32_t size, uint32_t width, const char* state) {
            // This call has no message file; the empty name in the record tells it apart from the
            // call above.
            messageCalls.push_back({size, width, "", std::string(state, 5)});
            return message(buffer, size, stateText, stateResult);
        };
        c.allocate = [this](size_t bytes) -> void* {
            // Counts each request, also the one that fails, so 0 fails the first buffer and 82 the
            // eighty-third.
            if (allocations++ == failingAllocation) return nullptr;
            void* buffer = std::malloc(bytes);
            std::memset(buffer, 0x5a, bytes);  // the dump must clear it
            // An address the allocator hands out again simply gets its new size, so entries of
            // earlier dumps do no harm.
            sizeOf[buffer] = bytes;
            return buffer;
        };
        return c;
    }

private:
    // Both configuration calls end here. It notes each item, fills the known buffers from
    // `values`, then reports the outcome through the SQLCA and the result.
    int32_t answer(uint32_t count, ConfigurationItem* items, HostSqlca* sqlca) {
        ++hostCalls;
        for (uint32_t k = 0; k < count; ++k) {
            const auto size = sizeOf.find(items[k].pValue);
            tokens.push_back(items[k].token);
            sizes.push_back(size == sizeOf.end() ? 0 : size->second);
            // Nothing is written through a pointer that did not come from `allocate`, since its
            // size is not known.
            if (size == sizeOf.end()) continue;
            buffers[items[k].token] = {static_cast<const unsigned char*>(items[k].pValue), size->second};
            const auto value = values.find(items[k].token);
            // Cut to the buffer and written without a closing zero: "TOKENTOKEN!" has 11 bytes,
            // its buffer 10, so "TOKENTOKEN" arrives and fills it completely.
            if (value != values.end())
                std::memcpy(items[k].pValue, value->second.data(),
                            std::min(size->second, value->second.size()));
        }
        sqlca->sqlcode = sqlcode;
        std::memcpy(sqlca->sqlstate, sqlstate.data(), 5);
        // Only a negative SQLCODE gives a failing result; warnings and 100 return 0, so the dump
        // has to look into the SQLCA to notice them.
        return sqlcode < 0 ? -1 : 0;
    }
    int32_t message(char* buffer, uint32_t size, const std::string& text, int32_t result) {
        // The exchange empties the member before the function runs, so it runs in the first
        // message call and not in the second.
        if (duringMessages) std::exchange(duringMessages, nullptr)();
        // Copies no closing zero, so whoever prints the text cannot count on this call to end it.
        std::memcpy(buffer, text.data(), std::min<size_t>(size, text.size()));
        return result;
    }

    int allocations = 0;
    std::map<const void*, size_t> sizeOf;
};

struct Dumped {
    // What the dump printed on standard output, where the error and warning reports go.
    std::string console;
    std::string body;  // what the dump added to the report
};

class ConfigurationDump : public testing::Test {
protected:
    Dumped manager() {
        return dump([&](SupportReportFile& report) { dumpManagerConfiguration(report, host_.calls()); });
    }
    Dumped database() {
        return dump(
            [&](SupportReportFile& report) { dumpDatabaseConfiguration(report, "TVXDB", host_.calls()); });
    }
    // Runs one dump into a new report and splits the result into console text and rows. It checks
    // the header here and cuts it off, so the tests compare rows alone.
    Dumped dump(const std::function<void(SupportReportFile&)>& run) {
        // The file of an earlier dump in the same test must go, or its rows could stand in front
        // of the new ones.
        std::filesystem::remove(name_);
        SupportReportFile report(name_);
        testing::internal::CaptureStdout();
        run(report);
        // Read while the report is still open, so the dump must have passed its rows on to the
        // file by the time it returns. The braces fix the order: the capture ends first.
        Dumped dumped{testing::internal::GetCapturedStdout(), readFile(name_)};
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(dumped.body.substr(0, kHeaderFrame.size()), kHeaderFrame);
        dumped.body.erase(0, kHeaderFrame.size());
        EXPECT_TRUE(report.complete());
        return dumped;
    }

    tvxtest::ScratchDir dir_{"supconf"};
    // Built from dir_, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    const std::string name_ = dir_.path() + "/out";
    FakeHost host_;
};

// The labels of a table in report order, and the rows (from 1) that leave
// an empty line behind them.
struct Layout {
    std::vector<std::string> labels;
    std::set<size_t> emptyLineAfter;
};

// The first two rows, node type and release level, have no label and are found by their
// description. The 83 rows and 28 empty lines, with the switch line and the leading empty line,
// make the 113 lines counted further down.
const Layout kManagerLayout = {{"",
                                "",
                                "(MAXTOTFILOP)",
                                "(CPUSPEED)",
                                "(NUMDB)",
                                "(FEDERATED)",
                                "(TP_MON_NAME)",
                                "(DFT_ACCOUNT_STR)",
                                "(JDK_PATH)",
                                "(DIAGLEVEL)",
                                "(NOTIFYLEVEL)",
                                "(DIAGPATH)",
                                "(DFT_MON_BUFPOOL)",
                                "(DFT_MON_LOCK)",
                                "(DFT_MON_SORT)",
                                "(DFT_MON_STMT)",
                                "(DFT_MON_TABLE)",
                                "(DFT_MON_TIMESTAMP)",
                                "(DFT_MON_UOW)",
                                "(SYSADM_GROUP)",
                                "(SYSCTRL_GROUP)",
                                "(SYSMAINT_GROUP)",
                                "(AUTHENTICATION)",
                                "(CATALOG_NOAUTH)",
                                "(TRUST_ALLCLNTS)",
                                "(TRUST_CLNTAUTH)",
                                "(DFTDBPATH)",
                                "(MON_HEAP_SZ)",
                                "(UDF_MEM_SZ)",
                                "(JAVA_HEAP_SZ)",
                                "(AUDIT_BUF_SZ)",
                                "(INSTANCE_MEMORY)",
                                "(BACKBUFSZ)",
                                "(RESTBUFSZ)",
                                "(AGENT_STACK_SZ)",
                                "(MIN_PRIV_MEM)",
                                "(PRIV_MEM_THRESH)",
                                "(SHEAPTHRES)",
                                "(DIR_CACHE)",
                                "(ASLHEAPSZ)",
                                "(RQRIOBLK)",
                                "(DOS_RQRIOBLK)",
                                "(QUERY_HEAP_SZ)",
                                "(DRDA_HEAP_SZ)",
                                "(AGENTPRI)",
                                "(MAXAGENTS)",
                                "(NUM_POOLAGENTS)",
                                "(NUM_INITAGENTS)",
                                "(MAX_COORDAGENTS)",
                                "(MAXCAGENTS)",
                                "(MAX_CONNECTIONS)",
                                "(KEEPFENCED)",
                                "(FENCED_POOL)",
                                "(INITFENCED_JVM)",
                                "(NUM_INITFENCED)",
                                "(INDEXREC)",
                                "(TM_DATABASE)",
                                "(RESYNC_INTERVAL)",
                                "(SPM_NAME)",
                                "(SPM_LOG_FILE_SZ)",
                                "(SPM_MAX_RESYNC)",
                                "(SPM_LOG_PATH)",
                                "(NNAME)",
                                "(SVCENAME)",
                                "(TPNAME)",
                                "(FILESERVER)",
                                "(OBJECTNAME)",
                                "(IPX_SOCKET)",
                                "(DISCOVER)",
                                "(DISCOVER_COMM)",
                                "(DISCOVER_INST)",
                                "(DIR_TYPE)",
                                "(DIR_PATH_NAME)",
                                "(DIR_OBJ_NAME)",
                                "(ROUTE_OBJ_NAME)",
                                "(DFT_CLIENT_COMM)",
                                "(DFT_CLIENT_ADPT)",
                                "(MAX_QUERYDEGREE)",
                                "(INTRA_PARALLEL)",
                                "(FCM_NUM_BUFFERS)",
                                "(FCM_NUM_RQB)",
                                "(FCM_NUM_CONNECT)",
                                "(FCM_NUM_ANCHORS)"},
                               {1,  2,  3,  4,  7,  8,  9,  12, 22, 27, 31, 34, 37, 38,
                                39, 42, 44, 51, 55, 56, 58, 62, 63, 68, 71, 76, 77, 79}};

// 79 rows and 21 empty lines, 100 lines in all. Unlike the manager's table, each row has a label.
const Layout kDatabaseLayout = {
    {"(DBTN_RELEASE)",
     "(DBTN_DATABASE_LEVEL)",
     "(DBTN_TERRITORY)",
     "(DBTN_CODEPAGE)",
     "(DBTN_CODESET)",
     "(DBTN_COUNTRY)",
     "(DYN_QUERY_MGMT)",
     "(DBTN_DIR_OBJ_NAME)",
     "(DBTN_DISCOVER)",
     "(DFT_QUERYOPT)",
     "(DFT_DEGREE)",
     "(DFT_SQLMATHWARN)",
     "(NUM_FREQVALUES)",
     "(NUM_QUANTILES)",
     "(DBTN_BACKUP_PENDING)",
     "(DBTN_CONSISTENT)",
     "(DBTN_ROLLFWD_PENDING)",
     "(DBTN_RESTORE_PENDING)",
     "(DBTN_MULTIPAGE_ALLOC)",
     "(DBTN_LOG_RETAIN_STATUS)",
     "(DBTN_USER_EXIT_STATUS)",
     "(DBTN_QW_EXPINT)",
     "(DBTN_QW_WT_IEXPINT)",
     "(DBTN_QW_NUM_COPIES)",
     "(DBTN_QW_TIME_DROP)",
     "(DBTN_QW_UPPER)",
     "(DBTN_QW_TOKEN)",
     "(DB_HEAP)",
     "(DATABASE_MEMORY)",
     "(CATALOGCACHE_SZ)",
     "(LOGBUFSZ)",
     "(UTIL_HEAP_SZ)",
     "(BUFF_PAGE)",
     "(ESTORE_SEG_SZ)",
     "(NUM_ESTORE_SEGS)",
     "(LOCKLIST)",
     "(APPGROUP_MEM_SZ)",
     "(GROUPHEAP_RATIO)",
     "(APP_CTL_HEAP_SZ)",
     "(SHEAPTHRES_SHR)",
     "(SORT_HEAP)",
     "(STMTHEAP)",
     "(APPLHEAPSZ)",
     "(PCKCACHESZ)",
     "(STAT_HEAP_SZ)",
     "(DLCHKTIME)",
     "(MAXLOCKS)",
     "(LOCKTIMEOUT)",
     "(CHNGPGS_THRESH)",
     "(NUM_IOCLEANERS)",
     "(NUM_IOSERVERS)",
     "(INDEXSORT)",
     "(SEQDETECT)",
     "(DFT_PREFETCH_SZ)",
     "(TRACKMOD)",
     "(DFT_EXTENT_SZ)",
     "(MAXAPPLS)",
     "(AVG_APPLS)",
     "(MAXFILOP)",
     "(LOGFIL_SIZ)",
     "(LOGPRIMARY)",
     "(LOGSECOND)",
     "(NEWLOGPATH)",
     "(LOGPATH)",
     "(OVERFLOWLOGPATH)",
     "(MIRRORLOGPATH)",
     "(LOGFILE)",
     "(BLK_LOG_DSK_FUL)",
     "(MINCOMMIT)",
     "(SOFTMAX)",
     "(LOG_RETAIN)",
     "(USER_EXIT)",
     "(AUTO_RESTART)",
     "(INDEXREC)",
     "(LOADREC_SES)",
     "(NUM_DB_BACKUPS)",
     "(REC_HIS_RETENTN)",
     "(BKP_PASSWORD)",
     "(ENABLE_XMLCHAR)"},
    {2, 6, 7, 9, 14, 15, 18, 19, 21, 27, 36, 39, 45, 48, 54, 55, 56, 59, 64, 72, 77}};

// Every row of `layout` in order with "= " at column 80, its empty line
// where the table has one, `switchLine` before row `switchRow`; nothing
// else.
void expectLayout(const std::string& body, const Layout& layout, size_t switchRow = 0,
                  const std::string& switchLine = "") {
    const std::vector<std::string> lines = linesOf(body);
    size_t at = 0;
    // Past the end it answers "<missing>" instead of reading on, so a body that is too short fails
    // row by row and does not crash the test.
    const auto next = [&]() { return at < lines.size() ? lines[at++] : std::string("<missing>"); };
    for (size_t row = 1; row <= layout.labels.size(); ++row) {
        if (row == switchRow) {
            EXPECT_EQ(next(), switchLine);
        }
        const std::string line = next();
        std::string label = layout.labels[row - 1];
        // Pads to the 30 columns of the label field. resize would also cut a longer label, so the
        // tables must not hold one.
        label.resize(30, ' ');
        // The first 50 columns hold the description and are skipped; the next 32 are the label's
        // 30 and the "= ". What follows is the value, which this check leaves alone.
        EXPECT_EQ(tail(line, 50).substr(0, 32), label + "= ") << "row " << row << ": " << line;
        if (layout.emptyLineAfter.count(row) != 0) {
            EXPECT_EQ(next(), "") << "after row " << row;
        }
    }
    // Lines left over after the last row, such as a row or an empty line too many, fail here.
    EXPECT_EQ(at, lines.size()) << body;
}

// Compares the whole request, tokens and buffer sizes, because the host writes through bare
// pointers: a buffer shorter than its token needs would be overrun.
TEST_F(ConfigurationDump, TheRequestListsHoldTheTokensInEntryOrderAndTheBufferSizes) {
    manager();
    // One host call carries the complete list; the dump does not ask once per row.
    EXPECT_EQ(host_.hostCalls, 1);
    // The order of the requests is not quite that of the rows: token 42, the CPU speed, is asked
    // for third but shown in row 4.
    EXPECT_EQ(
        host_.tokens,
        (std::vector<uint16_t>{
            100, 101, 42,  6,   604, 66, 28,  311, 64,  605, 65,  33,  34, 35, 31,  32, 36, 30, 39, 63, 62,
            78,  314, 301, 302, 27,  79, 69,  310, 312, 803, 18,  19,  21, 40, 15,  1,  49, 41, 26, 12, 502,
            500, 501, 13,  802, 81,  80, 602, 601, 20,  67,  68,  92,  90, 91, 313, 24, 25, 47, 48, 71, 304,
            305, 308, 74,  75,  76,  77, 303, 306, 503, 504, 505, 506, 45, 61, 43,  44, 72, 7,  82, 73}));
    EXPECT_EQ(
        host_.sizes,
        (std::vector<size_t>{2,  2, 4,   2,   2,   20, 26, 256, 2, 2, 256, 2, 2, 2, 2,   2,  2,  2,  9,  9, 9,
                             2,  2, 2,   2,   256, 2,  2,  4,   2, 2, 4,   4, 4, 2, 4,   2,  4,  2,  2,  4, 4,
                             2,  2, 2,   2,   2,   2,  2,  2,   2, 9, 2,   9, 4, 4, 243, 15, 65, 49, 48, 4, 2,
                             35, 2, 255, 255, 255, 31, 2,  2,   4, 4, 2,   2, 2, 2, 2,   2,  2,  4,  2,  2}));

    // Both lists still hold the manager's 83 entries.
    host_.tokens.clear();
    host_.sizes.clear();
    database();
    EXPECT_EQ(host_.database, "TVXDB");
    EXPECT_EQ(
        host_.tokens,
        (std::vector<uint16_t>{102, 124, 121, 101, 120, 100, 604, 46,  308, 57,  301, 309, 36,  48,  112, 111,
                               113, 503, 506, 114, 115, 350, 354, 351, 353, 603, 602, 58,  803, 56,  33,  55,
                               90,  303, 304, 704, 800, 801, 500, 802, 52,  53,  51,  31,  45,  9,   15,  34,
                               38,  37,  39,  35,  41,  40,  703, 54,  6,   47,  3,   92,  16,  17,  20,  103,
                               805, 806, 4,   804, 32,  5,   23,  24,  25,  30,  42,  601, 43,  501, 853}));
    // Two bytes is the usual size. The map names the exceptions by row, counted from 1: {5, 18}
    // sets sizes[4], the buffer of the fifth token, 120.
    std::vector<size_t> sizes(79, 2);
    for (const auto& [row, size] : std::map<size_t, size_t>{{3, 34},
                                                            {5, 18},
                                                            {8, 255},
                                                            {11, 4},
                                                            {27, 10},
                                                            {63, 243},
                                                            {64, 243},
                                                            {65, 243},
                                                            {66, 243},
                                                            {67, 13},
                                                            {78, 129}})
        sizes[row - 1] = size;
    EXPECT_EQ(host_.sizes, sizes);
}

TEST_F(ConfigurationDump, EveryRowStandsInItsPlaceWithTheEmptyLinesOfItsTable) {
    const Dumped dbm = manager();
    EXPECT_EQ(dbm.console, "");
    // An ASSERT, since the next line drops this character: on an empty body substr(1) would throw.
    ASSERT_EQ(dbm.body.substr(0, 1), "\n") << "the empty line before row 1";
    // The heading of the monitor switches stands before row 13, (DFT_MON_BUFPOOL), and is no row
    // itself.
    expectLayout(dbm.body.substr(1), kManagerLayout, 13, "Default database monitor switches");

    const Dumped db = database();
    EXPECT_EQ(db.console, "");
    expectLayout(db.body, kDatabaseLayout);
}

// The rows whose wording is fixed, whole: the description padded to 50
// (a tab counts as one), the label padded to 30 (empty: 30 blanks).
TEST_F(ConfigurationDump, TheQuotedRowsByteForByte) {
    // Release 0x0c00 checks the leading zero of the hexadecimal value, and the CPU speed the
    // exponent form with six decimals.
    host_.values = {{100, int16(1)}, {101, int16(0x0c00)}, {42, real(0.000004f)}, {33, int16(1)}};
    const std::string body = manager().body;
    const std::string blanks30(30, ' ');
    // 9 characters and 41 blanks fill the description's 50 columns; 30 blanks stand for the
    // missing label.
    EXPECT_EQ(rowWith(body, "Node type"), "Node type" + std::string(41, ' ') + blanks30 + "= SERVER");
    EXPECT_EQ(rowWith(body, "Database manager configuration release level"),
              "Database manager configuration release level" + std::string(6, ' ') + blanks30 + "= 0x0c00");
    EXPECT_EQ(rowWith(body, "(CPUSPEED)"), "CPU speed (millisec/instruction)" + std::string(18, ' ') +
                                               "(CPUSPEED)" + std::string(20, ' ') + "= 4.000000E-06");
    EXPECT_EQ(rowWith(body, "(DFT_MON_BUFPOOL)"),
              "\tBuffer pool" + std::string(38, ' ') + "(DFT_MON_BUFPOOL)" + std::string(13, ' ') + "= ON");
    // The remaining switches are only looked for by their tabbed description; a result that begins
    // with "<no row" means the row was not found.
    for (const char* tabbed : {"\tLock", "\tSort", "\tStatement", "\tTable", "\tTimestamp", "\tUnit of work"})
        EXPECT_NE(rowWith(body, tabbed).rfind("<no row", 0), 0u) << tabbed;

    // Replaces the manager's values completely. The token numbers of the two dumps overlap, so
    // left-over values could land in rows of the other one.
    host_.values = {{102, int16(0x0c00)}, {124, int16(0x0a01)}};
    const std::string db = database().body;
    EXPECT_EQ(rowWith(db, "(DBTN_RELEASE)"), "Database configuration release level" + std::string(14, ' ') +
                                                 "(DBTN_RELEASE)" + std::string(16, ' ') + "= 0x0c00");
    EXPECT_EQ(rowWith(db, "(DBTN_DATABASE_LEVEL)"), "Database release level" + std::string(28, ' ') +
                                                        "(DBTN_DATABASE_LEVEL)" + std::string(9, ' ') +
                                                        "= 0x0a01");
}

// The value part of one row for what the host wrote into its buffer.
struct Rendering {
    // Chooses the dump, which the token alone cannot do: 604 is (FEDERATED) in the manager's list
    // and (DYN_QUERY_MGMT) in the database's.
    bool database;
    uint16_t token;
    std::string bytes;
    // What the row is found by: its label, or the description where it has no label.
    const char* key;
    std::string shown;
};

// Each case writes one value and reads one row, covering values within a table, on its edges and
// outside it, and texts with and without a closing zero.
TEST_F(ConfigurationDump, ValuesAreRenderedByTheirKind) {
    // Two cases show how wide a value is read. 257 is 0x0101, whose low byte is 1, yet it gives
    // OFF, so both bytes count. -1 as a release gives eight f, so it is widened with its sign
    // before it is printed.
    const Rendering cases[] = {
        {false, 100, int16(9), "Node type", "UNDEFINED"},
        {false, 100, int16(7), "Node type", "ZUK"},
        {false, 100, std::string("\x01", 1), "Node type", "SERVER"},  // one byte, into a cleared buffer
        {false, 101, int16(-1), "Database manager configuration release level", "0x0ffffffff"},
        {false, 42, real(-1234.5f), "(CPUSPEED)", "-1.234500E+03"},
        {false, 42, real(0.0f), "(CPUSPEED)", "0.000000E+00"},
        {false, 604, int16(1), "(FEDERATED)", "YES"},
        {false, 604, int16(2), "(FEDERATED)", "NO"},
        {false, 604, int16(0), "(FEDERATED)", "NO"},
        {false, 604, int16(-1), "(FEDERATED)", "NO"},
        {false, 31, int16(1), "(DFT_MON_STMT)", "ON"},
        {false, 31, int16(257), "(DFT_MON_STMT)", "OFF"},
        {false, 78, int16(-1), "(AUTHENTICATION)", "Authentication Not Specified"},
        {false, 78, int16(8), "(AUTHENTICATION)", "Kerberos or Server with Encrypt"},
        {false, 301, int16(2), "(TRUST_ALLCLNTS)", "DRDAONLY"},
        {false, 301, int16(3), "(TRUST_ALLCLNTS)", "UNDEFINED"},
        {false, 304, int16(0), "(DISCOVER)", "UNDEFINED"},
        {false, 304, int16(2), "(DISCOVER)", "SEARCH"},
        {false, 308, int16(1), "(DISCOVER_INST)", "ENABLE"},
        {false, 308, int16(-1), "(DISCOVER_INST)", "DISABLE"},
        {false, 20, int16(0), "(INDEXREC)", "SYSTEM (ACCESS)"},
        {false, 20, int16(9), "(INDEXREC)", "RESTART"},
        {false, 26, int16(-32768), "(AGENTPRI)", "-32768"},
        {false, 12, int32(-70000), "(MAXAGENTS)", "-70000"},
        {false, 73, int16(3), "(DIR_TYPE)", "3"},
        {false, 39, "ABCDEFGHIJKL", "(SYSADM_GROUP)", "ABCDEFGHI"},  // fills its 9 bytes, no zero
        {false, 7, "NODE", "(NNAME)", "NODE"},
        {false, 66, std::string("ab\0cd", 5), "(TP_MON_NAME)", "ab"},
        {false, 66, "", "(TP_MON_NAME)", ""},
        {true, 853, int16(7), "(ENABLE_XMLCHAR)", "7"},
        {true, 101, int16(1208), "(DBTN_CODEPAGE)", "1208"},
        {true, 121, "US", "(DBTN_TERRITORY)", "US"},
        {true, 301, int32(65536), "(DFT_DEGREE)", "65536"},
        {true, 111, int16(1), "(DBTN_CONSISTENT)", "YES"},
        {true, 703, int16(1), "(TRACKMOD)", "ON"},
        {true, 30, int16(1), "(INDEXREC)", "REFERENCE"},
        {true, 602, "TOKENTOKEN!", "(DBTN_QW_TOKEN)", "TOKENTOKEN"},
    };
    for (const Rendering& c : cases) {
        // The map is replaced, so the other rows of this dump come from buffers the host left as
        // they were.
        host_.values = {{c.token, c.bytes}};
        const std::string line = rowWith(c.database ? database().body : manager().body, c.key);
        // Everything from column 80 on is compared, so text after the expected value fails as
        // well.
        EXPECT_EQ(tail(line, 80), "= " + c.shown) << c.key << ": " << line;
    }
}

// The host may write the password; its row never shows it, and its buffer
// is cleared before anything else is done.
TEST_F(ConfigurationDump, ThePasswordIsNeverWrittenAndClearedRightAfterTheCall) {
    // Fills the password's 129 bytes to the last one, so a clearing that stops short leaves a 'p'
    // behind.
    host_.values = {{501, std::string(129, 'p')}};
    host_.sqlcode = 1;  // a warning: the message calls come before the rows
    bool cleared = false;
    // Looks at the buffer in the middle of the dump: after the host call has filled it and before
    // any row is written.
    host_.duringMessages = [&] {
        // `at` throws if token 501 was never requested, so a missing request cannot pass for a
        // cleared buffer.
        const auto [buffer, size] = host_.buffers.at(501);
        cleared = size == 129 && std::all_of(buffer, buffer + size, [](unsigned char c) { return c == 0; });
    };
    const Dumped db = database();
    // Stays false when no message call was made, so this also checks that the warning was
    // reported.
    EXPECT_TRUE(cleared);
    EXPECT_EQ(tail(rowWith(db.body, "(BKP_PASSWORD)"), 50), "(BKP_PASSWORD)" + std::string(16, ' ') + "= ");
    // Single letters p occur in the descriptions, so the search is for nine in a row, which only
    // the password could bring in.
    EXPECT_EQ(db.body.find('p' + std::string(8, 'p')), std::string::npos);
}

struct Report {
    // Its sign chooses between the error and the warning report, and with it the SQLSTATE the test
    // sets.
    int32_t sqlcode;
    int32_t errorResult;
    std::string errorText;
    int32_t stateResult;
    std::string stateText;
    std::string lines;  // between the SQLCODE line and the end line
};

// The console reports byte for byte, with and without the message texts;
// an error writes no row, a warning every row, SQLCODE 100 nothing at all.
TEST_F(ConfigurationDump, AFailedOrWarnedCallIsReportedOnTheConsole) {
    // As long as the 1024-byte message buffer, so the text ends without a closing zero and its
    // printed length has to come from elsewhere.
    const std::string longText(1024, 'x');
    // The two results are read differently. The error text appears for 42, 1024 and 7 but not for
    // 0 or -1; the SQLSTATE text appears for 0 and not for -1. Either may be missing without the
    // other.
    const Report cases[] = {
        {-1013, 42, "SQL1013N  The alias could not be found.", 0, "SQLSTATE 42705: No such name.",
         "SQL1013N  The alias could not be found.\nSQLSTATE 42705: No such name.\n"},
        {-1013, -1, "", 0, "SQLSTATE 42705: No such name.", "SQLSTATE 42705: No such name.\n"},
        {-1013, 0, "written but not counted", -1, "not found", ""},
        {-5, 1024, longText, 1, "", longText + "\n"},
        {437, 7, "warning", 0, "state", "warning\nstate\n"},
        {437, -1, "", 2, "", ""},
    };
    for (const Report& c : cases) {
        host_.sqlcode = c.sqlcode;
        host_.sqlstate = c.sqlcode < 0 ? "42705" : "01602";
        host_.errorResult = c.errorResult;
        host_.errorText = c.errorText;
        host_.stateResult = c.stateResult;
        host_.stateText = c.stateText;
        const bool error = c.sqlcode < 0;
        const std::string kind = error ? "error" : "warning";
        for (const bool db : {false, true}) {
            // Each dump makes two message calls, and the comparison below expects just those two.
            host_.messageCalls.clear();
            const Dumped dumped = db ? database() : manager();
            // The line and file shown are fixed texts, 69 and dbconf or 36 and dbmconf, so they
            // are part of the expected output.
            EXPECT_EQ(dumped.console, "\n---- " + kind + " report ----\n  app. message      = " +
                                          (db ? "get database config" : "get database manager config") +
                                          "\n  line              = " + (db ? "69" : "36") +
                                          "\n  file              = " + (db ? "dbconf" : "dbmconf") +
                                          "\n  SQLCODE           = " + std::to_string(c.sqlcode) + "\n" +
                                          c.lines + "--- end " + kind + " report ---\n")
                << c.sqlcode << " " << c.errorText;
            // Both calls are made with the same SQLSTATE whatever the first one answers, also when
            // it finds no text.
            EXPECT_EQ(host_.messageCalls,
                      (std::vector<FakeHost::MessageCall>{{1024, 80, "xdqsql.mo", host_.sqlstate},
                                                          {1024, 80, "", host_.sqlstate}}));
            // An error leaves nothing after the header, not even the manager's first empty line. A
            // warning leaves the full table: 79 rows and 21 empty lines, or 1 + 84 + 28 with the
            // switch line counted among the 84.
            if (error)
                EXPECT_EQ(dumped.body, "");
            else
                EXPECT_EQ(linesOf(dumped.body).size(), db ? 79u + 21u : 1u + 84u + 28u);
        }
    }

    // Positive like a warning, but 100 is treated as success: no report, no message call and the
    // complete table.
    host_.sqlcode = 100;
    host_.messageCalls.clear();
    const Dumped dumped = manager();
    EXPECT_EQ(dumped.console, "");
    EXPECT_EQ(linesOf(dumped.body).size(), 1u + 84u + 28u);
    EXPECT_TRUE(host_.messageCalls.empty());
}

// A buffer that cannot be had: the error report with the tool's own SQLCA,
// no host call, no row.
TEST_F(ConfigurationDump, ABufferThatCannotBeAllocatedEndsTheDumpWithTheErrorReport) {
    struct Case {
        bool database;
        int failing;
    };
    // Fails the first, a middle and the last of the manager's 83 buffers, and the last of the
    // database's 79. The later ones show that buffers already obtained do not lead to a partial
    // request.
    for (const Case c : {Case{false, 0}, Case{false, 40}, Case{false, 82}, Case{true, 78}}) {
        // A new host, because the count of allocations and the noted calls must start at 0 for the
        // chosen number to fit.
        host_ = FakeHost();
        host_.failingAllocation = c.failing;
        const Dumped dumped = c.database ? database() : manager();
        // The results of the message calls keep their default of -1, so no text stands between the
        // SQLCODE and the end line.
        EXPECT_EQ(dumped.console, std::string("\n---- error report ----\n  app. message      = ") +
                                      (c.database ? "get database config\n  line              = 69\n"
                                                    "  file              = dbconf\n"
                                                  : "get database manager config\n  line              = 36\n"
                                                    "  file              = dbmconf\n") +
                                      "  SQLCODE           = -10003\n--- end error report ---\n")
            << c.failing;
        EXPECT_EQ(dumped.body, "");
        EXPECT_EQ(host_.hostCalls, 0);
        // An ASSERT, because the next line reads the second entry and must not do so when it is
        // missing.
        ASSERT_EQ(host_.messageCalls.size(), 2u);
        // The host never ran, so this SQLSTATE was put into the SQLCA by the dump.
        EXPECT_EQ(host_.messageCalls[1].sqlstate, "57011");
    }
}

struct RowCase {
    // The value is "v" in each case, so `expected` differs only through the description and the
    // label.
    std::string description, label, expected;
};

// Goes around both column widths: 49, 50 and 52 characters for the description, 29, 30 and 31 for
// the label.
TEST(ConfigurationRow, DescriptionAndLabelArePaddedOrWrittenWhole) {
    const std::string d49(49, 'd'), d50(50, 'd'), l29 = "(" + std::string(27, 'L') + ")";
    const std::string l30 = "(" + std::string(28, 'L') + ")";
    // A text that is too long is written whole and moves the rest to the right: 52 characters of
    // description put the "= " at column 82 instead of 80. At the exact width no blank separates
    // the two fields.
    const RowCase cases[] = {
        {d49, "(X)", d49 + " (X)" + std::string(27, ' ') + "= v\n"},
        {d50, "(X)", d50 + "(X)" + std::string(27, ' ') + "= v\n"},
        {d50 + "dd", "(X)", d50 + "dd(X)" + std::string(27, ' ') + "= v\n"},
        {"D", l29, "D" + std::string(49, ' ') + l29 + " = v\n"},
        {"D", l30, "D" + std::string(49, ' ') + l30 + "= v\n"},
        {"D", l30 + "+", "D" + std::string(49, ' ') + l30 + "+= v\n"},
        {"D", "", "D" + std::string(79, ' ') + "= v\n"},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(supportConfigurationRow(c.description, c.label, "v"), c.expected)
            << c.description.size() << " " << c.label;
}

// The host stand-in over an instance of the test's own: the values of its
// files, and the node type it writes as one byte.
TEST(ConfigurationOfTheStandIn, TheInstanceAndDatabaseFilesGiveTheRows) {
    // Values chosen for their edge cases: a node type outside the table, a group of 12 characters
    // for a buffer of 9, and -1, 0 and 2 for the coded settings.
    hosttest::TempInstance instance(
        "NODETYPE = 9\nSYSADM_GROUP = ABCDEFGHIJKL\nAUTHENTICATION = -1\nDISCOVER = 0\nFEDERATED = 2\n");
    // Enters SAMPLE in the instance's directory of databases; its own settings follow in db.cfg.
    hosttest::writeFile(instance.dir() + "/dbdir", "SAMPLE SAMPLE SAMPLE L\n");
    ::mkdir((instance.dir() + "/db").c_str(), 0700);
    ::mkdir((instance.dir() + "/db/SAMPLE").c_str(), 0700);
    // The password is present in the file so that its absence from the report at the end means
    // something.
    hosttest::writeFile(instance.dir() + "/db/SAMPLE/db.cfg", "BKP_PASSWORD = geheim\nTRACKMOD = 1\n");
    tvxtest::ScratchDir dir("supconf");
    const std::string name = dir.path() + "/out";
    SupportReportFile report(name);
    // Reads the file anew on each call, so it returns what all dumps so far have added after the
    // header.
    const auto body = [&] { return readFile(name).substr(kHeaderFrame.size()); };

    dumpManagerConfiguration(report);
    const std::string dbm = body();
    const std::pair<const char*, const char*> shown[] = {
        {"Node type", "UNDEFINED"},
        {"Database manager configuration release level", "0x0c00"},
        {"(CPUSPEED)", "4.000000E-06"},
        {"(SYSADM_GROUP)", "ABCDEFGHI"},
        {"(AUTHENTICATION)", "Authentication Not Specified"},
        {"(DISCOVER)", "UNDEFINED"},
        {"(FEDERATED)", "NO"},
        {"(DIAGPATH)", instance.dir().c_str()},
    };
    for (const auto& [key, value] : shown)
        EXPECT_EQ(tail(rowWith(dbm, key), 80), "= " + std::string(value)) << key;

    // Rewritten between two dumps: the next one must show the new node type, so nothing may be
    // kept from the first.
    hosttest::writeFile(instance.dir() + "/instance.cfg", "NODETYPE = 1\n");
    // Goes into the same open report, behind the rows already there.
    dumpDatabaseConfiguration(report, "SAMPLE");
    dumpManagerConfiguration(report);
    // Drops the first dump by its length. Without that, the search for the node type would meet
    // the old UNDEFINED row first.
    const std::string after = body().substr(dbm.size());
    EXPECT_EQ(tail(rowWith(after, "Node type"), 80), "= SERVER");
    EXPECT_EQ(tail(rowWith(after, "(BKP_PASSWORD)"), 80), "= ");
    EXPECT_EQ(tail(rowWith(after, "(TRACKMOD)"), 80), "= ON");
    EXPECT_EQ(tail(rowWith(after, "(DBTN_CODESET)"), 80), "= UTF-8");
    // Searches both later dumps as a whole, not just the password's own row.
    EXPECT_EQ(after.find("geheim"), std::string::npos);
    EXPECT_TRUE(report.complete());
}

}  // namespace
