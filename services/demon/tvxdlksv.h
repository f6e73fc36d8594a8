/* The instance's lock service "TEXT" and the index caches of a partition,
 * as the instance service and its control program check, start, stop and
 * remove them. Results are 0 for success and 1 for failure recorded in the
 * error object; a lock-manager error carries the lock error record. */
#ifndef SERVICES_DEMON_TVXDLKSV_H
#define SERVICES_DEMON_TVXDLKSV_H

#include <stdint.h>

#include <string>

#include "tvxerror.h"

class TvxGlobalSharedMemory;

/* The lock service name of every instance. */
inline constexpr const char* kLockServiceName = "TEXT";

/* Whether the lock service exists: 184 (reason 3) when not, traced; a
 * failing check is a lock-manager error (reason 5), traced. */
unsigned checkLockingService(const std::string& instanceName, TvxError& error);
/* Creates the lock service from "<instance directory>/xdqext/xdqextlm.cfg"
 * (no file name when the host gives no directory); the shared-memory
 * holder keeps its table. 185 (reason 1) when it exists, traced; a failing
 * check (reason 2) or start (reason 3) is a lock-manager error, logged. */
unsigned startLockingService(const std::string& instanceName, TvxError& error);
/* Ends the lock service; with force nonzero also while locks are held.
 * 184 (reason 1) when it does not exist and 187 (reason 6) when it cannot
 * be attached, traced; held locks without force 187 (reason 3), traced,
 * with force a lock-manager error (reason 4), logged; a failing check
 * (reason 2) or another stop failure (reason 5) a lock-manager error,
 * logged. */
unsigned stopLockingService(const std::string& instanceName, uint8_t force, TvxError& error);
/* Destroys the cache of every index named in the partition's cache
 * directory (which the caller attached); 1 when any of them failed, the
 * others destroyed all the same. */
unsigned destroyIndexMemories(TvxGlobalSharedMemory& directory, TvxError& error);

#endif
