/*
 * Sorts word-number lists in place and copies raw bytes to the heap; a zero or negative count
 * leaves the list as it is.
 */
#include "cnet_common.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

void cnet_SortUnique(int32_t* words, int32_t* count) {
    if (*count <= 0) return;
    std::sort(words, words + *count);
    *count = static_cast<int32_t>(std::unique(words, words + *count) - words);
}

char* cnet_CopyText(const void* bytes, size_t len) {
    char* copy = static_cast<char*>(malloc(len + 1));
    if (copy == nullptr) return nullptr;
    memcpy(copy, bytes, len);
    copy[len] = '\0';
    return copy;
}
