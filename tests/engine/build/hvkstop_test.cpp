/*
 * Stop words are loaded into a work area, sorted into their lookup form, searched, and written to
 * and read back from a stop file. The tests go through the same order: allocate the lists, add
 * words, sort with the cell size, then find, check or write. Short words sit in one packed bucket
 * per length and longer ones in an array of zero-terminated strings, and both forms must survive
 * the file. Damaged files must be refused with a code rather than read.
 */
#include "engine/build/hvkstop.h"

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/hvkstatus.h"
#include "tests/engine/fs_fixture.h"

namespace {

// Words as 2-byte cells: each character followed by class byte 'A'.
std::string cells(const std::string& w) {
    std::string s;
    for (char c : w) {
        s += c;
        s += 'A';
    }
    return s;
}
const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Frees the work area on scope exit, so a failed ASSERT that returns early from a test does not
// leak it.
struct Area {
    HvkWorkArea* wa = hvk_WorkAreaNew(HVK_CREATE_TAG);
    ~Area() { hvk_WorkAreaFree(wa); }
};

// Runs the whole load sequence, which ends with the sort that finds and writes rely on. The ASSERT
// returns from this helper alone, so a calling test goes on after a failure here.
void fill(HvkWorkArea* wa, const std::vector<std::vector<std::string>>& lists) {
    HvkStatus st = {};
    hvk_StopListsAlloc(wa, static_cast<uint8_t>(lists.size()), &st);
    for (size_t l = 0; l < lists.size(); ++l)
        for (const auto& w : lists[l]) {
            std::string c = cells(w);
            // The length is in bytes here, but hvk_StopWordFind and hvk_StopWordCheck take
            // characters: "the" is added with 6 and looked up with 3.
            hvk_StopWordAdd(wa, static_cast<uint8_t>(l), u8(c), static_cast<uint32_t>(c.size()), &st);
        }
    hvk_StopListsSort(wa, 2, &st);
    ASSERT_EQ(0, st.retcode);
}

int32_t find(HvkWorkArea* wa, uint8_t list, const std::string& w, HvkStopNormFn norm = nullptr) {
    std::string c = cells(w);
    return hvk_StopWordFind(wa, list, u8(c), static_cast<uint32_t>(w.size()), norm);
}

// Steps by whole cells so that just the character byte is changed. The class byte 'A' is itself a
// capital letter, and lowering it too would make every lookup miss.
void lower(uint8_t* buf, uint16_t bytes, int16_t unit) {
    for (uint16_t i = 0; i < bytes; i += static_cast<uint16_t>(unit))
        if (buf[i] >= 'A' && buf[i] <= 'Z') buf[i] = static_cast<uint8_t>(buf[i] - 'A' + 'a');
}

// Twelve different words, with "the" given twice to show that the sort drops duplicates. The two
// long ones have 15 and 20 characters.
const std::vector<std::string> kWords = {
    "a",  "the", "of", "and", "to", "in", "is", "it", "for", "extraordinarily", "internationalisation",
    "be", "the"};

}  // namespace

TEST(StopWords, LookupFormFindsEveryWordOnceAndNothingElse) {
    Area a;
    fill(a.wa, {kWords});
    const HvkStopList& l = a.wa->stop_lists[0];
    EXPECT_EQ(1, l.counts[0]);  // "a"
    EXPECT_EQ(6, l.counts[1]);  // of to in is it be
    EXPECT_EQ(3, l.counts[2]);  // the (once), and, for
    EXPECT_EQ(2, l.long_count);
    EXPECT_EQ(20, l.longest);
    for (const auto& w : kWords) EXPECT_EQ(1, find(a.wa, 0, w)) << w;
    // Near misses: an empty word, words one character longer or shorter than a listed one, a long
    // word that differs in its last character, and one of 21 characters, past the longest of 20.
    for (const char* w :
         {"", "an", "thee", "b", "extraordinarilz", "internationalisatio", "zz", "internationalisations"})
        EXPECT_EQ(0, find(a.wa, 0, w)) << w;
    EXPECT_EQ(0, find(a.wa, 0, "THE"));
    EXPECT_EQ(1, find(a.wa, 0, "THE", lower));
    EXPECT_EQ(1, find(a.wa, 0, "Extraordinarily", lower));
}

// The words have 20, 16 and 21 characters, so every bucket stays empty, and a short lookup must
// cope with that.
TEST(StopWords, ListOfOnlyLongWordsUsesTheLongArray) {
    Area a;
    fill(a.wa, {{"supercalifragilistic", "antidisestablish", "incomprehensibilities"}});
    const HvkStopList& l = a.wa->stop_lists[0];
    for (int c = 0; c < HVK_STOP_BUCKETS; ++c) EXPECT_EQ(0, l.counts[c]);
    EXPECT_EQ(3, l.long_count);
    EXPECT_EQ(1, find(a.wa, 0, "antidisestablish"));
    EXPECT_EQ(1, find(a.wa, 0, "incomprehensibilities"));
    EXPECT_EQ(0, find(a.wa, 0, "the"));
}

