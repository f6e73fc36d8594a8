/* The marker of an index whose drop began on a partition, shared by the
 * index driver of libTVXUTIL.so, which writes it, and the search functions
 * of libTVXUE.so, which then read no file of the index. Plain C.
 *
 * The marker is "<index directory>/<identifier>" followed by the suffix: the
 * index directory with its partition folder. The drop writes it once it
 * holds the index's exclusive lock and before it removes a file, and removes
 * it with the index's last leftovers, as it is named after the identifier. */
#ifndef TVXDROPMK_H
#define TVXDROPMK_H

#define TVX_DROP_MARKER_SUFFIX ".drop"

#endif
