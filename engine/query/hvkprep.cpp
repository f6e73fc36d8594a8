// Search-condition preparation of the six condition kinds.
#include "hvkprep.h"

#include <cstdlib>
#include <cstring>

#include "hvkarena.h"
#include "hvkqstr.h"
#include "hvkstatus.h"
#include "hvkstem.h"
#include "hvkwnorm.h"

namespace {

// Without an early exit the loop folds into whole words: every search
// checks a few hundred reserved bytes.
template <size_t N>
bool zero(const uint8_t (&a)[N]) {
    uint8_t any = 0;
    for (size_t i = 0; i < N; ++i) any |= a[i];
    return any == 0;
}

// The int checks return 0 for success and 1 for failure, while hvk_Fail yields false for the bool
// helpers, so this wrapper keeps the two conventions apart. Do not return it from a bool helper:
// there 1 would read as success.
int failRc(HvkStatus* st, int32_t rc, int32_t sub) {
    hvk_Fail(st, rc, sub);
    return 1;
}

// Null counts as empty, and a length beyond 31 bits is cut to 0x7fffffff. A cut length never leads
// to a search for part of a text, because the buffer size computed from it (length x cell size +
// 1) exceeds 0x7fffffff and the callers reject it.
int32_t cstrLen(const char* s) {
    if (!s) return 0;
    size_t n = std::strlen(s);
    return n > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(n);
}

int cellSize(const HvkCpDesc& d) { return hvk_CharCellSize(&d); }

// Converts len bytes of text into buf (cap bytes); out bytes written.
bool convert(const HvkCpDesc& d, const char* text, int32_t len, uint8_t* buf, int32_t cap, int32_t* out,
             int mode, const HvkIndexInfo* info, HvkStatus* st) {
    hvk_NormalizeCells(&d, reinterpret_cast<const uint8_t*>(text), len, buf, cap, out, mode, info, st);
    return !hvk_Failed(st);
}

// Clearing comes first because a reserved array slot may hold anything. The two indexes then need
// -1, since 0 would name the first record.
void operandDefaults(HvkPostfixElem* el) {
    std::memset(el, 0, sizeof *el);
    el->type = HVK_TK_OPERAND;
    el->itemNo = -1;
    el->winfoX.cond_index = -1;
    el->winfoX.test_mark = hvk_CellTestMark;
    el->winfoX.set_mark = hvk_CellSetMark;
}

// A query text converted into a classified buffer (with room for a closing
// zero byte). Codes: empty, memory, nothing left.
uint8_t* convertQuery(const HvkCpDesc& d, const char* query, const HvkIndexInfo* info, int32_t* outLen,
                      int32_t subEmpty, int32_t subMem, int32_t subNothing, HvkStatus* st) {
    // The caller owns the returned buffer even when the status has failed: a conversion error
    // still hands it out, and only the empty and memory cases give null. *outLen is written only
    // after a successful conversion, so callers start it at 0.
    int32_t len = cstrLen(query);
    if (len < 1) {
        hvk_Fail(st, HVK_RC_NOQUERY, subEmpty);
        return nullptr;
    }
    // One cell per text byte at most, plus the closing zero. A 5-byte query with three-byte cells
    // gets 16 bytes, of which 15 are offered to the conversion. The product is formed in 64 bits
    // so that the limit test sees the true size.
    int64_t cap = static_cast<int64_t>(len) * cellSize(d) + 1;
    if (cap > 0x7fffffff) {
        hvk_Fail(st, HVK_RC_NOQUERY, subMem);
        return nullptr;
    }
    auto* buf = static_cast<uint8_t*>(hvk_SearchAlloc(static_cast<size_t>(cap)));
    if (!buf) {
        hvk_Fail(st, HVK_RC_NOQUERY, subMem);
        return nullptr;
    }
    int32_t n = 0;
    if (!convert(d, query, len, buf, static_cast<int32_t>(cap) - 1, &n, 0xE0, info, st)) return buf;
    buf[n] = 0;
    if (n < 1) hvk_Fail(st, HVK_RC_NOQUERY, subNothing);
    *outLen = n;
    return buf;
}

// The order string copied for parsing (the tokenizer overwrites "!").
char* copyOrder(const char* order, int32_t subMem, HvkStatus* st) {
    // The order must not be null; the callers test that first. The copy belongs to the caller and
    // is freed by the release function of its kind.
    size_t n = std::strlen(order);
    auto* c = static_cast<char*>(hvk_SearchAlloc(n + 1));
    if (!c) {
        hvk_Fail(st, HVK_RC_MEMORY, subMem);
        return nullptr;
    }
    std::memcpy(c, order, n + 1);
    return c;
}

void parseOrder(const HvkCpDesc& d, char* copy, const HvkRankInfo* rank, HvkPostfixElem** postfix,
                int32_t* count, int32_t subNone, HvkStatus* st) {
    // The context is needed only during the parse. Order strings pass no raw text and no buffer
    // registry, so a token function used here must not rely on either.
    HvkParseCtx ctx;
    auto* s = reinterpret_cast<uint8_t*>(copy);
    hvk_ParseCtxInit(&ctx, d, s, s + std::strlen(copy), nullptr, 0, rank, nullptr);
    hvk_ParseCondition(&ctx, hvk_NextOrderToken, postfix, count, st);
    // A parse that succeeds without producing an element is reported as a syntax error, so callers
    // can take a clean status to mean at least one element.
    if (!hvk_Failed(st) && *count < 1) hvk_Fail(st, HVK_RC_SYNTAX, subNone);
}

// The converted-texts buffer: the sum of (length x cell size) over the
// operands chosen by want, plus one.
template <class Want>
uint8_t* allocConv(HvkPostfixElem* postfix, int32_t count, int cs, Want want, int32_t subMem, HvkStatus* st) {
    // The extra byte keeps the size above zero when no operand is chosen, for instance with
    // numeric items only, so null means failure and nothing else. Texts of 3 and 5 bytes with
    // three-byte cells give 1 + 9 + 15 = 25. This has to run before convertOperands, which
    // replaces the wordlen values summed here. A record named twice in the order counts twice, as
    // each operand gets its own converted text.
    int64_t total = 1;
    for (int32_t i = 0; i < count; ++i)
        if (postfix[i].type == HVK_TK_OPERAND && want(postfix[i].winfoX.wi.type))
            total += static_cast<int64_t>(postfix[i].winfoX.wi.wordlen) * cs;
    auto* buf =
        total <= 0x7fffffff ? static_cast<uint8_t*>(hvk_SearchAlloc(static_cast<size_t>(total))) : nullptr;
    if (!buf) hvk_Fail(st, HVK_RC_MEMORY, subMem);
    return buf;
}

// Converts the texts of the operands of type t into buf from *off on.
bool convertOperands(const HvkCpDesc& d, HvkPostfixElem* postfix, int32_t count, uint8_t t, int mode,
                     uint8_t* buf, int64_t* off, const HvkIndexInfo* info, HvkStatus* st) {
    // Each matching operand is redirected from the caller's text to its converted copy in buf, so
    // the caller's records stay unchanged and buf has to live as long as the operands. *off moves
    // by the bytes produced, not by the room reserved, and so lets a second call for another type
    // go on in the same buffer.
    int cs = cellSize(d);
    for (int32_t i = 0; i < count; ++i) {
        HvkPostfixElem& e = postfix[i];
        if (e.type != HVK_TK_OPERAND || e.winfoX.wi.type != t) continue;
        int32_t cap = static_cast<int32_t>(e.winfoX.wi.wordlen) * cs;
        int32_t n = 0;
        if (!convert(d, e.winfoX.wi.wordp, e.winfoX.wi.wordlen, buf + *off, cap, &n, mode, info, st))
            return false;
        e.winfoX.wi.wordp = reinterpret_cast<const char*>(buf + *off);
        e.winfoX.wi.wordlen = static_cast<uint16_t>(n);
        // An item term holds its text twice, in the word part and in the copied item condition;
        // both must name the converted text.
        if (t == 'E') {
            e.winfoX.item.char_ptr = e.winfoX.wi.wordp;
            e.winfoX.item.char_len = e.winfoX.wi.wordlen;
        }
        *off += n;
    }
    return true;
}

// A back-reference operand from an item record (or word record).
bool backrefOperand(const char* name, int32_t len, int32_t sub, HvkPostfixElem* el, HvkStatus* st) {
    // The limit of 2048 also means the length fits the 16-bit wordlen. The name is not copied: the
    // operand points at the caller's string, which has to outlive it.
    if (!name || len < 1 || len > 2048 || !hvk_BackrefNameOk(name, len))
        return hvk_Fail(st, HVK_RC_BACKREF_NAME, sub);
    el->winfoX.wi.type = 'B';
    el->winfoX.wi.wordp = name;
    el->winfoX.wi.wordlen = static_cast<uint16_t>(len);
    return true;
}

// An item operand of kinds 4 and 5 (index: the item's position).
bool itemOperand(const HvkCpDesc& d, const HvkItemCond* item, int32_t index, HvkPostfixElem* el,
                 HvkStatus* st) {
    // The index doubles as the sub code of most failures here, which tells the caller which record
    // was refused. The record is copied into the operand before the type is examined, so
    // convertOperands can later redirect the copy's text pointer.
    if (hvk_CheckItemCond(item, st)) return false;
    el->winfoX.item = *item;
    switch (item->item_type) {
        case 'C':
            // A null text is refused only together with a positive length; null with length 0 goes
            // on to the word set-up.
            if (!item->char_ptr && item->char_len > 0) return hvk_Fail(st, HVK_RC_PARAM, index);
            hvk_ItemCharWordInfo(d, item, index, &el->winfoX, st);
            break;
        case 'N':
            hvk_ItemNumWordInfo(d, item, index, &el->winfoX, st);
            break;
        case 'B':
            backrefOperand(item->bref_fname, item->bref_fname_len, index, el, st);
            break;
        case 'S':
            hvk_PrepNumSet(item, index, &el->winfoX, st);
            break;
        default:
            hvk_Fail(st, HVK_RC_ITEM_TYPE, index);
            break;
    }
    // The branches do not look at their helpers' results one by one. Each helper reports through
    // st, so this single test covers them all.
    return !hvk_Failed(st);
}

// A whole-document operand has no condition record behind it, so its fields are set here and its
// condition index is -1.
void wholeDoc(HvkPostfixElem* el) {
    el->winfoX.wi.type = 'D';
    el->winfoX.wi.precision = 100;
    el->winfoX.wi.casesens = 'N';
    el->winfoX.cond_index = -1;
}

// A word record operand: the whole record, its index as condition index.
bool wordOperand(const HvkWordCond* w, int32_t index, HvkPostfixElem* el, HvkStatus* st) {
    // This is a copy of the structure only: the text and field-list pointers still lead to the
    // caller's memory until convertOperands replaces wordp for 'W' operands.
    el->winfoX.wi = *w;
    el->winfoX.cond_index = static_cast<int16_t>(index);
    if (w->type == 'B') {
        // A back-reference word names a result file; only bare names.
        if (!w->wordp || w->wordlen < 1 || !hvk_BackrefNameOk(w->wordp, w->wordlen))
            return hvk_Fail(st, HVK_RC_BACKREF_NAME, index);
    }
    return true;
}

// Only types 'E' and 'F' count as item operands. Number sets ('S'), back-references ('B') and
// operators do not.
bool isItemOperand(const HvkPostfixElem& e) {
    return e.type == HVK_TK_OPERAND && (e.winfoX.wi.type == 'E' || e.winfoX.wi.type == 'F');
}

int partsOf(const HvkPostfixElem* postfix, int32_t count) {
    // The one-operand OR that completes a lone operand is no element of the
    // query's own: a single item term needs the item part only.
    if (count == 2 && postfix[1].type == HVK_TK_OR && postfix[1].opnd_count == 1) count = 1;
    // Operators land in "others" too. A lone item term with its one-operand OR was cut to one
    // element above and gives the item part, whereas two item terms joined by an operator make
    // three elements and give both parts. An array without item operands, even an empty one, gives
    // the full part.
    bool items = false, others = false;
    for (int32_t i = 0; i < count; ++i) {
        if (isItemOperand(postfix[i]))
            items = true;
        else
            others = true;
    }
    if (items && others) return HVK_PARTS_BOTH;
    return items ? HVK_PARTS_ITEM : HVK_PARTS_FULL;
}

// The key arrays can be reached only through the elements, so this has to run before the postfix
// array is freed. The pointer and count are cleared so that no element keeps a reference to freed
// keys.
void freeNumSets(HvkPostfixElem* postfix, int32_t count) {
    if (!postfix) return;
    for (int32_t i = 0; i < count; ++i)
        if (postfix[i].type == HVK_TK_OPERAND && postfix[i].winfoX.wi.type == 'S') {
            hvk_SearchFree(postfix[i].winfoX.numset);
            postfix[i].winfoX.numset = nullptr;
            postfix[i].winfoX.numset_count = 0;
        }
}

}  // namespace

