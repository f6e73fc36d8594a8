/* The lock manager (libTVXLM.so): index and database locks of an instance,
 * kept in one lock table in named shared memory and reached through an
 * opaque lock service handle. Plain C.
 *
 * Every lock function returns TVXLM_RETURN and fills the caller's
 * TVXLM_LOCK_ERROR (tvxlmerr.h), given last: 0 and reason 0 when it worked,
 * 2 and the reason code of the failure otherwise, 1 when there is no lock
 * service to work with.
 *
 * Reason codes: 1 to 6 conflicts (1 database R, 2 database B, 3 S held,
 * 4 U held, 5 X held, 6 upgrade pending); 7 the lock id is not a U lock;
 * 8 upgrade to a mode other than X; 9 a mode the call does not take;
 * 10 database slots full; 11 index slots of the database full; 12 lock
 * entries of the index full; 17 the upgrade ran out of attempts;
 * 18 configuration file not opened; 19 configuration syntax error or a value
 * out of range; 20 no memory; 21 to 33 the service's shared memory and mutex;
 * 34 latch setup; 35 latch refused; 36 empty name; 37 name too long;
 * 38 missing argument; 39 the lock id names no held lock; 40 an update
 * status length outside 0 to 16; 50 the instance's named objects are
 * refused (another account's, host_kobj.h), the detail the object's
 * error state. For 36 to 38 the detail is the argument:
 * 1 database name, 2 index name, 3 service name, 4 instance name,
 * 11 database slot, 20 service handle, 21 lock id. */
#ifndef TVXLM_H
#define TVXLM_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "tvxlmerr.h"

#define TVXLM_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define TVXLM_CAPI extern "C" TVXLM_EXPORT
#define TVXLM_ASSERT(c, m) static_assert(c, m)
#else
#define TVXLM_CAPI TVXLM_EXPORT
#define TVXLM_ASSERT(c, m) _Static_assert(c, m)
#endif

typedef enum TVXLM_RETURN {
    TVXLM_RC_OK = 0,
    TVXLM_RC_NOT_AVAILABLE = 1, /* no lock service, or the handle is not attached */
    TVXLM_RC_ERROR = 2          /* the error record says why */
} TVXLM_RETURN;
TVXLM_ASSERT(sizeof(TVXLM_RETURN) == 4, "TVXLM_RETURN is 32-bit");

/* Lock modes. IX stands for a pending upgrade and X is reached only by
 * upgrading U; neither is asked for directly. */
typedef enum TVXLM_LOCK_TYPE {
    TVXLM_LOCK_S = 1,  /* shared index lock (searches) */
    TVXLM_LOCK_U = 2,  /* update index lock, one at a time */
    TVXLM_LOCK_IX = 3, /* upgrade from U to X waiting */
    TVXLM_LOCK_X = 4,  /* exclusive index lock */
    TVXLM_LOCK_R = 5,  /* database-wide: excludes every index lock */
    TVXLM_LOCK_B = 6   /* database-wide: excludes U, IX and X */
} TVXLM_LOCK_TYPE;
TVXLM_ASSERT(sizeof(TVXLM_LOCK_TYPE) == 4, "TVXLM_LOCK_TYPE is 32-bit");

/* Dimensions of a lock table. */
typedef struct TVXLM_TABLE_CONFIG {
    uint32_t maxDatabases;          /* database slots */
    uint32_t maxIndexesPerDatabase; /* index slots of each database */
    uint32_t maxLocksPerIndex;      /* lock entries of each index */
    uint32_t latchTimeout;          /* handed to every latch request */
} TVXLM_TABLE_CONFIG;
TVXLM_ASSERT(sizeof(TVXLM_TABLE_CONFIG) == 16, "TVXLM_TABLE_CONFIG layout");

/* How a request of one mode waits: milliseconds slept between two attempts
 * and the number of attempts. */
