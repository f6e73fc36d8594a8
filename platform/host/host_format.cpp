// Date, time and timestamp formatting, number conversion, bounded printf.
#include "host/host_format.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Unpacks n bytes of packed decimal into 2n digits; false on a non-digit.
bool unpack(const unsigned char* p, size_t n, char* digits) {
    // Byte 0x24 becomes the characters '2' and '4'. Neither a sign nibble nor a terminating zero
    // is handled: digits must have room for 2n characters and stays unterminated. On failure the
    // digits before the bad byte have already been written.
    for (size_t i = 0; i < n; ++i) {
        unsigned hi = p[i] >> 4, lo = p[i] & 15;
        if (hi > 9 || lo > 9) return false;
        digits[2 * i] = static_cast<char>('0' + hi);
        digits[2 * i + 1] = static_cast<char>('0' + lo);
    }
    return true;
}

// Expects n characters that are known to be digits, which unpack guarantees; it makes no check
// itself.
int num(const char* d, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (d[i] - '0');
    return v;
}

// Takes eight digits, YYYYMMDD.
bool validDate(const char* d) {
    int y = num(d, 4), m = num(d + 4, 2), day = num(d + 6, 2);
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table allows 29 days in February, and the second condition takes the day back outside
    // leap years: 2000-02-29 passes, 1900-02-29 fails since 1900 divides by 100 but not by 400.
    // Month is tested before it indexes the table.
    return y >= 1 && m >= 1 && m <= 12 && day >= 1 && day <= days[m - 1] &&
           !(m == 2 && day == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
}

// Takes six digits, HHMMSS. 24:00:00 is accepted as the end of the day, but 24:00:01 is not.
bool validTime(const char* t) {
    int h = num(t, 2), m = num(t + 2, 2), s = num(t + 4, 2);
    return (h < 24 && m < 60 && s < 60) || (h == 24 && m == 0 && s == 0);
}

// Reads any supported type into a long double, the common form for hostConvertNumber. The length
// must equal the size of the type, so a mismatched descriptor fails before memory is read. The
// bytes are copied rather than dereferenced, so pData needs no alignment.
bool readNumber(const HostNumber& n, long double& v, bool& integral) {
    if (!n.pData) return false;
    integral = true;
    switch (n.type) {
        case HOST_NUM_INT16: {
            if (n.length != 2) return false;
            int16_t x;
            std::memcpy(&x, n.pData, 2);
            v = x;
            return true;
        }
        case HOST_NUM_INT32: {
            if (n.length != 4) return false;
            int32_t x;
            std::memcpy(&x, n.pData, 4);
            v = x;
            return true;
        }
        case HOST_NUM_INT64: {
            if (n.length != 8) return false;
            int64_t x;
            std::memcpy(&x, n.pData, 8);
            v = static_cast<long double>(x);
            return true;
        }
        case HOST_NUM_DOUBLE: {
            if (n.length != 8) return false;
            double x;
            std::memcpy(&x, n.pData, 8);
            v = x;
            integral = false;
            return true;
        }
        case HOST_NUM_FLOAT: {
            if (n.length != 4) return false;
            float x;
            std::memcpy(&x, n.pData, 4);
            v = x;
            integral = false;
            return true;
        }
        default:
            return false;
    }
}

// Range test to be made before a cast to T, since converting an out-of-range floating value to an
// integer is undefined. Infinities fail the comparisons and NaN is refused explicitly.
template <typename T>
bool fitsInteger(long double v) {
    return !std::isnan(v) && v >= static_cast<long double>(std::numeric_limits<T>::min()) &&
           v <= static_cast<long double>(std::numeric_limits<T>::max());
}

}  // namespace

