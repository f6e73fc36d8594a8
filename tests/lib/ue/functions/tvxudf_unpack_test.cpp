// The text-key unpackers and the word break, called through libTVXUE.so's
// exports as the host calls them. The keys are values that the host's
// SYSTARQ.PACK_TEXT_KEY returned; every unpacker gets one piece of them.
#include "tvxudf_unpack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// PACK_TEXT_KEY(TIMESTAMP '2026-12-17 14:03:27.123456', TIME '23:59:58',
// DATE '2024-02-29', X'00FF41', DOUBLE 2.5, REAL -1.25, BIGINT 2**40,
// INTEGER -42, SMALLINT 32767)
const char* const kNineColumnKey =
    "0a00202612171403271234560300235958040020240229030000ff41080000000000000004400800000000000000f4bf08"
    "0000000000000100000800d6ffffffffffffff0800ff7f000000000000";

// A binary argument as the host passes it: 16-bit length, then the bytes.
class Piece {
public:
    explicit Piece(const std::vector<unsigned char>& bytes) : buffer_(2 + bytes.size()) {
        const uint16_t length = static_cast<uint16_t>(bytes.size());
        std::memcpy(buffer_.data(), &length, 2);
        std::memcpy(buffer_.data() + 2, bytes.data(), bytes.size());
    }
    const HostBinary* get() const { return reinterpret_cast<const HostBinary*>(buffer_.data()); }

private:
    std::vector<unsigned char> buffer_;
};

// The pieces of a packed key, each with its 2-byte inner length.
std::vector<Piece> split(const std::string& keyHex) {
    const std::vector<unsigned char> key = fromHex(keyHex);
    std::vector<Piece> pieces;
    for (size_t at = 0; at + 2 <= key.size();) {
        const size_t n = key[at] | (key[at + 1] << 8);
        pieces.emplace_back(std::vector<unsigned char>(key.begin() + at, key.begin() + at + 2 + n));
        at += 2 + n;
    }
    return pieces;
}

// A piece with the given inner length and value bytes.
Piece piece(uint16_t n, std::vector<unsigned char> value) {
    value.insert(value.begin(), {static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>(n >> 8)});
    return Piece(value);
}

// Calls an unpacker the way the host does; the result's indicator comes in
// as null, and `delivered` says whether the unpacker set it to 0.
template <typename R, typename F>
bool call(F unpacker, const Piece& p, R* result, int16_t pieceInd = 0) {
    const int32_t unused = 0;
    const int16_t unusedInd = -1;
    int16_t resultInd = -1;
    char sqlstate[HOST_SQLSTATE_SIZE] = "00000";
    char message[HOST_MESSAGE_SIZE] = "";
    unpacker(p.get(), &unused, result, &pieceInd, &unusedInd, &resultInd, sqlstate, "XDQEXT.F", "TVXU",
             message);
    EXPECT_STREQ(sqlstate, "00000");
    EXPECT_TRUE(resultInd == 0 || resultInd == -1) << resultInd;
    return resultInd == 0;
}

TEST(UnpackTextKey, EachUnpackerOnItsPieceOfARealKey) {
    const std::vector<Piece> pieces = split(kNineColumnKey);
    ASSERT_EQ(pieces.size(), 9u);

    char stamp[HOST_TIMESTAMP_SIZE + 4];
    std::memset(stamp, 'x', sizeof stamp);
    ASSERT_TRUE(call(TvxUnpackTextKeyStamp, pieces[0], stamp));
    EXPECT_STREQ(stamp, "2026-12-17-14.03.27.123456");

    char time[HOST_TIME_SIZE + 4];
    std::memset(time, 'x', sizeof time);
    ASSERT_TRUE(call(TvxUnpackTextKeyTime, pieces[1], time));
    EXPECT_STREQ(time, "23.59.58");

    char date[HOST_DATE_SIZE + 4];
    std::memset(date, 'x', sizeof date);
    ASSERT_TRUE(call(TvxUnpackTextKeyDate, pieces[2], date));
    EXPECT_STREQ(date, "2024-02-29");

    alignas(HostBinary) unsigned char binary[2 + 16] = {};
    auto* bin = reinterpret_cast<HostBinary*>(binary);
    ASSERT_TRUE(call(TvxUnpackTextKeyVfbd, pieces[3], bin));
    ASSERT_EQ(bin->length, 3);
    EXPECT_EQ(std::string(bin->data, 3), std::string("\x00\xff\x41", 3));

    double d = 0;
    ASSERT_TRUE(call(TvxUnpackTextKeyDouble, pieces[4], &d));
    EXPECT_EQ(d, 2.5);
    float r = 0;
    ASSERT_TRUE(call(TvxUnpackTextKeyReal, pieces[5], &r));
    EXPECT_EQ(r, -1.25f);
    int64_t b = 0;
    ASSERT_TRUE(call(TvxUnpackTextKeyBint, pieces[6], &b));
    EXPECT_EQ(b, int64_t{1} << 40);
    int32_t i = 0;
    ASSERT_TRUE(call(TvxUnpackTextKeyInt, pieces[7], &i));
    EXPECT_EQ(i, -42);
    int16_t s = 0;
    ASSERT_TRUE(call(TvxUnpackTextKeySint, pieces[8], &s));
    EXPECT_EQ(s, 32767);
}

