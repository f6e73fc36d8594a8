/* The watch of a held open: one inotify instance of its own (the mechanism
 * is the one both directory watches share, platform/watch/watch_core.h), no
 * thread, no process-wide state. It watches the directory an index lies in
 * (only the entries that bear the index's name or its move journal's),
 * that directory's ancestors (a move or removal of any of them), and the
 * paths given (any change to them or, for a directory, to what lies in it).
 * Our own reads make no event: opens and accesses are not watched.
 *
 * Whether the open still stands is asked in two steps. First the index
 * directory's generation word (hvkgen.h), read once the watch was started:
 * a word that has moved means that a writer of the engine began a change,
 * and the open is not taken over; a word as read, which no system call
 * reads, means that none has. Then the kernel's events, which show every
 * change, the engine's or anyone's: the instance's readiness test (the
 * kernel marks it ready while it queues the event, inside the call that
 * made the change), and while no event came, that one call answers that
 * nothing changed; a ready instance is read and its events weighed. Where
 * the word is trusted the kernel is asked at most once in
 * HVK_WATCH_LOOK_NS; where it is not (no table, or a writer in its midst
 * when it was read), at every test.
 *
 * So a change the engine's writers committed before a test began is seen
 * by it always; a change the engine did not make is seen by a test that
 * begins at least HVK_WATCH_LOOK_NS (and one tick of the coarse clock)
 * after it.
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

#include <atomic>
#include <string>

#define HVK_WATCH_LOOK_NS 2000000 /* the kernel asked at most this often while the word is trusted */

class HvkHeldWatch {
public:
    HvkHeldWatch() = default;
    ~HvkHeldWatch() { drop(); }
    HvkHeldWatch(const HvkHeldWatch&) = delete;
    HvkHeldWatch& operator=(const HvkHeldWatch&) = delete;

    /* Starts watching dir (for name), its ancestors and count paths, and
     * reads the generation word of the index directory (device dev, inode
     * ino; 0 when it is not known, and no word is trusted); false, with
     * nothing kept, when the watch cannot be had. */
    bool start(const char* dir, const char* name, const char* const* paths, int32_t count, uint64_t dev,
               uint64_t ino);
    /* Whether nothing that counts happened since start. False also when
     * the instance cannot be read, or its queue overflowed. */
    bool stands();
    bool active() const { return fd_ >= 0; }
    /* Whether the generation word is trusted (the tests' view). */
    bool trusted() const { return gen_ != nullptr; }
    void drop();

private:
    bool counts(int wd, uint32_t mask, const char* entry, size_t len) const;
    bool kernelStands();

    int fd_ = -1;
    int ep_ = -1;
    int dirWd_ = -1;
    const std::atomic<uint64_t>* gen_ = nullptr; /* null: not trusted */
    uint64_t genSeen_ = 0;
    int64_t lookedAt_ = 0;
    std::string name_, journal_;
};

/* Test seams: the instance's creation, its reads, the readiness test
 * (epoll_wait's answer for the epoll instance given, without waiting) and
 * the clock of the kernel's looks (monotonic nanoseconds). Null fields keep
 * the real call. */
struct HvkWatchHooks {
    int (*init)(int flags);
    ssize_t (*read)(int fd, void* buf, size_t n);
    int (*ready)(int epfd);
    int64_t (*clock)();
};
void hvk_HeldWatchSetHooks(const HvkWatchHooks* hooks);

#endif
