// The service database: record files, their format, the lock and the test
// whether a service's process still runs.
#include "win/win_svcrecord.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "win/win_namespace.h"
#include "win/win_process.h"

namespace tvxwin::svc {

namespace {

constexpr const char* kMagicLine = "TVXSVC 1";
constexpr const char* kSuffix = ".svc";
constexpr size_t kMaxRecordBytes = 4u << 20;

uint32_t lastError() { return winErrorFromErrno(errno); }

std::string leafOf(const std::string& name) {
    const std::string leaf = namedObjectLeaf(name.c_str());
    return leaf.empty() ? leaf : leaf + kSuffix;
}

// A record file's bytes: 0, ERROR_SERVICE_DOES_NOT_EXIST, ERROR_FILE_INVALID
// for one beyond any record's size, or the read's error.
uint32_t readLeaf(int dirfd, const std::string& leaf, std::string* text) {
    const int fd = ::openat(dirfd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_SERVICE_DOES_NOT_EXIST : lastError();
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text->size() <= kMaxRecordBytes)
        text->append(buffer, static_cast<size_t>(n));
    const uint32_t error = n < 0 ? lastError() : 0;
    ::close(fd);
    if (error != 0) return error;
    return text->size() > kMaxRecordBytes ? ERROR_FILE_INVALID : 0;
}

void putText(std::string& out, const char* key, const std::string& text) {
    out += key;
    out += ' ';
    out += std::to_string(text.size());
    out += ':';
    out += text;
    out += '\n';
}

// Reads the record's lines in order; every field must be where it belongs.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool line(const char* expected) {
        const size_t end = text_.find('\n', at_);
        if (end == std::string::npos || text_.compare(at_, end - at_, expected) != 0 ||
            std::strlen(expected) != end - at_)
            return false;
        at_ = end + 1;
        return true;
    }
    bool peekKey(const char* key) const {
        const size_t n = std::strlen(key);
        return text_.compare(at_, n, key) == 0 && at_ + n < text_.size() && text_[at_ + n] == ' ';
    }
    bool text(const char* key, std::string* out) {
        if (!peekKey(key)) return false;
        size_t p = at_ + std::strlen(key) + 1;
        size_t length = 0;
        const size_t digits = p;
        while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9' && p - digits < 10)
            length = length * 10 + static_cast<size_t>(text_[p++] - '0');
        if (p == digits || p >= text_.size() || text_[p] != ':') return false;
        ++p;
        if (length > text_.size() - p || p + length >= text_.size() || text_[p + length] != '\n')
            return false;
        out->assign(text_, p, length);
        at_ = p + length + 1;
        return true;
    }
    // Unsigned decimal numbers after the key, one blank before each.
    bool numbers(const char* key, size_t count, uint64_t* out) {
        if (!peekKey(key)) return false;
        size_t p = at_ + std::strlen(key);
        for (size_t i = 0; i < count; ++i) {
            if (p >= text_.size() || text_[p] != ' ') return false;
            const size_t digits = ++p;
            uint64_t v = 0;
            while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9' && p - digits < 19)
                v = v * 10 + static_cast<uint64_t>(text_[p++] - '0');
            if (p == digits) return false;
            out[i] = v;
        }
        if (p >= text_.size() || text_[p] != '\n') return false;
        at_ = p + 1;
        return true;
    }
    bool atEnd() const { return at_ == text_.size(); }

private:
    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

std::string programOf(const std::string& binaryPath) {
    if (binaryPath.size() >= 2 && binaryPath.front() == '"' && binaryPath.back() == '"' &&
        binaryPath.find('"', 1) == binaryPath.size() - 1)
        return binaryPath.substr(1, binaryPath.size() - 2);
    return binaryPath;
}

std::string encodeRecord(const Record& r) {
    std::string out = kMagicLine;
    out += '\n';
    putText(out, "name", r.name);
    putText(out, "display", r.displayName);
    out += "config " + std::to_string(r.serviceType) + " " + std::to_string(r.startType) + " " +
           std::to_string(r.errorControl) + "\n";
    putText(out, "binary", r.binaryPath);
    putText(out, "account", r.account);
    if (r.description) putText(out, "description", *r.description);
    const SERVICE_STATUS& s = r.status;
    out += "status " + std::to_string(s.dwCurrentState) + " " + std::to_string(s.dwControlsAccepted) + " " +
           std::to_string(s.dwWin32ExitCode) + " " + std::to_string(s.dwServiceSpecificExitCode) + " " +
           std::to_string(s.dwCheckPoint) + " " + std::to_string(s.dwWaitHint) + "\n";
    out += "process " + std::to_string(r.pid) + " " + std::to_string(r.pidStart) + "\n";
    out += std::string("delete ") + (r.deletePending ? "1" : "0") + "\n";
    for (const std::string& a : r.arguments) putText(out, "argument", a);
    out += "end\n";
    return out;
}

bool decodeRecord(const std::string& text, Record* record) {
    Record r;
    Reader in(text);
    uint64_t config[3], status[6], process[2], deleteFlag = 0;
    if (!in.line(kMagicLine) || !in.text("name", &r.name) || !in.text("display", &r.displayName) ||
        !in.numbers("config", 3, config) || !in.text("binary", &r.binaryPath) ||
        !in.text("account", &r.account))
        return false;
    if (in.peekKey("description")) {
        std::string d;
        if (!in.text("description", &d)) return false;
        r.description = std::move(d);
    }
    if (!in.numbers("status", 6, status) || !in.numbers("process", 2, process) ||
        !in.numbers("delete", 1, &deleteFlag) || deleteFlag > 1 || process[0] > INT32_MAX)
        return false;
    for (uint64_t v : config)
        if (v > UINT32_MAX) return false;
    for (uint64_t v : status)
        if (v > UINT32_MAX) return false;
    r.serviceType = static_cast<uint32_t>(config[0]);
    r.startType = static_cast<uint32_t>(config[1]);
    r.errorControl = static_cast<uint32_t>(config[2]);
    r.status = SERVICE_STATUS{r.serviceType,
                              static_cast<uint32_t>(status[0]),
                              static_cast<uint32_t>(status[1]),
                              static_cast<uint32_t>(status[2]),
                              static_cast<uint32_t>(status[3]),
                              static_cast<uint32_t>(status[4]),
                              static_cast<uint32_t>(status[5])};
    r.pid = static_cast<int32_t>(process[0]);
    r.pidStart = process[1];
    r.deletePending = deleteFlag == 1;
    while (in.peekKey("argument")) {
        std::string a;
        if (!in.text("argument", &a)) return false;
        r.arguments.push_back(std::move(a));
    }
    if (!in.line("end") || !in.atEnd()) return false;
    *record = std::move(r);
    return true;
}

bool processRuns(const Record& r) {
    return r.pidStart != 0 &&
           winProcessFate(static_cast<uint32_t>(r.pid), r.pidStart, 64) == WIN_PROCESS_RUNS;
}

SERVICE_STATUS currentStatus(const Record& r) {
    SERVICE_STATUS s = r.status;
    if (s.dwCurrentState != SERVICE_STOPPED && !processRuns(r)) {
        s.dwCurrentState = SERVICE_STOPPED;
        s.dwControlsAccepted = 0;
        s.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
        s.dwServiceSpecificExitCode = 0;
        s.dwCheckPoint = 0;
        s.dwWaitHint = 0;
    }
    return s;
}

bool isGone(const Record& r) { return r.deletePending && currentStatus(r).dwCurrentState == SERVICE_STOPPED; }

uint32_t Database::open(bool create, std::unique_ptr<Database>* out) {
    const char* root = std::getenv("XDQ_ROOT");
    if (root == nullptr || *root != '/') return ERROR_DATABASE_DOES_NOT_EXIST;
    const std::string path = std::string(root) + "/services";
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno == ENOENT ? ERROR_DATABASE_DOES_NOT_EXIST : lastError();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ERROR_SERVICE_DOES_NOT_EXIST;
        return errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED : lastError();
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    out->reset(new Database(path, fd));
    return 0;
}

Database::~Database() { ::close(fd_); }

uint32_t Database::read(const std::string& name, Record* record) const {
    const std::string leaf = leafOf(name);
    if (leaf.empty()) return ERROR_SERVICE_DOES_NOT_EXIST;
    std::string text;
    if (const uint32_t error = readLeaf(fd_, leaf, &text)) return error;
    // A long name's file is named by its hash: the stored name must match.
    if (!decodeRecord(text, record) || record->name != name) return ERROR_FILE_INVALID;
    return 0;
}

uint32_t Database::write(const Record& record) const {
    static std::atomic<uint32_t> counter{0};
    const std::string leaf = leafOf(record.name);
    if (leaf.empty()) return ERROR_INVALID_NAME;
    const std::string temp = "tmp." + std::to_string(::getpid()) + "." + std::to_string(++counter);
    const int fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    const std::string text = encodeRecord(record);
    size_t done = 0;
    uint32_t error = 0;
    while (done < text.size() && error == 0) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (errno != EINTR)
            error = lastError();
    }
    if (error == 0 && ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && error == 0) error = lastError();
    if (error == 0 && ::renameat(fd_, temp.c_str(), fd_, leaf.c_str()) != 0) error = lastError();
    if (error != 0) ::unlinkat(fd_, temp.c_str(), 0);
    return error;
}

