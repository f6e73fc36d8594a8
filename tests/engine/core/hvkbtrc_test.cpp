/*
 * API calls are written to a binary trace file while a switch file exists, and the tests compare
 * those records byte for byte. They run in a scratch directory with a fixed process number and
 * clock, so the file name and record heads do not vary between runs. Some records are held against
 * golden files, others are walked field by field with a running offset. The hex dump used for
 * readable output is tested on its own at the end.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/core/hvkbtrc.h"
#include "engine/core/hvkpath.h"
#include "engine/core/hvkseam.h"
#include "engine/core/hvkstatus.h"
#include "tests/engine/fs_fixture.h"
#include "win/win_kernel.h"

namespace {

// The number appears in hex in the trace file's name, which traceFile relies on.
uint32_t fakePid() { return 0xabcd; }
time_t fakeTime() { return 0x5F5E1000; }

// Runs in the scratch directory as the current directory: the switch file,
// the tuning file and the trace file all live in the engine's default place.
class BtrcTest : public ScratchDir {
protected:
    // The old directory is saved before the change, since the engine's default place is relative
    // to the current one. A null configuration directory selects that default.
    void SetUp() override {
        ScratchDir::SetUp();
        ASSERT_NE(nullptr, getcwd(m_oldCwd, sizeof m_oldCwd));
        ASSERT_EQ(0, chdir(dir.c_str()));
        hvk_SetConfigDir(nullptr);
        winSetProcessIdSource(fakePid);
        hvk_SetClock(fakeTime);
    }
    void TearDown() override {
        winSetProcessIdSource(nullptr);
        hvk_SetClock(nullptr);
        // Leaves the scratch directory before the base class tears it down.
        ASSERT_EQ(0, chdir(m_oldCwd));
        ScratchDir::TearDown();
    }
    const std::string traceFile() const { return path("HVKbtrc00abcd000000"); }
    static HvkStatus sample() {
        HvkStatus st;
        hvk_StatusSet(&st, 9, 3101, "a", "b", 0);
        st.system_errno = 13;
        st.retrieve_status = 1;
        return st;
    }
    // The golden file, with the given address fields of the actual bytes
    // taken over (addresses differ from run to run).
    void expectGolden(const std::string& golden, const std::string& actual,
                      std::initializer_list<size_t> addrs, const std::vector<const void*>& values) {
        std::string want = slurp(std::string(TVX_FIXTURES) + "/engine/btrc/" + golden);
        ASSERT_EQ(want.size(), actual.size()) << golden;
        size_t i = 0;
        // The offsets and values run in parallel, so each offset needs its value. An address is
        // first checked against the expected pointer and then copied into the golden bytes; the
        // equal sizes asserted above keep the offsets within both strings.
        for (size_t off : addrs) {
            const void* v = values[i++];
            EXPECT_EQ(0, memcmp(actual.data() + off, &v, 8)) << golden << " address at " << off;
            want.replace(off, 8, actual.substr(off, 8));
        }
        EXPECT_TRUE(want == actual) << golden;
    }
    char m_oldCwd[4096];
};

TEST_F(BtrcTest, SwitchedOffWithoutTheSwitchFile) {
    HvkStatus st = sample();
    EXPECT_EQ('N', hvk_BtrcEnabled());
    hvk_BtrcStatus(nullptr, 1, &st);
    hvk_BtrcMoveIndex('M', "i", "d", "t", &st);
    EXPECT_FALSE(exists(traceFile()));
}

TEST_F(BtrcTest, RecordBytesMatchTheGoldenFiles) {
    // An empty file is enough: its presence is the switch.
    spit(path("HVKbtrc"), "");
    EXPECT_EQ('Y', hvk_BtrcEnabled());
    HvkStatus st = sample();

    hvk_BtrcMoveIndex('M', "idx", "/d", "new", &st);
    std::string first = slurp(traceFile());
    expectGolden("move.bin", first, {37}, {&st});

    // Records append; each carries its own head.
    hvk_BtrcStatus(nullptr, 7, &st);
    std::string both = slurp(traceFile());
    // A fatal check, because the next line cuts the second record out at the end of the first.
    // Offset 31 counts from that record's own start.
    ASSERT_GT(both.size(), first.size());
    expectGolden("status.bin", both.substr(first.size()), {31}, {&st});

    struct stat sb;
    ASSERT_EQ(0, stat(traceFile().c_str(), &sb));
    // The trace holds document text and parameters, so its owner alone may read it.
    EXPECT_EQ(0600u, sb.st_mode & 0777);
}

TEST_F(BtrcTest, CreateRecordCarriesParametersStopFileAndTuningFile) {
    spit(path("HVKbtrc"), "");
    // Both files are found through the current directory, and their contents become part of the
    // record.
    spit(path("HVKSYS"), "16\n");
    spit(path("stop.txt"), "stop\nword\n");
    HvkStopWordList list{};
    list.pszStopWordList = "stop.txt";
    HvkCreateParm parm{};
    parm.index_type = 2;
    parm.codepage = 5;
    parm.index_purpose = 1;
    parm.vvglength = 0x01020304;
    parm.word_rule = 1;
    parm.aux_length = 3;
    parm.block_threshold = -1;
    parm.block_size = 0x0102;
    parm.special_alpha_num = 2;
    parm.special_alpha_list[0] = '-';
    parm.special_alpha_list[1] = '_';
    parm.stop_word_list_num = 1;
    parm.paStopWordList = &list;
    void* handle = nullptr;
    int32_t currmax = 5;
    HvkStatus st = sample();
    hvk_BtrcCreateIndexInit(&handle, "ix", "/out", nullptr, 'N', 'B', &parm, nullptr, &currmax, &st);
    // The record holds the address of the handle variable, not the null pointer stored in it.
    void** cwpp = &handle;
    expectGolden("create_init.bin", slurp(traceFile()), {19, 43, 67, 145}, {cwpp, &parm, &list, &st});
}

TEST_F(BtrcTest, MissingFilesAreRecordedWithSizeZero) {
    spit(path("HVKbtrc"), "");
    HvkStopWordList list{};
    list.pszStopWordList = "nosuch.stw";
    HvkCreateParm parm{};
    parm.stop_word_list_num = 1;
    parm.paStopWordList = &list;
    HvkSysParm sysp{};
    sysp.poolsize = 0x11223344;
    sysp.displaylog = 'N';
    HvkStatus st{};
    hvk_BtrcCreateIndexInit(nullptr, "ix", "o", "w", 'N', 'B', &parm, &sysp, nullptr, &st);
    std::string rec = slurp(traceFile());
    // After the create parameters: the stop file's name and size 0.
    size_t parmAt = 17 + 2 + 8 + 6 + (3 + 2 + 2) + 1 + 1 + 8;
    std::string stopPart = rec.substr(parmAt + 48, 4 + 11 + 4);
    // The name's length of 11 includes its zero byte. A file that cannot be found is recorded as
    // size 0 with no contents, and the record goes on.
    EXPECT_EQ(std::string("\0\0\0\x0b", 4) + std::string("nosuch.stw\0", 11) + std::string(4, '\0'),
              stopPart);
    // Then the system parameters (big-endian pool size) and a tuning file of size 0.
    size_t sysAt = parmAt + 48 + 19 + 8;
    EXPECT_EQ(std::string("\x11\x22\x33\x44", 4), rec.substr(sysAt, 4));
    EXPECT_EQ('N', rec[sysAt + 12]);
    EXPECT_EQ(std::string(4, '\0'), rec.substr(sysAt + 48, 4));
    // Two 0xEE bytes end each record, so this also shows that the missing files did not cut it
    // short.
    EXPECT_EQ("\xee\xee", rec.substr(rec.size() - 2));
}

TEST_F(BtrcTest, DocumentRecordWithBoundariesAndItems) {
    spit(path("HVKbtrc"), "");
    const char text[] = "hello world";
    int16_t nos[2] = {3, 32};
    // Pointers are recorded as offsets from the start of the text: text + 5 becomes 5, and text +
    // 11, one past the end, becomes 11.
    const char* ptrs[2] = {text + 5, text + 11};
    HvkFieldBoundary fb{};
    fb.fld_number = 2;
    fb.fld_start_ptr = text + 6;
    fb.fld_end_ptr = text + 11;
    HvkBoundaryInfo bi{};
    bi.delimiter_num = 2;
    bi.delimiter_NO = nos;
    bi.boundary_ptr = ptrs;
    bi.fld_boundary_num = 1;
    bi.fld_boundary = &fb;
    HvkDocInfo di{};
    di.usDocType = 2;
    int32_t startpos = 4;
    hvk_BtrcCreateIndexOneDoc(nullptr, text, 11, 77, &startpos, &bi, &di, nullptr);
    std::string rec = slurp(traceFile());
    size_t p = 17 + 2 + 8;
    EXPECT_EQ(std::string("\0\0\0\x4d\0\0\0\x0b", 8), rec.substr(p, 8));
    EXPECT_EQ("hello world", rec.substr(p + 8, 11));
    p += 8 + 11;
    EXPECT_EQ(std::string("\0\0\0\x04", 4), rec.substr(p, 4));
    p += 4 + 8;  // beip address
    // The lengths are explicit because the expected bytes contain zeros. Each delimiter takes 2
    // bytes of number and 4 of offset; the field takes 2 for its number and 4 each for start and
    // end, 6 and 11.
    std::string fields = std::string("\0\0\0\x02", 4) + '\0' + std::string("\0\x03\0\0\0\x05", 6) +
                         std::string("\0\x20\0\0\0\x0b", 6) + std::string("\0\0\0\x01", 4) +
                         std::string("\0\x02\0\0\0\x06\0\0\0\x0b", 10);
    EXPECT_EQ(fields, rec.substr(p, fields.size()));
    p += fields.size() + 8;
    EXPECT_EQ(std::string("\0\x02", 2), rec.substr(p, 2));  // usDocType big-endian
    p += 32;
    // A null pointer leaves just its 8 zero bytes, with no contents behind it.
    EXPECT_EQ(std::string(8, '\0'), rec.substr(p, 8));  // null status: no status record
    EXPECT_EQ("\xee\xee", rec.substr(p + 8));

    ::unlink(traceFile().c_str());
    // The trace file was removed just above, so the item record starts at byte 0 again.
    HvkItemValue items[2] = {};
    items[0].item_number = 0x0102;
    items[0].item_type = 'C';
    items[0].char_ptr = "abc";
    items[0].char_len = 3;
    items[1].item_number = 5;
    items[1].item_type = 'N';
    items[1].num_value = 1.0;  // 3F F0 00 .. big-endian
    hvk_BtrcCreateItemIndexOneDoc(nullptr, 9, 2, items, nullptr, nullptr);
    rec = slurp(traceFile());
    p = 17 + 2 + 8 + 8 + 8;
    EXPECT_EQ(std::string("\x01\x02", 2), rec.substr(p, 2));
    EXPECT_EQ('C', rec[p + 2]);
    EXPECT_EQ(std::string("\0\x03", 2), rec.substr(p + 32, 2));
    EXPECT_EQ("abc", rec.substr(p + 80, 3));
    // An item takes 80 bytes, and a character item is followed by its text: 80 + 3 = 83 leads to
    // the second item.
    p += 83;
    EXPECT_EQ(std::string("\0\x05", 2), rec.substr(p, 2));
    EXPECT_EQ(std::string("\x3f\xf0\0\0\0\0\0\0", 8), rec.substr(p + 56, 8));
    // The numeric item has no text behind it, so what remains is its 80 bytes, two null addresses
    // and the 2 end bytes.
    EXPECT_EQ(static_cast<size_t>(p + 80 + 8 + 8 + 2), rec.size());
}

TEST_F(BtrcTest, RemovingTheSwitchStopsTheTrace) {
    spit(path("HVKbtrc"), "");
    hvk_BtrcStatus(nullptr, 0, nullptr);
    size_t one = slurp(traceFile()).size();
    ::unlink(path("HVKbtrc").c_str());
    // The switch file is looked for on each call, so removing it stops the trace at once within
    // the same process.
    hvk_BtrcStatus(nullptr, 0, nullptr);
    EXPECT_EQ(one, slurp(traceFile()).size());
}

// These calls stay out of the trace even while the switch file is there.
TEST_F(BtrcTest, LifeCallsWriteNoRecord) {
    spit(path("HVKbtrc"), "");
    HvkStatus st{};
    HVKinit(&st);
    HVKtermThread(&st);
    EXPECT_FALSE(exists(traceFile()));
}

TEST(HvkHexDump, LinesOf81Characters) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    ASSERT_NE(nullptr, out);
    const char data[] = "ABCDEFGHIJKLMNOP\x01\xff";
    // 18 bytes fill one line of 16 and start a second; the array's own zero byte is left out.
    hvk_HexDump(out, "label", data, 18);
    // The stream must be closed before buf and len are read, since that is what brings them up to
    // date. The buffer then belongs to the caller and is freed below.
    fclose(out);
    std::string s(buf, len);
    free(buf);
    ASSERT_EQ(162u, s.size());
    EXPECT_EQ("label      00000000 : 41424344 45464748 494A4B4C 4D4E4F50  |ABCDEFGHIJKLMNOP|   \n",
              s.substr(0, 81));
    EXPECT_EQ("label      00000010 : 01FF", s.substr(81, 26));
    // Bytes without a printable form show as dots, and a short last line is padded to 16 columns
    // to keep its length of 81.
    EXPECT_NE(std::string::npos, s.find("|..              |"));
}

}  // namespace
