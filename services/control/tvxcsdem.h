/* The scheduler control program tvxcsdem: one function under the
 * instance's scheduler latch, as the partition distribution runs it on the
 * scheduler partition. Its main routine stands apart from main so that a
 * test runs it in its own process.
 *
 * Command line: the seven words of the distribution. Parameters: "-i" the
 * instance, "-f" "start", "stop", "check" or "change" (any other value does
 * nothing), and for "change" "-d" the database, "-x" the index identifier,
 * "-uf" the update frequency and, unless that is "NONE", "-cmd" the command
 * line to schedule. The latch, a named mutex, is requested for 60 seconds;
 * for every function but "stop" it stays held until the process ends. */
#ifndef SERVICES_CONTROL_TVXCSDEM_H
#define SERVICES_CONTROL_TVXCSDEM_H

#include <string>

#include "tvxerror.h"

int tvxcsdemMain(int argc, char* argv[]);

/* The instance upper-cased byte by byte + ".SCHEDULER.LATCH";
 * "KQV.SCHEDULER.LATCH" for an empty instance. */
std::string schedulerLatchName(const std::string& instanceName);

/* The options of the run; 0, or 1 with the missing parameter's 252
 * (reason 1), the six values as trace strings, logged. Values not read
 * stay empty. */
unsigned readSchedulerArguments(int argc, char* argv[], std::string& instanceName, std::string& function,
                                std::string& databaseName, std::string& indexIdentifier,
                                std::string& updateFrequency, std::string& commandLine, TvxError& error);

/* 0 when the instance's command block exists; 1 with 184 (reason 1, not
 * written) when it does not, 183 (reason 2, logged) when it cannot be
 * opened otherwise. */
unsigned checkSchedulerRunning(const std::string& instanceName, TvxError& error);

#endif
