// The engine interface: the parameter records byte for byte, the boundary
// arrays and their sort, paragraph recognition, and the update and merge
// protocols driving the real engine, read back by its search.
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_exception.h"
#include "tests/duv_index/duv_kernel_fixture.h"
#include "tests/duv_index/duv_raised.h"
#include "zol_cpconv.h"

namespace {

using duvtest::raised;
using duvtest::u16;

// Drives the engine interface through updates, merges and index file operations on a scratch
// index, and judges them by search results, document counts, existence checks and raised
// exceptions. A full update runs beginUpdate, the documents or deletions, finishDocuments and
// commitUpdate; tests that look only at an open document end with rollbackUpdate instead. The
// parameter and boundary tests compare memory directly and open no update. The two pointers are
// borrowed from the fixture's owners and are valid between SetUp and TearDown.
class Kernel : public duvtest::KernelFixture {
protected:
    void SetUp() override {
        KernelFixture::SetUp();
        kernel = kernelPtr.get();
        config = configPtr.get();
    }
    DuvClKernelInterface* kernel = nullptr;
    DuvClIndexConfig* config = nullptr;
};

// Takes the whole object representation, padding included, so a byte that a fill function leaves
// unwritten is compared too.
template <class Record>
std::vector<uint8_t> bytesOf(const Record& r) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

// The list of pairs is sparse: an offset that is not listed is expected to be zero.
struct ParmCase {
    const char* name;
    std::string indexLines, v4Lines;
    // The bytes that differ from zero, by offset.
    std::vector<std::pair<size_t, uint8_t>> create;
};

TEST_F(Kernel, CreateParametersByteForByte) {
    // Byte 3 adds up two settings: 1 for RespectCase=OFF and 2 when SeparateSentences is not ON,
    // hence 2 for the defaults and 3 when neither is kept. Byte 1 becomes 37 for TR_TR but stays
    // 34 for plain tr. Byte 8 drops to zero with TreatNumbersAsWords=ON. The threshold 300 is
    // stored low byte first, 44 at offset 10 and 1 at offset 11.
    const std::vector<ParmCase> cases = {
        {"defaults", "", "", {{0, 2}, {1, 34}, {2, 3}, {3, 2}, {8, 1}}},
        {"case and sentences kept", "", "SeparateSentences=ON\n", {{0, 2}, {1, 34}, {2, 3}, {8, 1}}},
        {"neither kept", "RespectCase=OFF\n", "", {{0, 2}, {1, 34}, {2, 3}, {3, 3}, {8, 1}}},
        {"Turkish of Turkey",
         "",
         "StopwordLanguage=TR_TR\nSeparateSentences=ON\n",
         {{0, 2}, {1, 37}, {2, 3}, {8, 1}}},
        {"Turkish alone",
         "",
         "StopwordLanguage=tr\nSeparateSentences=ON\n",
         {{0, 2}, {1, 34}, {2, 3}, {8, 1}}},
        {"English", "", "StopwordLanguage=en_us\nSeparateSentences=ON\n", {{0, 2}, {1, 34}, {2, 3}, {8, 1}}},
        {"numbers as words", "", "SeparateSentences=ON\nTreatNumbersAsWords=ON\n", {{0, 2}, {1, 34}, {2, 3}}},
        {"dynamic blocks, two extra characters",
         "",
         "SeparateSentences=ON\nAdditionalAlphanumCharacters=-_\nBlockMode=DYNAMIC\nBlockThreshold=300\n"
         "BlockSize=LARGE\n",
         {{0, 2},
          {1, 34},
          {2, 3},
          {8, 1},
          {10, 300 & 0xff},
          {11, 300 >> 8},
          {12, 16},
          {14, 2},
          {24, '-'},
          {25, '_'}}},
    };
    for (const ParmCase& c : cases) {
        SCOPED_TRACE(c.name);
        useConfig(c.indexLines, c.v4Lines);
        HvkCreateParm parm;
        // The 0xee filling makes a byte that was not written differ from the zero expected there,
        // so it cannot pass by chance.
        memset(&parm, 0xee, sizeof parm);
        DuvClKernelInterface::fillHvkCreateParm(parm, *config);
        // Comparing vectors compares their lengths as well, so this also pins the record's size to
        // 48 bytes.
        std::vector<uint8_t> want(48, 0);
        for (auto [offset, value] : c.create) want[offset] = value;
        EXPECT_EQ(want, bytesOf(parm));
    }
}

TEST_F(Kernel, SystemParametersByteForByte) {
    useConfig("", "PoolSizeDelta=2048\n");
    // Both switch positions are tried on one configuration; the expected records differ in byte 12
    // alone.
    for (bool display : {false, true}) {
        kernel->setDisplayLog(display);
        HvkSysParm parm;
        memset(&parm, 0xee, sizeof parm);
        kernel->fillHvkSysParm(parm, *config);
        std::vector<uint8_t> want(48, 0);
        // The configured PoolSizeDelta of 2048 is expected multiplied by 1024, as 2097152. The
        // other two values are not set by the configuration lines above.
        const uint32_t pool = 8290304, delta = 2048 * 1024, files = 500;
        memcpy(&want[0], &pool, 4);
        memcpy(&want[4], &delta, 4);
        memcpy(&want[8], &files, 4);
        want[12] = display ? 'D' : 'N';
        EXPECT_EQ(want, bytesOf(parm));
    }
}

// The engine's pointer arrays: positions relocated into the text, in
// insertion order, segments sorted with their indicators.
TEST_F(Kernel, BoundaryArraysAreRelocatedAndSorted) {
    DuvClBoundaryInfo info;
    const char text[] = "0123456789abcdef";
    const uint32_t positions[] = {9, 2, 14, 2, 0};
    // Indicators are numbered in insertion order, giving the pairs 9/1, 2/2, 14/3, 2/4 and 0/5.
    // After the sort they should read 0/5, then 2/2 and 2/4, then 9/1 and 14/3.
    for (uint16_t i = 0; i < 5; ++i) info.addSegment(pool, static_cast<uint16_t>(i + 1), positions[i]);
    info.addField(pool, 7, 1, 4);
    info.addField(pool, 3, 5, 16);
    info.build(pool, text);
    const HvkBoundaryInfo& r = info.getRecord();
    ASSERT_EQ(5, r.delimiter_num);
    std::vector<std::pair<long, int>> got;
    for (int i = 0; i < 5; ++i) got.emplace_back(r.boundary_ptr[i] - text, r.delimiter_NO[i]);
    EXPECT_EQ(0, got[0].first);
    EXPECT_EQ(5, got[0].second);
    EXPECT_EQ(2, got[1].first);
    EXPECT_EQ(2, got[2].first);
    // The two segments at position 2 may come out in either order, since the sort need not be
    // stable; the smaller and the larger indicator are compared instead.
    EXPECT_EQ((std::vector<int>{2, 4}), (std::vector<int>{std::min(got[1].second, got[2].second),
                                                          std::max(got[1].second, got[2].second)}));
    EXPECT_EQ(std::make_pair(9L, 1), got[3]);
    EXPECT_EQ(std::make_pair(14L, 3), got[4]);
    ASSERT_EQ(2, r.fld_boundary_num);
    // Field 7 stays ahead of field 3, so the fields are not reordered by number.
    EXPECT_EQ(7, r.fld_boundary[0].fld_number);
    EXPECT_EQ(text + 1, r.fld_boundary[0].fld_start_ptr);
    EXPECT_EQ(text + 4, r.fld_boundary[0].fld_end_ptr);
    EXPECT_EQ(3, r.fld_boundary[1].fld_number);
    // Offset 16 is one past the last of the 16 characters: a field's end is exclusive and may
    // equal the text length.
    EXPECT_EQ(text + 16, r.fld_boundary[1].fld_end_ptr);
}

// The sort keeps every indicator with its pointer over shapes that trouble
// a quicksort: sorted, reversed, all equal, random, a few distinct values.
TEST(BoundarySort, KeepsPairsTogetherOverHardShapes) {
    // Gives the pointers one real array to point into, which keeps comparing and subtracting them
    // valid. The largest offset used is 99999.
    static char base[100001];
    // The fixed seed gives the same shapes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const int n = 5000;
    std::vector<std::vector<uint32_t>> shapes(5, std::vector<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
        shapes[0][i] = i;
        shapes[1][i] = n - i;
        shapes[2][i] = 42;
        shapes[3][i] = rng() % 100000;
        shapes[4][i] = rng() % 3;
    }
    for (const std::vector<uint32_t>& shape : shapes) {
        std::vector<const char*> ptrs;
        std::vector<int16_t> inds;
        std::vector<std::pair<uint32_t, int16_t>> want;
        for (int i = 0; i < n; ++i) {
            ptrs.push_back(base + shape[i]);
            // The indicator follows from the offset, for example 42 % 31 + 1 = 12. A pointer
            // separated from its indicator therefore shows up, while equal pointers carry equal
            // indicators and their order does not matter.
            inds.push_back(static_cast<int16_t>(shape[i] % 31 + 1));
            want.emplace_back(shape[i], inds.back());
        }
        DuvClBoundaryInfo::sortSegments(ptrs.data(), inds.data(), n);
        std::vector<std::pair<uint32_t, int16_t>> got;
        for (int i = 0; i < n; ++i) got.emplace_back(static_cast<uint32_t>(ptrs[i] - base), inds[i]);
        std::sort(want.begin(), want.end());
        // The order has to be checked before got is sorted below; afterwards the check would hold
        // whatever sortSegments did.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                                   [](const auto& a, const auto& b) { return a.first < b.first; }));
        // Sorting both lists of pairs lets them be compared as multisets, which shows that no pair
        // was lost, doubled or mixed.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(want, got);
    }
}

TEST_F(Kernel, ParagraphsAtTheSecondLineFeedAfterText) {
    useConfig();
    // In the first text the line feeds at 1 and 2 follow "A", so the mark is at 2. After "B" they
    // stand at 4 and 6, with the blank between them ignored, and the third at 7 adds nothing. Line
    // feeds before any text give no mark, nor does the single one that ends the last text.
    // Carriage returns are passed over but still count in the offset, hence 4 in "A\r\n\r\nB".
    struct Case {
        const char* text;
        std::vector<long> want;
    } cases[] = {
        {"A\n\nB\n \n\nC", {2, 6}},  {"\n\n\nA", {}}, {"A\n\n\n\n", {2}}, {"A\r\n\r\nB", {4}},
        {"A\n\t\nB\n\nC\n", {3, 6}},
    };
    // openDocument is refused outside an update, so one is opened although no document here
    // reaches processDocument.
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    uint64_t number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kernel->openDocument(number++, true);
        const std::u16string s = u16(c.text);
        kernel->appendText(reinterpret_cast<const DuvTyUTF16Unit*>(s.data()), s.size());
        kernel->recognizeParagraphs();
        DuvClBoundaryInfo& info = kernel->getBoundaryInfo();
        // Called once the text is complete, because build turns the stored offsets into pointers
        // into the buffer it is given.
        info.build(pool, kernel->getText());
        std::vector<long> got;
        for (int i = 0; i < info.getRecord().delimiter_num; ++i) {
            got.push_back(info.getRecord().boundary_ptr[i] - kernel->getText());
            EXPECT_EQ(1, info.getRecord().delimiter_NO[i]);
        }
        EXPECT_EQ(c.want, got);
        // Closes the document, since the next openDocument carries another number and would be
        // refused while this one is open. The pool is emptied after that, as the boundary entries
        // live in it.
        kernel->resetDocument();
        pool.deleteAll();
    }
    kernel->rollbackUpdate();
}

