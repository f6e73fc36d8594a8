// The flat form of an error record: for every entry, newest first, its kind
// and error code as decimal texts, its inserts, and an empty string; one
// more empty string ends the form. Every string ends in one zero byte, so a
// form ends in three zero bytes. Nothing else of an entry crosses.
//
// A form cut to a short buffer keeps the newest entries whole (the last of
// them possibly with fewer or shortened inserts) and still ends in three
// zero bytes. A reader refuses a form whose end it does not find, or whose
// entry lacks its kind or error code as a decimal number.
#include <cstdint>
#include <cstring>

#include "tvxerror_entry.h"
#include "zol_utils.h"

using namespace tvxerr;

namespace {

size_t numberLength(int32_t value) {
    char text[12];
    return static_cast<size_t>(zolLtoa(value, text));
}

int lastEntry(const TvxErrorInfo& rec) {
    return rec.current < TVX_ERROR_HISTORY ? rec.current : TVX_ERROR_HISTORY - 1;
}

constexpr size_t kNoEnd = static_cast<size_t>(-1);

// The length of the string at p, or kNoEnd when no zero byte ends it before
// end (null: the form's terminators are trusted).
size_t stringLength(const char* p, const char* end) {
    if (end == nullptr) return std::strlen(p);
    if (p >= end) return kNoEnd;
    const void* zero = std::memchr(p, '\0', static_cast<size_t>(end - p));
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : kNoEnd;
}

// A kind or error code: a signed decimal that fits 32 bits.
bool readNumber(const char* text, size_t length, int32_t& value) {
    const bool negative = length > 0 && text[0] == '-';
    const size_t first = negative ? 1 : 0;
    if (length == first || length - first > 10) return false;
    int64_t n = 0;
    for (size_t i = first; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
    }
    if (negative) n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return false;
    value = static_cast<int32_t>(n);
    return true;
}

// Walks a form up to its end: 0 with its entry count, 2 when it is cut
// (no end before `end`) or damaged (an entry without both numbers). With a
// record, also fills entries[first], entries[first - 1], ...
uint32_t walkForm(const char* form, const char* end, size_t& count, TvxErrorInfo* rec, int first) {
    const char* p = form;
    count = 0;
    size_t n = stringLength(p, end);
    if (n == 0) {
        // Three zero bytes: one empty entry.
        p += 1;
        if (stringLength(p, end) != 0) return 2;
        count = 1;
        return 0;
    }
    while (n != 0) {
        if (n == kNoEnd) return 2;
        int32_t kind = 0, code = 0;
        if (!readNumber(p, n, kind)) return 2;
        p += n + 1;
        n = stringLength(p, end);
        if (n == 0 || n == kNoEnd || !readNumber(p, n, code)) return 2;
        p += n + 1;
        TvxErrorEntry* e = rec != nullptr && first - static_cast<int>(count) >= 0
                               ? &rec->entries[first - static_cast<int>(count)]
                               : nullptr;
        if (e != nullptr) {
            e->kind = kind;
            e->errorCode = code;
        }
        for (n = stringLength(p, end); n != 0; n = stringLength(p, end)) {
            if (n == kNoEnd) return 2;
            if (e != nullptr) addInsert(*e, p, n);
            p += n + 1;
        }
        ++p;  // the entry's end
        ++count;
        n = stringLength(p, end);
    }
    return 0;
}

// Reads a form into rec: 0, 1 for more entries than a record holds, 2 for a
// cut or damaged form; the record stays initialised when it fails.
uint32_t readForm(const char* form, const char* end, TvxErrorInfo* rec) {
    TvxErrorInitialise(rec);
    size_t count = 0;
    if (const uint32_t rc = walkForm(form, end, count, nullptr, -1); rc != 0) return rc;
    if (count > TVX_ERROR_HISTORY) return 1;
    rec->current = static_cast<int32_t>(count) - 1;
    for (int i = 0; i <= rec->current; ++i) emptyEntry(rec->entries[i]);
    walkForm(form, end, count, rec, rec->current);
    return 0;
}

}  // namespace

extern "C" {

size_t TvxErrorGetExportSize(const TvxErrorInfo* rec) {
    if (rec == nullptr) return 0;
    size_t size = 1;
    for (int i = 0; i <= lastEntry(*rec); ++i) {
        const TvxErrorEntry& e = rec->entries[i];
        size += numberLength(e.kind) + 1 + numberLength(e.errorCode) + 1 + 1;
        for (int k = 0; k < e.insertCount && k < TVX_ERROR_INSERTS; ++k)
            size += static_cast<size_t>(e.insertLengths[k]) + 1;
    }
    return size;
}

size_t TvxErrorExport(const TvxErrorInfo* rec, size_t bufferSize, char* buffer) {
    if (rec == nullptr || buffer == nullptr || bufferSize < 3) return 0;
    const size_t limit = bufferSize - 3;
    size_t pos = 0;
    for (int i = lastEntry(*rec); i >= 0; --i) {
        const TvxErrorEntry& e = rec->entries[i];
        char kind[12], code[12];
        const size_t kindLength = static_cast<size_t>(zolLtoa(e.kind, kind));
        const size_t codeLength = static_cast<size_t>(zolLtoa(e.errorCode, code));
        if (pos >= limit || pos + kindLength + 1 + codeLength + 1 > bufferSize - 2) break;
        std::memcpy(buffer + pos, kind, kindLength + 1);
        pos += kindLength + 1;
        std::memcpy(buffer + pos, code, codeLength + 1);
        pos += codeLength + 1;
        for (int k = 0; k < e.insertCount && k < TVX_ERROR_INSERTS; ++k) {
            if (pos >= limit) break;
            size_t n = static_cast<size_t>(e.insertLengths[k]);
            if (pos + n > limit) n = bufferSize - pos - 3;
            std::memcpy(buffer + pos, e.insertTexts[k], n);
            buffer[pos + n] = '\0';
            pos += n + 1;
        }
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    buffer[bufferSize - 3] = buffer[bufferSize - 2] = buffer[bufferSize - 1] = '\0';
    return pos + 1;
}

uint32_t TvxErrorImport(const char* form, TvxErrorInfo* rec) {
    if (rec == nullptr) return 0;
    if (form == nullptr) {
        TvxErrorInitialise(rec);
        return 0;
    }
    return readForm(form, nullptr, rec);
}

uint32_t TvxErrorImportBuffer(const char* bytes, size_t length, TvxErrorInfo* rec) {
    if (rec == nullptr) return 0;
    if (bytes == nullptr || length == 0) {
        TvxErrorInitialise(rec);
        return 2;
    }
    return readForm(bytes, bytes + length, rec);
}

}  // extern "C"
