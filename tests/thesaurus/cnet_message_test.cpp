// The status record's rules and hvkCNETgetMessage as libtvxcnt20.so exports
// it: the message table by code page and return code, file-name shortening,
// the dictionary name check and the engine-error takeover.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cnet_status.h"
#include "hvkcnetapi.h"

namespace {

using GetMessageFn = int32_t (*)(uint32_t, const HvkCNETStatus*, char*);

class Messages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lib = dlopen(TVXCNT20_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, lib) << dlerror();
        fn = reinterpret_cast<GetMessageFn>(dlsym(lib, "hvkCNETgetMessage"));
        ASSERT_NE(nullptr, fn);
    }
    static std::string text(uint32_t cp, const HvkCNETStatus& st) {
        char buf[HVK_CNET_MESSAGE_MAX];
        memset(buf, 'x', sizeof buf);
        fn(cp, &st, buf);
        EXPECT_LT(strnlen(buf, sizeof buf), sizeof buf);
        return buf;
    }
    static HvkCNETStatus status(int32_t rc, int32_t ec, uint32_t line = 0, const char* f1 = "",
                                const char* f2 = "") {
        HvkCNETStatus st;
        cnet_ClearStatus(&st);
        st.retcode = rc;
        st.errcode = ec;
        st.errline = line;
        strcpy(st.errfname1, f1);
        strcpy(st.errfname2, f2);
        return st;
    }
    static void* lib;
    static GetMessageFn fn;
};
void* Messages::lib = nullptr;
GetMessageFn Messages::fn = nullptr;

