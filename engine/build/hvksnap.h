/* Linked copies of an index directory.
 *
 * A run that extends an existing index works on a linked copy of the index
 * directory and commits the copy whole (the journalled commit of the
 * creation entry points), so that the live index stays as it was until the
 * copy replaces it in one rename. The copy has the same directories, every
 * file a hard link to the live one (a plain copy where the file system
 * refuses links), so it costs a few directory entries, not the index size.
 *
 * This holds only because the engine never writes into a file of a part it
 * did not create: a creating open removes the old chunk files first and
 * writes new ones, and every other change is a rename or a removal, which
 * touches the copy's own directory entries only. */
#ifndef HVKSNAP_H
#define HVKSNAP_H

#include "hvkapi.h"

/* Fills the existing, empty directory to with a linked copy of the tree
 * from. Failures: 3/2119 (a directory cannot be read), 140/2120 (a
 * directory cannot be made), 5/2121 (a file can be neither linked nor
 * copied), each with the path and errno; what was made stays for the
 * caller to remove. */
void hvk_TreeLinkCopy(const char* from, const char* to, HvkStatus* status);

/* Makes every file and directory of a tree durable, the tree's own
 * directory last; a failure is the write error with the path. */
void hvk_TreeSync(const char* path, HvkStatus* status);

/* Starts the writeback of every file of a tree and returns without waiting
 * for it, so that a later sync of files no longer written waits for less.
 * What cannot be opened is passed over: the sync reports it. */
void hvk_TreeStartWriteback(const char* path);

#endif
