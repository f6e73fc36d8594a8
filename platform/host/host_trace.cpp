// Trace mask, trace records and flight recorder.
#include "host/host_trace.h"
#include "host/host_internal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

constexpr size_t kControlSize = 64;
constexpr char kMagic[8] = {'X', 'D', 'Q', 'T', 'R', 'C', 'T', 'L'};

// Stands in when no control file is mapped. It stays 0, so g_mask always has a target and
// hostTraceMask needs no null test.
std::atomic<uint32_t> g_noMask{0};
std::atomic<std::atomic<uint32_t>*> g_mask{&g_noMask};
// The instance generation g_mask was last resolved for. It is also set when the mapping failed, so
// that a missing file is not looked for on every call.
std::atomic<uint32_t> g_maskGeneration{0};
std::mutex g_mapLock;

// Maps the control file of the current instance; creates it when asked.
std::atomic<uint32_t>* mapControl(bool create, int32_t* rc) {
    std::string dir;
    *rc = hostint::instanceDirectory(dir);
    if (*rc) return nullptr;
    std::string path = dir + "/trace.ctl";
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    bool writable = fd >= 0;
    // Only a reader falls back to a read-only mapping. With create the caller stores through the
    // returned pointer, and a store to a PROT_READ page would end in SIGSEGV.
    if (fd < 0 && !create) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *rc = errno == ENOENT ? HOST_RC_NOT_FOUND : HOST_RC_ACCESS_DENIED;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        *rc = HOST_RC_IO_ERROR;
        return nullptr;
    }
    if (static_cast<size_t>(st.st_size) < kControlSize) {
        // The file must cover the whole control block before it is mapped. ftruncate fills the new
        // bytes with zeros, so the mask of a new file starts at 0.
        if (!writable || ::ftruncate(fd, kControlSize) != 0) {
            ::close(fd);
            *rc = HOST_RC_IO_ERROR;
            return nullptr;
        }
    }
    // MAP_SHARED lets a mask stored by one process show in the others. The mapping outlives the
    // descriptor, which can be closed at once.
    void* p = ::mmap(nullptr, kControlSize, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        *rc = HOST_RC_IO_ERROR;
        return nullptr;
    }
    auto* bytes = static_cast<unsigned char*>(p);
    // A new file has no magic yet, so a writable mapping gets its header here and the mask bytes
    // are left as they are. A read-only mapping cannot be given one and is rejected below.
    if (writable && std::memcmp(bytes, kMagic, 8) != 0) {
        std::memcpy(bytes, kMagic, 8);
        uint32_t version = 1;
        std::memcpy(bytes + 8, &version, 4);
    } else if (std::memcmp(bytes, kMagic, 8) != 0) {
        ::munmap(p, kControlSize);
        *rc = HOST_RC_IO_ERROR;
        return nullptr;
    }
    *rc = 0;
    // Mappings stay for the life of the process: other threads may still
    // read an older one, and there are at most a few.
    return reinterpret_cast<std::atomic<uint32_t>*>(bytes + 12);
}

std::string g_mappedDir;  // instance directory of the current mapping

// Maps the control file of the current instance when the instance changed
// (or, with force, when its directory differs from the mapped one: product
// code may set XDQINSTANCE without telling the host).
void refreshMask(bool force) {
    std::lock_guard<std::mutex> g(g_mapLock);
    // Read before the directory: if the instance changes in between, the older generation is
    // stored and the next call refreshes again.
    uint32_t gen = hostint::instanceGeneration();
    std::string dir;
    hostint::instanceDirectory(dir);
    // Another thread may have done the work while this one waited for the lock. After a failed
    // mapping g_mappedDir is empty, so a forced refresh tries again and finds a control file
    // created since.
    if (g_maskGeneration.load(std::memory_order_relaxed) == gen && (!force || dir == g_mappedDir)) return;
    int32_t rc;
    std::atomic<uint32_t>* m = mapControl(false, &rc);
    g_mask.store(m ? m : &g_noMask, std::memory_order_release);
    g_mappedDir = m ? dir : std::string();
    // Stored after the pointer, with release: a thread that sees the new generation also sees the
    // new mapping.
    g_maskGeneration.store(gen, std::memory_order_release);
}

