/* Index open for retrieval, posting cursors, key and position iterators and
 * their exports, over a small index written through the section writers. */
#include "engine/index/hvkiter.h"

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "engine/index/hvkdel.h"
#include "engine/index/hvkopen.h"
#include "engine/index/hvkpsbr.h"
#include "engine/text/hvkwnorm.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

// Puts a word into the normalised byte form in which the section writers here store keys, using
// codepage 2 like the writers in writeIndex. The result holds exactly the n bytes reported, so it
// may contain zero bytes and must be handled by length. A failure is recorded with EXPECT, so the
// caller still gets a string.
std::string cells(const char* word) {
    uint8_t buf[256];
    int32_t n = 0;
    HvkStatus st{};
    hvk_NormalizeTerm(2, reinterpret_cast<const uint8_t*>(word), (int32_t)strlen(word), buf, sizeof buf, &n,
                      1, nullptr, &st);
    EXPECT_EQ(0, st.retcode);
    return std::string(reinterpret_cast<char*>(buf), (size_t)n);
}

// The six bytes match the head of a key record. The array is cleared first, so no byte is left
// undefined whatever the call writes.
std::string charKey(uint16_t code) {
    uint8_t k[6] = {};
    hvk_MakeCharKey(k, code);
    return std::string(reinterpret_cast<char*>(k), 6);
}

// Writes a 32-byte header that starts with the document count, then one big-endian 32-bit number
// per document. For {4} that is 36 bytes: 00 00 00 01 at offset 0 and 00 00 00 04 at offset 32.
// The temporary stream is closed at the end of its statement, so the file is complete on return.
void writeDelList(const std::string& path, const std::vector<uint32_t>& docs) {
    std::string f(32, '\0');
    auto be = [](uint32_t v) {
        // The brace form builds the string from four separate chars, so leading zero bytes are
        // kept.
        return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    };
    f.replace(0, 4, be((uint32_t)docs.size()));
    for (uint32_t d : docs) f += be(d);
    std::ofstream(path, std::ios::binary) << f;
}

// Fixture for the retrieval tests. A test writes its parts first and then either opens them
// through oi or creates iterators by index name and directory. Expected key numbers, counts and
// positions in the tests are worked out from the postings in writeIndex, so a changed posting
// there changes them too.
class Retrieval : public ScratchDir {
protected:
    // Main part: documents 0..9 with document 4 deleted; supplementary part
    // (when asked for): documents 10..11.
    void writeIndex(bool supp) {
        {
            PartWriter w(dir, "idx");
            w.b.codepage = 2;
            // Key numbers follow the order of writing: this key is 0, "abc" 1, "abd" 2, "xyz" 3
            // and the variable key 4. The searches and iterator walks below depend on these
            // numbers.
            w.key({'D', charKey(0x0102), {{2, {1}}}});
            w.key({'F', cells("abc"), {{1, {1, 5}}, {4, {2}}, {7, {3}}}});
            w.key({'F', cells("abd"), {{4, {1}}}});
            w.key({'F', cells("xyz"), {{9, {8}}}});
            w.key({'V', cells("a long variable key"), {{3, {4}}, {4, {4}}}});
            w.finish(10);
            HvkStatus st{};
            hvk_KeyBlockIndexBuild(&w.d, &st);
            // A fatal assertion in a helper returns from the helper alone; the calling test
            // carries on.
            ASSERT_EQ(0, st.retcode);
        }
        {
            // The vocabulary index of the variable key: its n-grams, whose
            // documents are variable-key numbers.
            PartWriter v(dir, "idx", HVK_GEN_MAIN, 1);
            // Document 0 means the first variable key. The count starts anew at the variable keys,
            // so it stands for the key that has number 4 in the whole part.
            v.key({'F', cells("a l"), {{0, {1}}}});
            v.finish(0);
        }
        ASSERT_EQ(0, hvk_MakeDirs(path("idx/Fulldel").c_str()));
        // Document 4 has postings under "abc", "abd" and the variable key, so counts with and
        // without deleted documents differ for these keys.
        writeDelList(path("idx/Fulldel/Main.DEL"), {4});
        if (!supp) return;
        PartWriter w(dir, "idx", HVK_GEN_SUPP);
        w.b.codepage = 2;
        // The same word as in the main part but with other documents, which lets a test tell from
        // the numbers which part an answer came from.
        w.key({'F', cells("abc"), {{10, {1}}, {11, {2}}}});
        w.finish(2);
    }
    // Opens into the shared record, so a second call in one test hands the earlier record back to
    // the engine. The flags choose the kinds of index: 1 the full kind, 3 both kinds, 0 neither.
    void open(int32_t flags = 1) {
        HvkIndexInfo full{}, item{};
        hvk_IndexOpenForSearch(&oi, "idx", dir.c_str(), "KPLQ", "MRNS", "Full", "Item", nullptr, &full, &item,
                               flags, &st, 0);
    }
    // Closing comes before freeing, and freeing must set the pointer back to null. Tests that work
    // through iterators alone never call open, so both calls also run with a null record.
    void TearDown() override {
        HvkStatus s{};
        hvk_IndexCloseForSearch(&oi, &s, 0);
        hvk_IndexFreeForSearch(&oi, &s);
        EXPECT_EQ(nullptr, oi);
        ScratchDir::TearDown();
    }
    // Kept over close and reopen within a test, which is what lets block indexes be taken over;
    // released in TearDown.
    HvkOpenIndex* oi = nullptr;
    HvkStatus st{};
};