// ---------------------------------------------------------------- checks

int hvk_CheckCondReserved(const HvkSearchCond* c, HvkStatus* st) {
    // A null record passes, here and in the checks that follow: they judge only the content of
    // what is present, and the preparation functions decide whether something is missing. The
    // embedded simple option is covered as well, but reports sub code 1700 instead of the 1701
    // used when it is checked alone.
    if (!c) return 0;
    const HvkSimpleOption& o = c->simple_option;
    if (!zero(c->rsv1) || !zero(c->rsv2) || !zero(c->rsv3) || !zero(c->rsv4) || !zero(c->rsv5) ||
        o.Operator.rsv1 || !zero(o.Operator.rsv2) || o.rsv1 || !zero(o.rsv2))
        return failRc(st, HVK_RC_RSV_FIELD, 1700);
    return 0;
}

int hvk_CheckSimpleOptionReserved(const HvkSimpleOption* o, HvkStatus* st) {
    if (!o) return 0;
    if (o->Operator.rsv1 || !zero(o->Operator.rsv2) || o->rsv1 || !zero(o->rsv2))
        return failRc(st, HVK_RC_RSV_FIELD, 1701);
    return 0;
}

int hvk_CheckResultReserved(const HvkResult* r, HvkStatus* st) {
    if (!r) return 0;
    if (!zero(r->rsv1) || !zero(r->rsv2) || !zero(r->rsv3) || !zero(r->rsv4))
        return failRc(st, HVK_RC_RSV_FIELD, 1703);
    return 0;
}

