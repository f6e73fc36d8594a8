// Configuration of the instance and its databases, the database directory,
// the service list and the process control block.
#include "host/host_config.h"
#include "host/host_internal.h"
#include "host/host_keyhash.h"
#include "host/host_paths.h"
#include "host/host_xdqnodes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One parameter: its token, width in bytes, kind ('N' number, 'F' float,
// 'T' text, 'S' secret: never returned), name in the files and default.
struct Param {
    // Unique within one table only: 100 is NODETYPE for the instance but COUNTRY for a database.
    uint16_t token;
    // The number of bytes storeValue writes through the caller's pointer, so widening a row also
    // widens the buffer its callers must provide. Number rows need 1, 2, 4 or 8.
    uint16_t size;
    char kind;
    const char* name;
    // Kept as text so that a default takes the same parsing path as a value from a file.
    const char* dflt;
};

// Defaults are written as they would stand in instance.cfg. Numbers may be hexadecimal: RELEASE
// "0x0c00" parses to 3072.
const Param kInstanceParams[] = {
    {100, 1, 'N', "NODETYPE", "1"},
    {101, 2, 'N', "RELEASE", "0x0c00"},
    {45, 2, 'N', "MAXTOTFILOP", "16000"},
    {42, 4, 'F', "CPUSPEED", "0.000004"},
    {6, 2, 'N', "NUMDB", "8"},
    {604, 2, 'N', "FEDERATED", "0"},
    {66, 20, 'T', "TP_MON_NAME", ""},
    {28, 26, 'T', "DFT_ACCOUNT_STR", ""},
    {311, 256, 'T', "JDK_PATH", ""},
    {64, 2, 'N', "DIAGLEVEL", "3"},
    {605, 2, 'N', "NOTIFYLEVEL", "3"},
    {65, 256, 'T', "DIAGPATH", ""},
    {33, 2, 'N', "DFT_MON_BUFPOOL", "0"},
    {34, 2, 'N', "DFT_MON_LOCK", "0"},
    {35, 2, 'N', "DFT_MON_SORT", "0"},
    {31, 2, 'N', "DFT_MON_STMT", "0"},
    {32, 2, 'N', "DFT_MON_TABLE", "0"},
    {36, 2, 'N', "DFT_MON_TIMESTAMP", "1"},
    {30, 2, 'N', "DFT_MON_UOW", "0"},
    {39, 9, 'T', "SYSADM_GROUP", ""},
    {63, 9, 'T', "SYSCTRL_GROUP", ""},
    {62, 9, 'T', "SYSMAINT_GROUP", ""},
    {78, 2, 'N', "AUTHENTICATION", "0"},
    {314, 2, 'N', "CATALOG_NOAUTH", "0"},
    {301, 2, 'N', "TRUST_ALLCLNTS", "1"},
    {302, 2, 'N', "TRUST_CLNTAUTH", "0"},
    {27, 256, 'T', "DFTDBPATH", ""},
    {79, 2, 'N', "MON_HEAP_SZ", "90"},
    {69, 2, 'N', "UDF_MEM_SZ", "256"},
    {310, 4, 'N', "JAVA_HEAP_SZ", "2048"},
    {312, 2, 'N', "AUDIT_BUF_SZ", "0"},
    {803, 2, 'N', "INSTANCE_MEMORY", "0"},
    {18, 4, 'N', "BACKBUFSZ", "1024"},
    {19, 4, 'N', "RESTBUFSZ", "1024"},
    {61, 2, 'N', "AGENT_STACK_SZ", "16"},
    {43, 2, 'N', "MIN_PRIV_MEM", "32"},
    {44, 2, 'N', "PRIV_MEM_THRESH", "20000"},
    {21, 4, 'N', "SHEAPTHRES", "0"},
    {40, 2, 'N', "DIR_CACHE", "1"},
    {15, 4, 'N', "ASLHEAPSZ", "15"},
    {1, 2, 'N', "RQRIOBLK", "32767"},
    {72, 2, 'N', "DOS_RQRIOBLK", "4096"},
    {49, 4, 'N', "QUERY_HEAP_SZ", "1000"},
    {41, 2, 'N', "DRDA_HEAP_SZ", "128"},
    {26, 2, 'N', "AGENTPRI", "-1"},
    {12, 4, 'N', "MAXAGENTS", "400"},
    {502, 4, 'N', "NUM_POOLAGENTS", "100"},
    {500, 2, 'N', "NUM_INITAGENTS", "0"},
    {501, 2, 'N', "MAX_COORDAGENTS", "400"},
    {13, 2, 'N', "MAXCAGENTS", "400"},
    {802, 2, 'N', "MAX_CONNECTIONS", "400"},
    {81, 2, 'N', "KEEPFENCED", "1"},
    {80, 2, 'N', "FENCED_POOL", "-1"},
    {602, 2, 'N', "INITFENCED_JVM", "0"},
    {601, 2, 'N', "NUM_INITFENCED", "0"},
    {20, 2, 'N', "INDEXREC", "2"},
    {67, 9, 'T', "TM_DATABASE", "1ST_CONN"},
    {68, 2, 'N', "RESYNC_INTERVAL", "180"},
    {92, 9, 'T', "SPM_NAME", ""},
    {90, 4, 'N', "SPM_LOG_FILE_SZ", "256"},
    {91, 4, 'N', "SPM_MAX_RESYNC", "20"},
    {313, 243, 'T', "SPM_LOG_PATH", ""},
    {7, 4, 'T', "NNAME", ""},
    {24, 15, 'T', "SVCENAME", ""},
    {25, 65, 'T', "TPNAME", ""},
    {47, 49, 'T', "FILESERVER", ""},
    {48, 48, 'T', "OBJECTNAME", ""},
    {71, 4, 'T', "IPX_SOCKET", ""},
    {304, 2, 'N', "DISCOVER", "2"},
    {305, 35, 'T', "DISCOVER_COMM", ""},
    {308, 2, 'N', "DISCOVER_INST", "1"},
    {73, 2, 'N', "DIR_TYPE", "0"},
    {74, 255, 'T', "DIR_PATH_NAME", ""},
    {75, 255, 'T', "DIR_OBJ_NAME", ""},
    {76, 255, 'T', "ROUTE_OBJ_NAME", ""},
    {77, 31, 'T', "DFT_CLIENT_COMM", ""},
    {82, 2, 'N', "DFT_CLIENT_ADPT", "0"},
    {303, 2, 'N', "MAX_QUERYDEGREE", "-1"},
    {306, 2, 'N', "INTRA_PARALLEL", "0"},
    {503, 4, 'N', "FCM_NUM_BUFFERS", "4096"},
    {504, 4, 'N', "FCM_NUM_RQB", "2048"},
    {505, 2, 'N', "FCM_NUM_CONNECT", "-1"},
    {506, 2, 'N', "FCM_NUM_ANCHORS", "-1"},
};

