/*
 * Writes small index parts to a scratch directory and reads them back, to check that appended
 * sections keep their posting lists reachable, that key counts agree with the main file's length,
 * and that malformed key records are refused. Parts are written, finished and only then reopened
 * through index descriptors, whose base offset selects the section to read. A last test needs no
 * files: it compares document entries emitted into a block with the same entries put together from
 * the header coder.
 */
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "engine/build/hvksect.h"
#include "engine/index/hvkcoder.h"
#include "engine/index/hvkplrd.h"
#include "engine/index/hvkpsbr.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

using Postings = std::map<int32_t, std::vector<int32_t>>;

// Walks a key's whole list into a map. Each step asks for the next document or position at or
// after the current one plus one, so nothing is visited twice. Both loops also stop on a failed
// status, and the reader is closed before that status is checked.
Postings readList(HvkIndexDesc* d, const HvkKeyRec& rec) {
    HvkStatus st{};
    HvkListReader r{};
    hvk_ListReaderInit(&r, &rec, 0);
    Postings got;
    for (hvk_ListReaderNextDoc(d, &r, 0, &st); r.docEnd != 'Y' && st.retcode == 0;
         hvk_ListReaderNextDoc(d, &r, r.doc + 1, &st))
        for (hvk_ListReaderNextPos(d, &r, 0, &st); r.posEnd != 'Y' && st.retcode == 0;
             hvk_ListReaderNextPos(d, &r, r.pos + 1, &st))
            got[r.doc].push_back(r.pos);
    hvk_ListReaderClose(&r, &st);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    return got;
}

class Sections : public ScratchDir {};

