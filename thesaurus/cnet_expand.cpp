/* hvkCNETexpandSearchCond: the engine converts the condition into numbered
 * operands; their texts are relocated into the expansion handle (the
 * conversion's buffer is released before returning); the traversal runs
 * once per plain word; each related term becomes a copy of its operand
 * with the term's text and a weight scaled by its strength; the order
 * string names each expanded operand's group. */
#include <stdlib.h>
#include <string.h>

#include "cnet_expand.h"
#include "cnet_reader.h"
#include "cnet_refer.h"
#include "cnet_termsearch.h"

namespace {

// Expands the word operands of a search condition with related terms from a dictionary. The
// engine's converted operands are copied into the handle, each suitable word is traversed, and the
// results are appended to one item array whose first entries stand for the given operands. New
// operands and a rewritten order string are then built from that array and the spans recorded for
// each operand. The condition and info returned point into the handle, so they last until the next
// call with the same slot or its release. Only the term-search cursor is carried from one call to
// the next.
constexpr uint8_t kUnicode = 34;

// Empties the handle but keeps it usable: the cursor is saved across the memset, and zeroed
// pointers make a second call harmless. Every condition or info handed out earlier from this
// handle becomes invalid.
void freeBuffers(HvkCNETExpandHandle* h) {
    free(h->order);
    free(h->words);
    free(h->mix);
    free(h->items);
    free(h->info);
    free(h->given);
    free(h->texts);
    free(h->ranges);
    free(h->numbers);
    HvkCNETCursor* cursor = h->cursor;
    memset(h, 0, sizeof *h);
    h->cursor = cursor;
}

// The converted condition seen the same way for word and mixed conditions.
struct Operands {
    bool mixed;
    int32_t n;
    HvkWordCond* words; /* word conditions */
    HvkMixCond* mix;    /* mixed conditions */
    const char* order;
    // Added to the base code: a null order string gives 4610 for word conditions and 4630 for
    // mixed ones.
    int32_t err; /* 0 or 20: the mixed form's error codes */

    // Null for a mixed operand that is not a word, so callers must test the result before using
    // it.
    HvkWordCond* word(int32_t i) const {
        if (!mixed) return &words[i];
        return mix[i].mix_type == 1 ? &mix[i].elem.word : nullptr;
    }
};

// Copies the operands, their texts, ranges and order string into the
// handle and points the copies at each other.
void relocate(HvkCNETExpandHandle* h, Operands* ops, HvkCNETStatus* st) {
    if (ops->order == nullptr) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4610 + ops->err);
    if (ops->n > 0) {
        const size_t size = ops->mixed ? sizeof(HvkMixCond) : sizeof(HvkWordCond);
        const void* from =
            ops->mixed ? static_cast<const void*>(ops->mix) : static_cast<const void*>(ops->words);
        h->given = malloc(size * static_cast<size_t>(ops->n));
        if (h->given == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4611 + ops->err);
        memcpy(h->given, from, size * static_cast<size_t>(ops->n));
        // From here ops means the copies, so the pointer changes below do not touch the
        // conversion's own operands.
        if (ops->mixed)
            ops->mix = static_cast<HvkMixCond*>(h->given);
        else
            ops->words = static_cast<HvkWordCond*>(h->given);
    }
    size_t text = strlen(ops->order), ranges = 0, numbers = 0;
    for (int32_t i = 0; i < ops->n; ++i) {
        if (const HvkWordCond* w = ops->word(i)) {
            text += w->wordlen;
            if (w->range != nullptr) ranges += w->rangenum;
        } else {
            const HvkItemCond& it = ops->mix[i].elem.item;
            if (it.char_ptr != nullptr) text += it.char_len;
            if (it.bref_fname != nullptr) text += it.bref_fname_len;
            if (it.numset_value != nullptr && it.numset_num > 0)
                numbers += static_cast<size_t>(it.numset_num);
        }
    }
    if (text == 0) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4610 + ops->err);
    // Texts are packed without terminators and the order string comes last, with the one extra
    // byte for its terminator. Words of 3 and 5 bytes with an order string of 7 need 15 + 1 bytes,
    // and the order starts at offset 8.
    h->texts = static_cast<char*>(malloc(text + 1));
    if (h->texts == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4611 + ops->err);
    // The extra element keeps the size above zero, as malloc(0) may return null and would then
    // look like a failure.
    h->ranges = static_cast<HvkRange*>(malloc(sizeof(HvkRange) * (ranges + 1)));
    h->numbers = static_cast<double*>(malloc(sizeof(double) * (numbers + 1)));
    if (h->ranges == nullptr || h->numbers == nullptr)
        return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4612 + ops->err);
    char* t = h->texts;
    HvkRange* r = h->ranges;
    double* v = h->numbers;
    // Returns where the text was placed and moves the write position past it.
    auto copyText = [&t](const char* p, size_t n) {
        memcpy(t, p, n);
        const char* at = t;
        t += n;
        return at;
    };
    for (int32_t i = 0; i < ops->n; ++i) {
        if (HvkWordCond* w = ops->word(i)) {
            if (w->wordp != nullptr) w->wordp = copyText(w->wordp, w->wordlen);
            if (w->range != nullptr && w->rangenum > 0) {
                memcpy(r, w->range, sizeof(HvkRange) * w->rangenum);
                w->range = r;
                r += w->rangenum;
            }
        } else {
            HvkItemCond& it = ops->mix[i].elem.item;
            if (it.char_ptr != nullptr) it.char_ptr = copyText(it.char_ptr, it.char_len);
            if (it.bref_fname != nullptr) it.bref_fname = copyText(it.bref_fname, it.bref_fname_len);
            if (it.numset_value != nullptr && it.numset_num > 0) {
                memcpy(v, it.numset_value, sizeof(double) * static_cast<size_t>(it.numset_num));
                it.numset_value = v;
                v += it.numset_num;
            }
        }
    }
    const size_t orderLength = strlen(ops->order);
    memcpy(t, ops->order, orderLength + 1);
    ops->order = t;
}

