// Query strings: words, phrases, back-reference names, operators with
// window suffixes, proximity, groups with options, word options and (in one
// variant) item terms in backquotes.
#include "hvkqstr.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "hvkarena.h"
#include "hvkstatus.h"
#include "hvkstem.h"
#include "hvktrace.h"

// Cuts a query string into operators and operands, one token per call, and fills each operand with
// its type, text pointer and search settings. The caller passes back the position stored in next,
// so text is read from left to right. Positions count in cells of the classified text in the parse
// context, while back-reference names and item values are looked up again in the unconverted text
// by cell index. Option values go through one shared table of parsers that write into the element.
// A refused token leaves a return code and sub-code in the status, which callers test before going
// on. Some tokens are rewritten inside the text buffer, so a stretch of text must be tokenized
// only once.
#define LOC HVK_LOC("hvkqstr.cpp")

// ---------------------------------------------------------------- special characters

uint8_t hvk_QuoteChar(int cp) { return cp == 28 ? 0xFC : 0x22; }

// The result marks an operand standing for the whole document: the letter O on the listed code
// pages, the exclamation mark elsewhere. hvk_NextQueryToken accepts it only alone or with one
// window letter after it, so longer words that begin with the same character stay words.
uint8_t hvk_WholeDocChar(int cp) {
    switch (cp) {
        case 15:
        case 26:
        case 27:
        case 28:
        case 29:
        case 33:
            return 0x4F;
        default:
            return 0x21;
    }
}

// The index is also the option's rank: stopIndex returns it, wordOptions compares it and adds 2 to
// it to pick a parser. Reordering the defaults would therefore change both the option order and
// the parser called. An index outside 0..5 gives 0. A few code pages replace single characters,
// for example code page 10 uses 0xE0 at index 4.
uint8_t hvk_WordOptionChar(int cp, int which) {
    static const uint8_t kDefault[6] = {0x25, 0x40, 0x23, 0x3C, 0x24, 0x2F};
    if (which < 0 || which > 5) return 0;
    uint8_t c = kDefault[which];
    if (cp == 10 && which == 4) c = 0xE0;
    if (cp == 28 && which == 1) c = 0xAE;
    if (cp == 28 && which == 4) c = 0xAD;
    if (cp == 33 && which == 1) c = 0xEC;
    if (cp == 33 && which == 2) c = 0x63;
    if (cp == 33 && which == 4) c = 0x67;
    return c;
}

// Groups know two options, 0 for the "@" character and anything else for "$". Going through
// hvk_WordOptionChar lets them follow the same code page replacements as word options.
uint8_t hvk_GroupOptionChar(int cp, int which) { return hvk_WordOptionChar(cp, which == 0 ? 1 : 4); }
// Item terms know two options, 0 for the "#" character (case) and anything else for "<" (mask
// characters).
uint8_t hvk_ItemOptionChar(int cp, int which) { return hvk_WordOptionChar(cp, which == 0 ? 2 : 3); }

// Accepts a name only if it is a single path component, so it cannot lead to another directory.
// "a..b" and ".x" pass; "..", "a/b" and "a\b" are refused, as is a name with a zero byte inside,
// since the length is given and not taken from a terminator.
bool hvk_BackrefNameOk(const char* name, int32_t len) {
    if (!name || len < 1) return false;
    if (name[0] == '/') return false;
    if ((len == 1 && name[0] == '.') || (len == 2 && name[0] == '.' && name[1] == '.')) return false;
    for (int32_t i = 0; i < len; ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == '\0') return false;
    return true;
}

namespace {

// ---------------------------------------------------------------- helpers

bool startOptionCp(int cp) { return cp == 3 || cp == 13 || cp == 34 || cp == 37; }

int cpOf(const HvkParseCtx* ctx) { return ctx->desc.codepage; }

bool isBlank(HvkParseCtx* ctx, const uint8_t* c) { return hvk_CtxCellIs(ctx, c, 0x20); }

// The ASCII character among set that the cell holds, or 0.
uint8_t cellAmong(HvkParseCtx* ctx, const uint8_t* c, const char* set) {
    // The loop ends at the terminator of set, so a cell holding a zero byte is never reported as a
    // match and the return value 0 stays unambiguous.
    for (const char* p = set; *p; ++p)
        if (hvk_CtxCellIs(ctx, c, static_cast<uint8_t>(*p))) return static_cast<uint8_t>(*p);
    return 0;
}

// The nine characters that end plain tokens and option values, in order:
// "%", "@", "#", "<", "$", "/", blank, "(", ")". Index of the cell's
// character, or -1. "/" counts only where the start option exists.
int stopIndex(HvkParseCtx* ctx, const uint8_t* c) {
    // The returned index serves as a rank: options are 0 to 5 and the hard separators 6 to 8, so a
    // test such as "greater than k" lets later options and separators end a value while earlier
    // option characters stay inside it.
    int cp = cpOf(ctx);
    for (int i = 0; i < 6; ++i) {
        // On code pages without the start option "/" is an ordinary character, so a word such as
        // a/b remains one token there.
        if (i == 5 && !startOptionCp(cp)) continue;
        if (hvk_CtxCellIs(ctx, c, hvk_WordOptionChar(cp, i))) return i;
    }
    if (hvk_CtxCellIs(ctx, c, 0x20)) return 6;
    if (hvk_CtxCellIs(ctx, c, 0x28)) return 7;
    if (hvk_CtxCellIs(ctx, c, 0x29)) return 8;
    return -1;
}

// First cell at or after p whose stop index exceeds after (or the end).
uint8_t* valueEnd(HvkParseCtx* ctx, uint8_t* p, int after) {
    // An option character of the same or a lower rank does not end the value. That lets the mask
    // option (rank 3) take "%" and "@" as mask characters: in abc<%@> its value is the three cells
    // %@>. The price is that "$" (rank 4) and "/" (rank 5, where it exists) cut such a value
    // short.
    int cs = hvk_CtxCellSize(ctx);
    for (; p + cs <= ctx->end; p += cs) {
        int k = stopIndex(ctx, p);
        if (k > after) return p;
    }
    return ctx->end;
}

int32_t cellsOf(HvkParseCtx* ctx, const uint8_t* s, const uint8_t* e) {
    return static_cast<int32_t>((e - s) / hvk_CtxCellSize(ctx));
}

// Writes the message and the raw bytes of the refused value to the trace. A span whose end lies
// before its start is dumped with length 0, so the unsigned length cannot wrap.
void traceOptionError(const char* text, const uint8_t* s, const uint8_t* e) {
    if (!hvk_TraceOn()) return;
    hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, LOC, "", text, static_cast<uint32_t>(std::strlen(text) + 1));
    hvk_TraceDump(HVK_TRC_MEDIUM, HVK_TRC_RAW, LOC, "startp", s, static_cast<uint32_t>(e > s ? e - s : 0));
    hvk_TraceFlush();
}

// Sets the status before any tracing, so the failure is recorded whether or not the trace is on. A
// null text skips the trace.
bool optFail(HvkStatus* st, int32_t rc, int32_t sub, const char* text, const uint8_t* s, const uint8_t* e) {
    hvk_Fail(st, rc, sub);
    if (text) traceOptionError(text, s, e);
    return false;
}

