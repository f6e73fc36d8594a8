// Message files: inserts, conversion, truncation, unknown numbers; SQL code
// and SQLSTATE texts; the message compiler.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Fetches one text from tvxadm.mo for the tests below. Each length is -1, so an insert runs to its
// NUL, and the inserts not given stay null. The list may hold at most HOST_MSG_INSERTS entries, as
// the copy loop has no bound of its own. The buffer starts filled with 0x7f, so the end of the
// text has to come from the call and not from a cleared buffer. rc receives the plain return
// value.
std::string message(int32_t number, std::vector<const char*> inserts, int32_t target, int32_t* rc = nullptr,
                    uint32_t size = 2048) {
    const char* ins[HOST_MSG_INSERTS] = {};
    int32_t lens[HOST_MSG_INSERTS];
    for (int i = 0; i < HOST_MSG_INSERTS; ++i) lens[i] = -1;
    for (size_t i = 0; i < inserts.size(); ++i) ins[i] = inserts[i];
    std::string buf(size, '\x7f');
    int32_t r = hostGetMessage("tvxadm.mo", number, ins, lens, buf.data(), size, target);
    if (rc) *rc = r;
    return std::string(buf.c_str());
}
}  // namespace

TEST(HostMessage, InsertsFillThePlaceholdersInOrder) {
    int32_t rc = 0;
    std::string t = message(244, {"sqlfxsys()", "-1", "-1013"}, HOST_MSG_NO_CONVERSION, &rc);
    EXPECT_EQ(t,
              "TVX0244E The host database call \"sqlfxsys()\" failed with return code -1 and SQLCODE -1013.");
    // On success the return value is the length in bytes without the closing NUL.
    EXPECT_EQ(rc, static_cast<int32_t>(t.size()));
    // A missing insert is empty; insert lengths cut the text.
    const char* ins[HOST_MSG_INSERTS] = {"XDQINSTANCEXYZ"};
    // The length 11 cuts the 14 characters of XDQINSTANCEXYZ to XDQINSTANCE.
    int32_t lens[HOST_MSG_INSERTS] = {11};
    char buf[256];
    ASSERT_GT(hostGetMessage("tvxadm.mo", 139, ins, lens, buf, sizeof buf, HOST_MSG_NO_CONVERSION), 0);
    EXPECT_STREQ(buf, "TVX0139E The environment variable \"XDQINSTANCE\" is not set.");
    EXPECT_EQ(message(244, {}, HOST_MSG_NO_CONVERSION),
              "TVX0244E The host database call \"\" failed with return code  and SQLCODE .");
}

TEST(HostMessage, ConvertingFormDeliversTheTargetCodePage) {
    std::string utf8 = message(139, {"N\xC3\xA4me"}, HOST_MSG_NO_CONVERSION);
    std::string latin1 = message(139, {"N\xC3\xA4me"}, 819);
    EXPECT_NE(utf8.find("N\xC3\xA4me"), std::string::npos);
    EXPECT_NE(latin1.find("N\xE4me"), std::string::npos);
    // The umlaut takes two bytes in UTF-8 (C3 A4) and one in code page 819 (E4); the rest is the
    // same in both, hence exactly one byte less.
    EXPECT_EQ(latin1.size() + 1, utf8.size());
    // The process's code page (1208 by XDQCODEPAGE) leaves UTF-8 as it is.
    auto old = hosttest::getEnv("XDQCODEPAGE");
    // putEnv goes through hostEnvPut for a variable hostGetEnv knows, and otherwise resets the
    // instance name so that the services see the change. The old value, or its absence, is put
    // back below for the tests that follow.
    hosttest::putEnv("XDQCODEPAGE", std::string("1208"));
    EXPECT_EQ(message(139, {"N\xC3\xA4me"}, HOST_MSG_PROCESS_CODEPAGE), utf8);
    hosttest::putEnv("XDQCODEPAGE", old);
}

TEST(HostMessage, TruncationAndUnknownNumbers) {
    int32_t rc = 0;
    // Nine bytes leave room for eight characters and the NUL, which is just the message id.
    std::string t = message(103, {}, HOST_MSG_NO_CONVERSION, &rc, 9);
    EXPECT_EQ(rc, HOST_RC_MSG_TRUNCATED);
    EXPECT_EQ(t, "TVX0103E");

    std::string a = message(11111, {}, HOST_MSG_NO_CONVERSION, &rc);
    EXPECT_EQ(rc, HOST_RC_MSG_NOT_FOUND);
    std::string b = message(99999, {}, HOST_MSG_NO_CONVERSION);
    // Two unknown numbers begin alike, while 904, which has a text, begins differently.
    EXPECT_EQ(a.compare(0, 10, b, 0, 10), 0);
    EXPECT_EQ(a.rfind(HOST_MSG_NOT_FOUND_PREFIX, 0), 0u);
    EXPECT_NE(message(904, {}, HOST_MSG_NO_CONVERSION).compare(0, 10, a, 0, 10), 0);

    // Without the file the return code is another one, but the buffer still receives a printable
    // text. Null insert and length arrays are accepted.
    char buf[128];
    EXPECT_EQ(hostGetMessage("nosuch.mo", 103, nullptr, nullptr, buf, sizeof buf, HOST_MSG_NO_CONVERSION),
              HOST_RC_MSG_NO_FILE);
    EXPECT_EQ(std::string(buf).rfind(HOST_MSG_NOT_FOUND_PREFIX, 0), 0u);
}

