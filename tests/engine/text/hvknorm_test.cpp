// Word normalisation and its reverse.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/hvktext.h"

using namespace hvktest;

namespace {

struct Norm {
    HvkRc rc;
    Bytes key;
};

Norm normalize(int cp, std::string_view text, int type, int32_t size = 256) {
    Bytes buf(static_cast<size_t>(size));
    int32_t len = -1;
    HvkRc rc =
        hvk_NormalizeWordRc(cp, u(text), static_cast<int32_t>(text.size()), buf.data(), size, &len, type);
    buf.resize(rc.rc == 0 ? static_cast<size_t>(len) : 0);
    return {rc, buf};
}

struct Unnorm {
    HvkRc rc;
    std::string text;
};

Unnorm unnormalize(int cp, const Bytes& key, int type, int32_t size = 256) {
    std::string buf(static_cast<size_t>(size), '\0');
    int32_t len = -1;
    HvkRc rc = hvk_UnnormalizeWordRc(cp, key.data(), static_cast<int32_t>(key.size()),
                                     reinterpret_cast<uint8_t*>(buf.data()), size, &len, type);
    buf.resize(rc.rc == 0 ? static_cast<size_t>(len) : 0);
    return {rc, buf};
}

TEST(Normalize, BlanksOnlyGiveAnEmptyKey) {
    Norm n = normalize(34, "  \t \xE3\x80\x80", 1);
    EXPECT_EQ(n.rc.rc, 0);
    EXPECT_TRUE(n.key.empty());
}

TEST(Normalize, TypesAreChecked) {
    EXPECT_EQ(normalize(34, "a", 3).rc.sub, 2685);
    EXPECT_EQ(normalize(34, "a", 3).rc.rc, 2);
    EXPECT_EQ(unnormalize(34, Bytes{0x21, 0x41, 0x02}, 0).rc.sub, 2686);
}

TEST(Normalize, TrimsAndConverts) {
    Norm n = normalize(34, "  Hello \n", 1);
    ASSERT_EQ(n.rc.rc, 0);
    EXPECT_EQ(hex(n.key), hex(toCells(34, "Hello")));
    EXPECT_EQ(normalize(34, "Hello", 1, 14).rc.sub, 1124);
    EXPECT_EQ(normalize(34, "Hello", 1, 14).rc.rc, 101);
}

TEST(Normalize, RoundTrips) {
    struct Case {
        int cp;
        std::string_view text;
        int type;
        std::string_view back;
    } cases[] = {
        {34,
         "Stra\xC3\x9F"
         "e",
         1,
         "STRA\xC3\x9F"
         "E"},
        {37, "istanbul", 1, "\xC4\xB0STANBUL"},
        {1, "\x82\x60\x83\x4A", 1, "A\x83\x4A"},           // full-width A becomes A
        {3, "\xB0\xA1 \xB3\xAA", 1, "\xB0\xA1 \xB3\xAA"},  // joined and restored
        {3, "\xB0\xA1 \xB3\xAA", 2, "\xB0\xA1 \xB3\xAA"},  // item values keep their blank
        {7, "caf\xE9", 1, "CAF\xC9"},
        {11, "\x0E\x45\x41\x45\x42\x0F", 1, "\x0E\x45\x41\x45\x42\x0F"},
        {11, "\xC1\x81", 1, "\xC1\xC1"},  // EBCDIC letters come back as EBCDIC
    };
    for (const auto& c : cases) {
        Norm n = normalize(c.cp, c.text, c.type);
        ASSERT_EQ(n.rc.rc, 0) << c.cp << " " << hex(c.text);
        Unnorm t = unnormalize(c.cp, n.key, c.type);
        ASSERT_EQ(t.rc.rc, 0);
        EXPECT_EQ(hex(t.text), hex(c.back)) << c.cp << " " << hex(c.text);
    }
}

TEST(Unnormalize, KoreanJoinedSyllablesWithRawFlag) {
    Bytes key = normalize(3, "\xB0\xA1 \xB3\xAA", 1).key;
    EXPECT_EQ(hex(key), "B0 A1 53 AA");
    EXPECT_EQ(hex(unnormalize(3, key, 2).text), "B0 A1 53 AA");
}

TEST(Unnormalize, ShiftInNeedsRoom) {
    Bytes key = normalize(11, "\x0E\x45\x41\x0F", 1).key;
    ASSERT_EQ(hex(key), "45 41");
    EXPECT_EQ(hex(unnormalize(11, key, 1, 4).text), "0E 45 41 0F");
    Unnorm t = unnormalize(11, key, 1, 3);  // room for the pair, not for the shift-in
    EXPECT_EQ(t.rc.rc, 101);
    EXPECT_EQ(t.rc.sub, 2687);
    EXPECT_EQ(unnormalize(34, normalize(34, "abc", 1).key, 1, 2).rc.sub, 2687);
}

}  // namespace

