/* The two binary arguments the host passes through to the search functions:
 * the index properties and the access plan, and their decoders.
 *
 * Property string (numbers big-endian):
 *   0 version 1 | 1 local flag | 2 nickname flag 'N' | 3 partition, 4 digits
 *   7 number of partitions (16-bit) | 9 not read (7 bytes) | 16 key length (32-bit)
 *   20 four counted texts: work directory, index directory, instance path,
 *      instance name
 * A counted text is a 16-bit signed length n >= 1 and n bytes, the last a NUL.
 * The error form, which the host passes when it cannot name the index, is two
 * counted texts.
 *
 * Every failure is product error 103 (105 when memory is short) in the
 * caller's error object, traced but not logged (the bytes come from SQL:
 * no caller fills the diagnostic log); the decoders then return 1. */
#ifndef LIB_UE_TVXUDF_PROPS_H
#define LIB_UE_TVXUDF_PROPS_H

#include <stddef.h>
#include <stdint.h>

#include "tvxudf_records.h"

/* The suffix both directories get: "/NODE" and the partition in 4 digits. */
#define TVX_PARTITION_SUFFIX "/NODE%04d"

/* Absolute, and no "." or ".." component: the directory cannot climb out of
 * the tree it names. */
bool TvxPlainAbsolute(const char* path, size_t length);

/* Decodes a property string. Both directories must be absolute paths
 * without "." or ".." components, and fit their buffers with the suffix;
 * the partition is four digits, the number of partitions at most 1000 and
 * the key length 0 to 65535 (reasons 16, 17 and 18). */
uint32_t TvxDecodeProps(const unsigned char* bytes, size_t length, TvxIndexProps* props, TvxErrorInfo* error);
/* The error form: the first text into workDirectory's buffer, the second
 * into indexDirectory's. */
uint32_t TvxDecodePropsErrInfo(const unsigned char* bytes, size_t length, TvxIndexProps* props,
                               TvxErrorInfo* error);
/* Version, local and nickname flags, partition text and count only. */
uint32_t TvxDecodePropsExtInfo(const unsigned char* bytes, size_t length, TvxIndexProps* props,
                               TvxErrorInfo* error);
/* *plan becomes null, or a host-allocator copy of a plan argument that is
 * not empty (freed with hostMemFree). The copy ends in a NUL beyond the
 * argument's bytes, so its condition text is always terminated. */
uint32_t TvxDecodePlan(const HostBinary* argument, TvxSearchPlan** plan, TvxErrorInfo* error);

#endif
