// The document-name mapping: numbers for names over committed updates,
// the names an update numbered, names for lists of numbers, and the
// mapping's life as an index file component (rename, copy, move, working
// directory, destroy).
#include "duv_docnamemapping.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "duv_fileio_fault.h"
#include "duv_mapping_fixture.h"

namespace {

using duvtest::docId;
using duvtest::exists;
using duvtest::raised;

// Names of exactly 256 bytes: a fixed-size map holds 124 a block, a
// variable-length one 123.
std::string longName(int i) {
    std::string name = "doc-" + std::to_string(i) + "-";
    name.resize(256, static_cast<char>('a' + i % 26));
    return name;
}

// DEX entries of a variable-length data file: (name, number) in file order.
std::vector<std::pair<std::string, uint64_t>> dexEntries(const std::string& path) {
    const std::string bytes = duvtest::readBytes(path);
    std::vector<std::pair<std::string, uint64_t>> entries;
    for (size_t block = 48; block + 32768 <= bytes.size(); block += 32768) {
        size_t at = block;
        for (size_t slot = block + 32760;; slot -= 8) {
            uint64_t n = 0;
            memcpy(&n, bytes.data() + slot, 8);
            if (n == 0) break;
            uint16_t len = 0;
            memcpy(&len, bytes.data() + at, 2);
            entries.emplace_back(bytes.substr(at + 2, len), n);
            at += 2u + len;
        }
    }
    return entries;
}

class Mapping : public duvtest::MappingTest {};

class MappingKinds : public duvtest::MappingTest, public ::testing::WithParamInterface<bool> {};

// Three committed updates (adds, removals, replacements), then a new
// mapping object reads both ways.
TEST_P(MappingKinds, ThreeCommittedUpdatesReadBothWaysFromANewObject) {
    const bool fFixed = GetParam();
    std::map<std::string, uint64_t> liveNames;
    std::map<uint64_t, std::string> everyNumber;
    const auto add = [&](int i) {
        bool fNew = false;
        uint64_t n = 0;
        m().obtainNumber(docId(longName(i)), n, fNew);
        EXPECT_TRUE(fNew);
        EXPECT_TRUE(everyNumber.emplace(n, longName(i)).second) << "number used twice: " << n;
        liveNames[longName(i)] = n;
    };
    fresh(256, fFixed);
    for (int i = 0; i < 600; ++i) add(i);
    commitAll();

    fresh(256, fFixed);
    for (int i = 600; i < 900; ++i) add(i);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(liveNames[longName(i)], m().removeDocument(docId(longName(i))));
        liveNames.erase(longName(i));
    }
    commitAll();

    fresh(256, fFixed);
    for (int i = 100; i < 150; ++i) {
        uint64_t old = 0, now = 0;
        m().replaceDocument(docId(longName(i)), old, now);
        EXPECT_EQ(liveNames[longName(i)], old);
        EXPECT_TRUE(everyNumber.emplace(now, longName(i)).second);
        liveNames[longName(i)] = now;
    }
    for (int i = 200; i < 220; ++i) {
        m().removeDocument(docId(longName(i)));
        liveNames.erase(longName(i));
    }
    for (int i = 900; i < 1000; ++i) add(i);
    commitAll();
    EXPECT_FALSE(exists(liveFile(".!id")));

    // Name to number: live names their number, removed ones none.
    fresh(256, fFixed);
    for (int i = 0; i < 1000; ++i) {
        const auto it = liveNames.find(longName(i));
        EXPECT_EQ(it == liveNames.end() ? 0u : it->second, m().findNumber(docId(longName(i)))) << i;
    }
    m().rollbackUpdate();

