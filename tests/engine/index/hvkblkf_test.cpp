/*
 * Tests the slot map, the free list, the page file and the whole-file helpers that the block files
 * are built on. The slot map and the free list are first driven through calls in memory or on
 * disk, then saved and compared byte for byte, with numbers stored high byte first, and loaded
 * again. The damage tests save a good image, overwrite bytes in it and expect load to refuse it
 * with set codes. The page file tests follow pages through the cache by pins, frame counts and
 * what a fetch returns.
 */
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "engine/index/hvkblkf.h"
#include "engine/index/hvkcoder.h"
#include "tests/engine/blockfile_fixture.h"

namespace {

// The lengths stand in pairs on both sides of a class limit: 8 still fits class 0 and 9 needs
// class 1. Length 0 takes the smallest class, and one byte over the largest slot of 16384 throws.
TEST(HvkSizeClass, LengthsToClasses) {
    struct {
        uint32_t len;
        int32_t cls;
    } cases[] = {{0, 0},     {1, 0},     {8, 0},     {9, 1},     {16, 1},     {17, 2},
                 {1092, 18}, {1093, 19}, {4096, 24}, {4097, 25}, {10923, 30}, {16384, 30}};
    for (const auto& c : cases) EXPECT_EQ(hvk_SizeClass(c.len), c.cls) << c.len;
    expectThrows(17, 3103, [] { hvk_SizeClass(16385); });
    // The table ascends strictly and ends at the largest slot.
    for (int i = 1; i < HVK_SIZE_CLASSES; ++i) EXPECT_LT(hvk_SizeClassSize[i - 1], hvk_SizeClassSize[i]);
    EXPECT_EQ(hvk_SizeClassSize[HVK_SIZE_CLASSES - 1], HVK_SLOT_MAX);
}

TEST(HvkSlotMap, BitmapAndInlineBlocks) {
    CHvkSlotMapFile m;
    m.init(32768);
    EXPECT_EQ(m.classLimit(), 18);
    int32_t b17 = m.addBlock(17, true, false);
    // A slot of class 17 has 910 bytes, and 36 of them fill 32760 of the 32768 bytes.
    EXPECT_EQ(m.slotsPerBlock(17), 36u);
    EXPECT_EQ(m.bitmapBytes(), 5u);
    // 36 slots need 36 bits, so five bytes; the last uses its top four bits, which makes 0xF0. A
    // set bit means a free slot.
    EXPECT_EQ(m.bitmapArea()[4], 0xF0);
    EXPECT_EQ(m.entry(b17).free, 36u);
    int32_t b18 = m.addBlock(18, true, false);
    // The 30 slots of class 18 fit in the 32-bit word of the entry itself, so this block adds
    // nothing to the bitmap area.
    EXPECT_EQ(m.entry(b18).bitmap, 0xFFFFFFFCu);  // 30 slots in the top bits
    // The last argument takes the first slot at once: the top bit is cleared and 29 slots stay
    // free. isFree wants the byte offset of a slot, so 1092 is the second one.
    int32_t t = m.addBlock(18, true, true);
    EXPECT_EQ(m.entry(t).bitmap, 0x7FFFFFFCu);
    EXPECT_EQ(m.entry(t).free, 29u);
    EXPECT_EQ(m.isFree(t, 0), 0);
    EXPECT_EQ(m.isFree(t, 1092), 1);

    CHvkSlotMapFile other;
    other.init(16384);
    EXPECT_EQ(other.classLimit(), 21);
}

// Without a current block, allocate walks the chain from lowest and accepts only a block with more
// than half its slots free. The current block is exempt from that rule.
TEST(HvkSlotMap, HalfFreeRuleAndCurrentBlock) {
    CHvkSlotMapFile m;
    m.init(32768);
    HvkClassState* st = m.classState();
    int32_t a = m.linkBlock(17, false), b = m.linkBlock(17, false);
    EXPECT_EQ(m.entry(a).next, b);
    uint32_t off;
    // Setting current steers allocate to a chosen block: 18 slots go from a and 17 from b, which
    // leaves 18 and 19 of 36 free, one on each side of the limit.
    st[17].current = a;
    for (int i = 0; i < 18; ++i) ASSERT_EQ(m.allocate(17, true, &off), a);
    st[17].current = b;
    for (int i = 0; i < 17; ++i) ASSERT_EQ(m.allocate(17, true, &off), b);
    EXPECT_EQ(m.entry(a).free, 18u);
    EXPECT_EQ(m.entry(b).free, 19u);

    st[17].current = -1;
    st[17].lowest = a;
    EXPECT_EQ(m.allocate(17, true, &off), b);  // 18 free is not more than half of 36
    // The walk passed over a, so the candidate moved on to b, which now has 18 free as well.
    EXPECT_EQ(st[17].lowest, b);
    st[17].current = a;
    EXPECT_EQ(m.allocate(17, true, &off), a);  // the current block takes slots while it has any
    // Slots 0 to 17 of a were taken above, so the next is number 18.
    EXPECT_EQ(off, 18u * 910);

    // Walk ends: no candidate.
    st[17].current = -1;
    st[17].lowest = a;
    // By now a has 17 free and b 18, so neither may give a slot while there is no current block.
    for (int i = 0; i < 10; ++i) m.allocate(17, true, &off);
    while (m.entry(b).free > 18) m.allocate(17, true, &off);
    st[17].lowest = a;
    EXPECT_EQ(m.allocate(17, true, &off), -1);
    // A walk without result clears the candidate, so that later calls need not repeat it.
    EXPECT_EQ(st[17].lowest, -1);
    // This brings b from 18 to 19 free, over half again, and makes it the candidate.
    m.free(b, 0);
    EXPECT_EQ(st[17].lowest, b);
}

TEST(HvkSlotMap, BitmapSearchStartsAtHintAndFreesLowerTheCandidate) {
    CHvkSlotMapFile m;
    m.init(32768);
    uint32_t off;
    int32_t b = m.newBlockWithSlot(0, &off);  // 4096 slots of 8 bytes, slot 0 taken
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(m.entry(b).free, 4095u);
    m.classState()[0].current = b;
    EXPECT_EQ(m.allocate(0, true, &off), b);
    EXPECT_EQ(off, 8u);
    // Slot 0 becomes free while slot 1 stays taken, so the next call shows where the search
    // begins.
    m.free(b, 0);
    // The search starts at the hint byte (0) and takes the highest set bit: slot 0 again.
    EXPECT_EQ(m.allocate(0, true, &off), b);
    EXPECT_EQ(off, 0u);
    // Offset 3 is no multiple of the 8-byte slot, and block 7 is not in the map, which holds one
    // block; both give the same error.
    expectThrows(16, HVK_EC_SLOT_ADDRESS, [&] { m.free(b, 3); });
    expectThrows(16, HVK_EC_SLOT_ADDRESS, [&] { m.free(7, 0); });
}

TEST(HvkSlotMap, ExtendRotatesClasses) {
    CHvkSlotMapFile m;
    m.init(16384);
    m.linkBlock(5, false);
    expectThrows(17, 3114, [&] { m.extend(0); });
    // The new blocks take the classes 0 to 30 in turn and then begin again: block 1 gets class 0,
    // block 31 class 30 and block 32 class 0. Together with the first block that makes 34.
    m.extend(33);
    EXPECT_EQ(m.blockCount(), 34);
    EXPECT_EQ(m.entry(1).cls, 0);
    EXPECT_EQ(m.entry(31).cls, 30);
    EXPECT_EQ(m.entry(32).cls, 0);
    EXPECT_EQ(m.classState()[0].last, 32);
    // Blocks of one class stay chained in ascending order, also across a whole round of classes.
    EXPECT_EQ(m.entry(1).next, 32);
}

// Releases are collected beside the map and reach it only with mergeInto, so until then a released
// slot can't be given out again.
TEST(HvkSlotMap, ReleaseMapMerge) {
    CHvkSlotMapFile m;
    m.init(32768);
    uint32_t off;
    int32_t a = m.newBlockWithSlot(18, &off);
    int32_t b = m.newBlockWithSlot(3, &off);
    CHvkSlotMapFile work;
    // The work map is a copy, so the merge below must leave m as it was.
    work.copy(m);
    CHvkReleaseMap rel;
    rel.serve(work);
    rel.noteRelease(b, 0, 3);
    rel.noteRelease(a, 0, 18);
    // The same slot is noted twice on purpose. It must count once, or b would end with more free
    // slots than it has.
    rel.noteRelease(b, 0, 3);
    EXPECT_EQ(rel.blockCount(), 2);
    // Noted but not merged: the slot still counts as taken.
    EXPECT_EQ(work.isFree(a, 0), 0);
    rel.mergeInto(work);
    EXPECT_EQ(work.isFree(a, 0), 1);
    // All 30 slots of the block are free again.
    EXPECT_EQ(work.entry(a).free, 30u);
    EXPECT_EQ(work.entry(b).free, m.slotsPerBlock(3));
    EXPECT_EQ(m.isFree(a, 0), 0);  // the committed map is untouched
}

class HvkBlockFiles : public ScratchDir {};

TEST_F(HvkBlockFiles, SlotMapGoldenBytesAndRoundTrip) {
    CHvkSlotMapFile m;
    m.init(32768);
    m.linkBlock(18, true);
    m.linkBlock(17, false);
    std::string p = path("x.SC");
    m.save(p.c_str());
    // 128 bytes of header, two entries of 16 bytes and the five bitmap bytes of the class 17
    // block; the class 18 block keeps its bits in its entry.
    Bytes want(128 + 32 + 5, 0);
    // After the leading 2 come the block size 0x8000 at byte 4, the block count 2 at byte 8 and
    // the bitmap bytes 5 at byte 12.
    const uint8_t head[] = {2, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 2, 0, 0, 0, 5};
    memcpy(want.data(), head, sizeof head);
    // 0x1D is 29 free slots, followed by the inline bitmap with its top bit cleared, -1 for no
    // next block, and the class.
    const uint8_t e0[] = {0, 0, 0, 0x1D, 0x7F, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 18, 0};
    // 0x24 is 36 free slots. For this class the second number is the offset into the bitmap area,
    // here 0.
    const uint8_t e1[] = {0, 0, 0, 0x24, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 17, 0};
    memcpy(&want[128], e0, 16);
    memcpy(&want[144], e1, 16);
    const uint8_t bm[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xF0};
    memcpy(&want[160], bm, 5);
    EXPECT_EQ(readAll(p), want);

    CHvkSlotMapFile back;
    back.load(p.c_str());
    EXPECT_EQ(back.blockCount(), 2);
    // The rest of the header is zero and holds no class state, so load has to build lowest and
    // last from the entries.
    EXPECT_EQ(back.classState()[18].lowest, 0);
    EXPECT_EQ(back.classState()[17].last, 1);
    back.save(path("y.SC").c_str());
    EXPECT_EQ(readAll(path("y.SC")), want);
}

TEST_F(HvkBlockFiles, DamagedSlotMapsAreIntegrityErrors) {
    CHvkSlotMapFile m;
    m.init(32768);
    m.linkBlock(17, false);
    m.linkBlock(17, false);
    std::string p = path("x.SC");
    m.save(p.c_str());
    Bytes good = readAll(p);
    struct {
        const char* what;
        size_t at;
        uint8_t value;
        int32_t ec;
    } cases[] = {
        {"block count", 11, 9, HVK_EC_SLOTMAP_DAMAGED},
        {"bitmap bytes", 15, 200, HVK_EC_SLOTMAP_DAMAGED},
        {"block size", 6, 0x01, HVK_EC_SLOTMAP_DAMAGED},
        {"class", 128 + 14, 40, HVK_EC_SLOTMAP_ENTRY},
        {"bitmap offset", 128 + 7, 9, HVK_EC_SLOTMAP_ENTRY},
        {"free count", 128 + 3, 37, HVK_EC_SLOTMAP_ENTRY},
        {"chain backwards", 144 + 11, 0, HVK_EC_SLOTMAP_ENTRY},
        {"bits disagree with count", 160, 0x7F, HVK_EC_SLOTMAP_ENTRY},
    };
    // Each case spoils a fresh copy of the good image, so the expected code comes from that change
    // alone. The two entries start at 128 and 144 and the bitmaps at 160; a free count of 37, for
    // example, is one more than the 36 slots of the block.
    for (const auto& c : cases) {
        Bytes bad = good;
        bad[c.at] = c.value;
        // The second block ends the chain with -1, four bytes of 0xFF. All four must be cleared to
        // make it point back to block 0; one byte alone would leave the number negative.
        if (c.at == 144 + 11) memset(&bad[144 + 8], 0, 4);
        writeAll(p, bad);
        CHvkSlotMapFile back;
        SCOPED_TRACE(c.what);
        expectThrows(16, c.ec, [&] { back.load(p.c_str()); });
    }
    // 100 bytes are less than the header, which is reported as a short read, not as damage.
    Bytes cut(good.begin(), good.begin() + 100);
    writeAll(p, cut);
    CHvkSlotMapFile back;
    expectThrows(4, 3353, [&] { back.load(p.c_str()); });
}

TEST_F(HvkBlockFiles, FreeListGoldenBytesAndRules) {
    std::string p = path("x.NC");
    CHvkFreeListFile l;
    l.create(p.c_str(), 4096);
    // An empty list is just its header of 124 bytes: format 1 in byte 0 and the block size 0x1000
    // in bytes 4 to 7.
    Bytes empty(124, 0);
    empty[0] = 1;
    empty[6] = 0x10;
    EXPECT_EQ(readAll(p), empty);

    l.add(7);
    l.add(3);
    l.add(12);
    // With false as second argument the number stays in the list, which is why 12 can be handed
    // out again two calls later.
    EXPECT_EQ(l.take(-1, false), 12);  // last in the current order
    EXPECT_EQ(l.take(5, false), 7);    // first not below 5, after sorting
    EXPECT_EQ(l.take(20, false), 12);  // above all: the last
    EXPECT_EQ(l.take(0, false), 3);
    // Only listed numbers can be removed, and 4 was never added.
    expectThrows(17, 3004, [&] { l.remove(4); });
    // Blocks 0 to 12 are known now. Block 13 lies past them and counts as free without being
    // listed, while 4 is known, not listed and so in use.
    l.setKnownCount(13);
    EXPECT_EQ(l.isFree(3), 1);
    EXPECT_EQ(l.isFree(4), 0);
    EXPECT_EQ(l.isFree(13), 1);
    l.remove(7);
    l.save(p.c_str());
    Bytes want = empty;
    // The known count is stored at byte 8 and the number of entries at byte 12; the entries follow
    // the header in ascending order.
    want[11] = 13;
    want[15] = 2;
    const uint8_t nums[] = {0, 0, 0, 3, 0, 0, 0, 12};
    want.insert(want.end(), nums, nums + 8);
    EXPECT_EQ(readAll(p), want);

    CHvkFreeListFile back;
    back.load(p.c_str(), 4096);
    EXPECT_EQ(back.count(), 2);
    EXPECT_EQ(back.knownCount(), 13u);
    CHvkFreeListFile other;
    // The block size is stored in the file, and a caller that expects another one is refused.
    expectThrows(17, 3001, [&] { other.load(p.c_str(), 8192); });

    CHvkFreeListFile tail;
    tail.init(4096);
    tail.add(20);
    tail.add(15);
    // The lists are joined to 3, 12, 20, 15; taking from 13 up must still find 15, although 20
    // stands before it.
    back.append(tail);
    EXPECT_EQ(back.count(), 4);
    EXPECT_EQ(back.take(13, false), 15);
}

TEST_F(HvkBlockFiles, DamagedAndDisabledFreeLists) {
    std::string p = path("x.LC");
    CHvkFreeListFile l;
    l.init(4096);
    l.add(5);
    l.add(6);
    l.save(p.c_str());
    Bytes good = readAll(p);

    Bytes bad = good;
    // Only two numbers follow the header.
    bad[15] = 200;  // count past the file
    writeAll(p, bad);
    CHvkFreeListFile a;
    expectThrows(16, HVK_EC_FREELIST_DAMAGED, [&] { a.load(p.c_str(), 4096); });

    bad = good;
    // The numbers start at byte 124, so byte 127 is the low byte of the first one, and 5 becomes
    // 6.
    bad[127] = 6;  // block 6 listed twice
    writeAll(p, bad);
    CHvkFreeListFile b;
    expectThrows(16, HVK_EC_FREELIST_DAMAGED, [&] { b.load(p.c_str(), 4096); });

    bad = Bytes(124, 0);
    bad[6] = 0x10;  // format 0: no list follows
    writeAll(p, bad);
    CHvkFreeListFile c;
    // Format 0 loads without an error but leaves the list disabled: no block counts as free, and
    // save writes no bytes.
    c.load(p.c_str(), 4096);
    EXPECT_FALSE(c.enabled());
    EXPECT_EQ(c.isFree(99), 0);
    c.remove(3);  // a disabled list ignores removals
    std::string q = path("never.LC");
    c.save(q.c_str());
    EXPECT_TRUE(readAll(q).empty());
}

TEST_F(HvkBlockFiles, PageFileFetchAndNewPage) {
    std::string p = path("x.LF");
    CHvkNamedPageFile* f = CHvkNamedPageFile::openFile(p.c_str(), 512, true, true);
    HvkPageHandle h;
    // The new file has no pages, so even page 0 is out of range.
    expectThrows(19, 3093, [&] { f->fetch(0, &h, true); });
    EXPECT_EQ(f->newPage(), 0);
    EXPECT_EQ(f->newPage(), 1);
    EXPECT_EQ(f->frameCount(), 48);
    // fetch returns whether the page was in the cache already; the page stays pinned until
    // release.
    EXPECT_TRUE(f->fetch(1, &h, true));  // still cached
    memset(h.data, 0xAB, 512);
    // The true marks the page as changed, so that its bytes reach the file.
    f->release(&h, true);
    EXPECT_TRUE(f->fetch(1, &h, true));
    EXPECT_EQ(h.data[511], 0xAB);
    EXPECT_EQ(f->pinsOut(), 1);
    // The second fetch of page 1 is still pinned, and closing with a pin out is an error.
    expectThrows(17, 3083, [&] { CHvkNamedPageFile::closeAndDelete(f); });  // deleted all the same

    f = CHvkNamedPageFile::openFile(p.c_str(), 512, false, true);
    EXPECT_EQ(f->pageCount(), 2);
    EXPECT_FALSE(f->fetch(1, &h, true));
    // The changed page was written although the close before threw.
    EXPECT_EQ(h.data[0], 0xAB);
    f->release(&h, false);
    CHvkNamedPageFile::closeAndDelete(f);
    Bytes disk = readAll(p);
    ASSERT_EQ(disk.size(), 1024u);
    EXPECT_EQ(disk[0], 0);
    EXPECT_EQ(disk[1023], 0xAB);

    f = CHvkNamedPageFile::openFile(p.c_str(), 512, false, false);
    EXPECT_EQ(f->pageCount(), 2);
    CHvkNamedPageFile::closeAndDelete(f);
    expectThrows(3, 3351, [&] { CHvkNamedPageFile::openFile(path("missing").c_str(), 512, false, false); });
}

TEST_F(HvkBlockFiles, PageCacheGrowthAndLookupSwitch) {
    std::string p = path("x.ND");
    CHvkNamedPageFile* f = CHvkNamedPageFile::openFile(p.c_str(), 256, true, true);
    // Each page is released before the next one is made, so 100 pages pass through 48 frames
    // without growth.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(f->newPage(), i);
        HvkPageHandle h;
        f->fetch(i, &h, true);
        h.data[0] = (uint8_t)i;
        f->release(&h, true);
    }
    EXPECT_EQ(f->frameCount(), 48);
    std::vector<HvkPageHandle> pins(60);
    for (int i = 0; i < 40; ++i) f->fetch(i, &pins[i], true);  // 8 frames left unpinned
    EXPECT_EQ(f->frameCount(), 48);
    f->fetch(40, &pins[40], true);
    // A fifth of 48 is 9 in whole numbers, which gives 57; the next growth adds 11 and gives 68.
    EXPECT_EQ(f->frameCount(), 57);  // grew by a fifth
    EXPECT_TRUE(f->lookupOn());
    for (int i = 41; i < 50; ++i) f->fetch(i, &pins[i], true);
    EXPECT_EQ(f->frameCount(), 68);
    EXPECT_FALSE(f->lookupOn());  // past 64 frames: written through from now on
    ASSERT_EQ(f->flush(), 0);
    EXPECT_EQ(readAll(p).size(), 100u * 256);
    // Pages 0 to 39 were pinned before the cache grew. Their handles must still show the right
    // bytes, so growth may not move pinned pages.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(pins[i].data[0], (uint8_t)i);
        f->release(&pins[i], false);
    }
    HvkPageHandle h;
    EXPECT_FALSE(f->fetch(7, &h, true));
    f->release(&h, false);
    EXPECT_FALSE(f->fetch(7, &h, true));  // every fetch reads the file
    h.data[1] = 0x5A;
    f->release(&h, true);  // written at the last unpin
    EXPECT_FALSE(f->fetch(7, &h, true));
    EXPECT_EQ(h.data[1], 0x5A);
    f->release(&h, false);
    CHvkNamedPageFile::closeAndDelete(f);
    EXPECT_EQ(readAll(p)[7 * 256 + 1], 0x5A);
}

