/* The instance service of a partition as other processes see it: its name
 * and description, whether a service exists, the start with its handshake
 * on the start channel, the stop with the user control 255, and the start
 * of the programs the scheduler runs. All results are 0 for success and 1
 * for failure recorded in the error object given, unless told otherwise.
 *
 * The scheduler partition (the one partition of the instance's scheduler
 * list) is the only one whose start waits for the service's answer and
 * whose stop reads the error the service left in the instance's channel. */
#ifndef SERVICES_DEMON_TVXDSVC_H
#define SERVICES_DEMON_TVXDSVC_H

#include <stdint.h>

#include <string>

#include "tvxerror.h"

/* "XDQEXT - " + the upper-cased instance, with "-" + the partition when
 * the host's own service "<INSTANCE>-<partition>" exists. The installation
 * name is traced only. On failure the name is left and the existence test's
 * result returned; 103 (reason 77) for an exception. */
unsigned getInstanceServiceName(const std::string& installationName, const std::string& instanceName,
                                uint32_t partition, std::string& serviceName, TvxError& error);
/* "XDQ Velmora". */
unsigned getInstanceServiceDescription(std::string& description, TvxError& error);
/* Whether a service of the name exists; an empty name exists not. */
unsigned existsInstanceService(const std::string& serviceName, bool& exists, TvxError& error);

/* Starts the partition's service with its name as the only argument. A
 * running service is 185 (reason 3). One without a description gets
 * "XDQ Velmora". On the scheduler partition the start then waits for the
 * service's answer on the start channel and takes its error object: it
 * tests every second that the service has not stopped, 60 seconds at most
 * (188, reason 6, when it stopped without answering or at the limit). */
unsigned startInstanceService(const std::string& installationName, const std::string& instanceName,
                              uint32_t partition, TvxError& error);
/* Sends the control 255. Not running: 184 (reason 2) alone. A service
 * still running after its handler returned refused the stop: the error it
 * left in the instance's channel on the scheduler partition, else 187
 * (reason 4). */
unsigned stopInstanceService(const std::string& installationName, const std::string& instanceName,
                             uint32_t partition, TvxError& error);

/* Starts a program without waiting for it, its arguments split from the
 * argument string by the Windows rules, no shell. A name without "/" is
 * looked up in the installation's bin/ only; an absolute path must exist;
 * any other name, or a program not found, is 189 (reason 1), traced; a
 * failing process start 190 (reason 3), traced. */
unsigned startProgram(const std::string& programName, const std::string& arguments, TvxError& error);
/* Starts a command line of the schedule: program name up to the first blank
 * after leading blanks, argument string the rest after that blank. Only the
 * front end "xdqtext" with an argument string that begins, after blanks,
 * with "update index " is started, the argument string handed over as one
 * argument unchanged; any other line is traced as 189 (reason 1). Null and
 * blank lines start nothing. */
void startScheduledCommand(const char* commandLine);

#endif
