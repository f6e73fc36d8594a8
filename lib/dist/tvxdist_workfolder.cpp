// What processes leave in the instance's work folder, and whether the
// process that left it has ended (tvxdist.h, TvxWorkFolder).
//
// Names, each led by the partition of the process that made the file and
// its process id:
//   <partition>.<pid>.<thread>.par            a distributed command's parameters
//   <partition>.<pid>.<thread>.<N>.<k>.err    one of its error files
//   <partition>.<pid>.holder                  the stamp of the process's start time
//                                             at 64 bits (win_process.h), decimal
// Nothing else in the folder is touched.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tvxdist.h"
#include "tvxdist_internal.h"
#include "win/win_process.h"

namespace {

constexpr char kHolderSuffix[] = "holder";
constexpr unsigned kStampBits = 64;

std::string holderName(int32_t partition, uint32_t pid) {
    return std::to_string(partition) + "." + std::to_string(pid) + "." + kHolderSuffix;
}

// The stamp a holder record holds; 0 (not recorded) without a readable one.
uint64_t recordedStamp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32];
    ssize_t n;
    while ((n = ::read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    return std::strtoull(text, nullptr, 10);
}

// This process's record, removed when the process ends normally.
struct OwnRecord {
    std::mutex mutex;
    pid_t pid = 0;
    std::string path;
    ~OwnRecord() {
        if (!path.empty() && pid == ::getpid()) ::unlink(path.c_str());
    }
};

OwnRecord& ownRecord() {
    static OwnRecord record;
    return record;
}

// Without a partition list the instance is partition 0 on this machine.
bool sameMachine(int32_t partition) {
    if (!TvxXDQNodesCfg::isAvailable()) return partition == 0;
    const TvxNodeInfo* theirs = TvxXDQNodesCfg::getNodeInfo(partition);
    const TvxNodeInfo* mine = TvxXDQNodesCfg::getNodeInfo(tvxdist::ownPartition());
    return theirs != nullptr && mine != nullptr && theirs->getHostname() == mine->getHostname();
}

// The dot-separated fields of a name; false unless each of the first
// `numbers` is a decimal number.
bool fields(const std::string& name, size_t numbers, std::vector<std::string>& parts) {
    parts.clear();
    size_t begin = 0;
    for (;;) {
        const size_t dot = name.find('.', begin);
        parts.push_back(name.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
    if (parts.size() <= numbers) return false;
    for (size_t i = 0; i < numbers; ++i)
        if (parts[i].empty() || parts[i].size() > 10 ||
            parts[i].find_first_not_of("0123456789") != std::string::npos)
            return false;
    return true;
}

// What a name in the folder is, with the partition and process it names.
enum class Kind { other, runFile, record };

Kind kindOf(const std::string& name, int32_t& partition, uint32_t& pid) {
    std::vector<std::string> parts;
    Kind kind = Kind::other;
    if (fields(name, 3, parts) && parts.size() == 4 && parts[3] == "par")
        kind = Kind::runFile;
    else if (fields(name, 5, parts) && parts.size() == 6 && parts[5] == "err")
        kind = Kind::runFile;
    else if (fields(name, 2, parts) && parts.size() == 3 && parts[2] == kHolderSuffix)
        kind = Kind::record;
    if (kind == Kind::other) return kind;
    partition = static_cast<int32_t>(std::strtoul(parts[0].c_str(), nullptr, 10));
    pid = static_cast<uint32_t>(std::strtoul(parts[1].c_str(), nullptr, 10));
    return kind;
}

}  // namespace

bool TvxWorkFolder::recordHolder() {
    OwnRecord& record = ownRecord();
    std::lock_guard<std::mutex> guard(record.mutex);
    if (record.pid == ::getpid()) return true;
    std::string folder, failed;
    if (!tvxdist::workFolder(folder, failed)) return false;
    const std::string path =
        folder + "/" + holderName(tvxdist::ownPartition(), static_cast<uint32_t>(::getpid()));
    // A record of an ended process under the same id goes first.
    ::unlink(path.c_str());
    const int fd = tvxdist::createExclusive(path);
    if (fd < 0) return false;
    const std::string text = std::to_string(winStartStamp(winCurrentProcessStartTime(), kStampBits)) + "\n";
    const bool written = tvxdist::writeAll(fd, text.data(), text.size());
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return false;
    }
    record.pid = ::getpid();
    record.path = path;
    return true;
}

TvxWorkFolder::Fate TvxWorkFolder::fateOf(int32_t partition, uint32_t pid) {
    if (!sameMachine(partition)) return unknown;
    uint64_t stamp = 0;
    std::string folder, failed;
    if (tvxdist::workFolder(folder, failed)) stamp = recordedStamp(folder + "/" + holderName(partition, pid));
    switch (winProcessFate(pid, stamp, kStampBits)) {
        case WIN_PROCESS_RUNS:
            return runs;
        case WIN_PROCESS_ENDED:
            return ended;
        default:
            return unknown;
    }
}

void TvxWorkFolder::removeLeftovers() {
    std::string folder, failed;
    if (!tvxdist::workFolder(folder, failed)) return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) names.push_back(entry->d_name);
    ::closedir(dir);
    const uint32_t self = static_cast<uint32_t>(::getpid());
    // A process's holder record goes last: its other files are judged by it.
    for (const Kind pass : {Kind::runFile, Kind::record}) {
        for (const std::string& name : names) {
            int32_t partition = 0;
            uint32_t pid = 0;
            if (kindOf(name, partition, pid) != pass || pid == self) continue;
            if (fateOf(partition, pid) == ended) ::unlink((folder + "/" + name).c_str());
        }
    }
}