#include "engine/text/hvkwnorm.h"

namespace {

TEST(NormalizeExports, StatusRecordCarriesTheCodes) {
    HvkStatus st;
    std::memset(&st, 0x5A, sizeof st);
    uint8_t buf[64];
    int32_t len = -1;
    HVKnormalizeWord(34, u("  ab "), 5, buf, sizeof buf, &len, 1, &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(st.errcode, 0);
    EXPECT_EQ(st.errfname1[0], 0);  // cleared
    EXPECT_EQ(len, 6);
    char text[16];
    int32_t tlen = -1;
    HVKunnormalizeWord(34, buf, len, reinterpret_cast<uint8_t*>(text), sizeof text, &tlen, 1, &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(tlen)), "AB");
    HVKnormalizeWord(34, u("ab"), 2, buf, sizeof buf, &len, 0, &st);
    EXPECT_EQ(st.retcode, 2);
    EXPECT_EQ(st.errcode, 2685);
    HVKunnormalizeWord(34, buf, 6, reinterpret_cast<uint8_t*>(text), 1, &tlen, 2, &st);
    EXPECT_EQ(st.retcode, 101);
    EXPECT_EQ(st.errcode, 2687);
}

TEST(NormalizeExports, NegativeLengthsAndNullTextsAreParameterErrors) {
    uint8_t buf[64];
    int32_t len = 0;
    struct Case {
        const uint8_t* text;
        int32_t len;
        bool normalize;
    } cases[] = {{u("ab"), -1, true}, {nullptr, 10, true}, {u("ab"), -5, false}, {nullptr, 4, false}};
    for (const Case& c : cases) {
        HvkStatus st{};
        if (c.normalize)
            HVKnormalizeWord(34, c.text, c.len, buf, sizeof buf, &len, 1, &st);
        else
            HVKunnormalizeWord(34, c.text, c.len, buf, sizeof buf, &len, 1, &st);
        EXPECT_EQ(HVK_RC_PARAM, st.retcode) << c.len;
    }
    HvkStatus st{};
    HVKnormalizeWord(34, nullptr, 0, buf, sizeof buf, &len, 1, &st);  // nothing to read
    EXPECT_EQ(0, st.retcode);
}

TEST(NormalizeExports, PartParametersGiveTheSpecialAlphabet) {
    HvkIndexInfo part{};
    part.special_alpha_num = 1;
    part.special_alpha_list[0] = '-';
    HvkStatus st;
    uint8_t buf[64];
    int32_t len = 0;
    hvk_NormalizeTerm(34, u("a-b"), 3, buf, sizeof buf, &len, 1, &part, &st);
    ASSERT_EQ(st.retcode, 0);
    EXPECT_EQ(hex(Bytes(buf, buf + len)), "21 41 02 21 2D 01 21 42 02");
    hvk_NormalizeTerm(34, u("a-b"), 3, buf, sizeof buf, &len, 1, nullptr, &st);
    EXPECT_EQ(hex(Bytes(buf, buf + len)), "21 41 02 21 2D 04 21 42 02");
    HvkCpDesc d = desc(34);
    hvk_NormalizeCells(&d, u("abcdef"), 6, buf, 6, &len, 0xE0, nullptr, &st);
    EXPECT_EQ(st.retcode, 101);
    EXPECT_EQ(st.errcode, 1124);
}

}  // namespace
