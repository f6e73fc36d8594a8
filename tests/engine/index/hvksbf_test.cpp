/*
 * Exercises a block file of fixed-size nodes and a slot file for lists of varying size, which
 * share one update protocol: committed data changed between beginUpdate and endUpdate goes to a
 * new place, so cancelUpdate can fall back on the old one. The fixtures create a data file and its
 * map in a scratch directory; the tests open them through their own objects, often closing and
 * reopening to see what persisted. Block numbers and list descriptors are held by the test and
 * change when data moves, so a test keeps the old value to reach the committed copy. Two random
 * tests compare the files with in-memory models of the live and the committed state.
 */
#include "engine/index/hvksbf.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <random>

#include "engine/index/hvkbtree.h"
#include "tests/engine/blockfile_fixture.h"

namespace {

constexpr uint32_t kBlk = 4096;

class HvkBTreeFileTest : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        data = path("x.LF");
        map = path("x.LC");
        CHvkBTreeFile t;
        t.create(data.c_str(), map.c_str(), kBlk, true);
    }
    // The same path serves as both map arguments, so the map left by one open and close is the one
    // the next open starts from.
    void openRW(CHvkBTreeFile& t) { t.open(data.c_str(), kBlk, map.c_str(), map.c_str()); }
    // Overwrites a whole node with one byte value. The block number is in and out: when writeNode
    // moves a committed node during an update, *block holds the new number afterwards, and a
    // caller that still needs the old one must copy it first.
    static void fill(CHvkBTreeFile& t, int32_t* block, uint8_t v) {
        HvkPageHandle h;
        t.readNode(*block, &h);
        memset(h.data, v, kBlk);
        t.markDirty(&h);
        t.writeNode(&h, block);
    }
    // Reads one byte and hands the page back through writeNode without markDirty, so the node is
    // not changed. The block number is a by-value copy, which keeps the caller's number as it was.
    static uint8_t first(CHvkBTreeFile& t, int32_t block) {
        HvkPageHandle h;
        t.readNode(block, &h);
        uint8_t v = h.data[0];
        t.writeNode(&h, &block);
        return v;
    }
    std::string data, map;
};

// The refused second beginUpdate must leave the first update intact: inUpdate stays true and
// endUpdate still commits the move made before the failure.
TEST_F(HvkBTreeFileTest, SecondBeginUpdateFailsAndKeepsTheRunningOne) {
    CHvkBTreeFile t;
    openRW(t);
    int32_t b = t.allocBlock();
    // Written outside an update, so this block is committed and the fill inside the update has to
    // move it.
    fill(t, &b, 1);
    t.beginUpdate();
    int32_t moved = b;
    fill(t, &moved, 2);
    expectThrows(17, 3058, [&] { t.beginUpdate(); });
    EXPECT_TRUE(t.inUpdate());
    t.endUpdate();
    EXPECT_NE(moved, b);
    EXPECT_EQ(t.baseList().count(), 1);  // the committed block given up by the move
    EXPECT_EQ(t.baseList().number(0), (uint32_t)b);
    t.close();
}

