// File services on POSIX. A copy is written into a temporary file beside
// its target, flushed and renamed over it, so the old target survives any
// failure halfway.
#include "win/win_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Null means the real sleep. Atomic, so that it can be swapped while other threads call winSleep.
std::atomic<void (*)(uint32_t)> g_sleep{nullptr};
// Asked at the start of a copy, move or remove; null means no hook.
std::atomic<int (*)(WinFileOperation, const char*)> g_fault{nullptr};

// A file counts as read-only when none of these three bits is set.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The pointer is loaded once, so the hook tested is the hook called. A nonzero answer becomes the
// operation's result before any file is touched.
int injected(WinFileOperation op, const char* name) {
    auto* hook = g_fault.load(std::memory_order_acquire);
    return hook != nullptr ? hook(op, name) : 0;
}

// The last component of a name, trailing separators ignored.
std::string baseNameOf(const char* name) {
    // "/a/b//" gives "b"; "/" keeps its one separator and gives an empty name.
    std::string s(name);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string directoryOf(const char* name) {
    std::string s(name);
    size_t slash = s.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return s.substr(0, slash);
}

int copyData(int in, int out) {
    for (;;) {
        // With null offsets the call advances both file positions, so the plain loop below would
        // carry on where this one stopped.
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return 0;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These errors mean that this pair of files cannot be copied inside the kernel; others,
        // such as a full disk, are final.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
        break;  // fall back to plain reads and writes
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take fewer bytes than offered, so the rest is offered again from done on.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += w;
        }
    }
}

// A copy's temporary file: this, at most the first kCopyLeaf bytes of the
// target's name (which may already be as long as the file system allows),
// and a unique tail.
constexpr char kCopyPrefix[] = ".zolcopy.";
// The longest name is 9 bytes of prefix, 200 of leaf and 7 of tail, 216 in all, which stays under
// the usual limit of 255.
constexpr size_t kCopyLeaf = 200;

// Copies the source into a new temporary file in the target's directory;
// on success its name is in tmpName.
int copyToTemporary(const char* source, const char* target, std::string& tmpName) {
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? static_cast<int>(EISDIR) : (errno != 0 ? errno : EINVAL);
        close(in);
        return err;
    }
    std::string dir = directoryOf(target);
    // Named after the target, so that a copy cut short by a kill tells whose
    // it was.
    const char* slash = std::strrchr(target, '/');
    const std::string leaf = std::string(slash != nullptr ? slash + 1 : target).substr(0, kCopyLeaf);
    // Staying in the target's directory keeps the later rename within one file system. mkostemp
    // replaces the X's in this string, which then is the real name.
    tmpName = dir + (dir == "/" ? "" : "/") + kCopyPrefix + leaf + ".XXXXXX";
    int out = mkostemp(tmpName.data(), O_CLOEXEC);
    if (out < 0) {
        int err = errno;
        close(in);
        return err;
    }
    int err = copyData(in, out);
    // mkostemp creates the file for its owner alone, so the source's permission bits are put on
    // explicitly.
    if (err == 0 && fchmod(out, st.st_mode & 07777) != 0) err = errno;
    if (err == 0) {
        // Set after the data is written, as writing would move the modification time again.
        timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(out, times) != 0) err = errno;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (err == 0 && fsync(out) != 0) err = errno;
    // close can report a late write error; an earlier error is kept in preference to it.
    if (close(out) != 0 && err == 0) err = errno;
    close(in);
    if (err != 0) unlink(tmpName.c_str());
    return err;
}

// An existing target gives EEXIST and stays untouched.
int renameNoReplace(const char* source, const char* target) {
    if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    // A file system without the flag: a hard link cannot replace either.
    struct stat st {};
    if (lstat(source, &st) != 0) return errno;
    // Directories cannot be hard-linked, so the first error is handed back.
    if (S_ISDIR(st.st_mode)) return err;
    if (link(source, target) != 0) return errno;
    // Both names now lead to the same file. If the old one cannot go, the new one is taken back
    // and the source stays as it was.
    if (unlink(source) != 0) {
        err = errno;
        unlink(target);
        return err;
    }
    return 0;
}

}  // namespace

