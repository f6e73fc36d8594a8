// The search-condition compiler: order-string tokens, the operator-precedence
// parser, the optimiser, its trace and the evaluation form.
#include "hvkhcomm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hvkarena.h"
#include "hvkstatus.h"
#include "hvktrace.h"

// Compiles a search condition in stages that hand one postfix array along. A token function feeds
// hvk_ParseCondition, which uses two 13 by 13 tables and an operator stack to emit postfix
// elements; hvk_OptimizePostfix then folds nested equal operators in place, and hvk_BuildCondNodes
// copies the outcome into one block of nodes and words. The stages must run in that order, because
// each relies on the operand counts the stage before it left. Elements are copied by value between
// token, stack and output, so an owned range list belongs to the latest copy. Failures go into the
// shared status, usually with a distinct number.
#define LOC HVK_LOC("hvkhcomm.cpp")

// ---------------------------------------------------------------- context

void hvk_ParseCtxInit(HvkParseCtx* ctx, const HvkCpDesc& desc, uint8_t* start, uint8_t* end, const char* raw,
                      int32_t rawLen, const HvkRankInfo* rank, HvkCondBuffers* reg) {
    ctx->desc = desc;
    ctx->start = start;
    ctx->end = end;
    ctx->raw = raw;
    ctx->rawLen = rawLen;
    ctx->rank = rank;
    ctx->reg = reg;
    // A cellLen of 0 means "not converted yet", so clearing it empties the cell cache. This has to
    // happen whenever desc changes, as cached cells belong to one code page.
    std::memset(ctx->cellLen, 0, sizeof ctx->cellLen);
}

int hvk_CtxCellSize(const HvkParseCtx* ctx) { return hvk_CharCellSize(&ctx->desc); }

namespace {
// Cell of ch through the code page's own conversion, cached per context.
int ctxCell(HvkParseCtx* ctx, uint8_t ch) {
    // Cached lengths: 0 is not converted yet, -1 means the character has no full cell in this code
    // page, and a positive value is the number of bytes to compare.
    if (ctx->cellLen[ch] == 0) {
        uint8_t out[6] = {0, 0, 0, 0, 0, 0};
        int32_t len = 6;
        uint8_t shift = 0;
        hvk_CpToCells(&ctx->desc, &ch, &ch + 1, nullptr, 0, out, &len, nullptr, nullptr, &shift);
        int cs = hvk_CtxCellSize(ctx);
        // An output shorter than one cell counts as failure and is cached as -1, so the conversion
        // is not tried again for that character.
        if (len < cs) {
            ctx->cellLen[ch] = -1;
        } else {
            int n = cs;
            // ASCII symbols in three-byte cells compare without their class byte.
            if (n == 3 && out[0] == '!' && out[2] == HVK_CLS_SYMBOL) n = 2;
            // All three bytes are kept even when only two are compared, since hvk_CtxCharCell
            // writes out the full cell.
            std::memcpy(ctx->cell[ch], out, 3);
            ctx->cellLen[ch] = static_cast<int8_t>(n);
        }
    }
    return ctx->cellLen[ch];
}
}  // namespace

// A character without a cell never matches, whatever the cell holds. In three-byte code pages an
// ASCII symbol matches on two bytes, so cells that differ only in the class byte are equal here.
bool hvk_CtxCellIs(HvkParseCtx* ctx, const uint8_t* cell, uint8_t ch) {
    int n = ctxCell(ctx, ch);
    return n > 0 && std::memcmp(cell, ctx->cell[ch], static_cast<size_t>(n)) == 0;
}

// Tries the ten digit cells in turn instead of doing arithmetic on the cell, so it needs no
// assumption about how the code page orders digits. Returns -1 for anything else.
int hvk_CtxCellDigit(HvkParseCtx* ctx, const uint8_t* cell) {
    for (uint8_t c = '0'; c <= '9'; ++c)
        if (hvk_CtxCellIs(ctx, cell, c)) return c - '0';
    return -1;
}

void hvk_CtxCharCell(HvkParseCtx* ctx, uint8_t ch, uint8_t* dest) {
    int cs = hvk_CtxCellSize(ctx);
    if (ctxCell(ctx, ch) < 0) {
        // A character that cannot be converted yields a cell of zero bytes, so dest is written in
        // either case and must have room for one whole cell.
        std::memset(dest, 0, static_cast<size_t>(cs));
        return;
    }
    std::memcpy(dest, ctx->cell[ch], static_cast<size_t>(cs));
}

// ---------------------------------------------------------------- registry

namespace {
// Appends p, growing the array eight slots at a time. On false nothing was stored and the old
// array is still valid, so the caller keeps ownership of p.
bool registerIn(HvkBufferList* l, void* p) {
    if (l->count == l->capacity) {
        uint16_t cap = static_cast<uint16_t>(l->capacity + 8);
        // The capacity is 16 bits wide: at 65528 slots, adding 8 wraps to 0, which this test turns
        // into a refusal.
        if (cap < l->capacity) return false;
        void** np = static_cast<void**>(hvk_SearchRealloc(l->ptrs, cap * sizeof(void*)));
        if (!np) return false;
        l->ptrs = np;
        l->capacity = cap;
    }
    l->ptrs[l->count++] = p;
    return true;
}
// Frees each registered pointer and then the array. A pointer must therefore be registered only
// once. The list is reset afterwards, so releasing it again finds nothing to free.
void releaseList(HvkBufferList* l) {
    for (uint16_t i = 0; i < l->count; ++i) hvk_SearchFree(l->ptrs[i]);
    hvk_SearchFree(l->ptrs);
    *l = HvkBufferList{};
}
}  // namespace

