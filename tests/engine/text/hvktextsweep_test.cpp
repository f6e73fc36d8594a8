// Every code page over arbitrary bytes: routines stay inside their buffers,
// always make progress and keep their output contracts.
#include <gtest/gtest.h>

#include <random>

#include "tests/engine/hvktext.h"

using namespace hvktest;

namespace {

// Feeds random byte strings to the classifier, the cell conversion, the trimmer and the scanners
// for code pages 1 to 37. Each string is first walked character by character, then converted at
// several output sizes; the cells of the largest one are turned back into text and scanned. Exact
// results are not compared: the checks are that pointers stay in range, return codes are the
// expected ones and each step moves forward, without which the loops would not end.
std::string randomText(std::mt19937& rng, int cp) {
    std::uniform_int_distribution<int> len(0, 24), byte(0, 255), pick(0, 5);
    // Bias towards the bytes that start multi-byte forms and shift codes.
    static const uint8_t special[] = {0x0E, 0x0F, 0x40, 0x42, 0x8E, 0x8F, 0x81, 0xA1, 0xB0, 0xB6, 0xDE,
                                      0xE3, 0xEA, 0xEF, 0xBD, 0xBE, 0x9E, 0xF0, 0xC3, 0x20, 0x09};
    std::string s;
    int n = len(rng);
    // pick runs from 0 to 5, so about one byte in six comes from the list.
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(pick(rng) == 0 ? special[static_cast<size_t>(byte(rng)) % sizeof special]
                                              : byte(rng));
    return s;
}

TEST(TextSweep, ArbitraryBytesInEveryCodePage) {
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 rng(20261216);
    for (int cp = 1; cp <= 37; ++cp) {
        HvkCpDesc d = desc(cp);
        int cs = hvk_CharCellSize(&d);
        for (int round = 0; round < 300; ++round) {
            std::string t = randomText(rng, cp);
            const uint8_t* b = u(t);
            const uint8_t* e = b + t.size();
            // Odd rounds start in double-byte mode, so text without a leading shift-out is read
            // both ways.
            uint8_t st = static_cast<uint8_t>(round & 1);
            for (const uint8_t* p = b; p < e;) {
                const uint8_t* next = nullptr;
                int c = hvk_CpNextCharClass(cp, p, &next, e, nullptr, round & 2, nullptr, &st);
                ASSERT_TRUE(c == 'A' || c == 'N' || c == 'B' || c == 'S' || c == 'O') << cp;
                ASSERT_GT(next, p) << cp << " " << hex(t);
                ASSERT_LE(next, e) << cp << " " << hex(t);
                p = next;
            }
            // 0 and 1 can't hold a cell, 5 is no multiple of either cell size and 6 is a multiple
            // of both. 200 must be enough for the longest text, so just that size demands return
            // code 0.
            for (int32_t cap : {0, 1, 5, 6, 200}) {
                // The extra byte past cap is a guard that a write beyond the output would change.
                std::vector<uint8_t> out(static_cast<size_t>(cap) + 1, 0xA5);
                int32_t len = cap;
                st = 0;
                int rc = hvk_CpToCells(&d, b, e, nullptr, round & 2, out.data(), &len, nullptr, nullptr, &st);
                ASSERT_TRUE(rc == 0 || rc == 8);
                ASSERT_LE(len, cap);
                ASSERT_EQ(len % cs, 0) << cp;
                ASSERT_EQ(out[static_cast<size_t>(cap)], 0xA5) << "wrote past the output, cp " << cp;
                if (cap == 200) {
                    ASSERT_EQ(rc, 0) << cp;
                    std::vector<uint8_t> text(64, 0);
                    int32_t tl = 0;
                    uint8_t s2 = 0;
                    int r2 = hvk_CpCellsToText(&d, out.data(), out.data() + len, round & 4, text.data(), 60,
                                               &tl, &s2);
                    ASSERT_TRUE(r2 == 0 || r2 == 8);
                    ASSERT_LE(tl, 60);
                    uint8_t* cells = out.data();
                    const uint8_t* cend = cells + len;
                    for (uint8_t* c = cells; c < cend;) {
                        uint8_t *s = nullptr, *w = nullptr, *n = nullptr;
                        hvk_WordCellScanners[round & 1](c, cend, cs, &s, &w, &n);
                        ASSERT_GT(n, c);
                        ASSERT_LE(n, cend);
                        ASSERT_LE(w, n);
                        c = n;
                    }
                }
            }
            const uint8_t *f = nullptr, *l = nullptr;
            st = 0;
            hvk_TrimText(b, e, cp, 0xA0, &f, &l, &st);
            // Null means that no text was left; otherwise the kept range must not be empty.
            if (f) {
                ASSERT_GE(f, b);
                ASSERT_LE(l, e);
                ASSERT_LT(f, l);
            }
            for (const uint8_t* p = b; p < e;) {
                const uint8_t *s = nullptr, *w = nullptr, *n = nullptr;
                // The state is reset for each piece, so a piece cut from a double-byte run is read
                // in single-byte mode and must still advance.
                uint8_t in = 0, outShift = 0;
                hvk_WordCharScanners[round & 1](p, e, nullptr, cp, 0, &s, &w, &n, nullptr, &in, &outShift);
                ASSERT_GT(n, p) << cp << " " << hex(t);
                ASSERT_LE(n, e);
                p = n;
            }
        }
    }
}

}  // namespace
