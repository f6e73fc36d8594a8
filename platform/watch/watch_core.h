/* What the directory watches share: the engine's watch of a held open
 * (engine/index/hvkwatch.h) and the search functions' watch of the indexes
 * a process stamps (lib/ue/frame/tvxudf_watch.h). Each keeps its own rule
 * of which events count and for what; this header holds the mechanism.
 *
 * - One inotify instance, non-blocking, with an epoll instance over it,
 *   level-triggered: ready while any event stays queued. The kernel queues
 *   an event inside the call that made the change, so a readiness test
 *   made after that call returned sees it.
 * - The events that mean a change (kChange): opens, accesses and closes
 *   without a write, what readers make, are left out. A directory's
 *   ancestor counts only for its own move or removal (kAncestor).
 *   Overflow, a removed watch and an unmount come unasked (kLost).
 * - A directory's watch never follows a symbolic link and holds only a
 *   directory (kDirectory): a link on the way fails the watch instead of
 *   watching what the link leads to today.
 * - The ancestor walk: the directory's proper ancestors below the root,
 *   outermost first, then the directory. A relative path, or one with "."
 *   or ".." components, is refused: no watch of the directories themselves
 *   would show such a path leading elsewhere. Both watches set up their
 *   watches here (watchDirectory, watchEntry), with the masks above.
 * - Reading drains the queue: events are handed on one by one until the
 *   queue is empty or the caller stops; a failed read or an event cut
 *   short means nothing more can be told.
 *
 * Plain functions over descriptors, no state: each watch keeps its own
 * instance. Stands on the C library alone; header-only, as both layers
 * include it. */
#ifndef PLATFORM_WATCH_CORE_H
#define PLATFORM_WATCH_CORE_H

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace tvxwatch {

inline constexpr uint32_t kChange = IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
inline constexpr uint32_t kAncestor = IN_MOVE_SELF | IN_DELETE_SELF;
inline constexpr uint32_t kDirectory = IN_DONT_FOLLOW | IN_ONLYDIR;
inline constexpr uint32_t kLost = IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT;

/* The system calls behind a watch; a null one is the real call. The
 * readiness test answers as epoll_wait on the epoll instance, without
 * waiting, would. */
struct Calls {
    int (*init)(int flags);
    ssize_t (*read)(int fd, void* buf, size_t n);
    int (*ready)(int epfd);
};

/* The instance and its epoll instance; false, with neither kept (both
 * -1), when either cannot be had. */
inline bool open(const Calls& c, int& fd, int& ep) {
    fd = c.init != nullptr ? c.init(IN_NONBLOCK | IN_CLOEXEC) : inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ep = -1;
    if (fd < 0) return false;
    struct epoll_event in {};
    in.events = EPOLLIN;
    ep = epoll_create1(EPOLL_CLOEXEC);
    if (ep >= 0 && epoll_ctl(ep, EPOLL_CTL_ADD, fd, &in) == 0) return true;
    if (ep >= 0) ::close(ep);
    ::close(fd);
    fd = ep = -1;
    return false;
}

inline void close(int& fd, int& ep) {
    if (ep >= 0) ::close(ep);
    if (fd >= 0) ::close(fd);
    fd = ep = -1;
}

/* Hands add(path, last) each proper ancestor of dir below the root,
 * outermost first, then dir itself (last true). False when dir is
 * relative, names no directory below the root, has a "." or ".."
 * component, or add refuses a path (the walk stops there). */
template <class Add>
bool walkAncestors(std::string_view dir, Add add) {
    if (dir.empty() || dir[0] != '/') return false;
    std::string prefix;
    size_t at = 0;
    while (at < dir.size()) {
        while (at < dir.size() && dir[at] == '/') ++at;
        if (at == dir.size()) break;
        size_t end = dir.find('/', at);
        if (end == std::string_view::npos) end = dir.size();
        const std::string_view part = dir.substr(at, end - at);
        if (part == "." || part == "..") return false;
        prefix.append("/").append(part);
        at = end;
        while (at < dir.size() && dir[at] == '/') ++at;
        if (!add(prefix, at == dir.size())) return false;
    }
    return !prefix.empty();
}

/* Watches dir as walkAncestors hands it out: each ancestor for its own
 * move or removal (kAncestor), dir for a change (kChange), every one as a
 * directory (kDirectory) and with `flags` (IN_MASK_ADD, say) besides.
 * made(wd, last) learns of each watch and answers whether to go on. False
 * when the walk refuses dir, a watch cannot be made (errno) or made says
 * stop; the watches made before stay. */
template <class Made>
bool watchDirectory(int fd, std::string_view dir, uint32_t flags, Made made) {
    return walkAncestors(dir, [&](const std::string& path, bool last) {
        const int wd = inotify_add_watch(fd, path.c_str(), (last ? kChange : kAncestor) | kDirectory | flags);
        return wd >= 0 && made(wd, last);
    });
}

/* Watches an entry of a watched directory for a change (kChange), with
 * `flags` besides; its watch, or -1 (errno). */
inline int watchEntry(int fd, const char* path, uint32_t flags) {
    return inotify_add_watch(fd, path, kChange | flags);
}

/* Whether an event is queued: 1 yes, 0 no, -1 the test failed (errno);
 * an interrupted test is asked again. */
inline int queued(const Calls& c, int ep) {
    for (;;) {
        int n;
        if (c.ready != nullptr) {
            n = c.ready(ep);
        } else {
            struct epoll_event e;
            n = epoll_wait(ep, &e, 1, 0);
        }
        if (n >= 0) return n > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
    }
}

enum class Drained { empty, stopped, failed };

/* Reads the queued events, handing each to each(wd, mask, name, length)
 * (the name without its padding, length 0 for the watched path itself),
 * which answers whether to go on. empty: the queue is read to its end;
 * stopped: each said stop; failed: a read failed, or brought a part of an
 * event only. */
template <class Each>
Drained drain(const Calls& c, int fd, Each each) {
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = c.read != nullptr ? c.read(fd, buf, sizeof buf) : ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN ? Drained::empty : Drained::failed;
        }
        const size_t got = static_cast<size_t>(n);
        if (got < sizeof(struct inotify_event)) return Drained::failed;
        size_t at = 0;
        while (at + sizeof(struct inotify_event) <= got) {
            struct inotify_event e;
            memcpy(&e, buf + at, sizeof e);
            const char* name = buf + at + sizeof e;
            at += sizeof e + e.len;
            if (at > got) return Drained::failed;
            if (!each(e.wd, e.mask, name, strnlen(name, e.len))) return Drained::stopped;
        }
        if (at != got) return Drained::failed;
    }
}

}  // namespace tvxwatch

#endif
