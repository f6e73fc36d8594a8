/* Condition conversion entry points (see hvkcconv.h).
 *
 * Buffer of a conversion, in this order: the output elements (HvkWordCond
 * or HvkMixCond), the words' range lists, the word texts (twice their total
 * length, rounded up to 8), the order string (L + E x (d + 16) + 1 bytes for
 * E parsed elements of d digits and a query text of L bytes).
 *
 * Whole-document operands are left out; a special NOT that loses one
 * becomes a one-operand operator, written "!" in front of its operand. A
 * special NOT between two ordinary operands ("a # b") keeps both and is
 * written with its own sign "#". Every operator the parser makes has a
 * sign: a group keeps its operand's text (order strings cannot carry group
 * options). */
#include "hvkcconv.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "hvkframe.h"
#include "hvkprep.h"
#include "hvkscomp.h"
#include "hvkstatus.h"

#define LOC HVK_LOC("hvkcconv.cpp")

namespace {

bool isWholeDoc(const HvkPostfixElem& e) {
    return e.type == HVK_TK_OPERAND && (e.whole_doc == 'Y' || e.winfoX.wi.type == 'D');
}

// Counts decimal digits of a value that is not negative: 0 gives 1, 100 gives 3. It sizes the word
// numbers in the order string.
int32_t digitsOf(int32_t v) {
    int32_t d = 1;
    while (v >= 10) {
        v /= 10;
        ++d;
    }
    return d;
}

// The trailing space is part of the suffix, because it separates the sign from the operand that
// follows.
std::string suffixOf(uint8_t window) {
    switch (window) {
        case 'F':
            return "F ";
        case 'P':
            return "P ";
        case 'S':
            return "S ";
        default:
            return " ";
    }
}

}  // namespace

// Runs the postfix over a stack of texts, numbering operands from 1 as they come. Each operator
// replaces its operands with their joined text, in parentheses unless it is the last one. Two
// operands, OR, a third and AND, without windows, give "( 1 + 2 ) " and then "( 1 + 2 ) * 3 ". The
// array is handed to the optimizer first, so the caller must not count on it staying unchanged.
void hvk_PostfixToOrder(HvkPostfixElem* postfix, int32_t count, char* out, int32_t room, HvkStatus* status) {
    hvk_OptimizePostfix(postfix, count, nullptr, status);
    if (status->retcode != 0) return;
    if (count < 1) return (void)hvk_FailFirst(status, HVK_RC_UNEXPECTED, 2631);
    struct Item {
        int32_t number;  // word number, or -1 for an operator's text
        std::string text;
    };
    std::vector<Item> stack;
    int32_t nextWord = 1;
    // The last element still in use yields the whole expression, which takes no parentheses;
    // removed elements behind it must not hide that.
    int32_t lastIndex = count - 1;
    while (lastIndex >= 0 && postfix[lastIndex].type == HVK_TK_REMOVED) --lastIndex;
    auto operandText = [](const Item& it) {
        return it.number >= 0 ? std::to_string(it.number) + " " : it.text;
    };
    for (int32_t i = 0; i < count; ++i) {
        HvkPostfixElem& e = postfix[i];
        if (e.type == HVK_TK_REMOVED) continue;
        if (e.type == HVK_TK_OPERAND) {
            stack.push_back({nextWord++, std::string()});
            continue;
        }
        int32_t n = e.opnd_count;
        // Checked before the iterator arithmetic below, which would otherwise step in front of the
        // stack's start.
        if (n < 1 || static_cast<int32_t>(stack.size()) < n)
            return (void)hvk_FailFirst(status, HVK_RC_UNEXPECTED, 2631);
        // Copied in stack order, so the operands are written from left to right as they were
        // pushed; this matters for the NOT signs.
        std::vector<Item> ops(stack.end() - n, stack.end());
        stack.resize(stack.size() - static_cast<size_t>(n));
        std::string text;
        // The sign stands in front of the operand, with the window letter directly behind it: word
        // 3 with window S becomes "!S 3 ". This form gets no parentheses even inside a larger
        // expression.
        if (e.type == HVK_TK_SNOT && n == 1) {
            text = "!";
            if (e.window == 'F' || e.window == 'P' || e.window == 'S') text += static_cast<char>(e.window);
            text += ops[0].number >= 0 ? " " + std::to_string(ops[0].number) + " " : " " + ops[0].text + " ";
        } else if (e.type == HVK_TK_GROUP && n == 1) {
            text = operandText(ops[0]);
        } else {
            std::string sign;
            switch (e.type) {
                case HVK_TK_OR:
                    sign = "+";
                    break;
                case HVK_TK_AND:
                    sign = "*";
                    break;
                case HVK_TK_ANDP:
                    // Only op 'D' carries a number after the star; any other op of this type is
                    // written as a plain AND.
                    sign = e.Operator.op == 'D' ? "*" + std::to_string(e.Operator.op_dlmno) : "*";
                    break;
                case HVK_TK_PROX:
                    sign = "*" + std::to_string(e.Operator.op_dlmno);
                    break;
                case HVK_TK_NOT:
                    sign = "-";
                    break;
                case HVK_TK_SNOT:
                    sign = "#";
                    break;
                default:
                    sign = "?";
                    break;
            }
            // The window letter joins the sign, so a PROX of 5 with window S between words 1 and 2
            // gives "1 *5S 2 ".
            sign += suffixOf(e.window);
            for (int32_t k = 0; k < n; ++k) {
                if (k > 0) text += sign;
                text += operandText(ops[static_cast<size_t>(k)]);
            }
            if (i != lastIndex) text = "( " + text + ") ";
        }
        // Uses >= because the terminating zero needs a byte too: 10 characters need a room of 11.
        // Testing each partial text stops the growth early.
        if (static_cast<int64_t>(text.size()) >= room)
            return (void)hvk_FailFirst(status, HVK_RC_UNEXPECTED, 2632);
        stack.push_back({-1, text});
    }
    // One result must remain, and it must come from an operator; a lone operand is refused here as
    // well.
    if (stack.size() != 1 || stack[0].number >= 0)
        return (void)hvk_FailFirst(status, HVK_RC_UNEXPECTED, 2631);
    if (static_cast<int64_t>(stack[0].text.size()) >= room)
        return (void)hvk_FailFirst(status, HVK_RC_UNEXPECTED, 2632);
    memcpy(out, stack[0].text.c_str(), stack[0].text.size() + 1);
}