// Ownership of the list passes to the registry only when this returns true. A null registry gives
// false, and the caller still has to free the list.
bool hvk_RegisterFieldRange(HvkCondBuffers* reg, void* list) { return reg && registerIn(&reg->range, list); }
bool hvk_RegisterFieldWeight(HvkCondBuffers* reg, void* list) {
    return reg && registerIn(&reg->weight, list);
}

void hvk_ReleaseCondBuffers(HvkCondBuffers* reg) {
    if (!reg) return;
    releaseList(&reg->range);
    releaseList(&reg->weight);
}

// ---------------------------------------------------------------- order strings

void hvk_DefaultWindow(const HvkRankInfo* rank, HvkPostfixElem* el) {
    // Without rank information, or with a zero option, the element keeps the window it already
    // has.
    if (!rank || rank->howto_operate == 0) return;
    uint8_t w = rank->howto_operate;
    if (w == 'P') {
        // Only AND and proximity have a 'P' form. Their Operator.op letter stays 'A' or 'D', which
        // is how hvk_ParseCondition later tells them apart; other operators fall back to window
        // 'F'.
        if (el->type == HVK_TK_AND || el->type == HVK_TK_PROX) {
            el->type = HVK_TK_ANDP;
            el->window = 'P';
        } else {
            el->window = 'F';
        }
        return;
    }
    el->window = w;
}

namespace {
struct OperatorChar {
    uint8_t c;
    int16_t code;
    uint8_t letter;
};
constexpr OperatorChar kOperators[] = {
    {'*', HVK_TK_AND, 'A'}, {'+', HVK_TK_OR, 'O'}, {'-', HVK_TK_NOT, 'N'}, {'#', HVK_TK_SNOT, 'N'}};
// Ties the table to the shared operator string (less its terminator), so adding a character to one
// without the other stops the build.
static_assert(sizeof kOperators / sizeof kOperators[0] == sizeof kHvkOperatorChars - 1);

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
}  // namespace

// Returns 0 and leaves *letter untouched when c is no operator. '-' and '#' share the letter 'N'
// and differ only in their code.
int16_t hvk_OperatorOfChar(uint8_t c, uint8_t* letter) {
    for (const OperatorChar& o : kOperators) {
        if (o.c != c) continue;
        *letter = o.letter;
        return o.code;
    }
    return 0;
}

// Leaves window and op_dlmno alone. The item number -1 keeps an operator from looking like a
// reference to the first word, which is item 0.
void hvk_SetOperator(HvkPostfixElem* el, int16_t code, uint8_t letter) {
    el->type = code;
    el->Operator.op = letter;
    el->itemNo = -1;
}

// Reads one token at pos and sets *next to where the following call must start. The element is
// cleared first, which later byte comparisons of Operator depend on. As an example, "*12S" gives a
// proximity operator with letter 'D', distance 12 and window 'S', while "* 12" gives a plain AND
// followed by operand 11.
void hvk_NextOrderToken(HvkParseCtx* ctx, uint8_t* pos, HvkPostfixElem* el, uint8_t** next, HvkStatus* st) {
    std::memset(el, 0, sizeof *el);
    uint8_t* p = pos;
    uint8_t* end = ctx->end;
    while (p < end && *p < '!') ++p;
    if (p >= end || *p == 0) {
        el->type = HVK_TK_END;
        el->itemNo = -1;
        *next = p;
        return;
    }
    uint8_t c = *p;
    uint8_t letter = 0;
    const int16_t code = hvk_OperatorOfChar(c, &letter);
    const bool isOp = code != 0 || c == '(' || c == ')';
    if (code != 0)
        hvk_SetOperator(el, code, letter);
    else if (isOp)
        hvk_SetOperator(el, c == '(' ? HVK_TK_LPAREN : HVK_TK_RPAREN, 0);
    if (isOp) {
        ++p;
        // The digits must follow the '*' directly; after a blank they are read as a word number.
        if (c == '*' && p < end && isDigit(*p)) {
            // Proximity; a value that does not fit the 16-bit distance is refused
            // rather than wrapped.
            long v = 0;
            bool over = false;
            while (p < end && isDigit(*p)) {
                v = v * 10 + (*p - '0');
                // The value is held one above the limit while the remaining digits are consumed.
                // It cannot overflow, and *next lands behind the whole number.
                if (v > HVK_ORDER_DLMNO_MAX) over = true, v = HVK_ORDER_DLMNO_MAX + 1;
                ++p;
            }
            if (over) {
                *next = p;
                hvk_Fail(st, HVK_RC_SYNTAX, 1165);
                return;
            }
            hvk_SetOperator(el, HVK_TK_PROX, 'D');
            el->Operator.op_dlmno = static_cast<uint16_t>(v);
        }
        if (p < end && (*p == 'S' || *p == 'F')) {
            el->window = *p++;
        } else if (p < end && *p == 'P') {
            ++p;
            // 'P' is accepted only behind AND or proximity. The type changes to ANDP but the
            // letter and distance remain, so "*5P" still carries 'D' and 5.
            if (el->type != HVK_TK_AND && el->type != HVK_TK_PROX) {
                *next = p;
                hvk_Fail(st, HVK_RC_SYNTAX, 1167);
                return;
            }
            el->type = HVK_TK_ANDP;
            // No window letter was written, so the ranking default applies. Parentheses are left
            // without a window.
            el->window = 'P';
        } else if (el->type != HVK_TK_LPAREN && el->type != HVK_TK_RPAREN) {
            hvk_DefaultWindow(ctx->rank, el);
        }
        *next = p;
        return;
    }
    // The text is changed in place, so the buffer must be writable. "!3" yields the all-documents
    // operand, then '#' and then word 3. That operand's itemNo stays 0, so whole_doc has to be
    // tested before itemNo.
    if (c == '!') {
        // All documents; the "#" left in its place reads as a special NOT next.
        el->type = HVK_TK_OPERAND;
        el->whole_doc = 'Y';
        *p = '#';
        *next = p;
        return;
    }
    if (isDigit(c)) {
        long v = 0;
        while (p < end && isDigit(*p)) {
            if (v <= 0x7fffffffL / 10)
                v = v * 10 + (*p - '0');
            else
                v = 0x7fffffffL;
            ++p;
        }
        el->type = HVK_TK_OPERAND;
        // Words count from 1 in the text and from 0 in itemNo: "3" becomes 2.
        el->itemNo = static_cast<int32_t>(v - 1);
        *next = p;
        return;
    }
    *next = p;
    hvk_Fail(st, HVK_RC_SYNTAX, 1165);
}

