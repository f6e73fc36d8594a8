// English suffix stemming of search words.
//
// A word whose stemming flag is on matches every index key that shares one
// of its stems. The routine is called once to set a word up (its stems and
// the byte length of the shortest, which retrieval scans as a key prefix),
// then once per candidate key.
#pragma once

#include <cstdint>

#include "hvkapi.h"

constexpr int32_t HVK_STEM_MAX_BYTES = 768;
constexpr int32_t HVK_STEM_MAX_CHARS = 384;

// The search word's stemming record. Clear it whole, then set cells and
// len before the set-up call.
struct HvkStemWork {
    const uint8_t* cells;               // the word's classified cells
    int32_t len;                        // their length in bytes, 1..768
    uint8_t chars[HVK_STEM_MAX_CHARS];  // one plain character per cell
    int32_t count;                      // number of characters
    uint8_t marks[HVK_STEM_MAX_CHARS];  // marks[n-1]: prefix of n chars is 0, 'Y' or 'O'
};

// Without a candidate (cand null): sets the word up and stores the byte
// length of its shortest stem in *stemLen; returns 0. With a candidate:
// returns 1 when the key shares a stem with the word (keyForm nonzero: the
// key's plain characters come from the second byte of each cell).
// Failure 17/1313 (no text, a word outside 1..768 bytes, a candidate over
// 768 bytes) returns 0.
int32_t hvk_StemWord(HvkStemWork* work, int32_t cellSize, int32_t* stemLen, const uint8_t* cand,
                     int32_t candLen, int32_t keyForm, HvkStatus* st);