int hvk_CheckCondExtReserved(const HvkSkipCallback* cb, HvkStatus* st) {
    if (!cb) return 0;
    if (!zero(cb->rsv)) return failRc(st, HVK_RC_RSV_FIELD, 1751);
    return 0;
}

int hvk_CheckRankReserved(const HvkRankInfo* r, HvkStatus* st) {
    if (!r) return 0;
    if (!zero(r->rsv1) || !zero(r->rsv2)) return failRc(st, HVK_RC_RSV_FIELD, 1702);
    // The callback record is optional; its reserved bytes are examined only when one is attached,
    // and have their own sub code.
    if (r->rank_callback && !zero(r->rank_callback->rsv)) return failRc(st, HVK_RC_RSV_FIELD, 1752);
    return 0;
}

int hvk_CheckFieldRangeEntry(const HvkFieldRange* e, HvkStatus* st) {
    if (!e) return 0;
    if (!zero(e->rsv)) return failRc(st, HVK_RC_RSV_FIELD, 1755);
    // Field numbers start at 1 and both ends belong to the range: 3 to 3 is one field, while 0 to
    // 4 and 5 to 4 are refused.
    if (e->fld_start_num == 0 || e->fld_end_num < e->fld_start_num) return failRc(st, HVK_RC_FIELD, 1772);
    return 0;
}

int hvk_CheckFieldWeightEntry(const HvkFieldWeight* e, HvkStatus* st) {
    if (!e) return 0;
    if (!zero(e->rsv)) return failRc(st, HVK_RC_RSV_FIELD, 1756);
    // Unlike a field range, a weight entry may start at field 0. A weight of 0 is accepted, a
    // negative one is not.
    if (e->fld_end_num < e->fld_start_num || e->weight < 0) return failRc(st, HVK_RC_WEIGHT, 1773);
    return 0;
}

int hvk_CheckWordCond(const HvkWordCond* w, HvkStatus* st) {
    if (!w) return 0;
    // The lists are examined before the record's own reserved bytes, so a bad list entry is the
    // error reported when both are wrong. A list pointer with a count of 0 is ignored.
    if (w->pFieldRange && w->fld_number != 0)
        for (uint16_t i = 0; i < w->fld_number; ++i)
            if (hvk_CheckFieldRangeEntry(&w->pFieldRange[i], st)) return 1;
    // When a weight list is attached, the weight field gives the number of its entries; 0 or a
    // negative value means that the list is not read.
    if (w->pFieldWeight && w->weight > 0)
        for (int16_t i = 0; i < w->weight; ++i)
            if (hvk_CheckFieldWeightEntry(&w->pFieldWeight[i], st)) return 1;
    if (!zero(w->rsv1) || !zero(w->rsv2) || !zero(w->rsv3)) return failRc(st, HVK_RC_RSV_FIELD, 1709);
    return 0;
}

int hvk_CheckItemCond(const HvkItemCond* it, HvkStatus* st) {
    if (!it) return 0;
    if (!zero(it->rsv1) || !zero(it->rsv2) || !zero(it->rsv3) || !zero(it->rsv4))
        return failRc(st, HVK_RC_RSV_FIELD, 1710);
    return 0;
}

int hvk_CheckMixCond(const HvkMixCond* m, HvkStatus* st) {
    if (!m) return 0;
    // Covers the wrapper only. The word or item inside needs hvk_CheckWordCond or
    // hvk_CheckItemCond, which hvk_PrepMix calls according to mix_type.
    if (!zero(m->rsv1) || !zero(m->rsv2)) return failRc(st, HVK_RC_RSV_FIELD, 1754);
    return 0;
}

// ---------------------------------------------------------------- parts

int hvk_MixParts(int32_t mixNum, const HvkMixCond* mix, const char* mixOrder, HvkStatus* st) {
    // The answer comes from the records alone, without parsing the order, so a record that the
    // order never names still counts. A return of 0 means failure; the cause is in st.
    if (!st) return 0;
    if (mixNum < 1 || !mix || !mixOrder || !*mixOrder) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2596);
        return 0;
    }
    bool words = false, items = false;
    // mix_type 1 is a word and every other value counts as an item, the same split that
    // hvk_PrepMix makes.
    for (int32_t i = 0; i < mixNum; ++i) (mix[i].mix_type == 1 ? words : items) = true;
    if (words && items) return HVK_PARTS_BOTH;
    return items ? HVK_PARTS_ITEM : HVK_PARTS_FULL;
}

