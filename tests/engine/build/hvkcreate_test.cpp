/*
 * Drives whole index creation runs through the public calls and checks what they leave on disk. A
 * run goes from init through the document calls and HVKcreateIndexLast to HVKcreateIndexTerm,
 * whose finish code commits with 'G' or cancels with 'C'. Many tests build the same documents
 * twice, once with a large pool and once with a small one, and demand equal dumps and files, so
 * the first result must be read before the second build replaces it. Others break a run off by a
 * bad argument, a failing commit step or a kill, and then check that one complete index or nothing
 * remains.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/build/hvkpatt.h"
#include "engine/build/hvkstop.h"
#include "tests/engine/creation_fixture.h"
#include "tests/engine/recording_sink.h"

TEST_F(Creation, CommittedIndexReadsBackKeysDocumentsAndPositions) {
    HvkStatus st = build({"The river runs.", "A stone in the river", "river river"});
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ((std::vector<std::string>{"books"}), entries(out));
    EXPECT_TRUE(entries(wrk).empty());
    Dump d = dump(out, "books");
    // Positions count from 1 over the letters and signs and skip the blanks: in "The river runs."
    // The takes 1 to 3, so river starts at 4 and the full stop is 13, the length listed under S38.
    EXPECT_EQ((Postings{{0, {4}}, {1, {12}}, {2, {1, 6}}}), d[vkey("river")]);
    EXPECT_EQ((Postings{{1, {2}}}), d[vkey("stone")]);
    EXPECT_EQ((Postings{{1, {9}}}), d[vkey("the")]);
    EXPECT_EQ((Postings{{0, {1}}}), d[vkey("The")]);
    EXPECT_EQ((Postings{{0, {13}}, {1, {16}}, {2, {10}}}), d["S38"]);  // document ends with their lengths
    // The n-gram of the full stop at the very end, none as a sentence end.
    EXPECT_EQ(0u, d.count("S0"));
}

namespace {

// Counts the flush lines in captured output. The search resumes one character past each hit, so
// the loop ends at npos. Callers need displaylog set to 'D' before the build, or there is nothing
// to count.
size_t flushesShown(const std::string& shown) {
    size_t flushes = 0;
    for (size_t at = shown.find(" Flush <DOC"); at != std::string::npos;
         at = shown.find(" Flush <DOC", at + 1))
        ++flushes;
    return flushes;
}

}  // namespace

// The default pool takes all 700 documents in a single flush, which gives the reference dump and
// files. The pool of 8192 bytes then forces over 60 sections, enough for a first merge level of 60
// and a second level above it, and the result must match byte for byte.
TEST_F(Creation, MoreThanSixtyFlushesMergeToTheSameIndex) {
    auto docs = corpus(700);
    sys.displaylog = 'D';
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, build(docs).retcode);
    EXPECT_EQ(1u, flushesShown(testing::internal::GetCapturedStdout()));
    Dump one = dump(out, "books");
    const auto oneFiles = indexFiles(out);

    // A flush every few documents, once the key table's bytes reach the
    // pool; a document of the corpus alone never fills it.
    sys.poolsize = 8192;
    int64_t most = 0;
    // Runs inside the second build and checks the key table against the pool size. It also keeps
    // the largest size seen, because the upper bound alone would hold for a table that stayed
    // almost empty; the later check on most shows it got more than half full.
    auto withinPool = [&most](HvkWorkArea* wa) {
        const int64_t bytes = hvk_PattTableBytes(wa);
        EXPECT_LE(bytes, 8192);
        most = std::max(most, bytes);
    };
    testing::internal::CaptureStdout();
    HvkStatus st = build(docs, 'G', withinPool);
    std::string shown = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_GT(most, 8192 / 2);
    EXPECT_GT(flushesShown(shown), 60u);
    EXPECT_NE(std::string::npos, shown.find(" Level 1 Merge start  60 sections"));
    EXPECT_NE(std::string::npos, shown.find(" Level 2 Merge start"));
    Dump many = dump(out, "books");
    EXPECT_EQ(one.size(), many.size());
    EXPECT_TRUE(one == many);
    // The merge joins the sections' lists into the bytes one section gets.
    const auto manyFiles = indexFiles(out);
    // Two empty file lists would compare equal too, so this makes sure the comparison after it has
    // something to compare.
    EXPECT_FALSE(oneFiles.empty());
    EXPECT_TRUE(oneFiles == manyFiles);
    EXPECT_TRUE(entries(wrk).empty());
}

// Compares a build in one large pool with one cut into sections, for keys that agree over many
// letters. A merge that ordered or joined keys by their first letters alone would mix up their
// lists and make the dumps differ.
TEST_F(Creation, LongKeysSharingTheirFirstLettersMergeInKeyOrder) {
    // Words that part after the head, inside the first continuation record
    // and in the second one, or that are the start of another (one fills
    // its two records: 14 letters). A document takes four of them, so that
    // the sections hold different ones.
    static const char* words[] = {"internal",
                                  "internals",
                                  "interned",
                                  "internet",
                                  "international",
                                  "internationali",
                                  "internationale",
                                  "internationals",
                                  "internationally",
                                  "internationalism",
                                  "internationalist",
                                  "internationalization",
                                  "internationalizations",
                                  "internationalizationist"};
    constexpr uint32_t kWords = sizeof words / sizeof words[0];
    std::vector<std::string> docs;
    uint32_t x = 11;
    for (int d = 0; d < 120; ++d) {
        std::string t;
        for (int w = 0; w < 30; ++w) {
            // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same text on
            // each run. The choice uses bits 16 and 17, since the low bits of such a generator
            // repeat after a few steps.
            x = x * 1103515245u + 12345u;
            // Document d draws from four neighbours starting at 5d modulo 14: document 0 from
            // words 0 to 3, document 1 from 5 to 8, document 3 from 1 to 4. As 5 and 14 share no
            // factor, each word comes up as a start within 14 documents.
            t += words[(d * 5 + (x >> 16) % 4) % kWords];
            t += ' ';
        }
        docs.push_back(t);
    }
    ASSERT_EQ(0, build(docs).retcode);
    Dump one = dump(out, "books");
    const auto oneFiles = indexFiles(out);
    for (const char* w : words) EXPECT_FALSE(one[vkey(w)].empty()) << w;
    sys.poolsize = 8192;  // sections that each hold some of the words
    sys.displaylog = 'D';
    testing::internal::CaptureStdout();
    HvkStatus st = build(docs);
    const std::string shown = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, st.retcode) << st.errcode;
    // Holds only from two flushes on. With no flush the inner search gives npos, which wraps to 0
    // when 1 is added, and the outer search again finds nothing.
    EXPECT_NE(std::string::npos, shown.find(" Flush <DOC", shown.find(" Flush <DOC") + 1));
    Dump many = dump(out, "books");
    EXPECT_TRUE(one == many);
    EXPECT_TRUE(oneFiles == indexFiles(out));
}

TEST_F(Creation, SplitDocumentJoinsAcrossSections) {
    // Two words over and over, and words of their own between them, whose
    // keys fill the key table.
    std::string big;
    for (int i = 0; i < 1200; ++i) {
        big += (i % 2 ? "stone " : "river ");
        // Writes i + 1 in base 26, lowest digit first: 1 gives "b", 26 gives "ab", 27 gives "bb".
        // The words are all different and, up to 1200, at most three letters long, so none can be
        // mistaken for river or stone.
        for (int n = i + 1; n > 0; n /= 26) big += static_cast<char>('a' + n % 26);
        big += ' ';
    }
    const std::vector<std::string> docs = {"river", big, "stone"};
    ASSERT_EQ(0, build(docs).retcode);
    Dump one = dump(out, "books");
    const auto oneFiles = indexFiles(out);
    // A small buffer that cannot grow: the long document goes on over
    // several sections, which the final merge joins in their order.
    sys.poolsize = 8192;
    sys.displaylog = 'D';
    testing::internal::CaptureStdout();
    HvkStatus st = build(docs, 'G', [](HvkWorkArea* wa) { wa->patt_step = 0; });
    std::string shown = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, st.retcode) << st.errcode;
    // Three documents flushed once each would give three flushes at most, so a fourth shows that
    // the long one was cut.
    EXPECT_GT(flushesShown(shown), 3u);
    Dump split = dump(out, "books");
    EXPECT_TRUE(one == split);
    EXPECT_TRUE(oneFiles == indexFiles(out));
    // The long document is number 1 and has river at each even i below 1200, so all 600 positions
    // must survive the joins between sections.
    EXPECT_EQ(600u, split[vkey("river")][1].size());
}

TEST_F(Creation, CancelLeavesNothingAndBadFinishCodeIsRefused) {
    EXPECT_EQ(0, build({"alpha beta"}, 'C').retcode);
    EXPECT_TRUE(entries(out).empty());
    EXPECT_TRUE(entries(wrk).empty());

    // An unknown finish code is an error, yet it ends the run as a cancel does: neither directory
    // keeps anything.
    HvkStatus st = build({"alpha beta"}, 'X');
    EXPECT_EQ(HVK_RC_PARAM, st.retcode);
    EXPECT_EQ(30, st.errcode);
    EXPECT_TRUE(entries(out).empty());
    EXPECT_TRUE(entries(wrk).empty());

    HVKcreateIndexTerm(nullptr, 'G', &st);
    EXPECT_EQ(HVK_RC_HANDLE, st.retcode);
    EXPECT_EQ(2517, st.errcode);
    HVKcreateIndexLast(nullptr, &st);
    EXPECT_EQ(2516, st.errcode);

    // A failing document call cancels the run by itself.
    void* h = init(&st);
    ASSERT_EQ(0, st.retcode);
    doc(h, 1, "one", &st);
    doc(h, 2, "two", &st);
    // Number 1 is still in the section being filled, so the call itself refuses it. After a flush
    // the same mistake shows up only in HVKcreateIndexLast, as
    // NumberReusedAfterAFlushIsFoundByTheMerge checks. No HVKcreateIndexTerm follows, because the
    // failing call has already ended the run.
    doc(h, 1, "one again", &st);
    EXPECT_EQ(HVK_RC_DOCNO_USED, st.retcode);
    EXPECT_TRUE(entries(out).empty());
}

// A null text is an error only together with a length: null with 10 fails, null with 0 is an empty
// document. The failing calls cancel their run, so only the accepted one is closed with
// HVKcreateIndexTerm.
TEST_F(Creation, NullOrNegativeDocumentTextIsAParameterError) {
    struct Case {
        const char* text;
        int32_t len;
    } cases[] = {{nullptr, 10}, {"abc", -5}};
    for (const Case& c : cases) {
        HvkStatus st{};
        void* h = init(&st);
        ASSERT_EQ(0, st.retcode);
        int32_t sp = 0;
        HVKcreateIndexOneDoc(h, c.text, c.len, 1, &sp, nullptr, &st);
        EXPECT_EQ(HVK_RC_PARAM, st.retcode) << c.len;
        EXPECT_TRUE(entries(out).empty());  // the run is cancelled
    }
    HvkStatus st{};
    void* h = init(&st);
    int32_t sp = 0;
    HVKcreateIndexOneDoc(h, nullptr, 0, 1, &sp, nullptr, &st);  // an empty document
    EXPECT_EQ(0, st.retcode);
    HVKcreateIndexTerm(h, 'C', &st);
}

// Without a status record the call cannot report: it starts nothing.
TEST_F(Creation, NullStatusRecordStartsNothing) {
    // Values that init would not produce by chance, so that any write to the handle or the counter
    // shows.
    void* h = reinterpret_cast<void*>(0x1);
    int32_t cur = 7;
    HVKcreateIndexInit(&h, "books", out.c_str(), wrk.c_str(), 'N', 'B', &parm, &sys, &cur, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(0x1), h);
    EXPECT_EQ(7, cur);
    EXPECT_TRUE(entries(out).empty());
}

TEST_F(Creation, StopFileIsWrittenWithTheIndex) {
    // Covers an empty line and a CRLF ending between ordinary lines; neither may become part of a
    // word.
    spit(path("stop.txt"), "The\n\nof\r\nriver\n");
    HvkStopWordList lists[1] = {};
    // Named rather than temporary, because the list keeps only the pointer and both builds below
    // read through it.
    std::string sp = path("stop.txt");
    lists[0].pszStopWordList = sp.c_str();
    parm.stop_word_list_num = 1;
    parm.paStopWordList = lists;
    ASSERT_EQ(0, build({"the river of stones", "The river"}).retcode);
    Dump d = dump(out, "books");
    EXPECT_EQ((Postings{{-1, {}}}), d[vkey("river")]);  // recorded, no postings
    EXPECT_EQ(1u, d.count(vkey("stones")));

    HvkWorkArea* wa = hvk_WorkAreaNew(HVK_CREATE_TAG);
    HvkStatus st{};
    hvk_StopFileRead(wa, (out + "/books/hvk.STP").c_str(), &st);
    ASSERT_EQ(0, st.retcode);
    std::string of = std::string("O\3F\3", 4);  // folded cells
    // Each cell is a letter and a group byte, and the check below takes its length in cells: 6
    // bytes, 3 cells. The octal escapes matter, as a hexadecimal one would swallow the E and A
    // that follow as digits.
    std::string sea = std::string("S\3E\3A\3", 6);
    auto u = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    // The same word answers 2 at first and 4 when asked again, so the call leaves state behind and
    // is no pure lookup. A word outside the list answers 1.
    EXPECT_EQ(2, hvk_StopWordCheck(wa, 0, u(of), 2, nullptr, &st));
    EXPECT_EQ(4, hvk_StopWordCheck(wa, 0, u(of), 2, nullptr, &st));
    EXPECT_EQ(1, hvk_StopWordCheck(wa, 0, u(sea), 3, nullptr, &st));
    hvk_WorkAreaFree(wa);

    // Two words on one line.
    spit(path("stop.txt"), "fine\ntwo words\n");
    st = build({"x"});
    EXPECT_EQ(HVK_RC_STOPWORD_FILE, st.retcode);
    EXPECT_EQ(2551, st.errcode);
    EXPECT_EQ(2, st.errvalue);
}

TEST_F(Creation, VocabularyIndexOfAOneCharacterWord) {
    parm.index_type = 3;
    ASSERT_EQ(0, build({"a"}).retcode);
    Dump x = dump(out, "books", 1);
    // Markers 17 and 18 frame the word's key unit "A",2.
    auto F = [](std::string s) { return "F" + s; };
    // The lengths are given because the strings hold zero bytes, at which a plain literal would be
    // cut off.
    std::string S("\x11\0", 2), E("\x12\0", 2), a("A\x02", 2), zero(2, '\0');
    // The start marker is at position 1, the letter at 2 and the end marker at 3. Each F key
    // covers three units from its position, and zero pairs fill it up past the end of the word.
    EXPECT_EQ((Postings{{0, {1}}}), x[F(S + a + E)]);
    EXPECT_EQ((Postings{{0, {2}}}), x[F(a + E + zero)]);
    EXPECT_EQ((Postings{{0, {2}}}), x[F(a + zero + zero)]);
    EXPECT_EQ((Postings{{0, {3}}}), x["S0"]);
    std::string a3("A\x03", 2);  // the folded group beside the stored one
    EXPECT_EQ((Postings{{0, {1}}}), x[F(S + a3 + E)]);
}

TEST_F(Creation, CommitFailureAtEveryStepKeepsOneCompleteIndex) {
    ASSERT_EQ(0, build({"old words"}).retcode);
    for (int failAt = HVK_COMMIT_JOURNAL; failAt <= HVK_COMMIT_DROP_OLD; ++failAt) {
        // Static so that the lambda can read it without a capture and still convert to a plain
        // function pointer. It is set anew on each pass, as its initialisation happens only once.
        static int s_fail;
        s_fail = failAt;
        hvk_CommitSetStepHook([](int step) { return step == s_fail ? 1 : 0; });
        HvkStatus st = build({"new words"});
        // Taken out before anything is checked, so that the recovery and the builds that follow
        // run undisturbed.
        hvk_CommitSetStepHook(nullptr);
        Dump d = dump(out, "books");
        // A failure before the old copy is dropped reports an error and puts the old index back,
        // which also serves as the starting point of the next pass. From that step on the new
        // index counts as committed and the run succeeds.
        if (failAt < HVK_COMMIT_DROP_OLD) {
            EXPECT_NE(0, st.retcode) << failAt;
            EXPECT_EQ(1u, d.count(vkey("old"))) << failAt;
            EXPECT_EQ(0u, d.count(vkey("new"))) << failAt;
            EXPECT_EQ((std::vector<std::string>{"books"}), entries(out)) << failAt;
        } else {
            // In place already; the copy aside goes with the next run.
            EXPECT_EQ(0, st.retcode);
            EXPECT_EQ(1u, d.count(vkey("new")));
            HvkStatus rs{};
            hvk_IndexCommitRecover(out.c_str(), "books", &rs);
            EXPECT_EQ(0, rs.retcode);
            EXPECT_EQ((std::vector<std::string>{"books"}), entries(out));
            ASSERT_EQ(0, build({"old words"}).retcode);
        }
    }
}

TEST_F(Creation, KilledMidCommitIsCleanedUpByTheNextRun) {
    for (int killAt = HVK_COMMIT_JOURNAL; killAt <= HVK_COMMIT_DONE; ++killAt) {
        ASSERT_EQ(0, build({"old words"}).retcode);
        killedAt(killAt, [this] { build({"new words"}); });
        // A fatal failure inside killedAt returns only from that function, so the loop has to stop
        // itself.
        if (HasFatalFailure()) return;
        // The next run finds the interrupted commit and settles it.
        HvkStatus st{};
        void* h = init(&st);
        ASSERT_EQ(0, st.retcode) << killAt << " " << st.errcode;
        // Init has already settled the interrupted commit; cancelling this run leaves just the
        // settled index to look at.
        HVKcreateIndexTerm(h, 'C', &st);
        EXPECT_EQ((std::vector<std::string>{"books"}), entries(out)) << killAt;
        Dump d = dump(out, "books");
        bool isOld = d.count(vkey("old")) == 1, isNew = d.count(vkey("new")) == 1;
        EXPECT_TRUE(isOld != isNew) << killAt;
        // Moving the new index in is the turning point: a kill at or before that step brings back
        // the old index, a later one keeps the new.
        if (killAt <= HVK_COMMIT_MOVE_IN)
            EXPECT_TRUE(isOld) << killAt;
        else
            EXPECT_TRUE(isNew) << killAt;
        // Clears the index and the work directory, so that nothing from this kill reaches the next
        // pass.
        HVK_deleteIndex(3, "books", out.c_str(), &st);
        std::filesystem::remove_all(wrk);
        std::filesystem::create_directories(wrk);
    }
}

TEST_F(Creation, DeleteIndexByParts) {
    ASSERT_EQ(0, build({"alpha"}).retcode);
    HvkStatus st{};
    // Part codes 0 and 5 are refused, while 3 asks for both the text and the item part.
    // processed_index tells which parts were really there: here the text part alone, and 0 on the
    // second delete, which still succeeds.
    HVK_deleteIndex(0, "books", out.c_str(), &st);
    EXPECT_EQ(2673, st.errcode);
    HVK_deleteIndex(5, "books", out.c_str(), &st);
    EXPECT_EQ(2673, st.errcode);
    HVK_deleteIndex(3, "books", out.c_str(), &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(HVK_PART_FULL, st.processed_index);
    EXPECT_TRUE(entries(out).empty());
    HVK_deleteIndex(3, "books", out.c_str(), &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, st.processed_index);
    HVK_deleteIndex(1, nullptr, out.c_str(), &st);
    EXPECT_EQ(2671, st.errcode);
}

TEST_F(Creation, ItemIndexBuildsBesideTheTextIndex) {
    parm.index_purpose = 3;
    HvkStatus st{};
    void* h = init(&st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    doc(h, 4, "river", &st);
    HvkItemValue it{};
    it.item_number = 2;
    it.item_type = 'C';
    it.char_ptr = "ab";
    it.char_len = 2;
    // Goes to the same handle and document number as the text, so one run builds both parts and
    // one delete with code 3 reports both.
    HVKcreateItemIndexOneDoc(h, 4, 1, &it, &st);
    ASSERT_EQ(0, st.retcode);
    HVKcreateIndexLast(h, &st);
    HVKcreateIndexTerm(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((Postings{{4, {1}}}), dump(out, "books")[vkey("river")]);
    HVK_deleteIndex(3, "books", out.c_str(), &st);
    EXPECT_EQ(HVK_PART_FULL | HVK_PART_ITEM, st.processed_index);
}

TEST_F(Creation, NumberReusedAfterAFlushIsFoundByTheMerge) {
    auto docs = corpus(40);
    sys.poolsize = 8192;
    HvkStatus st{};
    void* h = init(&st);
    ASSERT_EQ(0, st.retcode);
    for (int i = 0; i < 40 && st.retcode == 0; ++i) doc(h, i, docs[static_cast<size_t>(i)], &st);
    // The call accepts the number, since it no longer sees the earlier section. The merge in
    // HVKcreateIndexLast meets 3 twice, reports it in errvalue and removes the whole run.
    doc(h, 3, "three again", &st);  // its first use is in a section already
    ASSERT_EQ(0, st.retcode);
    HVKcreateIndexLast(h, &st);
    EXPECT_EQ(HVK_RC_DOCNO_USED, st.retcode);
    EXPECT_EQ(2109, st.errcode);
    EXPECT_EQ(3, st.errvalue);
    EXPECT_TRUE(entries(out).empty());
    EXPECT_TRUE(entries(wrk).empty());
}

TEST_F(Creation, KeyAndPositionIteratorsReadTheNewIndex) {
    sys.poolsize = 8192;  // several sections, so the merge wrote the lists
    std::vector<std::string> docs = corpus(30);
    docs.push_back("river stone");
    docs.push_back("stone");
    ASSERT_EQ(0, build(docs).retcode);
    HvkStatus st{};
    HvkKeyIterator* it = nullptr;
    HVKkeyIteratorInit("books", out.c_str(), 1, &it, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> got;
    while (HVKkeyIterator_HasMoreKeys(it, &st)) {
        int32_t n = HVKkeyIterator_GetNextKey(it, &st);
        ASSERT_EQ(0, st.retcode);
        // A negative result means there is no key to read in this step, not the end of the keys;
        // the loop condition decides that.
        if (n < 0) continue;
        uint8_t buf[256];
        int32_t len = 0;
        HVKkeyIterator_GetKeyString(it, buf, sizeof buf, &len, &st);
        std::string key(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
        if (key != "river" && key != "stone") continue;
        HvkPosIterator* pit = nullptr;
        // The position iterator is opened from the key iterator's current key, so it is closed
        // before the key iterator moves on.
        HVKposIteratorInit(&pit, it, &st);
        while (HVKposIterator_HasMorePoss(pit, &st)) {
            HVKposIterator_GetNextPos(pit, &st);
            uint32_t d = HVKposIterator_GetDocumentNumber(pit, &st);
            // The corpus documents 0 to 29 may hold the same words, so only the two added ones, 30
            // and 31, are collected. The vectors also fix the order in which the positions arrive.
            if (d >= 30) got[key].emplace_back(d, HVKposIterator_GetDocumentPosition(pit, &st));
        }
        HVKposIteratorTerm(pit, &st);
    }
    HVKkeyIteratorTerm(it, &st);
    EXPECT_EQ(0, st.retcode);
    using V = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((V{{30, 1}}), got["river"]);
    EXPECT_EQ((V{{30, 6}, {31, 1}}), got["stone"]);
}

TEST_F(Creation, DocumentTextIsTracedOnlyAtTheDataLevelAndCut) {
    HvkStatus st{};
    void* h = init(&st);
    ASSERT_EQ(0, st.retcode);
    std::string text(1000, 'w');
    {
        // The sink lives only for this one document call, so the cancel below adds no records to
        // it.
        RecordingSink sink;
        doc(h, 1, text, &st);
        ASSERT_EQ(0, st.retcode);
        int found = 0;
        for (const auto& r : sink.recs)
            if (r.label == "docmp") {
                ++found;
                EXPECT_EQ(HVK_TRC_HIGH, r.level);
                // Of the 1000 characters passed in, the single record carries 800.
                EXPECT_EQ(800u, r.data.size());
            }
        EXPECT_EQ(1, found);
    }
    HVKcreateIndexTerm(h, 'C', &st);
}
