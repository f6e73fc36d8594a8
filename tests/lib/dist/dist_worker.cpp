// The partition program of the distributed-command tests. With the command
// line of a partition ("-n N -p <parameter file> -e <error file>") it reads
// its argument list and acts on these parameters:
//   -log FILE      appends "<N> begin", "<N> end" (and what -argv asks for)
//   -argv          also logs "<N> arg <i> <text>" per element, "<N> node
//                  <XDQNODE>", "<N> stdout null|other" and the modes of the
//                  parameter and error files ("<N> modes 600 600")
//   -meet FIFO     meets the other partition's program: partition 0 opens the
//                  FIFO for reading, the others for writing (20 s at most)
//   -result WORD   puts "warning", "info" or "error" into its error object
//   -exit CODE     its exit code (unsigned)
//   -raw COUNT     writes COUNT bytes 'x' into the error file itself and ends
//   -cut COUNT     takes the last COUNT bytes off its error file at its end
// and ends with setErrorInformation. Any other command line: the first
// element is its exit code.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tvxdist.h"

namespace {

constexpr uint64_t kWorker = 0x1B0009FF;

void onAlarm(int) {}

struct Log {
    std::string file;
    uint32_t partition = 0;
    void line(const std::string& text) const {
        if (file.empty()) return;
        const std::string l = std::to_string(partition) + " " + text + "\n";
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        if (::write(fd, l.data(), l.size()) < 0) std::perror("dist_worker");
        ::close(fd);
    }
};

// An optional parameter; its absence leaves the program's error object alone.
template <typename Value>
bool probe(TvxArguments& args, const char* name, Value& value) {
    TvxError absent;
    return args.getParameter(name, value, absent) == 0;
}

bool meet(const std::string& fifo, uint32_t partition) {
    struct sigaction sa = {};
    sa.sa_handler = onAlarm;  // no SA_RESTART: the open is interrupted
    sigaction(SIGALRM, &sa, nullptr);
    alarm(20);
    const int fd = ::open(fifo.c_str(), (partition == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    alarm(0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool stdoutIsNull() {
    struct stat out, null;
    return ::fstat(1, &out) == 0 && ::stat("/dev/null", &null) == 0 && out.st_rdev == null.st_rdev &&
           S_ISCHR(out.st_mode);
}

std::string mode(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return "none";
    char text[8];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 7) return argc > 1 ? std::atoi(argv[1]) : 0;
    TvxError error;
    TvxArguments args(argc, argv, error);
    uint32_t exitCode = 0;
    if (error.status() == TVX_ERROR_NONE) {
        Log log;
        std::string value;
        args.getParameter("-n", log.partition, error);
        if (probe(args, "-log", value)) log.file = value;
        log.line("begin");
        if (probe(args, "-argv", value)) {
            for (int i = 0; i < argc; ++i) log.line("arg " + std::to_string(i) + " " + argv[i]);
            const char* node = std::getenv("XDQNODE");
            log.line(std::string("node ") + (node ? node : "-"));
            log.line(std::string("stdout ") + (stdoutIsNull() ? "null" : "other"));
            log.line("modes " + mode(argv[4]) + " " + mode(argv[6]));
        }
        uint32_t raw = 0;
        if (probe(args, "-raw", raw)) {
            const std::string bytes(raw, 'x');
            const int fd = ::open(argv[6], O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                return 9;
            ::close(fd);
            return 0;
        }
        if (probe(args, "-meet", value) && !meet(value, log.partition)) {
            error.setTvxError(103, kWorker, 1);
            error.addTrace("no meeting");
        }
        if (probe(args, "-result", value)) {
            if (value == "warning") TvxErrorSetTvxWarning(250, kWorker, 2, &error.ivErrorInfo);
            if (value == "info") TvxErrorSetTvxInformational(251, kWorker, 3, &error.ivErrorInfo);
            if (value == "error") {
                error.setTvxError(227, kWorker, 4);
                error.addMsgParameter("partition " + std::to_string(log.partition));
            }
        }
        probe(args, "-exit", exitCode);
        log.line("end");
    }
    args.setErrorInformation(error);
    uint32_t cut = 0;
    struct stat written {};
    if (probe(args, "-cut", cut) && ::stat(argv[6], &written) == 0 && written.st_size >= cut &&
        ::truncate(argv[6], written.st_size - cut) != 0)
        return 9;
    return static_cast<int>(exitCode);
}
