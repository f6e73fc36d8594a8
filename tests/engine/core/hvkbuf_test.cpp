#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <map>
#include <optional>
#include <random>
#include <vector>

#include "engine/core/hvkbuf.h"
#include "tests/engine/fs_fixture.h"

namespace {

// Injected file-system behaviour: a size limit per chunk file (EFBIG once a
// write would pass it), and a number of "in use" failures for opens.
struct Injection {
    int64_t limit = -1;
    int busyOpens = 0;
    int failOpenErrno = 0;
    std::string failOpenSuffix;
    int sleeps = 0;
    int writes = 0;      // write calls that reached the hook
    int failWrites = 0;  // errno of every write, 0 none
};
Injection g_inj;

ssize_t limitedWrite(int fd, const void* data, size_t n) {
    ++g_inj.writes;
    if (g_inj.failWrites) {
        errno = g_inj.failWrites;
        return -1;
    }
    if (g_inj.limit >= 0) {
        off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= g_inj.limit) {
            errno = EFBIG;
            return -1;
        }
        if (at + static_cast<off_t>(n) > g_inj.limit) n = static_cast<size_t>(g_inj.limit - at);
    }
    return ::write(fd, data, n);
}

int injectedOpen(const char* path, int oflags, mode_t mode) {
    if (g_inj.busyOpens > 0) {
        --g_inj.busyOpens;
        errno = ETXTBSY;
        return -1;
    }
    std::string p(path);
    const std::string& suf = g_inj.failOpenSuffix;
    if (g_inj.failOpenErrno && p.size() >= suf.size() &&
        p.compare(p.size() - suf.size(), suf.size(), suf) == 0) {
        errno = g_inj.failOpenErrno;
        return -1;
    }
    return ::open(path, oflags, mode);
}

void countSleep(uint32_t) { ++g_inj.sleeps; }

const HvkFsHooks kHooks = {injectedOpen, limitedWrite, nullptr, nullptr, countSleep,
                           nullptr,      nullptr,      nullptr, nullptr};

class BufFileTest : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        g_inj = Injection{};
        hvk_FsSetHooks(&kHooks);
        hvk_FsSetRetry(3, 1);
    }
    void TearDown() override {
        hvk_FsSetHooks(nullptr);
        hvk_FsSetRetry(360, 5000);
        ScratchDir::TearDown();
    }
    std::string chunk(const std::string& p, int n) {
        char b[8];
        snprintf(b, sizeof b, "%04x", n);
        return p + "/" + b;
    }
    void writeAll(HvkBufFile* f, const std::string& s) {
        ASSERT_EQ(s.size(), hvk_BufWrite(s.data(), 1, static_cast<uint32_t>(s.size()), f));
    }
    std::string readN(HvkBufFile* f, size_t n) {
        std::string s(n, '\0');
        uint32_t got = hvk_BufRead(s.data(), 1, static_cast<uint32_t>(n), f);
        s.resize(got);
        return s;
    }
};

