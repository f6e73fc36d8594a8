// The configuration dumps: the two row tables and their rendering, the
// request lists, the host calls and their console reports.
#include "supconfig.h"

#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/host_message.h"

namespace {

// How a row shows its value.
enum Value {
    NUMBER,       // a signed number of the buffer's 2 or 4 bytes
    HEXADECIMAL,  // "0x0" and the 16-bit value in lower-case hexadecimal
    EXPONENT,     // a 4-byte floating-point number as "%.6E"
    TEXT,         // up to the first zero byte, at most the buffer
    // A name from the table of that name (kNameTables, in this order), the
    // value taken as a signed 16-bit number.
    YES_NO,
    // The named values from YES_NO to DISCOVERY_MODE serve as indexes into kNameTables. A new one
    // has to go between these two, with its table at the same place in that array; SECRET stays
    // behind them.
    ON_OFF,
    ENABLE_DISABLE,
    INDEX_RECREATION,
    NODE_TYPE,
    AUTHENTICATION,
    TRUST_ALL_CLIENTS,
    DISCOVERY_MODE,
    SECRET,  // never shown: the row ends with "= "
};

// One row ties together two orders: its place in the table is its place in the report, while
// `entry` is its place in the list handed to the host. "Maximum total of files open" is printed
// third but sits at list[75].
struct ConfigurationRow {
    const char* description;
    const char* label;
    // Within one table the entries must cover 0 to the row count minus 1, each once. A duplicate
    // would overwrite another item and its buffer pointer and leave a gap elsewhere in the list.
    uint16_t entry;  // the item's position in the request list
    // Tokens have a meaning only within their own table: 101 is the release level among the
    // manager rows and the code page among the database rows.
    uint16_t token;
    // Must suit `value`: 4 for EXPONENT, 2 or 4 for NUMBER, 2 for a named or hexadecimal value.
    // For TEXT it is also the limit on the characters shown.
    uint16_t bytes;  // the value buffer's size
    Value value;
    // Groups the report: a blank line follows this row.
    bool emptyLineAfter;
};

// The descriptions of rows 13 to 19 begin with a tab, which counts as one
// character of the field. The directory type (row 72) is written as a
// number.
// Table A: the database manager configuration, in report order.
const ConfigurationRow kManagerRows[] = {
    {"Node type", "", 0, 100, 2, NODE_TYPE, true},
    {"Database manager configuration release level", "", 1, 101, 2, HEXADECIMAL, true},
    {"Maximum total of files open", "(MAXTOTFILOP)", 75, 45, 2, NUMBER, true},
    {"CPU speed (millisec/instruction)", "(CPUSPEED)", 2, 42, 4, EXPONENT, true},
    {"Maximum number of active databases", "(NUMDB)", 3, 6, 2, NUMBER, false},
    {"Access to federated data sources", "(FEDERATED)", 4, 604, 2, YES_NO, false},
    {"Transaction processor monitor name", "(TP_MON_NAME)", 5, 66, 20, TEXT, true},
    {"Default charge-back account", "(DFT_ACCOUNT_STR)", 6, 28, 26, TEXT, true},
    {"Java development kit installation path", "(JDK_PATH)", 7, 311, 256, TEXT, true},
    {"Diagnostic error capture level", "(DIAGLEVEL)", 8, 64, 2, NUMBER, false},
    {"Notification level", "(NOTIFYLEVEL)", 9, 605, 2, NUMBER, false},
    {"Diagnostic data directory path", "(DIAGPATH)", 10, 65, 256, TEXT, true},
    {"\tBuffer pool", "(DFT_MON_BUFPOOL)", 11, 33, 2, ON_OFF, false},
    {"\tLock", "(DFT_MON_LOCK)", 12, 34, 2, ON_OFF, false},
    {"\tSort", "(DFT_MON_SORT)", 13, 35, 2, ON_OFF, false},
    {"\tStatement", "(DFT_MON_STMT)", 14, 31, 2, ON_OFF, false},
    {"\tTable", "(DFT_MON_TABLE)", 15, 32, 2, ON_OFF, false},
    {"\tTimestamp", "(DFT_MON_TIMESTAMP)", 16, 36, 2, ON_OFF, false},
    {"\tUnit of work", "(DFT_MON_UOW)", 17, 30, 2, ON_OFF, false},
    {"Group with system administration authority", "(SYSADM_GROUP)", 18, 39, 9, TEXT, false},
    {"Group with system control authority", "(SYSCTRL_GROUP)", 19, 63, 9, TEXT, false},
    {"Group with system maintenance authority", "(SYSMAINT_GROUP)", 20, 62, 9, TEXT, true},
    {"Authentication of the database manager", "(AUTHENTICATION)", 21, 78, 2, AUTHENTICATION, false},
    {"Cataloging allowed without authority", "(CATALOG_NOAUTH)", 22, 314, 2, YES_NO, false},
    {"Clients trusted", "(TRUST_ALLCLNTS)", 23, 301, 2, TRUST_ALL_CLIENTS, false},
    {"Authentication of trusted clients", "(TRUST_CLNTAUTH)", 24, 302, 2, NUMBER, false},
    {"Default path of new databases", "(DFTDBPATH)", 25, 27, 256, TEXT, true},
    {"Monitor heap size (4KB)", "(MON_HEAP_SZ)", 26, 79, 2, NUMBER, false},
    {"Shared memory of user-defined functions (4KB)", "(UDF_MEM_SZ)", 27, 69, 2, NUMBER, false},
    {"Heap of the Java virtual machine (4KB)", "(JAVA_HEAP_SZ)", 28, 310, 4, NUMBER, false},
    {"Audit buffer size (4KB)", "(AUDIT_BUF_SZ)", 29, 312, 2, NUMBER, true},
    {"Memory of the instance (4KB)", "(INSTANCE_MEMORY)", 30, 803, 2, NUMBER, false},
    {"Default buffer size of a backup (4KB)", "(BACKBUFSZ)", 31, 18, 4, NUMBER, false},
    {"Default buffer size of a restore (4KB)", "(RESTBUFSZ)", 32, 19, 4, NUMBER, true},
    {"Stack size of an agent (4KB)", "(AGENT_STACK_SZ)", 76, 61, 2, NUMBER, false},
    {"Committed private memory at least (4KB)", "(MIN_PRIV_MEM)", 77, 43, 2, NUMBER, false},
    {"Threshold of private memory (4KB)", "(PRIV_MEM_THRESH)", 78, 44, 2, NUMBER, true},
    {"Threshold of the sort heaps (4KB)", "(SHEAPTHRES)", 33, 21, 4, NUMBER, true},
    {"Directory cache in use", "(DIR_CACHE)", 34, 40, 2, YES_NO, true},
    {"Heap of the application support layer (4KB)", "(ASLHEAPSZ)", 35, 15, 4, NUMBER, false},
    {"I/O block size of a requester (bytes)", "(RQRIOBLK)", 36, 1, 2, NUMBER, false},
    {"I/O block size of a DOS requester (bytes)", "(DOS_RQRIOBLK)", 79, 72, 2, NUMBER, true},
    {"Query heap size (4KB)", "(QUERY_HEAP_SZ)", 37, 49, 4, NUMBER, false},
    {"Heap of remote database access (4KB)", "(DRDA_HEAP_SZ)", 38, 41, 2, NUMBER, true},
    {"Priority of agents", "(AGENTPRI)", 39, 26, 2, NUMBER, false},
    {"Maximum number of agents", "(MAXAGENTS)", 40, 12, 4, NUMBER, false},
    {"Size of the agent pool", "(NUM_POOLAGENTS)", 41, 502, 4, NUMBER, false},
    {"Agents started in the pool", "(NUM_INITAGENTS)", 42, 500, 2, NUMBER, false},
    {"Maximum number of coordinating agents", "(MAX_COORDAGENTS)", 43, 501, 2, NUMBER, false},
    {"Maximum number of agents at the same time", "(MAXCAGENTS)", 44, 13, 2, NUMBER, false},
    {"Maximum number of client connections", "(MAX_CONNECTIONS)", 45, 802, 2, NUMBER, true},
    {"Fenced processes kept", "(KEEPFENCED)", 46, 81, 2, YES_NO, false},
    {"Fenced processes kept in the pool", "(FENCED_POOL)", 47, 80, 2, NUMBER, false},
    {"Java virtual machine in new fenced processes", "(INITFENCED_JVM)", 48, 602, 2, YES_NO, false},
    {"Fenced processes started at once", "(NUM_INITFENCED)", 49, 601, 2, NUMBER, true},
    {"When indexes are created again", "(INDEXREC)", 50, 20, 2, INDEX_RECREATION, true},
    {"Database of the transaction manager", "(TM_DATABASE)", 51, 67, 9, TEXT, false},
    {"Interval of transaction resync (sec)", "(RESYNC_INTERVAL)", 52, 68, 2, NUMBER, true},
    {"Name of the sync point manager", "(SPM_NAME)", 53, 92, 9, TEXT, false},
    {"Log file size of the sync point manager (4KB)", "(SPM_LOG_FILE_SZ)", 54, 90, 4, NUMBER, false},
    {"Resync agents of the sync point manager", "(SPM_MAX_RESYNC)", 55, 91, 4, NUMBER, false},
    {"Log path of the sync point manager", "(SPM_LOG_PATH)", 56, 313, 243, TEXT, true},
    {"Workstation name in the network", "(NNAME)", 80, 7, 4, TEXT, true},
    {"TCP/IP service name", "(SVCENAME)", 57, 24, 15, TEXT, false},
    {"APPC transaction program name", "(TPNAME)", 58, 25, 65, TEXT, false},
    {"IPX/SPX file server name", "(FILESERVER)", 59, 47, 49, TEXT, false},
    {"IPX/SPX object name", "(OBJECTNAME)", 60, 48, 48, TEXT, false},
    {"IPX/SPX socket number", "(IPX_SOCKET)", 61, 71, 4, TEXT, true},
    {"Discovery mode", "(DISCOVER)", 62, 304, 2, DISCOVERY_MODE, false},
    {"Protocols of discovery", "(DISCOVER_COMM)", 63, 305, 35, TEXT, false},
    {"Discovery of this instance", "(DISCOVER_INST)", 64, 308, 2, ENABLE_DISABLE, true},
    {"Type of directory service", "(DIR_TYPE)", 82, 73, 2, NUMBER, false},
    {"Path name in the directory", "(DIR_PATH_NAME)", 65, 74, 255, TEXT, false},
    {"Object name in the directory", "(DIR_OBJ_NAME)", 66, 75, 255, TEXT, false},
    {"Object name of the routing information", "(ROUTE_OBJ_NAME)", 67, 76, 255, TEXT, false},
    {"Default communication protocols of clients", "(DFT_CLIENT_COMM)", 68, 77, 31, TEXT, true},
    {"Default adapter number of clients", "(DFT_CLIENT_ADPT)", 81, 82, 2, NUMBER, true},
    {"Maximum degree of query parallelism", "(MAX_QUERYDEGREE)", 69, 303, 2, NUMBER, false},
    {"Parallelism inside a partition", "(INTRA_PARALLEL)", 70, 306, 2, YES_NO, true},
    {"Number of partition communication buffers", "(FCM_NUM_BUFFERS)", 71, 503, 4, NUMBER, false},
    {"Number of partition communication requests", "(FCM_NUM_RQB)", 72, 504, 4, NUMBER, false},
    {"Number of partition communication connections", "(FCM_NUM_CONNECT)", 73, 505, 2, NUMBER, false},
    {"Number of partition communication anchors", "(FCM_NUM_ANCHORS)", 74, 506, 2, NUMBER, false},
};
// The XML row (the last) is written as a number.
// Table B: the configuration of one database, in report and request order.
const ConfigurationRow kDatabaseRows[] = {
    {"Database configuration release level", "(DBTN_RELEASE)", 0, 102, 2, HEXADECIMAL, false},
    {"Database release level", "(DBTN_DATABASE_LEVEL)", 1, 124, 2, HEXADECIMAL, true},
    {"Territory of the database", "(DBTN_TERRITORY)", 2, 121, 34, TEXT, false},
    {"Code page of the database", "(DBTN_CODEPAGE)", 3, 101, 2, NUMBER, false},
    {"Code set of the database", "(DBTN_CODESET)", 4, 120, 18, TEXT, false},
    {"Country code of the database", "(DBTN_COUNTRY)", 5, 100, 2, NUMBER, true},
    {"Management of dynamic queries", "(DYN_QUERY_MGMT)", 6, 604, 2, ENABLE_DISABLE, true},
    {"Object name in the directory", "(DBTN_DIR_OBJ_NAME)", 7, 46, 255, TEXT, false},
    {"Discovery of this database", "(DBTN_DISCOVER)", 8, 308, 2, ENABLE_DISABLE, true},
    {"Default class of query optimization", "(DFT_QUERYOPT)", 9, 57, 2, NUMBER, false},
    {"Default degree of parallelism", "(DFT_DEGREE)", 10, 301, 4, NUMBER, false},
    {"Arithmetic exceptions as warnings", "(DFT_SQLMATHWARN)", 11, 309, 2, YES_NO, false},
    {"Frequent values kept in the statistics", "(NUM_FREQVALUES)", 12, 36, 2, NUMBER, false},
    {"Quantiles kept in the statistics", "(NUM_QUANTILES)", 13, 48, 2, NUMBER, true},
    {"Backup pending", "(DBTN_BACKUP_PENDING)", 14, 112, 2, YES_NO, true},
    {"Database is consistent", "(DBTN_CONSISTENT)", 15, 111, 2, YES_NO, false},
    {"Roll-forward pending", "(DBTN_ROLLFWD_PENDING)", 16, 113, 2, YES_NO, false},
    {"Restore pending", "(DBTN_RESTORE_PENDING)", 17, 503, 2, YES_NO, true},
    {"Files allocated a page run at a time", "(DBTN_MULTIPAGE_ALLOC)", 18, 506, 2, YES_NO, true},
    {"Logs retained for recovery", "(DBTN_LOG_RETAIN_STATUS)", 19, 114, 2, YES_NO, false},
    {"Logs archived by a user exit", "(DBTN_USER_EXIT_STATUS)", 20, 115, 2, YES_NO, true},
    {"Interval until a link token expires (sec)", "(DBTN_QW_EXPINT)", 21, 350, 2, NUMBER, false},
    {"Interval until a write link token expires (sec)", "(DBTN_QW_WT_IEXPINT)", 22, 354, 2, NUMBER, false},
    {"Copies kept of a linked file", "(DBTN_QW_NUM_COPIES)", 23, 351, 2, NUMBER, false},
    {"Days a dropped link is kept", "(DBTN_QW_TIME_DROP)", 24, 353, 2, NUMBER, false},
    {"Link tokens in upper case", "(DBTN_QW_UPPER)", 25, 603, 2, YES_NO, false},
    {"Kind of link token", "(DBTN_QW_TOKEN)", 26, 602, 10, TEXT, true},
    {"Database heap (4KB)", "(DB_HEAP)", 27, 58, 2, NUMBER, false},
    {"Shared memory of the database (4KB)", "(DATABASE_MEMORY)", 28, 803, 2, NUMBER, false},
    {"Catalog cache size (4KB)", "(CATALOGCACHE_SZ)", 29, 56, 2, NUMBER, false},
    {"Log buffer size (4KB)", "(LOGBUFSZ)", 30, 33, 2, NUMBER, false},
    {"Heap of the utilities (4KB)", "(UTIL_HEAP_SZ)", 31, 55, 2, NUMBER, false},
    {"Default buffer pool size (pages)", "(BUFF_PAGE)", 32, 90, 2, NUMBER, false},
    {"Segment size of extended storage (4KB)", "(ESTORE_SEG_SZ)", 33, 303, 2, NUMBER, false},
    {"Segments of extended storage", "(NUM_ESTORE_SEGS)", 34, 304, 2, NUMBER, false},
    {"Storage of the lock list (4KB)", "(LOCKLIST)", 35, 704, 2, NUMBER, true},
    {"Memory of an application group (4KB)", "(APPGROUP_MEM_SZ)", 36, 800, 2, NUMBER, false},
    {"Share of group memory kept as its heap (%)", "(GROUPHEAP_RATIO)", 37, 801, 2, NUMBER, false},
    {"Control heap of an application (4KB)", "(APP_CTL_HEAP_SZ)", 38, 500, 2, NUMBER, true},
    {"Threshold of shared sort memory (4KB)", "(SHEAPTHRES_SHR)", 39, 802, 2, NUMBER, false},
    {"Sort heap (4KB)", "(SORT_HEAP)", 40, 52, 2, NUMBER, false},
    {"Statement heap (4KB)", "(STMTHEAP)", 41, 53, 2, NUMBER, false},
    {"Default heap of an application (4KB)", "(APPLHEAPSZ)", 42, 51, 2, NUMBER, false},
    {"Package cache size (4KB)", "(PCKCACHESZ)", 43, 31, 2, NUMBER, false},
    {"Heap for collecting statistics (4KB)", "(STAT_HEAP_SZ)", 44, 45, 2, NUMBER, true},
    {"Interval of the deadlock check (ms)", "(DLCHKTIME)", 45, 9, 2, NUMBER, false},
    {"Share of the lock list before escalation (%)", "(MAXLOCKS)", 46, 15, 2, NUMBER, false},
    {"Wait for a lock (sec)", "(LOCKTIMEOUT)", 47, 34, 2, NUMBER, true},
    {"Share of changed pages before cleaning (%)", "(CHNGPGS_THRESH)", 48, 38, 2, NUMBER, false},
    {"Number of asynchronous page cleaners", "(NUM_IOCLEANERS)", 49, 37, 2, NUMBER, false},
    {"Number of I/O servers", "(NUM_IOSERVERS)", 50, 39, 2, NUMBER, false},
    {"Index pages sorted at creation", "(INDEXSORT)", 51, 35, 2, YES_NO, false},
    {"Sequential reads detected", "(SEQDETECT)", 52, 41, 2, YES_NO, false},
    {"Default prefetch size (pages)", "(DFT_PREFETCH_SZ)", 53, 40, 2, NUMBER, true},
    {"Changed pages tracked", "(TRACKMOD)", 54, 703, 2, ON_OFF, true},
    {"Default extent size of table spaces (pages)", "(DFT_EXTENT_SZ)", 55, 54, 2, NUMBER, true},
    {"Maximum number of active applications", "(MAXAPPLS)", 56, 6, 2, NUMBER, false},
    {"Average number of active applications", "(AVG_APPLS)", 57, 47, 2, NUMBER, false},
    {"Files open at most per application", "(MAXFILOP)", 58, 3, 2, NUMBER, true},
    {"Size of a log file (4KB)", "(LOGFIL_SIZ)", 59, 92, 2, NUMBER, false},
    {"Number of primary log files", "(LOGPRIMARY)", 60, 16, 2, NUMBER, false},
    {"Number of secondary log files", "(LOGSECOND)", 61, 17, 2, NUMBER, false},
    {"Changed path to the log files", "(NEWLOGPATH)", 62, 20, 243, TEXT, false},
    {"Path to the log files", "(LOGPATH)", 63, 103, 243, TEXT, true},
    {"Path of overflowing log files", "(OVERFLOWLOGPATH)", 64, 805, 243, TEXT, false},
    {"Path of the mirrored log files", "(MIRRORLOGPATH)", 65, 806, 243, TEXT, false},
    {"First active log file", "(LOGFILE)", 66, 4, 13, TEXT, false},
    {"Logging waits when the disk is full", "(BLK_LOG_DSK_FUL)", 67, 804, 2, YES_NO, false},
    {"Commits grouped into one", "(MINCOMMIT)", 68, 32, 2, NUMBER, false},
    {"Log space before a soft checkpoint (%)", "(SOFTMAX)", 69, 5, 2, NUMBER, false},
    {"Logs retained for roll-forward", "(LOG_RETAIN)", 70, 23, 2, ON_OFF, false},
    {"Logs handed to a user exit", "(USER_EXIT)", 71, 24, 2, ON_OFF, true},
    {"Restart after a failure", "(AUTO_RESTART)", 72, 25, 2, ON_OFF, false},
    {"When indexes are created again", "(INDEXREC)", 73, 30, 2, INDEX_RECREATION, false},
    {"Default sessions of a load recovery", "(LOADREC_SES)", 74, 42, 2, NUMBER, false},
    {"Database backups kept in the history", "(NUM_DB_BACKUPS)", 75, 601, 2, NUMBER, false},
    {"Days the recovery history is kept", "(REC_HIS_RETENTN)", 76, 43, 2, NUMBER, true},
    {"Password of the backup storage product", "(BKP_PASSWORD)", 77, 501, 129, SECRET, false},
    {"Character data taken as XML", "(ENABLE_XMLCHAR)", 78, 853, 2, NUMBER, false},
};

// The constants are the item counts passed to the host calls, while the lists are sized by the
// rows. A row added or removed without changing its constant stops the build here instead of
// letting the host run past a list.
static_assert(std::size(kManagerRows) == kManagerConfigurationItems);
static_assert(std::size(kDatabaseRows) == kDatabaseConfigurationItems);

// The plain line between rows 12 and 13 of table A.
constexpr size_t kFirstSwitchRow = 12;
// Heads the seven tab-indented switch rows, which begin with "Buffer pool" at index 12. Inserting
// a row above them means moving kFirstSwitchRow as well.
const char kSwitchLine[] = "Default database monitor switches\n";

// Together the two fields place the equals sign after 80 characters.
constexpr int kDescriptionField = 50;
constexpr int kLabelField = 30;

// The message calls: buffer size and line width; the SQL message file.
constexpr uint32_t kMessageBuffer = 1024;
// The line width asked of both message calls; it is independent of the buffer size above.
constexpr uint32_t kMessageWidth = 80;
const char kSqlMessageFile[] = "xdqsql.mo";

// The SQLCA of a request list that cannot be allocated.
constexpr int32_t kNoMemorySqlcode = -10003;
// reportNoMemory copies as many bytes as the SQLCA's state field holds, so this array must not be
// shorter than that field.
const char kNoMemorySqlstate[] = "57011";

// One listed value and its text. The value is signed 16-bit, like the number that rendered reads
// from the buffer.
struct Name {
    int16_t value;
    const char* text;
};
// A value's name, or the last text for a value not listed.
struct NameTable {
    // Points to one of the constant arrays below and owns nothing, so a table can be copied
    // freely.
    const Name* names;
    size_t count;
    const char* otherwise;