// Every unpacker refuses a null piece and pieces whose outer or inner
// length is not its own, leaving the result untouched.
TEST(UnpackTextKey, PiecesThatDoNotFitGiveNull) {
    const std::vector<Piece> pieces = split(kNineColumnKey);
    unsigned char out[64];
    auto untouched = [&] {
        for (unsigned char c : out)
            if (c != 0xAB) return false;
        return true;
    };
    struct Case {
        const char* name;
        bool (*run)(const Piece&, unsigned char*, int16_t);
        size_t goodPiece;
        uint16_t n;
    };
    const Case cases[] = {
        {"stamp",
         [](const Piece& p, unsigned char* r, int16_t ind) {
             return call(TvxUnpackTextKeyStamp, p, reinterpret_cast<char*>(r), ind);
         },
         0, 10},
        {"time",
         [](const Piece& p, unsigned char* r, int16_t ind) {
             return call(TvxUnpackTextKeyTime, p, reinterpret_cast<char*>(r), ind);
         },
         1, 3},
        {"date",
         [](const Piece& p, unsigned char* r, int16_t ind) {
             return call(TvxUnpackTextKeyDate, p, reinterpret_cast<char*>(r), ind);
         },
         2, 4},
        {"double",
         [](const Piece& p, unsigned char* r, int16_t ind) {
             return call(TvxUnpackTextKeyDouble, p, reinterpret_cast<double*>(r), ind);
         },
         4, 8},
        {"real",
         [](const Piece& p, unsigned char* r, int16_t ind) {
             return call(TvxUnpackTextKeyReal, p, reinterpret_cast<float*>(r), ind);
         },
         5, 8},
        {"bint",
         [](const Piece& p, unsigned char* r, int16_t ind) {
             return call(TvxUnpackTextKeyBint, p, reinterpret_cast<int64_t*>(r), ind);
         },
         6, 8},
        {"int",
         [](const Piece& p, unsigned char* r, int16_t ind) {
             return call(TvxUnpackTextKeyInt, p, reinterpret_cast<int32_t*>(r), ind);
         },
         7, 8},
        {"sint",
         [](const Piece& p, unsigned char* r, int16_t ind) {
             return call(TvxUnpackTextKeySint, p, reinterpret_cast<int16_t*>(r), ind);
         },
         8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(out, 0xAB, sizeof out);
        EXPECT_FALSE(c.run(pieces[c.goodPiece], out, -1)) << "null piece";
        EXPECT_TRUE(untouched());
        // One byte more than the value, the inner length still right: the
        // outer length does not fit (a date piece of outer length 7).
        EXPECT_FALSE(c.run(piece(c.n, std::vector<unsigned char>(c.n + 1, 0x11)), out, 0)) << "outer + 1";
        // The right outer length with a wrong inner length.
        EXPECT_FALSE(
            c.run(piece(static_cast<uint16_t>(c.n - 1), std::vector<unsigned char>(c.n, 0x11)), out, 0))
            << "inner - 1";
        EXPECT_FALSE(c.run(piece(c.n, std::vector<unsigned char>(c.n - 1, 0x11)), out, 0)) << "short";
        EXPECT_TRUE(untouched());
        EXPECT_TRUE(c.run(pieces[c.goodPiece], out, 0));
    }
}

// Values the host's number conversion or formatting rejects are null; the
// 8-byte unpackers return them as they are.
TEST(UnpackTextKey, ValuesTheHostRejectsGiveNull) {
    // PACK_TEXT_KEY(BIGINT 2**40), (BIGINT -2147483649), (32768), (DOUBLE 1e300)
    const Piece big = split("08000000000000010000")[0];
    const Piece belowInt = split("0800ffffff7fffffffff")[0];
    const Piece aboveSmall = split("08000080000000000000")[0];
    const Piece huge = split("08009c7500883ce4377e")[0];
    int32_t i = 7;
    EXPECT_FALSE(call(TvxUnpackTextKeyInt, big, &i));
    EXPECT_FALSE(call(TvxUnpackTextKeyInt, belowInt, &i));
    EXPECT_EQ(i, 7);
    int64_t b = 0;
    ASSERT_TRUE(call(TvxUnpackTextKeyBint, big, &b));
    EXPECT_EQ(b, int64_t{1} << 40);
    ASSERT_TRUE(call(TvxUnpackTextKeyBint, belowInt, &b));
    EXPECT_EQ(b, -2147483649LL);
    int16_t s = 0;
    EXPECT_FALSE(call(TvxUnpackTextKeySint, aboveSmall, &s));
    ASSERT_TRUE(call(TvxUnpackTextKeyInt, aboveSmall, &i));
    EXPECT_EQ(i, 32768);
    float r = 0;
    EXPECT_FALSE(call(TvxUnpackTextKeyReal, huge, &r));
    double d = 0;
    ASSERT_TRUE(call(TvxUnpackTextKeyDouble, huge, &d));
    EXPECT_EQ(d, 1e300);

    // Packed forms that are no date, time or timestamp (30 February, hour
    // 25, a nibble above 9).
    char text[HOST_TIMESTAMP_SIZE];
    EXPECT_FALSE(call(TvxUnpackTextKeyDate, piece(4, {0x20, 0x24, 0x02, 0x30}), text));
    EXPECT_FALSE(call(TvxUnpackTextKeyTime, piece(3, {0x25, 0x00, 0x00}), text));
    EXPECT_FALSE(
        call(TvxUnpackTextKeyStamp, piece(10, {0x20, 0x26, 0x12, 0x17, 0x14, 0x03, 0x2A, 0, 0, 0}), text));
}

TEST(UnpackTextKey, BinaryPieceLengths) {
    std::vector<unsigned char> out(2 + TVX_UNPACK_MAX_PIECE);
    auto* bin = reinterpret_cast<HostBinary*>(out.data());
    // Outer length 1: not even an inner length.
    EXPECT_FALSE(call(TvxUnpackTextKeyVfbd, Piece({0x00}), bin));
    // Outer length 8193 with a matching inner length.
    EXPECT_FALSE(call(TvxUnpackTextKeyVfbd, piece(8191, std::vector<unsigned char>(8191, 'a')), bin));
    // Inner length not outer - 2.
    EXPECT_FALSE(call(TvxUnpackTextKeyVfbd, piece(4, std::vector<unsigned char>(3, 'a')), bin));
    // Outer length 2 (the key of an empty value): an empty binary value.
    bin->length = 99;
    ASSERT_TRUE(call(TvxUnpackTextKeyVfbd, split("0000")[0], bin));
    EXPECT_EQ(bin->length, 0);
    // The longest piece.
    std::vector<unsigned char> value(8190);
    for (size_t k = 0; k < value.size(); ++k) value[k] = static_cast<unsigned char>(k * 7);
    ASSERT_TRUE(call(TvxUnpackTextKeyVfbd, piece(8190, value), bin));
    ASSERT_EQ(bin->length, 8190);
    EXPECT_EQ(std::memcmp(bin->data, value.data(), value.size()), 0);
}

// The output buffer is not cleared: every word gets its NUL all the same.
TEST(SbcsWordBreak, WordsEachFollowedByANul) {
    struct Case {
        const char* input;
        std::string expected;
    };
    const Case cases[] = {
        {"a  b", std::string("a\0b\0", 4)}, {"  lead and trail  ", std::string("lead\0and\0trail\0", 15)},
        {"one", std::string("one\0", 4)},   {"   ", std::string("\0", 1)},
        {"", std::string("\0\0\0\0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        char out[32];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(SBCSWordBreak(c.input, out), 0);
        EXPECT_EQ(std::string(out, c.expected.size()), c.expected);
        EXPECT_EQ(out[c.expected.size()], 'x') << "wrote past the words";
    }
}

}  // namespace