// Reads decimal digits at *p (at most maxDigits are taken); value and digit
// count out. Stops at the first non-digit.
int readDigits(HvkParseCtx* ctx, uint8_t** p, uint8_t* e, int maxDigits, long long* value) {
    // The count can come back as maxDigits + 1, which is how callers tell "too long" from "exactly
    // full". In that case the value holds only the first maxDigits digits and *p stays on the
    // extra digit. With the limits used here, at most 15 digits, the sum cannot overflow a long
    // long. A count of 0 means that no digit stood at *p.
    int cs = hvk_CtxCellSize(ctx);
    int n = 0;
    long long v = 0;
    while (*p + cs <= e) {
        int d = hvk_CtxCellDigit(ctx, *p);
        if (d < 0) break;
        if (n >= maxDigits) {
            ++n;  // one more than allowed: the caller refuses it
            break;
        }
        v = v * 10 + d;
        ++n;
        *p += cs;
    }
    *value = v;
    return n;
}

// Field and weight numbers: 1 to 15 digits, value 1..65535. Sub-code of a
// failure: 1757 too large, else 0; -1 on success.
int32_t readFieldNumber(HvkParseCtx* ctx, uint8_t** p, uint8_t* e, uint16_t* out) {
    // Success is -1 because 0 is a valid sub-code, so callers test for r >= 0. "0" and a missing
    // number both give 0, "70000" gives 1757, and "00007" is accepted as 7. *p moves over the
    // digits even on failure, and *out is written only on success.
    long long v = 0;
    int n = readDigits(ctx, p, e, 15, &v);
    if (n == 0) return 0;
    if (n > 15 || v > 65535) return 1757;
    if (v == 0) return 0;
    *out = static_cast<uint16_t>(v);
    return -1;
}

// The file-name bytes of the unconverted text that correspond to the cells
// [cs0, ce0) of the classified text: the raw text is trimmed, then stepped
// character by character.
bool rawSpan(HvkParseCtx* ctx, const uint8_t* cs0, const uint8_t* ce0, const char** out, int32_t* len) {
    // Relies on one classified cell for each character of the trimmed raw text; the cell index is
    // the only link between the two. For cells 1 to 4 the walk notes the raw position at step 1,
    // stops at step 4 and returns the bytes of three characters. The result points into ctx->raw
    // and is not terminated, so it lives only as long as that text.
    if (!ctx->raw) return false;
    const auto* rs = reinterpret_cast<const uint8_t*>(ctx->raw);
    const uint8_t* re = rs + ctx->rawLen;
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;
    uint8_t shift = 0;
    hvk_TrimText(rs, re, cpOf(ctx), 0xA0, &first, &last, &shift);
    if (!first) return false;
    int32_t k1 = cellsOf(ctx, ctx->start, cs0);
    int32_t k2 = cellsOf(ctx, ctx->start, ce0);
    const uint8_t* p = first;
    const uint8_t* a = nullptr;
    // The shift state left by trimming goes into the walk and is carried from one character to the
    // next, because in a stateful encoding it decides how many bytes the next character takes.
    uint8_t sh = shift;
    for (int32_t k = 0; k <= k2; ++k) {
        if (k == k1) a = p;
        if (k == k2) break;
        // The raw text ran out before cell k2 was reached, so the two texts do not correspond and
        // no span can be given.
        if (p >= last) return false;
        const uint8_t* nx = p;
        hvk_CpNextCharClass(cpOf(ctx), p, &nx, last, nullptr, 0, nullptr, &sh);
        // Forces at least one byte of progress, so a byte sequence that the code page routine does
        // not advance over cannot pin the walk in place.
        if (nx <= p) nx = p + 1;
        p = nx;
    }
    if (!a || p < a) return false;
    *out = reinterpret_cast<const char*>(a);
    *len = static_cast<int32_t>(p - a);
    return true;
}

// Sets the values an operand has when no option follows it: case setting N, precision 100, mask
// characters "*" and "?", no start option. It must run before wordOptions, which overwrites single
// fields, and it leaves the operand type to the caller.
void wordDefaults(HvkPostfixElem* el) {
    HvkWordCond& w = el->winfoX.wi;
    w.casesens = 'N';
    w.precision = 100;
    w.mask[0] = '*';
    w.mask[1] = '?';
    w.start_option = 0;
    el->winfoX.cond_index = -1;
    el->itemNo = -1;
    el->winfoX.test_mark = hvk_CellTestMark;
    el->winfoX.set_mark = hvk_CellSetMark;
}

// ---------------------------------------------------------------- option parsers

// Field form of "@": "F" n, or "[" entries "]" with "F" n or "F" n "_" m.
void fieldOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    // Builds the list locally and attaches it to the operand only after it is complete and
    // registered. [F3,F5_7] gives the entries 3..3 and 5..7 with fld_number 2. Without brackets
    // only a single F3 is allowed. Blanks cannot occur in the list, because a blank already ends
    // the option value.
    int cs = hvk_CtxCellSize(ctx);
    bool bracket = hvk_CtxCellIs(ctx, s, '[');
    uint8_t* p = s;
    uint8_t* lim = e;
    if (bracket) {
        if (e - s < 2 * cs || !hvk_CtxCellIs(ctx, e - cs, ']')) {
            hvk_Fail(st, HVK_RC_FIELD, 1765);
            return;
        }
        p = s + cs;
        lim = e - cs;
    }
    HvkFieldRange* list = nullptr;
    int32_t n = 0, cap = 0;
    // Each failure after this point must go through this lambda, since the list belongs to this
    // function until it is registered.
    auto fail = [&](int32_t rc, int32_t sub) {
        hvk_SearchFree(list);
        hvk_Fail(st, rc, sub);
    };
    for (;;) {
        if (p + cs > lim || !hvk_CtxCellIs(ctx, p, 'F')) {
            fail(HVK_RC_FIELD, 0);
            return;
        }
        p += cs;
        uint16_t a = 0, b = 0;
        int32_t r = readFieldNumber(ctx, &p, lim, &a);
        if (r >= 0) {
            fail(HVK_RC_FIELD, r);
            return;
        }
        // A single number is stored as a range of one field, so readers of the list need only one
        // form.
        b = a;
        if (p + cs <= lim && hvk_CtxCellIs(ctx, p, '_')) {
            if (!bracket) {
                fail(HVK_RC_FIELD, 1766);
                return;
            }
            p += cs;
            r = readFieldNumber(ctx, &p, lim, &b);
            if (r >= 0) {
                fail(HVK_RC_FIELD, r);
                return;
            }
            if (b < a) {
                fail(HVK_RC_FIELD, 1767);
                return;
            }
        }
        if (n == cap) {
            // Growth in steps of 16 keeps reallocations few. The result goes into nl first, so
            // that on failure list still holds the old block and can be freed.
            cap += 16;
            auto* nl = static_cast<HvkFieldRange*>(
                hvk_SearchRealloc(list, static_cast<size_t>(cap) * sizeof(HvkFieldRange)));
            if (!nl) {
                fail(HVK_RC_MEMORY, 1777);
                return;
            }
            list = nl;
        }
        list[n] = HvkFieldRange{};
        list[n].fld_start_num = a;
        list[n].fld_end_num = b;
        ++n;
        if (p + cs > lim) break;
        if (!bracket) {
            fail(HVK_RC_FIELD, 1769);
            return;
        }
        if (!hvk_CtxCellIs(ctx, p, ',')) {
            fail(HVK_RC_FIELD, 1770);
            return;
        }
        p += cs;
        if (p + cs > lim || !hvk_CtxCellIs(ctx, p, 'F')) {
            fail(HVK_RC_FIELD, 1771);
            return;
        }
    }
    // Registration hands the list to the buffers of the condition, so the operand only borrows it.
    // If registration fails, the list still belongs here and is freed.
    if (!hvk_RegisterFieldRange(ctx->reg, list)) {
        fail(HVK_RC_MEMORY, 1778);
        return;
    }
    el->winfoX.wi.fld_number = static_cast<uint16_t>(n);
    el->winfoX.wi.pFieldRange = list;
}