TEST_F(Kernel, TextIsUtf8AndTheBufferGrows) {
    useConfig();
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    EXPECT_EQ(16384u, kernel->getTextCapacity());
    kernel->openDocument(1, true);
    // U+00E9 takes two bytes in UTF-8 and U+65E5 three, so the text position is 5 after this
    // append.
    const char16_t e[] = {0x00E9, 0x65E5};
    kernel->appendText(reinterpret_cast<const DuvTyUTF16Unit*>(e), 2);
    EXPECT_EQ(std::string("\xC3\xA9\xE6\x97\xA5"),
              std::string(kernel->getText(), kernel->currentTextPosition()));
    // A shared converter re-targeted elsewhere is turned back to UTF-16.
    kernel->getConverter()->initNewCodePage2Unicode(ZolClCCSID(ZolClCCSID::CCSID_UTF8));
    // 5 + 20000 = 20005 bytes exceed the initial capacity of 16384, so this append has to enlarge
    // the buffer.
    const std::u16string big(20000, u'x');
    kernel->appendText(reinterpret_cast<const DuvTyUTF16Unit*>(big.data()), big.size());
    EXPECT_EQ(20005u, kernel->currentTextPosition());
    EXPECT_GE(kernel->getTextCapacity(), 20005u);
    // The second append must start right behind the first five bytes, and its plain letters must
    // come through unchanged despite the converter's change of code page.
    EXPECT_EQ(std::string(20000, 'x'), std::string(kernel->getText() + 5, 20000));
    kernel->resetDocument();
    kernel->rollbackUpdate();
}