TEST_F(Retrieval, OpenAnswersWhatIsThere) {
    open();
    // Nothing has been written to the scratch directory yet, so no part of the index can be found.
    EXPECT_EQ(20, st.retcode);
    EXPECT_EQ(264, st.errcode);
    ASSERT_NE(nullptr, oi);  // the record comes back also after a failure
    writeIndex(false);
    open();
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(HVK_PART_FULL, oi->openParts);
    EXPECT_EQ(1, oi->partPresent[0]);
    EXPECT_EQ(0, oi->partPresent[1]);
    // The single entry is document 4 from Main.DEL, so opening the part has loaded its deletion
    // list as well.
    EXPECT_EQ(1u, hvk_DelListGetCount(oi->full.docs[0].desc.delList));
    // Both kinds: the item kind is missing.
    open(3);
    EXPECT_EQ(20, st.retcode);

    // Names at the boundary.
    HvkOpenIndex* other = nullptr;
    std::string longName(2048, 'n');
    hvk_IndexOpenForSearch(&other, longName.c_str(), dir.c_str(), "KPLQ", "MRNS", "Full", "Item", nullptr,
                           nullptr, nullptr, 1, &st, 0);
    EXPECT_EQ(29, st.retcode);
    EXPECT_EQ(1402, st.errcode);
    std::string longDir(2048, 'd');
    hvk_IndexOpenForSearch(&other, "idx", dir.c_str(), "KPLQ", "MRNS", "Full", "Item", longDir.c_str(),
                           nullptr, nullptr, 1, &st, 0);
    EXPECT_EQ(35, st.retcode);
    // With no kind requested the open succeeds and still yields a record, which has to be closed
    // and freed like one with open parts.
    hvk_IndexOpenForSearch(&other, "idx", dir.c_str(), "KPLQ", "MRNS", "Full", "Item", nullptr, nullptr,
                           nullptr, 0, &st, 0);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, other->openParts);
    hvk_IndexCloseForSearch(&other, &st, 0);
    hvk_IndexFreeForSearch(&other, &st);
}

// A part counts as present once its main file and a postings file exist, even an empty one. Damage
// in a present part is then reported as such (4/202) and not as a missing index (20).
TEST_F(Retrieval, UnreadablePartKeepsItsOwnFailure) {
    ASSERT_EQ(0, hvk_MakeDirs(path("idx/Fullmain").c_str()));
    spit(path("idx/Fullmain/hvk.KEY"), "short");
    spit(path("idx/Fullmain/hvk.POS"), "");
    open();
    EXPECT_EQ(4, st.retcode);
    EXPECT_EQ(202, st.errcode);
    // Only the main file and no postings of either form: the part is absent.
    ASSERT_EQ(0, hvk_RemoveFile(path("idx/Fullmain/hvk.POS").c_str()));
    open();
    EXPECT_EQ(20, st.retcode);
}

