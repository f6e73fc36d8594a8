/* A part with block grouping: its special key '(' holds a boundary list
 * that cuts posting documents into reported documents. Written through the
 * section writers, for the readers of boundary lists. */
#ifndef TESTS_ENGINE_BOUNDARY_PART_H
#define TESTS_ENGINE_BOUNDARY_PART_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/hvkcoder.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

/* Posting document -> its entries (segment n, position p): segment n begins
 * after position p. */
using BoundaryList = std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>;

/* Files the list as special key '(' of the writer's part: per document the
 * increments on running values that start at (-1, -1). */
inline void writeBoundaryList(PartWriter& w, const BoundaryList& list) {
    HvkStatus st{};
    HvkKeyRec k{};
    k.kind = 'D';
    int64_t start = w.d.storePos;
    int32_t prev = -1;
    for (const auto& [doc, entries] : list) {
        hvk_EncoderReset(&w.enc);
        int64_t seg = -1, pos = -1;
        for (auto [n, p] : entries) {
            w.enc.cursor = hvk_PutPos(w.enc.cursor, (uint32_t)(n - seg));
            w.enc.cursor = hvk_PutPos(w.enc.cursor, (uint32_t)(p - pos));
            seg = n;
            pos = p;
        }
        hvk_DocEntryEmit(&w.d, &w.enc, (uint32_t)(doc - prev), w.block, &w.fill, &st);
        prev = doc;
    }
    ASSERT_EQ(0, st.retcode);
    hvk_KeySetOffset(k, start);
    k.length = (int32_t)(w.d.storePos - start);
    k.lastDoc = list.empty() ? -1 : list.rbegin()->first;
    k.docCount = (int32_t)list.size();
    hvk_KeyWrite(&w.d, &w.b, &k, HVK_SPECIAL_BOUNDARY, &st);
}

/* Posting documents 0, 3, 4 and 9 holding reported documents 0-2, 5 and 7
 * (6 is missing), 8 (whose segment opens only after position 3) and two
 * numbers too large for a position step's running sums. */
inline const BoundaryList& sampleBoundaries() {
    static const BoundaryList list = {
        {0, {{0, 0}, {1, 4}, {2, 9}}},
        {3, {{5, 0}, {7, 2}}},
        {4, {{8, 3}}},
        {9, {{0x7ffffff0, 0}, {0x7ffffff1, 100000}}},
    };
    return list;
}

class BoundaryPart : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        {
            PartWriter w(dir, "idx");
            w.special(HVK_SPECIAL_ALL_DOCS, {{0, {1}}, {3, {1}}, {4, {1}}, {9, {1}}});
            writeBoundaryList(w, sampleBoundaries());
            w.b.groupSize = 4;
            w.finish(9);
        }
        openPart(part, dir, "idx");
    }
    void TearDown() override {
        closePart(part);
        ScratchDir::TearDown();
    }
    HvkOpenPart part{};
};

#endif