// Must run before the expansion, which copies these operands. A weight of 0 becomes 100, since
// scaling 0 would give every related term weight 0 as well.
void normalizeOperands(const Operands& ops) {
    for (int32_t i = 0; i < ops.n; ++i) {
        HvkWordCond* w = ops.word(i);
        if (w == nullptr) continue;
        if (w->weight == 0) w->weight = 100;
        if (w->type == 'W') w->casesens = 'N';
    }
}

// State of one expansion. It owns spans alone; items and operands belong to the handle. Entries 0
// to n-1 of the item array are the given operands and related terms follow, so count starts at n.
// spans[i] is the half-open range of the terms added for operand i.
struct Expansion {
    HvkCNETExpandHandle* h;
    CnetReader* reader;
    const HvkCNETReferParm* parm;
    Operands ops;
    CnetSpan* spans = nullptr;
    int32_t count = 0; /* term entries filled */
    bool omitted = false;
    ~Expansion() { free(spans); }
};

// Decides whether operand i takes part in the traversal. One that does not is kept unchanged and
// is no error, unless the probe itself fails, in which case st stops the caller's loop.
bool expandable(Expansion* x, const HvkWordCond* w, HvkCNETStatus* st) {
    if (w == nullptr || w->type != 'W' || w->wordp == nullptr || w->wordlen == 0 || w->wordlen > 64)
        return false;
    if (x->reader->header.codePage != kUnicode) return true;
    int32_t normalized = 0;
    cnet_ProbeNormalizedLength(kUnicode, reinterpret_cast<const uint8_t*>(w->wordp), w->wordlen, &normalized,
                               st);
    // Up to 64 bytes can still exceed CNET_TERM_MAX once normalised; such a word is left
    // unexpanded.
    return !cnet_HasError(st) && normalized <= CNET_TERM_MAX;
}