// Runs a complete trial parse just to learn which index parts the query needs, then discards the
// array and both texts. It returns 0 on failure. Field lists met by the parse are registered in
// reg, which belongs to the caller.
int hvk_QueryWithItemsParts(const HvkCpDesc& d, const char* query, const HvkRankInfo* rank,
                            HvkCondBuffers* reg, HvkStatus* st) {
    if (!st) return 0;
    if (!query || !*query) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2614);
        return 0;
    }
    // Parsing overwrites the text, so it runs on a copy.
    char* copy = static_cast<char*>(hvk_SearchAlloc(std::strlen(query) + 1));
    if (!copy) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2615);
        return 0;
    }
    std::strcpy(copy, query);
    // Stays 0 when the conversion fails, because convertQuery leaves it untouched then.
    int32_t n = 0;
    uint8_t* text = convertQuery(d, copy, nullptr, &n, 2614, 2616, 2617, st);
    int parts = 0;
    if (!hvk_Failed(st)) {
        HvkParseCtx ctx;
        hvk_ParseCtxInit(&ctx, d, text, text + n, copy, cstrLen(copy), rank, reg);
        HvkPostfixElem* postfix = nullptr;
        int32_t count = 0;
        hvk_ParseCondition(&ctx, hvk_NextQueryItemToken, &postfix, &count, st);
        if (!hvk_Failed(st) && count < 1) hvk_Fail(st, HVK_RC_NOQUERY, 2618);
        if (!hvk_Failed(st)) parts = partsOf(postfix, count);
        // Freed after a failed parse as well, since hvk_ParseCondition hands out its array in
        // either case.
        hvk_FreePostfix(postfix, count);
    }
    hvk_SearchFree(text);
    hvk_SearchFree(copy);
    return parts;
}

// ---------------------------------------------------------------- kind 1

void hvk_PrepSimpleQuery(const HvkCpDesc& d, const char* q, const HvkSimpleOption* opt, uint8_t** text,
                         HvkPostfixElem** postfix, int32_t* count, const HvkIndexInfo* info,
                         const HvkRankInfo* rank, HvkStatus* st) {
    // Builds the array without the parser: every blank-separated word or quoted phrase becomes an
    // operand, and one operator over all of them closes the array. The operands point into *text,
    // so text and array have to be kept together until hvk_ReleaseSimpleQuery. Both may be set
    // after a failure and must be released then too.
    if (!st) return;
    if (!text || !postfix || !count || !opt) {
        hvk_Fail(st, HVK_RC_PARAM, 2585);
        return;
    }
    *text = nullptr;
    *postfix = nullptr;
    *count = 0;
    if (hvk_CheckSimpleOptionReserved(opt, st)) return;
    int32_t len = cstrLen(q);
    if (len < 1) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2585);
        return;
    }
    if (opt->casesens != 'C' && opt->casesens != 'N') {
        hvk_Fail(st, HVK_RC_CASESENS, 2586);
        return;
    }
    // Two unset mask characters are both zero and equal, which is allowed; hence the test that the
    // first one is set.
    if (opt->mask[0] && opt->mask[0] == opt->mask[1]) {
        hvk_Fail(st, HVK_RC_MASK, 2587);
        return;
    }
    int cs = cellSize(d);
    int64_t cap = static_cast<int64_t>(len) * cs + 1;
    auto* buf =
        cap <= 0x7fffffff ? static_cast<uint8_t*>(hvk_SearchAlloc(static_cast<size_t>(cap))) : nullptr;
    if (!buf) {
        hvk_Fail(st, HVK_RC_MEMORY, 2588);
        return;
    }
    *text = buf;
    int32_t n = 0;
    if (!convert(d, q, len, buf, static_cast<int32_t>(cap) - 1, &n, 0xE0, info, st)) return;
    buf[n] = 0;
    if (n < 1) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2589);
        return;
    }
    HvkParseCtx ctx;
    hvk_ParseCtxInit(&ctx, d, buf, buf + n, q, len, rank, nullptr);
    uint8_t quote = hvk_QuoteChar(d.codepage);
    HvkPostfixElem* arr = nullptr;
    int32_t cap2 = 0, k = 0;
    int32_t off = 0;
    // Continues only while a whole cell is left, so no comparison reads past the converted text.
    while (off + cs <= n) {
        uint8_t* p = buf + off;
        if (hvk_CtxCellIs(&ctx, p, 0x20)) {
            off += cs;
            continue;
        }
        uint8_t *ws, *we;
        if (hvk_CtxCellIs(&ctx, p, quote)) {
            uint8_t* after;
            // The phrase ends at its closing quote; a doubled quote stands for one.
            uint8_t* q0 = p;
            bool closed = false;
            {
                // The inner text is compacted in place. At a doubled quote the part already
                // scanned moves one cell to the right, over the first quote of the pair, and start
                // follows it. For the cells "ab""c" numbered from 0, start is 1 and the pair is at
                // 3 and 4: a and b move to 2 and 3, start becomes 2, and the scan goes on at 5.
                // The phrase is then cells 2 to 5, ab"c. Moving the front part leaves the text
                // still to be scanned where it is.
                uint8_t* start = q0 + cs;
                uint8_t* z = start;
                while (z + cs <= buf + n) {
                    if (hvk_CtxCellIs(&ctx, z, quote)) {
                        if (z + 2 * cs <= buf + n && hvk_CtxCellIs(&ctx, z + cs, quote)) {
                            std::memmove(start + cs, start, static_cast<size_t>(z - start));
                            start += cs;
                            z += 2 * cs;
                            continue;
                        }
                        closed = true;
                        ws = start;
                        we = z;
                        after = z + cs;
                        break;
                    }
                    z += cs;
                }
            }
            if (!closed) {
                hvk_Fail(st, HVK_RC_QUOTE, 2590);
                break;
            }
            // An opening quote followed at once by its closing quote is an error. Four quotes in a
            // row are not: the middle pair collapses into one, leaving a phrase of one quote cell.
            if (we == ws) {
                hvk_Fail(st, HVK_RC_QUOTE, 2591);
                break;
            }
            off = static_cast<int32_t>(after - buf);
        } else {
            int32_t e = off;
            hvk_SkipToUnitEnd(&d, buf, &e, n);
            // Taking at least one cell keeps the loop moving; with e equal to off it would add
            // empty words at the same place without end.
            if (e == off) e = off + cs;  // a joined syllable that stops the scan at once
            ws = p;
            we = buf + e;
            off = e;
        }
        // Asks for one slot more than this word needs, so there is also room for the closing
        // operator.
        if (!hvk_PostfixReserve(&arr, &cap2, k + 2)) {
            hvk_Fail(st, HVK_RC_MEMORY, 2592);
            break;
        }
        // The reference holds only until the next reserve call, which may move the array.
        HvkPostfixElem& el = arr[k++];
        operandDefaults(&el);
        HvkWordCond& w = el.winfoX.wi;
        w.type = 'W';
        w.wordp = reinterpret_cast<const char*>(ws);
        w.wordlen = static_cast<uint16_t>(we - ws);
        w.precision = opt->precision;
        w.search_flag = opt->search_flag;
        w.rangenum = opt->rangenum;
        // All words share the option's range list by pointer. Nothing is copied, which is why the
        // array must not be released in a way that frees range lists.
        w.range = opt->range;
        w.range_dlmno = opt->range_dlmno;
        w.start_option = opt->start_option;
        w.casesens = opt->casesens;
        w.mask[0] = opt->mask[0];
        w.mask[1] = opt->mask[1];
        w.stemming = opt->stemming;
        w.fld_number = opt->fld_number;
        if (w.stemming == 1) el.winfoX.stem = hvk_StemWord;
    }
    *postfix = arr;
    *count = k;
    // The array and count are handed out before this test, so words collected before an error
    // still reach the caller for release.
    if (hvk_Failed(st)) return;
    if (k < 1) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2589);
        return;
    }
    if (!hvk_PostfixReserve(&arr, &cap2, k + 1)) {
        hvk_Fail(st, HVK_RC_MEMORY, 2592);
        return;
    }
    *postfix = arr;
    // A single operator covers all k words, and even a lone word gets one. With op 'A', the query
    // red "dark blue" car yields three operands and an AND whose opnd_count is 3, so *count
    // becomes 4.
    HvkPostfixElem& op = arr[k];
    std::memset(&op, 0, sizeof op);
    op.Operator = opt->Operator;
    op.itemNo = -1;
    switch (opt->Operator.op) {
        case 'A':
            op.type = HVK_TK_AND;
            break;
        case 'D':
            op.type = HVK_TK_PROX;
            break;
        case 'N':
            op.type = HVK_TK_NOT;
            break;
        // Any other letter, zero included, means OR. The letter is rewritten to 'O' so that code
        // and letter agree.
        default:
            op.type = HVK_TK_OR;
            op.Operator.op = 'O';
            break;
    }
    op.opnd_count = static_cast<int16_t>(k > 32767 ? 32767 : k);
    // Without a ranking request the window stays 0 from the clearing above. A request of 'P' fits
    // only AND and proximity: AND changes to code 11, proximity keeps its code, and NOT and OR
    // fall back to 'F'. Any other value is taken over as it is.
    if (rank) {
        uint8_t w = rank->howto_operate;
        if (w == 'P') {
            if (op.type == HVK_TK_AND)
                op.type = HVK_TK_ANDP, op.window = 'P';
            else if (op.type == HVK_TK_PROX)
                op.window = 'P';
            else
                op.window = 'F';
        } else {
            op.window = w;
        }
    }
    *count = k + 1;
}

