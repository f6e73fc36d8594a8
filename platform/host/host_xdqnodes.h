// The partition list file of a host instance,
// "<instance directory>/xdqnodes.cfg": its one reader. The host's services
// (the partition list and the node type, host_config.cpp), the service
// manager of platform/win (the services of an instance's partitions), the
// product's partition list (TvxXDQNodesCfg) and the kit, which loads the
// server's list (xdqhost.nodes) through tools/xdqkitnodes.cpp, read it
// here, so that the partitions the server and the search functions spread
// an index's rows over are those the administration programs run on.
//
// One partition a line, scanned as "%d %s":
//   - the number in decimal; white space and a sign may precede it, and a
//     number beyond 32 bits wraps;
//   - after any white space, the host name: the characters up to the next
//     white space; the rest of the line is the host's and is not read;
//   - a line that does not give both is skipped;
//   - a line of more than 79 characters before its line end (LF or CR LF)
//     ends the reading: it and every later line are ignored, the entries of
//     the earlier ones stay.
// Entries come in file order, a number on two lines twice. Without the file
// the instance has partition 0 alone; each reader says so in its own terms.
//
// Header only, on the C++ library alone: platform/win includes it too.
#ifndef PLATFORM_HOST_XDQNODES_H
#define PLATFORM_HOST_XDQNODES_H

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace hostnodes {

// One partition of the list.
struct Entry {
    int32_t number;
    std::string host;
};

constexpr size_t kMaxLine = 79;

// White space as "%d %s" skips it.
inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether `line` (its line end removed) names a partition; its entry when
// it does.
inline bool parseLine(std::string_view line, Entry& entry) {
    size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    bool negative = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';
    const size_t digits = at;
    uint32_t value = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
        value = value * 10u + static_cast<uint32_t>(line[at] - '0');
    if (at == digits) return false;
    while (at < line.size() && isBlank(line[at])) ++at;
    const size_t host = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    if (at == host) return false;
    entry.number = static_cast<int32_t>(negative ? 0u - value : value);
    entry.host.assign(line.substr(host, at - host));
    return true;
}

// The entries of the list that `in` holds.
inline std::vector<Entry> readList(std::istream& in) {
    std::vector<Entry> entries;
    Entry entry;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxLine) break;
        if (parseLine(line, entry)) entries.push_back(entry);
    }
    return entries;
}

// The entries of the file at `path`; false when it cannot be opened.
inline bool readFile(const std::string& path, std::vector<Entry>& entries) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    entries = readList(in);
    return true;
}

}  // namespace hostnodes

#endif
