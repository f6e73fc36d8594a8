// The file pair of a document map: control record bytes, opening for
// lookups and for update, writing the records back, the working directory.
#include "duv_docmapfiles.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "duv_exception.h"
#include "duv_fileio_fault.h"
#include "duv_raised.h"
#include "tests/duv_common/duv_test_dir.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

using duvtest::raised;
using Bytes = std::string;

// A number-to-name pair as the DIX builds it, with its members in reach.
class Pair : public DuvClDocMapFiles {
public:
    // The extensions come in the order data live, data work, index live, index work. Signatures
    // and name size are set before any open because new work files are stamped with them and
    // existing records are checked against the size.
    explicit Pair(const DuvClIndexIdentity& paths, uint16_t usL = 256)
        : DuvClDocMapFiles(paths, ".did", ".xid", ".dii", ".xii") {
        setSignatures("DOCMAP DID", "DOCMAP DII");
        setNameSize(usL, false);
    }
    // Writable access lets a test set the counts directly, without running a merge.
    DuvStDataCtlRecord& data() { return iv_stDataCtlRec; }
    DuvStIndexCtlRecord& index() { return iv_stIndexCtlRec; }
    // The four descriptors are -1 while their file is closed.
    int32_t dataFd() const { return iv_lDataFd; }
    int32_t indexFd() const { return iv_lIndexFd; }
    int32_t dataWorkFd() const { return iv_lDataWorkFd; }
    int32_t indexWorkFd() const { return iv_lIndexWorkFd; }
    std::string dataWorkName() const { return iv_clDataWorkFile.getAsCString(); }
    std::string indexWorkName() const { return iv_clIndexWorkFile.getAsCString(); }
};

// Control records written here byte by byte.
void put(Bytes& b, size_t off, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) b[off + i] = static_cast<char>(value >> (8 * i));
}

// Layout of the 48 bytes: highest number at 0, block count at 8, signature at 12, name size at 42,
// zeros elsewhere.
Bytes dataRecord(uint64_t ullHighest, uint32_t ulBlocks, uint16_t usL) {
    Bytes b(48, '\0');
    put(b, 0, ullHighest, 8);
    put(b, 8, ulBlocks, 4);
    memcpy(&b[12], "DOCMAP DID", 10);
    put(b, 42, usL, 2);
    return b;
}

