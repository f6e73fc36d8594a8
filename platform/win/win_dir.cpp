// Directory services on POSIX.
#include "win/win_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "win/win_file.h"

// Owns the directory stream, whose read position is the search's progress. Released by
// winFindClose.
struct WinFindHandle {
    DIR* dir;
    std::string pattern;  // empty: every entry
};

namespace {

// Fills the record from the next matching entry that still exists.
int nextEntry(WinFindHandle* h, WinFindData* data) {
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so errno must be zero beforehand to tell the two apart.
        errno = 0;
        dirent* e = readdir(h->dir);
        if (e == nullptr) return errno != 0 ? errno : WIN_FIND_END;
        // Without flags, a wildcard also matches a leading dot: "*rc" finds ".bashrc". Case
        // counts.
        if (!h->pattern.empty() && fnmatch(h->pattern.c_str(), e->d_name, 0) != 0) continue;
        size_t n = std::strlen(e->d_name);
        // The name and its NUL must fit szName: 255 bytes fit, a longer name is passed over.
        if (n >= sizeof data->szName) continue;
        struct statx stx {};
        if (statx(dirfd(h->dir), e->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
            continue;  // gone since it was listed
        bool link = S_ISLNK(stx.stx_mode);
        struct stat target {};
        // This call follows the link; a dangling one fails here and counts as no directory.
        bool targetIsDir =
            link && fstatat(dirfd(h->dir), e->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        data->ulAttributes = winAttributesOf(stx.stx_mode, link, targetIsDir, e->d_name);
        data->ullSize = stx.stx_size;
        // The birth time is valid only when the file system set its mask bit; the last status
        // change stands in for it otherwise.
        data->llCreation = (stx.stx_mask & STATX_BTIME) != 0 ? stx.stx_btime.tv_sec : stx.stx_ctime.tv_sec;
        data->llLastAccess = stx.stx_atime.tv_sec;
        data->llLastModification = stx.stx_mtime.tv_sec;
        std::memcpy(data->szName, e->d_name, n + 1);
        return 0;
    }
}

}  // namespace

extern "C" int winCreateDirectory(const char* pszName) {
    if (pszName == nullptr || *pszName == '\0') return ENOENT;
    // The process umask may take further bits off 0755.
    return mkdir(pszName, 0755) == 0 ? 0 : errno;
}

extern "C" int winRemoveDirectory(const char* pszName) {
    if (pszName == nullptr || *pszName == '\0') return ENOENT;
    return rmdir(pszName) == 0 ? 0 : errno;
}

extern "C" int winSetCurrentDirectory(const char* pszName) {
    if (pszName == nullptr || *pszName == '\0') return ENOENT;
    return chdir(pszName) == 0 ? 0 : errno;
}

extern "C" size_t winGetCurrentDirectory(char* pszBuffer, size_t ulSize) {
    if (pszBuffer == nullptr || ulSize == 0 || getcwd(pszBuffer, ulSize) == nullptr) return 0;
    return std::strlen(pszBuffer);
}

extern "C" WinFindHandle* winFindFirstFile(const char* pszPattern, WinFindData* pData, int* pErr) {
    int ignored = 0;
    int& err = pErr != nullptr ? *pErr : ignored;
    if (pszPattern == nullptr || pData == nullptr) {
        err = EINVAL;
        return nullptr;
    }
    const char* slash = std::strrchr(pszPattern, '/');
    // "a/b/x*" searches "a/b", "/x*" searches "/", and "x*" searches ".".
    std::string dir = slash == nullptr ? "." : slash == pszPattern ? "/" : std::string(pszPattern, slash);
    std::string pattern = slash == nullptr ? pszPattern : slash + 1;
    // Matched literally, "*.*" would demand a dot and miss "Makefile". A name ending in '/' leaves
    // the pattern empty too and so lists everything.
    if (pattern == "*" || pattern == "*.*") pattern.clear();

    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        err = errno;
        return nullptr;
    }
    // From here the handle owns the stream, so later failures go through winFindClose.
    auto* h = new (std::nothrow) WinFindHandle{d, pattern};
    if (h == nullptr) {
        closedir(d);
        err = ENOMEM;
        return nullptr;
    }
    // The first entry is read at once, so a handle is returned only together with a filled record.
    int rc = nextEntry(h, pData);
    if (rc != 0) {
        winFindClose(h);
        // WIN_FIND_END is no errno value, so a search without a match is turned into ENOENT.
        err = rc == WIN_FIND_END ? ENOENT : rc;
        return nullptr;
    }
    err = 0;
    return h;
}

extern "C" int winFindNextFile(WinFindHandle* hFind, WinFindData* pData) {
    if (hFind == nullptr || pData == nullptr) return EINVAL;
    // A nonzero result leaves the record as it was and the handle open; the caller still has to
    // close it.
    return nextEntry(hFind, pData);
}

extern "C" void winFindClose(WinFindHandle* hFind) {
    if (hFind == nullptr) return;
    closedir(hFind->dir);
    delete hFind;
}