// Range form of "@": d, or d "_" ranges with a or a "-" b.
void rangeOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    // "5" stores delimiter number 5 alone, and "5_10-20,30" stores number 5 with the ranges 10..20
    // and 30..30. The delimiter number may have at most two digits, so "005" is refused although
    // its value is small. The operand's range fields are written only once the whole value has
    // been accepted.
    int cs = hvk_CtxCellSize(ctx);
    uint8_t* p = s;
    long long d = 0;
    int nd = readDigits(ctx, &p, e, 15, &d);
    if (nd == 0) {
        hvk_Fail(st, HVK_RC_RANGE, 1146);
        return;
    }
    if (nd > 2 || d > HVK_QUERY_DLMNO_MAX) {
        hvk_Fail(st, HVK_RC_RANGE, 1147);
        return;
    }
    HvkWordCond& w = el->winfoX.wi;
    if (p + cs > e) {
        w.range_dlmno = static_cast<uint16_t>(d);
        // The count -1 says that a delimiter number was given without a range list; code that
        // reads rangenum has to treat it as signed before using it as a length.
        w.rangenum = static_cast<uint32_t>(-1);
        w.range = nullptr;
        return;
    }
    if (!hvk_CtxCellIs(ctx, p, '_')) {
        hvk_Fail(st, HVK_RC_RANGE, 1148);
        return;
    }
    p += cs;
    if (p + cs > e) {
        // A delimiter number with "_" and no ranges: refused like any list
        // that ends after a separator, so no operand claims ranges without a list.
        hvk_Fail(st, HVK_RC_RANGE, 1154);
        return;
    }
    HvkRange* list = nullptr;
    int32_t n = 0, cap = 0;
    // The sub-code comes first here and the return code defaults to the range error, so only the
    // memory failure has to name its own code.
    auto fail = [&](int32_t sub, int32_t rc = HVK_RC_RANGE) {
        hvk_SearchFree(list);
        hvk_Fail(st, rc, sub);
    };
    for (;;) {
        long long a = 0, b = 0;
        int k = readDigits(ctx, &p, e, 14, &a);
        if (k == 0) return fail(1150);
        if (k > 14) return fail(1149);
        b = a;
        if (p + cs <= e && hvk_CtxCellIs(ctx, p, '-')) {
            p += cs;
            if (p + cs > e) return fail(1154);
            k = readDigits(ctx, &p, e, 14, &b);
            if (k == 0) return fail(1150);
            if (k > 14) return fail(1149);
            // Catches a second hyphen, as in 1-2-3, which would otherwise be reported as a missing
            // comma.
            if (p + cs <= e && hvk_CtxCellIs(ctx, p, '-')) return fail(1152);
        }
        // Up to 14 digits are read into 64 bits, but the entries are 32-bit, so this test has to
        // come before the casts below.
        if (a > 0x7fffffffLL || b > 0x7fffffffLL) return fail(1149);
        if (n == cap) {
            cap += 16;
            auto* nl =
                static_cast<HvkRange*>(hvk_SearchRealloc(list, static_cast<size_t>(cap) * sizeof(HvkRange)));
            if (!nl) return fail(1151, HVK_RC_MEMORY);
            list = nl;
        }
        list[n].start = static_cast<int32_t>(a);
        list[n].end = static_cast<int32_t>(b);
        ++n;
        if (p + cs > e) break;
        if (!hvk_CtxCellIs(ctx, p, ',')) return fail(1153);
        p += cs;
        if (p + cs > e) return fail(1154);
    }
    // A list the operand already owns is released before it is replaced. The signed test leaves
    // out the count -1, which stands for no list.
    if (el->owns_ranges && static_cast<int32_t>(w.rangenum) > 0) hvk_SearchFree(w.range);
    w.range_dlmno = static_cast<uint16_t>(d);
    w.range = list;
    w.rangenum = static_cast<uint32_t>(n);
    // Unlike field lists, which are registered with the condition's buffers, a range list belongs
    // to the element itself; this flag records that it has to be freed with it.
    el->owns_ranges = 1;
}

void atOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    // The first cell decides the form: "F" or "[" starts a field list, anything else is read as a
    // delimiter number. An empty value also goes to rangeOption, which refuses it with 1146.
    if (e > s && (hvk_CtxCellIs(ctx, s, 'F') || hvk_CtxCellIs(ctx, s, '[')))
        fieldOption(ctx, s, e, el, st);
    else
        rangeOption(ctx, s, e, el, st);
}

// Two forms share the field weight. A plain number is the weight itself, with pFieldWeight null. A
// bracketed list stores its entry count in weight and the entries in pFieldWeight, so readers must
// look at the pointer first. [*=2,F3_5=10] gives the entries 0..0 with weight 2 and 3..5 with
// weight 10, and weight becomes 2.
void weightOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    static const char kText[] = "Weight error!";
    int cs = hvk_CtxCellSize(ctx);
    if (e - s < cs) {
        optFail(st, HVK_RC_WEIGHT, 1774, kText, s, e);
        return;
    }
    HvkWordCond& w = el->winfoX.wi;
    if (!hvk_CtxCellIs(ctx, s, '[')) {
        uint8_t* p = s;
        uint16_t v = 0;
        int32_t r = readFieldNumber(ctx, &p, e, &v);
        // Cells left over after a number, or a value that does not start with one, are reported as
        // 1764, while 1757 for a number that is too large is kept.
        if (r < 0 && p + cs <= e) r = 1764;
        if (r == 0 && p + cs <= e) r = 1764;
        if (r >= 0) {
            optFail(st, HVK_RC_WEIGHT, r, kText, s, e);
            return;
        }
        // readFieldNumber allows up to 65535 but the field is a signed 16-bit one, so larger
        // values are capped: 40000 becomes 32767 instead of turning negative.
        w.weight = static_cast<int16_t>(v > 32767 ? 32767 : v);
        w.pFieldWeight = nullptr;
        return;
    }
    if (e - s < 2 * cs || !hvk_CtxCellIs(ctx, e - cs, ']')) {
        optFail(st, HVK_RC_WEIGHT, 1758, kText, s, e);
        return;
    }
    uint8_t* p = s + cs;
    uint8_t* lim = e - cs;
    HvkFieldWeight* list = nullptr;
    int32_t n = 0, cap = 0;
    auto fail = [&](int32_t sub, int32_t rc = HVK_RC_WEIGHT) {
        hvk_SearchFree(list);
        optFail(st, rc, sub, kText, s, e);
    };
    for (;;) {
        // For "*" both field numbers stay 0. A written field number is at least 1, so a 0..0 entry
        // cannot be confused with a real field.
        uint16_t a = 0, b = 0, wt = 0;
        if (p + cs <= lim && hvk_CtxCellIs(ctx, p, '*')) {
            p += cs;
        } else if (p + cs <= lim && hvk_CtxCellIs(ctx, p, 'F')) {
            p += cs;
            int32_t r = readFieldNumber(ctx, &p, lim, &a);
            if (r >= 0) return fail(r);
            b = a;
            if (p + cs <= lim && hvk_CtxCellIs(ctx, p, '_')) {
                p += cs;
                r = readFieldNumber(ctx, &p, lim, &b);
                if (r >= 0) return fail(r);
                if (b < a) return fail(1759);
            }
        } else {
            return fail(1760);
        }
        if (p + cs > lim || !hvk_CtxCellIs(ctx, p, '=')) return fail(1761);
        p += cs;
        if (p + cs > lim) return fail(1775);
        int32_t r = readFieldNumber(ctx, &p, lim, &wt);
        if (r >= 0) return fail(r);
        if (n == cap) {
            cap += 16;
            auto* nl = static_cast<HvkFieldWeight*>(
                hvk_SearchRealloc(list, static_cast<size_t>(cap) * sizeof(HvkFieldWeight)));
            if (!nl) return fail(1762, HVK_RC_MEMORY);
            list = nl;
        }
        list[n] = HvkFieldWeight{};
        list[n].fld_start_num = a;
        list[n].fld_end_num = b;
        list[n].weight = static_cast<int16_t>(wt > 32767 ? 32767 : wt);
        ++n;
        // The list may end only here, after a complete entry. After a comma the loop expects
        // another one, so [F1=2,] fails with 1760.
        if (p + cs > lim) break;
        if (!hvk_CtxCellIs(ctx, p, ',')) return fail(1763);
        p += cs;
    }
    // As with field ranges, the condition's buffers take the list over on success; the operand is
    // changed only afterwards.
    if (!hvk_RegisterFieldWeight(ctx->reg, list)) return fail(1768, HVK_RC_MEMORY);
    w.weight = static_cast<int16_t>(n);
    w.pFieldWeight = list;
}