TEST_F(BufFileTest, OpenModesOnDisk) {
    // "wb" on a missing path: directory (with parents) holding one empty chunk.
    std::string p = path("a/b/idx.K00");
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, hvk_BufClose(f));
    EXPECT_TRUE(isDir(p));
    EXPECT_TRUE(exists(chunk(p, 0)));
    EXPECT_EQ("", slurp(chunk(p, 0)));

    // "wb+" on an existing chunk directory starts again from an empty chunk 0.
    spit(chunk(p, 0), "old0");
    spit(chunk(p, 1), "old1");
    spit(chunk(p, 2), "old2");
    f = hvk_BufOpen(p.c_str(), "wb+");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, hvk_BufSize(f));
    hvk_BufClose(f);
    EXPECT_EQ("", slurp(chunk(p, 0)));
    EXPECT_FALSE(exists(chunk(p, 1)));
    EXPECT_FALSE(exists(chunk(p, 2)));

    // An existing plain file is truncated and stays plain.
    std::string plain = path("plain");
    spit(plain, "content");
    f = hvk_BufOpen(plain.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    writeAll(f, "xy");
    hvk_BufClose(f);
    EXPECT_FALSE(isDir(plain));
    EXPECT_EQ("xy", slurp(plain));

    // Reading modes on a missing path fail at once with ENOENT, no retries.
    for (const char* mode : {"rb", "rb+"}) {
        ::testing::internal::CaptureStderr();
        errno = 0;
        EXPECT_EQ(nullptr, hvk_BufOpen(path("missing").c_str(), mode));
        EXPECT_EQ(ENOENT, errno);
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
        EXPECT_FALSE(exists(path("missing")));
    }
    // "rb" on an empty directory: size 0, and chunk 0 is created.
    std::string empty = path("emptydir");
    ASSERT_EQ(0, mkdir(empty.c_str(), 0700));
    f = hvk_BufOpen(empty.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, hvk_BufSize(f));
    hvk_BufClose(f);
    EXPECT_TRUE(exists(chunk(empty, 0)));

    EXPECT_EQ(nullptr, hvk_BufOpen(p.c_str(), "r"));
    EXPECT_EQ(0, hvk_BufClose(nullptr));
}

TEST_F(BufFileTest, ReadsAcrossChunkBoundaries) {
    std::string p = path("c");
    ASSERT_EQ(0, mkdir(p.c_str(), 0700));
    std::string all;
    for (int i = 0; i < 11200; ++i) all += static_cast<char>('A' + (i * 7) % 26);
    spit(chunk(p, 0), all.substr(0, 5000));
    spit(chunk(p, 1), all.substr(5000, 5000));
    spit(chunk(p, 2), all.substr(10000));
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(5000, f->chunksize);
    EXPECT_EQ(11200, hvk_BufSize(f));
    ASSERT_EQ(0, hvk_BufSeek(f, 9999, 0));
    EXPECT_EQ(all.substr(9999, 3), readN(f, 3));
    // A large direct read across two boundaries.
    ASSERT_EQ(0, hvk_BufSeek(f, 10, 0));
    EXPECT_EQ(all.substr(10), readN(f, 11190));
    EXPECT_EQ(0, hvk_BufEof(f));  // exactly the rest: no end flag yet
    EXPECT_EQ("", readN(f, 1));
    EXPECT_EQ(1, hvk_BufEof(f));
    hvk_BufClose(f);
}

// Kept reads answer a read of the same bytes at the same place from their
// copy: the file below is changed in place to tell a copy from a read.
TEST_F(BufFileTest, KeptReadsAnswerFromTheirCopiesWithinTheirLimit) {
    std::string p = path("kept");
    ASSERT_EQ(0, mkdir(p.c_str(), 0700));
    std::string all(11200, 'a');
    spit(chunk(p, 0), all.substr(0, 5000));
    spit(chunk(p, 1), all.substr(5000, 5000));
    spit(chunk(p, 2), all.substr(10000));
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, hvk_BufKeepReads(f, 2 * HVK_BUF_SIZE));
    ASSERT_EQ(0, hvk_BufSeek(f, 100, 0));
    EXPECT_EQ("aaaa", readN(f, 4));
    spit(chunk(p, 0), std::string(5000, 'b'));
    ASSERT_EQ(0, hvk_BufSeek(f, 7000, 0));
    EXPECT_EQ("aaaa", readN(f, 4));
    ASSERT_EQ(0, hvk_BufSeek(f, 100, 0));
    EXPECT_EQ("aaaa", readN(f, 4));  // the copy
    ASSERT_EQ(0, hvk_BufSeek(f, 4500, 0));
    EXPECT_EQ("bbbb", readN(f, 4));  // no copy there: the file
    // That third copy passed the limit: the oldest went.
    ASSERT_EQ(0, hvk_BufSeek(f, 100, 0));
    EXPECT_EQ("bbbb", readN(f, 4));
    // A large read is kept too; one larger than the limit is not.
    ASSERT_EQ(0, hvk_BufSeek(f, 0, 0));
    EXPECT_EQ(std::string(5000, 'b'), readN(f, 5000));
    spit(chunk(p, 0), std::string(5000, 'c'));
    ASSERT_EQ(0, hvk_BufSeek(f, 0, 0));
    EXPECT_EQ(std::string(5000, 'b'), readN(f, 5000));
    ASSERT_EQ(0, hvk_BufSeek(f, 0, 0));
    EXPECT_EQ(std::string(5000, 'c') + std::string(5000, 'a'), readN(f, 10000));
    hvk_BufClose(f);

    // Only read-only chunked files keep reads.
    HvkBufFile* rw = hvk_BufOpen(p.c_str(), "rb+");
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(-1, hvk_BufKeepReads(rw, HVK_BUF_SIZE));
    hvk_BufClose(rw);
    std::string plain = path("plain");
    spit(plain, "xyz");
    HvkBufFile* pf = hvk_BufOpenOnce(plain.c_str(), "rb", 0);
    ASSERT_NE(nullptr, pf);
    EXPECT_EQ(-1, hvk_BufKeepReads(pf, HVK_BUF_SIZE));
    hvk_BufClose(pf);
}

