/* Search words over cells and the hits a word's next-hit operation
 * delivers, for the tests of the word paths. */
#ifndef TESTS_ENGINE_WORD_HITS_H
#define TESTS_ENGINE_WORD_HITS_H

#include <stdint.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/text/hvkcp.h"
#include "engine/words/hvkwtype.h"
#include "tests/engine/small_index.h"

// document, position, length, similarity
using WordHit = std::tuple<int32_t, int32_t, int32_t, int32_t>;
using WordHits = std::vector<WordHit>;

// Every hit from the word's resume point on, at most 100.
inline WordHits wordHits(HvkWordResult& w, HvkOpenPart* part, HvkStatus& st) {
    WordHits v;
    for (int i = 0; i < 100 && w.next != nullptr; ++i) {
        w.next(&w, part, nullptr, nullptr, -1, 0, &st);
        if (st.retcode != 0 || w.cur_doc == INT32_C(0x7fffffff)) break;
        v.emplace_back(w.cur_doc, w.cur_pos, w.cur_val.len, w.cur_val.sim);
    }
    return v;
}

// (document, position) of each hit, at most 100.
inline std::vector<std::pair<int32_t, int32_t>> nextHitsOf(HvkWordResult& w, HvkOpenPart& part,
                                                           HvkStatus& st) {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (const WordHit& h : wordHits(w, &part, st)) v.emplace_back(std::get<0>(h), std::get<1>(h));
    return v;
}

// A 'W' word over two-byte cells (kept by the caller), with the word
// segmenter and the mark callbacks of small_index.h.
inline HvkSearchWord cellWord(const std::string& cells, int16_t precision) {
    HvkSearchWord sw{};
    sw.type = 'W';
    sw.precision = precision;
    sw.ex.text = reinterpret_cast<const uint8_t*>(cells.data());
    sw.ex.len = static_cast<int32_t>(cells.size());
    sw.ex.width = 2;
    sw.ex.segmenter = &hvk_NextWordCells;
    sw.ex.set_mark = &setMark;
    sw.ex.test_mark = &testMark;
    return sw;
}

#endif