TEST_F(Retrieval, LongKeysStayWithinTheIteratorsBounds) {
    // Six bytes go into the head record and 22 into each of 39 continuations: 6 + 858 = 864 bytes
    // in 1 + 39 = 40 records.
    std::string longKey(6 + 22 * 39, 'q');  // 40 records; the iterator holds 36
    {
        PartWriter w(dir, "idx");
        w.key({'F', cells("abc"), {{1, {1}}}});
        w.key({'V', longKey, {{1, {2}}}});
        w.key({'V', "after", {{2, {3}}}});
        w.finish(2);
        PartWriter v(dir, "idx", HVK_GEN_MAIN, 1);
        v.finish(0);
    }
    HvkKeyIterator* it = nullptr;
    HVKkeyIteratorInit("idx", dir.c_str(), 1, &it, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    HVKkeyIterator_GetNextKey(it, &st);
    EXPECT_EQ(1, HVKkeyIterator_GetNextKey(it, &st));
    // The 16 extra bytes hold a fill pattern, so a write past the permitted length shows up in the
    // first byte behind it.
    uint8_t item[HVK_ITEM_STRING_BYTES + 16];
    memset(item, 0xEE, sizeof item);
    int32_t len = 0;
    HVKkeyIterator_GetItemString(it, item, &len, &st);
    EXPECT_EQ(HVK_ITEM_STRING_BYTES, len);
    EXPECT_EQ(0xEE, item[HVK_ITEM_STRING_BYTES]);
    uint8_t small[10];
    // The caller's size limits the copy, and the reported length is the number of bytes delivered,
    // not the full key length.
    hvk_KeyIteratorGetItemString(it, small, sizeof small, &len);
    EXPECT_EQ(10, len);
    // Variable keys are numbered by record: "abc" is 0, the long key takes 1 to 40, and the next
    // key is therefore 41. Records the iterator has no room for must still be counted when it
    // steps on.
    EXPECT_EQ(41, HVKkeyIterator_GetNextKey(it, &st));  // the key after all 40 records
    hvk_KeyIteratorGetItemString(it, small, sizeof small, &len);
    // "after" has five bytes and is stored padded to a whole two-byte unit, hence 6.
    EXPECT_EQ(6, len);
    HVKkeyIteratorTerm(it, &st);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(Retrieval, ReopenTakesOverUnchangedBlockIndexes) {
    writeIndex(true);
    open();
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(1, oi->partPresent[1]);
    HvkKeyBlockEntry* first = oi->full.docs[0].blockIndex;
    ASSERT_NE(nullptr, first);
    // Close without free: the record lives on with its block index, so the next open can compare
    // it with the part on disk.
    hvk_IndexCloseForSearch(&oi, &st, 0);
    open();
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(first, oi->full.docs[0].blockIndex);
    // A changed part on disk is read afresh.
    hvk_IndexCloseForSearch(&oi, &st, 0);
    {
        PartWriter w(dir, "idx");
        w.key({'F', cells("new"), {{1, {1}}}});
        w.finish(1);
        HvkStatus s{};
        hvk_KeyBlockIndexBuild(&w.d, &s);
    }
    open();
    ASSERT_EQ(0, st.retcode);
    ASSERT_NE(nullptr, oi->full.docs[0].blockIndex);
    // The old part would give 4 here, since the character key is counted along with the three 'F'
    // keys.
    EXPECT_EQ(1, oi->full.docs[0].info.fixedKeys);
}

TEST_F(Retrieval, KeyIteratorWalksEveryKeyNumber) {
    writeIndex(false);
    // The supplementary pointer starts with a non-null dummy, so the null check below proves that
    // the call itself stores null when there is no such part.
    HvkKeyIterator *it = nullptr, *supp = reinterpret_cast<HvkKeyIterator*>(1);
    // Special keys have the numbers -41 to -1 and ordinary keys start at 0, so this range takes in
    // both.
    HVKkeyIteratorInitEx("idx", dir.c_str(), 1, &it, &supp, -41, 0x7FFFFFFF, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    ASSERT_NE(nullptr, it);
    EXPECT_EQ(nullptr, supp);
    std::vector<int32_t> numbers;
    std::vector<std::string> texts;
    while (HVKkeyIterator_HasMoreKeys(it, &st)) {
        int32_t n = HVKkeyIterator_GetNextKey(it, &st);
        ASSERT_EQ(0, st.retcode);
        numbers.push_back(n);
        // Text is fetched for ordinary keys alone; the special keys are just counted.
        if (n >= 0) {
            uint8_t buf[256];
            int32_t len = 0;
            HVKkeyIterator_GetKeyString(it, buf, sizeof buf, &len, &st);
            ASSERT_EQ(0, st.retcode) << n << " " << st.errcode;
            texts.emplace_back(reinterpret_cast<char*>(buf), (size_t)len);
        }
    }
    // 41 special keys, the numbered key, three word keys, one long key
    // whose continuations are stepped over.
    ASSERT_EQ(41u + 5u, numbers.size());
    EXPECT_EQ(-41, numbers.front());
    EXPECT_EQ(0, numbers[41]);
    EXPECT_EQ(4, numbers.back());
    // The character key reads back as its code in decimal, 0x0102 = 258, and the word keys as
    // plain text without their normalised form.
    EXPECT_EQ((std::vector<std::string>{"258", "abc", "abd", "xyz", "a long variable key"}), texts);
    EXPECT_EQ('V', HVKkeyIterator_GetKeyType(it, &st));
    // The iterator still stands on the last key, whose postings are in documents 3 and 4. This
    // count includes the deleted document.
    EXPECT_EQ(2, HVKkeyIterator_GetDocumentCount(it, &st));
    EXPECT_EQ(1, HVKkeyIterator_GetDocumentCountEx(it, &st));  // document 4 is deleted
    uint8_t item[HVK_ITEM_STRING_BYTES];
    int32_t len = 0;
    HVKkeyIterator_GetItemString(it, item, &len, &st);
    // The item string is the stored, normalised key, whereas GetKeyString gave the readable text.
    EXPECT_EQ(cells("a long variable key"), std::string(reinterpret_cast<char*>(item), (size_t)len));
    HVKkeyIteratorTerm(it, &st);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(Retrieval, SearchAndPositionsSkipDeletedDocuments) {
    writeIndex(true);
    HvkKeyIterator *it = nullptr, *supp = nullptr;
    HVKkeyIteratorInitEx("idx", dir.c_str(), 1, &it, &supp, 0, 0x7FFFFFFF, &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_NE(nullptr, supp);
    EXPECT_EQ(1, HVKkeyIterator_SearchKeyString(it, reinterpret_cast<const uint8_t*>("abc"), 3, &st));
    EXPECT_EQ(2, HVKkeyIterator_SearchKeyString(it, reinterpret_cast<const uint8_t*>("abd"), 3, &st));
    EXPECT_EQ(3, HVKkeyIterator_SearchKeyString(it, reinterpret_cast<const uint8_t*>("xyz"), 3, &st));
    // Three blanks normalise to nothing, so the iterator stays where it was, on "xyz" with number
    // 3.
    EXPECT_EQ(3, HVKkeyIterator_SearchKeyString(it, reinterpret_cast<const uint8_t*>("   "), 3,
                                                &st));  // empty piece
    // Searching backwards works too, and leaves the iterator on "abc" for the counts and positions
    // below.
    EXPECT_EQ(1, HVKkeyIterator_SearchKeyString(it, reinterpret_cast<const uint8_t*>("abc"), 3, &st));
    // A status of its own keeps the expected error out of st. The refused search must not move the
    // iterator, as the next counts are still those of "abc".
    HvkStatus bad{};
    HVKkeyIterator_SearchKeyString(it, reinterpret_cast<const uint8_t*>("abc"), -1, &bad);
    EXPECT_EQ(HVK_RC_PARAM, bad.retcode);
    // "abc" has four positions: 1 and 5 in document 1, 2 in document 4 and 3 in document 7.
    // Without document 4, three remain.
    EXPECT_EQ(3, HVKkeyIterator_GetHitCount(it, &st));  // document 4's posting left out
    EXPECT_EQ(2, HVKkeyIterator_GetDocumentCountEx(it, &st));

    HvkPosIterator* pit = nullptr;
    HVKposIteratorInit(&pit, it, &st);
    ASSERT_EQ(0, st.retcode);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    while (HVKposIterator_HasMorePoss(pit, &st)) {
        HVKposIterator_GetNextPos(pit, &st);
        got.emplace_back(HVKposIterator_GetDocumentNumber(pit, &st),
                         HVKposIterator_GetDocumentPosition(pit, &st));
    }
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 5}, {7, 3}}), got);
    HVKposIteratorTerm(pit, &st);

    // A range ends the walk as soon as the document passes it.
    pit = nullptr;
    // Of documents 1, 4 and 7 only 4 lies within 2 to 5, and it is deleted; 7 is past the end.
    HVKposIteratorInitEx(&pit, it, 2, 5, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(0, HVKposIterator_HasMorePoss(pit, &st));
    HVKposIteratorTerm(pit, &st);

    // The supplementary iterator walks its own part.
    pit = nullptr;
    // A new key iterator stands before its first key, so it has to be advanced before positions
    // can be taken from it.
    HVKkeyIterator_GetNextKey(supp, &st);
    HVKposIteratorInit(&pit, supp, &st);
    got.clear();
    while (HVKposIterator_HasMorePoss(pit, &st)) {
        HVKposIterator_GetNextPos(pit, &st);
        got.emplace_back(HVKposIterator_GetDocumentNumber(pit, &st),
                         HVKposIterator_GetDocumentPosition(pit, &st));
    }
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{10, 1}, {11, 2}}), got);
    HVKposIteratorTerm(pit, &st);
    HVKkeyIteratorTerm(it, &st);  // releases the supplementary iterator too
    EXPECT_EQ(0, st.retcode);
}