extern "C" uint32_t winAttributesOf(uint32_t ulMode, int bLink, int bTargetIsDirectory,
                                    const char* pszBaseName) {
    uint32_t attributes = 0;
    mode_t mode = static_cast<mode_t>(ulMode);
    if (bLink) attributes |= WIN_FILE_ATTRIBUTE_REPARSE_POINT;
    // A link counts as a directory when its target is one; its own mode says nothing about that.
    if (bLink ? bTargetIsDirectory : S_ISDIR(mode)) attributes |= WIN_FILE_ATTRIBUTE_DIRECTORY;
    // A link's own permission bits carry no meaning on Linux, so a link is not reported as
    // read-only.
    if (!bLink && (mode & kWriteBits) == 0) attributes |= WIN_FILE_ATTRIBUTE_READONLY;
    if (pszBaseName != nullptr && pszBaseName[0] == '.' && std::strcmp(pszBaseName, ".") != 0 &&
        std::strcmp(pszBaseName, "..") != 0)
        attributes |= WIN_FILE_ATTRIBUTE_HIDDEN;
    // NORMAL stands in when no other bit applies: a plain file "x" with mode 0644 gets it, while
    // ".x" with mode 0444 gets READONLY and HIDDEN.
    return attributes != 0 ? attributes : static_cast<uint32_t>(WIN_FILE_ATTRIBUTE_NORMAL);
}

extern "C" uint32_t winGetFileAttributes(const char* pszName) {
    if (pszName == nullptr || *pszName == '\0') return WIN_INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    // Looks at the link itself, so a dangling link still has attributes; the second stat below
    // just finds out what it leads to.
    if (lstat(pszName, &st) != 0) return WIN_INVALID_FILE_ATTRIBUTES;
    bool link = S_ISLNK(st.st_mode);
    struct stat target {};
    bool targetIsDir = link && stat(pszName, &target) == 0 && S_ISDIR(target.st_mode);
    return winAttributesOf(st.st_mode, link, targetIsDir, baseNameOf(pszName).c_str());
}

extern "C" int winAccess(const char* pszName, int iMode) {
    if (pszName == nullptr || *pszName == '\0') return ENOENT;
    struct stat st {};
    if (stat(pszName, &st) != 0) return errno;
    // Bit 2 asks for writing and is judged by the file's mode bits, not by the caller's identity.
    // For other modes, existence is enough.
    if ((iMode & 2) != 0 && (st.st_mode & kWriteBits) == 0) return EACCES;
    return 0;
}

extern "C" int winSetReadOnly(const char* pszName, int bReadOnly) {
    struct stat st {};
    if (pszName == nullptr || stat(pszName, &st) != 0) return pszName == nullptr ? EINVAL : errno;
    mode_t mode = st.st_mode & 07777;
    // Setting read-only turns 0644 into 0444; clearing it gives write permission back to the owner
    // alone, so 0444 becomes 0644 and 0400 becomes 0600.
    mode = bReadOnly ? (mode & ~kWriteBits) : (mode | S_IRUSR | S_IWUSR);
    return chmod(pszName, mode) == 0 ? 0 : errno;
}

