// The text-key unpackers and the single-byte word break.
#include "tvxudf_unpack.h"

#include <cstring>

#include "host/host_format.h"

namespace {

// Turns one key piece, a length-prefixed binary value, into a typed SQL result, and splits
// blank-separated text into NUL-ended words. The fixed-size unpackers get their value pointer from
// acceptedValue, then format it, copy it or have the host convert it; the variable-length binary
// one makes its own length checks. Each unpacker ends in deliver, so a rejected piece shows up as
// a null result and not as an error. No state is kept between calls.
constexpr int16_t kNull = -1;

// The value of a piece whose outer length and inner length n are the
// accepted ones; null otherwise (also for a null piece).
const unsigned char* acceptedValue(const HostBinary* piece, const int16_t* pieceInd, uint16_t outer,
                                   uint16_t n) {
    // The outer length is compared before any data is read; the accepted ones are all above 2, so
    // the two prefix bytes exist.
    if (piece == nullptr || (pieceInd != nullptr && *pieceInd < 0) || piece->length != outer) return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece->data);
    // Built byte by byte, so the host's own byte order doesn't matter: 08 00 gives 8.
    const uint16_t inner = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return inner == n ? bytes + 2 : nullptr;
}

// Without an indicator the outcome is dropped, and the caller cannot tell a null from a value.
void deliver(int16_t* resultInd, bool ok) {
    if (resultInd != nullptr) *resultInd = ok ? 0 : kNull;
}

// An 8-byte piece converted by the host from `from` to `to`.
template <typename T>
void convertPiece(const HostBinary* piece, const int16_t* pieceInd, T* result, int16_t* resultInd,
                  uint16_t from, uint16_t to, int32_t arg1, int32_t arg2) {
    const unsigned char* value = acceptedValue(piece, pieceInd, 10, 8);
    if (value == nullptr) return deliver(resultInd, false);
    unsigned char source[8];
    // The value starts two bytes into the data and may be misaligned for an 8-byte number, so the
    // host gets a local copy.
    std::memcpy(source, value, sizeof source);
    // Converted into a local first, so a failed conversion leaves the caller's result untouched.
    T converted{};
    HostNumber in{from, 8, 0, source};
    HostNumber out{to, sizeof(T), 0, &converted};
    if (hostConvertNumber(&in, &out, arg1, arg2) != 0) return deliver(resultInd, false);
    std::memcpy(result, &converted, sizeof converted);
    deliver(resultInd, true);
}

template <typename T>
void copyPiece(const HostBinary* piece, const int16_t* pieceInd, T* result, int16_t* resultInd) {
    // The copy below always writes 8 bytes, so any other size would overrun or part-fill the
    // result.
    static_assert(sizeof(T) == 8);
    const unsigned char* value = acceptedValue(piece, pieceInd, 10, 8);
    if (value == nullptr) return deliver(resultInd, false);
    std::memcpy(result, value, 8);
    deliver(resultInd, true);
}

// The option record of the date and time formatters: the value is in the
// host's internal form.
HostFormatOptions internalForm() {
    HostFormatOptions options{};
    options.flags = 1;
    return options;
}

}  // namespace

// The bodies rely on the four names given here; the inputs left unnamed are those no unpacker
// reads.
#define TVX_UNPACK_ARGS(ResultType)                                                                      \
    const HostBinary *piece, const void *, ResultType *result, const int16_t *pieceInd, const int16_t *, \
        int16_t *resultInd, char *, const char *, const char *, char *

TVXUE_CAPI void TvxUnpackTextKeyStamp(TVX_UNPACK_ARGS(char)) {
    const unsigned char* value = acceptedValue(piece, pieceInd, 12, 10);
    // The null test comes first, so the formatter is never called without a value.
    if (value == nullptr || hostFormatTimestamp(value, HOST_FMT_TIMESTAMP, result) != 0)
        return deliver(resultInd, false);
    result[HOST_TIMESTAMP_SIZE - 1] = '\0';
    deliver(resultInd, true);
}

