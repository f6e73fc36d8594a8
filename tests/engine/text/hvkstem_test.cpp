// English suffix stemming of search words.
#include "engine/text/hvkstem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two-byte cells of an upper-case word: (letter, class 1).
std::vector<uint8_t> cells(const std::string& w, int cs = 2) {
    std::vector<uint8_t> c;
    for (char ch : w) {
        // Three-byte cells carry a leading 0x21, so R becomes 21 52 01 instead of 52 01.
        if (cs == 3) c.push_back('!');
        c.push_back(static_cast<uint8_t>(ch));
        c.push_back(1);
    }
    return c;
}

// Runs the first phase in its constructor and keeps the result for later key comparisons.
// work.cells points into c, so c must live and stay unchanged as long as work is used, and a
// copied Word would still point at the cells of the original.
struct Word {
    std::vector<uint8_t> c;
    HvkStemWork work{};
    int32_t stemLen = -1;
    HvkStatus st{};
    explicit Word(const std::string& w, int cs = 2) : c(cells(w, cs)) {
        work.cells = c.data();
        work.len = static_cast<int32_t>(c.size());
        hvk_StemWord(&work, cs, &stemLen, nullptr, 0, 0, &st);
    }
    std::string stems() const {
        std::string s;
        // marks[n - 1] tells whether the first n letters are a stem. For RUNS, marks[3] and
        // marks[2] are set, which reads as RUNS RUN.
        for (int n = work.count; n >= 1; --n)
            if (work.marks[n - 1]) {
                if (!s.empty()) s += ' ';
                s += std::string(reinterpret_cast<const char*>(work.chars), static_cast<size_t>(n));
            }
        return s;
    }
    // Second phase: a null length pointer and a key make the routine compare the key with the
    // stems already in work, so no stemming call is repeated here. In the second key form R (0x52)
    // becomes 00 52.
    bool matches(const std::string& key, int keyForm = 0, int cs = 2) {
        std::vector<uint8_t> k = cells(key, cs);
        if (keyForm) {
            // Second key form: the character lives in the second byte's low bits.
            k.clear();
            for (char ch : key) {
                k.push_back(0x00);
                k.push_back(static_cast<uint8_t>((ch & 0x3F) | 0x40));
            }
        }
        return hvk_StemWord(&work, cs, nullptr, k.data(), static_cast<int32_t>(k.size()), keyForm, &st) == 1;
    }
};

// RUNNING loses ING to give RUNN, and the doubled N then gives RUN. ICE and ING stay whole; no
// shortened stem in the table has fewer than three letters.
TEST(Stem, StemsOfWords) {
    struct Case {
        const char* word;
        const char* stems;  // longest first
    };
    const Case cases[] = {
        {"RUNS", "RUNS RUN"},
        {"RUNNING", "RUNNING RUNN RUN"},
        {"BABY", "BABY BAB"},
        {"BABIES", "BABIES BABIE BABI BAB"},
        {"MAKE", "MAKE MAK"},
        {"STOPPED", "STOPPED STOPP STOP"},
        {"SEATED", "SEATED SEAT"},
        {"IS", "IS"},
        {"ICE", "ICE"},
        {"ING", "ING"},
    };
    for (const Case& c : cases) {
        Word w(c.word);
        ASSERT_EQ(w.st.retcode, 0);
        EXPECT_EQ(w.stems(), c.stems) << c.word;
    }
    Word runs("RUNS");
    EXPECT_EQ(runs.stemLen, 6);  // RUN: three two-byte cells
    Word is("IS");
    EXPECT_EQ(is.stemLen, 4);
}

// A common prefix is not enough: RUNT begins with RUN but does not match RUNS, while BABY and
// BABIES meet in BAB.
TEST(Stem, CandidatesSharingAStem) {
    struct Case {
        const char* word;
        const char* key;
        bool match;
    };
    const Case cases[] = {
        {"RUNS", "RUN", true},      {"RUNS", "RUNNING", true}, {"RUNS", "RUNNER", true},
        {"RUNS", "RUNS", true},     {"RUNS", "RUNT", false},   {"RUNS", "RU", false},
        {"BABY", "BABIES", true},   {"MAKE", "MAKING", true},  {"MAKE", "MAKES", true},
        {"MAKE", "MAKER", true},    {"SEATED", "SEA", false},  {"SEATED", "SEATS", true},
        {"STOPPED", "STOPS", true}, {"ICE", "ICES", true},     {"ICE", "IC", false},
    };
    for (const Case& c : cases) {
        Word w(c.word);
        EXPECT_EQ(w.matches(c.key), c.match) << c.word << " ~ " << c.key;
        EXPECT_EQ(w.st.retcode, 0);
    }
    Word w("RUNS");
    EXPECT_TRUE(w.matches("RUNNING", 1));
    EXPECT_FALSE(w.matches("WALKING", 1));
    Word u("RUNS", 3);
    EXPECT_EQ(u.stemLen, 9);
    EXPECT_TRUE(u.matches("RUNNER", 0, 3));
    // A key of the second form has two-byte units also for a word of
    // three-byte cells (the Unicode code pages).
    EXPECT_TRUE(u.matches("RUNNING", 1, 3));
    EXPECT_TRUE(u.matches("RUNS", 1, 3));
    EXPECT_FALSE(u.matches("WALKING", 1, 3));
}

TEST(Stem, Limits) {
    // 384 two-byte cells are exactly 768 bytes, the longest word accepted; one byte more is
    // refused below.
    Word max(std::string(384, 'A'));
    EXPECT_EQ(max.st.retcode, 0);
    EXPECT_EQ(max.stemLen, 768);

    std::vector<uint8_t> c = cells(std::string(384, 'A'));
    c.push_back('A');  // 769 bytes
    HvkStemWork work{};
    work.cells = c.data();
    work.len = 769;
    HvkStatus st{};
    int32_t len = 0;
    EXPECT_EQ(hvk_StemWord(&work, 2, &len, nullptr, 0, 0, &st), 0);
    EXPECT_EQ(st.retcode, 17);
    EXPECT_EQ(st.errcode, 1313);

    // The same limit holds for the key, even though the word in max was stemmed without error.
    std::vector<uint8_t> big(769, 'A');
    HvkStatus st2{};
    EXPECT_EQ(hvk_StemWord(&max.work, 2, nullptr, big.data(), 769, 0, &st2), 0);
    EXPECT_EQ(st2.errcode, 1313);

    HvkStemWork empty{};
    HvkStatus st3{};
    EXPECT_EQ(hvk_StemWord(&empty, 2, &len, nullptr, 0, 0, &st3), 0);
    EXPECT_EQ(st3.retcode, 17);
}

}  // namespace