TEST_F(Retrieval, KeyInfoCountsDocumentsOfBothParts) {
    writeIndex(true);
    std::string word = "abc";
    HvkKeyInfo ki{};
    // The structure points into word's own buffer, so word has to outlive the calls, and assigning
    // to it changes what the next call looks up.
    ki.pszWord = word.c_str();
    ki.ucCodepage = 2;
    // Preset to a value no part can give, so an entry the call left unwritten would be noticed.
    uint32_t counts[2] = {99, 99};
    HVKgetKeyInfo("idx", dir.c_str(), &ki, counts, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(1, ki.lNumKeyRec);
    // Documents 1, 4 and 7: unlike the iterator's extended count, this one includes the deleted
    // document 4.
    EXPECT_EQ(3u, counts[0]);
    EXPECT_EQ(2u, counts[1]);
    word = "ab";  // a window shorter than a key: every key that begins with it
    HVKgetKeyInfo("idx", dir.c_str(), &ki, counts, &st);
    // Counts are added up per key: three documents for "abc" plus one for "abd". Document 4 is in
    // both and counts twice.
    EXPECT_EQ(4u, counts[0]);
    // The index was written with codepage 2, so a request in another codepage is refused.
    ki.ucCodepage = 3;
    HVKgetKeyInfo("idx", dir.c_str(), &ki, counts, &st);
    EXPECT_EQ(108, st.retcode);
    EXPECT_EQ(2691, st.errcode);
    ki.ucCodepage = 2;
    ki.rsv[5] = 1;
    HVKgetKeyInfo("idx", dir.c_str(), &ki, counts, &st);
    EXPECT_EQ(128, st.retcode);
    // Cleared again so that the failures below come from the index name and not from the reserved
    // field.
    ki.rsv[5] = 0;
    for (const char* bad : {"", "..", "a/b"}) {
        HVKgetKeyInfo(bad, dir.c_str(), &ki, counts, &st);
        EXPECT_EQ(29, st.retcode);
        EXPECT_EQ(2690, st.errcode);
    }
    HVKgetKeyInfo("idx", dir.c_str(), nullptr, counts, &st);
    EXPECT_EQ(2689, st.errcode);
}

TEST_F(Retrieval, ExportArgumentChecks) {
    writeIndex(false);
    HvkKeyIterator* it = nullptr;
    // -41 is the lowest key number, so -42 is out of range; the next call fails because its range
    // ends before it starts.
    HVKkeyIteratorInitEx("idx", dir.c_str(), 1, &it, nullptr, -42, 5, &st);
    EXPECT_EQ(2701, st.errcode);
    HVKkeyIteratorInitEx("idx", dir.c_str(), 1, &it, nullptr, 5, 4, &st);
    EXPECT_EQ(2701, st.errcode);
    HVKkeyIteratorInitEx("idx", dir.c_str(), 1, &it, nullptr, 3, 3, &st);
    ASSERT_EQ(0, st.retcode);
    HvkPosIterator* pit = nullptr;
    // No key has been fetched yet, so there is no current key whose positions could be walked.
    HVKposIteratorInitEx(&pit, it, 0, 0x7FFFFFFF, &st);
    EXPECT_EQ(2712, st.errcode);
    HVKposIteratorInitEx(&pit, it, 6, 5, &st);
    EXPECT_EQ(2712, st.errcode);
    HVKkeyIterator_GetNextKey(it, &st);
    HVKposIteratorInitEx(&pit, it, 5, 5, &st);
    EXPECT_EQ(0, st.retcode);
    HVKposIteratorTerm(pit, &st);
    // Success resets the return code only.
    st.errcode = 77;
    st.system_errno = 5;
    // The range 3 to 3 is used up, and the call goes on returning the last key's number.
    EXPECT_EQ(3, HVKkeyIterator_GetNextKey(it, &st));
    EXPECT_EQ(77, st.errcode);
    EXPECT_EQ(5, st.system_errno);
    HVKkeyIteratorTerm(it, &st);

    HvkStatus s{};
    // The comma operator makes the call first and then reads the error code it left. Initialisers
    // in braces are evaluated from left to right, so the entries can share one status.
    const struct {
        int32_t code;
        int32_t got;
    } nulls[] = {
        {2693, (HVKkeyIterator_HasMoreKeys(nullptr, &s), s.errcode)},
        {2694, (HVKkeyIterator_GetNextKey(nullptr, &s), s.errcode)},
        {2695, (HVKkeyIterator_SearchKeyString(nullptr, nullptr, 0, &s), s.errcode)},
        {2697, (HVKkeyIterator_GetDocumentCount(nullptr, &s), s.errcode)},
        {2698, (HVKkeyIterator_GetHitCount(nullptr, &s), s.errcode)},
        {2702, (HVKkeyIterator_GetKeyType(nullptr, &s), s.errcode)},
        {2703, (HVKkeyIterator_GetDocumentCountEx(nullptr, &s), s.errcode)},
        {2692, (HVKkeyIteratorTerm(nullptr, &s), s.errcode)},
        {2706, (HVKposIteratorTerm(nullptr, &s), s.errcode)},
        {2707, (HVKposIterator_HasMorePoss(nullptr, &s), s.errcode)},
        {2708, (HVKposIterator_GetNextPos(nullptr, &s), s.errcode)},
        {2711, (HVKposIteratorInit(nullptr, nullptr, &s), s.errcode)},
    };
    for (const auto& n : nulls) EXPECT_EQ(n.code, n.got);
    // 0 is a usable document number, so the failure value has to be one outside the normal range.
    EXPECT_EQ(0xFFFFFFFFu, HVKposIterator_GetDocumentNumber(nullptr, &s));
    EXPECT_EQ(2709, s.errcode);
    EXPECT_EQ(0xFFFFFFFFu, HVKposIterator_GetDocumentPosition(nullptr, &s));
    EXPECT_EQ(2710, s.errcode);
}

TEST(NumericItemKey, DecodesNumberAndValue) {
    const uint8_t key300[] = {0x81, 0x1F, 0x2C, 0x80, 0, 0, 0, 0, 0, 0, 0};
    int32_t no = 0;
    // Starts at 1 so that the expected 0.0 must have been stored by the decoder.
    double v = 1;
    hvk_DecodeNumItemKey(key300, sizeof key300, &no, &v);
    EXPECT_EQ(300, no);
    EXPECT_EQ(0.0, v);
    // 2.5 positive: top bit set; -2.5: every bit inverted.
    double x = 2.5;
    uint64_t bits;
    memcpy(&bits, &x, 8);
    uint8_t pos[10] = {7, 0x1F};
    // The most significant byte goes first, so comparing keys byte by byte follows the size of the
    // numbers.
    for (int i = 0; i < 8; ++i) pos[2 + i] = (uint8_t)(bits >> (56 - 8 * i));
    pos[2] |= 0x80;
    hvk_DecodeNumItemKey(pos, sizeof pos, &no, &v);
    EXPECT_EQ(7, no);
    EXPECT_EQ(2.5, v);
    x = -2.5;
    memcpy(&bits, &x, 8);
    // 2.5 begins with 40 04 and is stored as C0 04; -2.5 begins with C0 04 and is stored as 3F FB.
    // Negative values therefore sort below positive ones.
    for (int i = 0; i < 8; ++i) pos[2 + i] = (uint8_t) ~(bits >> (56 - 8 * i));
    hvk_DecodeNumItemKey(pos, sizeof pos, &no, &v);
    EXPECT_EQ(-2.5, v);
}

// ---- posting cursors ------------------------------------------------------------

TEST(PostCursorsReorder, MovedEntriesGoInFrontOfEqualDocuments) {
    std::vector<HvkListReader> r(6);
    const int32_t docs[] = {9, 4, 5, 5, 7, 0x7fffffff};
    for (int i = 0; i < 6; ++i) {
        r[(size_t)i].doc = docs[i];
        r[(size_t)i].docEnd = docs[i] == 0x7fffffff ? 'Y' : 'N';
    }
    // Entries 0 and 5 moved; 1..4 are in document order.
    int32_t order[] = {0, 5, 1, 2, 3, 4};
    int32_t live = 6;
    hvk_PostCursorsReorder(&live, 2, order, r.data());
    // Entry 5 has reached its end, so it leaves the live count and is placed behind the live
    // entries.
    EXPECT_EQ(5, live);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 0, 5}), std::vector<int32_t>(order, order + 6));
    // Entry 0 now ties with entries 2 and 3 on document 5. It goes behind entry 1 on document 4
    // but ahead of its equals.
    r[0].doc = 5;
    int32_t order2[] = {0, 1, 2, 3, 4};
    live = 5;
    hvk_PostCursorsReorder(&live, 1, order2, r.data());
    EXPECT_EQ((std::vector<int32_t>{1, 0, 2, 3, 4}), std::vector<int32_t>(order2, order2 + 5));
}

