/* The hits a word's next-hit operation gives one after the other, for the
 * tests of the word paths. */
#ifndef TESTS_ENGINE_WORD_HITS_H
#define TESTS_ENGINE_WORD_HITS_H

#include <utility>
#include <vector>

#include "engine/hvkweval.h"

/* (document, position) of each hit, at most 100, until the word ends or
 * fails. */
inline std::vector<std::pair<int32_t, int32_t>> nextHitsOf(HvkWordResult& w, HvkOpenPart& part,
                                                           HvkStatus& st) {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (int i = 0; i < 100 && w.next != nullptr; ++i) {
        w.next(&w, &part, nullptr, nullptr, -1, 0, &st);
        if (st.retcode != 0 || w.cur_doc == HVK_DOC_END) break;
        v.emplace_back(w.cur_doc, w.cur_pos);
    }
    return v;
}

#endif