// The answer is 1 for a word not in the list, 2 when a stop word is met for the first time and 4
// on later meetings. The meetings are remembered in the work area, so the order of the calls below
// matters.
TEST(StopWords, CheckGivesOneTwoThenFour) {
    Area a;
    fill(a.wa, {kWords});
    HvkStatus st = {};
    auto check = [&](const std::string& w) {
        std::string c = cells(w);
        return hvk_StopWordCheck(a.wa, 0, u8(c), static_cast<uint32_t>(w.size()), nullptr, &st);
    };
    EXPECT_EQ(1, check("search"));
    EXPECT_EQ(2, check("the"));
    EXPECT_EQ(4, check("the"));
    EXPECT_EQ(2, check("a"));
    EXPECT_EQ(2, check("extraordinarily"));
    EXPECT_EQ(4, check("a"));
    EXPECT_EQ(4, check("extraordinarily"));
    EXPECT_EQ(1, check("search"));
    EXPECT_EQ(0, st.retcode);
    // Many first meetings grow the table and keep its order.
    std::vector<std::string> many;
    // 7919 and 600 share no factor, so the numbers run through 0 to 599 once each in scattered
    // order: w0, w119, w238 and so on. A repeated word would give 4 in the first pass instead of
    // 2.
    for (int i = 0; i < 600; ++i) many.push_back("w" + std::to_string(i * 7919 % 600));
    Area b;
    fill(b.wa, {many});
    for (const auto& w : many) {
        std::string c = cells(w);
        EXPECT_EQ(2, hvk_StopWordCheck(b.wa, 0, u8(c), static_cast<uint32_t>(w.size()), nullptr, &st));
    }
    for (const auto& w : many) {
        std::string c = cells(w);
        ASSERT_EQ(4, hvk_StopWordCheck(b.wa, 0, u8(c), static_cast<uint32_t>(w.size()), nullptr, &st));
    }
}

TEST(StopWords, SortStringsOrdersByLengthThenBytes) {
    std::vector<std::string> w = {"pear", "fig", "apple", "kiwi", "b", "date", "a", "banana", "fig"};
    std::vector<uint8_t*> p;
    // The pointers lead into the strings of w, so w must not change while p is in use. The sort
    // moves the pointers and not the text.
    for (auto& s : w) p.push_back(reinterpret_cast<uint8_t*>(s.data()));
    hvk_SortStrings(p.data(), static_cast<int32_t>(p.size()));
    std::vector<std::string> got;
    for (auto* q : p) got.emplace_back(reinterpret_cast<char*>(q));
    // Both copies of "fig" stay: this sort orders but does not remove duplicates.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "fig", "fig", "date", "kiwi", "pear", "apple", "banana"}),
              got);
}

class StopFile : public ScratchDir {};