class KeySetCursor : public ScratchDir {};

// Many keys on the same documents: the union of their documents and, per
// document, of their positions in ascending order, across the merge back of
// the unsorted front.
TEST_F(KeySetCursor, UnionOfDocumentsAndPositions) {
    const int kKeys = 30;
    {
        PartWriter w(dir, "idx");
        for (int k = 0; k < kKeys; ++k) {
            std::map<int32_t, std::vector<int32_t>> p;
            // Key k has positions k+1, k+31 and k+61 in document 1, so the 30 keys interleave to
            // give 1 to 90 without gaps or repeats.
            p[1] = {1 + k, 1 + k + kKeys, 1 + k + 2 * kKeys};
            // Every third key has one more document of its own: k = 0 gives 2, k = 3 gives 5, and
            // so on up to 29.
            if (k % 3 == 0) p[2 + k] = {5};
            std::string key = "k" + std::string(1, (char)('A' + k)) + "xxxx";
            w.key({'F', key, p});
        }
        w.finish(40);
    }
    HvkOpenPart part;
    openPart(part, dir, "idx");
    HvkKeySetCursor c{};
    std::vector<HvkListReader> readers((size_t)kKeys);
    HvkStatus st{};
    for (int k = 0; k < kKeys; ++k) {
        HvkKeyRec recs[HVK_KEY_MAX_RECORDS];
        hvk_KeyRead(&part.desc, recs, k, &st);
        hvk_ListReaderInit(&readers[(size_t)k], &recs[0], 0);
    }
    c.count = kKeys;
    // The cursor works on the test's own readers, so the vector must not grow while the cursor is
    // in use.
    c.readers = readers.data();
    hvk_KeySetOpen(&c, &part, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(1, c.doc);
    // Opening already moves to the lowest document, and all 30 keys have postings there.
    EXPECT_EQ(kKeys, c.onDoc);
    std::vector<int32_t> positions;
    for (hvk_KeySetFirstPos(&c, 0, &part, &st); c.posEnd != 'Y';
         hvk_KeySetNextPos(&c, c.pos + 1, &part, &st)) {
        ASSERT_EQ(0, st.retcode);
        positions.push_back(c.pos);
        // Stops the loop if the cursor fails to advance, as there are just 90 positions to find.
        ASSERT_LE(positions.size(), 3u * kKeys);
    }
    std::vector<int32_t> want;
    for (int i = 1; i <= 3 * kKeys; ++i) want.push_back(i);
    EXPECT_EQ(want, positions);
    std::vector<int32_t> docs;
    for (hvk_KeySetNextDoc(&c, 2, &part, &st); c.docEnd != 'Y';
         hvk_KeySetNextDoc(&c, c.doc + 1, &part, &st)) {
        ASSERT_EQ(0, st.retcode);
        // Moving to a document does not read its positions; these start with hvk_KeySetFirstPos.
        EXPECT_EQ(0, c.pos);
        EXPECT_EQ('N', c.posEnd);
        docs.push_back(c.doc);
        // One key in the document, at 5: found from 5, none from 6 on.
        const bool from5 = c.doc % 2 == 0;
        hvk_KeySetFirstPos(&c, from5 ? 5 : 6, &part, &st);
        ASSERT_EQ(0, st.retcode);
        EXPECT_EQ(from5 ? 'N' : 'Y', c.posEnd);
        // A key without a position from the requested one on drops out of the count, yet the walk
        // over documents goes on from there.
        EXPECT_EQ(from5 ? 1 : 0, c.onDoc);
        if (from5) {
            EXPECT_EQ(5, c.pos);
        }
    }
    EXPECT_EQ((std::vector<int32_t>{2, 5, 8, 11, 14, 17, 20, 23, 26, 29}), docs);
    hvk_KeySetFree(&c, 1);
    // Freeing the key set does not replace closing the readers, which the test set up itself.
    for (HvkListReader& r : readers) hvk_ListReaderClose(&r, &st);
    closePart(part);

    // A set without keys is at its end directly after opening.
    HvkKeySetCursor none{};
    hvk_KeySetOpen(&none, &part, nullptr, &st);
    EXPECT_EQ('Y', none.docEnd);
}

TEST(PostCursor, PlainPartReportsPostingsAsTheyAre) {
    HvkOpenPart part{};
    HvkListReader r{};
    HvkIndexDesc d{};
    // Left uninitialised, so the values checked below must come from the open call.
    HvkPostCursor c;
    HvkStatus st{};
    hvk_PostCursorOpen(&part, &r, &d, &c, &st);
    EXPECT_EQ(-1, c.segNo);
    EXPECT_EQ(0, c.segStart);
    EXPECT_EQ(0x3ffffffe, c.segEnd);
    // Without groups a document is its own segment, so the position comes back unchanged and
    // segment and document number are both 5.
    EXPECT_EQ(17, hvk_PostCursorSeek(&part, &r, &d, 5, 17, &c, &st));
    EXPECT_EQ(5, c.segNo);
    EXPECT_EQ(5, c.doc);
    // A boundary list is read through files of the cursor's own: a part
    // without files cannot give them.
    part.info.groupSize = 1;
    hvk_PostCursorOpen(&part, &r, &d, &c, &st);
    EXPECT_EQ(HVK_RC_OPEN, st.retcode);
    hvk_PostCursorClose(&part, &r, &d);
}

}  // namespace
