// Named kernel objects in a per-instance directory of POSIX shared memory.
#include "win/win_namespace.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "win/win_handle.h"
#include "win/win_svchandle.h"
#include "win/win_user.h"
#include "win/win_wait.h"

namespace tvxwin {

namespace {

constexpr uint32_t kMagic = 0x4B585654;  // "TVXK"
constexpr uint16_t kVersion = 1;
constexpr const char* kRoot = "/dev/shm";
constexpr size_t kMaxLeaf = 200;  // escaped names longer than this are hashed
constexpr size_t kMaxName = 32767;
constexpr uint32_t kPage = 4096;

// Tries of a create or open whose namespace directory or lock file another
// process removed meanwhile: each try follows such a removal.
constexpr int kLockTries = 64;

uint32_t lastErrno() { return winErrorFromErrno(errno); }

std::string accountOf(uid_t uid) {
    char text[300];
    winAccountText(uid, text, sizeof text);
    return text;
}

// Whether the namespace's files may belong to uid: root's, this process's
// account's and, for a process of another account (root's), the instance
// owner's (the OWNER of the instance's configuration).
bool trustedOwner(uid_t uid) {
    if (uid == 0 || uid == geteuid()) return true;
    const char* instance = getenv("XDQINSTANCE");
    if (instance == nullptr || *instance == '\0') return false;
    const std::optional<std::string> owner = svc::instanceOwner(instance);
    if (!owner) return false;
    char buffer[1024];
    passwd entry{};
    passwd* found = nullptr;
    return getpwnam_r(owner->c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
           found->pw_uid == uid;
}

// Whether a file of the namespace (its directory, lock file or an object)
// may be used: what another account owns or may write could hand this
// process objects of that account's making, or take the namespace's lock
// for good. Group write is the instance group's (02770).
bool trusted(const struct stat& st, bool directory) {
    return (directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) && (st.st_mode & S_IWOTH) == 0 &&
           trustedOwner(st.st_uid);
}

// Why a file of the namespace may not be used, empty when it may.
std::string distrust(const struct stat& st, bool directory, const std::string& what) {
    if (trusted(st, directory)) return std::string();
    const std::string owner = accountOf(st.st_uid);
    if (S_ISLNK(st.st_mode)) return what + " is a symbolic link of " + owner + ".";
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return what + " is not a " + (directory ? "folder" : "file") + "; it belongs to " + owner + ".";
    if (!trustedOwner(st.st_uid))
        return what + " belongs to " + owner + ", not to the instance's account or root.";
    if ((st.st_mode & S_IWOTH) != 0) {
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return what + " of " + owner + " may be written by every account (mode " + mode + ").";
    }
    return std::string();
}

std::string folderText(const std::string& dir) {
    return "The folder " + dir + " of the instance's named objects";
}

std::string fileText(const std::string& dir, const char* leaf) {
    return "The file " + dir + "/" + leaf + " of the instance's named objects";
}

// The flock op on fd, waiting while other processes hold a conflicting
// lock: in the kernel, or, in a process with a cancel test, in short sleeps
// between tries until the test answers (ERROR_CANCELLED). 0 or the error.
uint32_t takeFlock(int fd, int op) {
    const WinCancelTest test = winGetCancelTest();
    if (test == nullptr) {
        while (flock(fd, op) != 0)
            if (errno != EINTR) return lastErrno();
        return 0;
    }
    long pauseNs = 20000;
    for (;;) {
        if (flock(fd, op | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return lastErrno();
        if (test() != 0) return ERROR_CANCELLED;
        timespec ts{0, pauseNs};
        nanosleep(&ts, nullptr);
        if (pauseNs < 5000000) pauseNs *= 2;
    }
}

// Injective: the characters kept as they are never include '%'.
std::string escape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// FNV-1a, 128 bits. A long name's file also stores the full name, which every
// open compares, so a collision fails instead of joining two objects.
std::string hash128(const std::string& s) {
    unsigned __int128 h =
        (static_cast<unsigned __int128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
    const unsigned __int128 prime = (static_cast<unsigned __int128>(1) << 88) | 0x13B;
    for (unsigned char c : s) {
        h ^= c;
        h *= prime;
    }
    static const char* hex = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 31; i >= 0; --i) {
        out[static_cast<size_t>(i)] = hex[static_cast<unsigned>(h & 15)];
        h >>= 4;
    }
    return out;
}

// The name inside the namespace: the session prefixes select the namespace
// and are not part of the name.
bool objectName(const char* name, std::string* out) {
    if (!name) return false;
    std::string s(name);
    if (s.rfind("Global\\", 0) == 0)
        s.erase(0, 7);
    else if (s.rfind("Local\\", 0) == 0)
        s.erase(0, 6);
    if (s.empty() || s.size() > kMaxName) return false;
    *out = std::move(s);
    return true;
}

std::string leafOf(const std::string& objName) {
    std::string e = escape(objName);
    if (e.size() <= kMaxLeaf) return "n-" + e;
    return "h-" + hash128(e);
}

std::mutex& internLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::unordered_map<std::string, std::weak_ptr<NamedEntry>>& interned() {
    static auto* m = new std::unordered_map<std::string, std::weak_ptr<NamedEntry>>;
    return *m;
}

thread_local int t_lockDepth = 0;

// The files of released objects that this process still holds because their
// header stays mapped (a robust mutex a thread of this process owns): the
// mapping keeps the file's lock, so its descriptor is kept with it, for the
// release at the process's end.
struct KeptFile {
    int fd;
    std::string dir;
    std::string leaf;
    dev_t dev;
    ino_t ino;
};
std::vector<KeptFile>& keptFiles() {
    static auto* v = new std::vector<KeptFile>;
    return *v;
}

// Whether this process holds an object in the namespace directory dir.
bool holdsObjectsIn(const std::string& dir) {
    const std::string prefix = dir + "/";
    std::lock_guard<std::mutex> g(internLock());
    for (const auto& [key, weak] : interned())
        if (key.compare(0, prefix.size(), prefix) == 0 && !weak.expired()) return true;
    return false;
}

// The namespace directories this process made (path, device, inode), which
// go with their last object, and those it has looked through for objects
// nobody holds. Guarded by dirLock().
struct DirId {
    dev_t dev;
    ino_t ino;
};
std::mutex& dirLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::unordered_map<std::string, DirId>& madeDirs() {
    static auto* m = new std::unordered_map<std::string, DirId>;
    return *m;
}
std::unordered_set<std::string>& lookedDirs() {
    static auto* s = new std::unordered_set<std::string>;
    return *s;
}

// Removes the object file leaf when nobody holds it. Called with the
// namespace locked, so no object is half made or half released.
void removeUnlessHeld(int dirfd, const char* leaf) {
    const int fd = openat(dirfd, leaf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;  // gone, or another account's
    struct stat st {};
    if (fstat(fd, &st) == 0 && trusted(st, false) && flock(fd, LOCK_EX | LOCK_NB) == 0)
        unlinkat(dirfd, leaf, 0);
    close(fd);
}

// Removes the object file leaf while it is still the file (dev, ino) and
// lockFd (the file opened here when -1) gets the exclusive lock, so that no
// one else holds it; false when there is no such file to open.
bool unlinkIfSoleHolder(int dirfd, const std::string& leaf, int lockFd, dev_t dev, ino_t ino) {
    const int f = openat(dirfd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (f < 0) return false;
    struct stat st {};
    if (fstat(f, &st) == 0 && st.st_dev == dev && st.st_ino == ino &&
        flock(lockFd >= 0 ? lockFd : f, LOCK_EX | LOCK_NB) == 0)
        unlinkat(dirfd, leaf.c_str(), 0);
    close(f);
    return true;
}

// Calls visit with each name in the directory but "." and ".." until it
// answers false; false when the directory cannot be read.
template <class Visit>
bool eachName(int dirfd, Visit visit) {
    // A description of its own: a dup would share (and move) the offset.
    const int scan = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scan < 0) return false;
    DIR* d = fdopendir(scan);
    if (d == nullptr) {
        close(scan);
        return false;
    }
    while (const dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (!visit(e->d_name)) break;
    }
    closedir(d);
    return true;
}

// The object files of a namespace directory ("n-" and "h-" names).
std::vector<std::string> objectLeaves(int dirfd) {
    std::vector<std::string> leaves;
    eachName(dirfd, [&](const char* name) {
        if ((name[0] == 'n' || name[0] == 'h') && name[1] == '-') leaves.push_back(name);
        return true;
    });
    return leaves;
}

// Whether the directory holds nothing but its lock file.
bool holdsOnlyTheLock(int dirfd) {
    bool only = true;
    return eachName(dirfd, [&](const char* name) { return only = strcmp(name, ".lock") == 0; }) && only;
}

// The namespace directory open and its lock file locked exclusively. A
// thread that already holds the lock (a release run from inside a create)
// does not lock again.
class NsLock {
public:
    NsLock(const std::string& dir, bool create) : dir_(dir) {
        if (dir.empty()) {
            error_ = ERROR_PATH_NOT_FOUND;
            return;
        }
        // A directory that its maker removed with its last object, while this
        // process waited for its lock or was about to make its lock file, is
        // made (or looked for) again, a bounded number of times.
        for (int tries = 1; !acquire(create); ++tries) {
            if (lockfd_ >= 0) close(lockfd_);
            if (dirfd_ >= 0) close(dirfd_);
            lockfd_ = dirfd_ = -1;
            if (error_ == 0 && tries >= kLockTries) error_ = ERROR_PATH_NOT_FOUND;
            if (error_ != 0) return;
        }
    }
    ~NsLock() {
        if (locked_ || nested_) --t_lockDepth;
        if (lockfd_ >= 0) close(lockfd_);  // drops the flock
        if (dirfd_ >= 0) close(dirfd_);
    }
    NsLock(const NsLock&) = delete;
    NsLock& operator=(const NsLock&) = delete;
    uint32_t error() const { return error_; }
    int dirfd() const { return dirfd_; }

    // Once per process and directory: the objects there that nobody holds
    // (their last holder ended without letting go) are removed.
    void lookOnce() {
        if (error_ != 0 || nested_) return;
        {
            std::lock_guard<std::mutex> g(dirLock());
            if (!lookedDirs().insert(dir_).second) return;
        }
        for (const std::string& leaf : objectLeaves(dirfd_)) removeUnlessHeld(dirfd_, leaf.c_str());
    }

    // A directory this process made goes once this process holds nothing
    // more in it (or ends) and nobody holds any object left in it: what
    // ended processes left there goes first, then the lock file, while it
    // is still locked.
    void removeIfMadeAndUnused(bool ending) {
        if (error_ != 0 || !locked_) return;
        {
            // Most directories were made by others: no stat for those.
            std::lock_guard<std::mutex> g(dirLock());
            auto it = madeDirs().find(dir_);
            if (it == madeDirs().end()) return;
            struct stat st {};
            if (fstat(dirfd_, &st) != 0 || it->second.dev != st.st_dev || it->second.ino != st.st_ino) return;
        }
        if (!ending && holdsObjectsIn(dir_)) return;
        removeIfUnused();
    }

    // Removes the objects nobody holds and then, when nothing is left, the
    // lock file (while it is still locked) and the directory; false when
    // something in it is still held.
    bool removeIfUnused() {
        if (error_ != 0 || !locked_) return false;
        for (const std::string& leaf : objectLeaves(dirfd_)) removeUnlessHeld(dirfd_, leaf.c_str());
        if (!holdsOnlyTheLock(dirfd_)) return false;
        {
            std::lock_guard<std::mutex> g(dirLock());
            madeDirs().erase(dir_);
            lookedDirs().erase(dir_);
        }
        unlinkat(dirfd_, ".lock", 0);
        rmdir(dir_.c_str());  // a lock file made meanwhile keeps it
        return true;
    }

private:
    // One attempt; false to try again (error_ set: give up).
    bool acquire(bool create) {
        bool made = false;
        if (create) {
            if (mkdir(dir_.c_str(), 02770) == 0) {
                chmod(dir_.c_str(), 02770);  // the umask must not narrow the instance group's access
                made = true;
            } else if (errno != EEXIST) {
                error_ = lastErrno();
                return false;
            }
        }
        dirfd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirfd_ < 0) {
            if (errno == ENOENT && create) return false;  // removed since the mkdir found it
            // A symbolic link or a file in the directory's place.
            error_ = errno == ENOENT                      ? ERROR_FILE_NOT_FOUND
                     : errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED
                                                          : lastErrno();
            return false;
        }
        struct stat st {};
        if (fstat(dirfd_, &st) != 0) {
            error_ = lastErrno();
            return false;
        }
        if (!trusted(st, true)) {
            error_ = ERROR_ACCESS_DENIED;
            return false;
        }
        if (made) {
            std::lock_guard<std::mutex> g(dirLock());
            madeDirs()[dir_] = DirId{st.st_dev, st.st_ino};
            lookedDirs().erase(dir_);
        }
        if (t_lockDepth > 0) {
            ++t_lockDepth;
            nested_ = true;
            return true;
        }
        lockfd_ = openat(dirfd_, ".lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
        if (lockfd_ < 0 && errno == EACCES)
            lockfd_ = openat(dirfd_, ".lock", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (lockfd_ < 0) {
            // Gone with the directory, or never made: a directory of ours
            // that this account may not write in is no namespace for it.
            if (errno == ENOENT && (fstat(dirfd_, &st) != 0 || st.st_nlink == 0)) return false;
            error_ = errno == ENOENT ? ERROR_ACCESS_DENIED : lastErrno();
            return false;
        }
        struct stat lockSt {};
        if (fstat(lockfd_, &lockSt) != 0 || !trusted(lockSt, false)) {
            error_ = ERROR_ACCESS_DENIED;
            return false;
        }
        if ((error_ = takeFlock(lockfd_, LOCK_EX)) != 0) return false;
        if (fstat(lockfd_, &lockSt) != 0 || lockSt.st_nlink == 0 || fstat(dirfd_, &st) != 0 ||
            st.st_nlink == 0)
            return false;  // its remover held the lock
        ++t_lockDepth;
        locked_ = true;
        return true;
    }

    std::string dir_;
    int dirfd_ = -1;
    int lockfd_ = -1;
    bool locked_ = false;
    bool nested_ = false;
    uint32_t error_ = 0;
};

}  // namespace

struct NamespaceAccess {
    // Maps the header of an object file whose shared flock this process
    // holds, checks it and builds the entry. Takes ownership of fd.
    static NamedResult attach(int fd, bool writable, NamedType type, const std::string& objName,
                              const std::string& dir, const std::string& leaf) {
        NamedResult r;
        auto fail = [&](uint32_t code) {
            if (fd >= 0) close(fd);
            r.error = code;
            return r;
        };
        struct stat st {};
        if (fstat(fd, &st) != 0) return fail(lastErrno());
        if (st.st_size < static_cast<off_t>(kPage)) return fail(ERROR_INVALID_HANDLE);
        const int prot = writable ? PROT_READ | PROT_WRITE : PROT_READ;
        void* head = mmap(nullptr, kPage, PROT_READ, MAP_SHARED, fd, 0);
        if (head == MAP_FAILED) return fail(lastErrno());
        EntryHeader h;
        memcpy(&h, head, sizeof h);
        munmap(head, kPage);
        if (h.magic != kMagic || h.version != kVersion || h.ready != 1 || h.headerSize < kPage ||
            h.headerSize % kPage != 0 || static_cast<off_t>(h.headerSize) > st.st_size ||
            h.nameOffset < kTextOffset || static_cast<uint64_t>(h.nameOffset) + h.nameLength > h.headerSize ||
            static_cast<uint64_t>(h.extraOffset) + h.extraLength > h.headerSize)
            return fail(ERROR_INVALID_HANDLE);
        void* base = mmap(nullptr, h.headerSize, prot, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) return fail(lastErrno());
        const char* storedName = static_cast<const char*>(base) + h.nameOffset;
        if (h.nameLength != objName.size() || memcmp(storedName, objName.data(), objName.size()) != 0) {
            munmap(base, h.headerSize);
            return fail(ERROR_INVALID_NAME);  // two long names with one hash
        }
        if (h.type != static_cast<uint16_t>(type)) {
            munmap(base, h.headerSize);
            return fail(ERROR_INVALID_HANDLE);
        }
        std::shared_ptr<NamedEntry> e(new (std::nothrow) NamedEntry);
        if (!e) {
            munmap(base, h.headerSize);
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        e->type_ = type;
        e->name_ = objName;
        e->dirPath_ = dir;
        e->leaf_ = leaf;
        e->fd_ = fd;
        e->dev_ = st.st_dev;
        e->ino_ = st.st_ino;
        e->base_ = base;
        e->baseSize_ = h.headerSize;
        e->writable_ = writable;
        r.entry = std::move(e);
        return r;
    }

    static NamedResult fromIntern(const std::string& key, NamedType type, bool needWrite) {
        NamedResult r;
        std::lock_guard<std::mutex> g(internLock());
        auto it = interned().find(key);
        if (it == interned().end()) return r;
        auto e = it->second.lock();
        if (!e) return r;
        if (e->type() != type) {
            r.error = ERROR_INVALID_HANDLE;
            return r;
        }
        if (needWrite && !e->writable()) {
            r.error = ERROR_ACCESS_DENIED;
            return r;
        }
        r.entry = std::move(e);
        r.existed = true;
        return r;
    }

    static void intern(const std::string& key, const std::shared_ptr<NamedEntry>& e) {
        std::lock_guard<std::mutex> g(internLock());
        interned()[key] = e;
        // A process that ends lets go of what it holds, as its handles close:
        // objects nobody else holds go with it. Once per process (a child
        // forked from this one registers its own).
        static pid_t registered = 0;
        if (registered != getpid()) {
            registered = exitingProcess() = getpid();
            atexit(releaseAllAtExit);
        }
    }

    static pid_t& exitingProcess() {
        static pid_t pid = 0;
        return pid;
    }

    static void releaseAllAtExit() {
        if (exitingProcess() != getpid()) return;
        std::vector<std::shared_ptr<NamedEntry>> live;
        {
            std::lock_guard<std::mutex> g(internLock());
            for (const auto& [key, weak] : interned())
                if (auto e = weak.lock()) live.push_back(std::move(e));
        }
        for (const auto& e : live) releaseAtExit(e->dirPath_, e->leaf_, e->fd_, e->dev_, e->ino_);
        std::vector<KeptFile> kept;
        {
            std::lock_guard<std::mutex> g(internLock());
            kept = keptFiles();
        }
        for (const KeptFile& k : kept) releaseAtExit(k.dir, k.leaf, k.fd, k.dev, k.ino);
        std::vector<std::string> made;
        {
            std::lock_guard<std::mutex> g(dirLock());
            for (const auto& [dir, id] : madeDirs()) made.push_back(dir);
        }
        for (const std::string& dir : made) {
            NsLock lock(dir, false);
            lock.removeIfMadeAndUnused(true);
        }
    }

    // An object's file goes when this process is its only holder (its shared
    // lock on fd then becomes exclusive); the entry itself stays for the
    // destructors that run after.
    static void releaseAtExit(const std::string& dir, const std::string& leaf, int fd, dev_t dev, ino_t ino) {
        NsLock lock(dir, false);
        if (lock.error() != 0 || fd < 0) return;
        unlinkIfSoleHolder(lock.dirfd(), leaf, fd, dev, ino);
    }

    // Opens the file of a live object with a shared flock, or removes a dead
    // one. fd < 0 with *error 0: no live object of that name.
    static int openLive(int dirfd, const std::string& leaf, bool needWrite, bool* writable, uint32_t* error) {
        *writable = true;
        int fd = openat(dirfd, leaf.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == EACCES && !needWrite) {
            fd = openat(dirfd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            *writable = false;
        }
        if (fd < 0) {
            *error = errno == ENOENT ? 0 : errno == ELOOP ? ERROR_ACCESS_DENIED : lastErrno();
            return -1;
        }
        // Another account's file is never attached, nor removed.
        struct stat st {};
        if (fstat(fd, &st) != 0 || !trusted(st, false)) {
            *error = ERROR_ACCESS_DENIED;
            close(fd);
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: its last holder ended without releasing it.
            unlinkat(dirfd, leaf.c_str(), 0);
            close(fd);
            *error = 0;
            return -1;
        }
        if (errno != EWOULDBLOCK) {
            *error = lastErrno();
            close(fd);
            return -1;
        }
        if ((*error = takeFlock(fd, LOCK_SH)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
};

NamedEntry::~NamedEntry() {
    NsLock lock(dirPath_, false);
    {
        std::lock_guard<std::mutex> g(internLock());
        auto it = interned().find(dirPath_ + "/" + leaf_);
        if (it != interned().end() && it->second.expired()) interned().erase(it);
    }
    if (base_ && !keepMapped_) munmap(base_, baseSize_);
    if (fd_ >= 0 && keepMapped_ && base_) {
        std::lock_guard<std::mutex> g(internLock());
        keptFiles().push_back(KeptFile{fd_, dirPath_, leaf_, dev_, ino_});
        return;  // held by its mapping until the process ends
    }
    if (fd_ >= 0) close(fd_);
    if (lock.error() != 0) return;
    if (unlinkIfSoleHolder(lock.dirfd(), leaf_, -1, dev_, ino_)) lock.removeIfMadeAndUnused(false);
}

std::string NamedEntry::extraText() const {
    const EntryHeader* h = header();
    return std::string(static_cast<const char*>(base_) + h->extraOffset, h->extraLength);
}

std::string namespaceDirectory() {
    const char* inst = getenv("XDQINSTANCE");
    if (!inst || !*inst) return std::string();
    return std::string(kRoot) + "/tvx-" + escape(inst);
}

std::string namespaceRefusal() {
    const std::string dir = namespaceDirectory();
    struct stat st {};
    if (dir.empty() || lstat(dir.c_str(), &st) != 0) return std::string();
    std::string why = distrust(st, true, folderText(dir));
    if (!why.empty()) return why;
    const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0) return std::string();
    eachName(dirfd, [&](const char* name) {
        struct stat fileSt {};
        if (fstatat(dirfd, name, &fileSt, AT_SYMLINK_NOFOLLOW) == 0)
            why = distrust(fileSt, false, fileText(dir, name));
        return why.empty();
    });
    close(dirfd);
    return why;
}

bool removeNamespaceIfUnused(const std::string& directory) {
    NsLock lock(directory, false);
    if (lock.error() != 0) return lock.error() == ERROR_FILE_NOT_FOUND;
    return lock.removeIfUnused();
}

std::string namedObjectLeaf(const char* name) {
    std::string objName;
    if (!objectName(name, &objName)) return std::string();
    return leafOf(objName);
}

NamedResult createNamed(const char* name, const CreateSpec& spec) {
    NamedResult r;
    std::string objName;
    if (!objectName(name, &objName)) {
        r.error = ERROR_INVALID_NAME;
        return r;
    }
    const std::string dir = namespaceDirectory();
    const std::string leaf = leafOf(objName);
    NsLock lock(dir, true);
    if (lock.error()) {
        r.error = lock.error();
        return r;
    }
    lock.lookOnce();
    const std::string key = dir + "/" + leaf;
    r = NamespaceAccess::fromIntern(key, spec.type, true);
    if (r.entry || r.error) return r;

    bool writable = true;
    uint32_t error = 0;
    int fd = NamespaceAccess::openLive(lock.dirfd(), leaf, true, &writable, &error);
    if (fd >= 0) {
        r = NamespaceAccess::attach(fd, true, spec.type, objName, dir, leaf);
        if (r.entry) {
            r.existed = true;
            NamespaceAccess::intern(key, r.entry);
        }
        return r;
    }
    if (error) {
        r.error = error;
        return r;
    }

    const uint32_t mode = spec.mode & 0660;  // never world-accessible
    fd = openat(lock.dirfd(), leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        r.error = lastErrno();
        return r;
    }
    auto undo = [&](uint32_t code) {
        unlinkat(lock.dirfd(), leaf.c_str(), 0);
        if (fd >= 0) close(fd);
        r.entry.reset();
        r.error = code;
        return r;
    };
    if (fchmod(fd, mode) != 0 || flock(fd, LOCK_SH) != 0) return undo(lastErrno());
    const uint64_t textEnd = uint64_t{kTextOffset} + objName.size() + 1 + spec.extra.size() + 1;
    const uint64_t headerSize = (textEnd + kPage - 1) / kPage * kPage;
    if (spec.dataSize > (uint64_t{1} << 46)) return undo(ERROR_NOT_ENOUGH_MEMORY);
    if (ftruncate(fd, static_cast<off_t>(headerSize + spec.dataSize)) != 0)
        return undo(errno == EFBIG || errno == EINVAL ? ERROR_NOT_ENOUGH_MEMORY : lastErrno());
    void* base = mmap(nullptr, headerSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return undo(lastErrno());
    auto* h = static_cast<EntryHeader*>(base);
    h->magic = kMagic;
    h->version = kVersion;
    h->type = static_cast<uint16_t>(spec.type);
    h->headerSize = static_cast<uint32_t>(headerSize);
    h->nameOffset = kTextOffset;
    h->nameLength = static_cast<uint32_t>(objName.size());
    memcpy(static_cast<char*>(base) + kTextOffset, objName.data(), objName.size());
    h->extraOffset = kTextOffset + static_cast<uint32_t>(objName.size()) + 1;
    h->extraLength = static_cast<uint32_t>(spec.extra.size());
    memcpy(static_cast<char*>(base) + h->extraOffset, spec.extra.data(), spec.extra.size());
    h->ready = 1;  // nobody sees the file before the namespace lock is released
    munmap(base, headerSize);
    r = NamespaceAccess::attach(fd, true, spec.type, objName, dir, leaf);
    fd = -1;  // attach owns it now
    if (!r.entry) return undo(r.error);
    if (spec.init) {
        uint32_t code = spec.init(*r.entry);
        if (code) {
            // The entry's release removes the file: nobody else has seen it.
            r.entry.reset();
            r.error = code;
            return r;
        }
    }
    NamespaceAccess::intern(key, r.entry);
    return r;
}

NamedResult openNamed(const char* name, NamedType type, bool needWrite) {
    NamedResult r;
    std::string objName;
    if (!objectName(name, &objName)) {
        r.error = name && *name ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER;
        return r;
    }
    const std::string dir = namespaceDirectory();
    const std::string leaf = leafOf(objName);
    NsLock lock(dir, false);
    if (lock.error()) {
        r.error = lock.error();
        return r;
    }
    lock.lookOnce();
    const std::string key = dir + "/" + leaf;
    r = NamespaceAccess::fromIntern(key, type, needWrite);
    if (r.entry || r.error) {
        r.existed = r.entry != nullptr;
        return r;
    }
    bool writable = true;
    uint32_t error = 0;
    int fd = NamespaceAccess::openLive(lock.dirfd(), leaf, needWrite, &writable, &error);
    if (fd < 0) {
        r.error = error ? error : ERROR_FILE_NOT_FOUND;
        return r;
    }
    r = NamespaceAccess::attach(fd, writable, type, objName, dir, leaf);
    if (r.entry) {
        r.existed = true;
        NamespaceAccess::intern(key, r.entry);
    }
    return r;
}

}  // namespace tvxwin