// The traversal from operand i's word into the entries at x->count.
void expandOperand(Expansion* x, int32_t i, const HvkWordCond* w, HvkCNETStatus* st) {
    // The operand's own entry is filled before the traversal, so it keeps its text even when
    // nothing is found.
    HvkCNETReferItem* self = &x->h->items[i];
    memcpy(self->term, w->wordp, w->wordlen);
    self->termLength = w->wordlen;
    HvkCNETWord term{};
    memcpy(term.word, w->wordp, w->wordlen);
    term.wordLength = w->wordlen;
    term.precision = 100;
    // Results are written straight into the shared array behind the entries already filled. The
    // space suffices as long as one traversal adds no more than maxTerms entries.
    HvkCNETReferResult res{x->h->items + x->count, 0, {}};
    st->omitted = 0;
    cnet_Traverse(&x->h->cursor, x->reader->dict, &x->reader->header, &term, x->parm, &res, st);
    // A word the dictionary lacks is normal: its span stays empty and the next operand is tried
    // with a cleared status.
    if (st->retcode == HVK_CNET_RC_NOT_FOUND) return cnet_ClearStatus(st);
    if (cnet_HasError(st)) return;
    // Remembered outside st, because st->omitted is reset for each operand.
    if (st->omitted != 0) x->omitted = true;
    for (uint32_t k = 0; k < res.count; ++k) {
        int32_t& parent = res.items[k].parent;
        // Parents arrive relative to this traversal and become indexes into the whole array; a
        // negative one means the operand itself. With i = 1 and count = 5, parent -1 becomes 1 and
        // parent 0 becomes 5. This must happen before count is advanced.
        parent = parent < 0 ? i : x->count + parent;
    }
    x->spans[i].first = x->count;
    x->count += static_cast<int32_t>(res.count);
    x->spans[i].end = x->count;
}

// The fraction is cut off, not rounded: weight 100 with strength 80 gives 80, weight 15 with
// strength 50 gives 7.
int16_t scaledWeight(int16_t weight, uint8_t strength) {
    return static_cast<int16_t>(static_cast<float>(weight) * static_cast<float>(strength) / 100.0f);
}

// The new operands: the given ones, then each related term as a copy of its operand.
void buildOperands(Expansion* x, HvkCNETStatus* st) {
    const Operands& ops = x->ops;
    const size_t total = static_cast<size_t>(x->count);
    if (ops.mixed) {
        x->h->mix = static_cast<HvkMixCond*>(malloc(sizeof(HvkMixCond) * total));
        if (x->h->mix == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4637);
        memcpy(x->h->mix, ops.mix, sizeof(HvkMixCond) * static_cast<size_t>(ops.n));
    } else {
        x->h->words = static_cast<HvkWordCond*>(malloc(sizeof(HvkWordCond) * total));
        if (x->h->words == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4617);
        memcpy(x->h->words, ops.words, sizeof(HvkWordCond) * static_cast<size_t>(ops.n));
    }
    for (int32_t i = 0; i < ops.n; ++i) {
        for (int32_t k = x->spans[i].first; k < x->spans[i].end; ++k) {
            // The whole operand is copied first, so a related term inherits its type and case
            // setting and shares its ranges; only text, length and weight are then replaced.
            // Non-word operands have empty spans, so elem.word is valid here.
            HvkWordCond* w =
                ops.mixed ? &(x->h->mix[k] = ops.mix[i]).elem.word : &(x->h->words[k] = ops.words[i]);
            const HvkCNETReferItem& item = x->h->items[k];
            w->wordp = item.term;
            w->wordlen = item.termLength;
            w->weight = scaledWeight(ops.word(i)->weight, item.strength);
        }
    }
    x->h->count = x->count;
}

