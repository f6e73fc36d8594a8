// The map displays on an index of three blocks in both map layouts, and
// the document-name maintenance exports changing the maps on disk.
#include <stdio.h>
#include <string.h>

#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_index_config.h"
#include "tests/duv_api/duv_maps_fixture.h"
#include "tests/duv_index/duv_fileio_fault.h"
#include "zol_conui.h"

namespace {

using duvtest::docId;
using duvtest::exists;
using duvtest::readBytes;
using duvtest::writeBytes;

// Exercises the map displays and the name-map maintenance calls against a real index on disk. The
// display tests build the expected console text from small helpers, run one display with standard
// output captured, and compare the two texts; the call's return code stays in the fixture for a
// separate check. The layout parameter decides how the index is built and how long the generated
// names are, so it has to be filled before a display is compared. The maintenance tests instead
// queue name changes, finalize or merge them, and look at document numbers and file bytes
// afterwards.
const uint16_t kL = 4096;
const size_t kDocuments = 15;
// Seven names a block in both layouts: 32768 / (4096 + 8) fixed-size
// slots, and names of 4000 bytes under the fill rule of variable-length
// blocks. Fifteen documents make blocks of 7, 7 and 1.
const size_t kPerBlock = 7;

// fFixed goes to makeIndex, and usNameLength is the size of every generated name. A fixed-size
// layout needs names of exactly the maximum, so the two values have to be chosen together.
struct Layout {
    bool fFixed;
    uint16_t usNameLength;
};

// A label and its value as the console writes them.
std::string line(const std::string& label, const std::string& value) {
    // Padding counts the whole label, including a leading newline or trailing blank. "DocNr = "
    // has 8 characters and gets 28 dots; "Number of deleted documents in index" has exactly 36 and
    // gets none. Longer labels pass through uncut.
    const std::string padded = label.size() < 36 ? label + std::string(36 - label.size(), '.') : label;
    return "  " + padded + ": " + value + "\n";
}
// Integer literals land here, even 0: its conversion to uint64_t ranks above the route through a
// null pointer to std::string.
std::string line(const std::string& label, uint64_t value) { return line(label, std::to_string(value)); }

// Hex lines follow another pattern than line(): one leading blank, no dots, no colon, and a blank
// before the newline. The bytes of "d01" come out as "64 30 31 ".
std::string hex(const std::string& label, const std::string& bytes) {
    std::string s = " " + label + " ";
    // Room for two digits, the blank and the terminating NUL. Looping over unsigned char keeps
    // bytes from 0x80 up at two digits, where a signed char would be sign-extended.
    char digits[4];
    for (unsigned char c : bytes) {
        snprintf(digits, sizeof digits, "%02x ", c);
        s += digits;
    }
    return s + " \n";
}

// "d01" to "d15", zero-padded to the layout's name length.
std::string nameOf(size_t i, uint16_t usLength) {
    // The leading zero makes byte order equal number order ("d09" before "d10"). Without it "d10"
    // would sort before "d2", and the two maps would no longer list the names alike.
    std::string s = (i < 10 ? "d0" : "d") + std::to_string(i);
    s.resize(usLength, '\0');
    return s;
}

class MapDisplayTest : public duvtest::MapsTest, public ::testing::WithParamInterface<Layout> {
protected:
    // The console is pointed at std::cout because capture() intercepts standard output; text sent
    // to another stream would be missing from the comparison.
    MapDisplayTest() : argv{"mapdump"}, console(1, argv) { console.setOutputStream(std::cout); }

    void fill() {
        makeIndex(kL, GetParam().fFixed);
        std::vector<std::string> names;
        // Names are added in ascending order, so name i receives number i. The expected texts
        // depend on that.
        for (size_t i = 1; i <= kDocuments; ++i) names.push_back(name(i));
        update(names);
    }
    std::string name(size_t i) const { return nameOf(i, GetParam().usNameLength); }
    // Text lines are expected to show just the three visible characters, not the NUL padding
    // behind them.
    std::string text(size_t i) const { return name(i).substr(0, 3); }

