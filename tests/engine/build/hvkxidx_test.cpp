/*
 * Two vocabulary indexes are merged into one while the word numbers in their postings are
 * renumbered through key maps. The tests write small input parts, call hvk_XIndexMerge and decode
 * the output's fixed keys back into plain maps of word number to positions. A word known to both
 * inputs must appear once in the result. Missing maps, damaged lengths and parts of the wrong kind
 * must end in an error code.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build/hvkxidx.h"
#include "engine/index/hvkcoder.h"
#include "engine/index/hvkidesc.h"
#include "engine/index/hvkpsbr.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

using Postings = std::map<int32_t, std::vector<int32_t>>;

/* Fixed keys of a vocabulary index with their postings. */
std::map<std::string, Postings> fixedKeys(const std::string& dir, const std::string& name) {
    std::map<std::string, Postings> out;
    HvkOpenPart part;
    openPart(part, dir, name, HVK_GEN_MAIN, 1);
    // A key may take several records, so the buffer has room for the largest; the length, count
    // and key bytes are read from the first.
    HvkKeyRec buf[HVK_KEY_MAX_RECORDS];
    for (int32_t n = 0; n < part.info.fixedRecords; ++n) {
        HvkStatus st{};
        hvk_KeyRead(&part.desc, buf, n, &st);
        std::vector<uint8_t> bytes(static_cast<size_t>(buf[0].length));
        hvk_FileSeek(&part.desc, hvk_KeyOffset(buf[0]), &st);
        hvk_FileRead(bytes.data(), buf[0].length, &part.desc, &st);
        EXPECT_EQ(0, st.retcode);
        Postings p;
        // Numbers are stored as gaps, and starting at -1 lets a first gap of 1 stand for number 0.
        // Gaps 1 and 2 give 0 and 2.
        int64_t doc = -1;
        for (const uint8_t* q = bytes.data(); q < bytes.data() + bytes.size();) {
            uint32_t gap, len;
            int h = hvk_GetHeader(q, bytes.data() + bytes.size() - q, &gap, &len);
            doc += gap;
            // Positions are gaps as well, but they start again from 0 for each number. len counts
            // the bytes of positions that follow the h header bytes.
            int32_t at = 0;
            for (const uint8_t* r = q + h; r < q + h + len;) {
                int c = hvk_PosCodeLen(*r);
                at += static_cast<int32_t>(hvk_GetPos(r, c));
                p[static_cast<int32_t>(doc)].push_back(at);
                r += c;
            }
            q += h + len;
        }
        EXPECT_EQ(static_cast<int32_t>(p.size()), buf[0].docCount);
        // The length is given because key bytes may be zero; without it the name would end at the
        // first one.
        out[std::string(reinterpret_cast<char*>(buf[0].head), 6)] = p;
    }
    closePart(part);
    return out;
}

void writeX(const std::string& dir, const std::string& name, const std::vector<TestKey>& keys) {
    PartWriter w(dir, name, HVK_GEN_MAIN, 1);
    for (const auto& k : keys) w.key(k);
    w.finish(0);
}

class XIndexMerge : public ScratchDir {
protected:
    HvkIndexDesc desc(const std::string& name) {
        HvkIndexDesc d{};
        HvkStatus st{};
        hvk_IndexDescSet(&d, name.c_str(), dir.c_str(), 0, 1, "KPLQ", "Full", &st);
        return d;
    }
    // Each pair is a word number and the amount added to it: {2, 1} turns 2 into 3 and {1, 3}
    // turns 1 into 4. The caller gives the map back with hvk_KeyMapFree.
    HvkKeyMap map(std::vector<std::pair<int32_t, int32_t>> pairs) {
        HvkKeyMap m{};
        HvkStatus st{};
        for (auto [k, s] : pairs) hvk_KeyMapAdd(&m, k, s, &st);
        return m;
    }
};

}  // namespace