// Precision, case, mask and start options test this and refuse back-reference operands; "@" and
// "$" do not, so a file name may carry ranges, fields and weights.
bool isBackref(const HvkPostfixElem* el) { return el->winfoX.wi.type == 'B'; }

void precisionOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    static const char kText[] = "Precision error!";
    int cs = hvk_CtxCellSize(ctx);
    if (isBackref(el)) {
        optFail(st, HVK_RC_BACKREF_NAME, 1140, kText, s, e);
        return;
    }
    HvkWordCond& w = el->winfoX.wi;
    // The word STEM in place of a number turns stemming on and puts precision at 100. It must be
    // tested before the digits, which would refuse the letter S.
    if (cellsOf(ctx, s, e) == 4 && hvk_CtxCellIs(ctx, s, 'S') && hvk_CtxCellIs(ctx, s + cs, 'T') &&
        hvk_CtxCellIs(ctx, s + 2 * cs, 'E') && hvk_CtxCellIs(ctx, s + 3 * cs, 'M')) {
        w.stemming = 1;
        w.precision = 100;
        return;
    }
    // A leading underscore sets bit 0 of search_flag in addition to the precision: "_80" gives
    // precision 80 with the bit set, "80" gives the same precision without it.
    uint8_t* p = s;
    bool under = false;
    if (p + cs <= e && hvk_CtxCellIs(ctx, p, '_')) {
        under = true;
        p += cs;
    }
    // Six cells are the limit, so v stays far below the range of a long. Leading zeros are fine
    // ("000080" is 80), and an empty value or a lone underscore leaves v at 0 and is refused with
    // 1143.
    if (cellsOf(ctx, p, e) > 6) {
        optFail(st, HVK_RC_PRECISION, 1141, kText, s, e);
        return;
    }
    long v = 0;
    for (; p + cs <= e; p += cs) {
        int d = hvk_CtxCellDigit(ctx, p);
        if (d < 0) {
            optFail(st, HVK_RC_PRECISION, 1142, kText, s, e);
            return;
        }
        v = v * 10 + d;
    }
    if (v < 1 || v > 100) {
        optFail(st, HVK_RC_PRECISION, 1143, kText, s, e);
        return;
    }
    w.precision = static_cast<uint16_t>(v);
    if (under) w.search_flag |= 1u;
}

void caseOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    static const char kText[] = "Casesens error!";
    if (isBackref(el)) {
        optFail(st, HVK_RC_BACKREF_NAME, 1155, kText, s, e);
        return;
    }
    if (cellsOf(ctx, s, e) != 1) {
        optFail(st, HVK_RC_CASESENS, 1156, kText, s, e);
        return;
    }
    uint8_t c = cellAmong(ctx, s, "CN");
    if (!c) {
        optFail(st, HVK_RC_CASESENS, 1157, kText, s, e);
        return;
    }
    el->winfoX.wi.casesens = c;
}

uint8_t halfWidth(HvkParseCtx* ctx, const uint8_t* cell) {
    // The cell goes into a zeroed three-byte buffer before conversion, so the conversion does not
    // read beyond a narrower cell. A cell wider than three bytes would overrun the buffer.
    uint8_t copy[3] = {0, 0, 0};
    std::memcpy(copy, cell, static_cast<size_t>(hvk_CtxCellSize(ctx)));
    return hvk_CpCellToByte(&ctx->desc, copy);
}

bool cellsEqual(HvkParseCtx* ctx, const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, static_cast<size_t>(hvk_CtxCellSize(ctx))) == 0;
}

// The value starts after "<", so it must be exactly two different characters followed by ">".
// Equal ones are refused, since the two mask characters could then not be told apart.
void maskOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    static const char kText[] = "Mask char error!";
    int cs = hvk_CtxCellSize(ctx);
    if (isBackref(el)) {
        optFail(st, HVK_RC_BACKREF_NAME, 1158, kText, s, e);
        return;
    }
    if (cellsOf(ctx, s, e) != 3) {
        optFail(st, HVK_RC_MASK, 1159, kText, s, e);
        return;
    }
    if (!hvk_CtxCellIs(ctx, s + 2 * cs, '>')) {
        optFail(st, HVK_RC_MASK, 1160, kText, s, e);
        return;
    }
    if (cellsEqual(ctx, s, s + cs)) {
        optFail(st, HVK_RC_MASK, 1161, kText, s, e);
        return;
    }
    // Each mask character is kept twice, as a single byte in mask and as the original cell in
    // mask_cell, so both have to be changed together.
    HvkWordInfo& wi = el->winfoX;
    wi.wi.mask[0] = halfWidth(ctx, s);
    wi.wi.mask[1] = halfWidth(ctx, s + cs);
    std::memcpy(wi.mask_cell[0], s, static_cast<size_t>(cs));
    std::memcpy(wi.mask_cell[1], s + cs, static_cast<size_t>(cs));
}

void startOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    static const char kText[] = "Start option error!";
    if (isBackref(el)) {
        optFail(st, HVK_RC_BACKREF_NAME, 1162, kText, s, e);
        return;
    }
    if (cellsOf(ctx, s, e) != 1) {
        optFail(st, HVK_RC_START_OPTION, 1163, kText, s, e);
        return;
    }
    if (!hvk_CtxCellIs(ctx, s, 'S')) {
        optFail(st, HVK_RC_START_OPTION, 1164, kText, s, e);
        return;
    }
    // The tokenizer does not see "/" as an option on other code pages, but the parser table is
    // visible outside this file, so the code page is tested here again.
    el->winfoX.wi.start_option = startOptionCp(cpOf(ctx)) ? 'S' : 0;
}

void itemCaseOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    static const char kText[] = "Casesens error!";
    if (cellsOf(ctx, s, e) != 1) {
        optFail(st, HVK_RC_CASESENS, 1742, kText, s, e);
        return;
    }
    uint8_t c = cellAmong(ctx, s, "CN");
    if (!c) {
        optFail(st, HVK_RC_CASESENS, 1743, kText, s, e);
        return;
    }
    el->winfoX.item.char_casesens = c;
}