    // Console lines and the hex form, both on standard output, in order.
    template <class Call>
    std::string capture(Call call) {
        testing::internal::CaptureStdout();
        // The return code goes into the fixture because the captured text is the result. A later
        // capture overwrites it, so rc has to be checked before the next display runs.
        rc = call();
        // Two flushes, since the C++ stream and C stdio may buffer separately; text left in either
        // could miss this call's capture.
        std::cout.flush();
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    std::string dex(bool fIndexOnly, bool fSingle, uint32_t ulBlock, bool fHex) {
        return capture(
            [&] { return duvDisplayDex(index.get(), fIndexOnly, fSingle, ulBlock, &console, fHex); });
    }
    std::string dix(bool fIndexOnly, bool fSingle, uint32_t ulBlock, bool fHex) {
        return capture(
            [&] { return duvDisplayDix(index.get(), fIndexOnly, fSingle, ulBlock, &console, fHex); });
    }
    std::string del() {
        return capture([&] { return duvDisplayDel(index.get(), &console); });
    }

    // The DEX map keeps its own highest number in its data control record.
    std::string head(bool fDex = false) const {
        uint64_t highest = kDocuments;
        // The expected number is read from the first 8 bytes of the DEX data file, in the
        // machine's byte order, so the check is that the display repeats what the file holds. The
        // index must have been filled before.
        if (fDex) memcpy(&highest, readBytes(file("ded")).data(), 8);
        return line(" Index control: total number of documents ", kDocuments) +
               line(" Data control: highest document number ", highest) +
               line("Data control: block count is ", 3);
    }
    // Block n as both maps hold it: names in number order.
    std::string block(uint32_t n, bool fHex) const {
        std::string s = line("\n Current block number is ", n);
        // Block 2 covers 8 to 14, and block 3 stops at 15 because of the minimum. For block 0 the
        // unsigned n - 1 wraps around, and the n != 0 test ends the loop before any entry is
        // added.
        for (size_t i = (n - 1) * kPerBlock + 1; n != 0 && i <= std::min(kDocuments, n * kPerBlock); ++i) {
            s += line("DocNr = ", i);
            s += fHex ? hex("DocName = ", name(i)) : line("DocName =", text(i));
        }
        return s;
    }

    // Declared ahead of console because members are initialized in declaration order and the
    // console's constructor receives this array.
    const char* argv[1];
    ZolClConsoleUI console;
    // Starts as an error, so a success check made before any captured call fails.
    DuvEnReturnCode rc = DuvEnReturnCode_Error;
};

TEST_P(MapDisplayTest, EveryBlockOfBothMaps) {
    fill();
    const std::string blocks = block(1, false) + block(2, false) + block(3, false);
    // With fSingle false, the block number 0 selects nothing and the three blocks are listed in
    // turn.
    EXPECT_EQ(head() + blocks, dix(false, false, 0, false));
    EXPECT_EQ(DuvEnReturnCode_Success, rc);
    // Both maps hold the names in the same order.
    EXPECT_EQ(head(true) + blocks, dex(false, false, 0, false));
    EXPECT_EQ(DuvEnReturnCode_Success, rc);
}

TEST_P(MapDisplayTest, TheIndexEntriesAsTextAndInHexWithAllLBytes) {
    fill();
    const std::string count = line("Index control: block count is ", 3) + "\n";
    std::string dixEntries, dexText, dexHex;
    for (uint32_t n = 1; n <= 3; ++n) {
        // The highest numbers are 7, 14 and 15; the minimum matters for the third block, where 3 *
        // 7 would give 21.
        const size_t highest = std::min(kDocuments, n * kPerBlock);
        dixEntries += line("Block number is ", n) + line("Highest document number is ", highest);
        dexText += line("Block number is ", n) + line("Highest document name is ", text(highest));
        // Index entries are expected at the full 4096 bytes even where the names have 4000, so the
        // variable layout shows 96 further "00" values.
        dexHex += line("Block number is ", n) + hex("Highest document name is ", nameOf(highest, kL));
    }
    EXPECT_EQ(head() + count + dixEntries, dix(true, false, 0, false));
    // DIX index entries hold document numbers, not names, so the hex flag must leave the output
    // unchanged.
    EXPECT_EQ(head() + count + dixEntries, dix(true, false, 0, true));
    EXPECT_EQ(head(true) + count + dexText, dex(true, false, 0, false));
    EXPECT_EQ(head(true) + count + dexHex, dex(true, false, 0, true));
    EXPECT_EQ(DuvEnReturnCode_Success, rc);
}

TEST_P(MapDisplayTest, SingleBlocksAndTheBlockNumbersAroundThem) {
    fill();
    EXPECT_EQ(head() + block(2, true), dix(false, true, 2, true));
    EXPECT_EQ(head(true) + block(2, true), dex(false, true, 2, true));
    EXPECT_EQ(head() + block(3, false), dix(false, true, 3, false));
    EXPECT_EQ(head(true) + block(1, false), dex(false, true, 1, false));
    // Block 0: its heading and nothing read.
    EXPECT_EQ(head() + line("\n Current block number is ", 0), dix(false, true, 0, false));
    EXPECT_EQ(DuvEnReturnCode_Success, rc);
    // One past the last: refused, the lines before it stay, the process goes on.
    for (bool fDex : {false, true}) {
        // The maps have 3 blocks, so 4 is the first number out of range. The heading lines are
        // already written when the refusal comes, hence the expected text is head() alone.
        EXPECT_EQ(head(fDex), fDex ? dex(false, true, 4, false) : dix(false, true, 4, false));
        EXPECT_EQ(DuvEnReturnCode_Error, rc);
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
        EXPECT_EQ("Requested block number is out of index range", contextText());
    }
    // A success after the failure.
    dix(false, true, 3, false);
    EXPECT_EQ(DuvEnReturnCode_Success, rc);
}

TEST_P(MapDisplayTest, DeletedDocumentsWithTheirNames) {
    fill();
    EXPECT_EQ(line("Number of deleted documents in index", 0), del());
    EXPECT_EQ(DuvEnReturnCode_Success, rc);

    // Removed as 9, then 2, yet listed below as 2, then 9: the display follows ascending numbers,
    // not the order of removal.
    update({}, {name(9), name(2)});
    ASSERT_TRUE(exists(file("del")));
    EXPECT_EQ(line("Number of deleted documents in index", 2) + line("DocNr = ", 2) +
                  line("DocName =", text(2)) + line("DocNr = ", 9) + line("DocName =", text(9)),
              del());
    EXPECT_EQ(DuvEnReturnCode_Success, rc);

    // Number 2 merged away, then listed again: the listing stops there.
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMerge(index.get()));
    EXPECT_FALSE(exists(file("del")));
    std::string list;
    // The deletion list is a plain run of 8-byte numbers without a header, which is why it can be
    // forged here.
    for (uint64_t n : {1, 2, 3}) list += std::string(reinterpret_cast<const char*>(&n), 8);
    writeBytes(file("del"), list);
    // The count comes from the list, so it says 3. Number 2 fails before its own "DocNr" line is
    // written, and number 3 is never reached.
    EXPECT_EQ(
        line("Number of deleted documents in index", 3) + line("DocNr = ", 1) + line("DocName =", text(1)),
        del());
    EXPECT_EQ(DuvEnReturnCode_Error, rc);
    EXPECT_EQ(DuvEnReasonCode_Docmap_docnumber_not_found, reason());
    // Above the map.
    const uint64_t above = kDocuments + 1;
    // Number 16 lies beyond the highest one and gives another reason than number 2 did, which is
    // in range but has lost its entry.
    writeBytes(file("del"), std::string(reinterpret_cast<const char*>(&above), 8));
    del();
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docnumber, reason());
}