// Where an instance's trace files go: its "trace" folder, which the
// instance owner may write also where the instance directory is another
// account's, else the instance directory itself. Every process of the
// instance writes there, so a name that is a link is never followed.
bool traceDirectory(std::string& dir) {
    if (hostint::instanceDirectory(dir) != 0) return false;
    struct stat st;
    const std::string own = dir + "/trace";
    // lstat, not stat, so that a link named "trace" does not count as the folder; O_NOFOLLOW at
    // the later open looks at the last part of the path only.
    if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dir = own;
    return true;
}
constexpr int kTraceFileFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;

// Per-process record file, reopened after a fork or an instance change.
std::mutex g_fileLock;
int g_fd = -1;
pid_t g_fdPid = 0;
uint32_t g_fdGeneration = 0;
std::string g_filePath;

// The caller holds g_fileLock. The descriptor is reused while both pid and generation match;
// otherwise it is closed and a new file opened. After a failure g_fd stays -1, so the next call
// tries again.
int traceFile() {
    pid_t pid = ::getpid();
    uint32_t gen = hostint::instanceGeneration();
    if (g_fd >= 0 && g_fdPid == pid && g_fdGeneration == gen) return g_fd;
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_filePath.clear();
    g_fdPid = pid;
    g_fdGeneration = gen;
    std::string dir;
    if (!traceDirectory(dir)) return -1;
    g_filePath = dir + "/xdqtrace." + std::to_string(pid) + ".trc";
    g_fd = ::open(g_filePath.c_str(), kTraceFileFlags | O_APPEND, 0600);
    // The path is kept only for an open file, which lets hostTraceFilePath take an empty path as
    // failure.
    if (g_fd < 0) g_filePath.clear();
    return g_fd;
}

int32_t writeRecord(const std::string& body) {
    std::string line = hostint::timestampText() + " " + std::to_string(::getpid()) + " " +
                       std::to_string(hostint::threadId()) + " " + body + "\n";
    std::lock_guard<std::mutex> g(g_fileLock);
    int fd = traceFile();
    if (fd < 0) return HOST_RC_NO_INSTANCE;
    // One write for the whole line, on a descriptor opened with O_APPEND, puts the record at the
    // file's end. A short write is reported as an I/O error and not continued.
    ssize_t n = ::write(fd, line.data(), line.size());
    return n == static_cast<ssize_t>(line.size()) ? 0 : HOST_RC_IO_ERROR;
}

std::string probeText(uint64_t probe) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(probe));
    return buf;
}

// The three bytes 41 22 0A give: len=3 hex=41220A text="A..". A quote in the data becomes a dot so
// that it cannot end the text early. Beyond 4096 bytes the item is cut, but len still tells the
// full length.
std::string dumpItem(size_t length, const void* data) {
    constexpr size_t kMax = 4096;
    std::string out = "len=" + std::to_string(length);
    if (!data) return out + " (null)";
    const auto* p = static_cast<const unsigned char*>(data);
    size_t n = length < kMax ? length : kMax;
    out += " hex=";
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        out += hex[p[i] >> 4];
        out += hex[p[i] & 15];
    }
    out += " text=\"";
    for (size_t i = 0; i < n; ++i)
        out += (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"') ? static_cast<char>(p[i]) : '.';
    out += '"';
    if (n < length) out += " (cut)";
    return out;
}

// Flight recorder ring.
struct FlightRecord {
    uint64_t nanos;
    uint32_t tid;
    uint32_t probe;
    uint64_t result;
    uint64_t value1;
    uint64_t value2;
};
FlightRecord g_ring[HOST_FLIGHT_RECORDS];
// Counts all records made, and is not an index: the slot is this number modulo
// HOST_FLIGHT_RECORDS.
std::atomic<uint64_t> g_ringNext{0};
std::atomic<bool> g_handlersInstalled{false};
// The instance directory a crash dump goes to, as of the last records: two
// buffers, so that a crash signal never reads the one being written.
char g_crashDirs[2][1024];
std::atomic<int> g_crashDir{-1};  // the buffer in use; -1: no instance
std::atomic<uint32_t> g_crashGeneration{0};
std::mutex g_crashLock;
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Entry i holds the former action of kCrashSignals[i], so both arrays must keep the same length
// and order.
struct sigaction g_oldActions[5];

// Async-signal-safe formatting into a line buffer.
size_t putHex(char* out, uint64_t v, int digits) {
    // Fills from the right to a fixed width, with leading zeros and no NUL: 0x1A2 with 4 digits
    // gives 01A2. Higher digits that do not fit are dropped.
    static const char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = hex[v & 15];
        v >>= 4;
    }
    return static_cast<size_t>(digits);
}

