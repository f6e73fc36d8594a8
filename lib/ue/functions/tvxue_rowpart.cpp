// The parts of an index on a partitioned instance, from the host's partition
// list, and the part of a row, by the host's hash of its text key.
#include "tvxue_rowpart.h"

#include <string.h>

#include "host/host_config.h"
#include "host/host_mem.h"
#include "tvxerror.h"
#include "tvxudf_errlog.h"

namespace {

constexpr uint64_t kFnParts = 0x1B001213;
// The host numbers its partitions from 0 to 999.
constexpr uint32_t kTvxMaxPartitions = 1000;

uint32_t fail(int32_t code, uint64_t reason, TvxErrorInfo* error) {
    TvxErrorSetTvxError(code, kFnParts, reason, error);
    TvxTraceSearchFailure(error);
    return 1;
}

}  // namespace

bool TvxSpansPartitions(const TvxIndexProps* props) {
    return props->partitionCount > 1 && props->nicknameFlag != 'N';
}

uint32_t TvxLoadIndexParts(TvxIndexParts* parts, TvxErrorInfo* error) {
    if (parts->partitions != nullptr) return 0;
    int32_t listed[kTvxMaxPartitions];
    uint32_t count = 0;
    if (hostPartitionList(listed, kTvxMaxPartitions, &count) != 0 || count == 0) return fail(103, 32, error);
    if (count > kTvxMaxPartitions) count = kTvxMaxPartitions;
    int32_t* partitions = static_cast<int32_t*>(hostMemAlloc(count * sizeof(int32_t), __FILE__, __LINE__));
    if (partitions == nullptr) return fail(105, 9, error);
    memcpy(partitions, listed, count * sizeof(int32_t));
    parts->count = static_cast<int32_t>(count);
    parts->partitions = partitions;
    return 0;
}

void TvxFreeIndexParts(TvxIndexParts* parts) {
    hostMemFree(parts->partitions);
    parts->partitions = nullptr;
    parts->count = 0;
}

int32_t TvxPartitionOfRow(const HostBinary* key, const TvxIndexParts* parts) {
    return hostKeyPartition(key->data, key->length, parts->partitions, static_cast<uint32_t>(parts->count));
}
