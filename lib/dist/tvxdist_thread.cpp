// One partition of a distributed command: its host thread, the program run
// for it and its error file.
//
// With an argument list the program's outcome is what its error file says:
// the thread creates the file with a preset error (249, "did not report a
// result"), runs "<program part> -n N -p <base>.par -e <error file>" with its
// standard output on /dev/null, and imports at most 4096 bytes back. The
// program part is the command split by the Windows quoting rules, behind
// "xdq_all <<+N<" on a partitioned instance. Without an argument list the
// program's exit code is the return code.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "tvxdist.h"
#include "tvxdist_internal.h"

namespace {

using tvxdist::kDistribute;

bool isProgram(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The installation's bin folder first, then the absolute folders of PATH;
// never the current directory. Empty when there is none.
std::string findProgram(const std::string& name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return isProgram(name) ? name : "";
    char install[4096];
    if (hostInstallPath(-1, install, sizeof install) == 0) {
        const std::string candidate = std::string(install) + "/bin/" + name;
        if (isProgram(candidate)) return candidate;
    }
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + name;
        if (isProgram(candidate)) return candidate;
    }
    return "";
}

}  // namespace

TvxDistributedCommand::TvxThread::TvxThread(TvxDistributedCommand& owner, int32_t partition, TvxError&)
    : ivOwner(owner), ivPartition(partition), ivReturnCode(1) {}

TvxDistributedCommand::TvxThread::~TvxThread() { ivError.reset(); }

TvxDistributedCommand::TvxDistributeThread::TvxDistributeThread(TvxDistributedCommand& owner,
                                                                int32_t partition, TvxError& error)
    : TvxThread(owner, partition, error), ivThreadId(0), ivPlace(owner.ivThreads.size()), ivStarted(false) {
    const HostThreadParam param{0x09070000, 1, 0, 0};
    uint64_t id = 0;
    const int32_t code = ivThread.create(distribute, this, &param, &id);
    if (code == 0) {
        ivStarted = true;
        ivThreadId = static_cast<uint32_t>(id);
        return;
    }
    const uint64_t reason = code == HOST_RC_NO_RESOURCE ? 1 : code == HOST_RC_NO_MEMORY ? 2 : 3;
    TvxErrorSetSystemError(103, code, tvxdist::kStartThread, reason, &error.ivErrorInfo);
    error.trace(false);
    ivThread.close();
}

TvxDistributedCommand::TvxDistributeThread::~TvxDistributeThread() = default;

void TvxDistributedCommand::TvxDistributeThread::finish() {
    if (!ivStarted) return;
    ivThread.wait();
    ivThread.close();
}

void TvxDistributedCommand::TvxDistributeThread::fail(uint32_t code, int errNumber, uint64_t reason,
                                                      int32_t returnCode) {
    TvxErrorSetSystemError(code, errNumber, kDistribute, reason, &ivError.ivErrorInfo);
    ivError.addMsgParameter(ivErrorFile);
    ivReturnCode = returnCode;
}

void TvxDistributedCommand::TvxDistributeThread::run() {
    TvxXDQNodesCfg::isAvailable();
    const TvxDistributedCommand& owner = ivOwner;
    const std::string partition = std::to_string(ivPartition);
    std::vector<std::string> args = hostSplitCommandLine(owner.ivCommand);
    if (!TvxXDQNodesCfg::cvIsLocal && !owner.ivTargets.empty())
        args.insert(args.begin(), {"xdq_all", "<<+" + partition + "<"});
    if (owner.ivArguments == nullptr) {
        runCommand(args, false);
        return;
    }
    ivErrorFile = owner.ivBaseName + "." + partition + "." + std::to_string(ivPlace) + ".err";
    if (!presetErrorFile()) return;
    args.insert(args.end(), {"-n", partition, "-p", owner.ivBaseName + ".par", "-e", ivErrorFile});
    runCommand(args, true);
    readErrorFile();
}

