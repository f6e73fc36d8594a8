// The partition list of the instance, from "<instance directory>/xdqnodes.cfg".
//
// One partition a line: the number in decimal (white space and a sign may
// precede it), white space, the host name up to the next white space; the
// rest of the line is the host's. A line without both is skipped; a line of
// more than 79 characters (its line end aside) ends the reading. Host names
// are kept in lower case. Without the file the instance is partition 0 on
// "localhost".
#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>

#include "host/host_paths.h"
#include "tvxdist.h"
#include "tvxdist_internal.h"

bool TvxXDQNodesCfg::cvChecked = false;
bool TvxXDQNodesCfg::cvIsAvailable = false;
bool TvxXDQNodesCfg::cvIsLocal = true;
std::vector<TvxNodeInfo*> TvxXDQNodesCfg::cvNodeList;
int32_t TvxXDQNodesCfg::cvSchedulerNode = 0;

namespace {

constexpr size_t kMaxLine = 79;
constexpr int32_t kNoPartition = 1000;

std::mutex& readingLock() {
    static std::mutex lock;
    return lock;
}

// The entries live until the library is unloaded.
struct EntriesOwner {
    ~EntriesOwner() {
        for (TvxNodeInfo* info : TvxXDQNodesCfg::cvNodeList) delete info;
        TvxXDQNodesCfg::cvNodeList.clear();
    }
} entriesOwner;

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// "%d %s": the number and the host name of a line.
bool scanLine(const std::string& line, int32_t& number, std::string& host) {
    const char* end = nullptr;
    const uint32_t value = tvxdist::decimalModulo(line.c_str(), &end);
    if (end == line.c_str()) return false;
    size_t i = static_cast<size_t>(end - line.c_str());
    while (i < line.size() && isSpace(line[i])) ++i;
    const size_t begin = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (i == begin) return false;
    number = static_cast<int32_t>(value);
    host = line.substr(begin, i - begin);
    return true;
}

void lowerAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

TvxNodeInfo::TvxNodeInfo(int32_t partition, const std::string& hostname)
    : ivPartition(partition), ivHostname(hostname) {}

TvxNodeInfo::~TvxNodeInfo() = default;

std::string TvxNodeInfo::getHostname() const { return ivHostname; }

void TvxXDQNodesCfg::CheckForXDQNodesCfg() {
    std::lock_guard<std::mutex> guard(readingLock());
    if (cvChecked) return;
    int32_t lowest = kNoPartition;
    char directory[4096];
    std::ifstream in;
    if (hostInstancePath(-1, directory, sizeof directory) == 0)
        in.open(std::string(directory) + "/xdqnodes.cfg", std::ios::in | std::ios::binary);
    if (in.is_open()) {
        cvIsAvailable = true;
        int32_t number = 0;
        std::string line, host;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > kMaxLine) break;
            if (!scanLine(line, number, host)) continue;
            lowest = std::min(lowest, number);
            lowerAscii(host);
            cvNodeList.push_back(new TvxNodeInfo(number, host));
        }
        if (cvNodeList.size() > 1) cvIsLocal = false;
    } else {
        cvIsAvailable = false;
        cvNodeList.push_back(new TvxNodeInfo(0, "localhost"));
        lowest = 0;
    }
    cvSchedulerNode = lowest;
    cvChecked = true;
}

void TvxXDQNodesCfg::testForget() {
    std::lock_guard<std::mutex> guard(readingLock());
    for (TvxNodeInfo* info : cvNodeList) delete info;
    cvNodeList.clear();
    cvChecked = cvIsAvailable = false;
    cvIsLocal = true;
    cvSchedulerNode = 0;
}

const TvxNodeList TvxXDQNodesCfg::getAllNodesList() {
    CheckForXDQNodesCfg();
    TvxNodeList list;
    for (const TvxNodeInfo* info : cvNodeList) list.push_back(info->ivPartition);
    return list;
}

const TvxNodeList TvxXDQNodesCfg::getAllNodesOnHostList(const std::string& hostname) {
    CheckForXDQNodesCfg();
    TvxNodeList list;
    for (const TvxNodeInfo* info : cvNodeList)
        if (info->ivHostname == hostname) list.push_back(info->ivPartition);
    return list;
}

const TvxNodeInfo* TvxXDQNodesCfg::getNodeInfo(int32_t partition) {
    CheckForXDQNodesCfg();
    for (const TvxNodeInfo* info : cvNodeList)
        if (info->ivPartition == partition) return info;
    return nullptr;
}

const TvxNodeList TvxXDQNodesCfg::getPrimaryNodesList() {
    TvxNodeList all = getAllNodesList();
    std::sort(all.begin(), all.end());
    TvxNodeList primary;
    std::vector<const TvxNodeInfo*> hosts;  // the entries of the numbers in primary
    for (int32_t number : all) {
        const TvxNodeInfo* info = getNodeInfo(number);
        if (info == nullptr) return TvxNodeList();
        const bool seen = std::any_of(hosts.begin(), hosts.end(), [info](const TvxNodeInfo* h) {
            return h->ivHostname == info->ivHostname;
        });
        if (seen) continue;
        primary.push_back(number);
        hosts.push_back(info);
    }
    return primary;
}

const TvxNodeList TvxXDQNodesCfg::getSchedulerNodeList() {
    CheckForXDQNodesCfg();
    return TvxNodeList{cvSchedulerNode};
}