// Same value form as maskOption, but the sub-codes differ and only the single-byte characters are
// stored, because an item record has no place for cells.
void itemMaskOption(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st) {
    static const char kText[] = "Mask char error!";
    int cs = hvk_CtxCellSize(ctx);
    if (cellsOf(ctx, s, e) != 3) {
        optFail(st, HVK_RC_MASK, 1744, kText, s, e);
        return;
    }
    if (!hvk_CtxCellIs(ctx, s + 2 * cs, '>')) {
        optFail(st, HVK_RC_MASK, 1745, kText, s, e);
        return;
    }
    if (cellsEqual(ctx, s, s + cs)) {
        optFail(st, HVK_RC_MASK, 1746, kText, s, e);
        return;
    }
    el->winfoX.item.char_mask[0] = halfWidth(ctx, s);
    el->winfoX.item.char_mask[1] = halfWidth(ctx, s + cs);
}

}  // namespace

// Layout used by the callers: 0 and 1 are the group options "@" and "$"; 2 to 7 are the word
// options in the rank order of stopIndex; 8 and 9 are the item options "#" and "<". Callers
// compute 2 + rank or 8 + rank, so an entry cannot be moved without changing them.
const HvkOptionFn hvk_OptionParsers[10] = {
    atOption,   weightOption, precisionOption, atOption,       caseOption,
    maskOption, weightOption, startOption,     itemCaseOption, itemMaskOption,
};

// ---------------------------------------------------------------- item operands

void hvk_ItemNumRebind(HvkWordInfo* wi) {
    // The key pointers of a numeric operand point into buffers inside the same record. After a
    // record is copied or moved they still refer to the old place, so this must be called on the
    // new one. Other operand types are left untouched.
    if (wi->wi.type != 'F') return;
    wi->low_key = wi->low_buf;
    wi->high_key = wi->high_buf;
}

void hvk_ItemCharWordInfo(const HvkCpDesc& desc, const HvkItemCond* item, int32_t sub, HvkWordInfo* wi,
                          HvkStatus* st) {
    // All checks come before the first write, so a refused item leaves wi unchanged. The item may
    // itself be stored inside wi, as it is when called from hvk_NextQueryItemToken; for that
    // reason wi must not be cleared here. The word pointer is taken over without copying the text,
    // which therefore has to outlive the operand.
    if (!st) return;
    if (!item || !wi) {
        hvk_Fail(st, HVK_RC_PARAM, sub);
        return;
    }
    if (item->item_number < 1 || item->item_number > 254) {
        hvk_Fail(st, HVK_RC_ITEMNO, sub);
        return;
    }
    if (item->char_casesens != 'C' && item->char_casesens != 'N') {
        hvk_Fail(st, HVK_RC_CASESENS, sub);
        return;
    }
    if (item->char_precision < 1 || item->char_precision > 100) {
        hvk_Fail(st, HVK_RC_PRECISION, sub);
        return;
    }
    int cs = hvk_CharCellSize(&desc);
    HvkWordCond& w = wi->wi;
    w.type = 'E';
    w.wordp = item->char_ptr;
    w.wordlen = item->char_len;
    w.precision = item->char_precision;
    w.casesens = item->char_casesens;
    w.mask[0] = item->char_mask[0];
    w.mask[1] = item->char_mask[1];
    wi->match = hvk_NextTermCells;
    wi->flag = 0;
    hvk_ItemLowCell(cs, wi->item_low, item->item_number);
    hvk_ItemHighCell(cs, wi->item_high, item->item_number);
    wi->item_c1 = 1;
    wi->item_c130 = 130;
    wi->item_c254 = 254;
    wi->item_no = item->item_number;
    wi->test_mark = hvk_CellTestMark;
    wi->set_mark = hvk_CellSetMark;
}

namespace {
// Gives the bit pattern of the number with the highest byte first, whatever the byte order of the
// machine: 1.0 in IEEE format becomes 3F F0 followed by six zero bytes. The copy through memcpy
// avoids reading a double through an integer pointer.
void beBytes(double v, uint8_t out[8]) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(u & 0xFF);
        u >>= 8;
    }
}
}  // namespace

void hvk_ItemNumWordInfo(const HvkCpDesc& desc, const HvkItemCond* item, int32_t sub, HvkWordInfo* wi,
                         HvkStatus* st) {
    (void)desc;
    if (!st) return;
    if (!item || !wi) {
        hvk_Fail(st, HVK_RC_PARAM, sub);
        return;
    }
    if (item->item_number < 1) {
        hvk_Fail(st, HVK_RC_ITEMNO, sub);
        return;
    }
    auto bound = [](uint8_t b) { return b == 'I' || b == 'X'; };
    if (!bound(item->num_min_equal) || !bound(item->num_max_equal)) {
        hvk_Fail(st, HVK_RC_ITEM, sub);
        return;
    }
    wi->wi.type = 'F';
    uint8_t v[8];
    beBytes(item->num_min_value, v);
    wi->low_len = hvk_ItemKeyNum(v, item->item_number, 2, wi->low_buf);
    beBytes(item->num_max_value, v);
    wi->high_len = hvk_ItemKeyNum(v, item->item_number, 2, wi->high_buf);
    wi->low_equal = item->num_min_equal;
    wi->high_equal = item->num_max_equal;
    wi->item_no = item->item_number;
    wi->test_mark = hvk_CellTestMark;
    wi->set_mark = hvk_CellSetMark;
    // Must come after type is set to F, because the call does nothing for other types and the key
    // pointers would stay unset.
    hvk_ItemNumRebind(wi);
}

// ---------------------------------------------------------------- query tokens

namespace {

// The code and letter of a one-character operator token, or code 0.
int16_t operatorCode(HvkParseCtx* ctx, const uint8_t* c, uint8_t* letter) {
    return hvk_OperatorOfChar(cellAmong(ctx, c, kHvkOperatorChars), letter);
}

// Applies a window suffix cell to an operator; false (with the status set)
// for "P" after an operator other than AND and proximity.
bool windowSuffix(HvkParseCtx* ctx, const uint8_t* c, HvkPostfixElem* el, HvkStatus* st) {
    // Callers have already checked that the cell is S, F or P. P also changes the operator type to
    // HVK_TK_ANDP, which is why the type is tested first; a delimiter number stored earlier by
    // "*5P" remains in the element.
    uint8_t w = cellAmong(ctx, c, "SFP");
    if (w == 'P') {
        if (el->type != HVK_TK_AND && el->type != HVK_TK_PROX) return hvk_Fail(st, HVK_RC_SYNTAX, 1166);
        el->type = HVK_TK_ANDP;
    }
    el->window = w;
    return true;
}

// Word options "%", "@", "#", "<", "$", "/" after an operand, each at most
// once and in this order; returns the position after them.
uint8_t* wordOptions(HvkParseCtx* ctx, uint8_t* p, HvkPostfixElem* el, HvkStatus* st) {
    // In word%80@3#C the ranks 0, 1 and 2 follow each other and the values are 80, 3 and C. In the
    // wrong order, as in word@2%80, the "%" does not end the "@" value, so rangeOption receives
    // 2%80 and refuses it with 1148. Options must touch the operand; a blank ends them.
    int cs = hvk_CtxCellSize(ctx);
    int last = -1;
    while (p + cs <= ctx->end) {
        int k = stopIndex(ctx, p);
        if (k < 0 || k > 5 || k <= last) break;
        uint8_t* vs = p + cs;
        uint8_t* ve = valueEnd(ctx, vs, k);
        hvk_OptionParsers[2 + k](ctx, vs, ve, el, st);
        if (hvk_Failed(st)) return ve;
        last = k;
        p = ve;
    }
    return p;
}

// A quoted run from q (on the opening quote): the cells between the quotes
// with doubled quotes collapsed (the run's start moves one cell per pair).
// Returns false when no closing quote comes before the end.
bool quotedRun(HvkParseCtx* ctx, uint8_t* q, uint8_t* end, uint8_t quote, uint8_t** rs, uint8_t** re,
               uint8_t** after) {
    int cs = hvk_CtxCellSize(ctx);
    uint8_t* start = q + cs;
    uint8_t* p = start;
    while (p + cs <= end) {
        if (hvk_CtxCellIs(ctx, p, quote)) {
            if (p + 2 * cs <= end && hvk_CtxCellIs(ctx, p + cs, quote)) {
                // Shifts the part already read one cell to the right, over the first quote of the
                // pair, instead of pulling the rest to the left. For "a""b" cell 2 becomes a, and
                // the run from cell 2 to cell 5 reads a"b. Cells after the pair keep their index,
                // which rawSpan needs for names and values later in the query.
                std::memmove(start + cs, start, static_cast<size_t>(p - start));
                start += cs;
                p += 2 * cs;
                continue;
            }
            *rs = start;
            *re = p;
            *after = p + cs;
            return true;
        }
        p += cs;
    }
    return false;
}

}  // namespace