// A key stores its list's offset within the posting store. When one section is appended to another
// part, its lists land behind those already there, so each offset must grow by the old end of the
// store.
TEST_F(Sections, AppendedSectionShiftsItsPostingOffsets) {
    const Postings a = {{1, {1, 2}}, {2, {9}}}, b = {{5, {3}}}, b2 = {{6, {4, 5}}};
    {
        PartWriter w(dir, "idx", HVK_GEN_SECTION);
        w.key({'F', "aaaaaa", a});
        w.finish(2);
    }
    {
        PartWriter w(dir, "idx", HVK_GEN_SECTION + 1);
        w.special(HVK_SPECIAL_ALL_DOCS, {{5, {1}}, {6, {1}}});
        w.key({'F', "bbbbbb", b});
        w.key({'V', "a long variable key", b2});
        w.finish(2);
    }
    EXPECT_TRUE(exists(path("idx.K00")));
    EXPECT_TRUE(exists(path("idx.P01")));

    HvkIndexDesc t, s;
    HvkStatus st{};
    hvk_IndexDescSet(&t, "idx", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
    hvk_IndexDescSet(&s, "idx", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
    t.generation = HVK_GEN_SECTION;
    s.generation = HVK_GEN_SECTION + 1;
    // Only the target is opened, for update. The source descriptor is handed to the append with
    // just its name and generation set.
    hvk_IndexOpenFiles(&t, "rb+", &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_EQ(0, hvk_BufSeek(t.mainFile, 0, 2));
    // The old end of the main file is where the appended section will begin. It is kept as the
    // base offset for writing now and for reading the section later.
    int64_t base = hvk_BufTell(t.mainFile);
    t.baseOffset = base;
    hvk_FileSeek(&t, -1, &st);
    // The old end of the posting store, and thus the amount by which the appended offsets must
    // shift.
    int64_t h = t.storePos;
    EXPECT_LT(0, h);
    hvk_SectionAppend(&t, &s, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    hvk_IndexCloseFiles(&t, &st);
    ASSERT_EQ(0, st.retcode);

    HvkOpenPart part{};
    hvk_IndexDescSet(&part.desc, "idx", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
    part.desc.generation = HVK_GEN_SECTION;
    hvk_IndexOpenFiles(&part.desc, "rb", &st);
    HvkKeyRec recs[HVK_KEY_MAX_RECORDS];
    hvk_KeyRead(&part.desc, recs, 0, &st);
    // With base offset 0 the first section is read, and its list must be unchanged by the append.
    EXPECT_EQ(a, readList(&part.desc, recs[0]));
    // From here on reads go to the second section, whose own counts and special keys apply.
    part.desc.baseOffset = base;
    HvkBasicInfo info;
    hvk_BasicInfoRead(&part.desc, &info, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(1, info.fixedKeys);
    EXPECT_EQ(2, info.docCount);
    EXPECT_EQ((Postings{{5, {1}}, {6, {1}}}), readList(&part.desc, info.specialKeys[HVK_SPECIAL_ALL_DOCS]));
    hvk_KeyRead(&part.desc, recs, 0, &st);
    EXPECT_EQ(0, memcmp(recs[0].head, "bbbbbb", 6));
    // In its own store the section's lists began at 0: the '&' list, then this key's.
    EXPECT_EQ(h, hvk_KeyOffset(info.specialKeys[HVK_SPECIAL_ALL_DOCS]));
    EXPECT_EQ(h + info.specialKeys[HVK_SPECIAL_ALL_DOCS].length, hvk_KeyOffset(recs[0]));
    EXPECT_EQ(b, readList(&part.desc, recs[0]));
    hvk_KeyRead(&part.desc, recs, 1, &st);
    EXPECT_EQ('V', recs[0].kind);
    EXPECT_EQ(b2, readList(&part.desc, recs[0]));
    hvk_IndexCloseFiles(&part.desc, &st);
}

// The size check compares the record counts with the real length of the main file, and must leave
// the posting store's position alone because writing goes on afterwards.
TEST_F(Sections, MainFileLengthCheck) {
    {
        PartWriter w(dir, "idx");
        w.key({'F', "aaaaaa", {{1, {1}}}});
        w.key({'V', std::string(30, 'v'), {{2, {2}}}});
        HvkStatus st{};
        // Entries still in the block are written out first, so that storePos and the file's own
        // position can be compared.
        hvk_DocBlockFlush(&w.d, w.block, &w.fill, &st);
        int64_t at = w.d.storePos;
        hvk_MainFileCheckSize(&w.d, &w.b, &st);
        EXPECT_EQ(at, w.d.storePos);
        EXPECT_EQ(at, hvk_FileTell(&w.d, &st));  // measuring left the store where it was
        EXPECT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(1, w.b.postingMB);
        w.b.varRecords += 1;  // counts that do not match the file
        hvk_MainFileCheckSize(&w.d, &w.b, &st);
        EXPECT_EQ(16, st.retcode);
        EXPECT_EQ(517, st.errcode);
        // The right count is restored so that the part can be finished normally.
        w.b.varRecords -= 1;
        w.finish(2);
    }
}

TEST_F(Sections, KeyWriteRefusesOtherKindsAndBrokenContinuations) {
    PartWriter w(dir, "idx");
    HvkKeyRec bad{};
    bad.kind = 'X';
    HvkStatus st{};
    hvk_KeyWrite(&w.d, &w.b, &bad, ')', &st);
    EXPECT_EQ(17, st.retcode);
    EXPECT_EQ(501, st.errcode);
    HvkKeyRec two[2] = {};
    two[0].kind = 'V';
    // The first record announces two records, but the second carries kind 'V' again, so it is
    // refused as a continuation of the first.
    two[0].records = 2;
    two[1].kind = 'V';
    st = HvkStatus{};
    hvk_KeyWrite(&w.d, &w.b, two, ')', &st);
    EXPECT_EQ(503, st.errcode);
    // With the counter at the largest int32_t, one more fixed record would overflow it, so the
    // write must be refused.
    w.b.fixedRecords = 0x7fffffff;
    HvkKeyRec f{};
    f.kind = 'F';
    st = HvkStatus{};
    hvk_KeyWrite(&w.d, &w.b, &f, ')', &st);
    EXPECT_EQ(157, st.retcode);
    EXPECT_EQ(526, st.errcode);
    // The counts are put back to those of a part without keys, which is what finish(0) then
    // closes.
    w.b.fixedRecords = 0;
    w.b.fixedKeys = 0;
    w.b.varKeys = 0;
    w.b.varRecords = 0;
    w.finish(0);
}

}  // namespace

TEST(DocumentEntries, InTheBlockAsTheHeaderCoderWritesThem) {
    // The values lie on both sides of the 4, 8 and 12 bit limits, where the size of a coded number
    // is most likely to change.
    const uint32_t deltas[] = {1, 15, 16, 255, 256, 4095, 4096, 70000};
    const uint32_t lens[] = {1, 15, 16, 17, 255, 256, 300};
    std::vector<uint8_t> codes(300);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(0xC0 + i % 64);
    for (uint32_t delta : deltas)
        for (uint32_t len : lens)
            for (int32_t start : {0, HVK_DOC_BLOCK - 1 - HVK_HEADER_MAX - static_cast<int32_t>(len)}) {
                std::vector<uint8_t> block(HVK_DOC_BLOCK, 0xEE);
                HvkIndexDesc d{};
                // The store position starts at a different number from fill, so the check shows
                // that both advance by the same amount.
                d.storePos = 1000 + start;
                int32_t fill = start;
                HvkStatus st{};
                hvk_DocEntryEmitBytes(&d, delta, codes.data(), len, block.data(), &fill, &st);
                ASSERT_EQ(0, st.retcode);
                uint8_t header[HVK_HEADER_MAX];
                // hvk_PutHeader returns the address behind the last byte written, and the
                // difference is the header's length.
                const int32_t hs = static_cast<int32_t>(hvk_PutHeader(header, delta, len) - header);
                std::vector<uint8_t> want(header, header + hs);
                want.insert(want.end(), codes.begin(), codes.begin() + len);
                EXPECT_EQ(start + static_cast<int32_t>(want.size()), fill) << delta << " " << len;
                EXPECT_EQ(1000 + fill, d.storePos);
                EXPECT_EQ(want, std::vector<uint8_t>(block.begin() + start, block.begin() + fill))
                    << delta << " " << len;
                // The byte after the entry still has its fill value, so the emitter wrote nothing
                // there.
                EXPECT_EQ(0xEE, block[fill]);
            }
}