    // Number to name: every number handed out, the removed ones too.
    fresh(256, fFixed);
    std::vector<uint64_t> numbers;
    for (const auto& [n, name] : everyNumber) numbers.push_back(n);
    numbers.resize(1000);
    std::vector<uint64_t> shuffled = numbers;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<uint64_t> descending(numbers.rbegin(), numbers.rend());
    std::vector<uint64_t> repeated(1000, numbers[500]);
    for (size_t i = 0; i < repeated.size(); i += 3) repeated[i] = numbers[i];
    for (const auto* list : {&shuffled, &numbers, &descending, &repeated}) {
        for (bool fInOrder : {true, false}) {
            const std::vector<std::string> names = namesOf(*list, fInOrder);
            for (size_t i = 0; i < list->size(); ++i)
                ASSERT_EQ(everyNumber[(*list)[i]], names[i]) << "position " << i << " in order " << fInOrder;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VariableAndFixed, MappingKinds, ::testing::Values(false, true));

TEST_F(Mapping, AnUpdateKeepsTheNamesItNumbered) {
    fresh();
    bool fNew = false;
    uint64_t a = 0, again = 0;
    m().obtainNumber(docId("a"), a, fNew);
    EXPECT_EQ(1u, a);
    EXPECT_TRUE(fNew);
    m().obtainNumber(docId("a"), again, fNew);
    EXPECT_EQ(a, again);
    EXPECT_FALSE(fNew);

    // Added and removed again: the number it had is deleted, and asking
    // once more gives a new one.
    const uint64_t b = number("b");
    EXPECT_EQ(b, m().removeDocument(docId("b")));
    EXPECT_EQ(DuvEnReasonCode_Docmap_docid_not_found,
              raised([&] { m().removeDocument(docId("b")); }).getReasonCode());
    EXPECT_EQ(0u, m().findNumber(docId("b")));
    const uint64_t c = number("c");
    uint64_t old = 0, now = 0;
    m().replaceDocument(docId("c"), old, now);
    EXPECT_EQ(c, old);
    EXPECT_GT(now, c);
    EXPECT_EQ(now, number("c"));
    uint64_t none = 99, first = 0;
    m().replaceDocument(docId("d"), none, first);
    EXPECT_EQ(0u, none);
    EXPECT_EQ(now + 1, first);
    EXPECT_EQ(first, m().removeDocument(docId("d")));
    commitAll();

    // DEX holds each name once, with its last number; both numbers of the
    // replaced name and the removed one are on the list.
    const auto entries = dexEntries(liveFile(".ded"));
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ(std::make_pair(std::string("a"), a), entries[0]);
    EXPECT_EQ(std::make_pair(std::string("b"), b), entries[1]);
    EXPECT_EQ(std::make_pair(std::string("c"), now), entries[2]);
    EXPECT_EQ(std::make_pair(std::string("d"), first), entries[3]);
    std::vector<uint64_t> listed(duvtest::readBytes(liveFile(".del")).size() / 8);
    memcpy(listed.data(), duvtest::readBytes(liveFile(".del")).data(), listed.size() * 8);
    EXPECT_EQ((std::vector<uint64_t>{b, c, first}), listed);

    fresh();
    EXPECT_EQ(a, m().findNumber(docId("a")));
    EXPECT_EQ(0u, m().findNumber(docId("b")));
    EXPECT_EQ(now, m().findNumber(docId("c")));
    EXPECT_EQ(2u, m().getDex().getIndexCtlRecord().tyNumberDocs);
}

TEST_F(Mapping, NumbersForNamesAcrossUpdates) {
    fresh();
    EXPECT_EQ(0u, m().countLiveFiles());
    EXPECT_EQ(1u, number("first"));
    EXPECT_EQ(2u, number("second"));
    commitAll();
    EXPECT_FALSE(exists(liveFile(".del")));
    EXPECT_FALSE(exists(workFile(".tdm")) || exists(workFile(".sdm")) || exists(workFile(".xid")));

    fresh();
    bool fNew = true;
    uint64_t n = 0;
    m().obtainNumber(docId("second"), n, fNew);
    EXPECT_EQ(2u, n);
    EXPECT_FALSE(fNew);
    // Without a live list no work list is made.
    EXPECT_FALSE(exists(workFile(".xel")));
    EXPECT_EQ(DuvEnReasonCode_Docmap_docid_not_found,
              raised([&] { m().removeDocument(docId("none")); }).getReasonCode());
    m().removeDocument(docId("first"));
    // Only removals: the list is written, nothing is sorted.
    m().processUpdate();
    EXPECT_FALSE(exists(workFile(".sdm")) || exists(workFile(".tdm")));
    EXPECT_EQ(std::string("\1\0\0\0\0\0\0\0", 8), duvtest::readBytes(workFile(".xel")));
    m().commitUpdate();
    m().finishCommit();
    EXPECT_EQ(std::string("\1\0\0\0\0\0\0\0", 8), duvtest::readBytes(liveFile(".del")));

    // Removed in a committed update: a new number, never an old one.
    fresh();
    EXPECT_EQ(3u, number("first"));
    // A name the map cannot hold is refused before it gets a number.
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docid,
              raised([&] { number(std::string(33, 'x')); }).getReasonCode());
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docid, raised([&] { number(""); }).getReasonCode());
}

