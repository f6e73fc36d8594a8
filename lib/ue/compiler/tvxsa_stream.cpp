// The condition streams: growth by doubling, the writers of term options and
// section options, and the readers of number texts.
//
// A stream's buffer always has room for one byte past its used length, so
// every append leaves a NUL there; growth allocates twice the capacity plus
// one byte and the capacity doubles, in size_t.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <locale.h>

#include "host/host.h"
#include "tvxsa_build.h"

namespace {

constexpr uint64_t kFnDoubleSize = 0x1B000000 | 440;
constexpr uint64_t kFnPhrase = 0x1B000000 | 451;
constexpr size_t kSectionOptionSpare = 44;

// The C locale for the floating reader, so that the process locale (never
// touched) does not decide the decimal point; the C library hands out its
// built-in object for it, which cannot fail.
locale_t cLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Appends an option text (UTF-16, starting with its marker) in UTF-8 when it
// holds more than the marker.
uint32_t writeOption(const char16_t* option, const TvxsaStream& stream, uint64_t functionId,
                     _TVXTLSData* state) {
    if (option[0] == u'\0' || option[1] == u'\0') return 0;
    size_t bytes = 0;
    const char* text = tvxsaUtf8(option, utf16_strlen(option), &bytes, functionId, state);
    if (text == nullptr) return 1;
    return tvxsaAppend(stream, text, bytes, state);
}

size_t decimal(int32_t value, char* out) {
    return static_cast<size_t>(std::to_chars(out, out + 12, value).ptr - out);
}

}  // namespace

uint32_t doubleSize(char** buffer, size_t used, size_t* capacity, _TVXTLSData* state) {
    const size_t old = *capacity;
    if (old > (std::numeric_limits<size_t>::max() - 1) / 2) {
        TvxErrorSetTvxError(105, kFnDoubleSize, 2, state->error);
        return 1;
    }
    char* grown = static_cast<char*>(tvxsaAllocate(2 * old + 1, state));
    if (grown == nullptr) {
        TvxErrorSetTvxError(105, kFnDoubleSize, 2, state->error);
        return 1;
    }
    if (used > 0) std::memcpy(grown, *buffer, used);
    grown[used] = '\0';
    *buffer = grown;
    *capacity = 2 * old;
    return 0;
}

uint32_t tvxsaReserve(const TvxsaStream& stream, size_t bytes, _TVXTLSData* state) {
    while (*stream.length + bytes >= *stream.capacity) {
        if (*stream.capacity == 0) *stream.capacity = 1;
        if (doubleSize(stream.text, *stream.length, stream.capacity, state) != 0) return 1;
    }
    return 0;
}

uint32_t tvxsaAppend(const TvxsaStream& stream, const char* bytes, size_t length, _TVXTLSData* state) {
    if (tvxsaReserve(stream, length, state) != 0) return 1;
    char* end = *stream.text + *stream.length;
    std::memcpy(end, bytes, length);
    end[length] = '\0';
    *stream.length += length;
    return 0;
}

uint32_t writePhraseAndDoubleQuotes(const char* bytes, size_t length, const TvxsaStream& stream,
                                    _TVXTLSData* state) {
    if (tvxsaReserve(stream, length + 2, state) != 0) return 1;
    char* end = *stream.text + *stream.length;
    end[0] = '"';
    std::memcpy(end + 1, bytes, length);
    end[length + 1] = '"';
    end[length + 2] = '\0';
    *stream.length += length + 2;
    return 0;
}

uint32_t writePrecision(const char16_t* option, const TvxsaStream& stream, _TVXTLSData* state) {
    return writeOption(option, stream, kFnPhrase, state);
}

uint32_t writeWeight(const char16_t* option, const TvxsaStream& stream, _TVXTLSData* state) {
    return writeOption(option, stream, kFnPhrase, state);
}

uint32_t writeCaseSensitive(char form, const TvxsaStream& stream, _TVXTLSData* state) {
    if (form == 0) return 0;
    const char text[2] = {'#', form};
    return tvxsaAppend(stream, text, 2, state);
}

uint32_t writeMaskInformation(const _MSK* mask, const TvxsaStream& stream, _TVXTLSData* state) {
    const char text[4] = {'<', static_cast<char>(mask->multiMaskChar & 0xFF),
                          static_cast<char>(mask->singleMaskChar & 0xFF), '>'};
    return tvxsaAppend(stream, text, 4, state);
}

uint32_t writeFieldNumbers(const _VARIABLE_LIST* section, const TvxsaStream& stream, _TVXTLSData* state) {
    if (tvxsaReserve(stream, kSectionOptionSpare, state) != 0) return 1;
    char text[16] = {'@', 'F'};
    const size_t n = 2 + decimal(section->fieldNumber, text + 2);
    return tvxsaAppend(stream, text, n, state);
}

uint32_t writeSectionWeight(const _VARIABLE_LIST* section, const TvxsaStream& stream, _TVXTLSData* state) {
    if (section->weight == 0) return 0;
    if (tvxsaReserve(stream, kSectionOptionSpare, state) != 0) return 1;
    char text[32] = {'$', '[', 'F'};
    size_t n = 3 + decimal(section->fieldNumber, text + 3);
    text[n++] = '=';
    n += decimal(section->weight, text + n);
    text[n++] = ']';
    return tvxsaAppend(stream, text, n, state);
}

const char* tvxsaUtf8(const char16_t* text, size_t length, size_t* bytes, uint64_t functionId,
                      _TVXTLSData* state) {
    if (state->toUtf8 == nullptr) {
        TvxErrorSetTvxError(103, functionId, 5, state->error);
        return nullptr;
    }
    TvxError local;
    if (state->toUtf8->convertData(length * sizeof(char16_t), reinterpret_cast<const char*>(text), local) !=
        0) {
        tvxsaCopyError(local, state);
        return nullptr;
    }
    *bytes = state->toUtf8->getTargetSize();
    return reinterpret_cast<const char*>(state->toUtf8->getTargetData());
}

int32_t utoi(const char16_t* text, int* failed, uint64_t functionId, _TVXTLSData* state) {
    size_t bytes = 0;
    const char* utf8 = tvxsaUtf8(text, utf16_strlen(text), &bytes, functionId, state);
    if (utf8 == nullptr) {
        *failed = 1;
        return 0;
    }
    *failed = 0;
    const std::string copy(utf8, bytes);
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

double utof(const char16_t* text, int* failed, uint64_t functionId, _TVXTLSData* state) {
    size_t bytes = 0;
    const char* utf8 = tvxsaUtf8(text, utf16_strlen(text), &bytes, functionId, state);
    if (utf8 == nullptr) {
        *failed = 1;
        return 0;
    }
    *failed = 0;
    std::string copy(utf8, bytes);
    for (char& c : copy)
        if (c == ',') c = '.';
    return ::strtod_l(copy.c_str(), nullptr, cLocale());
}

const char16_t* utf16_memchr(const char16_t* text, char16_t unit, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (text[i] == unit) return text + i;
    return nullptr;
}

size_t tvxsaFormatBound(double value, char* buffer) {
    // to_chars writes what printf's %.14e writes in the C locale, and the
    // widest such text (a sign, 16 digits, a point, a three-digit exponent)
    // is wider than the field width 15, so no padding is ever added.
    const auto r =
        std::to_chars(buffer, buffer + kTvxsaBoundChars - 1, value, std::chars_format::scientific, 14);
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - buffer);
}