// ---------------------------------------------------------------- kind 2

void hvk_PrepQuery(const HvkCpDesc& d, const char* query, uint8_t** text, HvkPostfixElem** postfix,
                   int32_t* count, const HvkIndexInfo* info, const HvkRankInfo* rank, HvkCondBuffers* reg,
                   HvkStatus* st) {
    // The outputs are cleared before any work and may be filled when a later step fails, so the
    // caller releases them with hvk_ReleaseQuery whatever the status says.
    if (!st) return;
    if (!text || !postfix || !count) {
        hvk_Fail(st, HVK_RC_PARAM, 2581);
        return;
    }
    *text = nullptr;
    *postfix = nullptr;
    *count = 0;
    int32_t n = 0;
    *text = convertQuery(d, query, info, &n, 2581, 2582, 2583, st);
    if (hvk_Failed(st)) return;
    HvkParseCtx ctx;
    // The parser gets the converted cells to read and change, and beside them the caller's
    // original query as raw text, which is not modified through this const pointer.
    hvk_ParseCtxInit(&ctx, d, *text, *text + n, query, cstrLen(query), rank, reg);
    hvk_ParseCondition(&ctx, hvk_NextQueryToken, postfix, count, st);
    if (!hvk_Failed(st) && *count < 1) hvk_Fail(st, HVK_RC_NOQUERY, 2584);
}

// ---------------------------------------------------------------- kind 6

int hvk_PrepQueryWithItems(const HvkCpDesc& d, const char* query, uint8_t** text, uint8_t** conv,
                           HvkPostfixElem** postfix, int32_t* count, const HvkIndexInfo* info,
                           const HvkRankInfo* rank, HvkCondBuffers* reg, HvkStatus* st) {
    // Parses like kind 2 but with the item token function, then converts the character item terms
    // a second time into *conv and strips their quotes there. It returns the index parts needed,
    // or 0 on failure; the outputs are for hvk_ReleaseQueryWithItems in both cases.
    if (!st) return 0;
    if (!text || !conv || !postfix || !count) {
        hvk_Fail(st, HVK_RC_PARAM, 2608);
        return 0;
    }
    *text = nullptr;
    *conv = nullptr;
    *postfix = nullptr;
    *count = 0;
    int32_t n = 0;
    *text = convertQuery(d, query, info, &n, 2608, 2609, 2610, st);
    if (hvk_Failed(st)) return 0;
    HvkParseCtx ctx;
    hvk_ParseCtxInit(&ctx, d, *text, *text + n, query, cstrLen(query), rank, reg);
    hvk_ParseCondition(&ctx, hvk_NextQueryItemToken, postfix, count, st);
    if (hvk_Failed(st)) return 0;
    if (*count < 1) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2611);
        return 0;
    }
    HvkPostfixElem* pf = *postfix;
    // The array moved while it grew: numeric keys point at their own buffers again.
    for (int32_t i = 0; i < *count; ++i)
        if (pf[i].type == HVK_TK_OPERAND) hvk_ItemNumRebind(&pf[i].winfoX);
    int cs = cellSize(d);
    *conv = allocConv(
        pf, *count, cs, [](uint8_t t) { return t == 'E'; }, 2612, st);
    if (!*conv) return 0;
    int64_t off = 0;
    // Quotes are removed only after this conversion, because the cell comparisons below need
    // cells, not the raw item text.
    if (!convertOperands(d, pf, *count, 'E', 0xF0, *conv, &off, info, st)) return 0;
    uint8_t quote = hvk_QuoteChar(d.codepage);
    for (int32_t i = 0; i < *count; ++i) {
        HvkPostfixElem& e = pf[i];
        // A text shorter than one cell cannot begin with a quote, and testing it would read beyond
        // its end.
        if (e.type != HVK_TK_OPERAND || e.winfoX.wi.type != 'E' || e.winfoX.wi.wordlen < cs) continue;
        auto* s = reinterpret_cast<uint8_t*>(const_cast<char*>(e.winfoX.wi.wordp));
        uint8_t* end = s + e.winfoX.wi.wordlen;
        if (!hvk_CtxCellIs(&ctx, s, quote)) continue;
        uint8_t* start = s + cs;
        uint8_t* z = start;
        bool closed = false;
        // The same in-place collapse of doubled quotes as in hvk_PrepSimpleQuery: the scanned
        // front moves right by one cell and start follows. Here an empty quoted term is accepted
        // and gives length 0, and cells after the closing quote are left out of the term.
        while (z + cs <= end) {
            if (hvk_CtxCellIs(&ctx, z, quote)) {
                if (z + 2 * cs <= end && hvk_CtxCellIs(&ctx, z + cs, quote)) {
                    std::memmove(start + cs, start, static_cast<size_t>(z - start));
                    start += cs;
                    z += 2 * cs;
                    continue;
                }
                closed = true;
                break;
            }
            z += cs;
        }
        if (!closed) {
            hvk_Fail(st, HVK_RC_QUOTE, 2613);
            return 0;
        }
        e.winfoX.wi.wordp = reinterpret_cast<const char*>(start);
        e.winfoX.wi.wordlen = static_cast<uint16_t>(z - start);
        e.winfoX.item.char_ptr = e.winfoX.wi.wordp;
        e.winfoX.item.char_len = e.winfoX.wi.wordlen;
    }
    return partsOf(pf, *count);
}