// Shares token numbers with the instance table but not their meaning: 101 is CODEPAGE here and
// RELEASE there. A lookup must therefore choose its table before it searches by token.
const Param kDatabaseParams[] = {
    {102, 2, 'N', "RELEASE", "0x0c00"},
    {124, 2, 'N', "DATABASE_LEVEL", "0x0c00"},
    {121, 34, 'T', "TERRITORY", "US"},
    {101, 2, 'N', "CODEPAGE", "1208"},
    {120, 18, 'T', "CODESET", "UTF-8"},
    {100, 2, 'N', "COUNTRY", "1"},
    {604, 2, 'N', "DYN_QUERY_MGMT", "0"},
    {46, 255, 'T', "DIR_OBJ_NAME", ""},
    {308, 2, 'N', "DISCOVER", "1"},
    {57, 2, 'N', "DFT_QUERYOPT", "5"},
    {301, 4, 'N', "DFT_DEGREE", "1"},
    {309, 2, 'N', "DFT_SQLMATHWARN", "0"},
    {36, 2, 'N', "NUM_FREQVALUES", "10"},
    {48, 2, 'N', "NUM_QUANTILES", "20"},
    {112, 2, 'N', "BACKUP_PENDING", "0"},
    {111, 2, 'N', "CONSISTENT", "1"},
    {113, 2, 'N', "ROLLFWD_PENDING", "0"},
    {503, 2, 'N', "RESTORE_PENDING", "0"},
    {506, 2, 'N', "MULTIPAGE_ALLOC", "1"},
    {114, 2, 'N', "LOG_RETAIN_STATUS", "0"},
    {115, 2, 'N', "USER_EXIT_STATUS", "0"},
    {350, 2, 'N', "QW_EXPINT", "0"},
    {354, 2, 'N', "QW_WT_IEXPINT", "0"},
    {351, 2, 'N', "QW_NUM_COPIES", "0"},
    {353, 2, 'N', "QW_TIME_DROP", "0"},
    {603, 2, 'N', "QW_UPPER", "0"},
    {602, 10, 'T', "QW_TOKEN", ""},
    {58, 2, 'N', "DB_HEAP", "1200"},
    {803, 2, 'N', "DATABASE_MEMORY", "0"},
    {56, 2, 'N', "CATALOGCACHE_SZ", "-1"},
    {33, 2, 'N', "LOGBUFSZ", "256"},
    {55, 2, 'N', "UTIL_HEAP_SZ", "5000"},
    {90, 2, 'N', "BUFF_PAGE", "250"},
    {303, 2, 'N', "ESTORE_SEG_SZ", "16000"},
    {304, 2, 'N', "NUM_ESTORE_SEGS", "0"},
    {704, 2, 'N', "LOCKLIST", "100"},
    {800, 2, 'N', "APPGROUP_MEM_SZ", "30000"},
    {801, 2, 'N', "GROUPHEAP_RATIO", "70"},
    {500, 2, 'N', "APP_CTL_HEAP_SZ", "128"},
    {802, 2, 'N', "SHEAPTHRES_SHR", "0"},
    {52, 2, 'N', "SORT_HEAP", "256"},
    {53, 2, 'N', "STMTHEAP", "2048"},
    {51, 2, 'N', "APPLHEAPSZ", "256"},
    {31, 2, 'N', "PCKCACHESZ", "-1"},
    {45, 2, 'N', "STAT_HEAP_SZ", "4384"},
    {9, 2, 'N', "DLCHKTIME", "10000"},
    {15, 2, 'N', "MAXLOCKS", "10"},
    {34, 2, 'N', "LOCKTIMEOUT", "-1"},
    {38, 2, 'N', "CHNGPGS_THRESH", "60"},
    {37, 2, 'N', "NUM_IOCLEANERS", "1"},
    {39, 2, 'N', "NUM_IOSERVERS", "3"},
    {35, 2, 'N', "INDEXSORT", "1"},
    {41, 2, 'N', "SEQDETECT", "1"},
    {40, 2, 'N', "DFT_PREFETCH_SZ", "32"},
    {703, 2, 'N', "TRACKMOD", "0"},
    {54, 2, 'N', "DFT_EXTENT_SZ", "32"},
    {6, 2, 'N', "MAXAPPLS", "40"},
    {47, 2, 'N', "AVG_APPLS", "1"},
    {3, 2, 'N', "MAXFILOP", "64"},
    {92, 2, 'N', "LOGFIL_SIZ", "1000"},
    {16, 2, 'N', "LOGPRIMARY", "3"},
    {17, 2, 'N', "LOGSECOND", "2"},
    {20, 243, 'T', "NEWLOGPATH", ""},
    {103, 243, 'T', "LOGPATH", ""},
    {805, 243, 'T', "OVERFLOWLOGPATH", ""},
    {806, 243, 'T', "MIRRORLOGPATH", ""},
    {4, 13, 'T', "LOGFILE", ""},
    {804, 2, 'N', "BLK_LOG_DSK_FUL", "0"},
    {32, 2, 'N', "MINCOMMIT", "1"},
    {5, 2, 'N', "SOFTMAX", "100"},
    {23, 2, 'N', "LOG_RETAIN", "0"},
    {24, 2, 'N', "USER_EXIT", "0"},
    {25, 2, 'N', "AUTO_RESTART", "1"},
    {30, 2, 'N', "INDEXREC", "3"},
    {42, 2, 'N', "LOADREC_SES", "0"},
    {601, 2, 'N', "NUM_DB_BACKUPS", "12"},
    {43, 2, 'N', "REC_HIS_RETENTN", "366"},
    {501, 129, 'S', "BKP_PASSWORD", ""},
    {853, 2, 'N', "ENABLE_XMLCHAR", "1"},
};