TEST_F(Kernel, CallingSequenceOfDocuments) {
    useConfig();
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence,
              raised([&] { kernel->openDocument(1, true); }).getReasonCode());
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence,
              raised([&] { kernel->appendItem(numberItem(1, 1)); }).getReasonCode());
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    kernel->openDocument(5, true);
    // Opening the number that is already open is accepted and leaves it current; a different
    // number is refused until resetDocument.
    kernel->openDocument(5, true);
    EXPECT_EQ(5u, kernel->getCurrentDocument());
    EXPECT_EQ(1, kernel->getDocInfo().usDocType);
    // The refusal asks for a rollback, yet document 5 stays current, so the caller still has to
    // reset it before opening another.
    DuvClException e = raised([&] { kernel->openDocument(6, false); });
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence, e.getReasonCode());
    EXPECT_EQ(DuvEnErrorAction_Rollback, e.getAction());
    EXPECT_EQ(5u, kernel->getCurrentDocument());
    kernel->resetDocument();
    kernel->openDocument(6, false);
    // The document type follows the flag of openDocument: 1 for a new document, 2 otherwise.
    EXPECT_EQ(2, kernel->getDocInfo().usDocType);
    kernel->resetDocument();
    kernel->rollbackUpdate();
    EXPECT_FALSE(kernel->isUpdateOpen());
}