void hvk_NextQueryToken(HvkParseCtx* ctx, uint8_t* pos, HvkPostfixElem* el, uint8_t** next, HvkStatus* st) {
    // Wipes the element without releasing anything, so it must not own a list on entry. The tests
    // below run in a fixed order: phrase, back-reference, parentheses, whole-document mark,
    // operator, proximity, and a plain word for what is left.
    std::memset(el, 0, sizeof *el);
    el->itemNo = -1;
    int cs = hvk_CtxCellSize(ctx);
    int cp = cpOf(ctx);
    uint8_t* end = ctx->end;
    uint8_t* p = pos;
    while (p + cs <= end && isBlank(ctx, p)) p += cs;
    *next = p;
    if (p + cs > end) {
        el->type = HVK_TK_END;
        return;
    }

    // Phrase.
    uint8_t quote = hvk_QuoteChar(cp);
    if (hvk_CtxCellIs(ctx, p, quote)) {
        uint8_t *rs, *re, *after;
        // An empty phrase is refused in the same way as one without a closing quote.
        if (!quotedRun(ctx, p, end, quote, &rs, &re, &after) || re == rs) {
            hvk_Fail(st, HVK_RC_QUOTE, 1135);
            return;
        }
        el->type = HVK_TK_OPERAND;
        wordDefaults(el);
        el->winfoX.wi.type = 'W';
        el->winfoX.wi.wordp = reinterpret_cast<const char*>(rs);
        // The length counts bytes, not cells, so a phrase of three two-byte cells has length 6.
        // The same holds for plain words below.
        el->winfoX.wi.wordlen = static_cast<uint16_t>(re - rs);
        *next = wordOptions(ctx, after, el, st);
        return;
    }

    // Back-reference file name, taken from the unconverted text.
    if (hvk_CtxCellIs(ctx, p, HVK_BACKREF_QUOTE)) {
        uint8_t* q = p + cs;
        while (q + cs <= end && !hvk_CtxCellIs(ctx, q, HVK_BACKREF_QUOTE)) q += cs;
        if (q + cs > end || q == p + cs) {
            hvk_Fail(st, HVK_RC_BACKREF_NAME, 1136);
            return;
        }
        const char* name = nullptr;
        int32_t len = 0;
        // The limits apply to the raw bytes of the name, not to its cells, and hvk_BackrefNameOk
        // then refuses path separators. The operand points straight into the unconverted text.
        if (!rawSpan(ctx, p + cs, q, &name, &len) || len < 1 || len > 2047 || !hvk_BackrefNameOk(name, len)) {
            hvk_Fail(st, HVK_RC_BACKREF_NAME, 1138);
            return;
        }
        el->type = HVK_TK_OPERAND;
        wordDefaults(el);
        el->winfoX.wi.type = 'B';
        el->winfoX.wi.wordp = name;
        el->winfoX.wi.wordlen = static_cast<uint16_t>(len);
        *next = wordOptions(ctx, q + cs, el, st);
        return;
    }

    if (hvk_CtxCellIs(ctx, p, '(')) {
        hvk_SetOperator(el, HVK_TK_LPAREN, 0);
        *next = p + cs;
        return;
    }
    if (hvk_CtxCellIs(ctx, p, ')')) {
        hvk_SetOperator(el, HVK_TK_RPAREN, 0);
        uint8_t* q = p + cs;
        uint8_t at = hvk_GroupOptionChar(cp, 0), dollar = hvk_GroupOptionChar(cp, 1);
        // Value ends: "$" (index 0 here), blank, "(", ")".
        auto groupEnd = [&](uint8_t* v, int after) {
            // A "$" ends the "@" value, but with after set to 0 a second "$" stays inside the
            // weight value, where weightOption refuses it. In )@3$5 the values are 3 and 5.
            for (; v + cs <= end; v += cs) {
                int k = hvk_CtxCellIs(ctx, v, dollar) ? 0
                        : hvk_CtxCellIs(ctx, v, 0x20) ? 1
                        : hvk_CtxCellIs(ctx, v, '(')  ? 2
                        : hvk_CtxCellIs(ctx, v, ')')  ? 3
                                                      : -1;
                if (k > after) return v;
            }
            return end;
        };
        bool any = false;
        if (q + cs <= end && hvk_CtxCellIs(ctx, q, at)) {
            uint8_t* ve = groupEnd(q + cs, -1);
            hvk_OptionParsers[0](ctx, q + cs, ve, el, st);
            any = true;
            q = ve;
            if (hvk_Failed(st)) {
                *next = q;
                return;
            }
        }
        if (q + cs <= end && hvk_CtxCellIs(ctx, q, dollar)) {
            uint8_t* ve = groupEnd(q + cs, 0);
            hvk_OptionParsers[1](ctx, q + cs, ve, el, st);
            any = true;
            q = ve;
            if (hvk_Failed(st)) {
                *next = q;
                return;
            }
        }
        // A closing parenthesis becomes HVK_TK_GROUP only when at least one option follows
        // directly; otherwise it stays HVK_TK_RPAREN.
        if (any) el->type = HVK_TK_GROUP;
        *next = q;
        return;
    }

    // Plain token: up to the first stop character after its first cell.
    uint8_t* te = p + cs;
    while (te + cs <= end && stopIndex(ctx, te) < 0) te += cs;
    // The first cell was taken without a stop test, so n is at least 1 and the tokenizer moves on
    // even when a token begins with an option character such as "%".
    int32_t n = cellsOf(ctx, p, te);

    uint8_t wd = hvk_WholeDocChar(cp);
    if (hvk_CtxCellIs(ctx, p, wd) && (n == 1 || (n == 2 && cellAmong(ctx, p + cs, "SPF")))) {
        el->type = HVK_TK_OPERAND;
        wordDefaults(el);
        el->winfoX.wi.type = 'D';
        // One written token yields two: this call returns the operand, and the cell is replaced by
        // "#" so that the next call, starting at the same position, reads "#" together with a
        // window letter if there was one. Without the replacement the same operand would come back
        // again and again.
        hvk_CtxCharCell(ctx, '#', p);
        *next = p;
        return;
    }

    uint8_t letter = 0;
    int16_t code = operatorCode(ctx, p, &letter);
    // An operator character counts as one only when it stands alone, has a single window letter,
    // or is "*" with a delimiter number. With anything else behind it the token falls through to a
    // plain word, so *abc is a word that begins with a mask character.
    if (code) {
        if (n == 1) {
            hvk_SetOperator(el, code, letter);
            hvk_DefaultWindow(ctx->rank, el);
            *next = te;
            return;
        }
        if (n == 2 && cellAmong(ctx, p + cs, "SFP")) {
            hvk_SetOperator(el, code, letter);
            windowSuffix(ctx, p + cs, el, st);
            *next = te;
            return;
        }
        if (code == HVK_TK_AND) {
            // "*" with one to three digits 0..32 and an optional suffix.
            uint8_t* q = p + cs;
            int nd = 0, v = 0;
            // Up to four digits are read although three are allowed, so that a fourth one shows up
            // in nd and rules proximity out. Then *5S is proximity 5 with window S, while *99 and
            // *0123 are not errors but plain words.
            while (q + cs <= te && nd < 4) {
                int d = hvk_CtxCellDigit(ctx, q);
                if (d < 0) break;
                v = v * 10 + d;
                ++nd;
                q += cs;
            }
            int32_t rest = cellsOf(ctx, q, te);
            if (nd >= 1 && nd <= 3 && v <= HVK_QUERY_DLMNO_MAX &&
                (rest == 0 || (rest == 1 && cellAmong(ctx, q, "SPF")))) {
                hvk_SetOperator(el, HVK_TK_PROX, 'D');
                el->Operator.op_dlmno = static_cast<uint16_t>(v);
                if (rest == 1)
                    windowSuffix(ctx, q, el, st);
                else
                    hvk_DefaultWindow(ctx->rank, el);
                *next = te;
                return;
            }
        }
    }

    el->type = HVK_TK_OPERAND;
    wordDefaults(el);
    el->winfoX.wi.type = 'W';
    el->winfoX.wi.wordp = reinterpret_cast<const char*>(p);
    el->winfoX.wi.wordlen = static_cast<uint16_t>(te - p);
    *next = wordOptions(ctx, te, el, st);
}