template <size_t N>
const Param* findParam(const Param (&table)[N], uint16_t token) {
    // A linear search in which the first row with the token wins; a second row with the same token
    // in one table would never be reached.
    for (const auto& p : table)
        if (p.token == token) return &p;
    return nullptr;
}

// The text of a parameter: the file's value by name or token, else the default.
std::string paramText(const Param& p, const std::map<std::string, std::string>& settings) {
    auto it = settings.find(p.name);
    // The name is tried first, so with both "DIAGLEVEL = 2" and "64 = 4" in the settings the
    // result is 2. An entry that is present but empty still counts as found and keeps the default
    // from being used.
    if (it == settings.end()) it = settings.find(std::to_string(p.token));
    return it != settings.end() ? it->second : std::string(p.dflt);
}

// On failure v is left untouched, so callers set their fallback in v before the call and may
// ignore the result.
bool parseNumber(const std::string& s, int64_t& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0: "0x0c00" gives 3072 and
    // "010" gives 8.
    long long x = std::strtoll(s.c_str(), &end, 0);
    // errno catches values outside 64 bits, and the test of *end rejects trailing characters, so
    // "12 KB" fails as a whole instead of giving 12.
    if (errno || !end || *end) return false;
    v = x;
    return true;
}

// Writes a value of the given width; numbers little-endian as on the host.
void storeValue(void* out, uint16_t size, char kind, const std::string& text) {
    // The whole field is zeroed first, so a secret comes back as zeros and a shorter text is
    // zero-filled. TM_DATABASE's default "1ST_CONN" takes 8 of its 9 bytes and leaves one zero.
    if (kind == 'T' || kind == 'S') {
        std::memset(out, 0, size);
        if (kind == 'T') std::memcpy(out, text.data(), text.size() < size ? text.size() : size);
        return;
    }
    if (kind == 'F') {
        float f = std::strtof(text.c_str(), nullptr);
        // Values are written with memcpy here and below because the caller's pointer has no type
        // and need not be aligned for the number.
        std::memcpy(out, &f, sizeof f);
        return;
    }
    // Text that does not parse as a number is stored as 0, not as the parameter's default.
    int64_t v = 0;
    parseNumber(text, v);
    switch (size) {
        case 1: {
            uint8_t x = static_cast<uint8_t>(v);
            std::memcpy(out, &x, 1);
            break;
        }
        case 2: {
            // Only the low 16 bits are kept: -1 becomes 0xFFFF, and 40000 reads back as 40000
            // unsigned but as -25536 signed.
            int16_t x = static_cast<int16_t>(v);
            std::memcpy(out, &x, 2);
            break;
        }
        case 4: {
            int32_t x = static_cast<int32_t>(v);
            std::memcpy(out, &x, 4);
            break;
        }
        default:
            std::memcpy(out, &v, 8);
            break;
    }
}