typedef struct TVXLM_WAIT_PAIR {
    uint32_t wait;
    uint32_t attempts;
} TVXLM_WAIT_PAIR;

/* The waiting rules, one pair per lock mode 1 to 6 in order. The pair of IX
 * is carried but never used. */
typedef struct TVXLM_DATABASE_CONFIG {
    TVXLM_WAIT_PAIR s;
    TVXLM_WAIT_PAIR u;
    TVXLM_WAIT_PAIR ix;
    TVXLM_WAIT_PAIR x;
    TVXLM_WAIT_PAIR r;
    TVXLM_WAIT_PAIR b;
} TVXLM_DATABASE_CONFIG;
TVXLM_ASSERT(sizeof(TVXLM_DATABASE_CONFIG) == 48, "TVXLM_DATABASE_CONFIG layout");
TVXLM_ASSERT(offsetof(TVXLM_DATABASE_CONFIG, b) == 40, "TVXLM_DATABASE_CONFIG layout");

/* The identity of a held lock. Any process of the instance that has it may
 * release or upgrade the lock. */
typedef struct TVXLM_LOCK_ID {
    uint32_t lockType;   /* a TVXLM_LOCK_TYPE value */
    uint32_t databaseNo; /* database slot number */
    uint32_t indexNo;    /* index slot number; 0 for database locks */
    uint32_t entryNo;    /* lock entry number; 0 for database locks */
} TVXLM_LOCK_ID;
TVXLM_ASSERT(sizeof(TVXLM_LOCK_ID) == 16, "TVXLM_LOCK_ID layout");

/* ---- Status lists ---------------------------------------------------------
 * A list of the locks held in a database or on an index, allocated by the
 * library and freed with TvxFreeStatusMemory. */

typedef struct TVXLM_STATUS_LOCK {
    uint32_t mode;
    TVXLM_LOCK_ID lockId;
    uint32_t processId; /* holder, for display only */
    uint32_t threadId;
    uint8_t reserved;
    uint8_t unused[3];
} TVXLM_STATUS_LOCK;
TVXLM_ASSERT(sizeof(TVXLM_STATUS_LOCK) == 32, "TVXLM_STATUS_LOCK layout");
TVXLM_ASSERT(offsetof(TVXLM_STATUS_LOCK, reserved) == 28, "TVXLM_STATUS_LOCK layout");

typedef struct TVXLM_STATUS_DATABASE {
    char databaseName[136];
    TVXLM_STATUS_LOCK* pBLock; /* set when the database holds B */
    TVXLM_STATUS_LOCK* pRLock; /* set when the database holds R */
} TVXLM_STATUS_DATABASE;
TVXLM_ASSERT(sizeof(TVXLM_STATUS_DATABASE) == 152, "TVXLM_STATUS_DATABASE layout");

typedef struct TVXLM_STATUS_INDEX {
    char indexName[20];
    uint32_t SLockCount;
    TVXLM_STATUS_LOCK* pSLocks; /* SLockCount records */
    TVXLM_STATUS_LOCK* pULock;  /* null when that mode is not held */
    TVXLM_STATUS_LOCK* pIXLock;
    TVXLM_STATUS_LOCK* pXLock;
    unsigned char updateStatus[16];
    uint32_t updateStatusLength;
} TVXLM_STATUS_INDEX;
TVXLM_ASSERT(sizeof(TVXLM_STATUS_INDEX) == 80, "TVXLM_STATUS_INDEX layout");
TVXLM_ASSERT(offsetof(TVXLM_STATUS_INDEX, pSLocks) == 24, "TVXLM_STATUS_INDEX layout");
TVXLM_ASSERT(offsetof(TVXLM_STATUS_INDEX, updateStatus) == 56, "TVXLM_STATUS_INDEX layout");

