#include "engine/build/hvkkcont.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/index/hvkkeyf.h"

namespace {

/* The patterns of a variable key as the pattern buffer holds them: a head
 * with six bytes and the record count, then 'C' records of up to 22 bytes. */
std::vector<HvkPattern> patterns(const std::string& key) {
    size_t rest = key.size() > 6 ? key.size() - 6 : 0;
    size_t n = 1 + (rest + 21) / 22;
    std::vector<HvkPattern> p(n);
    memset(p.data(), 0, n * sizeof(HvkPattern));
    p[0].b[0] = 'V';
    memcpy(p[0].b + 1, key.data(), key.size() < 6 ? key.size() : 6);
    p[0].b[7] = static_cast<uint8_t>(n);
    p[0].b[8] = 0x55;  // document number bytes: not part of the key
    for (size_t i = 1; i < n; ++i) {
        size_t from = 6 + 22 * (i - 1);
        size_t len = key.size() - from < 22 ? key.size() - from : 22;
        p[i].b[0] = 'C';
        p[i].b[1] = static_cast<uint8_t>(len);
        memcpy(p[i].b + 2, key.data() + from, len);
    }
    return p;
}

}  // namespace

TEST(KeyContBuild, ContinuationRecordsCarryTheKeyBytesAndTheTotalLength) {
    for (size_t len : {4u, 6u, 7u, 28u, 29u, 50u, 760u}) {
        SCOPED_TRACE(len);
        std::string key;
        for (size_t i = 0; i < len; ++i) key += static_cast<char>('A' + i % 26);
        std::vector<HvkPattern> p = patterns(key);
        std::vector<HvkKeyRec> rec(p.size() + 1);
        memset(rec.data(), 0x7e, rec.size() * sizeof(HvkKeyRec));
        rec[0].length = 1234;  // list fields stay
        hvk_KeyContBuild(rec.data(), p.data());
        ASSERT_EQ('V', rec[0].kind);
        ASSERT_EQ(p.size(), rec[0].records);
        EXPECT_EQ(1234, rec[0].length);
        std::string back(reinterpret_cast<const char*>(rec[0].head), 6);
        for (size_t i = 1; i < p.size(); ++i) {
            const auto* r = reinterpret_cast<const uint8_t*>(&rec[i]);
            EXPECT_EQ('C', r[0]);
            EXPECT_EQ(p.size(), r[1]);
            EXPECT_EQ(i, r[2]);
            EXPECT_EQ(0, r[3]);
            uint16_t total;
            memcpy(&total, r + 4, 2);
            EXPECT_EQ(i == 1 ? (len > 6 ? len : 6) : 0u, total);
            back.append(reinterpret_cast<const char*>(r + 6), 22);
        }
        EXPECT_EQ(0x7e,
                  reinterpret_cast<const uint8_t*>(&rec[p.size()])[0]);  // nothing written beyond the key
        key.resize(back.size(), '\0');
        EXPECT_EQ(key, back);
    }
}