// Unlike storeValue, this takes the width from the type the caller names and not from the table,
// so a 2-byte parameter can be read into a 64-bit variable with its sign kept.
void storeTyped(const HostConfigGetItem& item, char kind, const std::string& text) {
    if (!item.pValue) return;
    if (item.valueType == HOST_CFG_TEXT) {
        // A length of 0 has no room even for the terminating zero, and the valueLength - 1 below
        // would wrap round to a huge number.
        if (item.valueLength == 0) return;
        std::memset(item.pValue, 0, item.valueLength);
        // The buffer is already zeroed, so a secret asked for as text reads as an empty string.
        if (kind == 'S') return;
        // One byte is held back for the terminating zero: "UTF-8" in a 4-byte buffer becomes "UTF"
        // and a zero.
        size_t n = text.size() < item.valueLength - 1 ? text.size() : item.valueLength - 1;
        std::memcpy(item.pValue, text.data(), n);
        return;
    }
    if (item.valueType == HOST_CFG_FLOAT) {
        float f = std::strtof(text.c_str(), nullptr);
        std::memcpy(item.pValue, &f, sizeof f);
        return;
    }
    int64_t v = 0;
    if (kind != 'S') parseNumber(text, v);
    switch (item.valueType) {
        case HOST_CFG_U8: {
            uint8_t x = static_cast<uint8_t>(v);
            std::memcpy(item.pValue, &x, 1);
            break;
        }
        case HOST_CFG_I16:
        // Signed and unsigned share a case because the stored bits are the same; -1 is 0xFFFF in
        // both.
        case HOST_CFG_U16: {
            uint16_t x = static_cast<uint16_t>(v);
            std::memcpy(item.pValue, &x, 2);
            break;
        }
        case HOST_CFG_I32:
        case HOST_CFG_U32: {
            uint32_t x = static_cast<uint32_t>(v);
            std::memcpy(item.pValue, &x, 4);
            break;
        }
        default:
            std::memcpy(item.pValue, &v, 8);
            break;
    }
}

// Until hostGetInstanceConfig has succeeded, readers see diagnostic level 3 and node type 1, the
// same values as the table's defaults, with an empty instance name and instanceConfigState 0.
HostKernelBlock g_kernel = {HOST_INTERFACE_VERSION, 0, 3, 1, 0, 0, {0}};
// Held by the functions here that write to g_kernel.
std::mutex g_kernelLock;

// The partition numbers of xdqnodes.cfg in file order (host_xdqnodes.h);
// false without the file.
bool partitionNumbers(const std::string& instDir, std::vector<int32_t>& numbers) {
    std::vector<hostnodes::Entry> entries;
    if (!hostnodes::readFile(instDir + "/xdqnodes.cfg", entries)) return false;
    for (const hostnodes::Entry& entry : entries) numbers.push_back(entry.number);
    return true;
}

// Counts entries, repeated numbers included. Without the file the answer is 1, and a file without
// entries gives 0; callers only test for more than 1, so both cases leave the configured node type
// in force.
int partitionCount(const std::string& instDir) {
    std::vector<int32_t> numbers;
    if (!partitionNumbers(instDir, numbers)) return 1;
    return static_cast<int>(numbers.size());
}

// Loads the instance settings; false when there is no readable instance.
bool loadInstance(std::map<std::string, std::string>& settings, std::string& dir) {
    if (hostint::instanceDirectory(dir) != 0) return false;
    // A failed read of instance.cfg counts as having no instance. This is stricter than for a
    // database, where the result of reading db.cfg is ignored.
    return hostint::readSettings(dir + "/instance.cfg", settings);
}

std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char above 0x7F can be, hence the
    // cast through unsigned char.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Gives exactly width bytes, blank-padded or cut: "SALES" at width 8 becomes "SALES" and three
// blanks. Because it cuts silently, code that compares aliases must check their length first, or
// "SAMPLEDB2" would match "SAMPLEDB".
std::string field(const std::string& s, size_t width) {
    std::string r = s.substr(0, width);
    r.resize(width, ' ');
    return r;
}

// Database directory of the instance.
bool readDirectory(const std::string& path, std::vector<HostDbDirEntry>& out) {
    std::vector<std::string> lines;
    if (!hostint::readLines(path, lines)) return false;
    for (const auto& l : lines) {
        char alias[64], name[64], dsn[64], type[8];
        int consumed = 0;
        if (l.empty() || l[0] == '#') continue;
        // Four words are required and %n is not counted among them. It records where the rest of
        // the line begins: for "sales SALESDB - L /data/db" consumed is 18.
        if (std::sscanf(l.c_str(), "%63s %63s %63s %7s %n", alias, name, dsn, type, &consumed) < 4) continue;
        HostDbDirEntry e;
        // Filling with blanks gives a remote entry its blank path and sets the reserved bytes,
        // neither of which is written below.
        std::memset(&e, ' ', sizeof e);
        std::string a = upper(alias), n = upper(name);
        // Such a line is skipped, not shortened, since a cut name could be taken for another
        // database.
        if (a.size() > 8 || n.size() > 8) continue;
        std::memcpy(e.alias, field(a, 8).data(), 8);
        std::memcpy(e.dbname, field(n, 8).data(), 8);
        std::memcpy(e.dsn, field(dsn, 32).data(), 32);
        // Only the first character counts, and whatever does not begin with a capital R is local.
        e.type = type[0] == 'R' ? 'R' : 'L';
        // The path is the whole rest of the line and not one more word, so it may contain blanks.
        std::string path = consumed > 0 ? l.substr(static_cast<size_t>(consumed)) : std::string();
        if (e.type == 'L') std::memcpy(e.path, field(path.empty() ? "local" : path, 256).data(), 256);
        out.push_back(e);
    }
    return true;
}

