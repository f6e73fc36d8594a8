/* The process's partition number and the switch of the partition for a
 * search on a nickname.
 *
 * The partition is process-wide: the host environment variable XDQNODE and
 * the host's partition number. A nickname search switches both for its
 * duration under an exclusive hold of one process-wide lock; every search
 * reads the partition under a shared hold of the same lock, so no thread
 * sees another thread's switch. A thread's holds nest; a thread that holds
 * the switch reads its own partition without a further hold. */
#ifndef LIB_UE_TVXUDF_PARTITION_H
#define LIB_UE_TVXUDF_PARTITION_H

#include <stdint.h>

/* The host's partition number; one that is not yet known (32767) is set from
 * the environment and read again. Read under a shared hold. */
int32_t TvxProcessPartition();
/* The same for the names built from it (directory suffix, test file): a
 * negative number counts as 0. */
int32_t TvxPartitionForNames();

/* Sets XDQNODE to the text through the host's environment service, under
 * the exclusive hold unless the thread holds the switch. 0, or 1 after
 * tracing error 103/10 (the host does not know the variable), 240/20 (the
 * value did not stick) or 103/11 (the thread reads under a shared hold) from
 * a local error object. */
uint32_t changeEnvXDQNODE(const char* partitionText);

/* A shared hold for reading the partition. */
class TvxPartitionReadLock {
public:
    TvxPartitionReadLock();
    ~TvxPartitionReadLock();
    TvxPartitionReadLock(const TvxPartitionReadLock&) = delete;
    TvxPartitionReadLock& operator=(const TvxPartitionReadLock&) = delete;

private:
    bool ivHeld;
};

/* Moves XDQNODE and the host's partition number to another partition and
 * back. The destructor sets both back, whatever happened in between. */
class TvxPartitionSwitch {
public:
    TvxPartitionSwitch();
    ~TvxPartitionSwitch();
    TvxPartitionSwitch(const TvxPartitionSwitch&) = delete;
    TvxPartitionSwitch& operator=(const TvxPartitionSwitch&) = delete;

    /* Switches to the partition of the four decimal characters. 0, or 1 when
     * the text is no partition number (0 to 999), the thread reads the
     * partition under a shared hold (it would wait for itself), or XDQNODE
     * cannot be set; nothing stays switched after a failure. */
    uint32_t to(const char partitionText[4]);
    bool active() const { return ivActive; }
    int32_t previous() const { return ivPrevious; }

private:
    void back();

    bool ivActive;
    int32_t ivPrevious;
};

#endif
