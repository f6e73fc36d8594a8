/*
 * Turns a stored term into its display form, runs it as a one-item condition against the engine's
 * index and returns the hits as a sorted array. The search state sits in a cursor that either
 * stays in the caller's slot, keeping the engine handle for the next search, or lives on the stack
 * for one call. Each search resets the changing parts of the cursor and gives its result back to
 * the engine before returning. Engine calls fill a local status, which is then copied into the
 * caller's, so the first engine failure is kept while cleanup goes on.
 */
#include "cnet_termsearch.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "hvknorm.h"

namespace {

constexpr uint8_t kUnicode = 34;
// Room for any display form the engine makes of a 192-byte key.
constexpr int32_t kDisplayRoom = 4 * CNET_TERM_MAX + 16;

// Sets what stays the same for every search. The condition points into the cursor itself, so a
// cursor must not be copied or moved after this.
void setupCursor(HvkCNETCursor* c) {
    memset(c, 0, sizeof *c);
    c->order[0] = '1';
    c->cond.kind = HVK_COND_ITEMS;
    c->cond.item_num = 1;
    c->cond.item = &c->item;
    c->cond.item_order = c->order;
    c->item.item_number = 1;
    c->item.item_type = 'C';
    c->item.char_casesens = 'N';
}

// Sets what differs per search. The result record is wiped here, so the previous result must have
// been released already; the engine handle is left alone, which is what makes reuse work.
void refreshCursor(HvkCNETCursor* c, uint8_t cp, int32_t displayLength, uint16_t precision,
                   const uint8_t* mask) {
    c->cond.codepage = cp;
    c->item.char_ptr = reinterpret_cast<const char*>(c->display);
    c->item.char_len = static_cast<uint16_t>(displayLength);
    c->item.char_precision = precision;
    c->item.char_mask[0] = mask != nullptr ? mask[0] : 0;
    c->item.char_mask[1] = mask != nullptr ? mask[1] : 0;
    memset(&c->result, 0, sizeof c->result);
    c->result.res_type = HVK_RES_MEMORY;
    c->result.res_dataform = 1;
    c->result.res_handle_memory = 4096;
}

// Reads every hit of an in-memory result, then closes and releases it.
HvkOccurrence* collectHits(void* result, int32_t n, HvkStatus* es) {
    HvkOccurrence* hits = static_cast<HvkOccurrence*>(malloc(sizeof(HvkOccurrence) * static_cast<size_t>(n)));
    HvkStatus scratch{};
    if (hits != nullptr) {
        HVKsearchIndex_OpenResult(result, nullptr, es);
        if (es->retcode == 0) HVKsearchIndex_GetResult(result, 0, n, hits, nullptr, nullptr, es);
        // Closing and releasing happen even after a failed open or read. Once es holds a failure,
        // their own status goes to scratch so that it cannot hide the first one.
        HVKsearchIndex_CloseResult(result, nullptr, es->retcode == 0 ? es : &scratch);
    }
    HVKsearchIndex_ReleaseResult(result, es->retcode == 0 ? es : &scratch);
    if (es->retcode != 0) {
        free(hits);
        return nullptr;
    }
    // Word number breaks ties, which makes the order repeatable: hits (flag 2, word 5), (1, 9),
    // (1, 3) come out as (1, 3), (1, 9), (2, 5).
    std::sort(hits, hits + n, [](const HvkOccurrence& a, const HvkOccurrence& b) {
        return a.rtv_flag != b.rtv_flag ? a.rtv_flag < b.rtv_flag : a.docno < b.docno;
    });
    return hits;
}

}  // namespace