// A snapshot of the directory taken at the open; later changes to the file do not show. Pointers
// into entries are handed to callers, so the vector must not be changed while the scan is in
// g_scans.
struct DirScan {
    std::vector<HostDbDirEntry> entries;
    size_t next = 0;
    bool open = false;
};
// Guards both g_scans and g_nextHandle.
std::mutex g_scanLock;
std::map<uint16_t, DirScan> g_scans;
uint16_t g_nextHandle = 1;

}  // namespace

// Declared without its members in the header, so callers can only carry the pointer. It stands
// outside the unnamed namespace to be the same type as the header's. No lock protects next, so two
// threads must not step through one list at the same time.
struct HostServiceList {
    std::vector<HostServiceEntry> entries;
    size_t next = 0;
};

namespace hostint {
// Reads the diagnostic level of the instance (default 3).
int32_t diagLevel() {
    std::map<std::string, std::string> s;
    std::string dir;
    // Falls back to the level that the table also has as its default, so callers get a usable
    // level even without an instance.
    if (!loadInstance(s, dir)) return 3;
    int64_t v = 3;
    // Used below without a null test: the instance table must keep its row for this token.
    const Param* p = findParam(kInstanceParams, HOST_TOKEN_DIAGLEVEL);
    if (!parseNumber(paramText(*p, s), v)) v = 3;
    return static_cast<int32_t>(v);
}

// Directory of one database's files, by alias; empty when not catalogued.
std::string databaseDirectory(const std::string& alias) {
    // The result is built from the upper-cased alias: "sample" gives the instance directory
    // followed by "/db/SAMPLE". On a case-sensitive file system the directory must therefore be in
    // capitals. Whether it exists is not checked, and a remote entry gets a path in the same way.
    std::string dir;
    if (instanceDirectory(dir) != 0) return {};
    std::vector<HostDbDirEntry> entries;
    if (!readDirectory(dir + "/dbdir", entries)) return {};
    std::string a = upper(alias);
    if (a.size() > 8) return {};
    // The stored alias has no terminating zero, so it is compared as exactly 8 blank-padded bytes.
    for (const auto& e : entries)
        if (std::string(e.alias, 8) == field(a, 8)) return dir + "/db/" + a;
    return {};
}
}  // namespace hostint