int writeRing(int fd) {
    uint64_t end = g_ringNext.load(std::memory_order_acquire);
    // After 1500 records the dump runs from 476 to 1499, that is slots 476 to 1023 and then 0 to
    // 475, oldest first.
    uint64_t begin = end > HOST_FLIGHT_RECORDS ? end - HOST_FLIGHT_RECORDS : 0;
    // crashHandler comes through here, so the line is built on the stack without allocation or
    // stdio. It takes 98 of the 160 bytes; a wider record must still fit.
    char line[160];
    for (uint64_t i = begin; i < end; ++i) {
        const FlightRecord& r = g_ring[i % HOST_FLIGHT_RECORDS];
        size_t n = 0;
        n += putHex(line + n, r.nanos, 16);
        line[n++] = ' ';
        n += putHex(line + n, r.tid, 8);
        std::memcpy(line + n, " EXIT 0x", 8);
        n += 8;
        n += putHex(line + n, r.probe, 8);
        std::memcpy(line + n, " rc=0x", 6);
        n += 6;
        n += putHex(line + n, r.result, 16);
        line[n++] = ' ';
        n += putHex(line + n, r.value1, 16);
        line[n++] = ' ';
        n += putHex(line + n, r.value2, 16);
        line[n++] = '\n';
        if (::write(fd, line, n) != static_cast<ssize_t>(n)) return -1;
    }
    return 0;
}

size_t putDecimal(char* out, uint64_t v) {
    char digits[20];
    size_t n = 0;
    // The digits come out lowest first and are reversed below. The do loop gives "0" for 0, and 20
    // digits hold the largest 64-bit value.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

void refreshCrashDir() {
    std::lock_guard<std::mutex> g(g_crashLock);
    const uint32_t generation = hostint::instanceGeneration();
    std::string dir;
    // A directory too long for the buffer is treated like no instance: a crash then writes no
    // dump.
    if (!traceDirectory(dir) || dir.size() >= sizeof g_crashDirs[0]) {
        g_crashDir.store(-1, std::memory_order_release);
    } else {
        // Picks the buffer not in use: 0 leads to 1, while 1 and -1 lead to 0. The index is
        // published only after the copy is complete.
        const int next = g_crashDir.load(std::memory_order_relaxed) == 0 ? 1 : 0;
        std::memcpy(g_crashDirs[next], dir.c_str(), dir.size() + 1);
        g_crashDir.store(next, std::memory_order_release);
    }
    g_crashGeneration.store(generation, std::memory_order_release);
}

// "xdqflight.<pid>.dmp" of the dying process (a child forked after the
// records has a pid of its own).
void crashHandler(int sig) {
    const int which = g_crashDir.load(std::memory_order_acquire);
    if (which >= 0) {
        static const char kName[] = "/xdqflight.", kType[] = ".dmp";
        // The 40 extra bytes cover the 11 of "/xdqflight.", up to 20 digits and the 5 of ".dmp"
        // with its NUL.
        char path[sizeof g_crashDirs[0] + 40];
        size_t n = ::strlen(g_crashDirs[which]);
        std::memcpy(path, g_crashDirs[which], n);
        std::memcpy(path + n, kName, sizeof kName - 1);
        n += sizeof kName - 1;
        n += putDecimal(path + n, static_cast<uint64_t>(::getpid()));
        std::memcpy(path + n, kType, sizeof kType);
        int fd = ::open(path, kTraceFileFlags | O_TRUNC, 0600);
        if (fd >= 0) {
            writeRing(fd);
            ::close(fd);
        }
    }
    // Puts back the action that was there before, so that the raise below reaches the former
    // handler or the default one. The signal is blocked while this handler runs, so it is
    // delivered on return.
    for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i)
        if (kCrashSignals[i] == sig) ::sigaction(sig, &g_oldActions[i], nullptr);
    ::raise(sig);
}

std::string defaultDumpPath() {
    std::string dir;
    if (!traceDirectory(dir)) return {};
    return dir + "/xdqflight." + std::to_string(::getpid()) + ".dmp";
}

void installCrashHandlers() {
    bool expected = false;
    // Only the first caller installs. A second pass would save crashHandler itself as the former
    // action, and a crash would then come back to it.
    if (!g_handlersInstalled.compare_exchange_strong(expected, true)) return;
    for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = crashHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(kCrashSignals[i], &sa, &g_oldActions[i]);
    }
}

}  // namespace