TEST_F(HvkBTreeFileTest, CancelLeavesCommittedBytesAndEndCommits) {
    int32_t b;
    {
        CHvkBTreeFile t;
        openRW(t);
        b = t.allocBlock();
        fill(t, &b, 0x11);
        int32_t c = t.allocBlock();
        fill(t, &c, 0x22);
        t.close();
    }
    // Taken after close, so the snapshots hold what the committed state looks like on disk.
    Bytes dataBefore = readAll(data), mapBefore = readAll(map);
    {
        CHvkBTreeFile t;
        openRW(t);
        t.beginUpdate();
        int32_t nb = b;
        HvkPageHandle h;
        t.readNode(nb, &h);
        memset(h.data, 0x33, kBlk);
        t.markDirty(&h);
        EXPECT_EQ(t.writeNode(&h, &nb), 1);  // committed: moved once
        int32_t again = nb;
        fill(t, &again, 0x44);
        EXPECT_EQ(again, nb);          // written again in its new place
        EXPECT_EQ(first(t, b), 0x11);  // the committed block is read from disk again
        t.cancelUpdate();
        t.close();
    }
    Bytes dataAfter = readAll(data);
    // The cancelled update may have made the file longer by writing the moved node behind the old
    // blocks, so just the old length is compared. The map, in contrast, has to be identical as a
    // whole.
    ASSERT_GE(dataAfter.size(), dataBefore.size());
    EXPECT_TRUE(std::equal(dataBefore.begin(), dataBefore.end(), dataAfter.begin()));
    EXPECT_EQ(readAll(map), mapBefore);
    {
        CHvkBTreeFile t;
        openRW(t);
        t.beginUpdate();
        int32_t nb = b;
        fill(t, &nb, 0x55);
        // This is the second block allocated above, the one filled with 0x22; the test counts on
        // the two first allocations being neighbours.
        t.freeBlock(b + 1);
        int32_t x = t.allocBlock();
        EXPECT_NE(x, b);  // blocks given up in the update are not reused before it ends
        EXPECT_NE(x, b + 1);
        t.endUpdate();
        t.close();
        CHvkBTreeFile r;
        // Opened without maps, which is enough for reading. The old block still shows 0x11 after
        // the commit, because giving a block up does not clear its bytes.
        r.open(data.c_str(), kBlk, nullptr, nullptr);
        EXPECT_EQ(first(r, nb), 0x55);
        EXPECT_EQ(first(r, b), 0x11);
        r.close();
    }
    CHvkFreeListFile l;
    l.load(map.c_str(), kBlk);
    // Both blocks have to be in the saved free list, one because its node moved and the other
    // because it was freed outright.
    EXPECT_GE(l.find((uint32_t)b), 0);
    EXPECT_GE(l.find((uint32_t)b + 1), 0);
}

TEST_F(HvkBTreeFileTest, OrphansOfACancelledUpdateAreRecovered) {
    CHvkBTreeFile t;
    openRW(t);
    t.beginUpdate();
    for (int i = 0; i < 3; ++i) {
        int32_t b = t.allocBlock();
        // In a new file the blocks are handed out from 0 upwards, which the fixed numbers further
        // down depend on.
        EXPECT_EQ(b, i);
        fill(t, &b, (uint8_t)(i + 1));
    }
    t.cancelUpdate();
    // Cancelling does not list blocks 0 to 2 as free at once. The next allocation does: it returns
    // 3, leaves the three orphans in the list and brings the known blocks to four, 0 to 3.
    EXPECT_EQ(t.baseList().count(), 0);
    EXPECT_EQ(t.allocBlock(), 3);  // a new block at the end of the file
    EXPECT_EQ(t.baseList().count(), 3);
    EXPECT_EQ(t.baseList().knownCount(), 4u);
    EXPECT_EQ(t.allocBlockNear(1), 1);
    HvkPageHandle h;
    t.readNode(1, &h);  // just allocated: not read, handed out zeroed
    // The cancelled update filled block 1 with the value 2, so a zero shows that these old bytes
    // do not come back with the reused block.
    EXPECT_EQ(h.data[0], 0);
    int32_t one = 1;
    t.writeNode(&h, &one);
    t.close();
}

TEST_F(HvkBTreeFileTest, ReadOnlyNeverWritesItsMapAndBadBlocksFail) {
    {
        CHvkBTreeFile t;
        openRW(t);
        int32_t b = t.allocBlock();
        fill(t, &b, 9);
        t.close();
    }
    // With the map gone, the check at the end can tell whether the read-only open or close wrote a
    // new one.
    std::filesystem::remove_all(map);
    CHvkBTreeFile r;
    r.open(data.c_str(), kBlk, nullptr, nullptr);
    EXPECT_EQ(first(r, 0), 9);
    HvkPageHandle h;
    // The file has one block, number 0, so 5 lies beyond its end. Freeing 7 through the writable
    // object below fails for the same reason.
    expectThrows(19, 3093, [&] { r.readNode(5, &h); });
    r.close();
    EXPECT_FALSE(std::filesystem::exists(map));

    CHvkBTreeFile w;
    w.open(data.c_str(), kBlk, nullptr, map.c_str());
    expectThrows(16, 3060, [&] { w.freeBlock(7); });
    // Without a map the blocks in the file count as committed.
    EXPECT_EQ(w.allocBlock(), 1);
    w.close();
}