TVXUE_CAPI void TvxUnpackTextKeyTime(TVX_UNPACK_ARGS(char)) {
    const unsigned char* value = acceptedValue(piece, pieceInd, 5, 3);
    const HostFormatOptions options = internalForm();
    if (value == nullptr || hostFormatTime(&options, HOST_FMT_ISO, value, result) != 0)
        return deliver(resultInd, false);
    result[HOST_TIME_SIZE - 1] = '\0';
    deliver(resultInd, true);
}

TVXUE_CAPI void TvxUnpackTextKeyDate(TVX_UNPACK_ARGS(char)) {
    const unsigned char* value = acceptedValue(piece, pieceInd, 6, 4);
    const HostFormatOptions options = internalForm();
    if (value == nullptr || hostFormatDate(&options, HOST_FMT_ISO, value, result) != 0)
        return deliver(resultInd, false);
    result[HOST_DATE_SIZE - 1] = '\0';
    deliver(resultInd, true);
}

TVXUE_CAPI void TvxUnpackTextKeyVfbd(TVX_UNPACK_ARGS(HostBinary)) {
    // Length 2 is accepted and gives an empty, non-null value; 8192 gives 8190 bytes.
    if (piece == nullptr || (pieceInd != nullptr && *pieceInd < 0) || piece->length < 2 ||
        piece->length > TVX_UNPACK_MAX_PIECE)
        return deliver(resultInd, false);
    const uint16_t n = static_cast<uint16_t>(piece->length - 2);
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece->data);
    if (static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)) != n) return deliver(resultInd, false);
    std::memcpy(result->data, bytes + 2, n);
    result->length = n;
    deliver(resultInd, true);
}

TVXUE_CAPI void TvxUnpackTextKeyDouble(TVX_UNPACK_ARGS(double)) {
    // The bits are copied unchecked, so a NaN or infinity passes through.
    copyPiece(piece, pieceInd, result, resultInd);
}

TVXUE_CAPI void TvxUnpackTextKeyReal(TVX_UNPACK_ARGS(float)) {
    convertPiece(piece, pieceInd, result, resultInd, HOST_NUM_DOUBLE, HOST_NUM_FLOAT, 4, 0);
}

TVXUE_CAPI void TvxUnpackTextKeyBint(TVX_UNPACK_ARGS(int64_t)) {
    copyPiece(piece, pieceInd, result, resultInd);
}

TVXUE_CAPI void TvxUnpackTextKeyInt(TVX_UNPACK_ARGS(int32_t)) {
    // A value such as 3000000000 exceeds 32 bits and comes back null.
    convertPiece(piece, pieceInd, result, resultInd, HOST_NUM_INT64, HOST_NUM_INT32, 8, 1);
}

TVXUE_CAPI void TvxUnpackTextKeySint(TVX_UNPACK_ARGS(int16_t)) {
    convertPiece(piece, pieceInd, result, resultInd, HOST_NUM_INT64, HOST_NUM_INT16, 8, 0);
}

#undef TVX_UNPACK_ARGS

// Only the blank separates words; a tab stays inside one. "ab  c" becomes ab, NUL, c, NUL. The
// buffers must not overlap: the NUL after a word could land on the blank about to be read and end
// the scan early.
TVXUE_CAPI int32_t SBCSWordBreak(const char* input, char* output) {
    if (output == nullptr) return 0;
    if (input == nullptr || *input == '\0') {
        std::memset(output, 0, 4);
        return 0;
    }
    char* out = output;
    const char* p = input;
    bool wrote = false;
    while (*p != '\0') {
        while (*p == ' ') ++p;
        // Trailing blanks end here; otherwise they would add an empty word.
        if (*p == '\0') break;
        while (*p != '\0' && *p != ' ') *out++ = *p++;
        *out++ = '\0';
        wrote = true;
    }
    if (!wrote) *out = '\0';
    return 0;
}