// The variable layout uses names shorter than the maximum so that padding in the index entries
// becomes visible; the fixed one has to fill its slots.
INSTANTIATE_TEST_SUITE_P(Layouts, MapDisplayTest, ::testing::Values(Layout{false, 4000}, Layout{true, kL}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return info.param.fFixed ? "Fixed" : "Variable";
                         });

// Reuses the console and capture helpers without a layout parameter. Tests on this class must not
// call fill(), name(), text() or block() with entries, since GetParam() works only in
// parameterized tests.
class MapDisplayPlainTest : public MapDisplayTest {};

TEST_F(MapDisplayPlainTest, AnIndexWithoutMaps) {
    makeIndex(kL, false);
    // Spelled out literally instead of through line(), which also checks that helper's dot padding
    // against fixed text.
    const std::string noData =
        "   No data available for index .......: docs\n"
        "   Index location ....................: " +
        dir.path() + "/\n" + "  Data control: block count is .......: 0\n";
    EXPECT_EQ(noData, dix(false, false, 0, false));
    EXPECT_EQ(noData, dex(false, false, 0, true));
    EXPECT_EQ(noData + "  Index control: block count is ......: 0\n\n", dex(true, false, 0, true));
    EXPECT_EQ(noData + "  Index control: block count is ......: 0\n\n", dix(true, false, 0, false));
    // An index without maps is a success with zero counts, not an error.
    EXPECT_EQ(DuvEnReturnCode_Success, rc);
    EXPECT_EQ("  Number of deleted documents in index: 0\n", del());
    EXPECT_EQ(DuvEnReturnCode_Success, rc);
}