extern "C" {

int32_t hostGetInstanceConfig(uint32_t itemCount, HostConfigItem* pItems, HostSqlca* pSqlca) {
    if (!pSqlca) return HOST_RC_BAD_ARGUMENT;
    hostSqlcaInit(pSqlca);
    std::map<std::string, std::string> s;
    std::string dir;
    // The instance is loaded before the items are looked at, so a missing instance is reported
    // even when the item array is also invalid.
    if (!loadInstance(s, dir)) {
        hostSqlcaSet(pSqlca, HOST_SQLCODE_NO_INSTANCE, "08001", nullptr, nullptr, nullptr);
        return HOST_RC_NO_INSTANCE;
    }
    if (itemCount && !pItems) {
        hostSqlcaSet(pSqlca, -2032, "22003", nullptr, nullptr, nullptr);
        return HOST_RC_BAD_ARGUMENT;
    }
    const int parts = partitionCount(dir);
    for (uint32_t i = 0; i < itemCount; ++i) {
        const Param* p = findParam(kInstanceParams, pItems[i].token);
        if (!p) {
            // The scan stops at the first unknown token, which becomes the message token. Items
            // before it are already written, and the process control block is not updated.
            hostSqlcaSet(pSqlca, -5130, "42820", std::to_string(pItems[i].token).c_str(), nullptr, nullptr);
            return HOST_RC_BAD_ARGUMENT;
        }
        // Comes after the lookup, so an unknown token is an error even when its item has no value
        // pointer.
        if (!pItems[i].pValue) continue;
        std::string text = paramText(*p, s);
        // More than one partition overrides whatever NODETYPE the file holds.
        if (p->token == HOST_TOKEN_NODETYPE && parts > 1) text = "4";
        // An unset DIAGPATH is answered with the instance directory.
        if (p->token == 65 && text.empty()) text = dir;
        storeValue(pItems[i].pValue, p->size, p->kind, text);
    }
    // Reached only when all items succeeded. A call with itemCount 0 thus serves to load the
    // process control block alone.
    std::lock_guard<std::mutex> g(g_kernelLock);
    // Each fallback is set before parsing because parseNumber leaves v alone on failure: 3 for the
    // level, then 1 for the node type.
    int64_t v = 3;
    parseNumber(paramText(*findParam(kInstanceParams, HOST_TOKEN_DIAGLEVEL), s), v);
    g_kernel.diagLevel = static_cast<int32_t>(v);
    v = 1;
    parseNumber(paramText(*findParam(kInstanceParams, HOST_TOKEN_NODETYPE), s), v);
    g_kernel.nodeType = parts > 1 ? 4 : static_cast<int32_t>(v);
    std::string name;
    hostint::currentInstance(name);
    std::memset(g_kernel.instanceName, 0, sizeof g_kernel.instanceName);
    // At most 63 of the 64 bytes are copied, so the zero from the memset always ends the name.
    std::memcpy(g_kernel.instanceName, name.data(), name.size() < 63 ? name.size() : 63);
    g_kernel.instanceConfigState = 1;
    return 0;
}

int32_t hostGetDatabaseConfig(const char* pszDatabase, uint32_t itemCount, HostConfigItem* pItems,
                              HostSqlca* pSqlca) {
    if (!pSqlca) return HOST_RC_BAD_ARGUMENT;
    hostSqlcaInit(pSqlca);
    std::string dbDir = pszDatabase ? hostint::databaseDirectory(pszDatabase) : std::string();
    // Empty stands for several cases: a null name, an alias that is not in the directory, and an
    // instance or dbdir that cannot be read. All of them are reported as SQLCODE -1013.
    if (dbDir.empty()) {
        hostSqlcaSet(pSqlca, HOST_SQLCODE_DB_NOT_FOUND, "42705", pszDatabase ? pszDatabase : "", nullptr,
                     nullptr);
        return HOST_RC_NOT_FOUND;
    }
    std::map<std::string, std::string> s;
    // The result is ignored on purpose of the lookup below: with no settings read, each parameter
    // takes its default.
    hostint::readSettings(dbDir + "/db.cfg", s);
    for (uint32_t i = 0; i < itemCount; ++i) {
        const Param* p = findParam(kDatabaseParams, pItems[i].token);
        if (!p) {
            hostSqlcaSet(pSqlca, -5130, "42820", std::to_string(pItems[i].token).c_str(), nullptr, nullptr);
            return HOST_RC_BAD_ARGUMENT;
        }
        if (!pItems[i].pValue) continue;
        std::string text = paramText(*p, s);
        // An unset LOGPATH is answered with the log directory below the database's own directory,
        // with a trailing slash.
        if (p->token == 103 && text.empty()) text = dbDir + "/log/";
        storeValue(pItems[i].pValue, p->size, p->kind, text);
    }
    return 0;
}

// The version argument is accepted but not used. This call leaves the process control block alone;
// only hostGetInstanceConfig loads the configuration into it.
int32_t hostConfigGet(uint32_t, HostConfigGetRequest* pRequest, const char* pszDatabaseAlias,
                      HostSqlca* pSqlca) {
    if (!pSqlca) return HOST_RC_BAD_ARGUMENT;
    hostSqlcaInit(pSqlca);
    if (!pRequest || (pRequest->itemCount && !pRequest->pItems)) {
        hostSqlcaSet(pSqlca, -2032, "22003", nullptr, nullptr, nullptr);
        return HOST_RC_BAD_ARGUMENT;
    }
    const bool db = (pRequest->flags & HOST_CFG_DATABASE) != 0;
    std::map<std::string, std::string> s;
    std::string dir;
    if (db) {
        dir = pszDatabaseAlias ? hostint::databaseDirectory(pszDatabaseAlias) : std::string();
        if (dir.empty()) {
            hostSqlcaSet(pSqlca, HOST_SQLCODE_DB_NOT_FOUND, "42705", pszDatabaseAlias ? pszDatabaseAlias : "",
                         nullptr, nullptr);
            return HOST_RC_NOT_FOUND;
        }
        hostint::readSettings(dir + "/db.cfg", s);
    } else if (!loadInstance(s, dir)) {
        hostSqlcaSet(pSqlca, HOST_SQLCODE_NO_INSTANCE, "08001", nullptr, nullptr, nullptr);
        return HOST_RC_NO_INSTANCE;
    }
    for (uint32_t i = 0; i < pRequest->itemCount; ++i) {
        const HostConfigGetItem& item = pRequest->pItems[i];
        const Param* p = db ? findParam(kDatabaseParams, item.token) : findParam(kInstanceParams, item.token);
        if (!p) {
            hostSqlcaSet(pSqlca, -5130, "42820", std::to_string(item.token).c_str(), nullptr, nullptr);
            return HOST_RC_BAD_ARGUMENT;
        }
        std::string text = paramText(*p, s);
        // The test of db matters because token 100 is COUNTRY in the database table. The order of
        // the conditions also means xdqnodes.cfg is read only when the node type is asked for.
        if (!db && p->token == HOST_TOKEN_NODETYPE && partitionCount(dir) > 1) text = "4";
        storeTyped(item, p->kind, text);
    }
    return 0;
}

// Returns the shared block itself and not a copy, so later updates show through a pointer obtained
// earlier.
HostKernelBlock* hostKernelBlock(void) { return &g_kernel; }

int32_t hostOneTimeInit(void) {
    std::lock_guard<std::mutex> g(g_kernelLock);
    g_kernel.oneTimeInitDone = 1;
    return 0;
}

// A later call replaces the value of an earlier one.
int32_t hostInitAppData(uint32_t value) {
    std::lock_guard<std::mutex> g(g_kernelLock);
    g_kernel.appData = value;
    return 0;
}

int32_t hostOpenDatabaseDirectory(const char* pszPath, uint16_t* pHandle, uint16_t* pCount,
                                  HostSqlca* pSqlca) {
    if (!pSqlca || !pHandle || !pCount) return HOST_RC_BAD_ARGUMENT;
    hostSqlcaInit(pSqlca);
    *pHandle = 0;
    *pCount = 0;
    std::string file;
    // An empty path is treated like a null one. Otherwise the path names the directory that holds
    // dbdir, not the file itself.
    if (pszPath && *pszPath) {
        file = std::string(pszPath) + "/dbdir";
    } else {
        std::string dir;
        if (hostint::instanceDirectory(dir) != 0) {
            hostSqlcaSet(pSqlca, HOST_SQLCODE_NO_INSTANCE, "08001", nullptr, nullptr, nullptr);
            return HOST_RC_NO_INSTANCE;
        }
        file = dir + "/dbdir";
    }
    DirScan scan;
    readDirectory(file, scan.entries);  // a missing file is an empty directory
    scan.open = true;
    // Taken only after the file has been read, so that other scans do not wait for the disk.
    std::lock_guard<std::mutex> g(g_scanLock);
    uint16_t h = g_nextHandle++;
    // After handle 65535 the counter wraps to 0 and is moved on to 1, which keeps 0 as the value a
    // failed open leaves in *pHandle. The count below stops at 65535, but a scan still steps
    // through entries beyond that.
    if (g_nextHandle == 0) g_nextHandle = 1;
    *pCount = static_cast<uint16_t>(scan.entries.size() > 0xFFFF ? 0xFFFF : scan.entries.size());
    // Only a warning: the call still returns 0 with a handle that has to be closed.
    if (scan.entries.empty())
        hostSqlcaSet(pSqlca, HOST_SQLCODE_DIR_EMPTY, "01000", nullptr, nullptr, nullptr);
    // The move empties the local scan, so the count and the test for emptiness must come before
    // it.
    g_scans[h] = std::move(scan);
    *pHandle = h;
    return 0;
}

int32_t hostGetNextDatabaseEntry(uint16_t handle, const HostDbDirEntry** ppEntry, HostSqlca* pSqlca) {
    if (!pSqlca || !ppEntry) return HOST_RC_BAD_ARGUMENT;
    hostSqlcaInit(pSqlca);
    *ppEntry = nullptr;
    std::lock_guard<std::mutex> g(g_scanLock);
    auto it = g_scans.find(handle);
    if (it == g_scans.end()) {
        hostSqlcaSet(pSqlca, HOST_SQLCODE_BAD_HANDLE, "58004", nullptr, nullptr, nullptr);
        return HOST_RC_BAD_ARGUMENT;
    }
    // The end is not a failure: the return code is 0 and *ppEntry stays null, so a loop must test
    // the pointer or the SQLCODE. Further calls give the same answer.
    if (it->second.next >= it->second.entries.size()) {
        hostSqlcaSet(pSqlca, HOST_SQLCODE_NO_MORE_ENTRIES, "01000", nullptr, nullptr, nullptr);
        return 0;
    }
    *ppEntry = &it->second.entries[it->second.next++];
    return 0;
}

int32_t hostCloseDatabaseDirectory(uint16_t handle, HostSqlca* pSqlca) {
    if (!pSqlca) return HOST_RC_BAD_ARGUMENT;
    hostSqlcaInit(pSqlca);
    std::lock_guard<std::mutex> g(g_scanLock);
    // Erasing the scan frees its entries and with them each pointer hostGetNextDatabaseEntry gave
    // out for this handle. Closing a handle twice gives SQLCODE -1029.
    if (g_scans.erase(handle) == 0) {
        hostSqlcaSet(pSqlca, HOST_SQLCODE_BAD_HANDLE, "58004", nullptr, nullptr, nullptr);
        return HOST_RC_BAD_ARGUMENT;
    }
    return 0;
}

int32_t hostFindDatabase(const char* pszAlias, HostDbDirEntry* pEntry, HostSqlca* pSqlca) {
    if (!pSqlca || !pszAlias || !pEntry) return HOST_RC_BAD_ARGUMENT;
    hostSqlcaInit(pSqlca);
    std::string dir;
    if (hostint::instanceDirectory(dir) != 0) {
        hostSqlcaSet(pSqlca, HOST_SQLCODE_NO_INSTANCE, "08001", nullptr, nullptr, nullptr);
        return HOST_RC_NO_INSTANCE;
    }
    std::vector<HostDbDirEntry> entries;
    // Reads the file afresh on each call and needs no handle; an unreadable file leaves no entries
    // and ends as not found. The caller gets its own copy of the entry.
    readDirectory(dir + "/dbdir", entries);
    std::string a = upper(pszAlias);
    if (a.size() <= 8) {
        for (const auto& e : entries) {
            if (std::string(e.alias, 8) == field(a, 8)) {
                *pEntry = e;
                return 0;
            }
        }
    }
    hostSqlcaSet(pSqlca, HOST_SQLCODE_DB_NOT_FOUND, "42705", pszAlias, nullptr, nullptr);
    return HOST_RC_NOT_FOUND;
}

int32_t hostOpenServiceList(HostServiceList** ppList) {
    if (!ppList) return HOST_RC_BAD_ARGUMENT;
    *ppList = nullptr;
    // The nothrow form gives null when memory is short, which becomes a return code instead of an
    // exception.
    auto* list = new (std::nothrow) HostServiceList;
    if (!list) return HOST_RC_NO_MEMORY;
    char path[1024];
    // Without an installation path the list is still opened, but empty, and the first
    // hostGetNextService returns HOST_RC_NOT_FOUND.
    if (hostInstallPath(-1, path, sizeof path) == 0 && path[0]) {
        HostServiceEntry e;
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.name, "XDQ");
        std::snprintf(e.installPath, sizeof e.installPath, "%s", path);
        list->entries.push_back(e);
    }
    *ppList = list;
    return 0;
}

