// The error record: initialisation, reset, placement of a new entry, the
// product's own setters, inserts, trace texts, remapping and the deep copy.
// Heap items come from the C allocator; a failed allocation loses that item
// only and the entry stays valid.
#include <cstdlib>
#include <cstring>

#include "tvxerror_entry.h"
#include "zol_utils.h"

namespace tvxerr {

namespace {

// The first record's SQLSTATE, native error and text are read without a
// look at the kind: an empty entry must not show a failure that its storage
// held before (an earlier entry, or an object that lived there).
void emptyDiag(TvxErrorDiagRecord& d) {
    d.returnCode = 0;
    std::memset(d.sqlState, 0, sizeof d.sqlState);
    d.nativeError = 0;
    d.messageText[0] = '\0';
    d.textLength = 0;
    d.present = 0;
    d.next = nullptr;
}

// A heap copy of a diagnostic record, with the list link cut.
TvxErrorDiagRecord* copyDiag(const TvxErrorDiagRecord& source) {
    auto* d = static_cast<TvxErrorDiagRecord*>(std::malloc(sizeof(TvxErrorDiagRecord)));
    if (d == nullptr) return nullptr;
    // The raw copy also carries the source's next pointer. Left in place, both lists would own the
    // same following records and free them twice.
    std::memcpy(d, &source, sizeof *d);
    d->next = nullptr;
    return d;
}

}  // namespace

// Safe for raw storage only because no old pointer is looked at; used on a filled entry it would
// leak the texts and lists. The hvkStatus, cnetStatus, system and lockError parts and the px5
// numbers are not touched, so they mean something only after the matching setter has filled them.
void emptyEntry(TvxErrorEntry& e) {
    e.kind = TVX_ERROR_NONE;
    e.functionId = 0;
    e.reason = 0;
    // Code 1 marks an entry as free: TvxErrorSetErrorInternal reuses such an entry instead of
    // moving to the next one.
    e.errorCode = 1;
    e.insertCount = 0;
    for (int i = 0; i < TVX_ERROR_INSERTS; ++i) {
        e.insertLengths[i] = 0;
        e.insertTexts[i] = nullptr;
    }
    e.traceCount = 0;
    e.traceFirst = e.traceLast = nullptr;
    emptyDiag(e.diag);
    e.px5.context = e.px5.origin = nullptr;
}

// The entry must have been emptied or filled before, since its counts and pointers are followed.
// Emptying it at the end nulls those pointers, so clearing it a second time frees nothing.
void clearEntry(TvxErrorEntry& e) {
    for (int i = 0; i < e.insertCount && i < TVX_ERROR_INSERTS; ++i) std::free(e.insertTexts[i]);
    for (TvxErrorTraceNode* n = e.traceFirst; n != nullptr;) {
        TvxErrorTraceNode* next = n->next;
        std::free(n->text);
        std::free(n);
        n = next;
    }
    // The first diagnostic record is part of the entry itself; only the ones chained behind it are
    // heap blocks.
    for (TvxErrorDiagRecord* d = e.diag.next; d != nullptr;) {
        TvxErrorDiagRecord* next = d->next;
        std::free(d);
        d = next;
    }
    std::free(e.px5.context);
    std::free(e.px5.origin);
    emptyEntry(e);
}

char* copyText(const char* text, size_t length) {
    auto* p = static_cast<char*>(std::malloc(length + 1));
    if (p == nullptr) return nullptr;
    // With length 0 the text is not read, so it may be null; the result is then an empty string,
    // not null.
    if (length) std::memcpy(p, text, length);
    p[length] = '\0';
    return p;
}

uint32_t addInsert(TvxErrorEntry& e, const char* text, size_t length) {
    if (e.insertCount >= TVX_ERROR_INSERTS) return 1;
    if (text == nullptr || length == 0) {
        text = " ";
        length = 1;
    }
    char* copy = copyText(text, length);
    if (copy == nullptr) return 1;
    // The count rises only after the copy succeeded, so every text below insertCount is a heap
    // string that clearEntry can free.
    e.insertTexts[e.insertCount] = copy;
    e.insertLengths[e.insertCount] = length;
    ++e.insertCount;
    return 0;
}

uint32_t addInsertNumber(TvxErrorEntry& e, int32_t value) {
    // Twelve bytes hold the longest value, -2147483648: eleven characters and the zero byte.
    char text[12];
    zolLtoa(value, text);
    return addInsert(e, text, std::strlen(text));
}

uint32_t addTraceText(TvxErrorEntry& e, const char* text) {
    auto* node = static_cast<TvxErrorTraceNode*>(std::malloc(sizeof(TvxErrorTraceNode)));
    if (node == nullptr) return 2;
    node->text = copyText(text ? text : "", text ? std::strlen(text) : 0);
    if (node->text == nullptr) {
        std::free(node);
        return 2;
    }
    node->next = nullptr;
    // Appending at the tail keeps the texts in the order they were added; traceFirst is set only
    // by the first one.
    if (e.traceLast != nullptr)
        e.traceLast->next = node;
    else
        e.traceFirst = node;
    e.traceLast = node;
    ++e.traceCount;
    return 0;
}

}  // namespace tvxerr

