// The compiler's main flow with a fake engine in place of the register
// call: what it hands the engine, how the engine's status becomes one
// message, and the exit status of a run.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_trace.h"
#include "tests/host/host_test_util.h"
#include "tests/services/thesc/thesc_entry.h"
#include "tests/support/scratch_dir.h"
#include "tvxconui.h"
#include "tvxthesc.h"

namespace {

// What the fake engine was given, and the status it answers with.
struct FakeEngine {
    int calls = 0;
    std::string name, dir, path;
    HvkCNETRegistParams params{};
    HvkCNETCodePage page{};
    HvkCNETOptions options{};
    bool reservedNull = false;
    HvkCNETStatus answer{};
};
// The callback signature has no argument for a caller's own context, so the record has to be a
// global that the fake and the tests share.
FakeEngine fake;

void fakeRegist(const char* name, const char* dir, const HvkCNETRegistParams* params,
                const HvkCNETCodePage* cp, const HvkCNETOptions* opt, void* rsv, HvkCNETStatus* status) {
    ++fake.calls;
    fake.name = name;
    fake.dir = dir;
    fake.params = *params;
    // The copied params still hold the caller's pointer, which may not outlive the run. The path
    // is therefore kept as a string of its own while the pointer is valid.
    fake.path = params->path;
    fake.page = *cp;
    fake.options = *opt;
    fake.reservedNull = rsv == nullptr;
    *status = fake.answer;
}

struct Outcome {
    int exitStatus;
    std::string output;
};

class Compiler : public ::testing::Test {
protected:
    void SetUp() override {
        // The global outlives each test, so calls and answers of the previous one must be cleared.
        // A fresh answer is all zero, which the compiler takes as success.
        fake = FakeEngine{};
        // The file has to exist even though the engine is a fake, because the compiler refuses a
        // definition file it cannot find before it calls the engine.
        std::ofstream(defFile) << ":WORDS:RELATED\ncar\nwagon\n";
    }
    // Runs the compiler inside the test process with fakeRegist as its engine. words is taken by
    // value, so the pointers in argv stay valid until the call has returned.
    Outcome run(std::vector<std::string> words) {
        std::vector<const char*> argv{"xdqextth"};
        for (const std::string& w : words) argv.push_back(w.c_str());
        testing::internal::CaptureStdout();
        const int status = tvxThesaurusCompile(static_cast<int>(argv.size()), argv.data(), fakeRegist);
        return {status, testing::internal::GetCapturedStdout()};
    }
    // Returns the number and severity letter of each message, such as 0832I. After the first match
    // a message must follow a newline, so TVX inside a later text is not counted; the offset is
    // then 4 instead of 3 to step over that newline.
    static std::vector<std::string> codes(const std::string& output) {
        std::vector<std::string> c;
        for (size_t at = output.find("TVX"); at != std::string::npos; at = output.find("\nTVX", at + 1))
            c.push_back(output.substr(output[at] == '\n' ? at + 4 : at + 3, 5));
        return c;
    }
    // Must be declared before defFile, whose initializer uses it: members are initialized in the
    // order of their declaration.
    tvxtest::ScratchDir scratch{"tvxthesc"};
    std::string defFile = scratch.file("thes.def");
};

TEST_F(Compiler, HandsTheEngineZeroFilledRecords) {
    const Outcome r = run({"-ccsid", "1252", "-f", defFile});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(codes(r.output), (std::vector<std::string>{"0832I", "0001I"})) << r.output;
    ASSERT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.name, "thes");
    EXPECT_EQ(fake.dir, scratch.path() + "/");
    EXPECT_EQ(fake.path, defFile);
    HvkCNETRegistParams params = fake.params;
    EXPECT_EQ(params.kind, 2);
    // The two fields that are meant to be set are cleared in this copy, so the byte comparison
    // below fails if anything else in the record is not zero.
    params.kind = 0;
    params.path = nullptr;
    const HvkCNETRegistParams zeroParams{};
    EXPECT_EQ(std::memcmp(&params, &zeroParams, sizeof params), 0);
    EXPECT_EQ(fake.page.codePage, 8);
    for (uint8_t b : fake.page.rsv) EXPECT_EQ(b, 0);
    EXPECT_EQ(fake.options.flags, 1);
    for (uint8_t b : fake.options.rsv) EXPECT_EQ(b, 0);
    EXPECT_TRUE(fake.reservedNull);
}