TEST_F(Messages, TextByCodePageAndReturnCode) {
    const struct {
        uint32_t cp;
        HvkCNETStatus st;
        const char* want;
    } cases[] = {
        {0, status(0, 0), "Codepage parameter cannot be interpreted."},
        {38, status(531, 807), "Codepage parameter cannot be interpreted."},
        {5, status(0, 0), ""},
        {261, status(531, 807), "hvkC531E: Error: Locked.  Try again.  errcode = 807"},
        {5, status(501, 4850), "hvkC501E: Error: Unexpected error.  errcode = 4850"},
        {5, status(502, 4100), "hvkC502E: Error: The length of filename or directory name is out of range."},
        {5, status(504, 4102),
         "hvkC504E: Error: Reserved parameters and reserved fields must be specified as described.  "
         "errcode=4102"},
        {5, status(513, 365, 0, "/d/t.wdf"), "hvkC513E: Error: /d/t.wdf Seek errorr.  errcode = 365"},
        {5, status(514, 7, 0, "/d/t.wdv"), "hvkC514E: Error: /d/t.wdv ftell error.  errcode = 7"},
        {5, status(516, 4360, 0, "/d/t.w1f", "/d/t.wdf"),
         "hvkC516E: Error: Rename error.  From: /d/t.w1f  To: /d/t.wdf  errcode = 4360"},
        {5, status(519, 365), "hvkC519E: Error: Unexpected end of file."},
        {5, status(540, 0, 0, "/o/dump.txt"), "hvkC540E: Error: Output file /o/dump.txt exists."},
        {5, status(541, 4304), "hvkC541E: Error: Dictionary file integrity has been lost.  errcode = 4304"},
        {5, status(543, 820), "hvkC543E: Error: Dictionary does not exist."},
        {5, status(567, 1, 3), "hvkC567E: Error: Input file error.  REASON: Empty definition."},
        {5, status(567, 8, 12), "hvkC567E: Error: Input file error.  REASON: line 12: Too long word."},
        {5, status(567, 10, 4),
         "hvkC567E: Error: Input file error.  REASON: line 4: Strength is out of range."},
        {5, status(567, 11, 12), "Error has occurred. (retcode, errcode) = (567, 11)"},
        {5, status(567, 0, 12), "Error has occurred. (retcode, errcode) = (567, 0)"},
        {5, status(505, 9), "Error has occurred. (retcode, errcode) = (505, 9)"},
        {5, status(-1, -2), "Error has occurred. (retcode, errcode) = (4294967295, 4294967294)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, text(c.cp, c.st)) << c.st.retcode << "/" << c.st.errcode;
}

TEST_F(Messages, EngineCodesAreWordedByTheEngine) {
    HvkStatus es{};
    es.retcode = 510;
    es.errcode = 3;
    strcpy(es.errfname1, "/d/t.idx");
    char engine[HVK_MESSAGE_MAX];
    HVKgetMessage(5, &es, engine, nullptr);
    ASSERT_NE('\0', engine[0]);
    EXPECT_EQ(engine, text(5, status(10510, 10003, 0, "/d/t.idx")));
    HVKgetMessage(1, &es, engine, nullptr);
    EXPECT_EQ(engine, text(257, status(10510, 10003, 0, "/d/t.idx")));
}

TEST_F(Messages, LongestTextsFitTheBuffer) {
    const std::string a(511, 'a'), b(511, 'b');
    const std::string got = text(5, status(516, 4360, 0, a.c_str(), b.c_str()));
    EXPECT_EQ("hvkC516E: Error: Rename error.  From: " + a + "  To: " + b + "  errcode = 4360", got);
    // A record without terminators is read within its fields.
    HvkCNETStatus raw = status(510, 1);
    memset(raw.errfname1, 'z', sizeof raw.errfname1);
    EXPECT_EQ(17u + 511 + 25, text(5, raw).size());
}

TEST(StatusRules, LongFileNamesKeepTheirTail) {
    const std::string slashed = "/" + std::string(300, 'a') + "/" + std::string(298, 'b');
    const std::string lastSlash = std::string(599, 'a') + "/";
    const struct {
        std::string name;
        std::string want;
    } cases[] = {
        {std::string(511, 'n'), std::string(511, 'n')},
        {std::string(512, 'n'), "..." + std::string(507, 'n')},
        {slashed, "..." + slashed.substr(301)},
        {std::string(600, 'a'), "..." + std::string(507, 'a')},
        {lastSlash, "..." + lastSlash.substr(600 - 507)},
    };
    for (const auto& c : cases) {
        char field[HVK_CNET_FNAME_FIELD];
        cnet_RecordFileName(field, c.name.c_str());
        EXPECT_EQ(c.want, field) << c.name.size();
    }
}

TEST(StatusRules, FirstFailureStays) {
    HvkCNETStatus st;
    cnet_ClearStatus(&st);
    cnet_FailFile(&st, 510, 4357, "/d/a.wdf");
    cnet_FailFile(&st, 517, 4358, "/d/b.wdf");
    HvkStatus es{};
    es.retcode = 3;
    cnet_CopyEngineStatus(&es, &st);
    EXPECT_EQ(510, st.retcode);
    EXPECT_EQ(4357, st.errcode);
    EXPECT_STREQ("/d/a.wdf", st.errfname1);
}

TEST(StatusRules, EngineFailureTakenOverPlus10000) {
    HvkCNETStatus st;
    cnet_ClearStatus(&st);
    HvkStatus es{};
    cnet_CopyEngineStatus(&es, &st);
    EXPECT_EQ(0, st.retcode);
    es.retcode = 35;
    es.errcode = 2556;
    strcpy(es.errfname1, "one");
    strcpy(es.errfname2, "two");
    cnet_CopyEngineStatus(&es, &st);
    EXPECT_EQ(10035, st.retcode);
    EXPECT_EQ(12556, st.errcode);
    EXPECT_STREQ("one", st.errfname1);
    EXPECT_STREQ("two", st.errfname2);
}

TEST(StatusRules, DictionaryNamesAndDirectories) {
    const std::string n2047(2047, 'n'), n2048(2048, 'n');
    const std::string d2047 = "/" + std::string(2046, 'd'), d2048 = "/" + std::string(2047, 'd');
    const std::string d2000 = "/" + std::string(1999, 'd'), n100(100, 'n');
    const struct {
        const char* name;
        std::string dir;
        int want;
    } cases[] = {
        {"thes", "/d", 1},
        {"...", "/d", 1},
        {"", "/d", 0},
        {"thes", "", 0},
        {"a/b", "/d", 0},
        {"a\\b", "/d", 0},
        {"a\tb", "/d", 0},
        {"a\nb", "/d", 0},
        {".", "/d", 0},
        {"..", "/d", 0},
        {n2047.c_str(), "/", 1},
        {n2048.c_str(), "/", 0},
        {"t", d2047, 1},
        {"t", d2048, 0},
        {n100.c_str(), d2000, 0},
        {"thes", "/a\t/b", 1},
        {"thes", "/a\t", 1},
        {"thes", "\t/b", 0},
        {"thes", "/a\t" + d2048, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, cnet_CheckDictionaryNames(c.name, c.dir.c_str())) << c.name << " in " << c.dir;
    EXPECT_EQ(0, cnet_CheckDictionaryNames(nullptr, "/d"));
    EXPECT_EQ(0, cnet_CheckDictionaryNames("thes", nullptr));
}

TEST(StatusRules, ReservedAreas) {
    uint8_t area[14] = {};
    EXPECT_EQ(nullptr, cnet_FirstNonZero(area, sizeof area));
    area[13] = 7;
    EXPECT_EQ(area + 13, cnet_FirstNonZero(area, sizeof area));
}

}  // namespace