// Fills the items, trims them, builds the operands and finally rewrites the order string, which
// needs the finished spans.
void expand(Expansion* x, HvkCNETStatus* st) {
    const Operands& ops = x->ops;
    if (ops.n <= 0) return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4613 + ops.err);
    // One entry per operand plus the most terms each may add: 3 operands with maxTerms 10 give 33.
    const size_t room = static_cast<size_t>(ops.n) * (1 + static_cast<size_t>(x->parm->maxTerms));
    x->h->items = static_cast<HvkCNETReferItem*>(calloc(room, sizeof(HvkCNETReferItem)));
    x->spans = static_cast<CnetSpan*>(calloc(static_cast<size_t>(ops.n), sizeof(CnetSpan)));
    if (x->h->items == nullptr || x->spans == nullptr)
        return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4614 + ops.err);
    x->count = ops.n;
    for (int32_t i = 0; i < ops.n && !cnet_HasError(st); ++i) {
        // -1 marks a given word operand, -2 a given operand that is not a word.
        x->h->items[i].parent = ops.mixed && ops.mix[i].mix_type != 1 ? -2 : -1;
        x->spans[i] = {x->count, x->count};
        const HvkWordCond* w = ops.word(i);
        if (expandable(x, w, st)) expandOperand(x, i, w, st);
    }
    if (cnet_HasError(st)) return;
    if (static_cast<size_t>(x->count) > room) return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4615 + ops.err);
    if (static_cast<size_t>(x->count) < room) {
        // Shrinking may move the array. Parents are indexes and survive that, but pointers to
        // terms would not, so buildOperands comes after it.
        void* fit = realloc(x->h->items, sizeof(HvkCNETReferItem) * static_cast<size_t>(x->count));
        if (fit == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4616 + ops.err);
        x->h->items = static_cast<HvkCNETReferItem*>(fit);
    }
    buildOperands(x, st);
    if (cnet_HasError(st)) return;
    cnet_RewriteOrder(cnet_OrderSyntaxOf(x->reader->header.codePage), ops.order, ops.n, x->spans, ops.err,
                      &x->h->order, st);
    if (!cnet_HasError(st)) st->omitted = x->omitted ? 1 : 0;
}

// Stops at the first breach. out is cleared as soon as the pointers are known to be set, so it
// must not be the same object as cond, which is read later. After 4608, 4602 or 4603 out has not
// been touched.
void checkArguments(HvkCNETExpandHandle** slot, const char* name, const char* dir, const HvkSearchCond* cond,
                    const HvkCNETReferParm* parm, const HvkCNETExpandOptions* opt, int32_t rsv,
                    HvkSearchCond* out, HvkCNETStatus* st) {
    if (slot == nullptr) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4608);
    if (name == nullptr || dir == nullptr || !cnet_CheckDictionaryNames(name, dir))
        return cnet_Fail(st, HVK_CNET_RC_NAME, 4602);
    if (cond == nullptr || out == nullptr || parm == nullptr || opt == nullptr)
        return cnet_Fail(st, HVK_CNET_RC_PARAM, 4603);
    memset(out, 0, sizeof *out);
    if (rsv != 0 || cnet_ReferParmReserved(parm) || cnet_FirstNonZero(opt->rsv, sizeof opt->rsv))
        return cnet_Fail(st, HVK_CNET_RC_RESERVED, 4604);
    if (parm->maxTerms < 1 || parm->maxTerms > 64) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4605);
    if (opt->mode != 1) cnet_Fail(st, HVK_CNET_RC_PARAM, 4606);
}