TEST_F(MapDisplayPlainTest, NullHandlesGive8AndNullConsolesAreRefused) {
    const uint8_t name[] = "x";
    // The calls run while the array is initialized; just their return codes are compared, and the
    // reason is looked at below, where a real index exists.
    const DuvEnReturnCode results[] = {
        duvDisplayDex(nullptr, 0, 0, 0, &console, 0),
        duvDisplayDix(nullptr, 0, 0, 0, &console, 0),
        duvDisplayDel(nullptr, &console),
        duvNameMapProcess(nullptr, name, 1, 1),
        duvNameMapFinalize(nullptr),
        duvNameMapMerge(nullptr),
        duvDisplayFieldNameMap(nullptr, stdout),
        duvDisplayAttributeNameMap(nullptr, stdout),
        duv32To64FieldNameMap(nullptr),
        duv32To64AttributeNameMap(nullptr),
    };
    for (DuvEnReturnCode result : results) EXPECT_EQ(DuvEnReturnCode_Error, result);

    makeIndex(kL, false);
    EXPECT_EQ(DuvEnReturnCode_Error, duvDisplayDex(index.get(), 0, 0, 0, nullptr, 0));
    EXPECT_EQ(DuvEnReturnCode_Error, duvDisplayDel(index.get(), nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
}

// ---------------------------------------------------------------- document-name maintenance

class NameMapProcessTest : public duvtest::MapsTest {
protected:
    // fMode 1 adds the name and 0 removes it. The name travels as pointer and length, so no
    // terminator is involved.
    DuvEnReturnCode process(const std::string& name, DuvTyFlag fMode) {
        return duvNameMapProcess(index.get(), reinterpret_cast<const uint8_t*>(name.data()),
                                 static_cast<uint16_t>(name.size()), fMode);
    }
};

TEST_F(NameMapProcessTest, AddAndRemoveReachTheMapsAtFinalize) {
    makeIndex(8, false);
    update({"alpha", "beta"});
    ASSERT_EQ(DuvEnReturnCode_Success, process("gamma", 1));
    ASSERT_EQ(DuvEnReturnCode_Success, process("alpha", 0));
    // Pending until finalized.
    EXPECT_EQ(0u, numberOf("gamma"));
    EXPECT_EQ(1u, numberOf("alpha"));
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapFinalize(index.get()));
    // "alpha" and "beta" hold 1 and 2, so the pending name takes 3; removing "alpha" in the same
    // batch does not free its number.
    EXPECT_EQ(3u, numberOf("gamma"));
    EXPECT_EQ(0u, numberOf("alpha"));
    EXPECT_EQ(2u, numberOf("beta"));
    const uint64_t one = 1;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&one), 8), readBytes(file("del")));

    // The merge drops the deleted document from both maps and the list.
    const std::string dixBefore = readBytes(file("did"));
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMerge(index.get()));
    EXPECT_FALSE(exists(file("del")));
    EXPECT_NE(dixBefore, readBytes(file("did")));
    EXPECT_EQ(0u, numberOf("alpha"));
    EXPECT_EQ(2u, numberOf("beta"));
    // Merging removes entries but does not renumber the survivors.
    EXPECT_EQ(3u, numberOf("gamma"));
    // Without deleted documents it changes nothing and leaves no work copy.
    const std::string dixMerged = readBytes(file("did"));
    const std::string dexMerged = readBytes(file("ded"));
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMerge(index.get()));
    EXPECT_EQ(dixMerged, readBytes(file("did")));
    EXPECT_EQ(dexMerged, readBytes(file("ded")));
    EXPECT_FALSE(exists(std::string(index->getWorkingDirectory()) + "/docs.xid"));
    // A later name is numbered against whole maps.
    ASSERT_EQ(DuvEnReturnCode_Success, process("delta", 1));
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapFinalize(index.get()));
    // Two names are left, yet the new one gets 4: numbering continues after the highest number and
    // the gap at 1 stays.
    EXPECT_EQ(4u, numberOf("delta"));
    EXPECT_EQ(2u, numberOf("beta"));
}