// The error file exists, holding the preset error, before the program starts.
bool TvxDistributedCommand::TvxDistributeThread::presetErrorFile() {
    ::unlink(ivErrorFile.c_str());  // a dead process's leftover of the same ids
    const int fd = tvxdist::createExclusive(ivErrorFile);
    if (fd < 0) {
        fail(112, errno, 1, 3);
        ::unlink(ivErrorFile.c_str());
        return false;
    }
    ivError.setTvxError(249, kDistribute, 2);
    ivError.addMsgParameter(ivOwner.getCommand());
    char form[tvxdist::kErrorFileSize];
    const size_t size = TvxErrorGetExportSize(&ivError.ivErrorInfo);
    if (TvxErrorExport(&ivError.ivErrorInfo, sizeof form, form) < size) {
        ivError.setTvxError(105, kDistribute, 3);
        ivError.trace(false);
        ivReturnCode = 1;
        ::close(fd);
        ::unlink(ivErrorFile.c_str());
        return false;
    }
    const bool written = tvxdist::writeAll(fd, form, size);
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        fail(227, written ? errno : writeErrno, 4, 3);
        ::unlink(ivErrorFile.c_str());
        return false;
    }
    return true;
}

void TvxDistributedCommand::TvxDistributeThread::runCommand(const std::vector<std::string>& args,
                                                            bool quiet) {
    const std::string program = args.empty() ? std::string() : findProgram(args[0]);
    std::vector<const char*> vector;
    for (size_t i = 1; i < args.size(); ++i) vector.push_back(args[i].c_str());
    vector.push_back(nullptr);
    HostProcess process;
    HostProcessStatus status{HOST_PROCESS_RUNNING, 0};
    uint32_t processId = 0;
    const HostProcessParam param{HOST_INTERFACE_VERSION, reinterpret_cast<uint64_t>(program.c_str()),
                                 reinterpret_cast<uint64_t>(vector.data()), HOST_PROCESS_ARGS_VECTOR,
                                 HOST_PROCESS_WAIT | (quiet ? HOST_PROCESS_OUTPUT_NULL : 0u)};
    const bool ran = !program.empty() && process.create(&param, &processId, &status) == 0;
    if (quiet) return;  // the error file tells the outcome
    if (ran) {
        ivReturnCode = static_cast<int32_t>(status.exitCode);
        return;
    }
    // Never started: what a program reports that leaves no result.
    ivError.setTvxError(249, kDistribute, 2);
    ivError.addMsgParameter(ivOwner.getCommand());
    ivReturnCode = 1;
}

void TvxDistributedCommand::TvxDistributeThread::readErrorFile() {
    const int fd = ::open(ivErrorFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(112, errno, 5, 3);
        ::unlink(ivErrorFile.c_str());
        return;
    }
    char form[tvxdist::kErrorFileSize];
    size_t length = 0;
    ssize_t n = 0;
    while (length < sizeof form) {
        n = ::read(fd, form + length, sizeof form - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    if (n < 0 || length == 0) {
        fail(111, n < 0 ? errno : 0, 6, 3);
    } else {
        ivError.reset();
        if (TvxErrorImportBuffer(form, length, &ivError.ivErrorInfo) != 0) {
            ivError.setTvxError(105, kDistribute, 7);
            ivError.trace(false);
            ivReturnCode = 1;
        } else {
            const int32_t kind = ivError.currentEntry().kind;
            ivReturnCode = kind == TVX_ERROR_NONE                                         ? 0
                           : kind == TVX_ERROR_WARNING || kind == TVX_ERROR_INFORMATIONAL ? 4
                                                                                          : 1;
        }
    }
    ::close(fd);
    ::unlink(ivErrorFile.c_str());
}

extern "C" uint32_t distribute(void* thread) {
    auto* self = static_cast<TvxDistributedCommand::TvxDistributeThread*>(thread);
    if (self == nullptr) return 1;
    try {
        self->run();
    } catch (...) {
        // Out of memory: the partition's outcome stays unknown.
        if (!self->ivErrorFile.empty()) ::unlink(self->ivErrorFile.c_str());
        self->ivError.setTvxError(105, kDistribute, 8);
        self->ivReturnCode = 1;
    }
    return 0;
}
