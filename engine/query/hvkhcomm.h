// The search-condition compiler: tokens, the operator-precedence parser,
// the optimiser and the evaluation form that retrieval walks.
//
// A condition goes through three forms: the postfix array (one
// HvkPostfixElem per operand or operator, built by hvk_ParseCondition from a
// token function), the optimised postfix array (chains of one operator
// merged, group options pushed onto single words, arity checked), and the
// evaluation form (HvkCondNode operator nodes, then HvkWordInfo word
// entries, then the operand index arrays, in one allocation).
//
// Texts are classified cell buffers of the condition's code page (query
// strings) or plain one-byte text (order strings); both are modified while
// they are read (a whole-document character becomes "#"), so a text serves
// one parse.
#pragma once

#include <cstdint>

#include "hvkapi.h"
#include "hvkcp.h"

// ---------------------------------------------------------------- codes

enum : int16_t {
    HVK_TK_START = 0,
    HVK_TK_OR = 1,
    HVK_TK_CODE2 = 2,  // has a place in the grammar; no token makes it
    HVK_TK_AND = 3,
    HVK_TK_PROX = 4,
    HVK_TK_NOT = 5,
    HVK_TK_SNOT = 6,
    HVK_TK_LPAREN = 7,
    HVK_TK_RPAREN = 8,
    HVK_TK_OPERAND = 9,
    HVK_TK_END = 10,
    HVK_TK_ANDP = 11,   // AND or proximity with window 'P' while parsing
    HVK_TK_GROUP = 12,  // ")" with group options
    HVK_TK_SCRATCH25 = 25,
    HVK_TK_SCRATCH30 = 30,
    HVK_TK_REMOVED = 50,
};

// Largest proximity distance an order string may name (op_dlmno is 16-bit).
constexpr long HVK_ORDER_DLMNO_MAX = 65535;
// Largest proximity distance in query strings and range options.
constexpr int HVK_QUERY_DLMNO_MAX = 32;

// ---------------------------------------------------------------- records

struct HvkStemWork;
// The stemming routine stored in word entries (hvk_StemWord, hvkstem.h).
using HvkStemFn = int32_t (*)(HvkStemWork* work, int32_t cellSize, int32_t* stemLen, const uint8_t* cand,
                              int32_t candLen, int32_t keyForm, HvkStatus* st);

// One value of a numeric-set item: key length and numeric item key.
struct HvkNumSetKey {
    int32_t len;
    uint8_t key[16];
};
static_assert(sizeof(HvkNumSetKey) == 20);

constexpr int HVK_ITEM_KEY_BUF = 16;

// Everything retrieval needs about one operand.
struct HvkWordInfo {
    uint8_t head[8];
    HvkWordCond wi;               // type, options, text (wordp/wordlen)
    uint8_t mask_cell[2][3];      // cells of the two mask characters
    int16_t cond_index;           // condition record the operand came from, -1 none
    HvkKoreanUnit* units;         // attached by the code page's word preparation
    HvkWordCellScanner match;     // word scanner (words) or term scanner (items)
    uint8_t flag;                 // 0 from item set-up, then the index's word rule
    HvkKoreanMarkRoutine match2;  // the code page's second matching routine
    HvkStemFn stem;               // set when stemming is on
    HvkCellTestMarkFn test_mark;  // key-type test
    HvkCellSetMarkFn set_mark;    // key-type set
    uint8_t item_low[3];          // bound cells of a character item's number
    uint8_t item_high[3];
    int32_t item_c1;  // constants 1, 130, 254 of character items
    int32_t item_c130;
    int32_t item_c254;
    int32_t item_no;
    HvkNumSetKey* numset;  // 'S' items: one key per value
    int32_t numset_count;
    uint8_t* low_key;  // 'F' items: both bounds as numeric item keys
    int32_t low_len;
    uint8_t low_equal;  // 'I' inclusive, 'X' exclusive
    uint8_t* high_key;
    int32_t high_len;
    uint8_t high_equal;
    uint8_t low_buf[HVK_ITEM_KEY_BUF];
    uint8_t high_buf[HVK_ITEM_KEY_BUF];
    int16_t cell_size;
    int16_t word_number;
    HvkItemCond item;  // copy of an item term's condition
};

struct HvkPostfixElem {
    int16_t type;          // HVK_TK_...
    HvkOperator Operator;  // op letter, op_dlmno; compared whole when merging
    uint8_t window;        // 'S', 'F', 'P' or 0
    HvkWordInfo winfoX;    // operands; code 12 keeps its group options here
    int32_t itemNo;        // order-string operand n gives n - 1; -1 operators
    uint8_t whole_doc;     // 'Y': whole-document operand of an order string
    int16_t opnd_count;
    int16_t scratch_index;
    int32_t scratch_node;
    uint8_t owns_ranges;  // range list belongs to this element
    int16_t word_number;  // among operands that are not whole-document, -1 for those
};

// Buffers that a compilation allocates for field lists; freed by
// hvk_ReleaseCondBuffers when the search or conversion ends.
struct HvkBufferList {
    uint16_t count;
    uint16_t capacity;  // grows by 8
    void** ptrs;
};
struct HvkCondBuffers {
    HvkBufferList range;
    HvkBufferList weight;
};

