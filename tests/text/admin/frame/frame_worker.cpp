// A worker program on the frame for the tests. Its parameter file's "-work"
// says what the work does:
//   ok        succeed
//   warning   succeed with warning 157
//   error     fail with product error 261 (reason 5) and code 7
//   null      write through a null pointer
//   divide    divide an integer by zero
//   term      send itself SIGTERM and wait for the end
//   commit    as an index commit: SIGTERM while cvReturnOnSignal is set,
//             write "completed" to the "-out" file once the signal was
//             taken, then the driver's safe point
//   driver    as commit, with a driver registered in the driver list (it
//             needs the connection): the safe point deletes it, which
//             appends "driver deleted" to the "-out" file
//   env       write XDQINSTANCE, XDQCODEPAGE, XDQNODE to the "-out" file
//   throw     throw an exception that is no error object
//   dependent[-error]  register a dependent connection that appends
//             "commit" or "rollback" to the "-out" file when the frame ends
//             the transaction, then succeed (or fail as "error")
// With FRAME_WORKER_CONNECT=1 in its environment it runs with the standard
// environment and a connection; otherwise with neither. With
// FRAME_WORKER_OWN=1 it ends its own transactions and answers an unexpected
// exception with product error 103 (reason 11), logged.
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tvxdist.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixdef.h"
#include "tvxutil.h"
#include "tvxworker.h"

// Under the address sanitizer the frame's own fault handlers must see the
// faults this worker makes; the sanitizer reads these defaults at start.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
}

namespace {

// The processor's division fault, not the undefined-behaviour sanitizer's
// report, is what the frame must name.
__attribute__((no_sanitize("integer-divide-by-zero"), noinline)) int divide(int numerator, int denominator) {
    return numerator / denominator;
}

const bool handlersInstalled = (installWorkerSignalHandlers(), true);

constexpr uint64_t kProbe = (uint64_t{TVX_ERROR_COMPONENT} << 16) | 0x09FE;

// A driver of no index, made without the index library, whose deletion is
// seen in a file.
class RecordedDriver : public TvxFullTextIndex {
public:
    RecordedDriver(TvxCLIConnection& connection, const TvxTextIndexDefinition& definition,
                   TvxFormatTable& formats, const std::string& out, TvxError& error)
        : TvxFullTextIndex(connection, definition, formats, true, error), ivOut(out) {}
    ~RecordedDriver() override { std::ofstream(ivOut, std::ios::app) << "driver deleted\n"; }

private:
    std::string ivOut;
};

DuvEnReturnCode refuseErrorInfo(DuvTyErrorInfoHandle* handle) {
    *handle = nullptr;
    return DuvEnReturnCode_Error;
}

// SIGTERM while cvReturnOnSignal is set: the work goes on to the safe point.
void commitWithSignal(const std::string& out) {
    TvxUtilities::cvReturnOnSignal = true;
    ::kill(::getpid(), SIGTERM);
    while (!TvxUtilities::cvSignalReceived) sched_yield();
    std::ofstream(out) << "completed\n";
    TvxFullTextIndex::checkSignal();
}

// A connection over the frame's handles that only notes how the frame ends
// the transaction.
class RecordedDependent : public TvxCLIConnection {
public:
    RecordedDependent(TvxCLIConnection& main, const std::string& out, TvxError& error)
        : TvxCLIConnection(main.getEnvironmentHandle(), main.getConnectionHandle(), error), ivOut(out) {}
    unsigned commit(TvxError&) override { return note("commit"); }
    unsigned rollback(TvxError&) override { return note("rollback"); }

private:
    unsigned note(const char* what) {
        std::ofstream(ivOut, std::ios::app) << what << '\n';
        return 0;
    }
    std::string ivOut;
};

bool environmentSays(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string(value) == "1";
}

volatile int* volatile gNowhere = nullptr;
volatile int gZero = 0;
volatile int gNumerator = 7;

}  // namespace

int main(int argc, char* argv[]) {
    std::string work, out;
    TvxWorkerHooks hooks;
    hooks.probeId = kProbe;
    hooks.environmentAndConnection = environmentSays("FRAME_WORKER_CONNECT");
    if (environmentSays("FRAME_WORKER_OWN")) {
        hooks.commit = false;
        hooks.unexpectedException = [](TvxError& error) {
            error.setTvxError(103, kProbe, 11);
            error.trace(true);
        };
    }
    hooks.readOptions = [&](TvxArguments& arguments, TvxError& error) -> uint32_t {
        if (arguments.getParameter("-work", work, error) != 0) return 1;
        TvxError absent;
        arguments.getParameter("-out", out, absent);
        return 0;
    };
    hooks.work = [&](TvxWorkerRun& run, TvxError& error) -> uint32_t {
        if (work == "warning") {
            TvxErrorSetTvxWarning(157, kProbe, 1, &error.ivErrorInfo);
        } else if (work == "error") {
            error.setTvxError(261, kProbe, 5);
            return 7;
        } else if (work == "null") {
            *gNowhere = 1;
        } else if (work == "divide") {
            return static_cast<uint32_t>(divide(gNumerator, gZero));
        } else if (work == "term") {
            ::kill(::getpid(), SIGTERM);
            for (;;) ::pause();
        } else if (work == "commit") {
            commitWithSignal(out);
        } else if (work == "driver") {
            // The records of an index that does not exist: only the driver's
            // place in the list matters.
            TvxError scratch;
            TvxTextIndexDefinition definition("NOSUCHIX", *run.connection, scratch);
            scratch.reset();
            TvxFormatTable formats(*run.connection, scratch);
            scratch.reset();
            TvxFullTextIndex::setNewErrorInfoFunction(refuseErrorInfo);
            new RecordedDriver(*run.connection, definition, formats, out, scratch);
            scratch.reset();
            if (!TvxFullTextIndex::hasInstances()) return 1;
            commitWithSignal(out);
        } else if (work == "throw") {
            throw std::runtime_error("not an error object");
        } else if (work.rfind("dependent", 0) == 0) {
            auto* dependent = new RecordedDependent(*run.connection, out, error);
            if (error.status() != TVX_ERROR_NONE ||
                run.connection->registerDependentConnection(dependent, error) != 0) {
                delete dependent;
                return 1;
            }
            if (work == "dependent-error") {
                error.setTvxError(261, kProbe, 5);
                return 7;
            }
        } else if (work == "env") {
            std::ofstream file(out);
            for (const char* name : {"XDQINSTANCE", "XDQCODEPAGE", "XDQNODE"}) {
                const char* value = std::getenv(name);
                file << name << '=' << (value ? value : "(unset)") << '\n';
            }
        }
        return 0;
    };
    return runWorkerFrame(argc, argv, hooks);
}
