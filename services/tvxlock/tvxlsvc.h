/* The instance service of one partition: the service main (the start
 * sequence), the control handler (the stop sequence), the status reports
 * and the partition roles. The program tvxlock runs them under the service
 * control manager.
 *
 * The service name is "XDQEXT - " + the instance name, with "-" + the
 * partition number (one to four decimal digits) on a partitioned instance;
 * any other text after the last "-" belongs to the instance name. */
#ifndef SERVICES_TVXLOCK_TVXLSVC_H
#define SERVICES_TVXLOCK_TVXLSVC_H

#include <stdint.h>

#include <string>

#include "tvxerror.h"

/* The instance (upper-cased) and partition of a service name; given is
 * false, and partition 0, when the name carries none. 0, or 1 with 103
 * (reason 25), logged, for a name without the prefix or without an
 * instance. */
unsigned parseInstanceServiceName(const std::string& serviceName, std::string& instanceName,
                                  int32_t& partition, bool& given, TvxError& error);

/* Sets scheduler to 1 when the partition is the instance's scheduler
 * partition and primary to 1 when it is the lowest of its host; a flag
 * stays as it was otherwise. 0, or 1 with 103 (reason 10), logged, for a
 * negative partition or an empty list. */
unsigned getPartitionRoles(int32_t partition, uint8_t& scheduler, uint8_t& primary, TvxError& error);

/* Waits for the shared-memory holder of the instance on this machine: a
 * test, then sleeps of 100 ms each followed by a test, the 100th sleep
 * ending the wait. 0, or 1
 * with 218 (reason 30), the inserts "shmHolderIsUp(): shared memory holder
 * start timeout" and "100", logged. */
unsigned waitForShmHolder(const std::string& instanceName, TvxError& error);
/* Test seam: the holder test of waitForShmHolder; null restores
 * shmHolderIsUp. */
void setShmHolderProbe(bool (*isUp)(const char* instanceName));

/* Sets state, Win32 exit code, check point and wait hint of the status
 * record and reports it; the controls accepted are none while start
 * pending, else stop. Nonzero, or 0 with 218 (reason 1), logged. */
unsigned reportInstanceServiceStatus(uint32_t state, uint32_t exitCode, uint32_t checkPoint,
                                     uint32_t waitHint);

void instanceServiceMain(uint32_t argc, char** argv);
void instanceServiceControlHandler(uint32_t control);

/* The stop sequence, as the stop control runs it; SIGTERM runs it too. */
void stopInstanceServiceProcess();

#endif