TEST_F(BufFileTest, RefusedSizeFixesTheChunkSize) {
    g_inj.limit = 6000;
    std::string p = path("big");
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::string data;
    for (int i = 0; i < 15000; ++i) data += static_cast<char>(i % 251);
    writeAll(f, data);
    EXPECT_EQ(0, hvk_BufClose(f));
    EXPECT_EQ(6000u, slurp(chunk(p, 0)).size());
    EXPECT_EQ(6000u, slurp(chunk(p, 1)).size());
    EXPECT_EQ(3000u, slurp(chunk(p, 2)).size());

    f = hvk_BufOpen(p.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(6000, f->chunksize);
    EXPECT_EQ(data, readN(f, data.size()));
    hvk_BufClose(f);

    // A limit that shrinks later must not move the chunk size of a file
    // that has one: the write stops short and the data stays where it was.
    g_inj.limit = 4000;
    f = hvk_BufOpen(p.c_str(), "rb+");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, hvk_BufSeek(f, 0, 2));
    std::string more(5000, 'm');
    hvk_BufWrite(more.data(), 1, static_cast<uint32_t>(more.size()), f);
    EXPECT_NE(0, hvk_BufClose(f));
    EXPECT_EQ(6000u, slurp(chunk(p, 1)).size());
    g_inj.limit = -1;
    f = hvk_BufOpen(p.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(data, readN(f, data.size()));
    hvk_BufClose(f);
}

TEST_F(BufFileTest, SeekPastEndFillsTheGap) {
    for (int gap : {1, 10}) {
        std::string p = path("gap" + std::to_string(gap));
        HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb+");
        ASSERT_NE(nullptr, f);
        writeAll(f, "abc");
        ASSERT_EQ(0, hvk_BufSeek(f, gap, 2));
        writeAll(f, "z");
        EXPECT_EQ(0, hvk_BufClose(f));
        EXPECT_EQ("abc" + std::string(static_cast<size_t>(gap), '\0') + "z", slurp(chunk(p, 0)));
    }
    // A gap that runs into the size limit continues in the next chunk.
    g_inj.limit = 100;
    std::string p = path("gapchunks");
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb+");
    ASSERT_NE(nullptr, f);
    writeAll(f, "head");
    ASSERT_EQ(0, hvk_BufSeek(f, 250, 0));
    writeAll(f, "tail");
    ASSERT_EQ(0, hvk_BufFlush(f));
    EXPECT_EQ(100, f->chunksize);
    ASSERT_EQ(0, hvk_BufSeek(f, 0, 0));
    std::string back = readN(f, 300);
    EXPECT_EQ("head" + std::string(246, '\0') + "tail", back);
    EXPECT_EQ(0, hvk_BufClose(f));
    EXPECT_EQ(100u, slurp(chunk(p, 1)).size());
    EXPECT_EQ(54u, slurp(chunk(p, 2)).size());
}

// Random writes, seeks and reads against a model, over small chunks so that
// both the buffer and the chunk boundaries are crossed in every way; with
// the read buffer for output, with the large output buffer, and with both
// large buffers.
TEST_F(BufFileTest, MatchesAModelAcrossBuffersAndChunks) {
    for (int buffers : {0, 1, 2}) {
        SCOPED_TRACE(buffers == 0 ? "read buffer" : buffers == 1 ? "large output" : "large input and output");
        g_inj.limit = 5000;
        std::string p = path("model" + std::to_string(buffers));
        HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb+");
        ASSERT_NE(nullptr, f);
        if (buffers >= 1) hvk_BufLargeOutput(f);
        if (buffers == 2) hvk_BufLargeInput(f);
        std::string model;
        int64_t pos = 0;
        std::mt19937 rng(42);
        for (int step = 0; step < 400; ++step) {
            int op = static_cast<int>(rng() % 3);
            uint32_t len = rng() % 3 == 0 ? rng() % 9000 : rng() % 300;
            if (op == 0) {
                std::string d(len, '\0');
                for (auto& c : d) c = static_cast<char>(rng());
                ASSERT_EQ(len, hvk_BufWrite(d.data(), 1, len, f));
                if (static_cast<size_t>(pos) > model.size()) model.resize(static_cast<size_t>(pos), '\0');
                if (model.size() < static_cast<size_t>(pos) + len)
                    model.resize(static_cast<size_t>(pos) + len);
                model.replace(static_cast<size_t>(pos), len, d);
                pos += len;
            } else if (op == 1) {
                int64_t target = static_cast<int64_t>(rng() % (model.size() + 200));
                ASSERT_EQ(0, hvk_BufSeek(f, target, 0));
                pos = target;
            } else {
                std::string got = readN(f, len);
                std::string want = static_cast<size_t>(pos) < model.size()
                                       ? model.substr(static_cast<size_t>(pos), len)
                                       : "";
                ASSERT_EQ(want, got) << "step " << step;
                pos += static_cast<int64_t>(got.size());
                if (got.size() < len) {
                    ASSERT_EQ(0, hvk_BufSeek(f, pos, 0));  // leaves the end state
                }
            }
            ASSERT_EQ(pos, hvk_BufTell(f)) << "step " << step;
        }
        ASSERT_EQ(0, hvk_BufClose(f));
        f = hvk_BufOpen(p.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(static_cast<int64_t>(model.size()), hvk_BufSize(f));
        EXPECT_EQ(model, readN(f, model.size() + 10));
        hvk_BufClose(f);
    }
}

// Output that collects in the read buffer is written each time the buffer
// fills; with the large output buffer nothing is written before it fills or
// the file is flushed. A failed write shows at the call that filled the
// buffer, else at the flush, and the file refuses every transfer after it.
TEST_F(BufFileTest, LargeOutputReachesTheFileWhenFullOrFlushed) {
    struct Case {
        bool large;
        size_t bytes;
        int writesBeforeFlush;
    } cases[] = {{false, 10000, 2}, {true, 10000, 0}, {true, 200000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.large ? " large" : ""));
        std::string p = path("out" + std::to_string(c.bytes) + (c.large ? "L" : ""));
        HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        if (c.large) hvk_BufLargeOutput(f);
        g_inj.writes = 0;
        std::string data;
        for (size_t i = 0; i < c.bytes; ++i) data += static_cast<char>('a' + i % 23);
        for (size_t at = 0; at < data.size(); at += 100) writeAll(f, data.substr(at, 100));
        EXPECT_EQ(c.writesBeforeFlush, g_inj.writes);
        EXPECT_EQ(static_cast<int64_t>(c.bytes), hvk_BufTell(f));
        ASSERT_EQ(0, hvk_BufFlush(f));
        EXPECT_EQ(data, slurp(chunk(p, 0)));
        EXPECT_EQ(0, hvk_BufClose(f));
    }

    std::string p = path("outfail");
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    hvk_BufLargeOutput(f);
    g_inj.failWrites = ENOSPC;
    std::string part(1000, 'x');
    for (int i = 0; i < 10; ++i) writeAll(f, part);  // all in the buffer
    EXPECT_EQ(-1, hvk_BufFlush(f));
    EXPECT_EQ(ENOSPC, f->error);
    EXPECT_EQ(0u, hvk_BufWrite(part.data(), 1, 1000, f));
    EXPECT_NE(0, hvk_BufClose(f));

    f = hvk_BufOpen(path("outfail2").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    hvk_BufLargeOutput(f);
    std::string big(HVK_WBUF_SIZE + 100, 'y');
    EXPECT_EQ(static_cast<uint32_t>(HVK_WBUF_SIZE),
              hvk_BufWrite(big.data(), 1, static_cast<uint32_t>(big.size()), f));
    EXPECT_EQ(ENOSPC, f->error);
    EXPECT_NE(0, hvk_BufClose(f));
    g_inj.failWrites = 0;
}

// Reading modes open an existing chunk directory through its chunk 0; what
// that open cannot settle goes the way of the full open.
TEST_F(BufFileTest, ExistingChunkDirectoriesOpen) {
    std::string p = path("ex");
    ASSERT_EQ(0, mkdir(p.c_str(), 0700));
    spit(chunk(p, 0), "abc");
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(3, hvk_BufSize(f));
    EXPECT_EQ(HVK_POS_MAX, f->chunksize);
    EXPECT_EQ("abc", readN(f, 10));
    hvk_BufClose(f);

    f = hvk_BufOpen(p.c_str(), "ab");
    ASSERT_NE(nullptr, f);
    writeAll(f, "de");
    EXPECT_EQ(0, hvk_BufClose(f));
    EXPECT_EQ("abcde", slurp(chunk(p, 0)));

    // In use: retried.
    g_inj.busyOpens = 2;
    ::testing::internal::CaptureStderr();
    f = hvk_BufOpen(p.c_str(), "rb+");
    EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find("... (2)"));
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(5, hvk_BufSize(f));
    hvk_BufClose(f);

    // An empty chunk 0 with followers cannot be mapped.
    std::string q = path("ex0");
    ASSERT_EQ(0, mkdir(q.c_str(), 0700));
    spit(chunk(q, 0), "");
    spit(chunk(q, 1), "z");
    errno = 0;
    EXPECT_EQ(nullptr, hvk_BufOpen(q.c_str(), "rb"));
    EXPECT_EQ(EINVAL, errno);

    // A chunk 0 that is a directory cannot be opened.
    std::string r = path("exd");
    ASSERT_EQ(0, mkdir(r.c_str(), 0700));
    ASSERT_EQ(0, mkdir(chunk(r, 0).c_str(), 0700));
    errno = 0;
    EXPECT_EQ(nullptr, hvk_BufOpen(r.c_str(), "rb"));
    EXPECT_EQ(EISDIR, errno);
}

// A seek back into what the read buffer holds reads the same bytes, also
// across a chunk boundary and after a write moved the file on.
TEST_F(BufFileTest, SeeksBackInsideTheReadBuffer) {
    std::string p = path("back");
    ASSERT_EQ(0, mkdir(p.c_str(), 0700));
    std::string all;
    for (int i = 0; i < 3000; ++i) all += static_cast<char>('A' + (i * 11) % 26);
    spit(chunk(p, 0), all.substr(0, 2000));
    spit(chunk(p, 1), all.substr(2000));
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "rb+");
    ASSERT_NE(nullptr, f);
    for (int64_t from : {0, 1990}) {
        ASSERT_EQ(0, hvk_BufSeek(f, from, 0));
        EXPECT_EQ(all.substr(static_cast<size_t>(from), 30), readN(f, 30));
        ASSERT_EQ(0, hvk_BufSeek(f, from + 5, 0));
        EXPECT_EQ(all.substr(static_cast<size_t>(from) + 5, 20), readN(f, 20));
        ASSERT_EQ(0, hvk_BufSeek(f, -25, 1));
        EXPECT_EQ(from, hvk_BufTell(f));
        EXPECT_EQ(all.substr(static_cast<size_t>(from), 10), readN(f, 10));
    }
    // A write at the read position, then a seek back before it.
    ASSERT_EQ(0, hvk_BufSeek(f, 100, 0));
    EXPECT_EQ(all.substr(100, 10), readN(f, 10));
    writeAll(f, "0123");
    ASSERT_EQ(0, hvk_BufSeek(f, 100, 0));
    EXPECT_EQ(all.substr(100, 10) + "0123" + all.substr(114, 6), readN(f, 20));
    EXPECT_EQ(0, hvk_BufClose(f));
}

