#include <gtest/gtest.h>

#include "engine/index/hvkpcur.h"
#include "engine/words/hvkwcur.h"
#include "engine/words/hvkweval.h"

namespace {

struct SeekFixture {
    HvkOpenPart part{};
    HvkListReader reader{};
    HvkIndexDesc desc{};
    HvkPostCursor cur{};
    HvkStatus st{};
    HvkWordResult w{};
};

// A part without a boundary list reports the posting as it is, word or not.
TEST(PostCursorWord, PlainPartIgnoresTheWord) {
    SeekFixture f;
    hvk_PostCursorOpen(&f.part, &f.reader, &f.desc, &f.cur, &f.st);
    f.w.over_doc = 9;
    f.w.tr_doc = 3;
    f.w.tr_pos = 44;
    EXPECT_EQ(17, hvk_PostCursorSeek(&f.part, &f.reader, &f.desc, 5, 17, &f.w, &f.cur, &f.st));
    EXPECT_EQ(5, f.cur.segNo);
    EXPECT_EQ(0, f.cur.segStart);
    EXPECT_EQ(0x3ffffffe, f.cur.segEnd);
    EXPECT_EQ(0, f.cur.fromWord);
    EXPECT_EQ(0, f.st.retcode);
}

// A word hit carried past its reported document (overflow pair set) takes
// segment and relative position from the word and reads nothing: the
// boundary reader is never touched, so an unopened one does not matter.
TEST(PostCursorWord, OverflowHitTakesTheWordsSegment) {
    struct Case {
        int32_t overDoc, overPos;
    } cases[] = {{8, 12}, {0, 3}};
    for (const Case& c : cases) {
        SeekFixture f;
        f.part.info.groupSize = 2;
        f.cur = HvkPostCursor{-1, 0, 0, -1, 0, 0};
        f.w.over_doc = c.overDoc;
        f.w.over_pos = c.overPos;
        f.w.view_doc = 40;
        f.w.view_pos = 300;
        f.w.tr_doc = 7;
        f.w.tr_pos = 12;
        EXPECT_EQ(12, hvk_PostCursorSeek(&f.part, &f.reader, &f.desc, 40, 300, &f.w, &f.cur, &f.st));
        EXPECT_EQ(0, f.st.retcode);
        EXPECT_EQ(7, f.cur.segNo);
        EXPECT_EQ(40, f.cur.doc);
        EXPECT_EQ(300, f.cur.segStart);
        EXPECT_EQ(301, f.cur.segEnd);
        EXPECT_EQ(1, f.cur.fromWord);
        EXPECT_EQ(12, f.cur.relPos);

        // The same reported document again keeps the segment it opened.
        f.w.view_pos = 500;
        f.w.tr_pos = 13;
        EXPECT_EQ(13, hvk_PostCursorSeek(&f.part, &f.reader, &f.desc, 40, 500, &f.w, &f.cur, &f.st));
        EXPECT_EQ(300, f.cur.segStart);
        EXPECT_EQ(301, f.cur.segEnd);
        EXPECT_EQ(13, f.cur.relPos);
    }
}

// Without an overflow the boundary list is read: a cursor that was never
// opened has no files to read it through, and says so rather than making
// up a segment.
TEST(PostCursorWord, BoundaryReadWithoutOpenFails) {
    SeekFixture f;
    f.part.info.groupSize = 1;
    f.cur.fromWord = 1;
    hvk_PostCursorSeek(&f.part, &f.reader, &f.desc, 4, 9, &f.w, &f.cur, &f.st);
    EXPECT_NE(0, f.st.retcode);
    EXPECT_EQ(0, f.cur.fromWord);
    HvkStatus st{};
    hvk_PostCursorSeek(&f.part, &f.reader, &f.desc, 4, 9, nullptr, &f.cur, &st);
    EXPECT_NE(0, st.retcode);
}

}  // namespace
