/* Configuration of the instance and its databases, the database directory,
 * the service list and the process control block.
 *
 * Files in the instance directory:
 *   instance.cfg          NAME = value lines (names below, or a token number)
 *   xdqnodes.cfg          "number host ..." lines, one per partition
 *   dbdir                 "ALIAS DBNAME DSN L|R [PATH]" lines
 *   db/<ALIAS>/db.cfg     NAME = value lines of one database
 * '#' starts a comment line. Values not in a file take the host's defaults. */
#ifndef PLATFORM_HOST_CONFIG_H
#define PLATFORM_HOST_CONFIG_H

#include "host/host_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Tokens the product reads by number. */
#define HOST_TOKEN_NODETYPE 100   /* instance: node type; 4 = partitioned */
#define HOST_TOKEN_DIAGLEVEL 64   /* instance: diagnostic level 0..4 */
#define HOST_TOKEN_CODEPAGE 101   /* database: code page */
#define HOST_TOKEN_LOCKLIST 704   /* database: lock list in 4 KB pages */
#define HOST_TOKEN_MAXLOCKS 15    /* database: percent of the lock list per application */
#define HOST_TOKEN_LOCKTIMEOUT 34 /* database: seconds a lock is waited for; -1 without end */

/* SQLCODEs of configuration and directory calls. */
#define HOST_SQLCODE_DB_NOT_FOUND (-1013) /* alias not in the database directory */
#define HOST_SQLCODE_NO_MORE_ENTRIES 1014
#define HOST_SQLCODE_DIR_EMPTY 1057
#define HOST_SQLCODE_NO_INSTANCE (-1390) /* no instance, or its files cannot be read */
#define HOST_SQLCODE_BAD_HANDLE (-1029)

/* Item of hostGetInstanceConfig/hostGetDatabaseConfig: 16 bytes. The host
 * writes the value in the width that the token has (2-byte numbers, 4-byte
 * numbers, texts of the token's size). Token 100 is written as one byte. */
typedef struct HostConfigItem {
    uint16_t token;
    char reserved[6];
    void* pValue;
} HostConfigItem;

int32_t hostGetInstanceConfig(uint32_t itemCount, HostConfigItem* pItems, HostSqlca* pSqlca);
int32_t hostGetDatabaseConfig(const char* pszDatabase, uint32_t itemCount, HostConfigItem* pItems,
                              HostSqlca* pSqlca);

/* Item of hostConfigGet: the caller names the value's type. */
enum {
    HOST_CFG_U8 = 1,
    HOST_CFG_I16 = 2,
    HOST_CFG_U16 = 3,
    HOST_CFG_I32 = 4,
    HOST_CFG_U32 = 5,
    HOST_CFG_I64 = 6,
    HOST_CFG_U64 = 7,
    HOST_CFG_FLOAT = 8,
    HOST_CFG_TEXT = 9
};
typedef struct HostConfigGetItem {
    uint16_t token;
    uint16_t valueType; /* HOST_CFG_... */
    uint32_t flags;     /* item flags, 0 */
    void* pValue;
    uint32_t valueLength; /* buffer size for HOST_CFG_TEXT */
    uint32_t reserved;
} HostConfigGetItem;

#define HOST_CFG_DATABASE 1u /* request flag: the named database's configuration */
typedef struct HostConfigGetRequest {
    uint32_t itemCount;
    uint32_t flags;
    HostConfigGetItem* pItems;
} HostConfigGetRequest;

/* Reads configuration values (instance, or with HOST_CFG_DATABASE the
 * database of the alias). Success: 0 and SQLCODE 0. An alias that is not in
 * the directory: SQLCODE -1013. The return code is 0 exactly when the SQLCODE
 * is not negative. */
int32_t hostConfigGet(uint32_t version, HostConfigGetRequest* pRequest, const char* pszDatabaseAlias,
                      HostSqlca* pSqlca);

/* Process control block. instanceConfigState is 1 once hostGetInstanceConfig
 * has loaded the instance configuration into it. */
typedef struct HostKernelBlock {
    uint32_t version;
    int32_t instanceConfigState;
    int32_t diagLevel;
    int32_t nodeType;
    uint32_t appData;
    uint32_t oneTimeInitDone;
    char instanceName[64];
} HostKernelBlock;
HostKernelBlock* hostKernelBlock(void);
/* One-time initialisation of the process's host data; idempotent, returns 0. */
int32_t hostOneTimeInit(void);
/* Prepares the per-process application data with the caller's value. */
int32_t hostInitAppData(uint32_t value);

/* Database directory scan. Entries are blank-padded, not zero-terminated. */
typedef struct HostDbDirEntry {
    char alias[8];
    char dbname[8];
    char path[256]; /* blank for a remote database */
    char dsn[32];
    char type; /* 'L' local, 'R' remote */
    char reserved[7];
} HostDbDirEntry;
/* Opens a scan (path: null for the instance's directory). SQLCODE 1057 and
 * count 0 for an empty directory. */
int32_t hostOpenDatabaseDirectory(const char* pszPath, uint16_t* pHandle, uint16_t* pCount,
                                  HostSqlca* pSqlca);
/* Next entry (valid until the close), or SQLCODE 1014 past the end. */
int32_t hostGetNextDatabaseEntry(uint16_t handle, const HostDbDirEntry** ppEntry, HostSqlca* pSqlca);
int32_t hostCloseDatabaseDirectory(uint16_t handle, HostSqlca* pSqlca);
/* Looks an alias up: 0 and the entry, or SQLCODE -1013. */
int32_t hostFindDatabase(const char* pszAlias, HostDbDirEntry* pEntry, HostSqlca* pSqlca);

/* List of registered host services (the installation registers "XDQ"). */
typedef struct HostServiceEntry {
    char name[64];
    char installPath[1024];
} HostServiceEntry;
typedef struct HostServiceList HostServiceList;
int32_t hostOpenServiceList(HostServiceList** ppList);
/* 0 and the next entry; HOST_RC_NOT_FOUND past the end. */
int32_t hostGetNextService(HostServiceList* pList, HostServiceEntry* pEntry);
int32_t hostCloseServiceList(HostServiceList* pList);

/* The partition list of the instance (xdqnodes.cfg) in ascending order,
 * each number once; partition 0 alone when the instance has none. Writes at
 * most `capacity` numbers and sets *pCount to how many there are: 0, or
 * HOST_RC_NO_INSTANCE (count 0). */
int32_t hostPartitionList(int32_t* pPartitions, uint32_t capacity, uint32_t* pCount);
/* The partition of the row whose distribution key is `pKey` in the packed
 * form of SYSTARQ.PACK_TEXT_KEY, over an ascending partition list
 * (host_keyhash.h): a text key packed from the distribution key's columns
 * names its row's partition. 0 for an empty list. */
int32_t hostKeyPartition(const void* pKey, uint32_t length, const int32_t* pPartitions, uint32_t count);

/* Auxiliary-log statement bracket (2 before, 3 after): accepted, no effect. */
int32_t sqlerds(int32_t request, HostSqlca* pSqlca);

#ifdef __cplusplus
}
static_assert(sizeof(HostConfigItem) == 16, "configuration item is 16 bytes");
static_assert(offsetof(HostConfigItem, pValue) == 8, "value pointer at byte 8");
static_assert(offsetof(HostDbDirEntry, path) == 16, "path after alias and name");
#endif

#endif