void cnet_FindTermWords(HvkCNETCursor** slot, const HvkCNETDictionary* d, const HvkCNETHeader* h,
                        const uint8_t* term, int32_t termLength, uint16_t precision, const uint8_t* mask,
                        int32_t* count, HvkOccurrence** hits, HvkCNETStatus* st) {
    // Both outputs are emptied before anything can fail, so a caller may free *hits after any
    // outcome.
    if (count != nullptr) *count = 0;
    if (hits != nullptr) *hits = nullptr;
    uint8_t display[kDisplayRoom];
    int32_t displayLength = 0;
    cnet_UnnormalizeTerm(h->codePage, term, termLength, display, sizeof display, &displayLength, st);
    if (cnet_HasError(st)) return;
    // A term of blanks alone has no display form: no word of a dictionary
    // is such a term (its compilation refuses empty words), and the engine
    // searches no empty text.
    if (displayLength == 0) return;

    HvkCNETCursor local;
    HvkCNETCursor* c = nullptr;
    bool own = false;
    if (slot != nullptr && *slot != nullptr) {
        c = *slot;
    } else {
        if (slot != nullptr) *slot = c = static_cast<HvkCNETCursor*>(malloc(sizeof(HvkCNETCursor)));
        // Reached without a slot or when the allocation failed; in the latter case *slot is null,
        // so a later call tries again.
        if (c == nullptr) {
            c = &local;
            own = true;
        }
        setupCursor(c);
    }
    // The copy fits because cnet_UnnormalizeTerm refuses display forms longer than CNET_TERM_MAX,
    // the size of this field.
    memcpy(c->display, display, static_cast<size_t>(displayLength));
    refreshCursor(c, h->codePage, displayLength, precision, mask);

    HvkStatus es{};
    HVKsearchIndex(&c->handle, d->name, d->dirArg, nullptr, c->cond, nullptr, nullptr, nullptr, &c->result,
                   &es);
    const int32_t n = es.retcode == 0 ? c->result.result_occnum : 0;
    if (es.retcode == 0 && n > 0) {
        HvkOccurrence* found = collectHits(c->result.res_handle, n, &es);
        if (found == nullptr && es.retcode == 0) cnet_Fail(st, HVK_CNET_RC_MEMORY, 4308);
        if (found != nullptr && count != nullptr) *count = n;
        if (found != nullptr && hits != nullptr)
            *hits = found;
        else
            free(found);
    } else if (c->result.res_handle != nullptr) {
        // A search without hits, or a failed one, can still leave a result handle, which
        // collectHits never sees.
        HvkStatus scratch{};
        HVKsearchIndex_ReleaseResult(c->result.res_handle, es.retcode == 0 ? &es : &scratch);
    }
    // A cursor kept in a slot outlives this call and must not carry a handle that has been
    // released.
    c->result.res_handle = nullptr;
    // Only the stack cursor gives up its engine handle here. Should that release fail, st reports
    // it although *hits may be set, and the caller still owns the array.
    if (own) {
        HvkStatus scratch{};
        HVKsearchIndex_Release(&c->handle, es.retcode == 0 ? &es : &scratch);
    }
    cnet_CopyEngineStatus(&es, st);
}

// The cursor is freed and the slot emptied even when the engine reports a failure, so a second
// call does nothing.
void cnet_ReleaseTermSearch(HvkCNETCursor** slot, HvkCNETStatus* st) {
    if (slot == nullptr || *slot == nullptr) return;
    HvkStatus es{};
    HVKsearchIndex_Release(&(*slot)->handle, &es);
    free(*slot);
    *slot = nullptr;
    cnet_CopyEngineStatus(&es, st);
}

void cnet_NormalizeTerm(uint8_t cp, const uint8_t* term, int32_t length, uint8_t* out, int32_t room,
                        int32_t* outLength, HvkCNETStatus* st) {
    HvkStatus es{};
    HVKnormalizeWord(cp, term, length, out, room, outLength, 2, &es);
    cnet_CopyEngineStatus(&es, st);
}

// Converts into a larger local buffer first, so an overlong form is detected by its real length:
// one of 200 bytes gives 4311 and leaves out and *outLength untouched. Callers therefore set
// *outLength beforehand.
void cnet_UnnormalizeTerm(uint8_t cp, const uint8_t* term, int32_t length, uint8_t* out, int32_t room,
                          int32_t* outLength, HvkCNETStatus* st) {
    uint8_t wide[kDisplayRoom];
    int32_t wideLength = 0;
    HvkStatus es{};
    HVKunnormalizeWord(cp, term, length, wide, sizeof wide, &wideLength, 2, &es);
    if (es.retcode != 0) return cnet_CopyEngineStatus(&es, st);
    if (wideLength > CNET_TERM_MAX || wideLength > room) return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4311);
    memcpy(out, wide, static_cast<size_t>(wideLength));
    *outLength = wideLength;
}

void cnet_ProbeNormalizedLength(uint8_t cp, const uint8_t* term, int32_t length, int32_t* normalized,
                                HvkCNETStatus* st) {
    *normalized = 0;
    if (cp != kUnicode || length < 43 || length > 64) return;
    // Three bytes per input byte: the longest accepted term, 64 bytes, gets 192, the limit of a
    // normalized term.
    const int32_t room = 3 * length;
    uint8_t* scratch = static_cast<uint8_t*>(malloc(static_cast<size_t>(room)));
    if (scratch == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4315);
    cnet_NormalizeTerm(cp, term, length, scratch, room, normalized, st);
    free(scratch);
}