// Here the entry count is at 0, the document count at 8 after four zero bytes, the signature at 16
// and the name size at 46.
Bytes indexRecord(uint32_t ulEntries, uint64_t ullDocs, uint16_t usL,
                  const char* pszSignature = "DOCMAP DII") {
    Bytes b(48, '\0');
    put(b, 0, ulEntries, 4);
    put(b, 8, ullDocs, 8);
    memcpy(&b[16], pszSignature, strlen(pszSignature));
    put(b, 46, usL, 2);
    return b;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The length test comes first, since the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class DuvDocMapFilesTest : public ::testing::Test {
protected:
    DuvDocMapFilesTest() : m_identity("ix", m_live.path().c_str(), m_work.path().c_str()) {}
    std::string live(const char* pszExtension) { return m_live.file(std::string("ix") + pszExtension); }
    std::string work(const char* pszExtension) { return m_work.file(std::string("ix") + pszExtension); }

    // Both directories must be declared before m_identity: members are built in declaration order
    // and the identity takes their paths.
    duvtest::TempDir m_live;
    duvtest::TempDir m_work;
    DuvClIndexIdentity m_identity;
};

TEST(DuvControlRecords, NameSizeChoosesTheAccessorAndSizes) {
    const DuvClIndexIdentity identity("ix", "/i", "/w");
    Pair fixed(identity, 100);
    duvtest::TraceRecorder trace;
    // The constructor chose the sequential accessor. This call must replace it, so that exactly
    // one of the two is set. The recorder starts after construction and sees only this choice.
    fixed.setNameSize(100, true);
    const duvtest::TraceRecord* pUsed = trace.find("DuvClDocMapBlockFix used, name size  ");
    ASSERT_NE(pUsed, nullptr);
    EXPECT_EQ(pUsed->data, std::string("\x64\0", 2));
    EXPECT_EQ(pUsed->component, DUV_COMP_DOCMAP);
    ASSERT_NE(fixed.getBlockFix(), nullptr);
    EXPECT_EQ(fixed.getBlockSeq(), nullptr);
    // A fixed slot is the 8-byte number plus the name, 108 bytes, giving 303 per block. A
    // temporary record has 2 more bytes for the length, 110, giving 297.
    EXPECT_EQ(fixed.getBlockFix()->getCapacity(), 32768u / 108);
    EXPECT_EQ(fixed.getEntrySize(), 110);
    EXPECT_EQ(fixed.getEntriesPerBlock(), 32768u / 110);
    EXPECT_EQ(fixed.getDataCtlRecord().usMaxDocumentIDLength, 100);
    EXPECT_EQ(fixed.getIndexCtlRecord().usMaxDocumentIDLength, 100);
    const Pair sequential(identity, 7);
    EXPECT_NE(sequential.getBlockSeq(), nullptr);
    EXPECT_EQ(sequential.getBlockFix(), nullptr);
}

TEST_F(DuvDocMapFilesTest, NewMapGetsEmptyWorkCopiesAndNothingIsWrittenWithoutDocuments) {
    Pair pair(m_identity);
    pair.openWorkFiles();
    EXPECT_EQ(duvtest::readBytes(work(".xid")), dataRecord(0, 0, 256));
    EXPECT_EQ(duvtest::readBytes(work(".xii")), indexRecord(0, 0, 256));
    EXPECT_FALSE(duvtest::exists(live(".did")));

    // The block count alone does not cause a write. The document count is still 0, so the call
    // returns with both files open and their records unchanged.
    pair.data().tyNumberBlocks = 4;
    pair.writeControlRecords(-1);
    EXPECT_GE(pair.dataWorkFd(), 0);
    EXPECT_GE(pair.indexWorkFd(), 0);
    EXPECT_EQ(duvtest::readBytes(work(".xid")), dataRecord(0, 0, 256));
}

TEST_F(DuvDocMapFilesTest, ControlRecordsReachTheWorkFilesAndTheExtraFile) {
    Pair pair(m_identity);
    pair.openWorkFiles();
    // Five different bytes show both the byte order and that more than 32 bits are stored.
    pair.data().tyHighestDocNumber = 0x0102030405;
    pair.data().tyNumberBlocks = 2;
    pair.index().tyNumberEntries = 2;
    pair.index().tyNumberDocs = 3;
    const std::string extra = m_work.file("ix.ted");
    duvtest::writeBytes(extra, Bytes(100, 'z'));
    int32_t lExtra = -1;
    // Opened for update without truncating, so the 52 bytes behind the record can be checked
    // below.
    DuvClFileAccess::openFile(extra.c_str(), "r+b", 0, lExtra);
    duvtest::TraceRecorder trace;
    pair.writeControlRecords(lExtra);
    const duvtest::TraceRecord* pDocs = trace.find("index control number of docs");
    ASSERT_NE(pDocs, nullptr);
    EXPECT_EQ(pDocs->data, std::string("\3\0\0\0\0\0\0\0", 8));
    // A successful write closes both work files. The extra file stays open and is closed by its
    // caller at the end of the test.
    EXPECT_EQ(pair.dataWorkFd(), -1);
    EXPECT_EQ(pair.indexWorkFd(), -1);
    EXPECT_EQ(duvtest::readBytes(work(".xid")), dataRecord(0x0102030405, 2, 256));
    EXPECT_EQ(duvtest::readBytes(work(".xii")), indexRecord(2, 3, 256));
    EXPECT_EQ(duvtest::readBytes(extra), dataRecord(0x0102030405, 2, 256) + Bytes(52, 'z'));
    DuvClFileAccess::closeFile(lExtra, extra.c_str());
}

TEST_F(DuvDocMapFilesTest, FailedSeekOrWriteOfARecordIsAWriteError) {
    for (bool fSeek : {true, false}) {
        Pair pair(m_identity);
        pair.openWorkFiles();
        // Without a document nothing would be written and no fault would be met.
        pair.index().tyNumberDocs = 1;
        // Set up after the work files are opened, so only the record writes are disturbed. It also
        // ends before the pair does, whose closes then run without faults.
        duvtest::FileFaults faults;
        if (fSeek) {
            faults.seekErrno = EIO;
        } else {
            // Less than the 48 bytes of a record, so the write comes up short.
            faults.writeLimit = 10;
            faults.writeErrno = ENOSPC;
        }
        const DuvClException e = raised([&] { pair.writeControlRecords(-1); });
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_write_error);
        EXPECT_STREQ(e.getContext(), fSeek ? "File write failed: 5" : "File write failed: 28");
        // The error names the index work file, which shows that the index record is written first.
        EXPECT_EQ(std::string(e.getCause()), pair.indexWorkName());
    }
}