// Operator node of the evaluation form.
struct HvkCondNode {
    HvkOperator Operator;  // op, op_dlmno; op_discon holds discon_count
    int32_t opnd_count;
    int32_t* opnd;      // below the word-entry count: word entries; else nodes
    int32_t own_index;  // word-entry count + node position
    uint8_t window;
    uint16_t fld_range_count;
    uint16_t fld_weight_count;
    HvkFieldRange* fld_range;
    HvkFieldWeight* fld_weight;
};

// ---------------------------------------------------------------- parsing

// What a token function reads: the text (cells, or one-byte order text)
// from start to end, the caller's unconverted text, the ranking request and
// the buffer registry. Cells of single characters are cached here.
struct HvkParseCtx {
    HvkCpDesc desc;
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    const char* raw = nullptr;  // unconverted query text (query strings)
    int32_t rawLen = 0;
    const HvkRankInfo* rank = nullptr;
    HvkCondBuffers* reg = nullptr;
    // per character: produced length (0 unknown, -1 none) and cell
    int8_t cellLen[256] = {};
    uint8_t cell[256][3] = {};
};

void hvk_ParseCtxInit(HvkParseCtx* ctx, const HvkCpDesc& desc, uint8_t* start, uint8_t* end, const char* raw,
                      int32_t rawLen, const HvkRankInfo* rank, HvkCondBuffers* reg);
int hvk_CtxCellSize(const HvkParseCtx* ctx);
// True when cell holds character ch of the code page as the text routines
// convert it; an ASCII symbol in a three-byte cell compares without its
// class byte.
bool hvk_CtxCellIs(HvkParseCtx* ctx, const uint8_t* cell, uint8_t ch);
// Digit value of a cell (full-width digits count), or -1.
int hvk_CtxCellDigit(HvkParseCtx* ctx, const uint8_t* cell);
// The cell of ch (cellSize bytes) into dest.
void hvk_CtxCharCell(HvkParseCtx* ctx, uint8_t ch, uint8_t* dest);

// Reads one token at pos: clears *el, fills it and sets *next.
using HvkTokenFn = void (*)(HvkParseCtx* ctx, uint8_t* pos, HvkPostfixElem* el, uint8_t** next,
                            HvkStatus* st);

// The one-character operators of order strings and query strings alike,
// in this order: "*" AND, "+" OR, "-" NOT, "#" special NOT.
inline constexpr char kHvkOperatorChars[] = "*+-#";
// The element code of an operator character of kHvkOperatorChars, with its
// letter ('A', 'O', 'N', 'N') in *letter; 0 for any other character.
int16_t hvk_OperatorOfChar(uint8_t c, uint8_t* letter);
// Makes *el the operator of that code and letter, with no item.
void hvk_SetOperator(HvkPostfixElem* el, int16_t code, uint8_t letter);

// Order strings of struct-word, item and mixed conditions.
void hvk_NextOrderToken(HvkParseCtx* ctx, uint8_t* pos, HvkPostfixElem* el, uint8_t** next, HvkStatus* st);

// Default window of an operator token without suffix: the ranking request's
// howto_operate when set; a 'P' turns AND and proximity into code 11 and
// gives every other operator 'F'.
void hvk_DefaultWindow(const HvkRankInfo* rank, HvkPostfixElem* el);

// Builds the postfix array. The array is handed out even after a failure;
// free it with hvk_FreePostfix.
void hvk_ParseCondition(HvkParseCtx* ctx, HvkTokenFn fn, HvkPostfixElem** postfix, int32_t* count,
                        HvkStatus* st);

// Optimises the array; maxOpnd (may be null) receives the largest operand count (at
// least 2). Traces the array, failed or not.
void hvk_OptimizePostfix(HvkPostfixElem* postfix, int32_t count, int32_t* maxOpnd, HvkStatus* st);
void hvk_TracePostfix(const HvkPostfixElem* postfix, int32_t count);

// Builds the evaluation form. The word entries lie inside the evaluation form: free only the
// form, with hvk_FreeCondNodes.
void hvk_BuildCondNodes(HvkPostfixElem* postfix, int32_t count, int32_t disconCount, int32_t* wordCount,
                        HvkWordInfo** words, int32_t* nodeCount, HvkCondNode** nodes, HvkCondBuffers* reg,
                        HvkStatus* st);

void hvk_FreePostfix(HvkPostfixElem* postfix, int32_t count);
void hvk_FreeCondNodes(HvkCondNode* nodes);

// Grows an element array by 64 elements when full; false when out of memory.
bool hvk_PostfixReserve(HvkPostfixElem** arr, int32_t* cap, int32_t need);

// Registers a field list; false when out of memory (the list is not freed).
bool hvk_RegisterFieldRange(HvkCondBuffers* reg, void* list);
bool hvk_RegisterFieldWeight(HvkCondBuffers* reg, void* list);
void hvk_ReleaseCondBuffers(HvkCondBuffers* reg);