// Each stage runs only while st holds no error, but the release of the conversion and the closing
// of the reader at the end are reached after a reported failure too.
void run(HvkCNETExpandHandle* h, const char* name, const char* dir, const HvkSearchCond* cond,
         const HvkCNETReferParm* parm, HvkSearchCond* out, HvkCNETExpandInfo** info, HvkCNETStatus* st) {
    CnetReader reader;
    cnet_OpenReader(&reader, name, dir, 4601, st);
    void* conversion = nullptr;
    HvkSearchCond converted{};
    // Query items also go through the mixed conversion, so their result comes back with kind
    // HVK_COND_MIXED.
    const bool mixed = cond->kind == HVK_COND_MIXED || cond->kind == HVK_COND_QUERY_ITEMS;
    if (!cnet_HasError(st)) {
        HvkStatus es{};
        if (mixed)
            HVKconvertSearchCond_Mix(&conversion, *cond, &converted, &es);
        else
            HVKconvertSearchCond(&conversion, *cond, &converted, &es);
        cnet_CopyEngineStatus(&es, st);
    }
    Expansion x{h, &reader, parm, {}};
    if (!cnet_HasError(st)) {
        x.ops = mixed ? Operands{true, converted.mix_num, nullptr, converted.mix, converted.mix_order, 20}
                      : Operands{false,   converted.struct_num,   converted.struct_word,
                                 nullptr, converted.struct_order, 0};
        // Has to precede the release of the conversion below, whose buffer holds the operands and
        // texts until then.
        relocate(h, &x.ops, st);
    }
    if (!cnet_HasError(st)) {
        normalizeOperands(x.ops);
        expand(&x, st);
    }
    // out is a shallow copy of cond with kind, operands and order replaced; pointers in its other
    // fields remain the caller's.
    if (!cnet_HasError(st)) {
        *out = *cond;
        if (mixed) {
            out->kind = HVK_COND_MIXED;
            out->mix_num = h->count;
            out->mix = h->mix;
            out->mix_order = h->order;
        } else {
            out->kind = HVK_COND_STRUCT;
            out->struct_num = h->count;
            out->struct_word = h->words;
            out->struct_order = h->order;
        }
    }
    // info is optional. Its array is the handle's own item array, so the caller must not free it.
    if (!cnet_HasError(st) && info != nullptr) {
        h->info = static_cast<HvkCNETExpandInfo*>(calloc(1, sizeof(HvkCNETExpandInfo)));
        if (h->info == nullptr) {
            cnet_Fail(st, HVK_CNET_RC_MEMORY, 4607);
        } else {
            h->info->items = h->items;
            h->info->count = h->count;
            *info = h->info;
        }
    }
    if (conversion != nullptr) HVKconvertSearchCond_Release(&conversion);
    cnet_CloseReader(&reader, false, st);
}

}  // namespace

HVK_CNET_CAPI void hvkCNETexpandSearchCond(HvkCNETExpandHandle** slot, const char* name, const char* dir,
                                           const HvkSearchCond* cond, const HvkCNETReferParm* parm,
                                           const HvkCNETExpandOptions* opt, int32_t rsv, HvkSearchCond* out,
                                           HvkCNETExpandInfo** info, HvkCNETStatus* status) {
    if (status == nullptr) return;
    cnet_ClearStatus(status);
    if (info != nullptr) *info = nullptr;
    try {
        checkArguments(slot, name, dir, cond, parm, opt, rsv, out, status);
        if (cnet_HasError(status)) {
            // Rejected arguments also drop the result of an earlier call held in this slot.
            if (slot != nullptr && *slot != nullptr) freeBuffers(*slot);
            return;
        }
        if (*slot != nullptr) {
            // The old result goes before cond is read, so cond must not point into buffers of the
            // same slot.
            freeBuffers(*slot);
        } else {
            *slot = static_cast<HvkCNETExpandHandle*>(calloc(1, sizeof(HvkCNETExpandHandle)));
            if (*slot == nullptr) return cnet_Fail(status, HVK_CNET_RC_MEMORY, 4609);
        }
        run(*slot, name, dir, cond, parm, out, info, status);
    } catch (...) {
        cnet_Fail(status, HVK_CNET_RC_MEMORY, 4609);
    }
    // No partial result is left behind: out may already be filled when a later step fails. The
    // handle itself stays in the slot, so it can be used again and still has to be released.
    if (cnet_HasError(status) && slot != nullptr && *slot != nullptr) {
        freeBuffers(*slot);
        if (out != nullptr) memset(out, 0, sizeof *out);
        if (info != nullptr) *info = nullptr;
    }
}

HVK_CNET_CAPI void hvkCNETexpandSearchCond_Release(HvkCNETExpandHandle** slot, HvkCNETStatus* status) {
    if (status == nullptr) return;
    cnet_ClearStatus(status);
    // An empty slot is accepted, and since the slot is set to null at the end, releasing twice
    // does nothing the second time.
    if (slot == nullptr || *slot == nullptr) return;
    freeBuffers(*slot);
    // freeBuffers leaves the cursor alone, so it is released here, before the handle that holds it
    // is freed.
    cnet_ReleaseTermSearch(&(*slot)->cursor, status);
    free(*slot);
    *slot = nullptr;
}
