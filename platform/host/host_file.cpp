// File and path services.
#include "host/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/host_errno.h"

extern "C" {

// Wraps POSIX file calls as host services that report through return codes. Apart from this
// yes-or-no test, they check their arguments first and pass errno through hostint::fromErrno, with
// an I/O error for numbers that the map does not name. The services share no state and are
// independent of each other. hostFileCopy is the one with several stages: it fills a temporary
// file, flushes it, sets the mode and only then renames it over the target.
int32_t hostPathExists(const char* pszPath) {
    struct stat st;
    return pszPath && *pszPath && ::stat(pszPath, &st) == 0 ? 1 : 0;
}

int32_t hostFileInfo(const HostFileInfoRequest* pRequest, HostFileInfo* pInfo) {
    if (!pRequest || !pInfo || !pRequest->pszPath) return HOST_RC_BAD_ARGUMENT;
    struct stat st;
    if (::stat(pRequest->pszPath, &st) != 0) return hostint::fromErrno(errno, HOST_RC_IO_ERROR);
    // Cleared only after stat succeeds, so a failed call leaves the caller's record as it was.
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->size = static_cast<uint64_t>(st.st_size);
    pInfo->modified = static_cast<int64_t>(st.st_mtime);
    pInfo->type = S_ISREG(st.st_mode)   ? HOST_FILE_REGULAR
                  : S_ISDIR(st.st_mode) ? HOST_FILE_DIRECTORY
                                        : HOST_FILE_OTHER;
    pInfo->mode = st.st_mode & 07777;
    // Judged from the mode bits alone, not from the caller's rights: 0444 gives 1, 0644 gives 0.
    pInfo->readOnly = (st.st_mode & 0222) == 0 ? 1 : 0;
    return 0;
}

int32_t hostFileCopy(const char* pszSource, const char* pszTarget) {
    if (!pszSource || !pszTarget || !*pszSource || !*pszTarget) return HOST_RC_BAD_ARGUMENT;
    int in = ::open(pszSource, O_RDONLY | O_CLOEXEC);
    if (in < 0) return hostint::fromErrno(errno, HOST_RC_IO_ERROR);
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return HOST_RC_BAD_ARGUMENT;
    }
    // The temporary name shares the target's directory, because rename cannot cross file systems.
    std::string tmp = std::string(pszTarget) + ".copy." + std::to_string(::getpid());
    // Owner-only until the source's mode is set below, so that others cannot open a half-written
    // copy.
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        // Saved first, because close may overwrite errno.
        int e = errno;
        ::close(in);
        return hostint::fromErrno(e, HOST_RC_IO_ERROR);
    }
    char buf[65536];
    int32_t rc = 0;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            rc = hostint::fromErrno(errno, HOST_RC_IO_ERROR);
            break;
        }
        // write may take fewer bytes than asked; off marks where the next attempt resumes.
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                rc = hostint::fromErrno(errno, HOST_RC_IO_ERROR);
                break;
            }
            off += w;
        }
        // The break above leaves only the inner loop; this one ends the copy.
        if (rc) break;
    }
    ::close(in);
    if (rc == 0 && ::fsync(out) != 0) rc = hostint::fromErrno(errno, HOST_RC_IO_ERROR);
    bool attrs = ::fchmod(out, st.st_mode & 07777) == 0;
    // close can report a late write error, but an earlier failure code is kept.
    if (::close(out) != 0 && rc == 0) rc = hostint::fromErrno(errno, HOST_RC_IO_ERROR);
    if (rc == 0 && ::rename(tmp.c_str(), pszTarget) != 0) rc = hostint::fromErrno(errno, HOST_RC_IO_ERROR);
    if (rc) {
        ::unlink(tmp.c_str());
        return rc;
    }
    return attrs ? 0 : HOST_RC_COPY_NO_ATTRIBUTES;
}

int32_t hostFileDelete(const char* pszPath) {
    if (!pszPath || !*pszPath) return HOST_RC_BAD_ARGUMENT;
    return ::unlink(pszPath) == 0 ? 0 : hostint::fromErrno(errno, HOST_RC_IO_ERROR);
}

int32_t hostDiskInfo(const HostDiskInfoRequest* pRequest, HostDiskInformation* pInfo) {
    if (!pRequest || !pInfo || !pRequest->pszPath) return HOST_RC_BAD_ARGUMENT;
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->version = HOST_INTERFACE_VERSION;
    // Every value starts as not valid, so after a failing statvfs the caller still finds a marked
    // record.
    for (auto& v : pInfo->values) v.status = 1;
    struct statvfs fs;
    if (::statvfs(pRequest->pszPath, &fs) != 0) return hostint::fromErrno(errno, HOST_RC_IO_ERROR);
    // Widened before multiplying to avoid overflow; 262144 blocks of 4096 bytes give 1073741824.
    // Block counts are in units of f_frsize, not f_bsize.
    pInfo->values[0] = {static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize, 0, 0};
    pInfo->values[1] = {static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, 0, 0};
    pInfo->values[2] = {static_cast<uint64_t>(fs.f_bsize), 0, 0};
    pInfo->values[3] = {static_cast<uint64_t>(fs.f_favail), 0, 0};
    return 0;
}

}  // extern "C"
