// The instance's work folder and the files the distributed command and the
// partition programs share in it.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/host_paths.h"
#include "tvxdist_internal.h"

namespace tvxdist {

namespace {

bool instanceDirectory(std::string& directory) {
    char path[4096];
    if (hostInstancePath(-1, path, sizeof path) != 0) return false;
    directory = path;
    return true;
}

}  // namespace

int32_t ownPartition() {
    int32_t partition = hostPartitionNumber();
    if (partition == HOST_PARTITION_UNSET) {
        hostSetPartitionNumber(HOST_PARTITION_UNSET);
        partition = hostPartitionNumber();
    }
    return partition == -1 ? 0 : partition;
}

bool workFolder(std::string& folder, std::string& failed) {
    std::string directory;
    if (!instanceDirectory(directory)) {
        failed = "tmp";
        return false;
    }
    folder = directory + "/tmp";
    failed = folder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    failed.clear();
    return true;
}

mode_t sharedFileMode() {
    std::string directory;
    struct stat st;
    if (instanceDirectory(directory) && ::stat(directory.c_str(), &st) == 0 && (st.st_mode & S_IRWXG) != 0)
        return 0660;
    return 0600;
}

int createExclusive(const std::string& path) {
    const mode_t mode = sharedFileMode();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // The creation mask must not narrow what the instance's processes share.
    if (fd >= 0) ::fchmod(fd, mode);
    return fd;
}

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace tvxdist