TEST_F(BufFileTest, NoChunkBeyondTheLastNumber) {
    std::string p = path("full");
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb+");
    ASSERT_NE(nullptr, f);
    // A file standing at the last chunk with one-byte chunks (the state is
    // set directly: making 65535 chunks is not the point here).
    f->chunksize = 1;
    f->logsize = HVK_CHUNK_MAX;
    f->logpos = HVK_CHUNK_MAX;
    EXPECT_EQ(1, hvk_BufSysWrite(f, "xy", 2));
    EXPECT_TRUE(exists(chunk(p, HVK_CHUNK_MAX)));
    EXPECT_FALSE(exists(p + "/10000"));
    EXPECT_EQ(-1, hvk_ChunkOpen(f, HVK_CHUNK_MAX + 1));
    f->logpos = HVK_CHUNK_MAX;
    char b[4];
    EXPECT_EQ(1, hvk_BufSysRead(f, b, 4));
    EXPECT_EQ('x', b[0]);
    hvk_BufClose(f);
}

TEST_F(BufFileTest, InUseOpensAreRetriedWithWarnings) {
    std::string p = path("busy");
    g_inj.busyOpens = 2;
    ::testing::internal::CaptureStderr();
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb");
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, f);
    hvk_BufClose(f);
    EXPECT_EQ("\n HVK Warning!! reopening file " + p + " ... (1)" + "\n HVK Warning!! reopening file " + p +
                  " ... (2)",
              err);
    EXPECT_EQ(2, g_inj.sleeps);

    // Retries run out: count + 1 attempts, then failure with EBUSY, and the
    // directory this call made is gone again.
    g_inj = Injection{};
    g_inj.busyOpens = 100;
    std::string q = path("newdir/busy2");
    ::testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_EQ(nullptr, hvk_BufOpen(q.c_str(), "wb"));
    EXPECT_EQ(EBUSY, errno);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("... (3)"));
    EXPECT_EQ(std::string::npos, err.find("... (4)"));
    EXPECT_EQ(96, g_inj.busyOpens);
    EXPECT_FALSE(exists(path("newdir")));

    // A refused access is not retried.
    g_inj = Injection{};
    g_inj.failOpenErrno = EACCES;
    g_inj.failOpenSuffix = "/0000";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, hvk_BufOpen(path("denied").c_str(), "wb"));
    EXPECT_EQ(EACCES, errno);
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, g_inj.sleeps);
}

