// tvxreg: creates ("register") or deletes ("unregister") the service of one
// host instance partition, the service that runs the instance service
// program tvxlock.
//
//   tvxreg register <instance> [-n <partition>] [-c <installation>]
//                   [-u <user>,<password>] [-d <description>] [-q] [-?]
//   tvxreg unregister <instance> [-n <partition>] [-c <installation>] [-f] [-q] [-?]
//   tvxreg help | ?
//
// Every outcome is the run's error object, printed from "tvxadm.mo" at the
// end; the exit code is 0 or 1. Results of the operations below are 0 for
// success and 1 for a failure recorded in the error object given.
//
// Linux forms: the service's program is the installation directory +
// "/bin/tvxlock", passed in double quotes; registry keys keep their "\"
// separators (they are names, not paths). The password of -u is handed to
// the service creation only: it is never traced, stored or printed.
#ifndef SERVICES_TVXREG_TVXREG_H
#define SERVICES_TVXREG_TVXREG_H

#include <cstdint>
#include <string>

#include "tvxerror.h"

// The function numbers of the probes (under the component TVX_ERROR_COMPONENT).
enum TvxRegFunction : uint32_t {
    kTvxRegMain = 0x0370,
    kTvxRegRegister = 0x0371,
    kTvxRegUnregister = 0x0372,
    kTvxRegParse = 0x0373,
    kTvxRegServiceName = 0x0374,
    kTvxRegSchedulerFile = 0x0375,
    kTvxRegInstallation = 0x0376,
};

constexpr uint64_t tvxRegProbe(uint32_t function) {
    return (static_cast<uint64_t>(TVX_ERROR_COMPONENT) << 16) | function;
}

// The whole run of the program: the exit code.
int tvxRegistrationMain(int argc, char** argv);

// The command line through tvx::getopt (whose state is process-wide: one
// scan per process, from optind 1). The keyword is upper-cased; at most one
// usage error is recorded: 150 (reason 3) for no keyword, 151 with reason 5
// (not a keyword), 7 (the argument after the keyword holds "-" or "/") or 9
// (an option not among "c:n:u:d:fq?"). The command line is traced without
// the text after the first comma of any -u value.
uint32_t parseRegistrationArguments(int argc, char** argv, std::string& pKeyWord,
                                    std::string& pInstallationName, std::string& pInstanceName,
                                    std::string& pPartitionNumber, std::string& pUserIdentifier,
                                    std::string& pPassWord, std::string& pServiceDescription,
                                    bool& pFileDeletion, bool& pQuietExecution, bool& pHelpUsage,
                                    TvxError& pError);

// The instance name and partition text that REGISTER and UNREGISTER need: a
// letter, then letters, digits or "_", 8 at most (151 reason 11); no
// partition, or 1 to 4 decimal digits without a leading zero (151 reason 13).
uint32_t checkRegistrationTarget(const std::string& pInstanceName, const std::string& pPartitionNumber,
                                 TvxError& pError);

// REGISTER of a partitioned instance (the host's node type 4) names the
// partition: without -n no service of the instance's partitions would be
// made, so 841 (reason 15) with the insert "-n". An instance the host cannot
// read passes.
uint32_t checkPartitionGiven(const std::string& pInstanceName, const std::string& pPartitionNumber,
                             TvxError& pError);

// The host installation's directory from the registry: "XDQ Path Name" of
// SOFTWARE\TARQ\XDQ[\InstalledCopies\<installation>], else "Directory" of
// SOFTWARE\TARQ\XDQ Velmora[\InstalledCopies\<installation>]\CurrentVersion.
// 220 (reason 5) when none is found, after 218 (reason 3) for a failure at
// the second key.
uint32_t getInstallationDirectory(const std::string& pInstallationName, std::string& pInstallationDirectory,
                                  TvxError& pError);
// "XDQEXT - " [+ installation + " - "] + upper-cased instance [+ "-" +
// partition]; empty after a failure, which it records on an error object of
// its own (103, reason 55).
std::string getRegistrationServiceName(const std::string& pInstallationName, const std::string& pInstanceName,
                                       const std::string& pPartitionNumber);
// The scheduler file "tvxdem.dat" in "xdqext/" of the instance's own
// directory (the upper-cased instance name), once the installation
// directory has been found; 220 (reason 7) when the instance has no
// directory.
uint32_t getSchedulerFileName(const std::string& pInstallationName, const std::string& pInstanceName,
                              std::string& pFilePathName, TvxError& pError);

// Creates the service for demand start, unless one of its name exists.
uint32_t registerInstanceService(const std::string& pInstallationName, const std::string& pInstanceName,
                                 const std::string& pPartitionNumber, const std::string& pUserIdentifier,
                                 const std::string& pPassWord, const std::string& pServiceDescription,
                                 TvxError& pError);
// Stops a running service without waiting and deletes it; a missing service
// is no error. With pFileDeletion the scheduler file goes too, whatever
// became of the service.
uint32_t unregisterInstanceService(const std::string& pInstallationName, const std::string& pInstanceName,
                                   const std::string& pPartitionNumber, bool pFileDeletion, TvxError& pError);

#endif