void hvk_WordCellsToText(const HvkCpDesc& d, const uint8_t* cells, int32_t len, uint8_t* out, int32_t room,
                         int32_t* outLen, int options, HvkStatus* status) {
    uint8_t shift = 0;
    int32_t written = 0;
    int rc = hvk_CpCellsToText(&d, cells, cells + len, (options & 0x10) ? 1 : 0, out, room, &written, &shift);
    if (rc != 0) return (void)hvk_FailFirst(status, HVK_RC_NORMALIZE, 1125);
    // A conversion that ends in the shifted state needs one closing byte, which is checked against
    // the room separately. The caller's length is written only on success.
    if (shift != 0) {
        if (written >= room) return (void)hvk_FailFirst(status, HVK_RC_NORMALIZE, 1125);
        out[written++] = 0x0F;
    }
    *outLen = written;
}

namespace {

// Diagnostic codes that differ between the two entry points, so that convert() can serve both and
// still report which one failed.
struct Codes {
    int32_t noHandle, noOut, noMem, cp, kind, empty, snot, buf, type;
};
// Filled by position: the values must stay in the order in which the fields are declared.
const Codes kPlain{2619, 2620, 2621, 2622, 2623, 2624, 2625, 2626, 2627};
const Codes kMix{2633, 2634, 2635, 2636, 2637, 2638, 2639, 2640, 2641};

// Elements of these types are carried over whole as items. They take an output element but no text
// or range space.
bool isItem(const HvkPostfixElem& e) {
    uint8_t t = e.winfoX.wi.type;
    return t == 'E' || t == 'F' || t == 'S';
}

// Checks and prepares the condition, drops whole-document operands, sizes one buffer, fills it and
// points the output into it. The output stays valid until the next conversion with the same handle
// or its release, since both free that buffer.
void convert(void** hdlpp, const HvkSearchCond& cond, HvkSearchCond* outCond, HvkStatus* gsp, bool mix) {
    const Codes& C = mix ? kMix : kPlain;
    if (hdlpp == nullptr) return (void)hvk_FailFirst(gsp, HVK_RC_HANDLE, C.noHandle);
    if (outCond == nullptr) return (void)hvk_FailFirst(gsp, HVK_RC_PARAM, C.noOut);
    memset(outCond, 0, sizeof *outCond);
    auto* h = static_cast<HvkCondHandle*>(*hdlpp);
    if (h != nullptr) {
        // Reusing a handle ends the life of the previous output's elements, texts and order
        // string; the registry is kept for the preparation below.
        free(h->buffer);
        h->buffer = nullptr;
        h->size = 0;
    } else {
        // Zeroed memory gives a handle without buffer or registry. It is stored in the caller's
        // pointer before the condition is checked, so a failed conversion also leaves a handle to
        // release.
        h = static_cast<HvkCondHandle*>(calloc(1, sizeof(HvkCondHandle)));
        if (h == nullptr) return (void)hvk_FailFirst(gsp, HVK_RC_MEMORY, C.noMem);
        *hdlpp = h;
    }
    if (hvk_CheckCondReserved(&cond, gsp)) return;
    if (cond.codepage < 1 || cond.codepage > 37) return (void)hvk_FailFirst(gsp, HVK_RC_CODEPAGE, C.cp);
    const HvkCpDesc d = hvk_CondDesc(cond.codepage);

    const uint8_t outKind = mix ? HVK_COND_MIXED : HVK_COND_STRUCT;
    const bool accepted =
        mix ? cond.kind == HVK_COND_QUERY_ITEMS || cond.kind == HVK_COND_MIXED
            : cond.kind == HVK_COND_SIMPLE || cond.kind == HVK_COND_QUERY || cond.kind == HVK_COND_STRUCT;
    if (!accepted) return (void)hvk_FailFirst(gsp, HVK_RC_PARAM, C.kind);
    // The order string's room counts the text it is written from.
    const char* source = cond.kind == HVK_COND_MIXED                                        ? cond.mix_order
                         : cond.kind == HVK_COND_QUERY || cond.kind == HVK_COND_QUERY_ITEMS ? cond.query
                                                                                            : nullptr;
    const int32_t L = source != nullptr ? static_cast<int32_t>(strlen(source)) : 0;
    // The field lists stay with the handle: the converted words point into them.
    HvkCompiledCond p{};
    // The registry is lent to the preparation and taken back right after it, before the status is
    // looked at, so a failure does not lose it. Clearing p.reg then keeps the guard's release away
    // from buffers the handle owns.
    p.reg = h->registry;
    int mask = HVK_PARTS_FULL;
    hvk_CondPrepare(d, &cond, nullptr, nullptr, &mask, nullptr, C.kind, &p, gsp);
    h->registry = p.reg;
    p.reg = HvkCondBuffers{};
    struct Guard {
        HvkCompiledCond& p;
        ~Guard() { hvk_CondRelease(&p); }
    } guard{p};
    if (gsp->retcode != 0) return;
    if (p.count < 1) return (void)hvk_FailFirst(gsp, HVK_RC_NOQUERY, C.empty);
    // A condition already in the output form has been checked by the preparation and is copied as
    // it is. Its pointers remain the caller's, and the handle gets no buffer.
    if (cond.kind == outKind) {
        *outCond = cond;
        return;
    }

    // Compaction: whole-document operands out; a special NOT that lost one
    // keeps its other operand alone.
    std::vector<HvkPostfixElem> el;
    el.reserve(static_cast<size_t>(p.count));
    // Mirrors the operand stack of the postfix, with 1 for a whole-document operand that was left
    // out and 0 for anything else.
    std::vector<char> wholeStack;
    for (int32_t i = 0; i < p.count; ++i) {
        const HvkPostfixElem& e = p.postfix[i];
        if (e.type == HVK_TK_OPERAND) {
            bool wd = isWholeDoc(e);
            wholeStack.push_back(wd ? 1 : 0);
            if (!wd) el.push_back(e);
            continue;
        }
        if (e.type == HVK_TK_REMOVED) {
            el.push_back(e);
            continue;
        }
        int32_t n = e.opnd_count;
        int32_t removed = 0;
        for (int32_t k = 0; k < n && !wholeStack.empty(); ++k) {
            removed += wholeStack.back();
            wholeStack.pop_back();
        }
        // The operator's result takes the place of its operands and never counts as a
        // whole-document operand itself.
        wholeStack.push_back(0);
        HvkPostfixElem c = e;
        if (e.type == HVK_TK_SNOT) {
            if (e.opnd_count != 2) return (void)hvk_FailFirst(gsp, HVK_RC_UNEXPECTED, C.snot);
            // With a word, a whole-document operand and a special NOT of two, the word stays and
            // the count drops to 1, which hvk_PostfixToOrder writes as "! 1 ".
            if (removed > 0) c.opnd_count = 1;
        }
        el.push_back(c);
    }

    // This pass must count exactly what the filling pass below writes; a change to the conditions
    // of one needs the same change in the other.
    int32_t words = 0, textLen = 0, ranges = 0;
    for (const HvkPostfixElem& e : el) {
        if (e.type != HVK_TK_OPERAND) continue;
        ++words;
        if (!isItem(e)) {
            textLen += e.winfoX.wi.wordlen;
            if (e.winfoX.wi.rangenum >= 1 && e.winfoX.wi.range != nullptr)
                ranges += static_cast<int32_t>(e.winfoX.wi.rangenum);
        }
    }
    const size_t elemSize = mix ? sizeof(HvkMixCond) : sizeof(HvkWordCond);
    const int64_t E = p.count;
    // Twice the text length, rounded up to a multiple of 8: 5 bytes need 10 and get 16.
    const int64_t textRoom = (2 * static_cast<int64_t>(textLen) + 7) / 8 * 8;
    // With a query of 10 bytes and 3 elements this is 10 + 3 * (1 + 16) + 1 = 62 bytes.
    const int64_t orderRoom = L + E * (digitsOf(p.count) + 16) + 1;
    const int64_t total = static_cast<int64_t>(elemSize) * words +
                          static_cast<int64_t>(sizeof(HvkRange)) * ranges + textRoom + orderRoom;
    // The sum is formed in 64 bits, so this test sees its true size before it is narrowed to the
    // handle's 32-bit field.
    if (total > 0x7fffffff) return (void)hvk_FailFirst(gsp, HVK_RC_MEMORY, C.buf);
    h->buffer = static_cast<uint8_t*>(calloc(1, static_cast<size_t>(total)));
    if (h->buffer == nullptr) return (void)hvk_FailFirst(gsp, HVK_RC_MEMORY, C.buf);
    h->size = static_cast<int32_t>(total);
    uint8_t* elems = h->buffer;
    auto* rangeArea = reinterpret_cast<HvkRange*>(elems + elemSize * static_cast<size_t>(words));
    uint8_t* textArea = reinterpret_cast<uint8_t*>(rangeArea + ranges);
    char* orderArea = reinterpret_cast<char*>(textArea + textRoom);

    int32_t wi = 0, ri = 0;
    int64_t ti = 0;
    for (const HvkPostfixElem& e : el) {
        if (e.type != HVK_TK_OPERAND) continue;
        if (mix && isItem(e)) {
            auto* m = reinterpret_cast<HvkMixCond*>(elems) + wi++;
            m->mix_type = 2;
            m->elem.item = e.winfoX.item;
            continue;
        }
        // A copy, so the pointers can be turned to the handle's buffer without touching the
        // prepared condition, which is released on return.
        HvkWordCond w = e.winfoX.wi;
        uint8_t* dst = textArea + ti;
        // Type B is copied byte for byte, while type W holds cells that must be converted to text.
        // Other types end the conversion with an error.
        if (w.type == 'B') {
            memcpy(dst, w.wordp, w.wordlen);
            ti += w.wordlen;
        } else if (w.type == 'W') {
            int32_t n = 0;
            // The room is what earlier words have left, and the word's length becomes that of the
            // converted text. The options lack bit 0x10, so the converter gets 0 for that
            // argument.
            hvk_WordCellsToText(d, reinterpret_cast<const uint8_t*>(w.wordp), w.wordlen, dst,
                                static_cast<int32_t>(textRoom - ti), &n, 0xE0, gsp);
            if (gsp->retcode != 0) break;
            w.wordlen = static_cast<uint16_t>(n);
            ti += n;
        } else {
            hvk_FailFirst(gsp, HVK_RC_UNEXPECTED, C.type);
            break;
        }
        w.wordp = reinterpret_cast<const char*>(dst);
        // The same test as in the counting pass, which keeps ri within the space reserved for
        // ranges.
        if (w.rangenum >= 1 && w.range != nullptr) {
            memcpy(rangeArea + ri, w.range, sizeof(HvkRange) * w.rangenum);
            w.range = rangeArea + ri;
            ri += static_cast<int32_t>(w.rangenum);
        }
        if (mix) {
            auto* m = reinterpret_cast<HvkMixCond*>(elems) + wi++;
            m->mix_type = 1;
            m->elem.word = w;
        } else {
            reinterpret_cast<HvkWordCond*>(elems)[wi++] = w;
        }
    }
    if (gsp->retcode != 0) return;

    // A simple condition has one operator for all its words, read from the last postfix element.
    // If that is an operand there is nothing to join with, and the call fails.
    if (cond.kind == HVK_COND_SIMPLE) {
        const HvkPostfixElem& last = p.postfix[p.count - 1];
        if (last.type == HVK_TK_OPERAND) return (void)hvk_FailFirst(gsp, HVK_RC_UNEXPECTED, 2628);
        std::string join;
        switch (last.Operator.op) {
            case 'A':
                join = " * ";
                break;
            case 'N':
                join = " - ";
                break;
            case 'D':
                join = " *" + std::to_string(last.Operator.op_dlmno) + " ";
                break;
            default:
                join = " + ";
                break;  // the simple options' OR
        }
        std::string s;
        // Number k names the element at index k - 1. Two words under 'A' give "1  * 2 ", with two
        // spaces because the number and the join each bring one.
        for (int32_t k = 1; k <= words; ++k) {
            if (k > 1) s += join;
            s += std::to_string(k) + " ";
        }
        if (static_cast<int64_t>(s.size()) >= orderRoom)
            return (void)hvk_FailFirst(gsp, HVK_RC_UNEXPECTED, 2632);
        memcpy(orderArea, s.c_str(), s.size() + 1);
    } else {
        hvk_PostfixToOrder(el.data(), static_cast<int32_t>(el.size()), orderArea,
                           static_cast<int32_t>(orderRoom), gsp);
        if (gsp->retcode != 0) return;
    }

    // Filled in last, when nothing can fail any more; fields not set here keep the zeros from the
    // start of the function.
    outCond->scope = cond.scope;
    outCond->discon_count = cond.discon_count;
    outCond->retrieve_limit = cond.retrieve_limit;
    outCond->codepage = cond.codepage;
    outCond->kind = outKind;
    if (mix) {
        outCond->mix_num = words;
        outCond->mix = reinterpret_cast<HvkMixCond*>(elems);
        outCond->mix_order = orderArea;
    } else {
        outCond->struct_num = words;
        outCond->struct_word = reinterpret_cast<HvkWordCond*>(elems);
        outCond->struct_order = orderArea;
    }
}

// Wraps convert() in the trace records of the call. The handle pointer is traced again at the end
// because convert() may have created the handle.
void run(void** hdlpp, const HvkSearchCond& cond, HvkSearchCond* out, HvkStatus* gsp, bool mix) {
    HvkFrame f("HVKconvertSearchCond start", "HVKconvertSearchCond end", gsp);
    f.start(LOC);
    HvkFrame::argPtr(LOC, "hdlpp", hdlpp);
    if (hdlpp != nullptr) HvkFrame::argPtr(LOC, "*hdlpp", *hdlpp);
    HvkFrame::argRecord(LOC, "cond", &cond, sizeof cond);
    HvkFrame::argPtr(LOC, "new_cond_ptr", out);
    HvkFrame::argPtr(LOC, "gsp", gsp);
    f.started();
    // Needed before convert(), which takes any nonzero return code in the status as a failure of
    // its own steps.
    f.clearStatus();
    convert(hdlpp, cond, out, gsp, mix);
    // A failed call hands back an all-zero condition, whatever had been written to it; the handle
    // itself is kept.
    if (gsp->retcode != 0 && out != nullptr) memset(out, 0, sizeof *out);
    f.end(LOC);
    if (hdlpp != nullptr) HvkFrame::argPtr(LOC, "*hdlpp", *hdlpp);
    if (out != nullptr) HvkFrame::argRecord(LOC, "new_cond_ptr", out, sizeof *out);
    f.endStatus(LOC);
}

}  // namespace