TEST_F(Mapping, ADamagedLiveSetIsRefusedBeforeAnythingIsCopied) {
    duvtest::writeBytes(liveFile(".did"), std::string(48, '\0'));
    duvtest::writeBytes(liveFile(".dii"), std::string(48, '\0'));
    fresh();
    const DuvClException e = raised([&] { number("a"); });
    EXPECT_EQ(DuvEnReasonCode_Index_corrupted, e.getReasonCode());
    EXPECT_STREQ("", e.getContext());
    EXPECT_FALSE(exists(workFile(".xid")));
    EXPECT_EQ(DuvEnReasonCode_Index_corrupted, raised([&] { m().rename("other"); }).getReasonCode());
}

TEST_F(Mapping, TheFloorKeepsNumbersAboveTheEnginesAfterAnEmptiedMap) {
    committed({"a", "b"});
    m().removeDocument(docId("a"));
    m().removeDocument(docId("b"));
    m().processUpdate();
    m().commitUpdate();
    // The emptied map's files wait as backups until the commit is final.
    EXPECT_FALSE(exists(liveFile(".did")));
    EXPECT_TRUE(exists(liveFile(".!id")));
    EXPECT_EQ(DuvEnReturnCode_Success, m().finishCommit());
    EXPECT_TRUE(duvtest::filesOf(live.path()).empty());

    fresh();
    m().setNumberFloor(2);
    EXPECT_EQ(3u, number("c"));
    m().setNumberFloor(1);
    EXPECT_EQ(4u, number("d"));
    m().setNumberFloor(10);
    EXPECT_EQ(11u, number("e"));
    commitAll();
    fresh();
    EXPECT_EQ((std::vector<std::string>{"c", "d", "e"}), namesOf({3, 4, 11}));
    // Inside a block's range, but not in it.
    const DuvClException e = raised([&] { namesOf({3, 7}); });
    EXPECT_EQ(DuvEnReasonCode_Docmap_docnumber_not_found, e.getReasonCode());
    EXPECT_STREQ("Document number: 7", e.getContext());
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docnumber, raised([&] { namesOf({12}); }).getReasonCode());
}

TEST_F(Mapping, NamesForNumbersOfAnIndexWithoutDocumentsAre103) {
    fresh();
    EXPECT_EQ(DuvEnReasonCode_Index_corrupted, raised([&] { namesOf({1}); }).getReasonCode());
}

TEST_P(MappingKinds, ShortReadsOfIndexEntriesAndBlocksAreErrors) {
    fresh(32, GetParam());
    number(std::string(32, 'a'));
    number(std::string(32, 'b'));
    commitAll();
    // Control records 4 x 48, then DEX entries (36) and DIX entries (16).
    struct Case {
        int64_t readLimit;
        DuvEnReasonCode reason;
    } const cases[] = {{4 * 48 + 20, DuvEnReasonCode_Docmap_corrupted},
                       {4 * 48 + 36 + 8, DuvEnReasonCode_Docmap_corrupted},
                       {4 * 48 + 36 + 16 + 100, DuvEnReasonCode_Io_read_error}};
    for (const Case& c : cases) {
        fresh(32, GetParam());
        duvtest::FileFaults faults;
        faults.readLimit = c.readLimit;
        EXPECT_EQ(c.reason, raised([&] { namesOf({1}); }).getReasonCode()) << c.readLimit;
    }
    // An update's loading of the work copies: both control records, then
    // the DIX entries short.
    fresh(32, GetParam());
    duvtest::FileFaults faults;
    faults.readLimit = 2 * 48 + 4;
    EXPECT_EQ(DuvEnReasonCode_Docmap_corrupted, raised([&] { m().findNumber(docId("x")); }).getReasonCode());
    EXPECT_FALSE(m().isIndexLoaded());
}

