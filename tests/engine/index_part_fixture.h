/* Writes small index parts through the section writers, for the readers'
 * tests: keys with their postings, in the order the writers expect. */
#ifndef TESTS_ENGINE_INDEX_PART_FIXTURE_H
#define TESTS_ENGINE_INDEX_PART_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "engine/build/hvksect.h"
#include "engine/index/hvkbinf.h"
#include "engine/index/hvkidesc.h"
#include "engine/index/hvkkeyf.h"

/* One key to write: its bytes and its postings (document -> positions). */
struct TestKey {
    // Only 'V' keys may be longer than six bytes; for the other kinds keyRecords() drops the rest.
    char kind;  // 'D', 'F' or 'V'
    std::string bytes;
    std::map<int32_t, std::vector<int32_t>> postings;
    bool stopWord = false;  // written without postings (form 16)
};

/* Head and continuation records of a key, host order. */
inline std::vector<HvkKeyRec> keyRecords(const TestKey& k) {
    // The head takes the first six bytes, padded with zeros, and a longer 'V' key goes on in
    // records of 22 bytes. A key of 30 bytes has 24 left, so n = 1 + 45 / 22 = 3: record 1 takes
    // bytes 6 to 27, record 2 the last two.
    std::vector<HvkKeyRec> recs(1);
    HvkKeyRec& h = recs[0];
    memset(&h, 0, sizeof h);
    h.kind = (uint8_t)k.kind;
    memcpy(h.head, k.bytes.data(), k.bytes.size() < 6 ? k.bytes.size() : 6);
    if (k.kind == 'V' && k.bytes.size() > 6) {
        size_t rest = k.bytes.size() - 6;
        size_t n = 1 + (rest + 21) / 22;
        h.records = (uint8_t)n;
        for (size_t i = 1; i < n; ++i) {
            HvkKeyRec c;
            memset(&c, 0, sizeof c);
            uint8_t* b = reinterpret_cast<uint8_t*>(&c);
            b[0] = 'C';
            b[1] = (uint8_t)n;
            b[2] = (uint8_t)i;
            size_t from = 6 + 22 * (i - 1);
            size_t len = k.bytes.size() - from < 22 ? k.bytes.size() - from : 22;
            memcpy(b + 6, k.bytes.data() + from, len);
            // The full key length is stored once, in the first continuation record, in host order.
            if (i == 1) {
                uint16_t total = (uint16_t)k.bytes.size();
                memcpy(b + 4, &total, 2);
            }
            recs.push_back(c);
        }
    } else if (k.kind == 'V') {
        h.records = 1;
    }
    return recs;
}

// Writes a part in the order constructor, keys, finish(). block and fill hold postings that are
// not yet flushed and are shared by all keys, so the part is complete only after finish().
class PartWriter {
public:
    /* Opens a new part (sub-part 0 of the full-text main part unless told). */
    PartWriter(const std::string& dir, const std::string& name, int32_t generation = HVK_GEN_MAIN,
               uint8_t subPart = 0, int16_t keyChars = 3, int16_t cellSize = 2) {
        HvkStatus st{};
        hvk_IndexDescSet(&d, name.c_str(), dir.c_str(), 0, subPart, "KPLQ", "Full", &st);
        // ASSERT macros cannot be used in a constructor, so a failure here is recorded and the
        // code runs on.
        EXPECT_EQ(0, st.retcode);
        d.generation = generation;
        hvk_PartDirsMake(&d, &st);
        hvk_IndexOpenFiles(&d, "wb+", &st);
        EXPECT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
        memset(&b, 0, sizeof b);
        b.keyChars = keyChars;
        b.cellSize = cellSize;
        b.codepage = 2;
        b.purpose = 1;
        b.headUnits = 3;
        b.maxPostDoc = -1;
        // Special keys start out as keys without documents, so one that special() does not write
        // still reads as empty.
        for (HvkKeyRec& k : b.specialKeys) {
            k.kind = 'D';
            k.lastDoc = -1;
        }
        hvk_EncoderInit(&enc, &st);
        hvk_BasicInfoWrite(&d, &b, &st);
        EXPECT_EQ(0, st.retcode);
    }
    ~PartWriter() {
        hvk_EncoderFree(&enc);
        HvkStatus st{};
        hvk_IndexCloseFiles(&d, &st);
    }

