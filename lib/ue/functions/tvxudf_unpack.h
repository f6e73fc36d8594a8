/* The text-key unpackers and the single-byte word break of libTVXUE.so,
 * called by the host as scalar functions (platform/host/host_routine.h).
 *
 * A key piece is a binary value of outer length n + 2: n as 16-bit
 * little-endian, then the column's value: timestamp 10, time 3 and date 4
 * bytes of the host's internal form; double, real and the three integer
 * types 8 bytes (a double's bytes, or a 64-bit signed integer); binary the
 * bytes themselves. A piece that is null or whose lengths are not the
 * accepted ones gives a null result, as does a value that the host's
 * formatting or number conversion rejects. Otherwise the result's null
 * indicator is set to 0.
 *
 * Every unpacker takes: the key piece, a second input that is not read,
 * the result, the null indicators of the three, then the host's SQLSTATE,
 * function name, specific name and message (none of which it touches). */
#ifndef LIB_UE_TVXUDF_UNPACK_H
#define LIB_UE_TVXUDF_UNPACK_H

#include <stdint.h>

#include "host/host_routine.h"
#include "tvxue_export.h"

/* The largest binary piece: outer length 8192, 8190 bytes of value. */
#define TVX_UNPACK_MAX_PIECE 8192

#define TVX_UNPACK_ARGS(ResultType)                                                             \
    const HostBinary *piece, const void *unused, ResultType *result, const int16_t *pieceInd,   \
        const int16_t *unusedInd, int16_t *resultInd, char *sqlstate, const char *functionName, \
        const char *specificName, char *message

/* Character forms: "yyyy-mm-dd-hh.mm.ss.nnnnnn", "hh.mm.ss", "yyyy-mm-dd",
 * each ending in a NUL (27, 9 and 11 bytes). */
TVXUE_CAPI void TvxUnpackTextKeyStamp(TVX_UNPACK_ARGS(char));
TVXUE_CAPI void TvxUnpackTextKeyTime(TVX_UNPACK_ARGS(char));
TVXUE_CAPI void TvxUnpackTextKeyDate(TVX_UNPACK_ARGS(char));
/* The value's bytes with their length. */
TVXUE_CAPI void TvxUnpackTextKeyVfbd(TVX_UNPACK_ARGS(HostBinary));
TVXUE_CAPI void TvxUnpackTextKeyDouble(TVX_UNPACK_ARGS(double));
/* The double narrowed; null when it is out of a real's range. */
TVXUE_CAPI void TvxUnpackTextKeyReal(TVX_UNPACK_ARGS(float));
TVXUE_CAPI void TvxUnpackTextKeyBint(TVX_UNPACK_ARGS(int64_t));
/* Null when the value does not fit the type. */
TVXUE_CAPI void TvxUnpackTextKeyInt(TVX_UNPACK_ARGS(int32_t));
TVXUE_CAPI void TvxUnpackTextKeySint(TVX_UNPACK_ARGS(int16_t));

#undef TVX_UNPACK_ARGS

/* Splits a NUL-terminated single-byte text into its blank-separated words:
 * the words in input order, each followed by a NUL. An empty text gives a
 * 32-bit zero; a text of blanks only, one NUL. The output needs the text's
 * length plus one byte (four bytes for an empty text). Returns 0. */
TVXUE_CAPI int32_t SBCSWordBreak(const char* input, char* output);

#endif
