// Exact-piece segment cursors over an index made by the creation road: the
// pieces of a segment agree on one document and one position.
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/index/hvkplrd.h"
#include "engine/words/hvkcseg.h"
#include "engine/words/hvkweval.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"

namespace {

// Two-byte cells, the character followed by its class: "#" gives 23 04 and "(" gives 28 05. The
// pieces' keys are built with it, three characters to six bytes.
std::string cells(const std::string& s) {
    std::string out;
    for (char c : s)
        out += std::string{c, static_cast<char>(c == '(' || c == ')' ? 5 : 4)};  // brackets: their own class
    return out;
}

// The index holds four documents, numbered 0 to 3 in the order of the list. A test first adds its
// readers with piece() and then takes a cursor over them.
class Pieces : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        HvkStatus st =
            buildSmallIndex(out, wrk, "p", smallIndexParm(), {"#$%&()", "#$% &()", "&()#$%", "&()#$%&()"});
        ASSERT_EQ(0, st.retcode) << st.errcode;
        openPart(main, out, "p", HVK_GEN_MAIN, 0);
    }
    void TearDown() override {
        HvkStatus st{};
        // Readers are closed while the part they were opened on is still open.
        for (auto& r : readers) hvk_ListReaderClose(&r, &st);
        closePart(main);
        ScratchDir::TearDown();
    }
    // Readers for the pieces of a segment of `chars` characters.
    bool piece(const std::string& text, int32_t charOffset, int32_t chars) {
        std::string key = cells(text);
        HvkKeyRec rec{};
        int32_t number = 0;
        HvkStatus st{};
        if (hvk_KeySeek(reinterpret_cast<const uint8_t*>(key.data()), &main, &rec, &number, &st) < 0)
            return false;
        // The seek can succeed on a key other than the wanted one, so the six bytes are compared
        // before a reader is added.
        if (memcmp(rec.head, key.data(), 6) != 0) return false;
        readers.emplace_back();
        // The last argument is the distance from the piece's start to the segment's end: 6 for
        // "#$%" at offset 0, 3 for "&()" at offset 3. It lets pieces at different offsets agree on
        // one segment position.
        hvk_ListReaderInit(&readers.back(), &rec, chars - charOffset);
        return true;
    }
    // The cursor points into the vector's storage, so it must be taken after the last piece():
    // another reader could move the storage.
    HvkKeySetCursor cursor() {
        HvkKeySetCursor c{};
        c.count = static_cast<int32_t>(readers.size());
        c.readers = readers.data();
        c.docEnd = 'N';
        c.posEnd = 'Y';
        return c;
    }
    HvkOpenPart main{};
    std::vector<HvkListReader> readers;
};

TEST_F(Pieces, ReadersAgreeOnDocumentAndPosition) {
    ASSERT_TRUE(piece("#$%", 0, 6));
    ASSERT_TRUE(piece("&()", 3, 6));
    HvkKeySetCursor c = cursor();
    HvkStatus st{};
    std::vector<std::pair<int32_t, int32_t>> hits;
    // Each call looks from its target on, the target included, so the loops go on at doc + 1 and
    // pos + 1; without that the same hit would return forever.
    for (int32_t d = 0; st.retcode == 0; d = c.doc + 1) {
        hvk_PiecesNextDoc(&c, d, &main, &st);
        if (c.docEnd == 'Y') break;
        for (int32_t p = 1;; p = c.pos + 1) {
            hvk_PiecesNextPos(&c, p, &main, &st);
            if (c.posEnd == 'Y' || st.retcode != 0) break;
            hits.emplace_back(c.doc, c.pos);
        }
    }
    ASSERT_EQ(0, st.retcode) << st.errcode;
    // Document 1 has both pieces apart, document 2 in the wrong order.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {3, 4}}), hits);
}

TEST_F(Pieces, TargetsAndEnds) {
    ASSERT_TRUE(piece("#$%", 0, 6));
    ASSERT_TRUE(piece("&()", 3, 6));
    HvkKeySetCursor c = cursor();
    HvkStatus st{};
    hvk_PiecesNextDoc(&c, 1, &main, &st);
    EXPECT_EQ(1, c.doc);  // both pieces, though not side by side
    hvk_PiecesNextPos(&c, 1, &main, &st);
    // Agreeing on a document says nothing about positions: document 1 is found, yet has no
    // position to offer.
    EXPECT_EQ('Y', c.posEnd);
    hvk_PiecesNextDoc(&c, 3, &main, &st);
    EXPECT_EQ(3, c.doc);
    hvk_PiecesNextPos(&c, 5, &main, &st);  // past the only match
    EXPECT_EQ('Y', c.posEnd);
    hvk_PiecesNextDoc(&c, 4, &main, &st);
    EXPECT_EQ('Y', c.docEnd);
    EXPECT_EQ(HVK_DOC_END, c.doc);
    // Running out of documents is a normal end, shown by docEnd and HVK_DOC_END and not by an
    // error code.
    EXPECT_EQ(0, st.retcode);
}

}  // namespace