TEST_F(BufFileTest, FailedCreateRemovesOnlyWhatItMade) {
    // The path existed as a chunk directory with data: a failing "wb" leaves
    // the directory (its chunks were meant to go), never a parent.
    std::string p = path("keep/idx");
    ASSERT_EQ(0, mkdir(path("keep").c_str(), 0700));
    ASSERT_EQ(0, mkdir(p.c_str(), 0700));
    spit(p + "/note", "x");
    g_inj.failOpenErrno = EACCES;
    g_inj.failOpenSuffix = "/0000";
    EXPECT_EQ(nullptr, hvk_BufOpen(p.c_str(), "wb"));
    EXPECT_TRUE(isDir(p));
    EXPECT_TRUE(exists(p + "/note"));
    // New directories of the failed attempt are removed, existing parents stay.
    std::string q = path("keep/x/y/idx");
    EXPECT_EQ(nullptr, hvk_BufOpen(q.c_str(), "wb"));
    EXPECT_FALSE(exists(path("keep/x")));
    EXPECT_TRUE(isDir(path("keep")));
}

TEST_F(BufFileTest, RemoveAndRename) {
    std::string p = path("r");
    HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    g_inj.limit = 10;
    writeAll(f, std::string(35, 'q'));
    hvk_BufClose(f);
    ASSERT_TRUE(exists(chunk(p, 3)));

    std::string to = path("moved");
    EXPECT_EQ(0, hvk_RenameFile(p.c_str(), to.c_str()));
    EXPECT_TRUE(exists(chunk(to, 3)));
    // Never replaces the target; the reason is reported as EINVAL, at once.
    spit(path("other"), "o");
    ::testing::internal::CaptureStderr();
    EXPECT_NE(0, hvk_RenameFile(path("other").c_str(), to.c_str()));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    EXPECT_NE(0, hvk_RenameFile(path("missing").c_str(), path("m2").c_str()));
    EXPECT_EQ(EINVAL, errno);

    EXPECT_EQ(0, hvk_RemoveFile(to.c_str()));
    EXPECT_FALSE(exists(to));
    EXPECT_EQ(0, hvk_RemoveFile(path("other").c_str()));
    EXPECT_NE(0, hvk_RemoveFile(path("missing").c_str()));
}