    /* Writes the postings and fills the list fields of head. */
    void postings(HvkKeyRec& head, const std::map<int32_t, std::vector<int32_t>>& docs) {
        HvkStatus st{};
        // The list's offset and length are both taken from storePos, not from the file, because
        // the bytes may still wait in block when the head is filled.
        int64_t start = d.storePos;
        int32_t prev = -1;
        for (const auto& [doc, positions] : docs) {
            hvk_EncoderReset(&enc);
            for (int32_t p : positions) hvk_EncodePosition(&enc, p, &st);
            // Documents are coded as gaps that start from -1: documents 0 and 4 give 1 and 4. The
            // encoder is reset for each document, so positions do not carry over.
            hvk_DocEntryEmit(&d, &enc, (uint32_t)(doc - prev), block, &fill, &st);
            prev = doc;
        }
        ASSERT_EQ(0, st.retcode);
        hvk_KeySetOffset(head, start);
        head.length = (int32_t)(d.storePos - start);
        head.lastDoc = docs.empty() ? -1 : docs.rbegin()->first;
        head.docCount = (int32_t)docs.size();
        if (docs.rbegin() != docs.rend() && docs.rbegin()->first > maxDoc) maxDoc = docs.rbegin()->first;
    }

    void key(const TestKey& k) {
        std::vector<HvkKeyRec> recs = keyRecords(k);
        if (k.stopWord) {
            // A stop word gets an offset of all ones and the last document -1; its length and
            // count stay 0 from keyRecords().
            recs[0].form = HVK_FORM_NO_POSTINGS;
            hvk_KeySetOffset(recs[0], 0xFFFFFFFF);
            recs[0].lastDoc = -1;
        } else {
            postings(recs[0], k.postings);
        }
        HvkStatus st{};
        hvk_KeyWrite(&d, &b, recs.data(), ')', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }

    void special(int type, const std::map<int32_t, std::vector<int32_t>>& docs) {
        // A special key has no bytes of its own; type takes the place of the ')' that ordinary
        // keys pass.
        HvkKeyRec k{};
        k.kind = 'D';
        postings(k, docs);
        HvkStatus st{};
        hvk_KeyWrite(&d, &b, &k, (uint8_t)type, &st);
    }

    /* Flushes the postings, rewrites the basic information, closes. */
    void finish(int32_t docCount) {
        HvkStatus st{};
        // The flush comes first, or the last postings would be missing from the file. The document
        // count is known only now, which is why the basic information is written a second time.
        hvk_DocBlockFlush(&d, block, &fill, &st);
        b.docCount = docCount;
        hvk_BasicInfoWrite(&d, &b, &st);
        ASSERT_EQ(0, st.retcode);
        hvk_IndexCloseFiles(&d, &st);
        ASSERT_EQ(0, st.retcode);
    }

    HvkIndexDesc d;
    HvkBasicInfo b;
    HvkPostEncoder enc;
    uint8_t block[HVK_DOC_BLOCK];
    int32_t fill = 0;
    int32_t maxDoc = -1;
};

/* Opens a written part for reading as retrieval does. */
inline void openPart(HvkOpenPart& part, const std::string& dir, const std::string& name,
                     int32_t generation = HVK_GEN_MAIN, uint8_t subPart = 0) {
    memset(&part, 0, sizeof part);
    HvkStatus st{};
    hvk_IndexDescSet(&part.desc, name.c_str(), dir.c_str(), 0, subPart, "KPLQ", "Full", &st);
    part.desc.generation = generation;
    hvk_IndexOpenFiles(&part.desc, "rb", &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    HvkBasicInfo b;
    hvk_BasicInfoRead(&part.desc, &b, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    // The version check returns the number of key characters, which must agree with the basic
    // information.
    ASSERT_EQ(b.keyChars, hvk_CheckVersion(&part, &b, &st));
    // The block index belongs to part from here on, and closePart() releases it with free().
    hvk_KeyBlockIndexRead(&part.desc, &part.info, &part.blockIndex, &st);
    ASSERT_EQ(0, st.retcode);
}

inline void closePart(HvkOpenPart& part) {
    HvkStatus st{};
    hvk_IndexCloseFiles(&part.desc, &st);
    free(part.blockIndex);
    // Cleared so that a second closePart() frees a null pointer, which does nothing.
    part.blockIndex = nullptr;
}

#endif
