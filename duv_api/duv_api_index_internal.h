// What the exports that take an index handle share.
#ifndef DUV_API_INDEX_INTERNAL_H
#define DUV_API_INDEX_INTERNAL_H

#include "duv_context.h"
#include "duv_index.h"

// The error information of the handle's tree; null for a null handle.
inline DuvClErrorInfo* duvIndexErrorInfo(DuvTyIndexHandle hIndex) {
    return hIndex != nullptr ? hIndex->getContext()->getErrorInfo() : nullptr;
}

#endif