// ---------------------------------------------------------------- item terms

namespace {

// A decimal number of at most 31 characters: optional sign, digits with at
// most one point, optional exponent; read without regard to the locale.
bool readNumber(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, double* out) {
    // The text is limited to 31 characters, which leaves room for the terminator in buf. The form
    // is checked by hand first, so that ".5" and "5." pass while "1.2.3", "-" and "1e" are
    // refused.
    int cs = hvk_CtxCellSize(ctx);
    char buf[32];
    int n = cellsOf(ctx, s, e);
    if (n < 1 || n > 31) return false;
    int k = 0;
    for (uint8_t* p = s; p < e; p += cs) {
        uint8_t c = cellAmong(ctx, p, "0123456789.+-Ee");
        if (!c) return false;
        buf[k++] = static_cast<char>(c);
    }
    buf[k] = 0;
    int i = 0, digits = 0, points = 0;
    if (buf[i] == '+' || buf[i] == '-') ++i;
    for (; i < k && ((buf[i] >= '0' && buf[i] <= '9') || buf[i] == '.'); ++i) {
        if (buf[i] == '.')
            ++points;
        else
            ++digits;
    }
    if (digits == 0 || points > 1) return false;
    if (i < k && (buf[i] == 'E' || buf[i] == 'e')) {
        ++i;
        if (i < k && (buf[i] == '+' || buf[i] == '-')) ++i;
        int ed = 0;
        for (; i < k && buf[i] >= '0' && buf[i] <= '9'; ++i) ++ed;
        if (ed == 0) return false;
    }
    if (i != k) return false;
    // std::from_chars does not accept a leading plus sign, so it is skipped; a minus sign is
    // passed on.
    const char* first = buf[0] == '+' ? buf + 1 : buf;
    double v = 0;
    auto r = std::from_chars(first, buf + k, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != buf + k) {
        // Out of range: keep the sign, saturate to the largest finite value.
        if (r.ec != std::errc::result_out_of_range) return false;
        bool neg = buf[0] == '-';
        // Telling overflow from underflow by the sign of the exponent is enough, because 31
        // characters are too few to leave the range of a double without an exponent. So 1e400
        // becomes the largest finite value, -1e400 its negative, and 1e-400 becomes 0.
        bool tiny = false;
        // An exponent below the range gives zero.
        for (int j = 0; j < k; ++j)
            if ((buf[j] == 'E' || buf[j] == 'e') && j + 1 < k && buf[j + 1] == '-') tiny = true;
        v = tiny ? 0.0 : (neg ? -1.7976931348623157e308 : 1.7976931348623157e308);
    }
    *out = v;
    return true;
}

// End of a run of number characters (or a lone "*").
uint8_t* numberRunEnd(HvkParseCtx* ctx, uint8_t* p, uint8_t* e) {
    int cs = hvk_CtxCellSize(ctx);
    while (p + cs <= e && cellAmong(ctx, p, "0123456789.+-Ee*")) p += cs;
    return p;
}

// A plain number sets both bounds to the same value, both inclusive. A bracketed pair sets them
// separately, with "*" for an open end: (10,*] gives an exclusive minimum of 10 and the largest
// finite double as inclusive maximum. Blanks are not accepted inside. A failure may leave the item
// partly filled, so the caller tests the status first.
void numericValue(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkItemCond* item, HvkStatus* st) {
    int cs = hvk_CtxCellSize(ctx);
    constexpr double kMax = 1.7976931348623157e308;
    if (s + cs > e) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1731);
        return;
    }
    uint8_t open = cellAmong(ctx, s, "[(");
    if (!open) {
        uint8_t* re = numberRunEnd(ctx, s, e);
        double v = 0;
        if (re == s || !readNumber(ctx, s, re, &v)) {
            hvk_Fail(st, HVK_RC_SYNTAX, 1732);
            return;
        }
        if (re < e) {
            hvk_Fail(st, HVK_RC_SYNTAX, 1741);
            return;
        }
        item->num_min_value = item->num_max_value = v;
        item->num_min_equal = item->num_max_equal = 'I';
        return;
    }
    item->num_min_equal = open == '[' ? 'I' : 'X';
    uint8_t* p = s + cs;
    if (p + cs > e) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1733);
        return;
    }
    uint8_t* me = numberRunEnd(ctx, p, e);
    // Only a lone "*" is an open end. The run also takes in a "*" after digits, so 12* arrives as
    // one piece and readNumber refuses it.
    if (me == p + cs && hvk_CtxCellIs(ctx, p, '*')) {
        item->num_min_value = -kMax;
    } else if (me == p || !readNumber(ctx, p, me, &item->num_min_value)) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1734);
        return;
    }
    p = me;
    if (p + cs > e) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1735);
        return;
    }
    if (!hvk_CtxCellIs(ctx, p, ',')) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1734);
        return;
    }
    p += cs;
    if (p + cs > e) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1739);
        return;
    }
    uint8_t* xe = numberRunEnd(ctx, p, e);
    if (xe == p + cs && hvk_CtxCellIs(ctx, p, '*')) {
        item->num_max_value = kMax;
    } else if (xe == p || !readNumber(ctx, p, xe, &item->num_max_value)) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1738);
        return;
    }
    p = xe;
    if (p + cs > e) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1739);
        return;
    }
    uint8_t close = cellAmong(ctx, p, "])");
    if (!close) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1740);
        return;
    }
    item->num_max_equal = close == ']' ? 'I' : 'X';
    // Anything after the closing bracket is refused, and this is the last check, so reaching the
    // end without it means success.
    if (p + cs < e) hvk_Fail(st, HVK_RC_SYNTAX, 1741);
}

}  // namespace

