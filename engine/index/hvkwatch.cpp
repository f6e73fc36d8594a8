#include "hvkwatch.h"

#include <errno.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>

#include "hvkidesc.h"

namespace {

std::atomic<const HvkWatchHooks*> g_hooks{nullptr};

// Every event that means a change; opens, accesses and closes without a
// write (what our own reads make) are left out. Overflow, removed watches
// and unmounts come unasked.
constexpr uint32_t kChange = IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
// An ancestor of the index's directory: only its own move or removal.
constexpr uint32_t kAncestor = IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;

int sysInit(int flags) {
    const HvkWatchHooks* h = g_hooks.load();
    return h != nullptr && h->init != nullptr ? h->init(flags) : inotify_init1(flags);
}

ssize_t sysRead(int fd, void* buf, size_t n) {
    const HvkWatchHooks* h = g_hooks.load();
    return h != nullptr && h->read != nullptr ? h->read(fd, buf, n) : ::read(fd, buf, n);
}

int sysReady(int epfd) {
    const HvkWatchHooks* h = g_hooks.load();
    if (h != nullptr && h->ready != nullptr) return h->ready(epfd);
    struct epoll_event e;
    return epoll_wait(epfd, &e, 1, 0);
}

// Watches every proper ancestor of dir below the root, then dir itself; the
// directory's watch descriptor, or -1. Each component is watched without
// following it, so a symbolic link on the way fails the watch.
int watchDirAndAncestors(int fd, const char* dir) {
    if (dir[0] != '/') return -1;
    std::string prefix;
    const char* p = dir;
    int wd = -1;
    while (*p != '\0') {
        while (*p == '/') ++p;
        if (*p == '\0') break;
        const char* end = strchrnul(p, '/');
        const size_t len = static_cast<size_t>(end - p);
        if ((len == 1 && p[0] == '.') || (len == 2 && p[0] == '.' && p[1] == '.')) return -1;
        prefix.append("/").append(p, len);
        while (*end == '/') ++end;
        const bool last = *end == '\0';
        wd = inotify_add_watch(fd, prefix.c_str(), last ? kChange | IN_DONT_FOLLOW | IN_ONLYDIR : kAncestor);
        if (wd < 0) return -1;
        p = end;
    }
    return wd;
}

}  // namespace

bool HvkHeldWatch::start(const char* dir, const char* name, const char* const* paths, int32_t count) {
    drop();
    char journal[HVK_IDX_PATH + 8];
    hvk_MoveJournalPath(dir, name, journal, sizeof journal);
    const char* slash = strrchr(journal, '/');
    name_ = name;
    journal_ = slash != nullptr ? slash + 1 : journal;
    fd_ = sysInit(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    // Level-triggered: ready while any event stays queued.
    struct epoll_event in {};
    in.events = EPOLLIN;
    ep_ = epoll_create1(EPOLL_CLOEXEC);
    bool ok = ep_ >= 0 && epoll_ctl(ep_, EPOLL_CTL_ADD, fd_, &in) == 0;
    dirWd_ = ok ? watchDirAndAncestors(fd_, dir) : -1;
    ok = dirWd_ >= 0;
    for (int32_t i = 0; ok && i < count; ++i) ok = inotify_add_watch(fd_, paths[i], kChange) >= 0;
    if (!ok) drop();
    return ok;
}

bool HvkHeldWatch::counts(int wd, uint32_t mask, const char* entry, uint32_t len) const {
    if (wd != dirWd_ || (mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) || len == 0) return true;
    const size_t n = strnlen(entry, len);
    return name_.compare(0, std::string::npos, entry, n) == 0 ||
           journal_.compare(0, std::string::npos, entry, n) == 0;
}

bool HvkHeldWatch::stands() {
    if (fd_ < 0) return false;
    for (;;) {
        const int ready = sysReady(ep_);
        if (ready == 0) return true;
        if (ready > 0) break;
        if (errno != EINTR) return false;
    }
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = sysRead(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN;
        }
        // Events that do not count are drained; one that does ends the test.
        size_t at = 0;
        const size_t got = static_cast<size_t>(n);
        if (got < sizeof(struct inotify_event)) return false;
        while (at + sizeof(struct inotify_event) <= got) {
            struct inotify_event e;
            memcpy(&e, buf + at, sizeof e);
            const size_t next = at + sizeof e + e.len;
            if (next > got || counts(e.wd, e.mask, buf + at + sizeof e, e.len)) return false;
            at = next;
        }
        if (at != got) return false;
    }
}

void HvkHeldWatch::drop() {
    if (ep_ >= 0) close(ep_);
    if (fd_ >= 0) close(fd_);
    fd_ = ep_ = dirWd_ = -1;
}

void hvk_HeldWatchSetHooks(const HvkWatchHooks* hooks) { g_hooks.store(hooks); }