// ---------------------------------------------------------------- parser

namespace {
// Which token may follow which: the row is the previous type, the column the current one, 0 allows
// and -1 refuses. Rows 1 to 6 and 11 take only types 7 and 9 next. Rows 8, 9 and 12 take exactly
// the types those rows refuse, apart from type 0, and row 10 takes nothing.
constexpr int8_t kFollow[13][13] = {
    {-1, -1, -1, -1, -1, -1, -1, 0, -1, 0, 0, -1, -1},     // 0
    {-1, -1, -1, -1, -1, -1, -1, 0, -1, 0, -1, -1, -1},    // 1
    {-1, -1, -1, -1, -1, -1, -1, 0, -1, 0, -1, -1, -1},    // 2
    {-1, -1, -1, -1, -1, -1, -1, 0, -1, 0, -1, -1, -1},    // 3
    {-1, -1, -1, -1, -1, -1, -1, 0, -1, 0, -1, -1, -1},    // 4
    {-1, -1, -1, -1, -1, -1, -1, 0, -1, 0, -1, -1, -1},    // 5
    {-1, -1, -1, -1, -1, -1, -1, 0, -1, 0, -1, -1, -1},    // 6
    {-1, -1, -1, -1, -1, -1, -1, 0, 0, 0, -1, -1, 0},      // 7
    {-1, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0},            // 8
    {-1, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0},            // 9
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},  // 10
    {-1, -1, -1, -1, -1, -1, -1, 0, -1, 0, -1, -1, -1},    // 11
    {-1, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0},            // 12
};

// Stack top \ current: below 0 push, 0 match, above 0 pop (-9: refused
// earlier, taken as -1).
constexpr int8_t kPrec[13][13] = {
    {-9, -1, -1, -1, -1, -1, -1, -1, -9, -1, 0, -1, -9},   // 0
    {-9, 1, -1, -1, -1, -1, -1, -1, 1, -1, 1, -1, 1},      // 1
    {-9, 1, 1, 1, 1, 1, -1, -1, 1, -1, 1, -1, 1},          // 2
    {-9, 1, 1, 1, 1, 1, -1, -1, 1, -1, 1, -1, 1},          // 3
    {-9, 1, 1, 1, 1, 1, -1, -1, 1, -1, 1, -1, 1},          // 4
    {-9, 1, 1, 1, 1, 1, -1, -1, 1, -1, 1, -1, 1},          // 5
    {-9, 1, 1, 1, 1, 1, 1, -1, 1, -1, 1, 1, 1},            // 6
    {-9, -1, -1, -1, -1, -1, -1, -1, 0, -1, 1, -1, 0},     // 7
    {-9, 1, 1, 1, 1, 1, 1, -9, 1, -9, 1, 1, 1},            // 8
    {-9, 1, 1, 1, 1, 1, 1, -9, 1, -9, 1, 1, 1},            // 9
    {-9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9},  // 10
    {-9, 1, 1, 1, 1, 1, -1, -1, 1, -1, 1, 1, 1},           // 11
    {-9, 1, 1, 1, 1, 1, 1, -9, 1, -9, 1, 1, 1},            // 12
};

// Tells which types reach the postfix array. Types 0, 7, 8 and 10 only steer the parser and are
// dropped when popped or matched.
bool isOutput(int code) {
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 9:
        case 11:
        case 12:
            return true;
        default:
            return false;
    }
}