TEST_F(DuvDocMapFilesTest, WorkCopiesAreReadAndLookupsShareThem) {
    duvtest::writeBytes(work(".xid"), dataRecord(9, 1, 256) + Bytes(32768, 'b'));
    // The index record stores name size 0 while the map is set to 256. That is accepted and the 0
    // is kept, unlike a different non-zero size, which is refused as a conflict.
    duvtest::writeBytes(work(".xii"), indexRecord(1, 8, 0) + Bytes(16, 'e'));
    Pair pair(m_identity);
    pair.openWorkFiles();
    EXPECT_EQ(pair.getDataCtlRecord().tyHighestDocNumber, 9u);
    EXPECT_EQ(pair.getIndexCtlRecord().tyNumberDocs, 8u);
    EXPECT_EQ(pair.getIndexCtlRecord().usMaxDocumentIDLength, 0);  // stored 0 is accepted

    duvtest::TraceRecorder trace;
    uint8_t fExists = 0;
    pair.openFiles(fExists);
    EXPECT_EQ(fExists, 1);
    // With work files open, openFiles takes over their descriptors instead of opening the live
    // pair, which does not exist here.
    EXPECT_EQ(pair.dataFd(), pair.dataWorkFd());
    EXPECT_EQ(pair.indexFd(), pair.indexWorkFd());
    const duvtest::TraceRecord* pUsing = trace.find("using open work files");
    ASSERT_NE(pUsing, nullptr);
    EXPECT_EQ(pUsing->data.substr(0, pair.indexWorkName().size()), pair.indexWorkName());
    EXPECT_FALSE(duvtest::exists(live(".did")));
}

// A short index work file is closed before it is made again: every open
// has its close once the pair is gone.
TEST_F(DuvDocMapFilesTest, ShortIndexWorkFileLeavesNoDescriptor) {
    duvtest::writeBytes(work(".xii"), Bytes(10, 'x'));
    duvtest::FileFaults faults;
    {
        Pair pair(m_identity);
        pair.openWorkFiles();
        // The index file is opened, closed as too short and opened again, the data file opened
        // once: three opens and one close.
        EXPECT_EQ(faults.opens - faults.closes, 2);
        EXPECT_EQ(duvtest::readBytes(work(".xii")), indexRecord(0, 0, 256));
    }
    // The fault object outlives the pair, so the closes made by the destructor are counted as
    // well.
    EXPECT_EQ(faults.opens, faults.closes);
}

// A short data record is an error, whereas a short index record is simply made anew. The 0 in the
// message is errno: the read itself succeeded but gave 20 of 48 bytes.
TEST_F(DuvDocMapFilesTest, ShortDataWorkRecordIsCorruption) {
    duvtest::writeBytes(work(".xid"), Bytes(20, 'x'));
    Pair pair(m_identity);
    const DuvClException e = raised([&] { pair.openWorkFiles(); });
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Docmap_corrupted);
    EXPECT_STREQ(e.getContext(),
                 "File read failed: 0\nFile read failed: uiBytesRead 20\n"
                 "File read failed: sizeof(DuvStDataCtlRecord) 48");
}

