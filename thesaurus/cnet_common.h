/* Word-number lists and text copies, shared by the readers and writers of
 * dictionaries and definition files. */
#ifndef CNET_COMMON_H
#define CNET_COMMON_H

#include <stddef.h>
#include <stdint.h>

/* Sorts ascending and drops repeated values; *count becomes the number of
 * distinct values. */
void cnet_SortUnique(int32_t* words, int32_t* count);

/* A new NUL-terminated copy of len bytes (caller frees), or null. */
char* cnet_CopyText(const void* bytes, size_t len);

#endif