TEST_F(NameMapProcessTest, NamesOutsideOneToLBytesAndUnknownRemovalsAreRefused) {
    makeIndex(8, false);
    update({"alpha"});
    struct Case {
        const uint8_t* pbName;
        uint16_t usLength;
        DuvTyFlag fMode;
        DuvEnReasonCode enReason;
    } cases[] = {
        {reinterpret_cast<const uint8_t*>("123456789"), 9, 1, DuvEnReasonCode_Invalid_argument},
        {reinterpret_cast<const uint8_t*>("x"), 0, 1, DuvEnReasonCode_Invalid_argument},
        {nullptr, 3, 1, DuvEnReasonCode_Invalid_argument},
        {reinterpret_cast<const uint8_t*>("nobody"), 6, 0, DuvEnReasonCode_Docmap_docid_not_found},
    };
    for (const Case& c : cases) {
        // Calls the export directly because process() derives pointer and length from one string
        // and cannot express a null name or a length that disagrees with it.
        EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapProcess(index.get(), c.pbName, c.usLength, c.fMode));
        EXPECT_EQ(c.enReason, reason()) << c.usLength;
    }
    // Exactly L bytes, right after a failure.
    EXPECT_EQ(DuvEnReturnCode_Success, process("12345678", 1));
    EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapFinalize(index.get()));
    // Number 2 follows directly after "alpha", so the refused names used up no number.
    EXPECT_EQ(2u, numberOf("12345678"));
    EXPECT_EQ(1u, numberOf("alpha"));
}

TEST_F(NameMapProcessTest, AFailedFinalizeOrMergeKeepsTheLiveMapsAndTheNextOneWorks) {
    makeIndex(8, false);
    update({"alpha", "beta"});
    const std::string dix = readBytes(file("did"));
    const std::string dex = readBytes(file("ded"));
    ASSERT_EQ(DuvEnReturnCode_Success, process("gamma", 1));
    {
        duvtest::FileFaults faults;
        // With a limit of 0 writing fails from the start. The fault lasts as long as the enclosing
        // block, and the later finalize runs without it.
        faults.writeLimit = 0;
        EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapFinalize(index.get()));
        EXPECT_EQ(DuvEnReasonCode_Io_write_error, reason());
    }
    EXPECT_EQ(dix, readBytes(file("did")));
    EXPECT_EQ(dex, readBytes(file("ded")));
    EXPECT_FALSE(exists(std::string(index->getWorkingDirectory()) + "/docs.xid"));
    // The failed change is gone; a new one is numbered against whole maps.
    ASSERT_EQ(DuvEnReturnCode_Success, process("gamma", 1));
    ASSERT_EQ(DuvEnReturnCode_Success, process("beta", 0));
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapFinalize(index.get()));
    // Again 3, the number the lost attempt would have used.
    EXPECT_EQ(3u, numberOf("gamma"));
    EXPECT_EQ(0u, numberOf("beta"));

    const std::string merged = readBytes(file("del"));
    {
        duvtest::FileFaults faults;
        faults.writeLimit = 0;
        EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapMerge(index.get()));
    }
    // The deletion list must outlive a failed merge, or the removed document could not be dropped
    // by the next one.
    EXPECT_EQ(merged, readBytes(file("del")));
    EXPECT_EQ(1u, numberOf("alpha"));
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMerge(index.get()));
    EXPECT_FALSE(exists(file("del")));
    EXPECT_EQ(1u, numberOf("alpha"));
    EXPECT_EQ(3u, numberOf("gamma"));
}

TEST_F(NameMapProcessTest, FinalizeAndMergeOfAMissingIndexFailAndRecover) {
    makeIndex(8, false);
    // An index object for a name that was never created, sharing the directory and the error
    // context with the real index.
    std::unique_ptr<DuvClIndex> gone =
        std::make_unique<DuvClIndex>("gone", (dir.path() + "/").c_str(), &context);
    gone->initialize();
    EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapFinalize(gone.get()));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapMerge(gone.get()));
    // The same context has just recorded a failure; it must not leak into calls on a good index,
    // which here has nothing to merge or finalize.
    EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapMerge(index.get()));
    EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapFinalize(index.get()));
}

}  // namespace
