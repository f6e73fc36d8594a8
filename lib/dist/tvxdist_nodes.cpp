// The partition list of the instance, from "<instance directory>/xdqnodes.cfg"
// as the host's reader gives it (host_xdqnodes.h: its lines, and the line
// that ends the reading). Host names are kept in lower case. Without the
// file the instance is partition 0 on "localhost".
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "host/host_xdqnodes.h"
#include "tvxdist.h"

bool TvxXDQNodesCfg::cvChecked = false;
bool TvxXDQNodesCfg::cvIsAvailable = false;
bool TvxXDQNodesCfg::cvIsLocal = true;
std::vector<TvxNodeInfo*> TvxXDQNodesCfg::cvNodeList;
int32_t TvxXDQNodesCfg::cvSchedulerNode = 0;

namespace {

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
    std::vector<hostnodes::Entry> entries;
    if (hostInstancePath(-1, directory, sizeof directory) == 0 &&
        hostnodes::readFile(std::string(directory) + "/xdqnodes.cfg", entries)) {
        cvIsAvailable = true;
        for (hostnodes::Entry& entry : entries) {
            lowest = std::min(lowest, entry.number);
            lowerAscii(entry.host);
            cvNodeList.push_back(new TvxNodeInfo(entry.number, entry.host));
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
