/* The compiled condition a held search keeps (see hvkhcond.h). */
#include "hvkhcond.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "hvktrace.h"

namespace {

using Held = HvkHeldCond;

// Larger texts and range lists are compiled afresh each time, so that the
// comparison stays a small part of a search.
constexpr size_t kTextMax = size_t{16} << 10;
constexpr uint32_t kRangesMax = 64;

// May be null; the callers keep a null text apart from an empty one.
const char* condText(const HvkSearchCond* c) {
    return c->kind == HVK_COND_SIMPLE ? c->simple_query : c->query;
}

// The ranges a simple condition's options name, 0 for another kind.
uint32_t rangeCount(const HvkSearchCond* c) {
    // A null range pointer counts as no ranges, whatever rangenum says.
    if (c->kind != HVK_COND_SIMPLE || c->simple_option.range == nullptr) return 0;
    return c->simple_option.rangenum;
}

HvkSimpleOption optionKey(const HvkSearchCond* c) {
    HvkSimpleOption o{};
    if (c->kind != HVK_COND_SIMPLE) return o;
    o = c->simple_option;
    // The pointer is the caller's and may differ between equal searches; the ranges themselves are
    // copied and compared by content.
    o.range = nullptr;
    return o;
}

// Clearing the pointers keeps the block from holding addresses of the caller's that may be gone by
// the next search. No request gives an all-zero key.
HvkRankInfo rankKey(const HvkRankInfo* r) {
    HvkRankInfo k{};
    if (r == nullptr) return k;
    k = *r;
    k.rankdoc = nullptr;
    k.rank_callback = nullptr;
    k.rank_param = nullptr;
    return k;
}

HvkIndexInfo infoKey(const HvkIndexInfo* i) { return i != nullptr ? *i : HvkIndexInfo{}; }

const char* heldText(const Held* h) { return reinterpret_cast<const char*>(h + 1); }

// The ranges start at the first aligned offset after the text's terminating zero. With a text of 5
// bytes and an alignment of 4, (5 + 1 + 3) / 4 * 4 = 8. make computes the same offset, and the two
// must stay in step.
const HvkRange* heldRanges(const Held* h) {
    return reinterpret_cast<const HvkRange*>(heldText(h) + (h->textLen + 1 + alignof(HvkRange) - 1) /
                                                               alignof(HvkRange) * alignof(HvkRange));
}

// Also stored as the index's heldCondFree, hence the void pointer. A block whose condition was
// taken over has both parts zeroed, so what the search now owns is not released here.
void heldFree(void* p) {
    auto* h = static_cast<Held*>(p);
    if (h == nullptr) return;
    hvk_CondRelease(&h->cc);
    hvk_SearchWordsFree(&h->set);
    free(h);
}

// Equal bytes of a and b, the pointer at offset at (of type P) left out.
template <class T, class P>
bool sameBut(const T& a, const T& b, size_t at) {
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    return memcmp(x, y, at) == 0 &&
           memcmp(x + at + sizeof(P), y + at + sizeof(P), sizeof(T) - at - sizeof(P)) == 0;
}

bool sameInputs(const Held* h, const HvkCondInputs& in) {
    const HvkSearchCond* c = in.cond;
    if (h->kind != c->kind || h->codepage != c->codepage || h->discon != c->discon_count ||
        h->estimate != in.estimate || h->mask != in.mask || h->ranked != (in.rinfp != nullptr))
        return false;
    const char* text = condText(c);
    if (h->hasText != (text != nullptr)) return false;
    // The length includes the terminating zero, so a longer text with the same start differs:
    // against a held "cat", "cats" fails at the fourth byte. A shorter text stops the comparison
    // at its own zero.
    if (text != nullptr && (strncmp(text, heldText(h), h->textLen + 1) != 0)) return false;
    const uint32_t ranges = rangeCount(c);
    // The counts must agree before the memcmp, which reads that many ranges from both sides.
    if (ranges != h->rangeCount) return false;
    if (ranges > 0 && memcmp(c->simple_option.range, heldRanges(h), sizeof(HvkRange) * ranges) != 0)
        return false;
    if (c->kind == HVK_COND_SIMPLE &&
        !sameBut<HvkSimpleOption, HvkRange*>(c->simple_option, h->option, offsetof(HvkSimpleOption, range)))
        return false;
    // The fields are compared one by one so that the caller's pointers play no part. Whether a
    // request exists at all was settled by the ranked test above.
    if (in.rinfp != nullptr) {
        const HvkRankInfo& r = *in.rinfp;
        if (r.rankcount != h->rank.rankcount || r.weight_option != h->rank.weight_option ||
            r.howto_operate != h->rank.howto_operate || memcmp(r.rsv1, h->rank.rsv1, sizeof r.rsv1) != 0 ||
            memcmp(r.rsv2, h->rank.rsv2, sizeof r.rsv2) != 0)
            return false;
    }
    // Missing index information compares as all zeroes, the form infoKey stored it in.
    static const HvkIndexInfo none{};
    return memcmp(in.full != nullptr ? in.full : &none, &h->full, sizeof h->full) == 0 &&
           memcmp(in.item != nullptr ? in.item : &none, &h->item, sizeof h->item) == 0;
}

// A block holding in's key and an empty condition; null without memory.
Held* make(const HvkCondInputs& in) {
    const HvkSearchCond* c = in.cond;
    const char* text = condText(c);
    const size_t textLen = text != nullptr ? strlen(text) : 0;
    const uint32_t ranges = rangeCount(c);
    const size_t rangesAt = (textLen + 1 + alignof(HvkRange) - 1) / alignof(HvkRange) * alignof(HvkRange);
    auto* h = static_cast<Held*>(malloc(sizeof(Held) + rangesAt + sizeof(HvkRange) * ranges));
    if (h == nullptr) return nullptr;
    memset(h, 0, sizeof *h);
    h->kind = c->kind;
    h->codepage = c->codepage;
    h->hasText = text != nullptr;
    h->ranked = in.rinfp != nullptr;
    h->discon = c->discon_count;
    h->estimate = in.estimate;
    h->mask = in.mask;
    h->textLen = textLen;
    h->rangeCount = ranges;
    h->option = optionKey(c);
    h->rank = rankKey(in.rinfp);
    h->full = infoKey(in.full);
    h->item = infoKey(in.item);
    auto* t = reinterpret_cast<char*>(h + 1);
    if (text != nullptr) memcpy(t, text, textLen);
    // Written for a null text too, so heldText is then an empty string; hasText tells the two
    // cases apart.
    t[textLen] = '\0';
    if (ranges > 0) memcpy(t + rangesAt, c->simple_option.range, sizeof(HvkRange) * ranges);
    return h;
}

}  // namespace

