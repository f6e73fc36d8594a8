/* The stamp of an index's files: the index directory and every entry of it
 * that belongs to the index (its name, and its name followed by "."), by
 * device, inode, size and modification and change times. What a process
 * keeps of an index from one statement to the next (the search's handles,
 * the cost function's estimates) serves again only when the stamp taken
 * before it was made is sure and equals the stamp now: any difference (a
 * rebuild, an extension, a merge, a drop) makes it afresh. A stamp is sure
 * when every time in it is older than the unsure window (100 ms unless
 * set), so that a later change within the same clock tick cannot hide.
 * A stamp taken under the process's watch of the index (tvxudf_watch.h)
 * stands while the watch does, without a look at the files. */
#ifndef LIB_UE_TVXUDF_STAMP_H
#define LIB_UE_TVXUDF_STAMP_H

#include <stdint.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

/* One directory entry as the file system describes it. */
struct TvxEntryStamp {
    std::string name; /* empty for the directory itself */
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;

    TvxEntryStamp() = default;
    TvxEntryStamp(const char* entryName, const struct stat& st);
    bool operator==(const TvxEntryStamp& o) const;
};

struct TvxIndexStamp {
    bool taken = false;   /* false: the directory could not be read */
    bool sure = false;    /* every time older than the unsure window */
    uint64_t watched = 0; /* the epoch of the watch begun before it, or 0 */
    TvxEntryStamp directory;
    std::vector<TvxEntryStamp> entries; /* by name */

    bool operator==(const TvxIndexStamp& o) const;
};

/* The stamp of the index's files now. When the directory is as a sure
 * `known` found it, no entry came or went: the entries `known` names are
 * stamped again without listing the directory. With `watch`, under the
 * process's watch of the index, begun first (an inotify instance for the
 * process, so a caller that stamps seldom does without). */
TvxIndexStamp TvxStampIndex(const std::string& directory, const std::string& indexName,
                            const TvxIndexStamp* known, bool watch);

/* Whether the index's files are as the stamp found them, by the watch the
 * stamp was taken under; false when no watch vouches for it (the caller
 * then takes the stamp again and compares). */
bool TvxStampStands(std::string_view directory, std::string_view indexName, const TvxIndexStamp& known);

/* The monotonic clock, in nanoseconds: the windows and retry times of what
 * a process keeps are measured on it. */
int64_t TvxMonotonicNanoseconds();

/* The tests' seam: how old a change must be at the stamp for its times to be
 * trusted, in nanoseconds. */
void TvxSetIndexStampUnsureWindow(int64_t window);

#endif