// A group's range option owns its list as a word's does.
void freeOwnedRanges(HvkPostfixElem* e) {
    // The list is freed only if this element owns it and it has entries. Flag and pointer are then
    // cleared, so a second call on the same element does nothing, but another copy of the element
    // would still hold the old pointer.
    if (e->owns_ranges && static_cast<int32_t>(e->winfoX.wi.rangenum) > 0) {
        hvk_SearchFree(e->winfoX.wi.range);
    }
    e->owns_ranges = 0;
    e->winfoX.wi.range = nullptr;
}
}  // namespace

// Makes room for need elements. On failure *arr and *cap are unchanged and the old block can still
// be used and freed; on success the array may have moved, so older element pointers are invalid.
// From empty the sizes run 2, 4, 8; a request for 164 with room for 100 gives 200.
bool hvk_PostfixReserve(HvkPostfixElem** arr, int32_t* cap, int32_t need) {
    if (need <= *cap) return true;
    // Geometric growth: a long condition is copied a bounded number of times,
    // and a condition of a few words takes a small block.
    int32_t nc = *cap < 2 ? 2 : (*cap > INT32_MAX / 2 ? INT32_MAX : *cap * 2);
    if (nc < need) nc = need;
    auto* np = static_cast<HvkPostfixElem*>(
        hvk_SearchRealloc(*arr, static_cast<size_t>(nc) * sizeof(HvkPostfixElem)));
    if (!np) return false;
    *arr = np;
    *cap = nc;
    return true;
}

