/* A scratch directory for engine file tests and helpers that read and
 * write whole engine files through the buffered layer. */
#ifndef BLOCKFILE_FIXTURE_H
#define BLOCKFILE_FIXTURE_H

#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/hvkbuf.h"
#include "engine/core/hvkstatus.h"
#include "tests/support/scratch_dir.h"

using Bytes = std::vector<uint8_t>;

/* Base for tests on files in a directory of their own. A derived fixture that overrides SetUp()
   must call this one first, since path() builds on m_dir, which is set here. */
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        m_scratch.emplace("hvkblk");
        ASSERT_TRUE(m_scratch->made());
        m_dir = m_scratch->path();
    }
    void TearDown() override { m_scratch.reset(); }
    std::string path(const char* name) const { return m_dir + "/" + name; }

    /* An empty result means either an empty file or one that could not be opened. The whole file
       is read as a single item, so a complete read returns 1. */
    static Bytes readAll(const std::string& p) {
        HvkBufFile* f = hvk_BufOpen(p.c_str(), "rb");
        if (f == nullptr) return {};
        Bytes b((size_t)hvk_BufSize(f));
        if (!b.empty()) {
            EXPECT_EQ(hvk_BufRead(b.data(), (uint32_t)b.size(), 1, f), 1u);
        }
        hvk_BufClose(f);
        return b;
    }
    /* A failed ASSERT leaves only this helper; the calling test runs on. */
    static void writeAll(const std::string& p, const Bytes& b) {
        HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!b.empty()) {
            ASSERT_EQ(hvk_BufWrite(b.data(), (uint32_t)b.size(), 1, f), 1u);
        }
        ASSERT_EQ(hvk_BufClose(f), 0);
    }

    std::optional<tvxtest::ScratchDir> m_scratch;
    std::string m_dir;
};

/* Only CHvkException is caught; an exception of another type passes through to the caller. */
inline void expectThrows(int32_t rc, int32_t ec, const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << rc << "/" << ec;
    } catch (const CHvkException& e) {
        EXPECT_EQ(e.retcode(), rc);
        EXPECT_EQ(e.errcode(), ec);
    }
}

#endif
