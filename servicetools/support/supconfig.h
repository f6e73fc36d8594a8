/* The configuration dumps: the database manager's configuration and one
 * database's, each read from the host in one call with a fixed request list
 * and written into the report as one row per parameter.
 *
 * Request list: `ConfigurationItem`s (the host's 16-byte item: token at
 * byte 0, value pointer at byte 8), 83 for the manager and 79 for a
 * database, built anew at every dump. Every value buffer is allocated
 * zero-filled in the size its parameter has and released when the dump
 * ends, whatever happened.
 *
 * Row: the description padded with blanks to 50 characters, the label
 * padded to 30, "= ", the value, a line end (two where the table leaves an
 * empty line). A description or label longer than its field is written
 * whole. Values: 2- and 4-byte numbers as signed decimals; a hexadecimal
 * "0x0" + the 16-bit value in lower-case digits; the CPU speed as "%.6E";
 * a text up to its first zero byte and never past its buffer; a name from
 * one of eight tables, the value compared as a signed 16-bit number. The
 * backup password's buffer is zeroed right after the host call and its row
 * ends with "= ".
 *
 * Outcome of the host call (SQLCA): SQLCODE 0 and 100 are success; a
 * positive SQLCODE prints the warning report on standard output and every
 * row is written; a negative one prints the error report and writes no
 * row. A buffer that cannot be allocated prints the error report with an
 * SQLCA of the tool's own (SQLCODE -10003, SQLSTATE 57011: resources not
 * available) and writes no row. The console reports never go into the
 * report. */
#ifndef SUPCONFIG_H
#define SUPCONFIG_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/host_config.h"
#include "supreport.h"

using ConfigurationItem = HostConfigItem;

constexpr uint32_t kManagerConfigurationItems = 83;
constexpr uint32_t kDatabaseConfigurationItems = 79;

/* What the dumps call outside themselves: the host's configuration and
 * message interface, and the allocation of one zero-filled value buffer
 * (released with std::free; null when it cannot be had). */
struct SupportConfigurationCalls {
    std::function<int32_t(uint32_t, ConfigurationItem*, HostSqlca*)> getInstanceConfig;
    std::function<int32_t(const char*, uint32_t, ConfigurationItem*, HostSqlca*)> getDatabaseConfig;
    std::function<int32_t(char*, uint32_t, uint32_t, const char*, const HostSqlca*)> getErrorMessage;
    std::function<int32_t(char*, uint32_t, uint32_t, const char*)> getSqlstateMessage;
    std::function<void*(size_t)> allocate;

    /* The host's own functions and calloc. */
    static const SupportConfigurationCalls& host();
};

/* The manager's configuration into the report; its frame is the caller's. */
void dumpManagerConfiguration(SupportReportFile& report,
                              const SupportConfigurationCalls& calls = SupportConfigurationCalls::host());
/* The named database's configuration into the report. */
void dumpDatabaseConfiguration(SupportReportFile& report, const std::string& database,
                               const SupportConfigurationCalls& calls = SupportConfigurationCalls::host());

/* The tokens and fresh buffers of the 83 (79) items, at their entries.
 * False when a buffer cannot be allocated; nothing is then left
 * allocated. */
bool initManagerConfigurationRequest(ConfigurationItem* list, const SupportConfigurationCalls& calls);
bool initDatabaseConfigurationRequest(ConfigurationItem* list, const SupportConfigurationCalls& calls);
/* Frees the value buffers of a list of `count` items. */
void releaseConfigurationRequest(ConfigurationItem* list, uint32_t count);

/* The rows of a filled list, in one write of the report. */
void printManagerConfiguration(SupportReportFile& report, const ConfigurationItem* list);
void printDatabaseConfiguration(SupportReportFile& report, const ConfigurationItem* list);

/* The console report of a host call whose SQLCODE is neither 0 nor 100
 * (nothing for those); true when the SQLCODE was negative. */
bool printSqlcaReport(const char* applicationMessage, const HostSqlca& sqlca, int line, const char* fileName,
                      const SupportConfigurationCalls& calls = SupportConfigurationCalls::host());

/* One row: description, label, "= ", the value and a line end. */
std::string supportConfigurationRow(const std::string& description, const std::string& label,
                                    const std::string& value);

#endif
