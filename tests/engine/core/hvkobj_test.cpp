/*
 * Exercises CHvkFile on real files in a scratch directory. A failed open, read or tell throws
 * CHvkException with a return code and a sub-code, while flush() reports failure by its return
 * value. Both tests end with hvk_FileRelease(), which closes and frees the object and puts a
 * failure into the status record, so the pointer must not be used afterwards.
 */
#include <string.h>

#include <gtest/gtest.h>

#include "engine/core/hvkobj.h"
#include "tests/engine/blockfile_fixture.h"

namespace {

class HvkFileTest : public ScratchDir {};

TEST_F(HvkFileTest, OpenReadWriteSeekTell) {
    CHvkFile* f = new CHvkFile;
    std::string p = path("a.dat");
    try {
        f->open(path("missing").c_str(), "rb");
        ADD_FAILURE();
    } catch (const CHvkException& e) {
        EXPECT_EQ(e.retcode(), 3);
        EXPECT_EQ(e.errcode(), 3351);
        EXPECT_EQ(std::string(e.status().errfname1), path("missing"));
    }
    // A failed open leaves the object closed but usable: the same object opens another path next.
    EXPECT_FALSE(f->isOpen());
    f->open(p.c_str(), "wb+");
    f->write("abcdef", 6);
    EXPECT_EQ(f->tell(), 6);
    EXPECT_EQ(f->lastPosition(), 6);
    f->seek(2, 0);
    char buf[8] = {};
    EXPECT_NE(f->read(buf, 3), 0);
    EXPECT_STREQ(buf, "cde");
    try {
        f->read(buf, 5);  // one byte is left: a record that cannot be read whole
        ADD_FAILURE();
    } catch (const CHvkException& e) {
        EXPECT_EQ(e.retcode(), 4);
        EXPECT_EQ(e.errcode(), 3353);
        EXPECT_EQ(std::string(e.status().errfname1), p);
    }
    HvkStatus st{};
    hvk_FileRelease(f, &st);
    EXPECT_EQ(st.retcode, 0);
    hvk_FileRelease(nullptr, &st);
    EXPECT_EQ(readAll(p), Bytes({'a', 'b', 'c', 'd', 'e', 'f'}));
}

TEST_F(HvkFileTest, FailedFlushIsTheFailureReleaseReports) {
    std::string p = path("b.dat");
    writeAll(p, Bytes{1, 2, 3});
    CHvkFile* f = new CHvkFile;
    f->open(p.c_str(), "rb");
    f->write("x", 1);  // buffered; the read-only file refuses it at the flush
    EXPECT_EQ(f->flush(), -1);
    expectThrows(7, 3356, [&] { f->tell(); });
    // The failed tell() leaves -1 here, where the successful one in the test above left 6.
    EXPECT_EQ(f->lastPosition(), -1);
    HvkStatus st{};
    hvk_FileRelease(f, &st);  // closes and frees all the same (the close fails too)
    EXPECT_EQ(st.retcode, 5);
    EXPECT_EQ(st.errcode, 3354);
    EXPECT_EQ(std::string(st.errfname1), p);
    EXPECT_EQ(readAll(p), Bytes({1, 2, 3}));
}

}  // namespace
