/*
 * Tests the bit array's storage, stream form and value semantics, then the random number
 * generator. The stream form is an 8-byte bit count, least significant byte first, followed by the
 * raw storage. The generator takes its seed from the tick count, which the `Random` fixture
 * replaces with `g_ticks`, so a test sets that variable before it constructs a generator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "platform/win/win_kernel.h"
#include "zol_bitarray.h"
#include "zol_random.h"

namespace {

std::string written(const ZolClBitArray& a) {
    std::ostringstream out;
    a.write(out);
    return out.str();
}

TEST(BitArray, StorageAndStreamSizes) {
    const struct {
        uint64_t bits;
        size_t storage;
    } cases[] = {{0, 1}, {7, 1}, {8, 2}, {17, 3}, {100, 13}};
    // The sizes follow bits / 8 + 1: 100 bits give 12 + 1 = 13 bytes, 8 bits give 2, and even 0
    // bits keep one byte.
    for (const auto& c : cases) {
        ZolClBitArray a(c.bits);
        EXPECT_EQ(a.getStorageSize(), c.storage);
        std::string s = written(a);
        ASSERT_EQ(s.size(), 8 + c.storage) << c.bits;
        uint64_t count = 0;
        // Rebuilds the count byte by byte, so the check does not depend on the byte order of the
        // host.
        for (int i = 0; i < 8; ++i)
            count |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
        EXPECT_EQ(count, c.bits);
        EXPECT_EQ(s.find_first_not_of('\0', 8), std::string::npos) << "fresh storage is clear";
    }
    std::string s = written(ZolClBitArray(0x0102));
    EXPECT_EQ(s.substr(0, 8), std::string("\x02\x01\0\0\0\0\0\0", 8)) << "least significant byte first";
}

TEST(BitArray, RoundTripReplacesCountAndStorage) {
    ZolClBitArray twelve(12);
    twelve.getStorage()[0] = 0xA5;
    twelve.getStorage()[1] = 0x0F;
    std::istringstream in(written(twelve));
    ZolClBitArray target(100);
    target.read(in);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(target.getBitCount(), 12u);
    EXPECT_EQ(target.getStorageSize(), 2u);
    EXPECT_TRUE(target == twelve);
}

TEST(BitArray, ShortOrForgedStreamsKeepTheOldState) {
    ZolClBitArray source(64);
    std::memset(source.getStorage(), 0x11, source.getStorageSize());
    std::string full = written(source);

    // A huge count with a few bytes behind it: no giant allocation, no change.
    std::string forged = std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8) + "abc";
    // The three inputs end inside the count (5 of 8 bytes), one byte before the end of the storage
    // (16 of 17 bytes), and far before the storage that the count announces.
    const std::string shortOnes[] = {full.substr(0, 5), full.substr(0, full.size() - 1), forged};
    for (const auto& bytes : shortOnes) {
        ZolClBitArray target(16);
        target.getStorage()[0] = 0x42;
        std::istringstream in(bytes);
        target.read(in);
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(target.getBitCount(), 16u);
        // 16 bits take 16 / 8 + 1 = 3 bytes; a failed read must keep this size together with the
        // count and the contents.
        EXPECT_EQ(target.getStorageSize(), 3u);
        EXPECT_EQ(target.getStorage()[0], 0x42);
    }
}

TEST(BitArray, EqualityCopiesAndAssignment) {
    EXPECT_TRUE(ZolClBitArray(20) == ZolClBitArray(20));
    EXPECT_FALSE(ZolClBitArray(8) == ZolClBitArray(9)) << "counts differ, storage alike";
    EXPECT_FALSE(ZolClBitArray(9) == ZolClBitArray(200)) << "no read past the shorter storage";

    ZolClBitArray a(30);
    a.getStorage()[3] = 7;
    ZolClBitArray copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_NE(copy.getStorage(), a.getStorage());
    copy.getStorage()[3] = 8;
    EXPECT_FALSE(copy == a);

    // 3 bits own one byte and 30 bits need four, so the assignment has to replace the storage. The
    // alias then assigns the object to itself, which must not lose it.
    ZolClBitArray other(3);
    other = a;
    EXPECT_TRUE(other == a);
    ZolClBitArray& alias = other;
    other = alias;
    EXPECT_TRUE(other == a);
}

uint32_t g_ticks;
uint32_t fakeTicks() { return g_ticks; }

class Random : public ::testing::Test {
protected:
    void SetUp() override { winSetTickCountSource(fakeTicks); }
    void TearDown() override { winSetTickCountSource(nullptr); }
};

TEST_F(Random, KnownSequenceAndNewPass) {
    // Seed 1234, reference values of the generator; draw 257 opens a new pass.
    g_ticks = 1234;
    ZolClRandomNumberGenerator gen;
    uint32_t seq[258];
    for (auto& v : seq) v = gen.getRandomNumber();
    EXPECT_EQ(seq[0], 1105088681u);
    EXPECT_EQ(seq[1], 661031433u);
    EXPECT_EQ(seq[255], 990274224u);
    EXPECT_EQ(seq[256], 916327609u);
    EXPECT_EQ(seq[257], 773836143u);

    g_ticks = 0;  // the seed is forced odd: 0 and 1 give one sequence
    ZolClRandomNumberGenerator zero;
    EXPECT_EQ(zero.getRandomNumber(), 161722770u);
    g_ticks = 1;
    ZolClRandomNumberGenerator one;
    EXPECT_EQ(one.getRandomNumber(), 161722770u);
    EXPECT_EQ(one.getRandomNumber(), 545520400u);
}

TEST_F(Random, SameTickSameSequence) {
    g_ticks = 987654;
    ZolClRandomNumberGenerator a, b;
    // 600 draws cross two pass boundaries, after draws 256 and 512.
    for (int i = 0; i < 600; ++i) ASSERT_EQ(a.getRandomNumber(), b.getRandomNumber()) << i;
}

TEST_F(Random, BoundedDraws) {
    g_ticks = 42;
    ZolClRandomNumberGenerator gen;
    bool sawNonZero = false;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(gen.getRandomNumber(0), 0u);
        uint32_t v = gen.getRandomNumber(40);
        EXPECT_LE(v, 40u);
        sawNonZero |= v != 0;
    }
    EXPECT_TRUE(sawNonZero);
    // The bounded form scales the raw draw it consumes.
    g_ticks = 7;
    ZolClRandomNumberGenerator g1, g2;
    for (int i = 0; i < 300; ++i) {
        uint32_t raw = g1.getRandomNumber();
        // The product is truncated: a raw draw of 1105088681 is about 0.2573 of the range, and 40
        // times that is 10.29, so 10. The bound itself is reached only by the largest raw value.
        EXPECT_EQ(g2.getRandomNumber(40), static_cast<uint32_t>(40.0 * (raw / 4294967295.0)));
        // Both forms use up one raw draw per call, which keeps g1 and g2 in step; the largest
        // bound returns the raw draw unchanged.
        EXPECT_EQ(g1.getRandomNumber(), g2.getRandomNumber(4294967295u));
    }
}

}  // namespace