class HvkSbFileTest : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        data = path("x.SB");
        map = path("x.SC");
        CHvkSbFile s;
        s.create(data.c_str(), map.c_str(), kSb);
    }
    void openRW(CHvkSbFile& s) { s.open(data.c_str(), kSb, map.c_str(), map.c_str()); }
    // A descriptor for a list that has no slot yet. writeSlot and rewriteSlot fill in the address
    // and offset, so the descriptor must be kept to read the list again.
    static HvkListDesc desc(uint32_t size) {
        HvkListDesc d{};
        d.address = HVK_NO_ADDRESS;
        d.size = size;
        return d;
    }
    // Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15. Two different seeds differ at
    // each position, so a mix-up between lists written with different seeds cannot pass unnoticed.
    static Bytes content(uint32_t size, uint8_t seed) {
        Bytes b(size);
        for (uint32_t i = 0; i < size; ++i) b[i] = (uint8_t)(seed + i * 7);
        return b;
    }
    static Bytes readBack(CHvkSbFile& s, const HvkListDesc& d) {
        Bytes b(d.size);
        s.readSlot(d, b.data());
        return b;
    }
    static constexpr uint32_t kSb = 32768;
    std::string data, map;
};

// The limit works in both directions: 8192 cannot hold a 16384-byte list, 131072 is refused as too
// large, and 16384 is just enough.
TEST_F(HvkSbFileTest, BlockSizeMustHoldTheLargestSlot) {
    CHvkSbFile s;
    expectThrows(2, 3150, [&] { s.create(path("y.SB").c_str(), path("y.SC").c_str(), 8192); });
    expectThrows(2, 3150, [&] { s.create(path("y.SB").c_str(), path("y.SC").c_str(), 131072); });
    s.create(path("y.SB").c_str(), path("y.SC").c_str(), 16384);
}

TEST_F(HvkSbFileTest, SlotSizesAndPersistence) {
    HvkListDesc small = desc(9), big = desc(16384), two = desc(9);
    Bytes a = content(9, 1), b = content(16384, 2), c = content(9, 3);
    {
        CHvkSbFile s;
        openRW(s);
        s.writeSlot(small, a.data());
        s.writeSlot(two, c.data());
        s.writeSlot(big, b.data());
        // The two small lists share a block because they need the same slot class, 1; the
        // 16384-byte list sits in a block of class 30.
        EXPECT_EQ(small.address, two.address);
        EXPECT_EQ(two.blkOffset - small.blkOffset, 16);  // a 9-byte list takes a 16-byte slot
        EXPECT_EQ(s.slotMap()->entry((int32_t)small.address).cls, 1);
        EXPECT_EQ(s.slotMap()->entry((int32_t)big.address).cls, 30);
        EXPECT_EQ(readBack(s, small), a);  // from the class cache
        // One byte over the largest list. The buffer behind it has 16384 bytes, so the refusal has
        // to come before the data is copied.
        HvkListDesc huge = desc(16385);
        expectThrows(17, 3103, [&] { s.writeSlot(huge, b.data()); });
        HvkListDesc past = small;
        // The offset becomes 32764, and 9 bytes from there would end at 32773, beyond the
        // 32768-byte block.
        past.blkOffset = kSb - 4;
        expectThrows(17, 3155, [&] { readBack(s, past); });
        s.cancelUpdate();  // no update runs: the cached lists are committed and stay
        s.close();
    }
    CHvkSbFile r;
    r.open(data.c_str(), kSb, nullptr, nullptr);
    EXPECT_EQ(readBack(r, small), a);
    EXPECT_EQ(readBack(r, two), c);
    EXPECT_EQ(readBack(r, big), b);
    r.close();
    CHvkSlotMapFile m;
    m.load(map.c_str());
    EXPECT_EQ(m.isFree((int32_t)small.address, small.blkOffset), 0);
    // The two small lists take the 16-byte slots at +0 and +16, so +32 is the first one not in
    // use.
    EXPECT_EQ(m.isFree((int32_t)small.address, small.blkOffset + 32), 1);
}

