// getTotalIndexSpace: the disk space of one text index on the process's
// partition, in kilobytes.
//
// The index's files in its partition directory D (the caller's directory
// with its last four characters replaced by the partition number, "%04d")
// are D/<name> with the endings .an .as .ded .dei .did .dii .ini .mdx .mox,
// and the engine's part files D/<name>/<part>/hvk.<ext>. The engine writes a
// part file as a chunked file: a directory of chunks named by four hex
// digits "0000", "0001", ... without gaps, read as one byte stream; a plain
// file at that path counts as itself. Each file adds its bytes / 1024,
// rounded down.
#include <cstdio>
#include <string>

#include "host/host_file.h"
#include "host/host_format.h"
#include "host/host_paths.h"
#include "host/host_trace.h"
#include "tvxutil.h"

namespace {

constexpr uint64_t kProbeIndexSpace = 0x1B000484;
constexpr uint32_t kChunkMax = 0xffff;

constexpr const char* kEndings[] = {
    ".an",
    ".as",
    ".ded",
    ".dei",
    ".did",
    ".dii",
    ".ini",
    ".mdx",
    ".mox",
    "/Fullmain/hvk.KEY",
    "/Fullmain/hvk.LEY",
    "/Fullmain/hvk.POS",
    "/Fullmain/hvk.QOS",
    "/Fullsupp/hvk.KEY",
    "/Fullsupp/hvk.LEY",
    "/Fullsupp/hvk.POS",
    "/Fullsupp/hvk.QOS",
    "/Itemmain/hvk.MEY",
    "/Itemmain/hvk.ROS",
    "/Itemsupp/hvk.MEY",
    "/Itemsupp/hvk.ROS",
};
static_assert(sizeof kEndings / sizeof kEndings[0] == 21);

bool fileInfo(const std::string& path, HostFileInfo& info) {
    const HostFileInfoRequest request{HOST_INTERFACE_VERSION, 0, path.c_str()};
    return hostFileInfo(&request, &info) == 0;
}

// The bytes of a plain file or of the chunks of a chunked file; false when
// there is neither.
bool fileBytes(const std::string& path, uint64_t& bytes) {
    HostFileInfo info{};
    if (!fileInfo(path, info)) return false;
    bytes = 0;
    if (info.type != HOST_FILE_DIRECTORY) {
        bytes = info.size;
        return true;
    }
    for (uint32_t chunk = 0; chunk <= kChunkMax; ++chunk) {
        char name[8];
        std::snprintf(name, sizeof name, "/%04x", chunk);
        HostFileInfo part{};
        if (!fileInfo(path + name, part) || part.type != HOST_FILE_REGULAR) break;
        bytes += part.size;
    }
    return true;
}

void traceTotal(const std::string& indexName, int64_t total) {
    if (hostTraceMask() == 0) return;
    static const char kLabel[] = "index space (KB)";
    hostTraceData(kProbeIndexSpace, 1, 2, sizeof kLabel - 1, kLabel, indexName.size(), indexName.data());
    hostTraceData(kProbeIndexSpace, 2, 1, sizeof total, &total, 0, nullptr);
}

}  // namespace

unsigned TvxUtilities::getTotalIndexSpace(std::string indexName, std::string directory, int64_t* total,
                                          TvxError&) {
    if (total == nullptr || directory.size() < 4) return 0;
    int32_t partition = hostPartitionNumber();
    if (partition == HOST_PARTITION_UNSET) {
        hostSetPartitionNumber(HOST_PARTITION_UNSET);
        partition = hostPartitionNumber();
    }
    char digits[5];
    hostSnprintf(digits, sizeof digits, "%04d", partition < 1 ? 0 : partition);
    directory.replace(directory.size() - 4, 4, digits);

    for (const char* ending : kEndings) {
        uint64_t bytes = 0;
        if (!fileBytes(directory + "/" + indexName + ending, bytes)) continue;
        *total += static_cast<int64_t>(bytes / 1024);
        traceTotal(indexName, *total);
    }
    return 0;
}
