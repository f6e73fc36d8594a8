// Paths: the search of a file along PATH, the absolute-path test and the
// existence test of a directory.
#include "host/host_file.h"
#include "tvxutil.h"
#include "tvxutil_env.h"
#include "tvxutil_fail.h"
#include "zol_directory.h"

using tvxutil::fail;
using tvxutil::failInternal;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeAbsolutePath = 0x1B00011B;  // errors only
constexpr uint64_t kProbeCheckDirectory = 0x1B00012A;

constexpr char kPathSeparator = ':';

// The first directory of the list holding the file, as an absolute
// candidate; relative entries never match.
bool findAlongPath(const std::string& list, const std::string& fileName, std::string& found) {
    for (size_t at = 0;;) {
        at = list.find_first_not_of(kPathSeparator, at);
        if (at == std::string::npos) return false;
        const size_t end = list.find(kPathSeparator, at);
        const std::string candidate =
            list.substr(at, end == std::string::npos ? std::string::npos : end - at) + "/" + fileName;
        if (hostPathExists(candidate.c_str()) && TvxUtilities::isAbsolutePath(candidate)) {
            found = candidate;
            return true;
        }
        if (end == std::string::npos) return false;
        at = end + 1;
    }
}

}  // namespace

// Failures go to a local error object: the caller's is never touched.
unsigned TvxUtilities::getAbsolutePath(const std::string& fileName, std::string& absolutePath) {
    TvxError local;
    try {
        std::string list;
        if (!tvxutil::readVariable("PATH", list)) {
            fail(local, 139, kProbeAbsolutePath, 1, Record::Trace, {"PATH"});
            return 1;
        }
        std::string found;
        if (!findAlongPath(list, fileName, found)) return 1;
        absolutePath = found;
        return 0;
    } catch (...) {
        failInternal(local, kProbeAbsolutePath, 2, TvxExceptionCaughtText);
        return 1;
    }
}

bool TvxUtilities::isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

unsigned TvxUtilities::checkDirectory(const std::string& directory) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCheckDirectory, rc);
    if (!ZolClDirectory(directory.c_str()).isExistent()) rc = 1;
    return rc;
}