// Blocks a lookup read stay with the mapping: while every read fails, the
// names come back as the files gave them, in any order; the keep holds the
// 32 blocks used last beside the current one, so the first of 40 is read
// again.
TEST_P(MappingKinds, RepeatedLookupsReadNoBlockAgain) {
    fresh(256, GetParam());
    std::vector<uint64_t> numbers;
    for (int i = 0; i < 40 * 124; ++i) numbers.push_back(number(longName(i)));
    commitAll();
    fresh(256, GetParam());
    const std::vector<uint64_t> first(numbers.begin(), numbers.begin() + 600);
    const std::vector<std::string> fromFiles = namesOf(first);
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(longName(static_cast<int>(i)), fromFiles[i]);
    std::vector<uint64_t> shuffled = first;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    std::vector<std::string> expected;
    for (uint64_t n : shuffled) expected.push_back(fromFiles[n - first.front()]);
    {
        duvtest::FileFaults faults;
        faults.readLimit = 0;
        faults.readErrno = EIO;
        faults.seekErrno = EIO;
        EXPECT_EQ(fromFiles, namesOf(first));
        EXPECT_EQ(expected, namesOf(shuffled, true));
        EXPECT_EQ(expected, namesOf(shuffled, false));
    }
    namesOf(numbers);
    duvtest::FileFaults faults;
    faults.readLimit = 0;
    faults.readErrno = EIO;
    EXPECT_EQ(std::vector<std::string>{longName(40 * 124 - 1)}, namesOf({numbers.back()}));
    EXPECT_EQ(DuvEnReasonCode_Io_read_error, raised([&] { namesOf({numbers.front()}); }).getReasonCode());
}

// The same mapping object maps after its own update and merge from the
// files they wrote: names appended to the last block it had read, and
// entries moved between blocks by the merge, never from blocks it kept.
TEST_P(MappingKinds, LookupsAfterAnUpdateAndAMergeReadTheNewFiles) {
    fresh(256, GetParam());
    std::map<uint64_t, std::string> names;
    const auto add = [&](int from, int to) {
        for (int i = from; i < to; ++i) names[number(longName(i))] = longName(i);
    };
    const auto numbersOf = [&] {
        std::vector<uint64_t> numbers;
        for (const auto& [n, name] : names) numbers.push_back(n);
        return numbers;
    };
    const auto expectLive = [&](const char* step) {
        const std::vector<uint64_t> numbers = numbersOf();
        const std::vector<std::string> got = namesOf(numbers);
        for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(names[numbers[i]], got[i]) << step << " " << i;
    };
    add(0, 150);
    commitAll();
    fresh(256, GetParam());
    expectLive("committed");

    add(150, 300);
    std::vector<uint64_t> removed;
    for (int i = 0; i < 130; i += 2) {
        removed.push_back(m().removeDocument(docId(longName(i))));
        names.erase(removed.back());
    }
    commitAll();
    add(300, 310);
    commitAll();
    expectLive("updated");

    m().processMerge();
    m().commitMerge();
    EXPECT_EQ(DuvEnReturnCode_Success, m().finishCommit());
    expectLive("merged");
    for (uint64_t n : removed)
        ASSERT_EQ(DuvEnReasonCode_Docmap_docnumber_not_found, raised([&] { namesOf({n}); }).getReasonCode())
            << n;
}

TEST_F(Mapping, TheLookupArrayGrowsToTheLargestCount) {
    fresh();
    for (int i = 0; i < 20; ++i) number("n" + std::to_string(i));
    commitAll();
    fresh();
    namesOf({5, 1, 3}, false);
    EXPECT_EQ(3u, m().getLookupCapacity());
    EXPECT_EQ((std::vector<std::string>{"n9", "n0", "n19", "n9", "n3"}), namesOf({10, 1, 20, 10, 4}, false));
    EXPECT_EQ(5u, m().getLookupCapacity());
    namesOf({2, 1}, false);
    EXPECT_EQ(5u, m().getLookupCapacity());
    EXPECT_TRUE(m().isOpenedForReading());
}

TEST_F(Mapping, RenameCopyAndMoveTakeTheFilesAlong) {
    committed({"a", "b"});
    m().removeDocument(docId("a"));
    commitAll();
    const duvtest::Files before = duvtest::liveSetOf(live.path());
    ASSERT_EQ(5u, before.size());

    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, raised([&] { m().rename(nullptr); }).getReasonCode());
    EXPECT_EQ(DuvEnReasonCode_Index_invalid_directory, raised([&] { m().copy(nullptr); }).getReasonCode());
    EXPECT_EQ(DuvEnReasonCode_Index_invalid_directory, raised([&] { m().move(nullptr); }).getReasonCode());

    duvtest::TempDir copies;
    m().copy(copies.path().c_str());
    EXPECT_EQ(before, duvtest::liveSetOf(copies.path()));
    EXPECT_EQ(before, duvtest::liveSetOf(live.path()));

    // A target that holds a map of the same name: nothing moves.
    duvtest::TempDir target;
    duvtest::writeBytes(target.file("ix.did"), "other");
    EXPECT_EQ(DuvEnReasonCode_Io_open_error,
              raised([&] { m().move(target.path().c_str()); }).getReasonCode());
    EXPECT_EQ(before, duvtest::liveSetOf(live.path()));
    std::filesystem::remove(target.file("ix.did"));

    EXPECT_EQ("b", namesOf({2})[0]);
    m().move(target.path().c_str());
    EXPECT_TRUE(duvtest::filesOf(live.path()).empty());
    EXPECT_EQ(before, duvtest::liveSetOf(target.path()));
    EXPECT_FALSE(m().isOpenedForReading());
    EXPECT_EQ("b", namesOf({2})[0]);

    m().rename("renamed");
    EXPECT_FALSE(exists(target.file("ix.did")));
    for (const char* ext : {".did", ".dii", ".ded", ".dei", ".del"})
        EXPECT_EQ(before.at(std::string("ix") + ext),
                  duvtest::readBytes(target.file(std::string("renamed") + ext)));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), namesOf({1, 2}));
    EXPECT_EQ(2u, m().findNumber(docId("b")));
    EXPECT_TRUE(exists(work.file("renamed.xid")));
    m().rollbackUpdate();
    EXPECT_FALSE(exists(work.file("renamed.xid")));
}

