// What START and STOP share: their function numbers, the argument lists of
// the two control programs, the run of the instance-service control program
// on all partitions with its choice of the partition that reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tvxerror.h"

class TvxArguments;

namespace tvxdbcmd {

enum Function : uint16_t {
    TVX_FN_START_EXECUTE = 1061,
    TVX_FN_START_MEMORY_HOLDER = 1062,
    TVX_FN_START_SCHEDULER = 1063,
    TVX_FN_STOP_EXECUTE = 1064,
    TVX_FN_STOP_MEMORY_HOLDER = 1065,
    TVX_FN_STOP_SCHEDULER = 1066,
    TVX_FN_RUN_ON_ALL_PARTITIONS = 1067
};

inline const std::string kServiceProgram = "tvxprisc";
inline const std::string kSchedulerProgram = "tvxcsdem";

// Runs a control program's argument list: "-i" instance, "-f" function,
// the flag "-fo" when forced, and the partition parameter "-n" when
// perPartition. A list that cannot be made is 1, a failing addition its
// code; otherwise run's result. An exception gives 103 (reason 11,
// "exception has been caught") under the function's number, logged,
// result 1.
uint32_t runControlProgram(uint16_t function, const std::string& instance, const std::string& programFunction,
                           bool forced, bool perPartition, TvxError& error,
                           const std::function<uint32_t(const TvxArguments&)>& run);

// Runs the program on all partitions of the instance, one after another
// (the list's function is "start" or "stop"). When some failed, the first
// failing partition in list order whose product error is not passCode
// reports, else the first failing one: its rating is the result and its
// error replaces the caller's, traced. A partition that is merely already
// running (or already stopped) thus never hides a real failure of a later
// one.
uint32_t runOnAllPartitions(const std::string& program, const TvxArguments& arguments, int32_t passCode,
                            TvxError& error);

}  // namespace tvxdbcmd
