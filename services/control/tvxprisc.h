/* The instance-service control program tvxprisc of one partition: start,
 * stop or check of the partition's instance service, as the partition
 * distribution runs it. Its main routine stands apart from main so that a
 * test runs it in its own process.
 *
 * Command line: the seven words of the distribution (program, "-n" N, "-p"
 * parameter file, "-e" error file). Parameters: "-i" the instance, "-f"
 * "start", "stop" or "check" (any other value does nothing), "-n" the
 * partition, and for "stop" the flag "-fo" (force). The program's error
 * object goes into the error file at the end of every run whose command
 * line names one; the exit code is 0 or 1. */
#ifndef SERVICES_CONTROL_TVXPRISC_H
#define SERVICES_CONTROL_TVXPRISC_H

#include <stdint.h>

#include <string>

#include "tvxerror.h"

int tvxpriscMain(int argc, char* argv[]);

/* The stop: the command-line flag set in the partition's cache directory,
 * then the lock service "TEXT" and the service stopped. Without force an
 * index cache listed refuses with 261 (reason 10), and locks still held with
 * the lock service's 187; both leave the service running. A lock-service
 * stop that does not decide the result runs on an error object of its own,
 * which is traced. */
uint32_t stopInstancePartition(const std::string& instance, uint32_t partition, bool force, TvxError& error);

/* The check: the cache directory held (else 184, reason 30, traced) and
 * the lock service "TEXT" present (else its 184, reason 3). */
uint32_t checkInstancePartition(const std::string& instance, uint32_t partition, TvxError& error);

#endif