TEST_F(DuvDocMapFilesTest, OpenFilesOnMissingAndEmptyMaps) {
    {
        Pair pair(m_identity);
        // Preset to 1 so that the test sees openFiles clear it.
        uint8_t fExists = 1;
        pair.openFiles(fExists);
        EXPECT_EQ(fExists, 0);
    }
    // An empty data file counts as a missing map, not as a damaged one, and its descriptor is
    // closed again.
    duvtest::writeBytes(live(".did"), "");
    Pair pair(m_identity);
    duvtest::TraceRecorder trace;
    uint8_t fExists = 1;
    pair.openFiles(fExists);
    EXPECT_EQ(fExists, 0);
    EXPECT_EQ(pair.dataFd(), -1);
    const duvtest::TraceRecord* pEmpty = trace.find("empty index file ");
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->data.substr(0, live(".did").size()), live(".did"));
}

TEST_F(DuvDocMapFilesTest, OpenFilesRefusesDamagedRecords) {
    // From one byte up to 47 the record is incomplete. Unlike the empty file, this raises an
    // error.
    duvtest::writeBytes(live(".did"), Bytes(20, 'x'));
    {
        Pair pair(m_identity);
        uint8_t fExists = 1;
        const DuvClException e = raised([&] { pair.openFiles(fExists); });
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Docmap_corrupted);
        EXPECT_TRUE(endsWith(e.getContext(), "File read failed: " + live(".did"))) << e.getContext();
    }
    // Both records agree on 128, so only the pair's own setting decides: 256 is refused with the
    // index file named, 128 opens the map.
    duvtest::writeBytes(live(".did"), dataRecord(1, 1, 128));
    duvtest::writeBytes(live(".dii"), indexRecord(1, 1, 128));
    {
        Pair pair(m_identity);
        uint8_t fExists = 1;
        const DuvClException e = raised([&] { pair.openFiles(fExists); });
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Docmap_corrupted);
        EXPECT_EQ(std::string(e.getContext()),
                  "Indexed information is in conflict with configuration file settings\nFile name: " +
                      live(".dii") + "\nOption: MaxDocumentIDLength");
    }
    Pair pair(m_identity, 128);
    uint8_t fExists = 0;
    pair.openFiles(fExists);
    EXPECT_EQ(fExists, 1);
    EXPECT_EQ(pair.getIndexCtlRecord().tyNumberDocs, 1u);
}

TEST_F(DuvDocMapFilesTest, WorkingDirectoryRefusedWhileWorkFilesAreOpen) {
    Pair pair(m_identity);
    pair.openWorkFiles();
    const DuvClException e = raised([&] { pair.setWorkingDirectory("/elsewhere"); });
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Operation_not_supported);
    EXPECT_STREQ(e.getContext(), "");
    EXPECT_EQ(pair.dataWorkName(), work(".xid"));
    // A document count above 0 is needed here, or writeControlRecords would leave the files open
    // and the next change of directory would be refused too.
    pair.index().tyNumberDocs = 1;
    pair.writeControlRecords(-1);
    pair.setWorkingDirectory("/elsewhere");
    EXPECT_EQ(pair.dataWorkName(), "/elsewhere/ix.xid");
    EXPECT_EQ(pair.indexWorkName(), "/elsewhere/ix.xii");
    const std::string tooLong = "/" + std::string(300, 'd');
    EXPECT_EQ(raised([&] { pair.setWorkingDirectory(tooLong.c_str()); }).getReasonCode(),
              DuvEnReasonCode_Invalid_argument);
    // The path that was too long must leave the names as they were.
    EXPECT_EQ(pair.dataWorkName(), "/elsewhere/ix.xid");
}

TEST_F(DuvDocMapFilesTest, DestructorMeetingAFailingCloseDoesNotThrow) {
    duvtest::FileFaults faults;
    {
        Pair pair(m_identity);
        pair.openWorkFiles();
        // Set only after the opens, so that just the destructor meets the error. An exception
        // leaving a destructor would end the program. The equal counts show that each file is
        // still closed once.
        faults.closeErrno = EIO;
    }
    EXPECT_EQ(faults.opens, faults.closes);
}

}  // namespace