// ---------------------------------------------------------------- kind 3

void hvk_FillStructWords(HvkPostfixElem* postfix, int32_t count, const HvkWordCond* words, int32_t num,
                         const HvkCpDesc& d, uint8_t** conv, const HvkIndexInfo* info, HvkStatus* st) {
    // Works on an array that is already parsed. It first ties every operand to its word record,
    // then converts all texts into one buffer, since the buffer size is known only when every
    // operand has its record.
    if (!st) return;
    if (!conv || (!postfix && count > 0) || (!words && num > 0)) {
        hvk_Fail(st, HVK_RC_PARAM, 2605);
        return;
    }
    *conv = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        HvkPostfixElem& e = postfix[i];
        if (e.type != HVK_TK_OPERAND) continue;
        if (e.whole_doc == 'Y') {
            wholeDoc(&e);
            continue;
        }
        // Operand n of the order string has itemNo n - 1, so with two records operand 2 (itemNo 1)
        // is the last valid one and operand 3 (itemNo 2) is a syntax error.
        if (e.itemNo < 0 || e.itemNo >= num) {
            hvk_Fail(st, HVK_RC_SYNTAX, 2605);
            return;
        }
        if (!wordOperand(&words[e.itemNo], e.itemNo, &e, st)) return;
        if (e.winfoX.wi.type == 'W' && (!e.winfoX.wi.wordp || e.winfoX.wi.wordlen < 1)) {
            hvk_Fail(st, HVK_RC_PARAM, 2607);
            return;
        }
    }
    *conv = allocConv(
        postfix, count, cellSize(d), [](uint8_t t) { return t == 'W'; }, 2606, st);
    // allocConv has already recorded the failure in st.
    if (!*conv) return;
    int64_t off = 0;
    if (!convertOperands(d, postfix, count, 'W', 0xE0, *conv, &off, info, st)) return;
    for (int32_t i = 0; i < count; ++i)
        if (postfix[i].type == HVK_TK_OPERAND && postfix[i].winfoX.wi.type == 'W' &&
            postfix[i].winfoX.wi.wordlen < 1) {
            // A word of blanks alone leaves nothing to search for.
            hvk_Fail(st, HVK_RC_PARAM, 2607);
            return;
        }
}

// The steps depend on each other: the records are checked, the order is copied because parsing
// changes it, the copy is parsed, and the operands are filled from the records. After a failure
// the outputs hold whatever was built so far, for hvk_ReleaseStructWords.
void hvk_PrepStructWords(const HvkCpDesc& d, int32_t num, const HvkWordCond* words, const char* order,
                         char** orderCopy, uint8_t** conv, HvkPostfixElem** postfix, int32_t* count,
                         const HvkIndexInfo* info, const HvkRankInfo* rank, HvkStatus* st) {
    if (!st) return;
    if (!orderCopy || !conv || !postfix || !count) {
        hvk_Fail(st, HVK_RC_PARAM, 2593);
        return;
    }
    *orderCopy = nullptr;
    *conv = nullptr;
    *postfix = nullptr;
    *count = 0;
    if (num < 1 || !words || !order || !*order) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2593);
        return;
    }
    // Every record is checked, including those that the order does not name.
    for (int32_t i = 0; i < num; ++i)
        if (hvk_CheckWordCond(&words[i], st)) return;
    *orderCopy = copyOrder(order, 2594, st);
    if (!*orderCopy) return;
    parseOrder(d, *orderCopy, rank, postfix, count, 2595, st);
    if (hvk_Failed(st)) return;
    hvk_FillStructWords(*postfix, *count, words, num, d, conv, info, st);
}

// ---------------------------------------------------------------- kind 4

void hvk_PrepNumSet(const HvkItemCond* item, int32_t sub, HvkWordInfo* wi, HvkStatus* st) {
    // Turns each value of the set into an item key. The key array belongs to the operand and is
    // released through hvk_ReleaseItems or hvk_ReleaseMix, not by the general postfix release.
    if (!st) return;
    if (!item || !wi) {
        hvk_Fail(st, HVK_RC_PARAM, sub);
        return;
    }
    if (item->numset_num < 1 || !item->numset_value) {
        hvk_Fail(st, HVK_RC_ITEM, sub);
        return;
    }
    wi->wi.type = 'S';
    wi->item_no = item->item_number;
    auto* keys = static_cast<HvkNumSetKey*>(
        hvk_SearchCalloc(static_cast<size_t>(item->numset_num), sizeof(HvkNumSetKey)));
    if (!keys) {
        hvk_Fail(st, HVK_RC_MEMORY, 2580);
        return;
    }
    for (int32_t i = 0; i < item->numset_num; ++i) {
        uint64_t u;
        // The value is taken as a bit pattern and written with its highest byte first, whatever
        // the byte order of the machine: a pattern of 0x0102 gives v[6] = 1 and v[7] = 2, with
        // zeros before them.
        std::memcpy(&u, &item->numset_value[i], 8);
        uint8_t v[8];
        for (int b = 7; b >= 0; --b) v[b] = static_cast<uint8_t>(u & 0xFF), u >>= 8;
        keys[i].len = hvk_ItemKeyNum(v, item->item_number, 2, keys[i].key);
    }
    wi->numset = keys;
    wi->numset_count = item->numset_num;
}