extern "C" {

uint32_t hostTraceMask(void) {
    static thread_local uint32_t calls = 0;
    // A change of generation is noticed at once. Otherwise each thread compares the directory on
    // every 16384th of its calls, which keeps the usual call down to a few loads.
    if (g_maskGeneration.load(std::memory_order_acquire) != hostint::instanceGeneration())
        refreshMask(false);
    else if ((++calls & 0x3FFF) == 0)
        refreshMask(true);
    return g_mask.load(std::memory_order_acquire)->load(std::memory_order_relaxed);
}

int32_t hostTraceSetMask(uint32_t mask) {
    int32_t rc;
    std::atomic<uint32_t>* m;
    {
        std::lock_guard<std::mutex> g(g_mapLock);
        m = mapControl(true, &rc);
        if (!m) return rc;
        g_mask.store(m, std::memory_order_release);
        hostint::instanceDirectory(g_mappedDir);
        g_maskGeneration.store(hostint::instanceGeneration(), std::memory_order_release);
    }
    // Storing after the lock is released is sound because mappings are never removed once
    // returned.
    m->store(mask, std::memory_order_release);
    return 0;
}

// The record functions do not test the mask; a caller that wants filtering asks hostTraceMask
// first.
int32_t hostTraceEntry(uint64_t probe) { return writeRecord("ENTRY " + probeText(probe)); }

int32_t hostTraceExit(uint64_t probe, uint64_t result) {
    return writeRecord("EXIT  " + probeText(probe) + " rc=" + std::to_string(result));
}

int32_t hostTraceData(uint64_t probe, uint32_t point, uint32_t itemCount, size_t length1, const void* pData1,
                      size_t length2, const void* pData2) {
    if (itemCount < 1 || itemCount > 2) return HOST_RC_BAD_ARGUMENT;
    std::string body =
        "DATA  " + probeText(probe) + " point=" + std::to_string(point) + " #1 " + dumpItem(length1, pData1);
    if (itemCount == 2) body += " #2 " + dumpItem(length2, pData2);
    return writeRecord(body);
}

int32_t hostFlightRecord(uint32_t probe, uint64_t result, uint64_t value1, uint64_t value2) {
    installCrashHandlers();
    // The dump follows the instance, also one changed behind the host's back.
    static thread_local uint32_t records = 0;
    // The counter advances only while the generation matches, since the first test cuts the second
    // short.
    if (g_crashGeneration.load(std::memory_order_acquire) != hostint::instanceGeneration() ||
        (++records & 0x3FFF) == 0)
        refreshCrashDir();
    // Each caller draws a number of its own, so recording takes no lock here. Number 1024 gets
    // slot 0 again and replaces the oldest record.
    uint64_t slot = g_ringNext.fetch_add(1, std::memory_order_acq_rel);
    FlightRecord& r = g_ring[slot % HOST_FLIGHT_RECORDS];
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    r.nanos = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    r.tid = hostint::threadId();
    r.probe = probe;
    r.result = result;
    r.value1 = value1;
    r.value2 = value2;
    return 0;
}

int32_t hostFlightDump(const char* pszPath) {
    std::string path = pszPath ? pszPath : defaultDumpPath();
    // Reached without a trace directory, but also when the caller passes an empty string as the
    // path.
    if (path.empty()) return HOST_RC_NO_INSTANCE;
    // A path given by the caller may be a link; only the default name is opened with O_NOFOLLOW.
    int fd = ::open(path.c_str(),
                    pszPath ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC : kTraceFileFlags | O_TRUNC, 0600);
    if (fd < 0) return HOST_RC_IO_ERROR;
    int rc = writeRing(fd);
    ::close(fd);
    return rc == 0 ? 0 : HOST_RC_IO_ERROR;
}

int32_t hostTraceFilePath(char* pBuffer, uint32_t cbBuffer) {
    if (!pBuffer || !cbBuffer) return HOST_RC_BAD_ARGUMENT;
    std::lock_guard<std::mutex> g(g_fileLock);
    // Called for its effect on g_filePath: it opens, and if need be creates, the file, so a path
    // can be told before the first record. The empty path left by a failure is tested at the end.
    traceFile();
    if (g_filePath.size() + 1 > cbBuffer) {
        pBuffer[0] = '\0';
        return HOST_RC_BAD_ARGUMENT;
    }
    std::memcpy(pBuffer, g_filePath.c_str(), g_filePath.size() + 1);
    return g_filePath.empty() ? HOST_RC_NO_INSTANCE : 0;
}

}  // extern "C"