// A new index, then an extension: words, a word in its field, 'C' and 'N'
// items, with documents that carry nothing at all among them.
TEST_F(Kernel, NewThenExtendedIndexIsSearchable) {
    useConfig();
    EXPECT_FALSE(kernel->isIndexExistent());
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    EXPECT_EQ(0, kernel->getCurrentMaxDocument());
    // Field 2 covers bytes 6 to 10, which is "beta". That is why "beta" is found in field 2 while
    // "alpha", in the same document but outside the field, is not.
    addDocument(1, "alpha beta", {{2, 6, 10}}, {numberItem(1, 10), textItem(2, "red")});
    addDocument(2, "beta gamma", {{2, 0, 4}}, {numberItem(1, 20)});
    // A document with no text, fields or items still counts: the first count at the end of the
    // test is 3.
    addDocument(3, "");
    kernel->finishDocuments();
    kernel->commitUpdate();
    EXPECT_FALSE(kernel->isUpdateOpen());
    EXPECT_TRUE(kernel->isIndexExistent());
    EXPECT_EQ((std::vector<int32_t>{1, 2}), word("beta"));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), word("beta", 2));
    EXPECT_EQ((std::vector<int32_t>{}), word("alpha", 2));
    // Document 1 carries 10 and falls outside the range; document 2 carries 20.
    EXPECT_EQ((std::vector<int32_t>{2}), numberRange(1, 15, 25));

    // The second update extends the existing index with the high performance mode on, and searches
    // must then cover the old and the new documents together.
    kernel->setHighPerfMode(true);
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    addDocument(4, "delta beta", {}, {numberItem(1, 17)});
    kernel->finishDocuments();
    kernel->commitUpdate();
    EXPECT_EQ((std::vector<int32_t>{1, 2, 4}), word("beta"));
    EXPECT_EQ((std::vector<int32_t>{4}), word("delta"));
    EXPECT_EQ((std::vector<int32_t>{2, 4}), numberRange(1, 15, 25));
    // Still the highest number from before this update, although document 4 is committed by now.
    EXPECT_EQ(3, kernel->getCurrentMaxDocument());

    // Starting at 9 shows that the call writes both counts. The three documents of the first
    // update are counted in one, the added document in the other, until a merge joins them.
    uint64_t first = 9, second = 9;
    kernel->obtainDocumentCounts(first, second);
    EXPECT_EQ(3u, first);
    EXPECT_EQ(1u, second);
}

