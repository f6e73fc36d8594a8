// The flat form of an error record: for every entry, newest first, its kind
// and error code as decimal texts, its inserts, and an empty string; one
// more empty string ends the form. Every string ends in one zero byte, so a
// form ends in three zero bytes. Nothing else of an entry crosses.
//
// A form cut to a short buffer keeps the newest entries whole (the last of
// them possibly with fewer or shortened inserts) and still ends in three
// zero bytes.
#include <cstdlib>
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

// Counts the entries of a form whose end the terminators mark.
size_t countEntries(const char* form) {
    size_t count = 0;
    bool afterEnd = false;
    for (const char* p = form;; ++p) {
        const size_t n = std::strlen(p);
        if (n == 0) {
            if (afterEnd) return count;
            ++count;
            afterEnd = true;
        } else {
            afterEnd = false;
            p += n;
        }
    }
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
    TvxErrorInitialise(rec);
    if (form == nullptr) return 0;
    const size_t count = countEntries(form);
    if (count > TVX_ERROR_HISTORY) return 1;
    rec->current = static_cast<int32_t>(count) - 1;
    for (int i = 0; i <= rec->current; ++i) emptyEntry(rec->entries[i]);
    const char* p = form;
    for (int i = rec->current; i >= 0; --i) {
        TvxErrorEntry& e = rec->entries[i];
        if (*p == '\0') return 0;
        const int32_t kind = static_cast<int32_t>(std::strtol(p, nullptr, 10));
        p += std::strlen(p) + 1;
        if (*p == '\0') return 0;
        const int32_t code = static_cast<int32_t>(std::strtol(p, nullptr, 10));
        p += std::strlen(p) + 1;
        e.kind = kind;
        e.errorCode = code;
        for (size_t n = std::strlen(p); n != 0; n = std::strlen(p)) {
            addInsert(e, p, n);
            p += n + 1;
        }
        ++p;  // the entry's end
    }
    return 0;
}

uint32_t TvxErrorImportBuffer(const char* bytes, size_t length, TvxErrorInfo* rec) {
    if (rec == nullptr) return 0;
    if (bytes == nullptr) length = 0;
    // Three zero bytes after a copy end every reading of it inside the copy.
    auto* copy = static_cast<char*>(std::malloc(length + 3));
    if (copy == nullptr) {
        TvxErrorInitialise(rec);
        TvxErrorSetTvxError(105, 0x1B000251, 1, rec);
        return 0;
    }
    if (length) std::memcpy(copy, bytes, length);
    copy[length] = copy[length + 1] = copy[length + 2] = '\0';
    const uint32_t rc = TvxErrorImport(copy, rec);
    std::free(copy);
    return rc;
}

}  // extern "C"
