// The main routine of the administration server program (tvxadmsv.h).
#include "tvxadmsv.h"

#include <string.h>

#include "tvxerror.h"
#include "tvxgetopt.h"
#include "tvxproc.h"
#include "tvxutil.h"

namespace {

constexpr uint64_t kServerProbe = (uint64_t{TVX_ERROR_COMPONENT} << 16) | 0x0391;
constexpr uint64_t kArgumentsProbe = (uint64_t{TVX_ERROR_COMPONENT} << 16) | 0x0392;
const char* const kOptionError = "mandatory parameter missing or unknown parameter found";
const char* const kExceptionCaught = "exception has been caught";

// Callers pass reason 3 for an option that cannot be used and reason 5 for one that is missing;
// both end as error 103 with the same trace text.
void recordOptionError(uint32_t reason, TvxError& error) {
    error.setTvxError(103, kArgumentsProbe, reason);
    error.addTrace(kOptionError);
    error.trace(true);
}

}  // namespace

uint32_t readServerArguments(int argc, char* argv[], std::string& instance, std::string& database,
                             std::string& codePage, std::string& partition, std::string& memoryKey,
                             TvxError& error) {
    TvxProcess::traceCommandLine(kArgumentsProbe, argc, argv);
    uint32_t rc = 0;
    // The arrays seen and values and the string letters run in parallel: a letter's position is
    // its slot. For "-c 1208", 'c' is at position 2, so codePage is filled and seen[2] set.
    bool seen[5] = {false, false, false, false, false};
    std::string* values[5] = {&instance, &database, &codePage, &partition, &memoryKey};
    const char* const letters = "idcnm";
    int option;
    while ((option = tvx::getopt(argc, argv, "i:d:c:n:m:")) != -1) {
        // The test for a positive result matters: strchr also finds the terminating zero, which
        // would give slot 5, past both arrays.
        const char* letter = option > 0 ? strchr(letters, option) : nullptr;
        if (letter == nullptr || tvx::optarg == nullptr) {
            // Only the first bad option is recorded. The loop still goes on, because a later "-m"
            // gives the key through which the caller can be answered.
            if (rc == 0) recordOptionError(3, error);
            rc = 1;
            continue;
        }
        const size_t slot = static_cast<size_t>(letter - letters);
        *values[slot] = tvx::optarg;
        seen[slot] = true;
    }
    // An empty key names no procedure memory: the caller would wait for a
    // reply that never comes.
    if (rc == 0 && seen[4] && memoryKey.empty()) {
        recordOptionError(3, error);
        rc = 1;
    }
    if (rc == 0) {
        // Presence alone counts here, so an empty value passes for every option but "-m". The
        // first gap ends the search, giving one error however many are missing.
        for (bool given : seen)
            if (!given) {
                recordOptionError(5, error);
                rc = 1;
                break;
            }
    }
    return rc;
}

int runAdministrationServer(int argc, char* argv[]) {
    TvxError error;
    uint32_t rc = 0;
    {
        TvxFunctionTrace trace(kServerProbe, rc);
        try {
            std::string instance, database, codePage, partition, memoryKey;
            rc = readServerArguments(argc, argv, instance, database, codePage, partition, memoryKey, error);
            if (rc == 0) rc = TvxUtilities::setRealUID(error);
            if (rc == 0)
                rc = TvxProcess::prepareExecution(kServerProbe, instance, codePage, partition, error);
            if (!memoryKey.empty()) {
                // Built with a set-up failure too: the object then writes it as the reply.
                TvxServerProcess process(memoryKey, database, error);
                // The status covers both an earlier set-up failure and one from building the
                // process object; in either case nothing is executed.
                const uint32_t result = error.status() == TVX_ERROR_NONE ? process.execute(error) : 1;
                // A set-up code already in rc wins over the result.
                if (rc == 0) rc = result;
            }
        } catch (...) {
            rc = 1;
            error.setTvxError(103, kServerProbe, 7);
            error.addTrace(kExceptionCaught);
            error.trace(true);
        }
    }
    // The inner block has ended by now, so the trace object is gone before the error is cleared.
    error.reset();
    return static_cast<int>(rc);
}