TEST_F(XIndexMerge, RenumbersBothInputsAndDropsTheSecondCopyOfAWord) {
    // The explicit length of 6 keeps the zero bytes inside the keys.
    const std::string g1("\x11\0A\x02\x12\0", 6), g2("\x11\0B\x02\x12\0", 6), g3("C\x02\x12\0\0\0", 6);
    writeX(dir, "a", {{'F', g1, {{0, {1}}, {2, {1}}}}, {'F', g3, {{2, {2}}}}});
    writeX(dir, "b", {{'F', g1, {{0, {1}}, {1, {1}}}}, {'F', g2, {{1, {1}}}}});
    // A's word 0 stays 0 and its word 2 becomes 3; B's word 0 is the same
    // word as A's 0, its word 1 becomes 4.
    HvkKeyMap maps[2] = {map({{0, 0}, {2, 1}}), map({{0, 0}, {1, 3}})};
    HvkIndexDesc a = desc("a"), b = desc("b"), out = desc("m");
    HvkStatus st{};
    hvk_XIndexMerge(&a, &b, maps, &out, 'N', nullptr, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    auto keys = fixedKeys(dir, "m");
    EXPECT_EQ(3u, keys.size());
    // The first input gives 0 and 3, the second 0 and 4; the shared 0 is kept once, which leaves
    // 0, 3 and 4.
    EXPECT_EQ((Postings{{0, {1}}, {3, {1}}, {4, {1}}}), keys[g1]);
    EXPECT_EQ((Postings{{4, {1}}}), keys[g2]);
    EXPECT_EQ((Postings{{3, {2}}}), keys[g3]);

    // With the second input absent, the first one's lists are renumbered.
    HvkIndexDesc only = desc("o");
    hvk_XIndexMerge(&a, nullptr, maps, &only, 'N', nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    auto k2 = fixedKeys(dir, "o");
    EXPECT_EQ((Postings{{0, {1}}, {3, {1}}}), k2[g1]);
    EXPECT_EQ((Postings{{3, {2}}}), k2[g3]);

    // A key map without pairs cannot renumber.
    HvkKeyMap empty[2] = {};
    HvkIndexDesc bad = desc("x");
    hvk_XIndexMerge(&a, nullptr, empty, &bad, 'N', nullptr, &st);
    EXPECT_EQ(HVK_RC_UNEXPECTED, st.retcode);
    EXPECT_EQ(608, st.errcode);
    for (auto& m : maps) hvk_KeyMapFree(&m);
}

TEST_F(XIndexMerge, AListRunningPastTheStoreIsADamagedIndexNotAnAllocation) {
    const std::string g1("\x11\0A\x02\x12\0", 6);
    writeX(dir, "a", {{'F', g1, {{0, {1}}, {2, {1}}}}});
    HvkIndexDesc a = desc("a"), out = desc("m");
    char keyFile[HVK_IDX_PATH];
    // The path names the key file's directory; its first chunk holds the header and, right behind
    // it, the first key record.
    hvk_MakeIndexPath(keyFile, HVK_IDX_PATH, &a, HVK_K_MAIN);
    std::string p = std::string(keyFile) + "/0000";
    std::string data = slurp(p);
    ASSERT_GE(data.size(), (size_t)HVK_BINF_SIZE + 20);
    // 0x7ffffff0 is still positive as a signed 32-bit length, so a test for negative values would
    // let it through. It has to be refused by comparing it with what the store holds, before some
    // 2 GB are requested.
    data.replace(HVK_BINF_SIZE + 16, 4, std::string("\x7f\xff\xff\xf0", 4));  // the key's list length
    spit(p, data);
    HvkKeyMap maps[2] = {map({{0, 0}}), map({})};
    HvkStatus st{};
    hvk_XIndexMerge(&a, nullptr, maps, &out, 'N', nullptr, &st);
    EXPECT_EQ(HVK_RC_INTEGRITY, st.retcode);
    EXPECT_EQ(3223, st.errcode);
    for (auto& m : maps) hvk_KeyMapFree(&m);
}

// The maps are null and the code is 605, not the 608 of an empty map, so the kind of key is what
// stops the merge.
TEST_F(XIndexMerge, RefusesAPartWithVariableKeys) {
    writeX(dir, "v", {{'V', "abcdefgh", {{0, {1}}}}});
    HvkIndexDesc v = desc("v"), out = desc("m");
    HvkStatus st{};
    hvk_XIndexMerge(&v, nullptr, nullptr, &out, 'N', nullptr, &st);
    EXPECT_EQ(HVK_RC_UNEXPECTED, st.retcode);
    EXPECT_EQ(605, st.errcode);
}