TEST_F(Compiler, OptionsAndTargetDirectory) {
    const struct {
        std::vector<std::string> extra;
        uint16_t flags;
        // An empty string stands for the default, the definition file's own directory with its
        // slash. Other directories must reach the engine as typed: /out gets no slash added and
        // out/ keeps its own.
        std::string dir;
        // -quiet wins over -v, taking the flags back from 7 to 1 as well as removing the messages.
        // -t wins over -targetDirectory unless it has no value, and the shortened -targetDir is
        // not recognized, so the default directory is used.
        std::vector<std::string> codes;
    } cases[] = {
        {{"-v"}, 7, "", {"0832I", "0831I", "0001I"}},
        {{"-v", "-quiet"}, 1, "", {}},
        {{"-quiet"}, 1, "", {}},
        {{"-t", "/out", "-targetDirectory", "/other"}, 1, "/out", {"0832I", "0001I"}},
        {{"-targetDirectory", "/other", "-t"}, 1, "/other", {"0832I", "0001I"}},
        {{"-t", "out/"}, 1, "out/", {"0832I", "0001I"}},
        {{"-targetDir", "/x"}, 1, "", {"0832I", "0001I"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"-f", defFile, "-ccsid", "850"};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        fake = FakeEngine{};
        const Outcome r = run(words);
        const std::string what = ::testing::PrintToString(c.extra);
        EXPECT_EQ(r.exitStatus, 0) << what;
        EXPECT_EQ(fake.options.flags, c.flags) << what;
        EXPECT_EQ(fake.dir, c.dir.empty() ? scratch.path() + "/" : c.dir) << what;
        EXPECT_EQ(codes(r.output), c.codes) << what << r.output;
        // codes finds nothing in text that holds no TVX either, so a quiet run is also checked for
        // printing nothing at all.
        if (c.codes.empty()) {
            EXPECT_EQ(r.output, "") << what;
        }
    }
    fake = FakeEngine{};
    // 259 characters are the longest target accepted. With 260 the run ends with message 844
    // before the engine is called, and its exit status is 844 & 0xFF = 76.
    const Outcome tooLong = run({"-f", defFile, "-ccsid", "850", "-t", std::string(260, 'd')});
    EXPECT_EQ(tooLong.exitStatus, 844 & 0xFF);
    EXPECT_EQ(fake.calls, 0);
    EXPECT_NE(tooLong.output.find(std::string(260, 'd')), std::string::npos);
    fake = FakeEngine{};
    EXPECT_EQ(run({"-f", defFile, "-ccsid", "850", "-t", std::string(259, 'd')}).exitStatus, 0);
    EXPECT_EQ(fake.dir, std::string(259, 'd'));
}

TEST_F(Compiler, VerboseShowsTheCompilationBeforeTheEngineRuns) {
    // Return code 510 is reported as message 112, which fits in one byte and so is the exit status
    // unchanged.
    fake.answer.retcode = 510;
    std::strcpy(fake.answer.errfname1, "/x/thes.wdf");
    const Outcome r = run({"-f", defFile, "-ccsid", "1208", "-v"});
    EXPECT_EQ(r.exitStatus, 112);
    EXPECT_EQ(codes(r.output), (std::vector<std::string>{"0832I", "0831I", "0112E"})) << r.output;
    EXPECT_NE(r.output.find("\"thes\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1208"), std::string::npos) << r.output;
    // The early print ends with its own newline; the error follows alone.
    EXPECT_NE(r.output.find(".\nTVX0112E"), std::string::npos) << r.output;

    // The fake still answers 510 here, since it is reset in SetUp and not by run. Quiet drops the
    // two informational messages but must let the error through.
    const Outcome quiet = run({"-f", defFile, "-ccsid", "1208", "-quiet"});
    EXPECT_EQ(codes(quiet.output), (std::vector<std::string>{"0112E"})) << quiet.output;
}

TEST(CodePage, TheCcsidTable) {
    // Several CCSIDs can share one page number, as 949, 970 and 1363 share 3, so the mapping
    // cannot be reversed.
    const std::pair<int32_t, int> table[] = {
        {932, 1},   {942, 1},   {943, 1},   {5039, 1}, {954, 35},  {950, 2},   {949, 3},
        {970, 3},   {1363, 3},  {1381, 9},  {1383, 9}, {1386, 9},  {850, 5},   {819, 7},
        {1208, 34}, {1250, 16}, {1251, 17}, {1252, 8}, {1253, 18}, {1254, 19}, {1255, 20},
        {1256, 21}, {1257, 22}, {1258, 23}, {874, 24},
    };
    for (const auto& [ccsid, page] : table) {
        TvxError error;
        uint8_t cp = 0;
        EXPECT_EQ(getDictionaryCodePage(ccsid, cp, error), 0u) << ccsid;
        EXPECT_EQ(cp, page) << ccsid;
    }
    // 1249 and 1259 sit just outside the run 1250 to 1258, so a range check that is one too wide
    // would be caught.
    for (int32_t ccsid : {1200, 0, 1249, 1259, 437, INT32_MAX}) {
        TvxError error;
        // 99 is not a page in the table above. Finding it again shows that a refused CCSID leaves
        // the output alone.
        uint8_t cp = 99;
        EXPECT_EQ(getDictionaryCodePage(ccsid, cp, error), 1u);
        EXPECT_EQ(cp, 99);
        EXPECT_EQ(entryOf(error), "145/1 " + std::to_string(ccsid));
        EXPECT_EQ(error.currentEntry().functionId, tvxThescProbe(1004));
    }
}

TEST(RegistError, EveryReturnCodeToItsMessage) {
    const struct {
        // errcode matters for 567 alone: 1 to 10 choose the message, and other values give 864/29.
        // A return code without a message of its own gives 864/30 with the code as insert, printed
        // unsigned, so -1 appears as 4294967295.
        int32_t retcode, errcode;
        std::string entry;
    } cases[] = {
        {510, 0, "112/1 f1"},     {513, 0, "112/1 f1"},       {514, 0, "112/1 f1"},
        {10003, 0, "112/1 f1"},   {10006, 0, "112/1 f1"},     {10007, 0, "112/1 f1"},
        {511, 0, "111/2 f1"},     {10004, 0, "111/2 f1"},     {512, 0, "227/3 f1"},
        {10005, 0, "227/3 f1"},   {515, 0, "225/4 f1"},       {10008, 0, "225/4 f1"},
        {516, 0, "224/5 f1 f2"},  {10009, 0, "224/5 f1 f2"},  {517, 0, "223/6 f1"},
        {10010, 0, "223/6 f1"},   {520, 0, "105/7"},          {10011, 0, "105/7"},
        {530, 0, "849/9 f1"},     {531, 0, "849/9 f1"},       {540, 0, "850/11 f1"},
        {541, 0, "851/12 f1"},    {542, 0, "852/13 f1"},      {10023, 0, "852/13 f1"},
        {543, 0, "847/14 f1"},    {544, 0, "853/15 f1"},      {551, 0, "855/17 f1"},
        {10140, 0, "865/19 f1"},  {10141, 0, "866/20 f1"},    {567, 1, "856/21 f1"},
        {567, 2, "857/22 f1 42"}, {567, 3, "858/23 f1 42"},   {567, 4, "858/23 f1 42"},
        {567, 5, "858/23 f1 42"}, {567, 6, "859/24 f1 42"},   {567, 7, "860/25 f1 42"},
        {567, 8, "861/26 f1 42"}, {567, 9, "862/27 f1 42"},   {567, 10, "863/28 f1 42"},
        {567, 11, "864/29 567"},  {567, 0, "864/29 567"},     {501, 0, "864/30 501"},
        {552, 0, "864/30 552"},   {10000, 0, "864/30 10000"}, {-1, 0, "864/30 4294967295"},
    };
    for (const auto& c : cases) {
        HvkCNETStatus status{};
        status.retcode = c.retcode;
        status.errcode = c.errcode;
        // A line number that stands out shows which messages carry it: errcodes 2 to 10 do, while
        // errcode 1 names the file alone.
        status.errline = 42;
        std::strcpy(status.errfname1, "f1");
        // The second name differs from the first so that a mix-up shows; among these rows just 516
        // and 10009 insert both.
        std::strcpy(status.errfname2, "f2");
        TvxError error;
        setRegistError(status, error);
        EXPECT_EQ(entryOf(error), c.entry) << c.retcode << "," << c.errcode;
        // Index 0 means that the status became a single entry, with nothing stacked on top.
        EXPECT_EQ(error.ivErrorInfo.current, 0) << c.retcode;
        EXPECT_EQ(error.currentEntry().functionId, tvxThescProbe(1006));
    }
    // A file name that fills its field is read no further.
    HvkCNETStatus full{};
    full.retcode = 511;
    // memset leaves no terminating zero in either name, so the length must come from the field
    // size. Reading on from the first name into the second would bring the letter m into the
    // insert.
    std::memset(full.errfname1, 'n', sizeof full.errfname1);
    std::memset(full.errfname2, 'm', sizeof full.errfname2);
    TvxError error;
    setRegistError(full, error);
    EXPECT_EQ(entryOf(error), "111/2 " + std::string(512, 'n'));
    HvkCNETStatus lastLine{};
    lastLine.retcode = 567;
    lastLine.errcode = 9;
    // The largest line number must print unsigned and not as -1. The three spaces expected below
    // are entryOf's two separators with the blank name between them.
    lastLine.errline = UINT32_MAX;
    TvxError atLast;
    setRegistError(lastLine, atLast);
    EXPECT_EQ(entryOf(atLast), "862/27   4294967295");  // an empty file name is stored as a blank
}

TEST(RegistError, UnknownCodesTraceTheStatus) {
    ::setenv("XDQ_INSTALL", TVX_TEST_INSTALL, 1);
    hosttest::TempInstance instance;
    ASSERT_EQ(hostTraceSetMask(0x20000), 0);
    char path[1024] = {0};
    hostTraceFilePath(path, sizeof path);
    HvkCNETStatus status{};
    // 599 has no message of its own, so it takes the 864/30 path, the one whose status is looked
    // for in the trace.
    status.retcode = 599;
    status.errcode = 4711;
    status.errline = 3;
    std::strcpy(status.errfname1, "first.wdf");
    std::strcpy(status.errfname2, "second.wdf");
    TvxError error;
    setRegistError(status, error);
    // Tracing is switched off before the file is read, and so that tests running later in this
    // process are not traced.
    hostTraceSetMask(0);
    EXPECT_EQ(entryOf(error), "864/30 599");
    std::ifstream in(path);
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The integers are dumped in memory order, low byte first: 599 is 0x257 and shows as 57020000,
    // and 4711 is 0x1267 and shows as 67120000.
    EXPECT_NE(trace.find("DATA  0x1B0003EF point=1 #1 len=4 hex=57020000"), std::string::npos) << trace;
    EXPECT_NE(trace.find("#2 len=4 hex=67120000"), std::string::npos) << trace;
    EXPECT_NE(trace.find("point=2 #1 len=4 hex=03000000"), std::string::npos) << trace;
    EXPECT_NE(trace.find("first.wdf"), std::string::npos) << trace;
    EXPECT_NE(trace.find("second.wdf"), std::string::npos) << trace;
}

TEST(ExitStatus, LowByteOfTheMessageNumber) {
    // 841 - 768 leaves 73. For 768 and 256 the low byte is 0, which would read as success, so 255
    // takes its place.
    const std::pair<int32_t, int> cases[] = {{841, 73},  {847, 79},  {112, 112},
                                             {145, 145}, {768, 255}, {256, 255}};
    for (const auto& [message, status] : cases) {
        TvxError error;
        TvxErrorSetTvxError(message, tvxThescProbe(1003), 1, &error.ivErrorInfo);
        EXPECT_EQ(tvxThescExitStatus(error), status) << message;
    }
    TvxError info;
    // The low byte of 832 is 64, yet the status must be 0: an informational message does not make
    // a run fail.
    TvxErrorSetTvxInformational(832, tvxThescProbe(1003), 1, &info.ivErrorInfo);
    EXPECT_EQ(tvxThescExitStatus(info), 0);
    EXPECT_EQ(tvxThescExitStatus(TvxError()), 0);
}

}  // namespace