TEST_F(StopFile, RoundTripsTwoListsWithLongWords) {
    Area a;
    fill(a.wa, {kWords, {"onlyone", "counterrevolutionaries", "electroencephalograph"}});
    std::string p = path("hvk.STP");
    HvkStatus st = {};
    hvk_StopFileWrite(a.wa, p.c_str(), &st);
    ASSERT_EQ(0, st.retcode);

    Area b;
    hvk_StopFileRead(b.wa, p.c_str(), &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_EQ(2, b.wa->stop_count);
    EXPECT_EQ(0, b.wa->stop_pending);
    for (int l = 0; l < 2; ++l) {
        const HvkStopList& x = a.wa->stop_lists[l];
        const HvkStopList& y = b.wa->stop_lists[l];
        EXPECT_EQ(x.longest, y.longest);
        EXPECT_EQ(x.unit, y.unit);
        ASSERT_EQ(x.long_count, y.long_count);
        // Class bytes are never zero here, so the string comparison runs to the zero byte that
        // ends the long word.
        for (int32_t k = 0; k < x.long_count; ++k)
            EXPECT_STREQ(reinterpret_cast<char*>(x.long_words[k]), reinterpret_cast<char*>(y.long_words[k]));
        for (int c = 0; c < HVK_STOP_BUCKETS; ++c) {
            ASSERT_EQ(x.counts[c], y.counts[c]);
            // Bucket c packs words of c + 1 characters at 2 bytes each, without separators: three
            // words of 3 characters take 3 * 3 * 2 = 18 bytes. An empty bucket is skipped so that
            // its pointer is never handed to memcmp.
            if (x.counts[c]) {
                EXPECT_EQ(0, memcmp(x.buckets[c], y.buckets[c], size_t(x.counts[c]) * (c + 1) * 2));
            }
        }
    }
    for (const auto& w : kWords) EXPECT_EQ(1, find(b.wa, 0, w)) << w;
    EXPECT_EQ(1, find(b.wa, 1, "electroencephalograph"));
    EXPECT_EQ(0, find(b.wa, 1, "the"));

    // The header bytes as the format gives them.
    hvk_StopFileWrite(a.wa, path("copy.STP").c_str(), &st);
    HvkBufFile* f = hvk_BufOpen(path("copy.STP").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // A 64-byte file header and the 128-byte header of the first list, in which the count of
    // bucket c stands at 4 * c.
    uint8_t head[64 + 128];
    ASSERT_EQ(1u, hvk_BufRead(head, sizeof head, 1, f));
    hvk_BufClose(f);
    EXPECT_EQ(2, head[0]);
    EXPECT_EQ(3, head[64 + 11]);        // words of 3 characters, big-endian
    EXPECT_EQ(2, head[64 + 43]);        // long words
    EXPECT_EQ(20, head[64 + 47]);       // longest
    // 15 characters give 15 * 2 + 1 = 31 bytes and 20 give 20 * 2 + 1 = 41.
    EXPECT_EQ(31 + 41, head[64 + 51]);  // long-word bytes with their zero bytes
    EXPECT_EQ(2, head[64 + 53]);        // unit
}

// Writing lists that came from a file succeeds but creates nothing, so a caller cannot use read
// and write to copy a stop file.
TEST_F(StopFile, ListsReadBackAreNotWrittenAgain) {
    Area a;
    fill(a.wa, {kWords});
    HvkStatus st = {};
    hvk_StopFileWrite(a.wa, path("hvk.STP").c_str(), &st);
    Area b;
    hvk_StopFileRead(b.wa, path("hvk.STP").c_str(), &st);
    ASSERT_EQ(0, st.retcode);
    hvk_StopFileWrite(b.wa, path("again.STP").c_str(), &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_FALSE(exists(path("again.STP")));
}

TEST_F(StopFile, FailuresCarryCodeAndPath) {
    Area a;
    HvkStatus st = {};
    std::string missing = path("none.STP");
    hvk_StopFileRead(a.wa, missing.c_str(), &st);
    EXPECT_EQ(HVK_RC_OPEN, st.retcode);
    EXPECT_EQ(2201, st.errcode);
    EXPECT_EQ(missing, st.errfname1);

    // A file cut inside the first bucket: the header's counts ask for more
    // than the file holds, so the header itself is refused, before any
    // bucket is allocated.
    Area w;
    fill(w.wa, {kWords});
    std::string p = path("cut.STP");
    st = {};
    hvk_StopFileWrite(w.wa, p.c_str(), &st);
    ASSERT_EQ(0, st.retcode);
    // The path is a directory whose bytes lie in the chunk 0000, so the chunk is what gets cut.
    // One byte of bucket data remains, half of the cell for "a".
    std::filesystem::resize_file(p + "/0000", 64 + 128 + 1);
    Area b;
    hvk_StopFileRead(b.wa, p.c_str(), &st);
    EXPECT_EQ(HVK_RC_READ, st.retcode);
    EXPECT_EQ(2205, st.errcode);

    // A long word without its terminating zero byte.
    Area l;
    fill(l.wa, {{"counterrevolutionaries"}});
    p = path("noterm.STP");
    st = {};
    hvk_StopFileWrite(l.wa, p.c_str(), &st);
    // The word has 22 characters, 44 bytes plus the zero byte. Keeping 43 removes the zero and the
    // last class byte.
    std::filesystem::resize_file(p + "/0000", 64 + 128 + 44 - 1);
    Area c;
    hvk_StopFileRead(c.wa, p.c_str(), &st);
    EXPECT_EQ(HVK_RC_READ, st.retcode);
    EXPECT_EQ(2205, st.errcode);

    // Counts that would ask for gigabytes in a file of a few hundred bytes.
    Area h;
    fill(h.wa, {kWords});
    p = path("huge.STP");
    st = {};
    hvk_StopFileWrite(h.wa, p.c_str(), &st);
    ASSERT_EQ(0, st.retcode);
    {
        // Opening for both input and output keeps the existing bytes. The inner scope closes the
        // stream, so the patch is on disk before the read.
        std::fstream f(p + "/0000", std::ios::in | std::ios::out | std::ios::binary);
        // Big-endian 0x10000000 is 268435456 words; at 10 characters of 2 bytes that is about 5.4
        // GB, a product that no longer fits in 32 bits.
        const char big[4] = {0x10, 0, 0, 0};
        f.seekp(64 + 4 * 9);  // the last bucket's count
        f.write(big, 4);
        f.seekp(64 + 44);  // the longest long word
        f.write(big, 4);
    }
    Area d;
    hvk_StopFileRead(d.wa, p.c_str(), &st);
    EXPECT_EQ(HVK_RC_READ, st.retcode);
    EXPECT_EQ(2205, st.errcode);
}