typedef struct TVXLM_LOCK_STATUS {
    TVXLM_STATUS_DATABASE* pDatabase; /* null without a database lock */
    TVXLM_STATUS_INDEX* pIndexes;     /* null when no index in scope holds a lock */
    uint32_t uIndexCount;             /* records in pIndexes */
    uint32_t uIndexesInUse;           /* list of a whole database: named index slots */
    uint32_t uIndexSlots;             /* list of a whole database: maxIndexesPerDatabase */
} TVXLM_LOCK_STATUS;
TVXLM_ASSERT(sizeof(TVXLM_LOCK_STATUS) == 32, "TVXLM_LOCK_STATUS layout");

/* Stop request: force 1 removes a lock service whatever locks it holds. */
typedef struct TVXLM_STOP_FORCE {
    uint8_t force;
} TVXLM_STOP_FORCE;
TVXLM_ASSERT(sizeof(TVXLM_STOP_FORCE) == 1, "TVXLM_STOP_FORCE is one byte");

/* ---- The lock functions ---------------------------------------------------
 * A handle is the address of a service object of the library; functions
 * that end its use take the address of the caller's handle variable. The
 * texts named "text" are not used.
 *
 * A handle may be kept from one use to the next. Once its service is
 * stopped, a request for a lock or an upgrade on it returns 1 with reason
 * 24, as an attach would; an attach made after the service started again
 * reaches the new service, whose table may be the old one's memory laid out
 * anew (a start takes over a stopped table that a process still maps). */

TVXLM_CAPI TVXLM_RETURN TvxCheckForLockingService(const char* instanceName, const char* serviceName,
                                                  TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxStartLockingService(const char* instanceName, const char* serviceName,
                                               const char* configPath, void** handle,
                                               TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxGetLockingService(const char* instanceName, const char* serviceName, void** handle,
                                             TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxGetLockingServiceWithInstPath(const char* instancePath, const char* instanceName,
                                                         const char* serviceName, void** handle,
                                                         TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxDiscardLockingService(void** handle, TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxStopLockingService(TVXLM_STOP_FORCE force, void** handle, TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxFlagForceLockingService(TVXLM_STOP_FORCE force, void** handle,
                                                   TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxGetDatabaseLock(void* handle, const char* databaseName, TVXLM_LOCK_TYPE mode,
                                           const char* text, TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxGetIndexLockFastSwitch(void* handle, const char* databaseName,
                                                  const char* indexName, TVXLM_LOCK_TYPE mode,
                                                  bool fastSwitch, const char* text, TVXLM_LOCK_ID* lockId,
                                                  TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxUpgradeIndexLock(void* handle, const TVXLM_LOCK_ID* lockId, TVXLM_LOCK_TYPE mode,
                                            const char* text, TVXLM_LOCK_ID* newLockId,
                                            TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxReleaseLock(void* handle, const TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxWriteUpdateStatus(void* handle, const TVXLM_LOCK_ID* lockId, const void* bytes,
                                             int32_t length, TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxGetLockingStatus(void* handle, const char* databaseName, const char* indexName,
                                            TVXLM_LOCK_STATUS** status, TVXLM_LOCK_ERROR* error);
TVXLM_CAPI void TvxFreeStatusMemory(TVXLM_LOCK_STATUS* status);
TVXLM_CAPI TVXLM_RETURN TvxClearLocks(void* handle, const char* databaseName, const char* indexName,
                                      TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxDestroyLockEntry(void* handle, const char* databaseName, const char* indexName,
                                            TVXLM_LOCK_ERROR* error);
/* Frees every index slot of the database whose name is none of the `count`
 * names given (the indexes that exist), with the locks in it; a database
 * without a slot frees nothing. */
TVXLM_CAPI TVXLM_RETURN TvxDestroyOtherLockEntries(void* handle, const char* databaseName,
                                                   const char* const* indexNames, uint32_t count,
                                                   TVXLM_LOCK_ERROR* error);
TVXLM_CAPI TVXLM_RETURN TvxlmGetXdqInstallPath(char* path, TVXLM_LOCK_ERROR* error);

#endif