bool hvk_HeldCondKeepable(const HvkOpenIndex* oi, const HvkCondInputs& in) {
    const HvkSearchCond* c = in.cond;
    if (oi == nullptr || (c->kind != HVK_COND_SIMPLE && c->kind != HVK_COND_QUERY) || hvk_TraceOn())
        return false;
    const char* text = condText(c);
    // strnlen reads at most 16384 bytes however long the text is: 16383 characters can be kept,
    // 16384 cannot.
    return (text == nullptr || strnlen(text, kTextMax) < kTextMax) && rangeCount(c) <= kRangesMax;
}

bool hvk_HeldCondTake(HvkOpenIndex* oi, const HvkCondInputs& in, HvkCompiledCond* cc, HvkSearchWordSet* set,
                      HvkHeldCond** held) {
    *held = nullptr;
    auto* h = static_cast<Held*>(oi->heldCond);
    if (h == nullptr) return false;
    // The slot is emptied before the comparison, so from here the block is either handed to the
    // caller or freed, and a mismatch leaves nothing kept.
    oi->heldCond = nullptr;
    // Only the held open taken over as it stood: an open made afresh may be
    // of a changed index. A kept kind, text and ranges compare equal only
    // to keepable ones.
    if (oi->takenOver && !hvk_TraceOn() && sameInputs(h, in)) {
        *cc = h->cc;
        *set = h->set;
        // The copies above are shallow. Zeroing the block's side leaves the caller as the one
        // owner, so freeing the block cannot release the same memory twice.
        memset(&h->cc, 0, sizeof h->cc);
        memset(&h->set, 0, sizeof h->set);
        *held = h;
        ++h->reuses;
        return true;
    }
    heldFree(h);
    return false;
}

void hvk_HeldCondPut(HvkOpenIndex* oi, const HvkCondInputs& in, HvkCompiledCond* cc, HvkSearchWordSet* set,
                     HvkHeldCond* held) {
    Held* h = held;
    // A block taken over already carries the matching key and is used again; a new one is made
    // just for a condition compiled in this search.
    if (h == nullptr && oi != nullptr && oi->held && hvk_HeldCondKeepable(oi, in)) h = make(in);
    // Nothing can be kept: the condition and words are released here, so the caller gives them up
    // on this path as well. A block taken over goes with them.
    if (h == nullptr || oi == nullptr || !oi->held) {
        hvk_CondRelease(cc);
        hvk_SearchWordsFree(set);
        return heldFree(h);
    }
    // Ownership moves into the block, and the caller's records are zeroed so that releasing them
    // later frees nothing.
    h->cc = *cc;
    h->set = *set;
    memset(cc, 0, sizeof *cc);
    memset(set, 0, sizeof *set);
    // A condition still in the slot is freed through the function stored with it before being
    // replaced.
    if (oi->heldCond != nullptr) oi->heldCondFree(oi->heldCond);
    oi->heldCond = h;
    oi->heldCondFree = &heldFree;
}

// Since hvk_HeldCondTake emptied the block's condition and words, this gives back the block
// itself, with its text and ranges.
void hvk_HeldCondDrop(HvkHeldCond* held) {
    if (held != nullptr) heldFree(held);
}