// Follows the same path as hvk_PrepStructWords, but with item records, which are checked one at a
// time as the order names them; a bad record that no operand uses goes unnoticed. Release the
// outputs with hvk_ReleaseItems, because number sets own extra memory.
void hvk_PrepItems(const HvkCpDesc& d, int32_t num, const HvkItemCond* items, const char* order,
                   char** orderCopy, uint8_t** conv, HvkPostfixElem** postfix, int32_t* count,
                   const HvkIndexInfo* info, const HvkRankInfo* rank, HvkStatus* st) {
    if (!st) return;
    if (!orderCopy || !conv || !postfix || !count) {
        hvk_Fail(st, HVK_RC_PARAM, 2574);
        return;
    }
    *orderCopy = nullptr;
    *conv = nullptr;
    *postfix = nullptr;
    *count = 0;
    if (num < 1 || !items || !order || !*order) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2574);
        return;
    }
    *orderCopy = copyOrder(order, 2575, st);
    if (!*orderCopy) return;
    parseOrder(d, *orderCopy, rank, postfix, count, 2576, st);
    if (hvk_Failed(st)) return;
    HvkPostfixElem* pf = *postfix;
    for (int32_t i = 0; i < *count; ++i) {
        HvkPostfixElem& e = pf[i];
        // Proximity is refused between items. The test of the letter is needed besides the code,
        // since a proximity operator can carry code 11 after parsing and is then recognisable only
        // by its 'D'.
        if (e.type == HVK_TK_PROX || (e.type != HVK_TK_OPERAND && e.Operator.op == 'D')) {
            hvk_Fail(st, HVK_RC_SYNTAX, 2577);
            return;
        }
        if (e.type != HVK_TK_OPERAND) continue;
        if (e.whole_doc == 'Y') {
            wholeDoc(&e);
            continue;
        }
        if (e.itemNo < 0 || e.itemNo >= num) {
            hvk_Fail(st, HVK_RC_SYNTAX, 2578);
            return;
        }
        if (!itemOperand(d, &items[e.itemNo], e.itemNo, &e, st)) return;
    }
    *conv = allocConv(
        pf, *count, cellSize(d), [](uint8_t t) { return t == 'E'; }, 2579, st);
    if (!*conv) return;
    int64_t off = 0;
    // The result needs no test because nothing follows; a failure is already in st.
    convertOperands(d, pf, *count, 'E', 0xF0, *conv, &off, info, st);
}

// ---------------------------------------------------------------- kind 5

int hvk_PrepMix(const HvkCpDesc& d, int32_t num, const HvkMixCond* mix, const char* order, char** orderCopy,
                uint8_t** conv, HvkPostfixElem** postfix, int32_t* count, const HvkIndexInfo* info,
                const HvkRankInfo* rank, HvkStatus* st) {
    if (!st) return 0;
    if (!orderCopy || !conv || !postfix || !count) {
        hvk_Fail(st, HVK_RC_PARAM, 2597);
        return 0;
    }
    *orderCopy = nullptr;
    *conv = nullptr;
    *postfix = nullptr;
    *count = 0;
    if (num < 1 || !mix || !order || !*order) {
        hvk_Fail(st, HVK_RC_NOQUERY, 2597);
        return 0;
    }
    // Set from all records, as in hvk_MixParts, and not from the operands the order uses, so both
    // functions agree on the parts for the same records.
    bool words = false, items = false;
    for (int32_t i = 0; i < num; ++i) {
        if (hvk_CheckMixCond(&mix[i], st)) return 0;
        // mix_type decides which member of elem is valid, so it has to be read before either
        // check.
        if (mix[i].mix_type == 1) {
            words = true;
            if (hvk_CheckWordCond(&mix[i].elem.word, st)) return 0;
        } else {
            items = true;
            if (hvk_CheckItemCond(&mix[i].elem.item, st)) return 0;
        }
    }
    *orderCopy = copyOrder(order, 2598, st);
    if (!*orderCopy) return 0;
    parseOrder(d, *orderCopy, rank, postfix, count, 2599, st);
    if (hvk_Failed(st)) return 0;
    HvkPostfixElem* pf = *postfix;
    for (int32_t i = 0; i < *count; ++i) {
        HvkPostfixElem& e = pf[i];
        if (e.type != HVK_TK_OPERAND) continue;
        if (e.whole_doc == 'Y') {
            wholeDoc(&e);
            continue;
        }
        if (e.itemNo < 0 || e.itemNo >= num) {
            hvk_Fail(st, HVK_RC_SYNTAX, 2600);
            return 0;
        }
        const HvkMixCond& m = mix[e.itemNo];
        if (m.mix_type == 1) {
            if (!wordOperand(&m.elem.word, e.itemNo, &e, st)) return 0;
            // Tested before the conversion, which would read the text; the length is tested again
            // afterwards because converting can leave nothing.
            if (e.winfoX.wi.type == 'W' && (!e.winfoX.wi.wordp || e.winfoX.wi.wordlen < 1)) {
                hvk_Fail(st, HVK_RC_PARAM, 2604);
                return 0;
            }
        } else if (!itemOperand(d, &m.elem.item, e.itemNo, &e, st)) {
            return 0;
        }
    }
    *conv = allocConv(
        pf, *count, cellSize(d), [](uint8_t t) { return t == 'W' || t == 'E'; }, 2603, st);
    if (!*conv) return 0;
    // Words and item terms share one buffer but need different conversion modes, so there are two
    // passes with one running offset. If the words produce 6 bytes, the first item term starts at
    // offset 6.
    int64_t off = 0;
    if (!convertOperands(d, pf, *count, 'W', 0xE0, *conv, &off, info, st)) return 0;
    for (int32_t i = 0; i < *count; ++i)
        if (pf[i].type == HVK_TK_OPERAND && pf[i].winfoX.wi.type == 'W' && pf[i].winfoX.wi.wordlen < 1) {
            hvk_Fail(st, HVK_RC_PARAM, 2604);
            return 0;
        }
    if (!convertOperands(d, pf, *count, 'E', 0xF0, *conv, &off, info, st)) return 0;
    if (words && items) return HVK_PARTS_BOTH;
    return items ? HVK_PARTS_ITEM : HVK_PARTS_FULL;
}

// ---------------------------------------------------------------- windows and word entries