// The stop-word record names the file; the engine reads the words itself.
TEST_F(Kernel, StopWordsOfTheListAreNotIndexed) {
    useConfig();
    const std::string stw = idxDir + "ix.stw";
    // Written before beginUpdate, which is handed the path.
    duvtest::writeBytes(stw, "the\r\nand\r\n");
    kernel->beginUpdate(pool, nullptr, true, stw.c_str());
    addDocument(1, "the cat and the dog");
    kernel->finishDocuments();
    kernel->commitUpdate();
    // Finding "cat" proves that the document was indexed, so the empty results for the two stop
    // words mean something.
    EXPECT_EQ((std::vector<int32_t>{1}), word("cat"));
    EXPECT_EQ((std::vector<int32_t>{}), word("the"));
    EXPECT_EQ((std::vector<int32_t>{}), word("and"));
}

TEST_F(Kernel, DeletionsVanishFromSearches) {
    useConfig();
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    addDocument(1, "one shared");
    addDocument(2, "two shared");
    kernel->finishDocuments();
    kernel->commitUpdate();
    // The deletion gets an update of its own, after both documents were committed. It needs no
    // openDocument.
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    kernel->deleteDocument(1);
    kernel->finishDocuments();
    kernel->commitUpdate();
    // Both documents held "shared", so finding document 2 alone shows that the deletion took one
    // and spared the other.
    EXPECT_EQ((std::vector<int32_t>{2}), word("shared"));
    EXPECT_EQ((std::vector<int32_t>{}), word("one"));
}

// A refused document ends the run in the engine: the handle is forgotten,
// rollback calls nothing, and the next update works.
TEST_F(Kernel, ARefusedDocumentCancelsTheRun) {
    useConfig();
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    // Committed on its own, to show later that a cancelled run leaves earlier data in place.
    addDocument(1, "first");
    kernel->finishDocuments();
    kernel->commitUpdate();

    kernel->beginUpdate(pool, nullptr, false, nullptr);
    addDocument(2, "second");
    // A field number of 0 is refused by the engine.
    kernel->openDocument(3, true);
    const std::u16string s = u16("third");
    kernel->appendText(reinterpret_cast<const DuvTyUTF16Unit*>(s.data()), s.size());
    kernel->getBoundaryInfo().addField(pool, 0, 0, 5);
    kernel->appendItem(numberItem(1, 1));
    // The failure closes the update and drops the items, but the document number stays at 3.
    // resetDocument is therefore still needed before document 4 can be opened.
    DuvClException e = raised([&] { kernel->processDocument(false); });
    EXPECT_EQ(DuvEnReturnCode_Error, e.getReturnCode());
    EXPECT_FALSE(kernel->isUpdateOpen());
    EXPECT_EQ(3u, kernel->getCurrentDocument());
    EXPECT_EQ(0u, kernel->getItemCount());
    kernel->resetDocument();
    kernel->rollbackUpdate();
    // addDocument empties the pool itself, but this document was built step by step, so its
    // entries are released here.
    pool.deleteAll();

    kernel->beginUpdate(pool, nullptr, false, nullptr);
    addDocument(4, "fourth");
    kernel->finishDocuments();
    kernel->commitUpdate();
    EXPECT_EQ((std::vector<int32_t>{1}), word("first"));
    // The engine had accepted document 2 before it refused document 3; the cancellation discards
    // the whole run, not just the refused document.
    EXPECT_EQ((std::vector<int32_t>{}), word("second"));
    EXPECT_EQ((std::vector<int32_t>{4}), word("fourth"));
}

TEST_F(Kernel, NothingIsCutTo32Bits) {
    useConfig();
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    // 2147483645 is the lowest number refused, one above the number accepted below. 0x100000001
    // cut to 32 bits would become 1, a valid number, and would silently hit the wrong document.
    for (uint64_t number : {uint64_t(2147483645), uint64_t(0x100000001)}) {
        kernel->openDocument(number, true);
        // openDocument takes the number; the range is checked when the document is processed. This
        // refusal leaves the update open, unlike one by the engine, so the same run can go on to
        // add a valid document.
        DuvClException e = raised([&] { kernel->processDocument(false); });
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, e.getReasonCode()) << number;
        EXPECT_TRUE(kernel->isUpdateOpen());
        kernel->resetDocument();
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument,
                  raised([&] { kernel->deleteDocument(number); }).getReasonCode());
        EXPECT_TRUE(kernel->isUpdateOpen());
    }
    addDocument(2147483644, "last");
    kernel->finishDocuments();
    kernel->commitUpdate();
    EXPECT_EQ((std::vector<int32_t>{2147483644}), word("last"));
}