extern "C" int winCopyFile(const char* pszSource, const char* pszTarget) {
    if (pszSource == nullptr || pszTarget == nullptr || *pszSource == '\0' || *pszTarget == '\0')
        return EINVAL;
    if (int err = injected(WIN_FILE_OP_COPY, pszSource)) return err;
    struct stat st {};
    if (stat(pszTarget, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        // rename needs write permission on the directory, not on the file it replaces, so a
        // read-only target has to be refused here.
        if ((st.st_mode & kWriteBits) == 0) return EACCES;
    }
    std::string tmp;
    // On failure copyToTemporary has removed its own file; after success the temporary belongs to
    // this function.
    if (int err = copyToTemporary(pszSource, pszTarget, tmp)) return err;
    if (rename(tmp.c_str(), pszTarget) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        return err;
    }
    return 0;
}

extern "C" int winIsCopyTemporary(const char* pszEntryName, const char* pszTargetPrefix) {
    if (pszEntryName == nullptr || pszTargetPrefix == nullptr) return 0;
    const std::string_view name(pszEntryName);
    // Cut as the leaf was when the temporary was named, or a longer target name would not match
    // its own temporary.
    const std::string_view prefix = std::string_view(pszTargetPrefix).substr(0, kCopyLeaf);
    const std::string_view head(kCopyPrefix);
    // At least one byte must follow the prefix. ".zolcopy.report.txt.a1B2c3" matches "report"; an
    // empty prefix matches the temporaries of all targets.
    return name.size() > head.size() + prefix.size() && name.substr(0, head.size()) == head &&
                   name.substr(head.size(), prefix.size()) == prefix
               ? 1
               : 0;
}

extern "C" int winMoveFile(const char* pszSource, const char* pszTarget) {
    if (pszSource == nullptr || pszTarget == nullptr || *pszSource == '\0' || *pszTarget == '\0')
        return EINVAL;
    if (int err = injected(WIN_FILE_OP_MOVE, pszSource)) return err;
    int err = renameNoReplace(pszSource, pszTarget);
    // Success and all other errors end here; only a move to another file system goes on to copy
    // and delete.
    if (err != EXDEV) return err;
    struct stat st {};
    if (lstat(pszSource, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EXDEV;
    std::string tmp;
    if ((err = copyToTemporary(pszSource, pszTarget, tmp)) != 0) return err;
    // The target may have appeared while the data was being copied, so this rename must not
    // replace either.
    if ((err = renameNoReplace(tmp.c_str(), pszTarget)) != 0) {
        unlink(tmp.c_str());
        return err;
    }
    if (unlink(pszSource) != 0) {
        err = errno;
        // The source could not be removed, so the new copy goes, lest the file exist in both
        // places.
        unlink(pszTarget);
        return err;
    }
    return 0;
}

extern "C" int winRemoveFile(const char* pszName) {
    if (pszName == nullptr || *pszName == '\0') return ENOENT;
    if (int err = injected(WIN_FILE_OP_REMOVE, pszName)) return err;
    struct stat st {};
    if (lstat(pszName, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // unlink ignores the file's own permissions, so the read-only rule is enforced here. Links and
    // other special files are exempt.
    if (S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0) return EACCES;
    return unlink(pszName) == 0 ? 0 : errno;
}

extern "C" int winGetFileStatus(const char* pszName, WinFileStatus* pStatus) {
    if (pszName == nullptr || *pszName == '\0' || pStatus == nullptr) return EINVAL;
    struct statx stx {};
    // No flags, so a link is followed and the record describes its target, unlike in
    // winGetFileAttributes.
    if (statx(AT_FDCWD, pszName, 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) return errno;
    pStatus->ullSize = stx.stx_size;
    // Linux keeps no creation time in stat: the birth time where the file
    // system records it, else the time of the last status change.
    pStatus->llCreation = (stx.stx_mask & STATX_BTIME) != 0 ? stx.stx_btime.tv_sec : stx.stx_ctime.tv_sec;
    pStatus->llLastAccess = stx.stx_atime.tv_sec;
    pStatus->llLastModification = stx.stx_mtime.tv_sec;
    return 0;
}

extern "C" void winSleep(uint32_t ulMilliseconds) {
    if (auto* fake = g_sleep.load(std::memory_order_acquire)) {
        fake(ulMilliseconds);
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns; the remainder keeps the nanoseconds below one second,
    // as nanosleep requires.
    timespec ts{static_cast<time_t>(ulMilliseconds / 1000),
                static_cast<long>(ulMilliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in ts, so the next round sleeps just the
    // remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Null restores the real sleep. The release store pairs with the acquire load in winSleep, so what
// the caller set up beforehand is visible to the function.
extern "C" void winSetSleepFunction(void (*pfu)(uint32_t)) { g_sleep.store(pfu, std::memory_order_release); }

extern "C" void winSetFileFaultHook(int (*pfu)(WinFileOperation, const char*)) {
    g_fault.store(pfu, std::memory_order_release);
}
