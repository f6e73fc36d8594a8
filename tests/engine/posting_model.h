/* A plain in-memory model of a posting list and helpers that write it in
 * the stored entry format, for round-trip tests. */
#ifndef POSTING_MODEL_H
#define POSTING_MODEL_H

#include <stdint.h>

#include <map>
#include <random>
#include <vector>

#include "engine/index/hvkcoder.h"

using PostModel = std::map<int32_t, std::vector<int32_t>>;  // doc -> ascending positions

inline std::vector<uint8_t> encodeEntries(const PostModel& m, int32_t prev = -1) {
    std::vector<uint8_t> out;
    for (const auto& [doc, pos] : m) {
        std::vector<uint8_t> codes;
        int32_t last = 0;
        for (int32_t p : pos) {
            uint8_t tmp[5];
            uint8_t* e = hvk_PutPos(tmp, (uint32_t)(p - last));
            codes.insert(codes.end(), tmp, e);
            last = p;
        }
        uint8_t hdr[HVK_HEADER_MAX];
        uint8_t* e = hvk_PutHeader(hdr, (uint32_t)(doc - prev), (uint32_t)codes.size());
        out.insert(out.end(), hdr, e);
        out.insert(out.end(), codes.begin(), codes.end());
        prev = doc;
    }
    return out;
}

inline void fillBuffer(CHvkPostBuffer& b, const PostModel& m) {
    b.reset();
    std::vector<uint8_t> bytes = encodeEntries(m);
    b.appendRaw(bytes.data(), (uint32_t)bytes.size());
    b.setDocCount((int32_t)m.size());
    b.setLastDoc(m.empty() ? -1 : m.rbegin()->first);
}

/* Reads a whole buffer back through nextDoc / nextPos. */
inline PostModel readBuffer(CHvkPostBuffer& b) {
    PostModel m;
    for (int32_t d = b.nextDoc(0); d != HVK_DOC_END; d = b.nextDoc(d + 1)) {
        std::vector<int32_t>& pos = m[d];
        uint8_t end = 0;
        while (!end) {
            int32_t p = b.nextPos(0, &end);
            if (p == HVK_POS_END) break;
            pos.push_back(p);
        }
    }
    return m;
}

/* Random list: docs ascending with mixed gaps, 1..maxPos positions each. */
inline PostModel randomModel(std::mt19937& rng, int docs, int maxPos = 6, int32_t firstDoc = 0) {
    PostModel m;
    int32_t d = firstDoc;
    std::uniform_int_distribution<int> kind(0, 9);
    for (int i = 0; i < docs; ++i) {
        int k = kind(rng);
        int32_t gap = k < 5   ? 1 + (int32_t)(rng() % 15)
                      : k < 8 ? 16 + (int32_t)(rng() % 5000)
                              : 65536 + (int32_t)(rng() % 300000);
        if (i == 0) gap = 0;
        if ((int64_t)d + gap > HVK_DOC_MAX - 1) break;
        d += gap;
        std::vector<int32_t>& pos = m[d];
        int n = 1 + (int)(rng() % (unsigned)maxPos);
        int32_t p = (int32_t)(rng() % 3);
        for (int j = 0; j < n; ++j) {
            int c = kind(rng);
            p += c < 6   ? (int32_t)(rng() % 64)
                 : c < 9 ? (int32_t)(rng() % 20000)
                         : (int32_t)(rng() % 5000000);
            if (p >= HVK_POS_END) p = HVK_POS_END - 1;
            pos.push_back(p);
        }
        d += 0;
    }
    return m;
}

#endif