TEST_F(Kernel, MergeCommitAndCancel) {
    useConfig();
    // The first update creates the index and the next two extend it, which gives the counts 1 and
    // 2 below.
    for (uint64_t n = 1; n <= 3; ++n) {
        kernel->beginUpdate(pool, nullptr, false, nullptr);
        addDocument(n, n == 2 ? "word other" : "word");
        kernel->finishDocuments();
        kernel->commitUpdate();
    }
    uint64_t first = 0, second = 0;
    kernel->obtainDocumentCounts(first, second);
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, second);

    // mergeIndex leaves the merge running until commitMerge or rollbackMerge ends it.
    kernel->mergeIndex();
    EXPECT_TRUE(kernel->isMergeRunning());
    kernel->rollbackMerge();
    EXPECT_FALSE(kernel->isMergeRunning());
    kernel->obtainDocumentCounts(first, second);
    // The rollback leaves the two added documents unmerged, so the merge can be started again.
    EXPECT_EQ(2u, second);

    kernel->mergeIndex();
    kernel->commitMerge();
    EXPECT_FALSE(kernel->isMergeRunning());
    kernel->obtainDocumentCounts(first, second);
    // After the commit all 1 + 2 = 3 documents are in the first count and the second is empty.
    EXPECT_EQ(3u, first);
    EXPECT_EQ(0u, second);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), word("word"));

    // No merge is running any more, so the commit is refused, and the error context names the
    // operation and the index.
    DuvClException e = raised([&] { kernel->commitMerge(); });
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence, e.getReasonCode());
    EXPECT_NE(std::string::npos, std::string(e.getContext()).find("Merge operation: ix"));
    kernel->rollbackMerge();  // nothing running: nothing called
}

TEST_F(Kernel, IndexOperationsWithoutAnEngineIndexDoNothing) {
    useConfig();
    uint64_t first = 9, second = 9;
    kernel->obtainDocumentCounts(first, second);
    EXPECT_EQ(0u, first);
    EXPECT_EQ(0u, second);
    // These calls have no result to compare; an exception from one of them would fail the test.
    kernel->renameIndex("other");
    kernel->copyIndex(dir.c_str());
    kernel->moveIndex(dir.c_str());
    kernel->deleteIndexIfExistent();
    kernel->deleteIndex();
    kernel->rollbackUpdate();
    EXPECT_FALSE(kernel->isIndexExistent());
    // A commit without a run is the engine's invalid handle.
    EXPECT_EQ(DuvEnReturnCode_Error, raised([&] { kernel->commitUpdate(); }).getReturnCode());
}

TEST_F(Kernel, TheEngineIndexIsRenamedCopiedMovedAndDeleted) {
    useConfig();
    kernel->beginUpdate(pool, nullptr, false, nullptr);
    addDocument(1, "kept");
    kernel->finishDocuments();
    kernel->commitUpdate();
    const std::string other = dir + "/other/";
    mkdir(other.c_str(), 0700);
    // A copy leaves the source in place, so the index must exist in both directories afterwards.
    kernel->copyIndex(other.c_str());
    EXPECT_TRUE(DuvClKernelInterface::isIndexExistentAt("ix", other.c_str()));
    EXPECT_TRUE(kernel->isIndexExistent());
    // Renaming changes the engine's files but not the identity. The interface keeps looking for
    // "ix" and finds nothing until setBaseName is called.
    kernel->renameIndex("iy");
    EXPECT_FALSE(kernel->isIndexExistent());
    EXPECT_TRUE(DuvClKernelInterface::isIndexExistentAt("iy", idxDir.c_str()));
    identity->setBaseName("iy");
    const std::string third = dir + "/third/";
    mkdir(third.c_str(), 0700);
    // Moving likewise leaves the identity on the old directory, and setIndexDirectory has to
    // follow before the index is found again.
    kernel->moveIndex(third.c_str());
    EXPECT_FALSE(kernel->isIndexExistent());
    identity->setIndexDirectory(third.c_str());
    EXPECT_TRUE(kernel->isIndexExistent());
    kernel->deleteIndex();
    EXPECT_FALSE(kernel->isIndexExistent());
}

}  // namespace