    // Searches from the front and returns the first match. With the trust table, 2 gives
    // "DRDAONLY" and 3, which is not listed, gives "UNDEFINED".
    const char* operator()(int16_t value) const {
        for (size_t k = 0; k < count; ++k)
            if (names[k].value == value) return names[k].text;
        return otherwise;
    }
};

// For the two-way values only 1 is listed; 0 and any other number fall to the second text, here
// "NO".
constexpr Name kYes[] = {{1, "YES"}};
constexpr Name kOn[] = {{1, "ON"}};
constexpr Name kEnable[] = {{1, "ENABLE"}};
// The third choice, "RESTART", is not listed: it is the fallback text, so any number except 0 and
// 1 shows as "RESTART".
constexpr Name kIndexRecreation[] = {{0, "SYSTEM (ACCESS)"}, {1, "REFERENCE"}};
constexpr Name kNodeTypes[] = {{0, "STANDALONE"}, {1, "SERVER"},    {2, "REQUESTOR"}, {3, "STAND_REQ"},
                               {4, "MPP"},        {5, "SATELLITE"}, {6, "VHQ"},       {7, "ZUK"}};
constexpr Name kAuthentications[] = {{0, "SERVER"},
                                     {1, "CLIENT"},
                                     {2, "via RQVN"},
                                     {3, "via DCE"},
                                     {4, "Server with encrypt"},
                                     {5, "RQVN with encrypt"},
                                     {6, "DCE or Server with Encrypt"},
                                     {7, "Kerberos"},
                                     {8, "Kerberos or Server with Encrypt"}};
constexpr Name kTrustAllClients[] = {{0, "NO"}, {1, "YES"}, {2, "DRDAONLY"}};
// 0 is not listed here and therefore shows as "UNDEFINED".
constexpr Name kDiscoveryModes[] = {{1, "KNOWN"}, {2, "SEARCH"}};

// Takes the count from the array's type, so a name added to an array is found without a second
// number to maintain.
template <size_t N>
constexpr NameTable table(const Name (&names)[N], const char* otherwise) {
    return {names, N, otherwise};
}

constexpr NameTable yesNoName = table(kYes, "NO");
constexpr NameTable onOffName = table(kOn, "OFF");
constexpr NameTable enableDisableName = table(kEnable, "DISABLE");
constexpr NameTable indexRecreationName = table(kIndexRecreation, "RESTART");
constexpr NameTable nodeTypeName = table(kNodeTypes, "UNDEFINED");
constexpr NameTable authenticationName = table(kAuthentications, "Authentication Not Specified");
constexpr NameTable trustAllClientsName = table(kTrustAllClients, "UNDEFINED");
constexpr NameTable discoveryModeName = table(kDiscoveryModes, "UNDEFINED");

// The name tables in the order of their values, from YES_NO on.
constexpr NameTable kNameTables[] = {yesNoName,           onOffName,        enableDisableName,
                                     indexRecreationName, nodeTypeName,     authenticationName,
                                     trustAllClientsName, discoveryModeName};
// This catches a missing or surplus table but not two tables in the wrong order; the order has to
// be kept by hand.
static_assert(std::size(kNameTables) == DISCOVERY_MODE - YES_NO + 1);

// The buffer is raw memory filled by the host. Copying the bytes reads it without relying on its
// alignment or on a stored object type.
int16_t number16(const void* buffer) {
    int16_t value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

int32_t number32(const void* buffer) {
    int32_t value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

// Turns the host's bytes into the text after the equals sign. The row alone decides how they are
// read; the buffer must hold at least `row.bytes` bytes.
std::string rendered(const ConfigurationRow& row, const void* buffer) {
    // Read up front because several cases use it. The size test keeps a buffer of a single byte
    // from being read past its end.
    const int16_t small = row.bytes >= 2 ? number16(buffer) : 0;
    switch (row.value) {
        case NUMBER:
            // Both widths are signed, so a 2-byte buffer with all bits set prints as -1 and not as
            // 65535.
            return std::to_string(row.bytes == 4 ? number32(buffer) : small);
        case HEXADECIMAL: {
            char text[16];
            // The zero after the x is a fixed part of the text: the value 2560, hexadecimal a00,
            // gives "0x0a00". The longest possible result has 11 characters and fits the buffer.
            std::snprintf(text, sizeof text, "0x0%x", static_cast<unsigned>(static_cast<int32_t>(small)));
            return text;
        }
        case EXPONENT: {
            float value;
            // Copies four bytes, the size of a float here, which is why an EXPONENT row needs a
            // 4-byte buffer.
            std::memcpy(&value, buffer, sizeof value);
            char text[64];
            // A value of 0.5 gives "5.000000E-01".
            std::snprintf(text, sizeof text, "%.6E", static_cast<double>(value));
            return text;
        }
        case TEXT: {
            const char* text = static_cast<const char*>(buffer);
            // The host may fill the buffer to its last byte without a terminating zero. The
            // workstation name has 4 bytes, so a full one yields exactly 4 characters and nothing
            // beyond is read.
            return std::string(text, ::strnlen(text, row.bytes));
        }
        case SECRET:
            // The buffer is not even looked at, so the value cannot reach the report by this way.
            return std::string();
        // Only the named values get here; they share the table lookup below.
        default:
            break;
    }
    // The distance from YES_NO picks the table: NODE_TYPE is 4 places on, and kNameTables[4] is
    // the node type table. An enumerator outside the named range must be handled in the switch, or
    // this index leaves the array.
    return kNameTables[row.value - YES_NO](small);
}

// Fills a list of N items and gives each a zeroed buffer. On success the caller owns the buffers;
// on failure none is left and the pointers are null again.
template <size_t N>
bool initRequest(const ConfigurationRow (&rows)[N], ConfigurationItem* list,
                 const SupportConfigurationCalls& calls) {
    // A pass of its own, before the first allocation: the list may arrive uninitialised, and the
    // release after a failed allocation frees every pointer in it. Those not reached yet must be
    // null by then.
    for (const ConfigurationRow& row : rows) list[row.entry] = ConfigurationItem{row.token, {}, nullptr};
    for (const ConfigurationRow& row : rows) {
        // The memory is later given to std::free, so an allocator supplied through `calls` has to
        // return memory that std::free accepts.
        void* buffer = calls.allocate(row.bytes);
        if (buffer == nullptr) {
            releaseConfigurationRequest(list, N);
            return false;
        }
        // An item that the host leaves untouched then reads as 0 or as empty text. The clearing
        // does not depend on the allocator having done it.
        std::memset(buffer, 0, row.bytes);
        list[row.entry].pValue = buffer;
    }
    return true;
}

// The rows after `text`, with `line` before row `lineAt` (counted from 0).
template <size_t N>
void printRows(SupportReportFile& report, const ConfigurationRow (&rows)[N], const ConfigurationItem* list,
               std::string text, size_t lineAt = N, const char* line = "") {
    // Walks the rows in report order and fetches each value through `entry`. By default lineAt is
    // N, an index the loop never reaches, so no extra line appears.
    for (size_t k = 0; k < N; ++k) {
        const ConfigurationRow& row = rows[k];
        if (k == lineAt) text += line;
        text += supportConfigurationRow(row.description, row.label, rendered(row, list[row.entry].pValue));
        if (row.emptyLineAfter) text += "\n";
    }
    // The whole section is collected first and handed to the report in one write.
    report.writeText(text);
}

// Zeroes the buffers that must not outlive the call.
template <size_t N>
void forgetSecrets(const ConfigurationRow (&rows)[N], ConfigurationItem* list) {
    // explicit_bzero is used because a plain memset just before the memory is freed may be
    // optimised away. The pointers must not be null, so this may run only after initRequest has
    // succeeded.
    for (const ConfigurationRow& row : rows)
        if (row.value == SECRET) ::explicit_bzero(list[row.entry].pValue, row.bytes);
}

// The buffers of a request list, released when it goes.
template <size_t N>
class Request {
public:
    // The items start out zeroed, so the destructor has only null pointers to free if the list was
    // never filled.
    Request() : ivItems{} {}
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    // Harmless after a failed initRequest too: that has already freed the buffers and set the
    // pointers to null, and freeing null does nothing.
    ~Request() { releaseConfigurationRequest(ivItems, N); }
    ConfigurationItem* items() { return ivItems; }

private:
    ConfigurationItem ivItems[N];
};

// Where a dump's console reports say they come from.
struct Origin {
    const char* applicationMessage;
    int line;
    const char* fileName;
};

// Builds an SQLCA by hand so that a lack of memory is reported in the same form as a failed host
// call. The code is negative, so it comes out as an error report.
void reportNoMemory(const Origin& origin, const SupportConfigurationCalls& calls) {
    HostSqlca sqlca;
    std::memset(&sqlca, 0, sizeof sqlca);
    sqlca.sqlcode = kNoMemorySqlcode;
    std::memcpy(sqlca.sqlstate, kNoMemorySqlstate, sizeof sqlca.sqlstate);
    printSqlcaReport(origin.applicationMessage, sqlca, origin.line, origin.fileName, calls);
}

// One dump: the request list of `rows`, the host call, its report, the rows.
template <size_t N>
void dump(SupportReportFile& report, const ConfigurationRow (&rows)[N], const Origin& origin,
          const SupportConfigurationCalls& calls,
          const std::function<void(ConfigurationItem*, HostSqlca*)>& call,
          void (*print)(SupportReportFile&, const ConfigurationItem*)) {
    // Owns the buffers for the whole dump; each of the returns below releases them.
    Request<N> request;
    // Without a complete list the host is not called and the report gets nothing; the console
    // report is the only trace.
    if (!initRequest(rows, request.items(), calls)) return reportNoMemory(origin, calls);
    HostSqlca sqlca;
    // Cleared first, so that a call which leaves the SQLCA untouched counts as code 0, a success.
    std::memset(&sqlca, 0, sizeof sqlca);
    call(request.items(), &sqlca);
    // Done before the result is examined, so that the secret is wiped on the error return as well
    // as before the rows are printed.
    forgetSecrets(rows, request.items());
    // True only for a negative code. A warning is reported on the console and the rows are still
    // printed.
    if (printSqlcaReport(origin.applicationMessage, sqlca, origin.line, origin.fileName, calls)) return;
    print(report, request.items());
}

// A message text up to its zero byte, never past the buffer.
std::string messageText(const char* buffer) { return std::string(buffer, ::strnlen(buffer, kMessageBuffer)); }

// Flushed at once, so the report also appears promptly when standard output is a pipe or a file.
void say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

const SupportConfigurationCalls& SupportConfigurationCalls::host() {
    // Built once, on the first call, and shared from then on. The initialisers follow the member
    // order of the structure. calloc matches the std::free in releaseConfigurationRequest.
    static const SupportConfigurationCalls calls{hostGetInstanceConfig, hostGetDatabaseConfig,
                                                 hostGetErrorMessage, hostGetSqlstateMessage,
                                                 [](size_t bytes) { return std::calloc(1, bytes); }};
    return calls;
}

// Pads description and label with blanks to their fields. "Node type" has 9 characters and gets 41
// blanks, its empty label gets 30, so the equals sign follows 80 characters. A longer text is not
// cut; it pushes the rest of its row to the right.
std::string supportConfigurationRow(const std::string& description, const std::string& label,
                                    const std::string& value) {
    std::string row = description;
    if (row.size() < kDescriptionField) row.append(kDescriptionField - row.size(), ' ');
    row += label;
    if (label.size() < kLabelField) row.append(kLabelField - label.size(), ' ');
    return row + "= " + value + "\n";
}

// The list must have room for kManagerConfigurationItems items. After true the caller has to
// release it with the same count; after false there is nothing to release.
bool initManagerConfigurationRequest(ConfigurationItem* list, const SupportConfigurationCalls& calls) {
    return initRequest(kManagerRows, list, calls);
}

// The same contract as for the manager's list, with kDatabaseConfigurationItems as the size.
bool initDatabaseConfigurationRequest(ConfigurationItem* list, const SupportConfigurationCalls& calls) {
    return initRequest(kDatabaseRows, list, calls);
}

// Expects pointers that are null or came from the list's allocation. Only the buffers go; tokens
// and the list itself stay.
void releaseConfigurationRequest(ConfigurationItem* list, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        std::free(list[k].pValue);
        // Set to null so that a second release of the same list does no harm, as happens when
        // initRequest fails inside a Request.
        list[k].pValue = nullptr;
    }
}

// The list must have been filled by initManagerConfigurationRequest, since a row's buffer is read
// without a test for null.
void printManagerConfiguration(SupportReportFile& report, const ConfigurationItem* list) {
    // The section opens with an empty line, and the switch heading goes in before row 12.
    printRows(report, kManagerRows, list, "\n", kFirstSwitchRow, kSwitchLine);
}

// Needs a list from initDatabaseConfigurationRequest. This table has neither an opening empty line
// nor a heading among its rows.
void printDatabaseConfiguration(SupportReportFile& report, const ConfigurationItem* list) {
    printRows(report, kDatabaseRows, list, std::string());
}

// Writes to the console, not to the support report. The answer tells the caller whether to stop:
// true for a negative code, false for success and for warnings.
bool printSqlcaReport(const char* applicationMessage, const HostSqlca& sqlca, int line, const char* fileName,
                      const SupportConfigurationCalls& calls) {
    // Codes 0 and 100 are silent: 100 is SQL's "no row found" and is not treated as a warning
    // here.
    if (sqlca.sqlcode == 0 || sqlca.sqlcode == 100) return false;
    const bool error = sqlca.sqlcode < 0;
    std::string text = error ? "\n---- error report ----\n" : "\n---- warning report ----\n";
    text += "  app. message      = " + std::string(applicationMessage) + "\n";
    text += "  line              = " + std::to_string(line) + "\n";
    text += "  file              = " + std::string(fileName) + "\n";
    text += "  SQLCODE           = " + std::to_string(sqlca.sqlcode) + "\n";
    char buffer[kMessageBuffer] = {};
    // A result above 0 means that a text was delivered. Otherwise the message line is left out and
    // the report goes on with the rest.
    if (calls.getErrorMessage(buffer, kMessageBuffer, kMessageWidth, kSqlMessageFile, &sqlca) > 0)
        text += messageText(buffer) + "\n";
    // Cleared so that nothing of the first message can show up in the second.
    std::memset(buffer, 0, sizeof buffer);
    if (calls.getSqlstateMessage(buffer, kMessageBuffer, kMessageWidth, sqlca.sqlstate) == 0)
        text += messageText(buffer) + "\n";
    text += error ? "--- end error report ---\n" : "--- end warning report ---\n";
    // Printed as one piece once it is complete, so other console output of this thread cannot fall
    // between its lines.
    say(text);
    return error;
}

void dumpManagerConfiguration(SupportReportFile& report, const SupportConfigurationCalls& calls) {
    dump(
        report, kManagerRows, {"get database manager config", 36, "dbmconf"}, calls,
        [&](ConfigurationItem* items, HostSqlca* sqlca) {
            // The count must equal the size of the list that dump allocated; the assertion below
            // the tables guarantees it.
            calls.getInstanceConfig(kManagerConfigurationItems, items, sqlca);
        },
        printManagerConfiguration);
}

// Follows the same path as the manager dump, with the database's name added to the host call.
void dumpDatabaseConfiguration(SupportReportFile& report, const std::string& database,
                               const SupportConfigurationCalls& calls) {
    dump(
        report, kDatabaseRows, {"get database config", 69, "dbconf"}, calls,
        [&](ConfigurationItem* items, HostSqlca* sqlca) {
            // The lambda holds references only, which is enough because dump runs it before it
            // returns, while the name and the calls still exist.
            calls.getDatabaseConfig(database.c_str(), kDatabaseConfigurationItems, items, sqlca);
        },
        printDatabaseConfiguration);
}