uint32_t Database::remove(const std::string& name) const {
    const std::string leaf = leafOf(name);
    if (leaf.empty() || ::unlinkat(fd_, leaf.c_str(), 0) != 0)
        return errno == ENOENT || leaf.empty() ? ERROR_SERVICE_DOES_NOT_EXIST : lastError();
    return 0;
}

std::vector<Record> Database::readAll() const {
    std::vector<Record> records;
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return records;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return records;
    }
    std::vector<std::string> leaves;
    while (const dirent* e = ::readdir(dir)) {
        const size_t n = std::strlen(e->d_name);
        if (n > std::strlen(kSuffix) && std::strcmp(e->d_name + n - std::strlen(kSuffix), kSuffix) == 0)
            leaves.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& leaf : leaves) {
        std::string text;
        Record r;
        if (readLeaf(fd_, leaf, &text) == 0 && decodeRecord(text, &r) && leafOf(r.name) == leaf)
            records.push_back(std::move(r));
    }
    return records;
}

int Database::openLockFile(const char* leaf, uint32_t* error) const {
    const int fd = ::openat(fd_, leaf, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) *error = lastError();
    return fd;
}

DatabaseLock::DatabaseLock(const Database& db) {
    fd_ = db.openLockFile("lock", &error_);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error_ = lastError();
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

DatabaseLock::~DatabaseLock() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace tvxwin::svc
