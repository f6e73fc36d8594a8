/* The process's watch of the indexes it stamps (tvxudf_stamp.h): one
 * inotify instance for the whole process, no thread. For an index it
 * watches what the stamp looks at: the index directory (only the entries
 * that belong to the index, and the directory itself), every entry of it
 * that belongs to the index and is a directory (anything in it), and the
 * directory's ancestors (a move or removal of any of them).
 *
 * The watch of an index is begun before its stamp is taken, so a change
 * made after the stamp looked is queued by the kernel inside the call that
 * made it. Whether the index still stands is then one readiness test of
 * the instance while no event is queued; a queued event is read and marks
 * the indexes it counts for, whose next stamp begins their watch again. A
 * stamp taken under a watch that still stands needs no second look at the
 * files, whatever its times.
 *
 * An index is not watched when the instance cannot be had, a path cannot
 * be watched (missing, a symbolic link, too many watches), or the
 * directory's path is relative or runs through "." or ".."; its stamps are
 * then compared as they are. A process forked from the one that watched
 * starts with no watch: the instance it inherited shares its queue with
 * the parent, which reading it would rob. */
#ifndef LIB_UE_TVXUDF_WATCH_H
#define LIB_UE_TVXUDF_WATCH_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

constexpr size_t kTvxWatchedIndexMax = 64;

/* Whether a directory entry of that name (length bytes) belongs to the
 * index: the index's name, or its name followed by ".". */
bool TvxEntryBelongsTo(const char* entry, size_t length, std::string_view indexName);

/* Begins (or continues) the watch of the index; the watch's epoch, which no
 * other watch of the process ever has, or 0 when the index is not watched. */
uint64_t TvxWatchIndex(const std::string& directory, const std::string& indexName);

/* Whether nothing that counts happened to the index since the watch of
 * that epoch began. */
bool TvxWatchStands(std::string_view directory, std::string_view indexName, uint64_t epoch);

/* The tests' seam: the number of indexes watched now. */
size_t TvxWatchedIndexCount();

#endif
