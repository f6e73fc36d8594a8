/* A small index built through the creation road, for tests that read what
 * the engine wrote, and the cell and mark helpers those tests share. */
#ifndef TESTS_ENGINE_SMALL_INDEX_H
#define TESTS_ENGINE_SMALL_INDEX_H

#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/text/hvkcp.h"

// Code page 5 full-text parameters with n-grams of `indexType` characters
// (3 adds the vocabulary index), no blocks.
inline HvkCreateParm smallIndexParm(uint8_t indexType = 3) {
    HvkCreateParm parm{};
    parm.index_type = indexType;
    parm.codepage = 5;
    parm.index_purpose = 1;
    parm.aux_length = 3;
    parm.block_threshold = 0;
    parm.block_size = -1;
    return parm;
}

// System parameters of a quiet run (no progress display) with a sorting
// pool of `pool` bytes.
inline HvkSysParm quietSysParm(int32_t pool = 1 << 20) {
    HvkSysParm sys{};
    sys.displaylog = 'N';
    sys.sysswitch = 'N';
    sys.poolsize = pool;
    return sys;
}

// Starts creating index `name` in `out` (work files in `wrk`; both made if
// missing) with a small pool; *h is then the creation handle. Operation
// 'A' adds to the existing index.
inline HvkStatus startSmallIndex(const std::string& out, const std::string& wrk, const char* name,
                                 HvkCreateParm& parm, void** h, uint8_t operation = 'N') {
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(wrk);
    HvkSysParm sys = quietSysParm();
    HvkStatus st{};
    int32_t cur = 0;
    HVKcreateIndexInit(h, name, out.c_str(), wrk.c_str(), operation, 'B', &parm, &sys, &cur, &st);
    return st;
}

// Creates index `name` in `out` (work files in `wrk`; both made if missing)
// from `docs`, numbered from `first`, each with its delimiters and fields
// from `beips` when given. Only the status after the last step counts,
// unless the start already failed.
inline HvkStatus buildSmallIndex(const std::string& out, const std::string& wrk, const char* name,
                                 HvkCreateParm parm, const std::vector<const char*>& docs,
                                 const std::vector<const HvkBoundaryInfo*>& beips = {}, int32_t first = 0,
                                 uint8_t operation = 'N') {
    void* h = nullptr;
    HvkStatus st = startSmallIndex(out, wrk, name, parm, &h, operation);
    if (st.retcode != 0) return st;
    for (size_t i = 0; i < docs.size(); ++i) {
        int32_t spos = 0;
        HVKcreateIndexOneDoc(h, docs[i], static_cast<int32_t>(strlen(docs[i])),
                             first + static_cast<int32_t>(i), &spos, i < beips.size() ? beips[i] : nullptr,
                             &st);
    }
    HVKcreateIndexLast(h, &st);
    HVKcreateIndexTerm(h, 'G', &st);
    return st;
}

// Mark callbacks over two-byte cells: the mark sits in the first byte.
inline int testMark(uint8_t, const uint8_t* cell, uint8_t mark, int32_t) { return cell[0] == mark ? 1 : 0; }
inline void setMark(uint8_t, uint8_t* cell, uint8_t mark, int32_t) {
    cell[0] = mark;
    cell[1] = 0;
}

// Query cells as the index stores them: letters upper case with class 2,
// blanks, other characters with class 4.
inline std::string letterCells(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c >= 'a' && c <= 'z')
            out += std::string{static_cast<char>(c - 32), 2};
        else if (c == ' ')
            out += std::string{' ', static_cast<char>(HVK_CLS_BLANK)};
        else
            out += std::string{c, 4};
    }
    return out;
}

#endif
