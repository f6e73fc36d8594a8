/* The partition on which a search on a nickname's index runs. */
#include <cstring>

#include "tvxcp_cost.h"
#include "tvxudf_props.h"

// The result is -1 when there is no other partition to run on: unusable properties, a local flag
// of 1, or the caller's own partition. Text "0012" gives 12, but -1 when partition is already 12.
int32_t TvxCollocateNickname(int32_t propertiesLength, const char* properties, int32_t partition) {
    if (properties == nullptr || propertiesLength <= 0) return -1;
    TvxError error;
    TvxIndexProps front{};
    if (TvxDecodePropsExtInfo(reinterpret_cast<const unsigned char*>(properties),
                              static_cast<size_t>(propertiesLength), &front, &error.ivErrorInfo) != 0)
        return -1;
    int32_t number = 0;
    // The header decoder copies these characters unchecked, so the digits are tested here.
    for (char c : front.partitionText) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    if (front.localFlag == 1 || number == partition) return -1;
    return number;
}
