// Query-string syntax: the token functions of query strings (with and
// without item terms), their option parsers, the special characters of each
// code page and the set-up of item operands.
#pragma once

#include <cstdint>

#include "hvkhcomm.h"

// Special characters by the code page number whose special characters apply.
uint8_t hvk_QuoteChar(int cp);
uint8_t hvk_WholeDocChar(int cp);
// Word options in their fixed order: 0 "%", 1 "@", 2 "#", 3 "<", 4 "$", 5 "/".
uint8_t hvk_WordOptionChar(int cp, int which);
// Group options: 0 "@", 1 "$".
uint8_t hvk_GroupOptionChar(int cp, int which);
// Item options: 0 "#", 1 "<".
uint8_t hvk_ItemOptionChar(int cp, int which);
constexpr uint8_t HVK_BACKREF_QUOTE = 0x27;

// Token functions for hvk_ParseCondition over a classified query text.
void hvk_NextQueryToken(HvkParseCtx* ctx, uint8_t* pos, HvkPostfixElem* el, uint8_t** next, HvkStatus* st);
void hvk_NextQueryItemToken(HvkParseCtx* ctx, uint8_t* pos, HvkPostfixElem* el, uint8_t** next,
                            HvkStatus* st);

// Word info of a character ('E') or numeric ('F') item; failures carry sub.
void hvk_ItemCharWordInfo(const HvkCpDesc& desc, const HvkItemCond* item, int32_t sub, HvkWordInfo* wi,
                          HvkStatus* st);
void hvk_ItemNumWordInfo(const HvkCpDesc& desc, const HvkItemCond* item, int32_t sub, HvkWordInfo* wi,
                         HvkStatus* st);
// Points the two key pointers of a numeric item at its own buffers again
// (after the element holding it was copied or moved).
void hvk_ItemNumRebind(HvkWordInfo* wi);

// Option parsers, in table order: group "@", group "$", word "%", word "@",
// word "#", word "<", word "$", word "/", item "#", item "<". Each reads the
// value cells [s, e).
using HvkOptionFn = void (*)(HvkParseCtx* ctx, uint8_t* s, uint8_t* e, HvkPostfixElem* el, HvkStatus* st);
extern const HvkOptionFn hvk_OptionParsers[10];

// A back-reference name names a result file inside the engine's result
// directory: a bare name, never a path. True when name[0..len) is one.
bool hvk_BackrefNameOk(const char* name, int32_t len);