int32_t hostGetNextService(HostServiceList* pList, HostServiceEntry* pEntry) {
    if (!pList || !pEntry) return HOST_RC_BAD_ARGUMENT;
    if (pList->next >= pList->entries.size()) return HOST_RC_NOT_FOUND;
    *pEntry = pList->entries[pList->next++];
    return 0;
}

int32_t hostCloseServiceList(HostServiceList* pList) {
    if (!pList) return HOST_RC_BAD_ARGUMENT;
    // The list comes from new in hostOpenServiceList, so it must be released here and not with
    // free.
    delete pList;
    return 0;
}

int32_t hostPartitionList(int32_t* pPartitions, uint32_t capacity, uint32_t* pCount) {
    if (!pCount || (capacity > 0 && !pPartitions)) return HOST_RC_BAD_ARGUMENT;
    *pCount = 0;
    std::string dir;
    if (hostint::instanceDirectory(dir) != 0) return HOST_RC_NO_INSTANCE;
    std::vector<int32_t> numbers;
    // A missing file and a file without entries both mean a single partition 0.
    if (!partitionNumbers(dir, numbers) || numbers.empty()) numbers = {0};
    // unique drops only neighbouring duplicates, so the sort must come first: 3, 0, 3, 1 becomes
    // 0, 1, 3.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // With partitions 0, 1, 3 and capacity 2, this writes 0 and 1 while the count is still 3. A
    // caller can pass capacity 0 with a null array to learn the size first.
    for (uint32_t i = 0; i < capacity && i < numbers.size(); ++i) pPartitions[i] = numbers[i];
    *pCount = static_cast<uint32_t>(numbers.size());
    return 0;
}

