// What the benchmarks over a kit instance share: the clock, the end of a
// run that cannot go on, and the kit's environment.
#ifndef TVXBENCH_KIT_H
#define TVXBENCH_KIT_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tvxerror.h"

namespace tvxbench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ends the run with what failed and the error's code, reason and message.
[[noreturn]] inline void die(const char* program, const std::string& what, const TvxError* error) {
    std::fprintf(stderr, "%s: %s", program, what.c_str());
    if (error != nullptr)
        std::fprintf(stderr, " (error %d reason %llu %s)", error->currentEntry().errorCode,
                     static_cast<unsigned long long>(error->currentEntry().reason),
                     error->currentEntry().diag.messageText);
    std::fprintf(stderr, "\n");
    std::exit(1);
}

// The environment of the kit ROOT's instance: its name, its data sources.
inline void useKit(const std::string& root, const std::string& instanceName) {
    const std::string instance = root + "/" + instanceName;
    setenv("XDQ_ROOT", root.c_str(), 1);
    setenv("XDQINSTANCE", instanceName.c_str(), 1);
    setenv("ODBCINI", (instance + "/odbc.ini").c_str(), 1);
    setenv("ODBCSYSINI", instance.c_str(), 1);
}

}  // namespace tvxbench

#endif