TEST_F(HvkSbFileTest, UpdateKeepsCommittedSlotsUntilItEnds) {
    HvkListDesc d = desc(100);
    Bytes v1 = content(100, 1), v2 = content(100, 2), v3 = content(100, 3);
    {
        CHvkSbFile s;
        openRW(s);
        s.writeSlot(d, v1.data());
        s.close();
    }
    Bytes mapBefore = readAll(map), dataBefore = readAll(data);
    // rewriteSlot changes d, so this copy is the way back to the committed slot.
    const HvkListDesc committed = d;
    {
        CHvkSbFile s;
        openRW(s);
        s.beginUpdate();
        expectThrows(17, 3058, [&] { s.beginUpdate(); });
        s.rewriteSlot(d, v2.data());
        EXPECT_FALSE(d.address == committed.address && d.blkOffset == committed.blkOffset);
        s.rewriteSlot(d, v3.data());
        EXPECT_EQ(readBack(s, committed), v1);
        EXPECT_EQ(readBack(s, d), v3);
        s.cancelUpdate();
        EXPECT_EQ(readBack(s, committed), v1);
        s.close();
    }
    // Unlike the node file test above, this one expects the data file to be unchanged as a whole,
    // its length included.
    EXPECT_EQ(readAll(map), mapBefore);
    EXPECT_EQ(readAll(data), dataBefore);
    {
        CHvkSbFile s;
        openRW(s);
        EXPECT_EQ(readBack(s, committed), v1);
        // After the cancel d still names a slot of the abandoned update, so it has to be set back
        // before the list is rewritten.
        d = committed;
        s.beginUpdate();
        s.rewriteSlot(d, v2.data());
        s.endUpdate();
        EXPECT_EQ(readBack(s, d), v2);
        EXPECT_EQ(s.slotMap()->isFree((int32_t)committed.address, committed.blkOffset), 1);
        s.freeSlot(d);
        s.close();
    }
}

/* Random writes, rewrites and frees in and out of updates, with cancels and
 * reopens, against a map of what each list should read back. */
TEST_F(HvkSbFileTest, RandomAgainstModel) {
    for (unsigned seed : {21u, 5u, 77u}) {
        SCOPED_TRACE(seed);
        {
            CHvkSbFile fresh;
            fresh.create(data.c_str(), map.c_str(), kSb);
        }
        std::mt19937 rng(seed);
        struct List {
            HvkListDesc d;
            Bytes bytes;
        };
        // work is what the open file should return now, committed what it should return after a
        // cancel. The descriptors are stored with the bytes, so copying one map over the other
        // also restores the slot addresses.
        std::map<int, List> committed, work;
        int next = 0;
        auto randSize = [&] {
            int k = (int)(rng() % 10);
            // Six in ten sizes are 1 to 120, three in ten 1 to 3000 and one in ten 1 to 16384, so
            // small classes are busy while the largest list size can still occur.
            return (uint32_t)(k < 6 ? 1 + rng() % 120 : k < 9 ? 1 + rng() % 3000 : 1 + rng() % 16384);
        };
        CHvkSbFile* s = new CHvkSbFile;
        openRW(*s);
        bool update = false;
        for (int step = 0; step < 3000; ++step) {
            int op = (int)(rng() % 100);
            try {
                // An empty model forces a write, because the other branches pick a list with rng()
                // % work.size(), which must not be zero.
                if (op < 35 || work.empty()) {
                    List l{desc(randSize()), {}};
                    l.bytes = content(l.d.size, (uint8_t)rng());
                    s->writeSlot(l.d, l.bytes.data());
                    work[next++] = l;
                } else if (op < 60) {
                    auto it = std::next(work.begin(), (long)(rng() % work.size()));
                    // The descriptor gets the new size while it still names the old slot, so
                    // rewriteSlot has to release a slot whose class may not fit the size it is
                    // given.
                    it->second.d.size = randSize();
                    it->second.bytes = content(it->second.d.size, (uint8_t)rng());
                    s->rewriteSlot(it->second.d, it->second.bytes.data());
                } else if (op < 75) {
                    auto it = std::next(work.begin(), (long)(rng() % work.size()));
                    s->freeSlot(it->second.d);
                    work.erase(it);
                } else if (op < 85) {
                    auto it = std::next(work.begin(), (long)(rng() % work.size()));
                    ASSERT_EQ(readBack(*s, it->second.d), it->second.bytes) << "step " << step;
                } else if (op < 92) {
                    if (!update) {
                        s->beginUpdate();
                        update = true;
                    } else if (rng() % 2) {
                        s->endUpdate();
                        committed = work;
                        update = false;
                    } else {
                        s->cancelUpdate();
                        work = committed;
                        update = false;
                    }
                } else if (op < 94 && !update) {
                    s->close();
                    delete s;
                    s = new CHvkSbFile;
                    openRW(*s);
                }
                // Outside an update each operation counts as committed at once, so a later cancel
                // must not undo it.
                if (!update) committed = work;
            } catch (const CHvkException& e) {
                FAIL() << "step " << step << " op " << op << ": " << e.retcode() << "/" << e.errcode();
            }
        }
        // Checks the live state first, even in the middle of an update. After the cancel, the
        // reopened file is held against the committed model.
        for (const auto& [id, l] : work) ASSERT_EQ(readBack(*s, l.d), l.bytes) << id;
        if (update) s->cancelUpdate();
        s->close();
        delete s;
        CHvkSbFile r;
        r.open(data.c_str(), kSb, nullptr, nullptr);
        for (const auto& [id, l] : committed) ASSERT_EQ(readBack(r, l.d), l.bytes) << id;
        r.close();
    }
}