int32_t hostKeyPartition(const void* pKey, uint32_t length, const int32_t* pPartitions, uint32_t count) {
    // The 0 returned here cannot be told from a real partition 0, so a caller that cares must
    // check its list beforehand.
    if (count == 0 || !pPartitions) return 0;
    // A null key is hashed as zero bytes, whatever length says.
    const uint32_t hash =
        hostKeyHashStep(HOST_KEYHASH_BASIS, static_cast<const unsigned char*>(pKey), pKey ? length : 0);
    // The slot is a position in the list, not a partition number: slot 2 of 0, 1, 3 is partition
    // 3. The same key finds the same partition only while the list has the same numbers in the
    // same order.
    return pPartitions[hostKeyHashSlot(hash, count)];
}

int32_t sqlerds(int32_t, HostSqlca* pSqlca) {
    // Resets the SQLCA so that the caller reads SQLCODE 0 and no leftover from an earlier call. A
    // null SQLCA is accepted here.
    if (pSqlca) hostSqlcaInit(pSqlca);
    return 0;
}

void hostSqlcaInit(HostSqlca* p) {
    if (!p) return;
    std::memset(p, 0, sizeof *p);
    // The identifier and the SQLSTATE below are fixed-width and copied without a terminating zero.
    std::memcpy(p->sqlcaid, "SQLCA   ", 8);
    p->sqlcabc = static_cast<int32_t>(sizeof *p);
    std::memcpy(p->sqlstate, "00000", 5);
}

void hostSqlcaSet(HostSqlca* p, int32_t sqlcode, const char* sqlstate, const char* t1, const char* t2,
                  const char* t3) {
    if (!p) return;
    // Changes only the code, the state and the message tokens, so hostSqlcaInit must have prepared
    // the rest.
    p->sqlcode = sqlcode;
    // Exactly 5 bytes are read, so the argument needs at least 5 characters; null keeps the state
    // already there.
    if (sqlstate) std::memcpy(p->sqlstate, sqlstate, 5);
    std::string tokens;
    const char* ts[3] = {t1, t2, t3};
    int n = 0;
    for (const char* t : ts) {
        if (!t) continue;
        // The byte 0xFF separates message tokens in an SQLCA. "A" and "B" give three bytes and
        // sqlerrml 3. Null tokens are left out without a separator of their own.
        if (n++) tokens += '\xFF';
        tokens += t;
    }
    // The text may fill the field completely and then has no terminating zero, so readers must go
    // by sqlerrml.
    if (tokens.size() > sizeof p->sqlerrmc) tokens.resize(sizeof p->sqlerrmc);
    std::memset(p->sqlerrmc, 0, sizeof p->sqlerrmc);
    std::memcpy(p->sqlerrmc, tokens.data(), tokens.size());
    p->sqlerrml = static_cast<int16_t>(tokens.size());
}

}  // extern "C"
