/* The watch of a held open: one inotify instance of its own, no thread, no
 * process-wide state. It watches the directory an index lies in (only the
 * entries that bear the index's name or its move journal's count), that
 * directory's ancestors (a move or removal of any of them), and the paths
 * given (any change to them or, for a directory, to what lies in it). Our
 * own reads make no event: opens and accesses are not watched.
 *
 * The test asks an epoll instance over the inotify one whether an event is
 * queued: the kernel marks it ready while it queues the event, inside the
 * call that made the change, so a change made before the test is seen by
 * it. While no event came, that one call (cheaper than a read that finds
 * nothing) answers that nothing changed; a ready instance is read and its
 * events weighed.
 *
 * The watch is not had when the instance cannot be made (the per-user
 * limit, no inotify), a path cannot be watched (too long, missing, too many
 * watches), or the directory's path is relative or runs through a symbolic
 * link or "." or "..", which no watch of the directories themselves would
 * show changing. */
#ifndef HVKWATCH_H
#define HVKWATCH_H

#include <stdint.h>
#include <sys/types.h>

#include <string>

class HvkHeldWatch {
public:
    HvkHeldWatch() = default;
    ~HvkHeldWatch() { drop(); }
    HvkHeldWatch(const HvkHeldWatch&) = delete;
    HvkHeldWatch& operator=(const HvkHeldWatch&) = delete;

    /* Starts watching dir (for name), its ancestors and count paths; false,
     * with nothing kept, when the watch cannot be had. */
    bool start(const char* dir, const char* name, const char* const* paths, int32_t count);
    /* Whether nothing that counts happened since start. False also when
     * the instance cannot be read, or its queue overflowed. */
    bool stands();
    bool active() const { return fd_ >= 0; }
    void drop();

private:
    bool counts(int wd, uint32_t mask, const char* entry, uint32_t len) const;

    int fd_ = -1;
    int ep_ = -1;
    int dirWd_ = -1;
    std::string name_, journal_;
};

/* Test seams: the instance's creation, its reads and the readiness test
 * (epoll_wait's answer for the epoll instance given, without waiting). Null
 * fields keep the real call. */
struct HvkWatchHooks {
    int (*init)(int flags);
    ssize_t (*read)(int fd, void* buf, size_t n);
    int (*ready)(int epfd);
};
void hvk_HeldWatchSetHooks(const HvkWatchHooks* hooks);

#endif
