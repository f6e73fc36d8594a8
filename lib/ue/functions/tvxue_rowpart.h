/* The parts of an index on a partitioned instance and the part that holds a
 * row.
 *
 * On a partitioned instance the host runs a search function on every
 * partition: a scalar function on the partition of the row it is given, a
 * table function on each, uniting their rows. One server process of the
 * stand-in does it for them all: an index whose properties count more than
 * one partition (and is not a nickname's, which lives on the one partition
 * its properties name) has one part on each partition of the host's list,
 * in its directories' "NODEnnnn", and a row lies on the partition that the
 * host's hash of its text key names: the hash by which the host distributes
 * the rows of a table distributed by its key, and the log rows of their
 * changes with them. */
#ifndef LIB_UE_TVXUE_ROWPART_H
#define LIB_UE_TVXUE_ROWPART_H

#include <stdint.h>

#include "tvxudf_records.h"

/* The partition of the index's only part, or of every part together. */
constexpr int32_t kTvxWholeIndex = -1;

/* The partitions of the index's parts, ascending (host allocator). */
struct TvxIndexParts {
    int32_t count;
    int32_t* partitions;
};

/* Whether the index of the decoded properties has a part on each partition. */
bool TvxSpansPartitions(const TvxIndexProps* props);

/* The parts from the host's partition list, unless loaded already. 0, or 1
 * with error 103 (reason 32) when the host knows no instance, or 105
 * (reason 9) without memory. */
uint32_t TvxLoadIndexParts(TvxIndexParts* parts, TvxErrorInfo* error);
void TvxFreeIndexParts(TvxIndexParts* parts);

/* The partition of the part that holds the row of the key. */
int32_t TvxPartitionOfRow(const HostBinary* key, const TvxIndexParts* parts);

#endif