TEST(HostMessage, EveryCataloguedNumberHasAText) {
    // The numbers the product raises are all in the file; spot checks of
    // each range (product errors, events, tools, migration).
    for (int32_t n :
         {1, 2, 3, 15, 103, 105, 134, 139, 152, 189, 190, 218, 220, 236, 240, 244, 305, 801, 903, 905, 938}) {
        int32_t rc = 0;
        std::string t = message(n, {"a", "b", "c"}, HOST_MSG_NO_CONVERSION, &rc);
        EXPECT_GT(rc, 0) << n;
        // Four digits with leading zeros, so number 1 must begin with TVX0001.
        char id[16];
        std::snprintf(id, sizeof id, "TVX%04d", n);
        EXPECT_EQ(t.rfind(id, 0), 0u) << n << ": " << t;
    }
}

TEST(HostMessage, SqlCodeAndSqlstateTexts) {
    HostSqlca ca;
    hostSqlcaInit(&ca);
    // The code -204 appears as SQL0204N, the token fills the insert and the SQLSTATE closes the
    // text. At 69 characters it fits the width of 80, so no line break is expected.
    hostSqlcaSet(&ca, -204, "42704", "XDQEXT.TTEXTINDEXES", nullptr, nullptr);
    char buf[1024];
    int32_t n = hostGetErrorMessage(buf, sizeof buf, 80, "xdqsql.mo", &ca);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf), "SQL0204N  \"XDQEXT.TTEXTINDEXES\" is an undefined name.  SQLSTATE=42704");
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(buf)));

    hostSqlcaSet(&ca, -601, "42710", "A.B", "TABLE", nullptr);
    ASSERT_GT(hostGetErrorMessage(buf, sizeof buf, 40, "xdqsql.mo", &ca), 0);
    std::string t = buf;
    // Walks the lines of the wrapped text; the last one may lack a newline and then ends at the
    // end of the text. No line may exceed the width of 40, and the quoted token must not be
    // broken.
    for (size_t start = 0, nl; start < t.size(); start = nl + 1) {
        nl = t.find('\n', start);
        if (nl == std::string::npos) nl = t.size();
        EXPECT_LE(nl - start, 40u);
    }
    EXPECT_NE(t.find("\"A.B\""), std::string::npos);

    // A code without a text gives no positive length.
    hostSqlcaSet(&ca, -77777, "58004", nullptr, nullptr, nullptr);
    EXPECT_LE(hostGetErrorMessage(buf, sizeof buf, 80, "xdqsql.mo", &ca), 0);

    // Success is 0 here, not a length as with hostGetErrorMessage.
    ASSERT_EQ(hostGetSqlstateMessage(buf, sizeof buf, 80, "42704"), 0);
    EXPECT_STREQ(buf, "SQLSTATE 42704: An undefined object or constraint name was detected.");
    ASSERT_EQ(hostGetSqlstateMessage(buf, sizeof buf, 80, "42Z99"), 0);  // by class
    EXPECT_STREQ(buf, "SQLSTATE 42Z99: Syntax error or access rule violation.");
    // Neither the state nor its class ZZ has a text, so there is nothing to fall back on.
    EXPECT_NE(hostGetSqlstateMessage(buf, sizeof buf, 80, "ZZ999"), 0);
}

TEST(HostMessage, CompilerRefusesBadSources) {
    hosttest::TempInstance inst;
    // In turn: a good source, a number used twice, a line without a number, and an unknown escape,
    // which reaches the file as a single backslash and q.
    struct Case {
        const char* source;
        uint32_t exitCode;
    } cases[] = {
        {"1 one\n2 two\n", 0}, {"1 one\n1 again\n", 1}, {"x no number\n", 1}, {"1 bad \\q escape\n", 1}};
    for (const auto& c : cases) {
        std::string src = inst.dir() + "/m.msg", out = inst.dir() + "/m.mo";
        hosttest::writeFile(src, c.source);
        // The paths are not quoted, so this relies on a scratch folder without blanks in its name.
        std::string args = src + " " + out;
        HostProcessParam p{HOST_INTERFACE_VERSION, reinterpret_cast<uint64_t>(TVX_TEST_MSGC),
                           reinterpret_cast<uint64_t>(args.c_str()), HOST_PROCESS_ARGS_LINE,
                           HOST_PROCESS_WAIT};
        HostProcess proc;
        HostProcessStatus st{};
        uint32_t pid = 0;
        ASSERT_EQ(proc.create(&p, &pid, &st), 0);
        EXPECT_EQ(st.exitCode, c.exitCode) << c.source;
        if (c.exitCode == 0) {
            char buf[64];
            // The compiled file is read back by its path; 3 is the length of "two".
            EXPECT_EQ(
                hostGetMessage(out.c_str(), 2, nullptr, nullptr, buf, sizeof buf, HOST_MSG_NO_CONVERSION), 3);
            EXPECT_STREQ(buf, "two");
        }
    }
}
