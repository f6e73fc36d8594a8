/* A small part written through the section writers and read back through
 * the basic-information, key-file and posting-list readers. */
#include <string.h>

#include <string>
#include <vector>

#include "engine/index/hvkcoder.h"
#include "engine/index/hvkplrd.h"
#include "engine/index/hvkpsbr.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

std::string fixedKey(uint8_t a, uint8_t b, uint8_t c) {
    return std::string{(char)a, 14, (char)b, 14, (char)c, 14};
}

std::string charKey(uint16_t code) {
    uint8_t k[6] = {};
    hvk_MakeCharKey(k, code);
    return std::string(reinterpret_cast<char*>(k), 6);
}

class KeyFile : public ScratchDir {
protected:
    // Two character keys, fixed keys over three first cells (one without
    // postings), a short and a long variable key.
    void writeSmall() {
        PartWriter w(dir, "idx");
        w.special(HVK_SPECIAL_ALL_DOCS, {{0, {1}}, {4, {1}}, {9, {1}}});
        w.key({'D', charKey(0x0041), {{0, {1}}}});
        w.key({'D', charKey(0x0043), {{4, {2}}}});
        w.key({'F', fixedKey('a', 'a', 'a'), {{0, {1, 3}}, {9, {7}}}});
        w.key({'F', fixedKey('a', 'b', 'a'), {}, true});
        w.key({'F', fixedKey('c', 'a', 'a'), {{4, {2}}}});
        w.key({'F', fixedKey('e', 'a', 'a'), {{9, {4}}}});
        w.key({'V', "short", {{4, {9}}}});
        w.key({'V', std::string(50, 'x') + "end", {{0, {5}}, {9, {1, 2, 3}}}});
        w.finish(3);
        HvkStatus st{};
        hvk_KeyBlockIndexBuild(&w.d, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    void TearDown() override {
        closePart(part);
        ScratchDir::TearDown();
    }
    HvkKeyRec seek(const std::string& key, int32_t* number, uint8_t region = 0) {
        HvkKeyRec rec;
        HvkStatus st{};
        hvk_KeyFind(region, reinterpret_cast<const uint8_t*>(key.data()), &part, &rec, number, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        return rec;
    }
    HvkOpenPart part{};
};

TEST_F(KeyFile, WrittenPartReadsBack) {
    writeSmall();
    openPart(part, dir, "idx");
    const HvkBasicInfo& b = part.info;
    EXPECT_EQ(6, b.fixedKeys);
    EXPECT_EQ(6, b.fixedRecords);
    EXPECT_EQ(2, b.charKeys);
    EXPECT_EQ(2, b.varKeys);
    EXPECT_EQ(1 + 4, b.varRecords);  // "short", and 53 bytes in a head and three continuations
    EXPECT_EQ(3, b.docCount);
    EXPECT_EQ(9, b.maxPostDoc);
    EXPECT_EQ(9, b.maxDoc);
    EXPECT_EQ(2, b.keyUnit);
    EXPECT_EQ(6, part.fixedLen);
    // One block entry per first cell of the fixed keys (not the character keys).
    ASSERT_EQ(3, b.blockEntries);
    ASSERT_NE(nullptr, part.blockIndex);
    EXPECT_EQ(2, part.blockIndex[0].firstRecord);
    EXPECT_EQ(4, part.blockIndex[1].firstRecord);
    EXPECT_EQ(5, part.blockIndex[2].firstRecord);
    EXPECT_EQ('a', part.blockIndex[0].prefix[0]);
    // Ranks by ascending posting bytes: 'c' and 'e' hold one entry each, 'a' two.
    EXPECT_EQ(2, part.blockIndex[0].rank);
    // Special entries are normalised as written.
    EXPECT_EQ(HVK_SPECIAL_ALL_DOCS, b.specialKeys[HVK_SPECIAL_ALL_DOCS].head[0]);
    EXPECT_EQ(3, b.specialKeys[HVK_SPECIAL_ALL_DOCS].docCount);
    EXPECT_EQ(-1, b.specialKeys[0].lastDoc);

    // The long key and its continuations, record by record.
    HvkKeyRec recs[HVK_KEY_MAX_RECORDS];
    HvkStatus st{};
    hvk_KeyRead(&part.desc, recs, 7, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ('V', recs[0].kind);
    ASSERT_EQ(4, recs[0].records);
    const uint8_t* c1 = reinterpret_cast<const uint8_t*>(&recs[1]);
    uint16_t total;
    memcpy(&total, c1 + 4, 2);
    EXPECT_EQ(53, total);
    EXPECT_EQ('C', c1[0]);
    EXPECT_EQ(2, c1[2 + 28]);
    EXPECT_EQ(9, recs[0].lastDoc);
    EXPECT_EQ(2, recs[0].docCount);
    int16_t len = 0;
    HvkKeyRec one;
    hvk_KeyRecordLoad(&part.desc, &one, 2, &len, 7, &st);
    EXPECT_EQ(53, len);
    hvk_KeyRecordLoad(&part.desc, &one, 2, &len, 6, &st);
    EXPECT_EQ(6, len);  // "short" padded to its last whole unit
    // Walking on from the current position gives the records in order.
    hvk_KeyRead(&part.desc, recs, 0, &st);
    hvk_KeyRead(&part.desc, recs, -1, &st);
    EXPECT_EQ('D', recs[0].kind);
    EXPECT_EQ(0x43, hvk_GetCode16(recs[0].head));
    EXPECT_EQ(0, st.retcode);
}

TEST_F(KeyFile, SeekBoundaries) {
    writeSmall();
    openPart(part, dir, "idx");
    int32_t n;
    HvkKeyRec r = seek(fixedKey('c', 'a', 'a'), &n);
    EXPECT_EQ(4, n);
    EXPECT_EQ(0, memcmp(r.head, fixedKey('c', 'a', 'a').data(), 6));
    EXPECT_EQ(1, r.docCount);
    // Between two keys of one block: the next key.
    r = seek(fixedKey('a', 'a', 'b'), &n);
    EXPECT_EQ(3, n);
    // A key without postings is found with its head cleared.
    r = seek(fixedKey('a', 'b', 'a'), &n);
    EXPECT_EQ(3, n);
    EXPECT_EQ(0, r.length);
    EXPECT_EQ(0, memcmp(r.head, "\0\0\0\0\0\0", 6));
    // First cell absent, between prefixes: the first record of the next block.
    r = seek(fixedKey('d', 'a', 'a'), &n);
    EXPECT_EQ(5, n);
    EXPECT_EQ('e', r.head[0]);
    // Beyond every prefix: past the end, all zero.
    r = seek(fixedKey('z', 'a', 'a'), &n);
    EXPECT_EQ(6, n);
    HvkKeyRec zero{};
    EXPECT_EQ(0, memcmp(&zero, &r, sizeof r));
    // A key beyond its block's last key lands on the next block's first.
    r = seek(fixedKey('a', 'z', 'z'), &n);
    EXPECT_EQ(4, n);
    // Character keys: found, the next one, and beyond the last the first fixed key.
    HvkKeyRec c;
    uint8_t key6[6];
    HvkStatus st{};
    hvk_KeyLookupChar(0x41, key6, &part, &c, &n, &st);
    EXPECT_EQ(0, n);
    hvk_KeyLookupChar(0x42, key6, &part, &c, &n, &st);
    EXPECT_EQ(1, n);
    EXPECT_EQ(0x43, hvk_GetCode16(c.head));
    hvk_KeyLookupChar(0x44, key6, &part, &c, &n, &st);
    EXPECT_EQ(2, n);
    EXPECT_EQ('F', c.kind);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(KeyFile, PartWithoutFixedKeys) {
    {
        PartWriter w(dir, "idx");
        w.key({'V', "onlyvariable", {{1, {1}}}});
        w.finish(1);
        HvkStatus st{};
        hvk_KeyBlockIndexBuild(&w.d, &st);
        ASSERT_EQ(0, st.retcode);
    }
    openPart(part, dir, "idx");
    EXPECT_EQ(0, part.info.blockEntries);
    EXPECT_EQ(nullptr, part.blockIndex);
    int32_t n = 0;
    HvkKeyRec r;
    HvkStatus st{};
    EXPECT_EQ(-1, hvk_KeySeek(reinterpret_cast<const uint8_t*>("abcdef"), &part, &r, &n, &st));
    EXPECT_EQ(-1, n);
    EXPECT_EQ(0, memcmp(r.head, "\xff\xff\xff\xff\xff\xff", 6));
    EXPECT_EQ(0, r.kind);
    EXPECT_EQ(0, r.length);
}

// Thousands of keys under one first cell: the search narrows by single reads
// before reading one run, and finds every key and every gap.
TEST_F(KeyFile, LargeRangesNarrowByReadsThenOneRun) {
    const int kKeys = 5000;
    {
        PartWriter w(dir, "idx");
        for (int i = 0; i < kKeys; ++i)
            w.key({'F', fixedKey('m', (uint8_t)(0x20 + i / 64), (uint8_t)(0x40 + 2 * (i % 64))), {{i, {1}}}});
        w.finish(kKeys);
        HvkStatus st{};
        hvk_KeyBlockIndexBuild(&w.d, &st);
        ASSERT_EQ(0, st.retcode);
    }
    openPart(part, dir, "idx");
    ASSERT_EQ(1, part.info.blockEntries);
    for (int i = 0; i < kKeys; i += 7) {
        int32_t n;
        HvkKeyRec r = seek(fixedKey('m', (uint8_t)(0x20 + i / 64), (uint8_t)(0x40 + 2 * (i % 64))), &n);
        ASSERT_EQ(i, n);
        ASSERT_EQ(i, r.lastDoc);
        r = seek(fixedKey('m', (uint8_t)(0x20 + i / 64), (uint8_t)(0x41 + 2 * (i % 64))), &n);
        ASSERT_EQ(i + 1, n);
    }
    // Without the block index the same searches run over [D, F-1].
    free(part.blockIndex);
    part.blockIndex = nullptr;
    int32_t n;
    seek(fixedKey('m', 0x20 + 4000 / 64, 0x40 + 2 * (4000 % 64)), &n);
    EXPECT_EQ(4000, n);
}

// A count that places the block index beyond the file is damage, found
// before anything is allocated for it.
TEST_F(KeyFile, BlockIndexCountBeyondTheFileIsAnIntegrityError) {
    {
        PartWriter w(dir, "idx");
        w.key({'F', fixedKey('m', 0x20, 0x40), {{1, {1}}}});
        w.finish(1);
        HvkStatus st{};
        hvk_KeyBlockIndexBuild(&w.d, &st);
        ASSERT_EQ(0, st.retcode);
    }
    openPart(part, dir, "idx");
    ASSERT_EQ(1, part.info.blockEntries);
    for (int32_t bad : {0x10000000, 2}) {
        HvkBasicInfo b = part.info;
        b.blockEntries = bad;
        HvkKeyBlockEntry* got = nullptr;
        HvkStatus st{};
        hvk_KeyBlockIndexRead(&part.desc, &b, &got, &st);
        EXPECT_EQ(HVK_RC_INTEGRITY, st.retcode) << bad;
        EXPECT_EQ(nullptr, got);
    }
}

TEST(KeyCompare, HeadsThenTailsThenRecordCount) {
    auto recs = [](const std::string& s) { return keyRecords({'V', s, {}}); };
    const struct {
        std::string a, b;
        int sign;
    } cases[] = {
        {"abcdef", "abcdeg", -1},
        {"abcdefXXXX", "abcdefXXXX", 0},
        {"abcdefXXXX", "abcdefXXXY", -1},
        {"abcdef", "abcdefX", -1},  // fewer records first
        {"abcdef" + std::string(22, 'q'), "abcdef" + std::string(22, 'q') + "r", -1},
        {"abcdeh", "abcdefZZZZ", 1},
    };
    for (const auto& c : cases) {
        auto a = recs(c.a), b = recs(c.b);
        int r = hvk_KeyCompare(a.data(), b.data());
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b;
    }
}

TEST(BasicInfoCompare, FirstDisagreementDecides) {
    HvkBasicInfo base{};
    memcpy(base.version, "V4_0", 4);
    base.keyChars = 3;
    base.cellSize = 2;
    base.headUnits = 3;
    base.blockThreshold = 1500;
    const struct {
        void (*change)(HvkBasicInfo&);
        int32_t rc, ec;
    } cases[] = {
        {[](HvkBasicInfo& b) {
             b.docCount = 7;
             b.maxDoc = 9;
             b.writeTime = 1;
             b.special[0] = 'x';
         },
         0, 0},
        {[](HvkBasicInfo& b) { b.headUnits = 0; }, 0, 0},
        {[](HvkBasicInfo& b) { b.cellSize = 3; }, 18, 234},
        {[](HvkBasicInfo& b) { b.groupSize = 1; }, 18, 235},
        {[](HvkBasicInfo& b) { b.blockThreshold = 0; }, 18, 297},
        {[](HvkBasicInfo& b) { b.blockSize = 8; }, 18, 298},
        {[](HvkBasicInfo& b) { b.wordRule = 1; }, 18, 236},
        {[](HvkBasicInfo& b) { b.format[3] = 31; }, 18, 237},
        {[](HvkBasicInfo& b) { b.specialKeys[40].kind = 'X'; }, 18, 226},
    };
    for (const auto& c : cases) {
        HvkBasicInfo fresh = base;
        c.change(fresh);
        HvkStatus st{};
        hvk_BasicInfoCompare(&fresh, &base, &st);
        EXPECT_EQ(c.rc, st.retcode);
        EXPECT_EQ(c.ec, st.errcode);
    }
    HvkBasicInfo old = base;
    old.version[3] = '1';
    HvkStatus st{};
    hvk_BasicInfoCompare(&base, &old, &st);
    EXPECT_EQ(23, st.retcode);
    EXPECT_EQ(233, st.errcode);
    // The version check leaves the part image untouched.
    HvkOpenPart part{};
    EXPECT_EQ(-1, hvk_CheckVersion(&part, &old, &st));
    EXPECT_EQ(232, st.errcode);
    EXPECT_EQ(0, part.info.keyChars);
}

TEST_F(KeyFile, ShortMainFileAndMissingContinuation) {
    ASSERT_EQ(0, hvk_MakeDirs(path("idx/Fullmain").c_str()));
    spit(path("idx/Fullmain/hvk.KEY"), std::string(100, '\0'));
    HvkIndexDesc d;
    HvkStatus st{};
    hvk_IndexDescSet(&d, "idx", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
    hvk_IndexOpenMainFile(&d, "rb", &st);
    ASSERT_EQ(0, st.retcode);
    HvkBasicInfo b;
    hvk_BasicInfoRead(&d, &b, nullptr, &st);
    EXPECT_EQ(4, st.retcode);
    EXPECT_EQ(202, st.errcode);
    hvk_IndexCloseMainFile(&d, &st);

    // The last record says continuations follow, but the file ends.
    std::string file(HVK_BINF_SIZE, '\0');
    file += std::string("V\x03", 2) + std::string(26, '\0');
    spit(path("idx/Fullmain/hvk.KEY"), file);
    st = HvkStatus{};
    hvk_IndexOpenMainFile(&d, "rb", &st);
    HvkKeyRec rec;
    int16_t len;
    hvk_KeyRecordLoad(&d, &rec, 2, &len, 0, &st);
    EXPECT_EQ(19, st.retcode);
    EXPECT_EQ(212, st.errcode);
    EXPECT_EQ(path("idx/Fullmain/hvk.KEY"), std::string(st.errfname1));
    st = HvkStatus{};
    hvk_KeyRecordLoad(&d, &rec, 2, &len, -1, &st);
    EXPECT_EQ(210, st.errcode);
    HvkKeyRec buf[HVK_KEY_MAX_RECORDS];
    st = HvkStatus{};
    hvk_KeyRead(&d, buf, 1, &st);
    EXPECT_EQ(19, st.retcode);
    EXPECT_EQ(207, st.errcode);
    st = HvkStatus{};
    hvk_KeyRead(&d, buf, 0, &st);
    EXPECT_EQ(4, st.retcode);
    EXPECT_EQ(209, st.errcode);
    hvk_IndexCloseMainFile(&d, &st);
}

// Postings written through the encoder and document entries read back
// through the list reader's document and position steps.
TEST_F(KeyFile, PostingsReadBackThroughTheListReader) {
    std::map<int32_t, std::vector<int32_t>> big;
    for (int i = 0; i < 3000; ++i) big[7].push_back(1 + 100 * i);  // one entry past 4095 bytes
    big[8] = {1};
    big[70000] = {0x3fffffff};
    {
        PartWriter w(dir, "idx");
        w.key({'F', fixedKey('a', 'a', 'a'), {{0, {1, 2, 64}}, {5, {0x4000}}}});
        w.key({'F', fixedKey('b', 'a', 'a'), big});
        w.key({'F', fixedKey('c', 'a', 'a'), {{3, {1}}}});
        w.finish(4);
    }
    openPart(part, dir, "idx");
    for (int32_t k = 0; k < 3; ++k) {
        HvkKeyRec recs[HVK_KEY_MAX_RECORDS];
        HvkStatus st{};
        hvk_KeyRead(&part.desc, recs, k, &st);
        ASSERT_EQ(0, st.retcode);
        HvkListReader r{};
        hvk_ListReaderInit(&r, &recs[0], 0);
        std::map<int32_t, std::vector<int32_t>> got;
        for (hvk_ListReaderNextDoc(&part.desc, &r, 0, &st); r.docEnd != 'Y';
             hvk_ListReaderNextDoc(&part.desc, &r, r.doc + 1, &st)) {
            ASSERT_EQ(0, st.retcode);
            for (hvk_ListReaderNextPos(&part.desc, &r, 0, &st); r.posEnd != 'Y';
                 hvk_ListReaderNextPos(&part.desc, &r, r.pos + 1, &st))
                got[r.doc].push_back(r.pos);
        }
        EXPECT_EQ(0x7fffffff, r.doc);
        hvk_ListReaderClose(&r, &st);
        hvk_ListReaderClose(&r, &st);  // twice is harmless
        EXPECT_EQ(0, st.retcode);
        if (k == 0) {
            EXPECT_EQ((std::map<int32_t, std::vector<int32_t>>{{0, {1, 2, 64}}, {5, {0x4000}}}), got);
        } else if (k == 1) {
            EXPECT_EQ(big, got);
        } else {
            EXPECT_EQ((std::map<int32_t, std::vector<int32_t>>{{3, {1}}}), got);
        }
    }
    // A single-document list's first entry carries document + 1.
    HvkKeyRec recs[HVK_KEY_MAX_RECORDS];
    HvkStatus st{};
    hvk_KeyRead(&part.desc, recs, 2, &st);
    uint8_t raw[16];
    hvk_FileSeek(&part.desc, hvk_KeyOffset(recs[0]), &st);
    hvk_FileRead(raw, recs[0].length, &part.desc, &st);
    uint32_t gap, len;
    ASSERT_LT(0, hvk_GetHeader(raw, (size_t)recs[0].length, &gap, &len));
    EXPECT_EQ(4u, gap);
    EXPECT_EQ(1u, len);
}

TEST_F(KeyFile, KeyWithoutPostingsEndsTheReaderAtOnce) {
    HvkKeyRec k{};
    k.kind = 'F';
    k.form = HVK_FORM_NO_POSTINGS;
    HvkListReader r{};
    hvk_ListReaderInit(&r, &k, 0);
    HvkIndexDesc none{};
    HvkStatus st{};
    hvk_ListReaderNextDoc(&none, &r, 0, &st);  // the store is never asked
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ('Y', r.docEnd);
    EXPECT_EQ(0x7fffffff, r.doc);
}

// Pairs of every code length, decoded through a buffer small enough that
// every pair needs a refill.
TEST_F(KeyFile, PairCursorDecodesEveryCodeLength) {
    const uint32_t values[] = {63, 64, 16383, 16384, 4194303, 4194304, 268435455, 268435456, 0, 1};
    std::vector<uint8_t> bytes;
    for (uint32_t v : values) {
        uint8_t code[5];
        uint8_t* e = hvk_PutPos(code, v);
        bytes.insert(bytes.end(), code, e);
    }
    // 63 and 64 take one and two bytes; 268435455 four and 268435456 five.
    EXPECT_EQ(1 + 2 + 2 + 3 + 3 + 4 + 4 + 5 + 1 + 1, (int)bytes.size());
    {
        PartWriter w(dir, "idx");
        HvkStatus st{};
        hvk_FileWrite(bytes.data(), (int32_t)bytes.size(), &w.d, &st);
        w.finish(0);
    }
    openPart(part, dir, "idx");
    HvkKeyRec k{};
    k.kind = 'D';
    k.length = (int32_t)bytes.size();
    HvkListReader r{};
    uint8_t buf[20];
    r.buf = buf;
    r.bufSize = sizeof buf;
    hvk_ListReaderInit(&r, &k, 0);
    r.decEnd = (int32_t)bytes.size();
    EXPECT_EQ(buf, r.buf);
    HvkStatus st{};
    int32_t firstSum = -1, secondSum = 0;
    for (size_t i = 0; i < sizeof values / sizeof values[0]; i += 2) {
        firstSum += (int32_t)values[i];
        secondSum += (int32_t)values[i + 1];
        hvk_PairCursorStep(&part.desc, &r, firstSum, secondSum, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(firstSum, r.first);
        EXPECT_EQ(secondSum, r.pos);
        EXPECT_EQ('Y', r.posEnd);  // untouched by the cursor until the end
    }
    EXPECT_EQ(5, r.pairs);
    // Targets already reached decode exactly one more pair; at the end of the
    // decodable data the position end is set.
    r.posEnd = 'N';
    hvk_PairCursorStep(&part.desc, &r, 0, 0, &st);
    EXPECT_EQ(5, r.pairs);
    EXPECT_EQ('Y', r.posEnd);
}

TEST_F(KeyFile, EmptyListNeverReadsTheStore) {
    HvkKeyRec k{};
    HvkListReader r{};
    hvk_ListReaderInit(&r, &k, 0);
    HvkIndexDesc none{};
    HvkStatus st{};
    hvk_PairCursorStep(&none, &r, 1, 1, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ('Y', r.posEnd);
}

}  // namespace