// gcc 12 at -O2 takes the operator stack, grown through a pointer the push
// captures, for a pointer used after its realloc (it is not: the push
// stores the grown block back before anything reads it).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
// Operator-precedence parse of the tokens fn delivers. "1*2*3" becomes 1 2 * 3 *, because an
// operator on the stack gives way to an equal one. *postfix and *count are also set after a failed
// parse, with the elements emitted so far, so the caller has to pass them to hvk_FreePostfix in
// that case too.
void hvk_ParseCondition(HvkParseCtx* ctx, HvkTokenFn fn, HvkPostfixElem** postfix, int32_t* count,
                        HvkStatus* st) {
    if (!st) return;
    if (!ctx || !fn || !postfix || !count) {
        hvk_Fail(st, HVK_RC_PARAM, 1128);
        return;
    }
    *postfix = nullptr;
    *count = 0;
    int32_t stackCap = 100;
    auto* stack = static_cast<HvkPostfixElem*>(hvk_SearchAlloc(stackCap * sizeof(HvkPostfixElem)));
    if (!stack) {
        hvk_Fail(st, HVK_RC_MEMORY, 1128);
        return;
    }
    int32_t top = 0;  // index of the top element
    // The start element lies at the bottom of the stack, so each token has something to be
    // compared with. The end token matches and removes it, which leaves top at -1 after a complete
    // parse.
    std::memset(&stack[0], 0, sizeof stack[0]);
    stack[0].type = HVK_TK_START;
    stack[0].itemNo = -1;

    HvkPostfixElem* out = nullptr;
    int32_t outCap = 0, outN = 0;
    int prev = HVK_TK_START;
    int depth = 0;
    uint8_t* pos = ctx->start;
    HvkPostfixElem tok;
    bool ok = true;

    auto emit = [&](const HvkPostfixElem& e) -> bool {
        if (!hvk_PostfixReserve(&out, &outCap, outN + 1)) return hvk_Fail(st, HVK_RC_MEMORY, 1131);
        out[outN++] = e;
        return true;
    };
    // After a successful push the stack copy owns the token's range list. After a failed one the
    // token still does.
    auto push = [&](const HvkPostfixElem& e) -> bool {
        if (top + 1 >= stackCap && !hvk_PostfixReserve(&stack, &stackCap, stackCap + 64))
            return hvk_Fail(st, HVK_RC_MEMORY, 1132);
        stack[++top] = e;
        return true;
    };

    for (;;) {
        uint8_t* next = pos;
        fn(ctx, pos, &tok, &next, st);
        if (hvk_Failed(st)) {
            // An operand token may already own a range list.
            freeOwnedRanges(&tok);
            ok = false;
            break;
        }
        pos = next;
        int cur = tok.type;
        // The type indexes both tables below, so it must lie in 0 to 12 before they are read.
        if (cur < 0 || cur > 12) {
            hvk_Fail(st, HVK_RC_UNEXPECTED, 1130);
            ok = false;
            break;
        }
        if (cur == HVK_TK_LPAREN) ++depth;
        // A GROUP token closes a parenthesis just as RPAREN does, but carries options that apply
        // to what is inside.
        if (cur == HVK_TK_RPAREN || cur == HVK_TK_GROUP) --depth;
        // Operators start out binary and GROUP unary; the optimiser raises the counts when it
        // folds. Operands get 2 as well, which later stages do not read because they branch on the
        // type first.
        tok.opnd_count = static_cast<int16_t>(cur == HVK_TK_GROUP ? 1 : 2);
        // A closing parenthesis came before its opening one, as in "1)". Waiting for the end would
        // not do, since a later "(" could bring the count back to 0.
        if (depth < 0) {
            freeOwnedRanges(&tok);
            hvk_Fail(st, HVK_RC_PAREN, 1129);
            ok = false;
            break;
        }
        if (kFollow[prev][cur] == -1) {
            freeOwnedRanges(&tok);
            hvk_Fail(st, HVK_RC_SEQUENCE, 1130);
            ok = false;
            break;
        }
        bool stop = false;
        // Compares the token with the stack top until it is pushed or matched. Each pop exposes a
        // new top, so one token can send several operators to the output.
        for (;;) {
            if (top < 0) {
                // The start token was matched before the end.
                freeOwnedRanges(&tok);
                hvk_Fail(st, HVK_RC_SEQUENCE, 1134);
                stop = true;
                break;
            }
            int p = kPrec[stack[top].type][cur];
            if (p < 0) {
                if (!push(tok)) {
                    freeOwnedRanges(&tok);
                    stop = true;
                }
                break;
            }
            if (p > 0) {
                // An unclosed "(" is also popped here by the end token and not emitted. For "(1"
                // the depth is then still 1, and the check after the loop reports 1133.
                HvkPostfixElem e = stack[top--];
                if (isOutput(e.type) && !emit(e)) {
                    freeOwnedRanges(&e);
                    stop = true;
                    break;
                }
                continue;
            }
            --top;
            // The opening parenthesis is gone; an RPAREN vanishes with it, whereas a GROUP stays
            // on the stack and is emitted later as an operator behind its contents. The slot just
            // freed is enough, so this push does not grow the stack.
            if (isOutput(cur) && !push(tok)) stop = true;
            break;
        }
        if (stop) {
            ok = false;
            break;
        }
        prev = cur;
        if (cur == HVK_TK_END) break;
    }
    if (ok) {
        if (depth != 0) {
            hvk_Fail(st, HVK_RC_PAREN, 1133);
            ok = false;
        } else if (top >= 0) {
            hvk_Fail(st, HVK_RC_SEQUENCE, 1134);
            ok = false;
        }
    }
    // Operands still on the stack own their range lists.
    for (int32_t i = 1; i <= top; ++i) freeOwnedRanges(&stack[i]);
    hvk_SearchFree(stack);
    // A single word has no operator, but the later stages need one: the builder rejects a form
    // without nodes. An OR with one operand is added, so "5" becomes item 4 followed by OR (1).
    if (ok && outN == 1) {
        HvkPostfixElem orOp;
        std::memset(&orOp, 0, sizeof orOp);
        orOp.type = HVK_TK_OR;
        orOp.Operator.op = 'O';
        orOp.opnd_count = 1;
        orOp.itemNo = -1;
        emit(orOp);
    }
    // Proximity with window 'P' was parsed as ANDP and so used that type's precedence. The letter
    // 'D' identifies it, and it gets its own type back while keeping the window 'P'.
    for (int32_t i = 0; i < outN; ++i)
        if (out[i].type == HVK_TK_ANDP && out[i].Operator.op == 'D') out[i].type = HVK_TK_PROX;
    *postfix = out;
    *count = outN;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------- optimisation

namespace {
// Compares the whole Operator structure, so "*3" and "*5" count as different. The comparison is by
// bytes, which works because elements are cleared before they are filled.
bool sameOperator(const HvkPostfixElem& a, const HvkPostfixElem& b) {
    return a.type == b.type && a.window == b.window &&
           std::memcmp(&a.Operator, &b.Operator, sizeof a.Operator) == 0;
}
}  // namespace

// Works in place: folded operators are marked HVK_TK_REMOVED and count does not change, so later
// passes must skip them. *maxOpnd receives the largest operand count, at least 2. An array of one
// element or none is left as it is.
void hvk_OptimizePostfix(HvkPostfixElem* postfix, int32_t count, int32_t* maxOpnd, HvkStatus* st) {
    if (!st) return;
    if (maxOpnd) *maxOpnd = 2;
    if (!postfix || count <= 1) return;
    // Work stack entries: element index; result entries are marked by the
    // element's scratch code.
    struct Entry {
        int32_t idx;
        bool result;
    };
    // Each element pushes at most one entry, so count entries are enough.
    auto* stack = static_cast<Entry*>(hvk_SearchAlloc(static_cast<size_t>(count) * sizeof(Entry)));
    if (!stack) {
        hvk_Fail(st, HVK_RC_MEMORY, 1122);
        hvk_TracePostfix(postfix, count);
        return;
    }
    int32_t sp = 0;
    int32_t maxN = 2;
    for (int32_t i = 0; i < count; ++i) {
        HvkPostfixElem& e = postfix[i];
        if (e.type == HVK_TK_REMOVED) continue;
        if (e.type == HVK_TK_OPERAND) {
            e.scratch_index = static_cast<int16_t>(i);
            stack[sp++] = {i, false};
            continue;
        }
        int32_t n = e.opnd_count;
        // An operator asks for more operands than the stack holds. Stopping here keeps the index
        // sp - n below from going negative.
        if (n < 0 || sp < n) {
            hvk_Fail(st, HVK_RC_SYNTAX, 1126);
            break;
        }
        // NOT, special NOT and GROUP are not folded. With NOT the position matters: folding
        // 1-(2-3) into one operator would exclude 3 as well.
        if (e.type != HVK_TK_NOT && e.type != HVK_TK_SNOT && e.type != HVK_TK_GROUP) {
            int32_t total = n;
            for (int32_t k = sp - n; k < sp; ++k) {
                if (!stack[k].result) continue;
                HvkPostfixElem& c = postfix[stack[k].idx];
                if (c.type == HVK_TK_REMOVED || !sameOperator(c, e)) continue;
                // The folded operator gave one operand and is replaced by its own, hence the minus
                // one. For 1 2 * 3 * the second '*' gets 2 + (2 - 1) = 3. The operands already
                // stand in the right order, so nothing is moved.
                total += c.opnd_count - 1;
                c.type = HVK_TK_REMOVED;
            }
            if (total > 32767) total = 32767;
            e.opnd_count = static_cast<int16_t>(total);
            if (total > maxN) maxN = total;
        }
        if (e.type == HVK_TK_GROUP && n == 1 && i > 0 && postfix[i - 1].type == HVK_TK_OPERAND &&
            !stack[sp - 1].result) {
            // A group around one word: its options move onto the word.
            HvkWordInfo& w = postfix[i - 1].winfoX;
            // Range and weight move separately, and an option the word already has is not
            // overwritten. If either one cannot move, the element stays a GROUP and keeps that
            // option.
            bool rangeDone = true, weightDone = true;
            if (e.winfoX.wi.pFieldRange) {
                if (!w.wi.pFieldRange) {
                    w.wi.pFieldRange = e.winfoX.wi.pFieldRange;
                    w.wi.fld_number = e.winfoX.wi.fld_number;
                    // Clearing the group's pointer after the move leaves the list attached to one
                    // element only.
                    e.winfoX.wi.pFieldRange = nullptr;
                    e.winfoX.wi.fld_number = 0;
                } else {
                    rangeDone = false;
                }
            }
            if (e.winfoX.wi.pFieldWeight) {
                if (!w.wi.pFieldWeight) {
                    w.wi.pFieldWeight = e.winfoX.wi.pFieldWeight;
                    w.wi.weight = e.winfoX.wi.weight;
                    e.winfoX.wi.pFieldWeight = nullptr;
                    e.winfoX.wi.weight = 0;
                } else {
                    weightDone = false;
                }
            }
            if (rangeDone && weightDone) {
                // With its options gone the group has no effect, so it becomes an OR of one
                // operand. An enclosing OR with the same window can then fold it.
                e.type = HVK_TK_OR;
                e.Operator.op = 'O';
                e.opnd_count = 1;
            }
        }
        // The operands are replaced by a single entry for this operator's result.
        sp -= n;
        e.scratch_index = static_cast<int16_t>(i);
        stack[sp++] = {i, true};
    }
    // A complete condition leaves exactly one entry, and it must come from an operator. An earlier
    // failure is kept rather than overwritten.
    if (!hvk_Failed(st) && (sp != 1 || !stack[0].result)) hvk_Fail(st, HVK_RC_SYNTAX, 1127);
    hvk_SearchFree(stack);
    if (maxOpnd) *maxOpnd = maxN;
    hvk_TracePostfix(postfix, count);
}

// Writes one trace record per remaining element and does nothing while tracing is off. Operators
// show their operand count, so a folded 1*2*3 appears as "* (3)" after its words.
void hvk_TracePostfix(const HvkPostfixElem* postfix, int32_t count) {
    if (!hvk_TraceOn() || !postfix) return;
    static const char kHead[] = "<< Optimized query >>";
    hvk_TraceDump(HVK_TRC_HIGH, HVK_TRC_STRING, LOC, "", kHead, sizeof kHead);
    char buf[64];
    for (int32_t i = 0; i < count; ++i) {
        const HvkPostfixElem& e = postfix[i];
        if (e.type == HVK_TK_REMOVED) continue;
        if (e.type == HVK_TK_OPERAND) {
            // The word's text is preferred. whole_doc is tested before itemNo because an
            // all-documents operand has itemNo 0, which would read as the first word.
            if (e.winfoX.wi.wordp && e.winfoX.wi.wordlen >= 1)
                hvk_TraceDump(HVK_TRC_HIGH, HVK_TRC_RAW, LOC, "postfix[px].winfoX.wi.wordp",
                              e.winfoX.wi.wordp, e.winfoX.wi.wordlen);
            else if (e.whole_doc == 'Y')
                hvk_TraceDump(HVK_TRC_HIGH, HVK_TRC_RAW, LOC, "postfix[px].whole_doc", &e.whole_doc, 1);
            else
                hvk_TraceDump(HVK_TRC_HIGH, HVK_TRC_RAW, LOC, "postfix[px].itemNo", &e.itemNo,
                              sizeof e.itemNo);
            continue;
        }
        switch (e.type) {
            case HVK_TK_OR:
                std::snprintf(buf, sizeof buf, "+ (%d)", e.opnd_count);
                break;
            case HVK_TK_CODE2:
                std::snprintf(buf, sizeof buf, "/ (%d)", e.opnd_count);
                break;
            case HVK_TK_AND:
                std::snprintf(buf, sizeof buf, "* (%d)", e.opnd_count);
                break;
            case HVK_TK_PROX:
                std::snprintf(buf, sizeof buf, "*%d (%d)", e.Operator.op_dlmno, e.opnd_count);
                break;
            case HVK_TK_NOT:
                std::snprintf(buf, sizeof buf, "- (%d)", e.opnd_count);
                break;
            case HVK_TK_SNOT:
                std::snprintf(buf, sizeof buf, "Special_Not (%d)", e.opnd_count);
                break;
            // ANDP and GROUP have no case of their own and are traced with this text.
            default:
                std::snprintf(buf, sizeof buf, "??????");
                break;
        }
        hvk_TraceDump(HVK_TRC_HIGH, HVK_TRC_STRING, LOC, "Operator", buf,
                      static_cast<uint32_t>(std::strlen(buf) + 1));
    }
    hvk_TraceFlush();
}

// ---------------------------------------------------------------- evaluation form

namespace {
// Insertion sort, ascending and in place. Lists of zero or one entry are left alone.
void sortIdx(int32_t* a, int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        int32_t v = a[i], j = i - 1;
        while (j >= 0 && a[j] > v) a[j + 1] = a[j], --j;
        a[j + 1] = v;
    }
}
}  // namespace

