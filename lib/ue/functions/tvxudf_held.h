/* The index handles a process keeps from one search to the next.
 *
 * Opening an index for a search (error information, context, index, index
 * search, and the engine's opened index behind its search handle) costs far
 * more than a search of a rare word, and a server process runs statement
 * after statement on the same few indexes. So a search takes the handles of
 * its index from the process's keep and, when it succeeded, gives them back
 * for the next one. The compile of the search argument and the search share
 * the set (the compile is lent its index-library handles).
 *
 * Rules:
 * - A search takes the set only under its shared index lock, so no update
 *   of the index can commit while the set is used.
 * - The set is used again only when the index's files are as they were when
 *   it was opened: the index directory and every entry of it that belongs to
 *   the index (its name, and its name followed by ".") by device, inode,
 *   size and modification and change times, stamped before the open. Any
 *   difference (a rebuild, an extension, a merge, a drop) opens the index
 *   afresh; so does a stamp whose times were too recent to tell a later
 *   change of the same clock tick. While the process's watch of the index,
 *   begun before the stamp, has seen no change, the set serves without a
 *   second stamp. The engine's search handle checks the engine's own files
 *   in the same way.
 * - A failed search releases its set; a kept set is never shared by two
 *   searches at once (a second concurrent search opens a set of its own).
 * - The keep holds at most kTvxHeldIndexMax sets; the least recently used
 *   goes first. A process that was forked from the one that opened a set
 *   abandons it unreleased: the index library's objects would remove what
 *   the parent still uses. */
#ifndef LIB_UE_TVXUDF_HELD_H
#define LIB_UE_TVXUDF_HELD_H

#include <stddef.h>
#include <stdint.h>

#include "tvxudf_px5.h"

constexpr size_t kTvxHeldIndexMax = 8;

/* One search's set: handles all null (the search opens them into it) or all
 * open, and the engine's search handle (null until the engine opens one). */
struct TvxHeldIndex {
    TvxIndexHandles handles;
    void* engineSearch;
};

/* The set of the index for a search that holds its shared lock: a kept one
 * when the index's files are unchanged, else an empty one. Null only when
 * memory runs out. */
TvxHeldIndex* TvxTakeHeldIndex(const char* indexName, const char* indexDirectory, const char* workDirectory);

/* Ends a search's use of its set: kept for the next search when the search
 * succeeded and the handles are open, else released. */
void TvxReturnHeldIndex(TvxHeldIndex* held, bool succeeded);

/* Releases every kept set of the process; returns how many there were. */
size_t TvxReleaseHeldIndexes();

/* The number of kept sets. */
size_t TvxHeldIndexCount();

/* The tests' seam: how old a change must be at the stamp for its times to be
 * trusted, in nanoseconds (100 ms unless set). */
void TvxSetHeldIndexUnsureWindow(int64_t window);

#endif