/* Nodes written, moved, freed and read in and out of updates against a
 * model; no block may be handed out while a live or committed node holds it. */
TEST_F(HvkBTreeFileTest, RandomAgainstModel) {
    std::mt19937 rng(9);
    std::map<int, std::pair<int32_t, uint8_t>> committed, work;  // id -> block, fill byte
    int next = 0;
    bool update = false;
    auto* t = new CHvkBTreeFile;
    openRW(*t);
    // Looks in both models because a block given up during an update is still needed if the update
    // is cancelled. Handing it out early would overwrite the committed node.
    auto inUse = [&](int32_t b) {
        for (const auto& m : {&work, &committed})
            for (const auto& [id, v] : *m)
                if (v.first == b) return true;
        return false;
    };
    for (int step = 0; step < 2000; ++step) {
        int op = (int)(rng() % 100);
        try {
            if (op < 30 || work.empty()) {
                int32_t b = rng() % 2 ? t->allocBlock() : t->allocBlockNear((int32_t)(rng() % 50));
                ASSERT_FALSE(inUse(b)) << "step " << step << " block " << b;
                uint8_t v = (uint8_t)rng();
                fill(*t, &b, v);
                work[next++] = {b, v};
            } else if (op < 55) {
                auto it = std::next(work.begin(), (long)(rng() % work.size()));
                int32_t b = it->second.first;
                uint8_t v = (uint8_t)rng();
                fill(*t, &b, v);
                // A node written in place keeps its block, which the model naturally lists as
                // used, so the check applies to moved nodes alone.
                if (b != it->second.first) {
                    ASSERT_FALSE(inUse(b)) << "step " << step;
                }
                it->second = {b, v};
            } else if (op < 65) {
                auto it = std::next(work.begin(), (long)(rng() % work.size()));
                t->freeBlock(it->second.first);
                work.erase(it);
            } else if (op < 85) {
                auto it = std::next(work.begin(), (long)(rng() % work.size()));
                ASSERT_EQ(first(*t, it->second.first), it->second.second) << "step " << step;
            } else if (op < 95) {
                if (!update) {
                    t->beginUpdate();
                    update = true;
                } else if (rng() % 2) {
                    t->endUpdate();
                    update = false;
                } else {
                    t->cancelUpdate();
                    work = committed;
                    update = false;
                }
            } else if (!update) {
                t->close();
                delete t;
                t = new CHvkBTreeFile;
                openRW(*t);
            }
            // This also takes over the result of endUpdate, which is why that branch copies
            // nothing itself.
            if (!update) committed = work;
        } catch (const CHvkException& e) {
            FAIL() << "step " << step << " op " << op << ": " << e.retcode() << "/" << e.errcode();
        }
    }
    if (update) t->cancelUpdate();
    for (const auto& [id, v] : committed) ASSERT_EQ(first(*t, v.first), v.second) << id;
    t->close();
    delete t;
}

}  // namespace