TEST_F(HvkBlockFiles, FileUtilities) {
    std::string a = path("a"), b = path("b");
    writeAll(a, Bytes{1, 2, 3});
    writeAll(b, Bytes{9});
    // The target takes over the bytes of the first file, which is left without any.
    hvk_BlockFileReplace(a.c_str(), b.c_str());
    EXPECT_EQ(readAll(b), Bytes({1, 2, 3}));
    EXPECT_TRUE(readAll(a).empty());
    hvk_BlockFileCopy(b.c_str(), a.c_str());
    EXPECT_EQ(readAll(a), Bytes({1, 2, 3}));
    hvk_BlockFileDelete(a.c_str());
    expectThrows(8, 3091, [&] { hvk_BlockFileDelete(a.c_str()); });
    // Written out instead of using expectThrows because the file name in the status is checked
    // too. The source was deleted above, yet errfname2 names the target.
    try {
        hvk_BlockFileCopy(a.c_str(), b.c_str());
        // Reached only if the copy returns without throwing.
        ADD_FAILURE();
    } catch (const CHvkException& e) {
        EXPECT_EQ(e.retcode(), 3);
        EXPECT_EQ(e.errcode(), 228);
        EXPECT_STREQ(e.status().errfname2, b.c_str());
    }
}

}  // namespace