TEST_F(Mapping, RenameCopyAndMoveOfAnIndexWithoutMapsTouchNoFile) {
    fresh();
    duvtest::TempDir target;
    m().copy(target.path().c_str());
    m().move(target.path().c_str());
    m().rename("renamed");
    EXPECT_TRUE(duvtest::filesOf(target.path()).empty());
    EXPECT_TRUE(duvtest::filesOf(live.path()).empty());
    // The names followed: the first update's files are made there.
    number("a");
    commitAll();
    EXPECT_TRUE(exists(target.file("renamed.did")));
    EXPECT_TRUE(exists(target.file("renamed.dei")));
}

TEST_F(Mapping, TheWorkingDirectoryChangesOnlyWhileNothingIsOpen) {
    fresh(8);
    for (int i = 0; i < 2000; ++i) number("n" + std::to_string(i));  // ".tdm" written
    duvtest::TempDir other;
    EXPECT_EQ(DuvEnReasonCode_Operation_not_supported,
              raised([&] { m().setWorkingDirectory(other.path().c_str()); }).getReasonCode());
    EXPECT_STREQ(workFile(".tdm").c_str(), m().getDix().getTempFileName().getAsCString());
    m().rollbackUpdate();
    EXPECT_TRUE(duvtest::filesOf(work.path()).empty());

    // Only the deleted list open: refused as well, and no map re-pointed.
    fresh(8);
    number("n1");
    commitAll();
    fresh(8);
    m().removeDocument(docId("n1"));
    m().getDix().closeFiles();
    m().getDex().closeFiles();
    m().getDel().flushPending();
    ASSERT_TRUE(m().getDel().isOpen());
    EXPECT_EQ(DuvEnReasonCode_Operation_not_supported,
              raised([&] { m().setWorkingDirectory(other.path().c_str()); }).getReasonCode());
    EXPECT_STREQ(workFile(".xid").c_str(), m().getDix().getDataWorkFileName().getAsCString());
    m().rollbackUpdate();
    m().setWorkingDirectory(other.path().c_str());
    EXPECT_EQ(1u, m().findNumber(docId("n1")));
    EXPECT_TRUE(exists(other.file("ix.xid")));
}

TEST_F(Mapping, DestroyInTheMiddleOfAnUpdateRemovesEveryFile) {
    fresh(8);
    for (int i = 0; i < 10; ++i) number("n" + std::to_string(i));
    commitAll();
    fresh(8);
    m().removeDocument(docId("n1"));
    for (int i = 0; i < 2000; ++i) number("m" + std::to_string(i));
    EXPECT_TRUE(exists(workFile(".tdm")));
    m().clear();
    EXPECT_TRUE(duvtest::filesOf(live.path()).empty());
    EXPECT_TRUE(duvtest::filesOf(work.path()).empty());
    // The next update starts an empty map.
    EXPECT_EQ(1u, number("again"));
}

TEST_F(Mapping, DestroyingTheObjectDiscardsAnUncommittedUpdate) {
    fresh();
    number("a");
    commitAll();
    const duvtest::Files before = duvtest::liveSetOf(live.path());
    fresh();
    m().removeDocument(docId("a"));
    number("b");
    m().processUpdate();
    mapping.reset();
    EXPECT_TRUE(duvtest::filesOf(work.path()).empty());
    EXPECT_EQ(before, duvtest::liveSetOf(live.path()));
}

}  // namespace