extern "C" {

int32_t hostFormatTimestamp(const unsigned char* pValue, int32_t format, char* pResult) {
    char d[20];
    // The order matters: unpack must fill d and prove its digits before the date and time tests
    // read them.
    if (!pValue || !pResult || format != HOST_FMT_TIMESTAMP || !unpack(pValue, 10, d) || !validDate(d) ||
        !validTime(d + 8))
        return HOST_RC_BAD_ARGUMENT;
    char out[27];
    // d has no terminating zero, so the precision in each %.Ns is what stops the read. Digits
    // 20240229130509001234 become 2024-02-29-13.05.09.001234.
    std::snprintf(out, sizeof out, "%.4s-%.2s-%.2s-%.2s.%.2s.%.2s.%.6s", d, d + 4, d + 6, d + 8, d + 10,
                  d + 12, d + 14);
    // Copies 26 characters and leaves out the zero that snprintf added; the caller must not treat
    // the result as a terminated string.
    std::memcpy(pResult, out, 26);
    return 0;
}

int32_t hostFormatTime(const HostFormatOptions*, int32_t format, const unsigned char* pValue, char* pResult) {
    char t[6];
    if (!pValue || !pResult || !unpack(pValue, 3, t) || !validTime(t)) return HOST_RC_BAD_ARGUMENT;
    char out[16];
    switch (format) {
        case HOST_FMT_USA: {
            int h = num(t, 2), m = num(t + 2, 2);
            // Hours 12 to 23 are PM. Midnight as 00 or as 24 is AM and shows hour 12, so 00:05
            // gives "12:05 AM" and 13:05 gives "01:05 PM". Seconds are dropped.
            const char* ampm = (h >= 12 && h < 24) ? "PM" : "AM";
            int h12 = h % 12 == 0 ? 12 : h % 12;
            if (h == 0 || h == 24) h12 = 12;
            std::snprintf(out, sizeof out, "%02d:%02d %s", h12, m, ampm);
            break;
        }
        case HOST_FMT_EUR:
        case HOST_FMT_ISO:
            std::snprintf(out, sizeof out, "%.2s.%.2s.%.2s", t, t + 2, t + 4);
            break;
        case HOST_FMT_JIS:
            std::snprintf(out, sizeof out, "%.2s:%.2s:%.2s", t, t + 2, t + 4);
            break;
        default:
            return HOST_RC_BAD_ARGUMENT;
    }
    // Each format yields exactly eight characters, so one fixed length serves them all.
    std::memcpy(pResult, out, 8);
    return 0;
}

// The digits are stored year first, and each format only reorders the pieces: 20240305 gives
// 03/05/2024 for USA and 05.03.2024 for EUR.
int32_t hostFormatDate(const HostFormatOptions*, int32_t format, const unsigned char* pValue, char* pResult) {
    char d[8];
    if (!pValue || !pResult || !unpack(pValue, 4, d) || !validDate(d)) return HOST_RC_BAD_ARGUMENT;
    char out[16];
    switch (format) {
        case HOST_FMT_USA:
            std::snprintf(out, sizeof out, "%.2s/%.2s/%.4s", d + 4, d + 6, d);
            break;
        case HOST_FMT_EUR:
            std::snprintf(out, sizeof out, "%.2s.%.2s.%.4s", d + 6, d + 4, d);
            break;
        case HOST_FMT_ISO:
        case HOST_FMT_JIS:
            std::snprintf(out, sizeof out, "%.4s-%.2s-%.2s", d, d + 4, d + 6);
            break;
        default:
            return HOST_RC_BAD_ARGUMENT;
    }
    std::memcpy(pResult, out, 10);
    return 0;
}

// The caller sets type, length and pData of the target beforehand; only the bytes at pData are
// written. Each case finishes its checks before that copy, which is why a refused conversion
// leaves the target unchanged.
int32_t hostConvertNumber(const HostNumber* pSource, HostNumber* pTarget, int32_t, int32_t) {
    if (!pSource || !pTarget || !pTarget->pData) return HOST_RC_BAD_ARGUMENT;
    long double v;
    bool integral;
    if (!readNumber(*pSource, v, integral)) return HOST_RC_BAD_ARGUMENT;
    // Integers from a floating value are truncated toward zero, as a cast.
    long double iv = std::trunc(v);
    switch (pTarget->type) {
        case HOST_NUM_INT16: {
            // The truncated value is tested, so 32767.9 still fits as 32767 while 32768 is
            // refused.
            if (pTarget->length != 2 || !fitsInteger<int16_t>(iv)) return HOST_RC_BAD_ARGUMENT;
            int16_t x = static_cast<int16_t>(iv);
            std::memcpy(pTarget->pData, &x, 2);
            return 0;
        }
        case HOST_NUM_INT32: {
            if (pTarget->length != 4 || !fitsInteger<int32_t>(iv)) return HOST_RC_BAD_ARGUMENT;
            int32_t x = static_cast<int32_t>(iv);
            std::memcpy(pTarget->pData, &x, 4);
            return 0;
        }
        case HOST_NUM_INT64: {
            if (pTarget->length != 8) return HOST_RC_BAD_ARGUMENT;
            int64_t x;
            // A 64-bit source is copied as it is, because long double may hold fewer than 63 bits
            // on some platforms and would round it. There the largest int64_t also rounds up to
            // 2^63, so the further test against 9223372036854775808 keeps that value from the
            // cast.
            if (pSource->type == HOST_NUM_INT64)
                std::memcpy(&x, pSource->pData, 8);
            else if (!fitsInteger<int64_t>(iv) || iv >= 9223372036854775808.0L)
                return HOST_RC_BAD_ARGUMENT;
            else
                x = static_cast<int64_t>(iv);
            std::memcpy(pTarget->pData, &x, 8);
            return 0;
        }
        case HOST_NUM_DOUBLE: {
            if (pTarget->length != 8) return HOST_RC_BAD_ARGUMENT;
            double x = static_cast<double>(v);
            std::memcpy(pTarget->pData, &x, 8);
            return 0;
        }
        case HOST_NUM_FLOAT: {
            if (pTarget->length != 4) return HOST_RC_BAD_ARGUMENT;
            // Only finite values can be too large: 1e39 is refused, while infinity and NaN carry
            // over. Lost precision is not an error.
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return HOST_RC_BAD_ARGUMENT;
            float x = static_cast<float>(v);
            std::memcpy(pTarget->pData, &x, 4);
            return 0;
        }
        default:
            return HOST_RC_BAD_ARGUMENT;
    }
}

int32_t hostSnprintf(char* pBuffer, size_t cbBuffer, const char* pszFormat, ...) {
    if (!pBuffer || cbBuffer == 0 || !pszFormat) return 0;
    va_list ap;
    va_start(ap, pszFormat);
    int n = std::vsnprintf(pBuffer, cbBuffer, pszFormat, ap);
    va_end(ap);
    if (n < 0) {
        pBuffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the full text would need. For 12 characters in a buffer of 8
    // the result is 7, the characters that really stand there.
    return static_cast<int32_t>(static_cast<size_t>(n) < cbBuffer ? n : cbBuffer - 1);
}

}  // extern "C"