// The condition comes by value, but the texts and lists it points to still belong to the caller.
// It may be of the simple, query or structured kind.
HVK_CAPI void HVKconvertSearchCond(void** hdlpp, HvkSearchCond cond, HvkSearchCond* new_cond_ptr,
                                   HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] { run(hdlpp, cond, new_cond_ptr, gsp, false); });
}

// Takes query-items and mixed conditions instead and returns a mixed one, in which words and items
// share one element array.
HVK_CAPI void HVKconvertSearchCond_Mix(void** hdlpp, HvkSearchCond cond, HvkSearchCond* new_cond_ptr,
                                       HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] { run(hdlpp, cond, new_cond_ptr, gsp, true); });
}

// Frees the buffer, the registry's lists and the handle, so outputs converted with it must no
// longer be used. A null pointer or handle is ignored, and the caller's pointer is cleared, which
// makes a second release do nothing.
HVK_CAPI void HVKconvertSearchCond_Release(void** hdlpp) {
    hvk_ExportGuard(nullptr, [&] {
        if (hvk_TraceOn())
            hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, LOC, "HVKconvertSearchCond_Release",
                          "HVKconvertSearchCond_Release", 0);
        HvkFrame::argPtr(LOC, "hdlpp", hdlpp);
        if (hdlpp == nullptr || *hdlpp == nullptr) return;
        auto* h = static_cast<HvkCondHandle*>(*hdlpp);
        free(h->buffer);
        hvk_ReleaseCondBuffers(&h->registry);
        free(h);
        *hdlpp = nullptr;
    });
}