TEST_F(BufFileTest, CloseCheckedReportsTheFirstFailureOnly) {
    HvkBufFile* f = hvk_BufOpenOnce(path("cc").c_str(), "wb", 0);
    ASSERT_NE(nullptr, f);
    writeAll(f, "abc");
    f->error = EIO;  // a failure saved earlier makes the close fail
    HvkStatus st{};
    hvk_BufCloseChecked(f, "cc-name", 4242, &st);
    EXPECT_EQ(HVK_RC_CLOSE, st.retcode);
    EXPECT_EQ(4242, st.errcode);
    EXPECT_STREQ("cc-name", st.errfname1);

    f = hvk_BufOpenOnce(path("cc2").c_str(), "wb", 0);
    ASSERT_NE(nullptr, f);
    f->error = EIO;
    hvk_BufCloseChecked(f, "second", 1, &st);
    EXPECT_EQ(4242, st.errcode);
}

// A real file-size limit: the write reports EFBIG instead of SIGXFSZ ending
// the process, and the data continues in the next chunk; alone, or inside a
// write run, after which the thread's mask is as it was and no signal is
// left pending to end the process.
TEST_F(BufFileTest, RealSizeLimitDoesNotKillTheProcess) {
    hvk_FsSetHooks(nullptr);
    for (bool inRun : {false, true}) {
        SCOPED_TRACE(inRun ? "in a write run" : "alone");
        std::string p = path(inRun ? "rlimit-run" : "rlimit");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            struct rlimit rl = {8192, 8192};
            setrlimit(RLIMIT_FSIZE, &rl);
            uint32_t n = 0;
            int rc = -1;
            std::string d(20000, 'r');
            {
                std::optional<HvkWriteRun> run;
                if (inRun) run.emplace();
                HvkBufFile* f = hvk_BufOpen(p.c_str(), "wb");
                if (f == nullptr) _exit(2);
                n = hvk_BufWrite(d.data(), 1, static_cast<uint32_t>(d.size()), f);
                rc = hvk_BufClose(f);
            }
            sigset_t now;
            pthread_sigmask(SIG_SETMASK, nullptr, &now);
            if (sigismember(&now, SIGXFSZ)) _exit(4);
            _exit(n == d.size() && rc == 0 ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(0, WEXITSTATUS(status));
        EXPECT_EQ(8192u, slurp(chunk(p, 0)).size());
        EXPECT_EQ(8192u, slurp(chunk(p, 1)).size());
        EXPECT_EQ(20000u - 16384u, slurp(chunk(p, 2)).size());
    }
}

}  // namespace