using namespace tvxerr;

extern "C" {

// For a record whose contents own nothing yet; a used one needs TvxErrorReset, or its heap items
// leak. Only entry 0 is prepared: the entries above current stay raw until a setter or a copy
// reaches them.
int32_t TvxErrorInitialise(TvxErrorInfo* rec) {
    if (rec == nullptr) return 0;
    rec->head = 1;
    rec->current = 0;
    emptyEntry(rec->entries[0]);
    return 0;
}

int32_t TvxErrorInitialiseSingle(TvxErrorEntry* entry) {
    if (entry != nullptr) emptyEntry(*entry);
    return 0;
}

void TvxErrorReset(TvxErrorInfo* rec) {
    if (rec == nullptr) return;
    // Entries above current may be raw storage, so the walk must stop at current. The record must
    // therefore have been initialised before.
    for (int i = 0; i <= rec->current && i < TVX_ERROR_HISTORY; ++i) clearEntry(rec->entries[i]);
    rec->current = 0;
}

TvxErrorInfo* TvxErrorSetErrorInternal(TVXTYPEOFERROR kind, int32_t errorCode, uint64_t functionId,
                                       uint64_t reason, TvxErrorInfo* rec) {
    if (rec == nullptr) return nullptr;
    const bool newIsError = isError(kind);
    // A warning or informational entry does not cover an error: the record stays as it was, and
    // null tells the caller that no entry was placed.
    if (!newIsError && isError(currentEntry(*rec).kind)) return nullptr;
    if (newIsError && !isError(currentEntry(*rec).kind) && rec->current > 0) {
        // Warnings collected before the first error are dropped.
        TvxErrorReset(rec);
    }
    TvxErrorEntry& cur = currentEntry(*rec);
    // A free entry is overwritten in place. For example, a PX5 entry with reason code 0 carries
    // code 1 and gives way to the next failure, while a TVX entry with code 1 counts as real and
    // is kept.
    if (cur.errorCode == 1 && cur.kind != TVX_ERROR_TVX) {
        clearEntry(cur);
    } else if (rec->current < TVX_ERROR_HISTORY - 1) {
        ++rec->current;
        // Emptied rather than cleared, because this slot is either raw storage or was already
        // freed by an earlier reset.
        emptyEntry(currentEntry(*rec));
    } else {
        clearEntry(cur);  // the newest failure replaces the fifth
    }
    // Fetched again because current may have moved on since cur was bound.
    TvxErrorEntry& e = currentEntry(*rec);
    e.kind = kind;
    e.functionId = functionId;
    e.reason = reason;
    e.errorCode = errorCode;
    // The function number and the point become the first two inserts, ahead of those the caller
    // adds. Function id 0x1B000403 gives 0x0403, shown as 1027; of the reason only the low 32 bits
    // are shown, as a signed number.
    if (errorCode == 103) {
        addInsertNumber(e, static_cast<int32_t>(functionId & 0xFFFFu));
        addInsertNumber(e, static_cast<int32_t>(static_cast<uint32_t>(reason)));
    }
    return rec;
}

TvxErrorInfo* TvxErrorSetTvxError(int32_t errorCode, uint64_t functionId, uint64_t reason,
                                  TvxErrorInfo* rec) {
    return TvxErrorSetErrorInternal(TVX_ERROR_TVX, errorCode, functionId, reason, rec);
}

TvxErrorInfo* TvxErrorSetTvxWarning(int32_t errorCode, uint64_t functionId, uint64_t reason,
                                    TvxErrorInfo* rec) {
    return TvxErrorSetErrorInternal(TVX_ERROR_WARNING, errorCode, functionId, reason, rec);
}

TvxErrorInfo* TvxErrorSetTvxInformational(int32_t errorCode, uint64_t functionId, uint64_t reason,
                                          TvxErrorInfo* rec) {
    return TvxErrorSetErrorInternal(TVX_ERROR_INFORMATIONAL, errorCode, functionId, reason, rec);
}

// Inserts go to the current entry, whichever that is. After a setter returned null, they would be
// added to the older entry that refused it.
uint32_t TvxErrorAddMsgString(const char* text, TvxErrorInfo* rec) {
    if (rec == nullptr) return 1;
    return addInsert(currentEntry(*rec), text, text ? std::strlen(text) : 0);
}

uint32_t TvxErrorAddMsgLong(int32_t value, TvxErrorInfo* rec) {
    return rec ? addInsertNumber(currentEntry(*rec), value) : 1;
}

uint32_t TvxErrorAddMsgChar(int character, TvxErrorInfo* rec) {
    if (rec == nullptr) return 1;
    const char c = static_cast<char>(character & 0xFF);
    return addInsert(currentEntry(*rec), &c, 1);
}

// Binary inserts are not supported: nothing is stored, and the result is the same 1 as for an
// insert that was not added.
uint32_t TvxErrorAddMsgBinary(const void*, size_t, TvxErrorInfo*) { return 1; }

uint32_t TvxErrorAddTraceString(const char* text, TvxErrorInfo* rec) {
    return rec ? addTraceText(currentEntry(*rec), text) : 2;
}

uint32_t TvxErrorAddTraceLong(int32_t value, TvxErrorInfo* rec) {
    char text[12];
    zolLtoa(value, text);
    return TvxErrorAddTraceString(text, rec);
}

uint32_t TvxErrorAddTraceChar(int character, TvxErrorInfo* rec) {
    const char text[2] = {static_cast<char>(character & 0xFF), '\0'};
    return TvxErrorAddTraceString(text, rec);
}

uint32_t TvxErrorAddTraceBinary(const void*, size_t, TvxErrorInfo*) { return 2; }

uint32_t TvxErrorOverWriteTvxReasonSingle(int32_t newCode, TvxErrorEntry* entry) {
    // Code 1 stays as it is, so a free entry cannot turn into a failure by being given a new code.
    if (entry == nullptr || entry->errorCode == 1) return 1;
    entry->errorCode = newCode;
    return 0;
}

void TvxErrorRemapDefaultError(int32_t for100, int32_t for101, int32_t for102, int32_t for115,
                               TvxErrorInfo* rec) {
    if (rec == nullptr) return;
    // Changes the newest entry's code in place; its kind, inserts and trace texts stay. The four
    // codes are the defaults that the XDQ, PX5, system and lock manager setters place. Each is
    // mapped once: if for100 is 101, the result stays 101 and for101 is not applied.
    int32_t& code = currentEntry(*rec).errorCode;
    switch (code) {
        case 100:
            code = for100;
            break;
        case 101:
            code = for101;
            break;
        case 102:
            code = for102;
            break;
        case 115:
            code = for115;
            break;
        default:
            break;
    }
}

// The target is treated as raw storage, so a used one must be reset first, as the assignment
// operator does. Source and target must be different records, because the target is emptied before
// the source is read.
void TvxErrorInitialiseFromOther(const TvxErrorInfo* source, TvxErrorInfo* target) {
    if (target == nullptr) return;
    TvxErrorInitialise(target);
    if (source == nullptr) return;
    target->current = source->current;
    for (int i = 0; i <= source->current && i < TVX_ERROR_HISTORY; ++i) {
        const TvxErrorEntry& s = source->entries[i];
        TvxErrorEntry& t = target->entries[i];
        emptyEntry(t);
        t.kind = s.kind;
        t.functionId = s.functionId;
        t.reason = s.reason;
        t.errorCode = s.errorCode;
        for (int k = 0; k < s.insertCount && k < TVX_ERROR_INSERTS; ++k)
            addInsert(t, s.insertTexts[k], static_cast<size_t>(s.insertLengths[k]));
        // Adding the texts one by one rebuilds the target's own list and its traceCount.
        for (const TvxErrorTraceNode* n = s.traceFirst; n != nullptr; n = n->next) addTraceText(t, n->text);
        std::memcpy(&t.diag, &s.diag, sizeof t.diag);
        // The copied link still points into the source's chain; it is cut before the loop below
        // builds the target's own.
        t.diag.next = nullptr;
        TvxErrorDiagRecord* last = &t.diag;
        for (const TvxErrorDiagRecord* d = s.diag.next; d != nullptr; d = d->next) {
            TvxErrorDiagRecord* copy = copyDiag(*d);
            // When memory runs short the chain ends here, with the records copied so far still
            // properly linked.
            if (copy == nullptr) break;
            last->next = copy;
            last = copy;
        }
        // The assignment brings over the numbers but also the source's two pointers. The next
        // lines replace them with copies of the target's own, since clearEntry frees them for each
        // record.
        t.px5 = s.px5;
        t.px5.context = s.px5.context ? copyText(s.px5.context, std::strlen(s.px5.context)) : nullptr;
        t.px5.origin = s.px5.origin ? copyText(s.px5.origin, std::strlen(s.px5.origin)) : nullptr;
        t.hvkStatus = s.hvkStatus;
        t.cnetStatus = s.cnetStatus;
        t.system = s.system;
        t.lockError = s.lockError;
    }
}

}  // extern "C"