// Turns the postfix array into nodes whose opnd lists hold indices: words come first from 0, nodes
// continue after the last word. Nodes, words and index lists share one block that starts at
// *nodes, so *words must not be freed by itself. After a failure past the parameter check the
// outputs are null and 0.
void hvk_BuildCondNodes(HvkPostfixElem* postfix, int32_t count, int32_t disconCount, int32_t* wordCount,
                        HvkWordInfo** words, int32_t* nodeCount, HvkCondNode** nodes, HvkCondBuffers* reg,
                        HvkStatus* st) {
    (void)reg;
    if (!st) return;
    if (!wordCount || !words || !nodeCount || !nodes) {
        hvk_Fail(st, HVK_RC_PARAM, 1070);
        return;
    }
    *wordCount = 0;
    *words = nullptr;
    *nodeCount = 0;
    *nodes = nullptr;
    if (!postfix || count <= 0) {
        hvk_Fail(st, HVK_RC_UNEXPECTED, 1070);
        return;
    }
    // Removed elements count for neither. nOp is an upper limit, because a GROUP around an
    // operator makes no node.
    int32_t nOpnd = 0, nOp = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (postfix[i].type == HVK_TK_OPERAND)
            ++nOpnd;
        else if (postfix[i].type != HVK_TK_REMOVED)
            ++nOp;
    }
    struct Entry {
        int32_t idx;  // element index (operand) or node own index (result)
        bool result;
    };
    auto* stack = static_cast<Entry*>(hvk_SearchAlloc(static_cast<size_t>(count) * sizeof(Entry)));
    if (!stack) {
        hvk_Fail(st, HVK_RC_MEMORY, 1711);
        return;
    }
    // Every word and every node except the root is an operand once, so nOp + nOpnd index slots
    // suffice. A folded 1*2*3 takes one node, three words and four slots, of which three are used.
    size_t size = static_cast<size_t>(nOp) * sizeof(HvkCondNode) +
                  static_cast<size_t>(nOpnd) * sizeof(HvkWordInfo) +
                  static_cast<size_t>(nOp + nOpnd) * sizeof(int32_t);
    // Cleared memory matters: a node without options must show a null fld_range in the last pass.
    auto* form = static_cast<uint8_t*>(hvk_SearchCalloc(1, size ? size : 1));
    if (!form) {
        hvk_SearchFree(stack);
        hvk_Fail(st, HVK_RC_MEMORY, 1712);
        return;
    }
    auto* nd = reinterpret_cast<HvkCondNode*>(form);
    auto* we = reinterpret_cast<HvkWordInfo*>(form + static_cast<size_t>(nOp) * sizeof(HvkCondNode));
    auto* idxArea = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(we) +
                                               static_cast<size_t>(nOpnd) * sizeof(HvkWordInfo));
    int32_t idxUsed = 0, nodesMade = 0, wordsMade = 0, sp = 0, wordNo = 0;
    int prevType = -1;
    bool bad = false;
    for (int32_t i = 0; i < count && !bad; ++i) {
        HvkPostfixElem& e = postfix[i];
        if (e.type == HVK_TK_REMOVED) continue;
        if (e.type == HVK_TK_OPERAND) {
            // These operands get -1 and use up no word number, though they still take an entry in
            // the word array. All documents followed by two words gives the numbers -1, 0, 1 at
            // indices 0, 1, 2.
            if (e.winfoX.wi.type == 'D' || e.whole_doc == 'Y')
                e.word_number = -1;
            else
                e.word_number = static_cast<int16_t>(wordNo++);
            stack[sp++] = {i, false};
            prevType = e.type;
            continue;
        }
        // In postfix order the operator just before a GROUP is the top one inside its parentheses,
        // so the newest node is the right target. The stack is unchanged, as that node's result
        // already stands for the group. A group around a word or another group gets a node of its
        // own below.
        if (e.type == HVK_TK_GROUP && i > 0 && prevType != HVK_TK_OPERAND && prevType != HVK_TK_GROUP &&
            nodesMade > 0) {
            // Options of a group around an operator go onto that operator's node.
            HvkCondNode& last = nd[nodesMade - 1];
            last.fld_range_count = e.winfoX.wi.fld_number;
            last.fld_range = e.winfoX.wi.pFieldRange;
            last.fld_weight_count = static_cast<uint16_t>(e.winfoX.wi.weight);
            last.fld_weight = e.winfoX.wi.pFieldWeight;
            prevType = e.type;
            continue;
        }
        if (nodesMade >= nOp) {
            hvk_Fail(st, HVK_RC_UNEXPECTED, 1068);
            bad = true;
            break;
        }
        int32_t n = e.type == HVK_TK_GROUP ? 1 : e.opnd_count;
        // Guards both the operand stack and the index area before n entries are taken.
        if (n < 0 || n > sp || idxUsed + n > nOp + nOpnd) {
            hvk_Fail(st, HVK_RC_UNEXPECTED, 1070);
            bad = true;
            break;
        }
        HvkCondNode& node = nd[nodesMade];
        node.Operator = e.Operator;
        // A group with its own node is evaluated as an OR of one operand that carries the options.
        if (e.type == HVK_TK_GROUP) {
            node.Operator.op = 'O';
            node.fld_range_count = e.winfoX.wi.fld_number;
            node.fld_range = e.winfoX.wi.pFieldRange;
            node.fld_weight_count = static_cast<uint16_t>(e.winfoX.wi.weight);
            node.fld_weight = e.winfoX.wi.pFieldWeight;
        }
        node.opnd_count = n;
        node.opnd = idxArea + idxUsed;
        idxUsed += n;
        for (int32_t k = 0; k < n; ++k) {
            // Reads the operands from left to right, which matters for NOT, where the first
            // operand has a special role.
            Entry& en = stack[sp - n + k];
            if (en.result) {
                node.opnd[k] = en.idx;
            } else {
                if (wordsMade >= nOpnd) {
                    hvk_Fail(st, HVK_RC_UNEXPECTED, 1069);
                    bad = true;
                    break;
                }
                HvkPostfixElem& op = postfix[en.idx];
                op.winfoX.word_number = op.word_number;
                // The copy shares its list pointers with the postfix element. A range list owned
                // by that element is freed by hvk_FreePostfix, so the word entry must not use it
                // after that.
                we[wordsMade] = op.winfoX;
                if (we[wordsMade].wi.type == 'F') {
                    // Numeric keys point into the info that holds them.
                    we[wordsMade].low_key = we[wordsMade].low_buf;
                    we[wordsMade].high_key = we[wordsMade].high_buf;
                }
                node.opnd[k] = wordsMade++;
            }
        }
        if (bad) break;
        // A provisional index: the final number of words is not known yet, so nodes are numbered
        // from nOpnd and corrected after the loop.
        node.own_index = nOpnd + nodesMade;
        node.window = e.window;
        node.Operator.op_discon = disconCount;
        sp -= n;
        stack[sp++] = {node.own_index, true};
        ++nodesMade;
        prevType = e.type;
    }
    hvk_SearchFree(stack);
    if (!bad && (sp != 1 || nodesMade == 0)) {
        hvk_Fail(st, HVK_RC_UNEXPECTED, 1070);
        bad = true;
    }
    if (bad) {
        hvk_SearchFree(form);
        return;
    }
    // Closes the gap when fewer words were stored than counted. With 5 counted and 4 stored, node
    // index 5 becomes 4, so nodes follow directly on the words; values below nOpnd are word
    // indices and stay.
    int32_t diff = nOpnd - wordsMade;
    if (diff > 0) {
        for (int32_t k = 0; k < nodesMade; ++k) {
            nd[k].own_index -= diff;
            for (int32_t j = 0; j < nd[k].opnd_count; ++j)
                if (nd[k].opnd[j] >= nOpnd) nd[k].opnd[j] -= diff;
        }
    }
    // Runs from the root down, since a node is made after its operands and so has the higher
    // position. A range handed to a child is thus passed on further in the same pass.
    for (int32_t k = nodesMade - 1; k >= 0; --k) {
        HvkCondNode& node = nd[k];
        // NOT keeps its first operand in place, as the others are excluded from it. For (1+2)*3
        // the list {3, 2} is sorted to {2, 3}, with the word before the node, but for (1+2)-3 it
        // stays {3, 2}.
        if (node.Operator.op == 'N') {
            if (node.opnd_count > 1) sortIdx(node.opnd + 1, node.opnd_count - 1);
        } else {
            sortIdx(node.opnd, node.opnd_count);
        }
        if (!node.fld_range) continue;
        for (int32_t j = 0; j < node.opnd_count; ++j) {
            int32_t x = node.opnd[j];
            if (x < wordsMade) {
                // A word or child node with a range of its own keeps it; the enclosing one applies
                // only where none is set. Weights are not passed down.
                if (!we[x].wi.pFieldRange) {
                    we[x].wi.pFieldRange = node.fld_range;
                    we[x].wi.fld_number = node.fld_range_count;
                }
            } else {
                HvkCondNode& child = nd[x - wordsMade];
                if (!child.fld_range) {
                    child.fld_range = node.fld_range;
                    child.fld_range_count = node.fld_range_count;
                }
            }
        }
    }
    *wordCount = wordsMade;
    *words = we;
    *nodeCount = nodesMade;
    *nodes = nd;
}

// Also takes the partial array of a failed parse. count must be the full count including removed
// elements, or the range lists of the last words are not freed.
void hvk_FreePostfix(HvkPostfixElem* postfix, int32_t count) {
    if (!postfix) return;
    for (int32_t i = 0; i < count; ++i) freeOwnedRanges(&postfix[i]);
    hvk_SearchFree(postfix);
}

// One call frees nodes, words and index lists together, as nodes is the start of their common
// block.
void hvk_FreeCondNodes(HvkCondNode* nodes) { hvk_SearchFree(nodes); }