void hvk_SetWindows(HvkPostfixElem* postfix, int32_t count, const HvkRankInfo* rank, int estimate) {
    if (!postfix) return;
    for (int32_t i = 0; i < count; ++i) {
        HvkPostfixElem& e = postfix[i];
        if (e.type == HVK_TK_OPERAND || e.type == HVK_TK_REMOVED) continue;
        // With a ranking request the windows chosen during parsing stay, apart from special NOT,
        // which gets 'S'. Without one no window applies, and all are cleared below.
        if (rank) {
            if (e.type == HVK_TK_SNOT) e.window = 'S';
            continue;
        }
        // Estimated like an OR.
        if (estimate && (e.window == 'F' || e.window == 'P')) e.Operator.op = 'O';
        e.window = 0;
    }
}

// Completes the word entries of the evaluation form for the indexes being searched. After a
// failure, earlier entries may already hold Korean units, so hvk_ReleaseWordEntries is still
// needed.
void hvk_SetupWordEntries(HvkWordInfo* words, int32_t count, const HvkCpDesc& d, const HvkIndexInfo* fullInfo,
                          const HvkIndexInfo* itemInfo, HvkStatus* st) {
    if (!st) return;
    if (!words && count > 0) {
        hvk_Fail(st, HVK_RC_PARAM, 1714);
        return;
    }
    int cs = cellSize(d);
    int cp = d.codepage;
    for (int32_t i = 0; i < count; ++i) {
        HvkWordInfo& w = words[i];
        uint8_t t = w.wi.type;
        const HvkIndexInfo* info = nullptr;
        // Types 'E' and 'F' prefer the item index and all others the full-text index, number sets
        // included. If the preferred one is not given, the other is used; having neither is an
        // error.
        if ((t == 'E' || t == 'F') && itemInfo)
            info = itemInfo;
        else if (fullInfo)
            info = fullInfo;
        else
            info = itemInfo;
        if (!info) {
            hvk_Fail(st, HVK_RC_UNEXPECTED, 1714);
            return;
        }
        w.cell_size = static_cast<int16_t>(cs);
        w.test_mark = hvk_CellTestMark;
        w.set_mark = hvk_CellSetMark;
        w.flag = info->word_rule;
        // An unset or negative weight becomes 100.
        if (w.wi.weight < 1) w.wi.weight = 100;
        if (t == 'W' || t == 'E') {
            // The const is cast away because marking changes the cells in place. This relies on
            // the text being a converted copy and not the caller's own string.
            auto* cells = reinterpret_cast<uint8_t*>(const_cast<char*>(w.wi.wordp));
            if (cells && w.wi.wordlen > 0 && ((info->disable & 1) || w.wi.casesens == 'N'))
                hvk_MarkWordChars(cells, w.wi.wordlen, cs);
            if (w.wi.mask[0] && w.wi.mask[0] == w.wi.mask[1]) {
                hvk_Fail(st, HVK_RC_MASK, 1109);
                return;
            }
            for (int m = 0; m < 2; ++m) {
                bool unset = true;
                for (int b = 0; b < cs; ++b)
                    if (w.mask_cell[m][b]) unset = false;
                // A mask cell that is already filled is kept; only an all-zero one is derived from
                // the mask character. The test that follows covers both origins and refuses a mask
                // that is itself a word character.
                if (unset && w.wi.mask[m]) hvk_CpCharToCell(&d, w.mask_cell[m], w.wi.mask[m], nullptr);
                if ((!unset || w.wi.mask[m]) && hvk_MaskCellIsWordChar(&d, w.mask_cell[m])) {
                    hvk_Fail(st, HVK_RC_MASK, 1110);
                    return;
                }
            }
        }
        if (t == 'W') {
            // The start option is kept for these four code pages only; for the others it is
            // dropped without an error.
            if (cp != 3 && cp != 13 && cp != 34 && cp != 37) w.wi.start_option = 0;
            HvkRc rc = hvk_CpKoreanUnits(&d, 'W', reinterpret_cast<const uint8_t*>(w.wi.wordp), w.wi.wordlen,
                                         w.wi.precision, &w.units);
            if (rc.rc) {
                hvk_Fail(st, rc.rc, rc.sub);
                return;
            }
            // Any nonzero word rule selects scanner 1, so the value is reduced to 0 or 1 before it
            // indexes the table.
            w.match = hvk_WordCellScanners[info->word_rule ? 1 : 0];
            w.match2 = hvk_CpKoreanMarkRoutine(&d);
            if (w.wi.stemming == 1) w.stem = hvk_StemWord;
        }
    }
}

void hvk_ReleaseWordEntries(HvkWordInfo* words, int32_t count) {
    // Frees only what hangs on the entries. As the entries lie inside the evaluation form, call
    // this before hvk_FreeCondNodes.
    if (!words) return;
    for (int32_t i = 0; i < count; ++i) hvk_KoreanUnitsFree(&words[i].units);
}

// ---------------------------------------------------------------- release

void hvk_ReleaseSimpleQuery(uint8_t* text, HvkPostfixElem* postfix) {
    hvk_SearchFree(text);
    hvk_SearchFree(postfix);  // its range list is the caller's
}

void hvk_ReleaseQuery(uint8_t* text, HvkPostfixElem* postfix, int32_t count) {
    hvk_SearchFree(text);
    hvk_FreePostfix(postfix, count);
}

void hvk_ReleaseStructWords(char* orderCopy, uint8_t* conv, HvkPostfixElem* postfix, int32_t count) {
    hvk_SearchFree(orderCopy);
    hvk_SearchFree(conv);
    hvk_FreePostfix(postfix, count);
}

void hvk_ReleaseQueryWithItems(uint8_t* text, uint8_t* conv, HvkPostfixElem* postfix, int32_t count) {
    hvk_SearchFree(text);
    hvk_SearchFree(conv);
    hvk_FreePostfix(postfix, count);
}

void hvk_ReleaseItems(char* orderCopy, uint8_t* conv, HvkPostfixElem* postfix, int32_t count) {
    // Has to come first: the next call frees the elements through which the key arrays are found.
    freeNumSets(postfix, count);
    hvk_ReleaseStructWords(orderCopy, conv, postfix, count);
}

void hvk_ReleaseMix(char* orderCopy, uint8_t* conv, HvkPostfixElem* postfix, int32_t count) {
    // A mixed condition can contain number sets, so it needs the item release and not the one for
    // struct words.
    hvk_ReleaseItems(orderCopy, conv, postfix, count);
}