void hvk_NextQueryItemToken(HvkParseCtx* ctx, uint8_t* pos, HvkPostfixElem* el, uint8_t** next,
                            HvkStatus* st) {
    // A token that does not start with a backquote goes on to hvk_NextQueryToken. Otherwise the
    // term between the backquotes is found first and then read as T or N, a number, "=" and a
    // value. `T5=abc#C` gives character item 5 with the value abc and case setting C.
    int cs = hvk_CtxCellSize(ctx);
    int cp = cpOf(ctx);
    uint8_t* end = ctx->end;
    uint8_t* p = pos;
    while (p + cs <= end && isBlank(ctx, p)) p += cs;
    if (p + cs > end || !hvk_CtxCellIs(ctx, p, '`')) {
        hvk_NextQueryToken(ctx, p, el, next, st);
        return;
    }
    std::memset(el, 0, sizeof *el);
    el->itemNo = -1;
    *next = p;
    uint8_t quote = hvk_QuoteChar(cp);
    // The term runs to the next backquote outside quotes.
    uint8_t* q = p + cs;
    // Backquotes inside a quoted value do not end the term. A doubled quote inside quotes stands
    // for a quote character and leaves the state unchanged, while a single one switches it.
    bool inQuote = false;
    for (; q + cs <= end; q += cs) {
        if (hvk_CtxCellIs(ctx, q, quote)) {
            if (inQuote && q + 2 * cs <= end && hvk_CtxCellIs(ctx, q + cs, quote)) {
                q += cs;
                continue;
            }
            inQuote = !inQuote;
            continue;
        }
        if (!inQuote && hvk_CtxCellIs(ctx, q, '`')) break;
    }
    if (inQuote) {
        hvk_Fail(st, HVK_RC_QUOTE, 1722);
        return;
    }
    if (q + cs > end || q == p + cs) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1723);
        return;
    }
    uint8_t* ts = p + cs;
    uint8_t* te = q;
    *next = q + cs;

    HvkItemCond& item = el->winfoX.item;
    uint8_t kind = cellAmong(ctx, ts, "TN");
    if (!kind) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1724);
        return;
    }
    item.item_type = kind == 'T' ? 'C' : 'N';
    uint8_t* v = ts + cs;
    long long no = 0;
    int nd = 0;
    // Reading stops after 15 digits; a sixteenth is then found where "=" is expected and gives
    // 1727.
    while (v + cs <= te && nd < 15) {
        int d = hvk_CtxCellDigit(ctx, v);
        if (d < 0) break;
        no = no * 10 + d;
        ++nd;
        v += cs;
    }
    if (nd == 0) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1725);
        return;
    }
    if (v + cs > te) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1726);
        return;
    }
    if (!hvk_CtxCellIs(ctx, v, '=')) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1727);
        return;
    }
    v += cs;
    // Capped before the cast so that a large number cannot wrap around to a small valid one: 65541
    // would otherwise become item 5. For character items hvk_ItemCharWordInfo then refuses the
    // capped number, since it allows 254 at most.
    item.item_number = static_cast<int16_t>(no > 32767 ? 32767 : no);

    if (item.item_type == 'N') {
        numericValue(ctx, v, te, &item, st);
        if (hvk_Failed(st)) return;
        el->type = HVK_TK_OPERAND;
        el->winfoX.cond_index = -1;
        // The item passed in is part of the record being filled, so the word information and its
        // source stay together in the element.
        hvk_ItemNumWordInfo(ctx->desc, &item, 0, &el->winfoX, st);
        return;
    }

    // Character item: quoted value or a value up to "#", "<", "$", "/", blank.
    uint8_t optHash = hvk_ItemOptionChar(cp, 0), optLt = hvk_ItemOptionChar(cp, 1);
    uint8_t dollar = hvk_WordOptionChar(cp, 4), slash = hvk_WordOptionChar(cp, 5);
    // Ranks for item terms: 0 and 1 are the two options, 2 to 4 only end a value. In contrast to
    // stopIndex, "/" stops here on each code page.
    auto itemStop = [&](const uint8_t* c) {
        if (hvk_CtxCellIs(ctx, c, optHash)) return 0;
        if (hvk_CtxCellIs(ctx, c, optLt)) return 1;
        if (hvk_CtxCellIs(ctx, c, dollar)) return 2;
        if (hvk_CtxCellIs(ctx, c, slash)) return 3;
        if (hvk_CtxCellIs(ctx, c, 0x20)) return 4;
        return -1;
    };
    uint8_t* ve;
    uint8_t* after;
    if (v + cs <= te && hvk_CtxCellIs(ctx, v, quote)) {
        // Find the closing quote without collapsing: the value keeps its quotes
        // and is read from the unconverted text.
        uint8_t* z = v + cs;
        bool closed = false;
        for (; z + cs <= te; z += cs) {
            if (hvk_CtxCellIs(ctx, z, quote)) {
                if (z + 2 * cs <= te && hvk_CtxCellIs(ctx, z + cs, quote)) {
                    z += cs;
                    continue;
                }
                closed = true;
                break;
            }
        }
        // A value with nothing between its quotes is refused like an unclosed one. At this point z
        // stands on the closing quote, so ve below takes in both quotes.
        if (!closed || z == v + cs) {
            hvk_Fail(st, HVK_RC_QUOTE, 1729);
            return;
        }
        ve = z + cs;
        after = ve;
    } else {
        ve = v;
        while (ve + cs <= te && itemStop(ve) < 0) ve += cs;
        if (ve == v) {
            hvk_Fail(st, HVK_RC_SYNTAX, 1728);
            return;
        }
        after = ve;
    }
    const char* raw = nullptr;
    int32_t rawLen = 0;
    // The limit of 128 counts raw bytes and includes the quotes of a quoted value.
    if (!rawSpan(ctx, v, ve, &raw, &rawLen) || rawLen < 1 || rawLen > 128) {
        hvk_Fail(st, HVK_RC_SYNTAX, 1730);
        return;
    }
    item.char_ptr = raw;
    item.char_len = static_cast<uint16_t>(rawLen);
    // These defaults must be in place before the option loop, which changes only the case setting
    // and the mask characters; precision has no option in an item term.
    item.char_precision = 100;
    item.char_casesens = 'N';
    item.char_mask[0] = '*';
    item.char_mask[1] = '?';
    int last = -1;
    uint8_t* o = after;
    while (o + cs <= te) {
        int k = itemStop(o);
        // "$", "/" and blank have ranks above 1, so they leave the loop, and the check after it
        // refuses the term with 1741. The same happens to any other character that directly
        // follows a closing quote.
        if (k < 0 || k > 1 || k <= last) break;
        uint8_t* vs = o + cs;
        uint8_t* oe = vs;
        while (oe + cs <= te && itemStop(oe) <= k) oe += cs;
        hvk_OptionParsers[8 + k](ctx, vs, oe, el, st);
        if (hvk_Failed(st)) return;
        last = k;
        o = oe;
    }
    if (o + cs <= te) {
        // Anything the term grammar does not know is refused, not ignored.
        hvk_Fail(st, HVK_RC_SYNTAX, 1741);
        return;
    }
    el->type = HVK_TK_OPERAND;
    el->winfoX.cond_index = -1;
    hvk_ItemCharWordInfo(ctx->desc, &item, 0, &el->winfoX, st);
}