namespace {

class HvkBlockFilesDamage : public ScratchDir {};

TEST_F(HvkBlockFilesDamage, RandomlyDamagedSlotMapsFailCleanly) {
    CHvkSlotMapFile m;
    m.init(32768);
    // The fixed seed gives the same blocks and the same damage in each run, so a failure can be
    // repeated.
    std::mt19937 rng(4);
    for (int i = 0; i < 40; ++i) m.linkBlock((int32_t)(rng() % HVK_SIZE_CLASSES), rng() % 2 == 0);
    std::string p = path("x.SC");
    m.save(p.c_str());
    Bytes good = readAll(p);
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bad = good;
        // One to three bytes are overwritten, all behind the 128-byte header, so only entries and
        // bitmaps are hit. The new byte may equal the old one, and some damage may pass the checks
        // of load.
        for (int k = 0; k < 1 + (int)(rng() % 3); ++k) bad[128 + rng() % (bad.size() - 128)] = (uint8_t)rng();
        writeAll(p, bad);
        CHvkSlotMapFile back;
        try {
            back.load(p.c_str());
            // Counted before the map is used, so an exception from the calls below does not take
            // the round back.
            ++loaded;
            uint32_t off;
            // A map that loads must also stand use: a slot is taken in each class, from a new
            // block where no old one will give it, and one slot is freed. That free may throw,
            // because the slot may be free already.
            for (int c = 0; c < HVK_SIZE_CLASSES; ++c)
                if (back.allocate(c, true, &off) < 0) back.newBlockWithSlot(c, &off);
            back.free((int32_t)(rng() % back.blockCount()), 0);
        } catch (const CHvkException& e) {
            EXPECT_TRUE(e.retcode() == 16 || e.retcode() == 17) << e.retcode() << "/" << e.errcode();
        }
    }
    // At least one damaged image must be refused by load itself.
    EXPECT_LT(loaded, 300);
}

}  // namespace
