/*
 * Exercises tracing from the packing of single texts up to the formatted output of a whole file.
 * An entry goes into a ring buffer, which hands its bytes to an overflow handler; that handler
 * appends them to the trace file, and the file entry and formatter read them back. Settings come
 * from variables named after the upper-case key and are taken when an environment is built, so
 * tests set them first. The process-wide instance and the variables are shared state, which the
 * fixture resets around its tests. Handmade records give the reading side bytes that a normal
 * writer would not produce.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "zol_error.h"
#include "zol_memmgr.h"
#include "zol_strep.h"
#include "zol_trace.h"
#include "zol_trace_format.h"

namespace {

using Entry = ZolClTraceEntry;

// A variable missing from this list would leak from one test into the next, so a new one has to be
// added here. TMP is not covered, which is why the test that sets it also unsets it.
const char* const kVars[] = {"ACTIVE",  "DETAIL",  "AUTOSAVE", "AUTOFLUSH", "AUTOCLEAR", "COMPRESS",
                             "COMPSET", "BUFSIZE", "FILE",     "FORMAT",    "VERBOSE"};

// A private directory, the trace variables of the key "tst" and "tvx"
// cleared, and no process instance left behind.
class Trace : public ::testing::Test {
protected:
    // The variables are cleared first so that settings from the calling shell have no influence.
    // If the directory cannot be made, the assertion keeps the test body from running.
    void SetUp() override {
        clearVars();
        ASSERT_TRUE(m_scratch.made());
        m_dir = m_scratch.path();
        m_file = m_scratch.file("t.trc");
    }
    // This runs before the members are destroyed, so the scratch directory still exists while the
    // instance is deleted.
    void TearDown() override {
        ZolClTraceInstance::deleteInstance();
        clearVars();
    }
    static void clearVars() {
        for (const char* key : {"TST", "TVX"})
            for (const char* v : kVars) unsetenv((std::string(key) + "_TRACE_" + v).c_str());
    }
    static void set(const char* name, const char* value) { setenv(name, value, 1); }
    std::string content() const { return tvxtest::readFile(m_file); }
    // The stream truncates the old content and is closed at the end of the statement, so a reader
    // opened next sees exactly these bytes.
    void writeFile(const std::string& bytes) const { std::ofstream(m_file, std::ios::binary) << bytes; }

    tvxtest::ScratchDir m_scratch{"zoltrc"};
    std::string m_dir, m_file;
};

// An uncompressed record with fixed process 7, time stamp 5, thread 9.
std::string record(int type, int detail, int comp, const std::string& msg, const std::string& org,
                   const std::string& data, uint32_t dataLength = UINT32_MAX) {
    // The default stands for the real size. Another value lets the header promise more data than
    // follows, which the corrupt-file test uses.
    if (dataLength == UINT32_MAX) dataLength = static_cast<uint32_t>(data.size());
    std::string r(20, '\0');
    // The low five bits hold the type and the top two the detail, so type 8 with detail 1 gives
    // 0x48. Bit 0x20 stays clear, which marks the texts as uncompressed.
    r[0] = static_cast<char>((type & 0x1F) | (detail << 6));
    r[1] = static_cast<char>(comp);
    r[2] = static_cast<char>(msg.size());
    r[3] = static_cast<char>(org.size());
    // Numbers are stored low byte first, independent of the byte order of the machine.
    auto w32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) r[at + i] = static_cast<char>(v >> (8 * i));
    };
    w32(4, 5);
    w32(8, 7);
    w32(12, 9);
    w32(16, dataLength);
    return r + msg + org + data;
}

std::string le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
}

// 400 characters are enough for the longest text used here, 339 letters plus the NUL. The returned
// length must not count that NUL.
std::string expand(const unsigned char* p, size_t n) {
    char out[400];
    const size_t k = Entry::deCompressCString(out, p, n);
    EXPECT_EQ(k, strlen(out));
    return out;
}

}  // namespace

// A letter takes six bits, so "ABCDE" needs 30 and rounds up to 4 bytes. A digit costs more: "a1"
// needs 3 bytes where two six-bit codes would fit in 2.
TEST(TraceCompression, SizesAndRoundTrips) {
    struct Case {
        std::string text;
        size_t bytes;
    } cases[] = {
        {"ABCDE", 4}, {"a1", 3}, {"", 0}, {"\xff", 2}, {"Hello, World: (x<y>)_~&*", 18}, {"/usr/lib.9", 12},
    };
    for (const auto& c : cases) {
        unsigned char buf[300] = {};
        const size_t n = Entry::compressCString(buf, c.text.c_str(), 255);
        EXPECT_EQ(n, c.bytes) << c.text;
        EXPECT_EQ(expand(buf, n), c.text) << c.text;
    }
}

TEST(TraceCompression, LongTextStopsAtTheLimitWithoutTouchingBeyond) {
    // 338 letters take 2028 bits, which is 254 bytes. The digit's longer code no longer fits below
    // 255 and is left out whole, not in part.
    std::string text(338, 'x');
    text += '7';
    unsigned char buf[256];
    // The pattern would show a stray write, and it also proves that old bits are replaced and not
    // merely combined with the new ones.
    memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(Entry::compressCString(buf, text.c_str(), 255), 254u);
    EXPECT_EQ(expand(buf, 254), std::string(338, 'x'));

    // 340 letters: the loop stops after 339 (2034 bits) in 255 bytes, and
    // the byte after the limit is never written.
    memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(Entry::compressCString(buf, std::string(400, 'q').c_str(), 255), 255u);
    EXPECT_EQ(buf[255], 0xAA);
    EXPECT_EQ(expand(buf, 255), std::string(339, 'q'));
}

TEST(TraceCompression, BitPacking) {
    // Bits are filled from the top of each byte: 101010 followed by 111111 gives 10101011 1111,
    // thus 0xAB and 0xF0. The second value crosses the byte border, so reading it back joins parts
    // of two bytes.
    unsigned char b[3] = {};
    Entry::compressWriteBits(b, 0, 0x2A, 6);  // 101010
    Entry::compressWriteBits(b, 6, 0x3F, 6);  // 111111
    EXPECT_EQ(b[0], 0xAB);
    EXPECT_EQ(b[1], 0xF0);
    EXPECT_EQ(Entry::deCompressReadBits(b, 6, 6), 0x3F);
    EXPECT_EQ(Entry::deCompressReadBits(b, 0, 6), 0x2A);
}

TEST_F(Trace, EntryTypesLengthsAndTexts) {
    ZolClTraceEnvironment env("tst", nullptr, true);
    ASSERT_TRUE(env.isComplete());
    // Without compression the length bytes checked below are plain text lengths.
    env.getSettings()->enableCompression(false);
    const size_t cap = env.getBufferSize();
    EXPECT_EQ(cap, 65535u - sizeof(ZolStTraceBufferHeader));

    // A null data pointer overrides both the requested type and the length 99. Of the component
    // 0x1203 only the low byte, 3, reaches the record.
    Entry nul(env, ZOL_TRACE_DETAIL_MED, 0x1203, ZOL_TRACE_DATA, "o", "m", nullptr, 99);
    EXPECT_EQ(nul.getType(), ZOL_TRACE_DATA_NULL);
    EXPECT_EQ(nul.getSizeOfDumpData(), 0u);
    EXPECT_EQ(nul.getDetail(), ZOL_TRACE_DETAIL_MED);
    EXPECT_EQ(nul.getRecord()[1], 0x03);

    // Ten bytes more than the buffer can take, so the data is cut to its capacity and the type
    // tells the reader about it.
    std::vector<char> big(cap + 10);
    Entry clipped(env, ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_DATA, "o", "m", big.data(), big.size());
    EXPECT_EQ(clipped.getType(), ZOL_TRACE_DATA_CLIPPED);
    EXPECT_EQ(clipped.getSizeOfDumpData(), cap);

    const std::string longText(300, 'L');
    // Each text length has one byte in the header, hence the cut at 255. The record length is 20 +
    // 255 + 255 and leaves out the two data bytes.
    Entry cut(env, ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_CSTRING, longText.c_str(), longText.c_str(), "ab", 2);
    EXPECT_EQ(cut.getRecord()[2], 255);
    EXPECT_EQ(cut.getRecord()[3], 255);
    EXPECT_EQ(cut.getRecordLength(), 20u + 510u);
    EXPECT_EQ(cut.getRecord()[0] & 0x20, 0);
}

namespace {
// Turns each hand-over into one string, so the number of calls and the bytes per call can be
// checked. A static function serves as the callback and finds its object through pvUserData; the
// second part is joined on because a wrapped record arrives in two pieces.
struct Pieces {
    std::vector<std::string> calls;
    static void handler(ZolStTraceOverflow* st) {
        auto* self = static_cast<Pieces*>(st->pvUserData);
        std::string s(static_cast<const char*>(st->pvFirst), st->ulFirstLength);
        if (st->ulSecondLength) s.append(static_cast<const char*>(st->pvSecond), st->ulSecondLength);
        self->calls.push_back(s);
    }
};
}  // namespace

TEST_F(Trace, RingHandsOverWholeRecords) {
    ZolClTraceEnvironment env("tst", nullptr, true);
    env.getSettings()->enableCompression(false);
    ZolClResourceKeySemaphore key("tst", "ring");
    // The buffer's header occupies the front of the block, which leaves 100 bytes for records. The
    // alignment is for that header.
    alignas(8) unsigned char block[sizeof(ZolStTraceBufferHeader) + 100] = {};
    ZolClTraceBufferManager buf(key, block, sizeof block);
    const ZolStTraceBufferHeader* h = buf.getHeader();
    ASSERT_EQ(h->ullCapacity, 100u);

    // Without a handler a flush moves nothing.
    Entry e30(env, ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_DATA, "", "", "0123456789", 10);  // 30 bytes
    buf.write(e30);
    buf.flush();
    EXPECT_EQ(h->pRead, h->pFirst);
    EXPECT_EQ(h->pWrite, h->pFirst + 30);

    Pieces pieces;
    buf.setOverflowHandler(&Pieces::handler, &pieces);
    buf.write(e30);
    buf.flush();
    ASSERT_EQ(pieces.calls.size(), 1u);
    // Both 30-byte records arrive, including the one that the flush without a handler had left in
    // the ring.
    EXPECT_EQ(pieces.calls[0].size(), 60u);

    // 60 + 40 fill the room exactly: handed over, back at the first byte.
    const std::string d20(20, 'd');
    Entry e40(env, ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_DATA, "", "", d20.data(), 20);
    buf.write(e40);
    ASSERT_EQ(pieces.calls.size(), 2u);
    // Reaching the end of the ring triggers the hand-over without a flush. The first 60 bytes were
    // already passed on, so only the 40 new ones are pending.
    EXPECT_EQ(pieces.calls[1].size(), 40u);
    EXPECT_EQ(h->pWrite, h->pFirst);

    // A record that wraps is handed over whole, in one call.
    buf.write(e40);
    buf.write(e40);  // 80 of 100
    buf.write(e40);  // wraps: pending 80 first, then the record alone
    ASSERT_EQ(pieces.calls.size(), 4u);
    EXPECT_EQ(pieces.calls[2].size(), 80u);
    // At 80 of 100 bytes the 20-byte header still fits at the end and the 20 data bytes continue
    // at the front. The handler must join both parts to get the record back.
    EXPECT_EQ(pieces.calls[3], std::string(reinterpret_cast<const char*>(e40.getRecord()), 20) + d20);

    // Larger than the ring: straight through, header and data together.
    const std::string d90(90, 'z');
    Entry e110(env, ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_DATA, "", "", d90.data(), 90);
    buf.write(e110);
    ASSERT_EQ(pieces.calls.size(), 5u);
    EXPECT_EQ(pieces.calls[4].size(), 110u);

    // Nothing pending: a flush hands over nothing; then the next record alone.
    buf.flush();
    // The handler is called even though nothing is pending, so it has to cope with a length of
    // zero.
    ASSERT_EQ(pieces.calls.size(), 6u);
    EXPECT_EQ(pieces.calls[5], "");
    buf.write(e30);
    buf.flush();
    ASSERT_EQ(pieces.calls.size(), 7u);
    EXPECT_EQ(pieces.calls[6].size(), 30u);
}

TEST_F(Trace, SettingsFromEnvironment) {
    struct {
        // The variable counts units of 1024 bytes: 64 gives 65536. 1 is raised to the minimum of
        // 4096, 100000 is cut to 16 MiB, and a text without a number ends at the minimum too. The
        // unset default is 65535, one below 64 units.
        const char* bufsize;
        uint32_t bytes;
    } sizes[] = {{nullptr, 65535}, {"1", 4096}, {"64", 65536}, {"100000", 16777216}, {"abc", 4096}};
    for (const auto& c : sizes) {
        if (c.bufsize)
            set("TST_TRACE_BUFSIZE", c.bufsize);
        else
            unsetenv("TST_TRACE_BUFSIZE");
        ZolClTraceEnvironment env("tst", nullptr, true);
        EXPECT_EQ(env.getTotalBufferSize(), c.bytes) << (c.bufsize ? c.bufsize : "unset");
    }
    unsetenv("TST_TRACE_BUFSIZE");

    struct {
        // Names are accepted in either case, but a digit is not a name, so "2" gives 0 and not
        // MED.
        const char* text;
        int32_t detail;
    } details[] = {{"medium", 2}, {"MEDIUM", 2}, {"2", 0}, {"high", 3}, {"low", 1}};
    for (const auto& c : details) {
        set("TST_TRACE_DETAIL", c.text);
        ZolClTraceEnvironment env("tst", nullptr, true);
        EXPECT_EQ(env.getSettings()->getFilter().getDetail(), c.detail) << c.text;
    }

    set("TST_TRACE_COMPRESS", "OFF");
    set("TST_TRACE_AUTOFLUSH", "yes");
    set("TST_TRACE_COMPSET", "1.3,7");
    set("TST_TRACE_FORMAT", "%m");
    ZolClTraceEnvironment env("tst", nullptr, true);
    const ZolClTraceSettings& s = *env.getSettings();
    // Compression is expected on even though COMPRESS was set to OFF. Autosave is on without
    // having been set, and autoclear is off.
    EXPECT_TRUE(s.isCompression());
    EXPECT_TRUE(s.isAutosave());
    EXPECT_TRUE(s.isAutoflush());
    EXPECT_FALSE(s.isAutoclear());
    EXPECT_FALSE(env.isActive());
    EXPECT_STREQ(env.getFormatString(), "%m");
    const ZolClTraceFilter& f = s.getFilter();
    // "1.3,7" means the range 1 to 3 and the single 7. Component 0 is not in the set and matches
    // all the same.
    for (uint16_t id : {0, 1, 2, 3, 7}) EXPECT_TRUE(f.matchesCompId(id)) << id;
    for (uint16_t id : {4, 6, 8, 255}) EXPECT_FALSE(f.matchesCompId(id)) << id;

    // The default file is per user, in the temporary directory.
    unsetenv("TST_TRACE_FILE");
    unsetenv("TST_TRACE_FORMAT");
    set("TMP", m_dir.c_str());
    ZolClTraceEnvironment dflt("tst", nullptr, true);
    EXPECT_EQ(std::string(dflt.getFilename().getAsCString()),
              m_dir + "/tsttrace_" + std::to_string(getuid()) + ".trc");
    EXPECT_STREQ(dflt.getFormatString(), "%f%n   P: %p, T: %s, D: %l, C: %c%n   Data: %m (%x: %d%n)");
    unsetenv("TMP");
}

TEST(TraceFilter, ComponentSetsAndDetails) {
    ZolClTraceFilter f;
    f.disableAllComponentIds();
    // Parts apply from left to right: the star enables every component, then the minus takes 5 out
    // again.
    f.enableComponentIds("*,-5");
    EXPECT_TRUE(f.matchesCompId(4));
    EXPECT_FALSE(f.matchesCompId(5));
    EXPECT_TRUE(f.usesCompIdFilter());
    f.disableAllComponentIds();
    // Taking 5 out of an empty set enables nothing, so 6 stays blocked, while 0 passes even now.
    f.enableComponentIds("-5");
    EXPECT_FALSE(f.matchesCompId(6));
    EXPECT_TRUE(f.matchesCompId(0));
    f.enableComponentIds("300");  // cut to 255: nothing from 300 up to 255
    EXPECT_FALSE(f.matchesCompId(255));
    // The upper end is cut to 255, so this enables 250 to 255.
    f.enableComponentIds("250.300");
    EXPECT_TRUE(f.matchesCompId(255));

    // Digits are read up to the first other character, giving 42. The "x" below holds no number
    // and leaves the thread filter open.
    f.setProcessId("42abc");
    EXPECT_TRUE(f.matchesProcessId(42));
    EXPECT_FALSE(f.matchesProcessId(41));
    f.setThreadId("x");
    EXPECT_TRUE(f.matchesThreadId(1234));
    EXPECT_STREQ(ZolClTraceFilter::getDetailAsCString(ZOL_TRACE_DETAIL_HIGH), "HIGH");
    EXPECT_EQ(ZolClTraceFilter::getDetailAsCString(static_cast<ZolEnTraceDetail>(4)), nullptr);
}

TEST_F(Trace, InstanceLifecycleAndFilters) {
    ZolClTraceInstance* p = zolTraceCreateInstance("tvx", nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(zolTraceIsEnabled());
    // A second call returns the existing instance and disregards the new key.
    EXPECT_EQ(ZolClTraceInstance::createInstance("other", "x"), p);
    // Enabling has no effect until the instance is active, hence the second enable() after
    // activate().
    p->enable();
    EXPECT_FALSE(zolTraceIsEnabled());  // not active
    p->activate();
    p->enable();
    EXPECT_TRUE(zolTraceIsEnabled());
    EXPECT_EQ(ZolClTraceInstance_getInstance(), p);
    p->disable();
    EXPECT_FALSE(zolTraceIsEnabled());
    p->enable();
    EXPECT_TRUE(p->isEnabled());

    // Records what reaches the user callback. Types 1 and 2 are function entry and exit, whose
    // four data bytes are the nesting level; other types are noted as -1. The level is copied with
    // memcpy because the pointer need not be aligned.
    struct Seen {
        std::vector<std::pair<int, int32_t>> records;  // detail, nesting or -1
        static void cb(void* u, ZolEnTraceDetail d, uint16_t, ZolEnTraceDataType t, const char*, const char*,
                       const void* data, size_t n) {
            int32_t v = -1;
            if ((t == 1 || t == 2) && n == 4) memcpy(&v, data, 4);
            static_cast<Seen*>(u)->records.push_back({d, v});
        }
    } seen;
    p->registerUserCallback(&Seen::cb, &seen);
    EXPECT_FALSE(p->usesZolBackEnd());
    // No data is passed for function entries and exits; the trace supplies the nesting level
    // itself.
    zolTraceDump(ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_FUNCTION_ENTRY, "f", "ignored", nullptr, 0);
    zolTraceDump(ZOL_TRACE_DETAIL_HIGH, 1, ZOL_TRACE_FUNCTION_ENTRY, "g", nullptr, nullptr, 0);
    zolTraceDump(ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_FUNCTION_EXIT, "g", nullptr, nullptr, 0);
    zolTraceDump(ZOL_TRACE_DETAIL_HIGH, 9, ZOL_TRACE_CSTRING, "g", "s", "x", 1);  // callback sees all
    ASSERT_EQ(seen.records.size(), 4u);
    EXPECT_EQ(seen.records[0], std::make_pair(0, 1));  // LOW entries travel as OFF
    EXPECT_EQ(seen.records[1], std::make_pair(3, 2));
    // The exit reports the level after leaving, so it goes from 2 back to 1.
    EXPECT_EQ(seen.records[2], std::make_pair(0, 1));
    EXPECT_EQ(seen.records[3], std::make_pair(3, -1));
}

TEST_F(Trace, EndToEndThroughEnvironmentVariables) {
    set("TVX_TRACE_ACTIVE", "on");
    set("TVX_TRACE_FILE", m_file.c_str());
    set("TVX_TRACE_DETAIL", "MED");
    writeFile("stale");
    set("TVX_TRACE_AUTOCLEAR", "1");
    ZolClTraceInstance* p = ZolClTraceInstance::createInstance("tvx", nullptr);
    ASSERT_TRUE(zolTraceIsEnabled());
    EXPECT_FALSE(std::filesystem::exists(m_file));  // autoclear

    const int32_t i32 = -42;
    zolTraceDump(ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_FUNCTION_ENTRY, "hvkhcall.cpp:10", nullptr, nullptr, 0);
    zolTraceDump(ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_CSTRING, "hvkhcall.cpp:11", "idxname", "IX1", 3);
    // HIGH lies above the MED limit from the environment, so this record must not reach the file.
    zolTraceDump(ZOL_TRACE_DETAIL_HIGH, 1, ZOL_TRACE_CSTRING, "hvkhcall.cpp:12", "dropped", "no", 2);
    zolTraceDump(ZOL_TRACE_DETAIL_MED, 2, ZOL_TRACE_I32, "hvkhcall.cpp:13", "rc", &i32, 4);
    zolTraceDump(ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_FUNCTION_EXIT, "hvkhcall.cpp:14", nullptr, nullptr, 0);
    // Records wait in the ring until it is handed over, so the file has to be brought up to date
    // before it is examined.
    zolTraceFlush();

    struct stat st {};
    // lstat looks at the name itself and not at a link's target. The file must be accessible to
    // its owner alone.
    ASSERT_EQ(lstat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ZolClTraceFormatter fmt(*p->getEnvironment(), nullptr);
    std::ostringstream out;
    fmt.format(out);
    // Five dumps were made, and the filtered one was dropped before writing.
    EXPECT_EQ(fmt.iv_ullEntryCount, 4u);
    const std::string pid = std::to_string(getpid());
    std::string text = out.str();
    // Time stamps vary: blank them out.
    for (size_t at = 0; (at = text.find(", T: ", at)) != std::string::npos;) {
        const size_t end = text.find(',', at + 5);
        text.replace(at + 5, end - at - 5, "#");
        // Moves past the label just handled; otherwise the search would find it again without end.
        at += 5;
    }
    // Function entries and exits show OFF because they are recorded with detail 0 although LOW was
    // passed.
    const std::string head = "   P: " + pid + ", T: #, D: ";
    EXPECT_EQ(text, "hvkhcall.cpp:10\n" + head + "OFF, C: 1\n   Data:  (FE: \n)" + "hvkhcall.cpp:11\n" +
                        head + "LOW, C: 1\n   Data: idxname (cpsz: \"IX1\"\n)" + "hvkhcall.cpp:13\n" + head +
                        "MED, C: 2\n   Data: rc (i32: -42\n)" + "hvkhcall.cpp:14\n" + head +
                        "OFF, C: 1\n   Data:  (FX: \n)");
    // Compression is on by default, and a rate strictly between 0 and 1 shows that it took effect
    // on these texts.
    EXPECT_GT(p->getEnvironment()->getCompressionRate(), 0.0f);
    EXPECT_LT(p->getEnvironment()->getCompressionRate(), 1.0f);
}

TEST_F(Trace, HalfBuiltEnvironmentStaysInactive) {
    set("TVX_TRACE_ACTIVE", "1");
    set("TVX_TRACE_BUFSIZE", "16384");  // 16 MiB
    // An allocator that refuses the large block.
    static ZolPfuAllocator s_prev;
    s_prev = ZolClMemoryManager::cv_pfuAllocatorCallback;
    // 16384 units of 1024 bytes are 16777216, so just requests of that size or more fail and
    // others go to the previous allocator. A lambda without captures is needed for the function
    // pointer, which is why s_prev is static.
    ZolClMemoryManager::cv_pfuAllocatorCallback = [](size_t n) -> void* {
        return n >= 16777216 ? nullptr : s_prev(n);
    };
    ZolClTraceInstance* p = ZolClTraceInstance::createInstance("tvx", nullptr);
    // Put back before the first check, since the callback is shared by the whole process.
    ZolClMemoryManager::cv_pfuAllocatorCallback = s_prev;
    EXPECT_FALSE(p->getEnvironment()->isComplete());
    EXPECT_FALSE(p->isActive());
    EXPECT_FALSE(zolTraceIsEnabled());
    // Neither call may revive an instance whose environment is incomplete.
    p->activate();
    p->enable();
    EXPECT_FALSE(zolTraceIsEnabled());
}

TEST_F(Trace, FileReaderEdges) {
    set("TST_TRACE_FILE", m_file.c_str());
    ZolClTraceEnvironment env("tst", nullptr, true);
    writeFile("");
    {
        std::ifstream in(m_file, std::ios::binary);
        ZolClTraceFileEntry e(env);
        EXPECT_FALSE(e.read(in));
        EXPECT_EQ(e.getRecordLength(), 0u);
        // After a failed read the header bytes are zero, so no leftovers can be taken for a
        // record.
        for (int i = 0; i < 20; ++i) EXPECT_EQ(e.getRecord()[i], 0);
    }
    const std::string full =
        record(8, 1, 1, "long message", "origin one", "abc") + record(3, 1, 1, "m", "o", "");
    // The third record keeps its 20-byte header but just 4 of its 9 text bytes.
    writeFile(full + record(3, 1, 1, "abcdef", "xyz", "").substr(0, 24));
    std::ifstream in(m_file, std::ios::binary);
    ZolClTraceFileEntry e(env);
    ASSERT_TRUE(e.read(in));
    EXPECT_STREQ(e.getMessage(), "long message");
    EXPECT_STREQ(e.getOrigin(), "origin one");
    // read() stops behind the texts and leaves the data to the caller, so the three bytes "abc"
    // must be skipped to reach the next header.
    in.seekg(3, std::ios::cur);
    ASSERT_TRUE(e.read(in));
    // The shorter text must not show the tail of "long message" from the record before it.
    EXPECT_STREQ(e.getMessage(), "m");
    EXPECT_EQ(e.getOriginLength(), 1u);
    EXPECT_FALSE(e.read(in));  // cut inside the texts
}

namespace {
// Formats the trace file named by the environment into a string. A null format keeps the
// environment's own, and setup runs last so that it can adjust the formatter just before use.
std::string formatFile(const ZolClTraceEnvironment& env, const char* format,
                       void (*setup)(ZolClTraceFormatter&) = nullptr) {
    ZolClTraceFormatter fmt(env, nullptr);
    if (format) fmt.setFormatString(format);
    if (setup) setup(fmt);
    std::ostringstream out;
    fmt.format(out);
    return out.str();
}

// Returns the error id of the exception, or 0 if none was thrown, in which case *where keeps its
// old value. The module text is used after the exception is gone, so it must outlive it.
uint32_t formatError(const ZolClTraceEnvironment& env, const char* format, const char** where) {
    try {
        formatFile(env, format);
    } catch (const ZolClExceptionFatal& e) {
        *where = e.getModule();
        return e.getErrorId();
    }
    return 0;
}
}  // namespace

TEST_F(Trace, FormatterLayouts) {
    set("TST_TRACE_FILE", m_file.c_str());
    ZolClTraceEnvironment env("tst", nullptr, true);

    writeFile(record(1, 0, 1, "", "fn", le32(1)));
    EXPECT_EQ(formatFile(env, nullptr), "fn\n   P: 7, T: 5, D: OFF, C: 1\n   Data:  (FE: \n)");
    // The level is stored in the record either way; the flag decides whether it is printed.
    EXPECT_EQ(formatFile(env, nullptr, [](ZolClTraceFormatter& f) { f.iv_bNesting = true; }),
              "fn\n   P: 7, T: 5, D: OFF, C: 1\n   Data:  (FE: Nesting level: 1\n)");

    // Without %d every record's data is skipped; unknown placeholders write "%".
    writeFile(record(4, 1, 1, "m1", "o", "12345") + record(15, 1, 1, "m2", "o", le32(3)));
    EXPECT_EQ(formatFile(env, "[%m %q%%\\t\\\\]"), "[m1 %%\t\\][m2 %%\t\\]");
    EXPECT_EQ(formatFile(env, "%x|%X;"), "DA (5 Bytes)|DATA (5 Bytes);i32|signed integer (32 bits);");

    // 20 data bytes: one full dump line and one of 4 bytes.
    std::string bytes20;
    for (int i = 0; i < 20; ++i) bytes20 += static_cast<char>('A' + i);
    writeFile(record(4, 1, 1, "", "o", bytes20));
    const std::string dump = formatFile(env, "%d");
    // A dump starts on a new line and has no newline at its end. The second line continues the
    // address at 16.
    EXPECT_EQ(dump, std::string("\n") + ZolClStrepHexDump(0, bytes20.data(), 16).getAsCString() + "\n" +
                        ZolClStrepHexDump(16, bytes20.data() + 16, 4).getAsCString());

    // Same origin twice: shown once without subsequent headers.
    writeFile(record(3, 1, 1, "a", "same", "") + record(3, 1, 1, "b", "same", "") +
              record(3, 1, 1, "c", "else", ""));
    EXPECT_EQ(
        formatFile(env, "<%f:%m>", [](ZolClTraceFormatter& f) { f.iv_bSubsequentFunctionHeaders = false; }),
        "<same:a><:b><else:c>");

    // Indentation follows nesting; without function headers it stays put.
    writeFile(record(1, 0, 1, "", "f", le32(1)) + record(10, 1, 1, "", "f", std::string(1, '\1')) +
              record(12, 1, 1, "", "f", "A") + record(2, 0, 1, "", "f", le32(0)));
    auto indent = [](ZolClTraceFormatter& f) { f.setDisplayIndentation(".."); };
    // The entry line is written before the level rises and the exit line before it falls, so the
    // exit is still indented. Without function headers both records print nothing at all.
    EXPECT_EQ(formatFile(env, "%d%n", indent), "\n..TRUE\n..0x41/65/'A'\n..\n");
    EXPECT_EQ(formatFile(env, "%d%n",
                         [](ZolClTraceFormatter& f) {
                             f.setDisplayIndentation("..");
                             f.iv_bFunctionHeaders = false;
                         }),
              "TRUE\n0x41/65/'A'\n");

    // Typed values and the hex line.
    const double dbl = 2.5;
    writeFile(record(20, 1, 1, "", "o", std::string(reinterpret_cast<const char*>(&dbl), 8)) +
              record(6, 1, 1, "", "o", "") +
              record(7, 1, 1, "", "o", std::string("\x10\x32\x54\x76\0\0\0\0", 8)));
    // An eight-byte pointer is stored low byte first, so 10 32 54 76 reads as 76543210, padded to
    // 16 digits. Type 6 has no data and prints the fixed null text.
    EXPECT_EQ(formatFile(env, "%d;"), "2.5;*** Illegal NULL pointer ***;0000000076543210;");
    writeFile(record(14, 1, 1, "", "o", "\x01\x02"));
    // The value is 0x0201, thus 513, while the hex line shows the bytes in the order they are
    // stored.
    EXPECT_EQ(formatFile(env, "%d", [](ZolClTraceFormatter& f) { f.iv_bHex = true; }),
              std::string("513\nHEX: ") + ZolClStrepHexDump("\x01\x02", 2).getAsCString());
}

TEST_F(Trace, FormatterFilterAndCorruptFiles) {
    set("TST_TRACE_FILE", m_file.c_str());
    ZolClTraceEnvironment env("tst", nullptr, true);
    writeFile(record(3, 3, 1, "high", "o", "") + record(3, 1, 4, "comp4", "o", "") +
              record(3, 1, 1, "kept", "o", ""));
    {
        ZolClTraceFilter filter;
        // Detail 3 of the first record is above MED and the second has component 4, so just the
        // third passes.
        filter.setDetail("MED");
        filter.disableComponentId(4);
        ZolClTraceFormatter fmt(env, &filter);
        fmt.setFormatString("%m;");
        std::ostringstream out;
        fmt.format(out);
        EXPECT_EQ(out.str(), "kept;");
        // The count covers records read from the file, including those the filter kept out of the
        // output.
        EXPECT_EQ(fmt.iv_ullEntryCount, 3u);
    }

    // A file that ends inside a header ends the output quietly.
    writeFile(record(3, 1, 1, "ok", "o", "") + std::string(7, '\0'));
    EXPECT_EQ(formatFile(env, "%m"), "ok");

    const char* where = nullptr;
    writeFile(record(22, 1, 1, "", "o", ""));
    // The type is unknown to both the type name and the data output, so each fails at its own
    // place. The expected places are literal texts and must be kept in step with the formatter.
    EXPECT_EQ(formatError(env, "%x", &where), 1000703u);
    EXPECT_STREQ(where, "zol_trace_format:149");
    EXPECT_EQ(formatError(env, "%d", &where), 1000703u);
    EXPECT_STREQ(where, "zol_trace_format:541");
    // A nesting level needs four bytes, and this record has two.
    writeFile(record(1, 0, 1, "", "o", "12"));
    EXPECT_EQ(formatError(env, "%d", &where), 1000703u);
    EXPECT_STREQ(where, "zol_trace_format:398");
    // The header promises 10 data bytes, but the file ends after 3, which has an error id of its
    // own.
    writeFile(record(4, 1, 1, "", "o", "abc", 10));
    EXPECT_EQ(formatError(env, "%d", &where), 1000702u);
    EXPECT_STREQ(where, "zol_trace_format:277");

    set("TST_TRACE_FILE", (m_dir + "/missing.trc").c_str());
    // The file name is taken when the environment is built, so a new one is needed for the changed
    // variable.
    ZolClTraceEnvironment gone("tst", nullptr, true);
    EXPECT_EQ(formatError(gone, "%m", &where), 1000701u);
    EXPECT_STREQ(where, "zol_trace_format:837");
}

TEST_F(Trace, WriterIsVerboseAndNeverFollowsLinks) {
    set("TST_TRACE_FILE", m_file.c_str());
    set("TST_TRACE_VERBOSE", "1");
    // Capturing starts before the environment is built, so anything its construction prints is
    // included.
    testing::internal::CaptureStdout();
    {
        ZolClTraceEnvironment env("tst", nullptr, false);
        ZolStTraceOverflow st = {&env, nullptr, 0, nullptr, 0};
        // An empty hand-over is still reported, with 0 bytes written.
        zolTraceSaveBuffer(&st);
        st.pvFirst = "abc";
        st.ulFirstLength = 3;
        st.pvSecond = "de";
        st.ulSecondLength = 2;
        // Both parts are written one after the other and reported as a single total of 5 bytes.
        zolTraceSaveBuffer(&st);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[ZOL: TRACE: key: tst]\n"), std::string::npos);
    EXPECT_NE(out.find("[ZOL: TRACE: bytes written: 0 file status: 0]\n"), std::string::npos);
    EXPECT_EQ(out.find("file exists with size"), std::string::npos);
    EXPECT_NE(out.find("[ZOL: TRACE: bytes written: 5 file status: 0]\n"), std::string::npos);
    EXPECT_EQ(content(), "abcde");

    // A link in place of the file is neither followed nor removed.
    const std::string target = m_dir + "/victim";
    std::ofstream(target) << "keep";
    std::filesystem::remove(m_file);
    std::filesystem::create_symlink(target, m_file);
    set("TST_TRACE_AUTOCLEAR", "1");
    unsetenv("TST_TRACE_VERBOSE");
    // Autoclear normally removes the old file, so the surviving link covers the clearing as well
    // as the writing.
    ZolClTraceEnvironment env("tst", nullptr, false);
    ZolStTraceOverflow st = {&env, "x", 1, nullptr, 0};
    zolTraceSaveBuffer(&st);
    EXPECT_TRUE(std::filesystem::is_symlink(m_file));
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST(TracePrintf, PrefixAndNewline) {
    testing::internal::CaptureStdout();
    // The call returns 0, not a character count. "v=4" is followed by a newline, whereas "x\ny",
    // which already contains one, ends without.
    EXPECT_EQ(zol_tprintf("a.cpp", 3, "v=%d", 4), 0);
    zol_tprintf("b.cpp", 5, "x\ny");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[a.cpp:3] v=4\n[b.cpp:5] x\ny");
}

TEST_F(Trace, ThreadsNeverInterleaveRecords) {
    set("TVX_TRACE_ACTIVE", "1");
    set("TVX_TRACE_FILE", m_file.c_str());
    set("TVX_TRACE_BUFSIZE", "4");  // a small ring: many hand-overs
    ZolClTraceInstance* p = ZolClTraceInstance::createInstance("tvx", nullptr);
    ASSERT_TRUE(zolTraceIsEnabled());
    constexpr int kThreads = 4, kRecords = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // The label serves as both message and data, so a record mixed from two threads would
            // show up as a mismatch when read back.
            const std::string label = "thread" + std::string(1, static_cast<char>('A' + t));
            for (int i = 0; i < kRecords; ++i) {
                zolTraceDump(ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_FUNCTION_ENTRY, "f", nullptr, nullptr, 0);
                zolTraceDump(ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_CSTRING, "f", label.c_str(), label.c_str(),
                             label.size());
                zolTraceDump(ZOL_TRACE_DETAIL_LOW, 1, ZOL_TRACE_FUNCTION_EXIT, "f", nullptr, nullptr, 0);
            }
        });
    // All threads must have finished before the flush, or their last records could miss the file.
    for (auto& th : threads) th.join();
    zolTraceFlush();

    std::ifstream in(m_file, std::ios::binary);
    ZolClTraceFileEntry e(*p->getEnvironment());
    int strings = 0, functions = 0;
    while (e.read(in)) {
        const size_t n = e.getSizeOfDumpData();
        std::string data(n, '\0');
        // Consumes the data that read() left in the stream; without it the next header would be
        // read from the middle of a record.
        in.read(data.data(), static_cast<std::streamsize>(n));
        if (e.getType() == ZOL_TRACE_CSTRING) {
            ++strings;
            EXPECT_EQ(data, e.getMessage());
        } else {
            ++functions;
            ASSERT_EQ(n, 4u);
            int32_t depth;
            memcpy(&depth, data.data(), 4);
            // Nesting is counted per thread: entries give 1, exits 0.
            EXPECT_EQ(depth, e.getType() == ZOL_TRACE_FUNCTION_ENTRY ? 1 : 0);
        }
    }
    // 4 threads times 300 rounds give 1200 text records and 2400 function records, so a lost
    // record is noticed as well as a damaged one.
    EXPECT_EQ(strings, kThreads * kRecords);
    EXPECT_EQ(functions, 2 * kThreads * kRecords);
}
