// The filter parser against the scripted fake kit (tests/fixtures/
// duv_insofakekit.c): loading, the element loop, properties with and
// without a model, the call order on every path, the input callbacks.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_dl/duv_insotest_support.h"

namespace {

std::string kitDir(const char* variant) { return std::string(DUVT_FAKEKIT) + "/" + variant; }

// Keeps a fake kit loaded while it lives, so its call log outlives the
// parser, and reads that log.
class KitLog {
public:
    // dlopen on a path that is already loaded returns the same instance, so the log read here is
    // the one the parser's calls write to. It is cleared at once, so each test starts with an
    // empty log even if the library was still loaded.
    explicit KitLog(const char* variant) {
        m_pvLibrary = dlopen((kitDir(variant) + "/libSCCDA.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(nullptr, m_pvLibrary) << dlerror();
        call<void (*)()>("fakeKitClearLog")();
    }
    ~KitLog() {
        // This gives back only this object's reference. The handle is null when dlopen failed,
        // which the constructor reports without stopping the test.
        if (m_pvLibrary != nullptr) dlclose(m_pvLibrary);
    }
    // A copy would close the same handle a second time.
    KitLog(const KitLog&) = delete;
    KitLog& operator=(const KitLog&) = delete;

    std::string text() { return call<const char* (*)()>("fakeKitLog")(); }
    void clear() { call<void (*)()>("fakeKitClearLog")(); }

private:
    template <class F>
    F call(const char* name) {
        // The lookup returns just the function pointer; the callers add the second pair of
        // brackets to call it. F must match the function's real signature, since the cast checks
        // nothing.
        return reinterpret_cast<F>(dlsym(m_pvLibrary, name));
    }
    void* m_pvLibrary;
};

// The calls up to the first element, as the fake kit logs them. The 4004 in the second option is
// the fallback format. Handle 1 belongs to the document and handle 7 to the content, so the log
// also shows that the right handle is passed on.
const char kOpenToRead[] =
    "DAOpenDocument(13,0) DASetOption(1,347078656) DASetOption(2,4004) CAOpenContent(1) "
    "CAReadFirst(7)";
// Content is closed before the document it was opened from, the reverse of the opening order.
const char kClosed[] = "CACloseContent(7) DACloseDocument(1)";

// SCCCA_TITLE has two items, so one property opens both an attribute and a field. The author
// property has no item at all, which covers a known property that the model ignores.
const char kModel[] =
    "<INSOModel>"
    "<INSOFieldDefinition name=\"title\" tag=\"SCCCA_TITLE\"/>"
    "<INSOAttributeDefinition name=\"titleattr\" type=\"STRING\" tag=\"SCCCA_TITLE\"/>"
    "<INSOFieldDefinition name=\"unknown\" exclude=\"yes\" tag=\"UNKNOWN_INSO_PROPERTY\"/>"
    "<INSOAttributeDefinition name=\"link\" type=\"NUMBER\" tag=\"SCCCA_HYPERLINK\"/>"
    "</INSOModel>";

class InsoParser : public duvtest::InsoFixture {
protected:
    // The log is cleared here, and a first run still logs DAInit. The parser is therefore loaded
    // by the first use and not by the fixture's constructor.
    InsoParser() : InsoFixture("props", kModel, kitDir("plain")), log("plain") {}

    // Replaces the held filter parser by a text parser.
    void dropParser() {
        // Asking the holder for another format makes it let go of the filter parser. A later
        // obtain then has to create a new one, with a new DAInit and new settings.
        DuvClParser* pText = nullptr;
        EXPECT_TRUE(holder.obtainParser(&info, DuvEnDocumentFormat_Text, "", &models, pText));
    }

    KitLog log;
};

TEST_F(InsoParser, ElementsWithoutAModel) {
    // Script lines feed elements to the parser: t is text, c a special character, s and e start
    // and end a property. In the first row c 9 yields only a break, while c 10, c 12 and c 13
    // yield a blank and a break. An end always yields a break, but /F only if its start opened a
    // field, so the inner end in the row with property 200 must not close the title.
    const struct {
        const char* name;
        std::string script;
        std::string events;
    } cases[] = {
        {"text and special characters", "t hello\nc 13\nt world\nc 9\nc 10\nc 12\nt x",
         "T(hello) S(1) | T(world) | S(1) | S(1) | T(x)"},
        {"trailing zero units dropped", "z 2 abc\nz 1 \nt d", "T(abc) T(d)"},
        {"other types and subtypes", "y 7\nx 3 zz\nt a", "T(a)"},
        {"a document property", "s 0x10000 6\nt Title\ne 0x10000 6", "F(SCCCA_TITLE) T(Title) /F |"},
        {"a word above 62 is the unknown property", "s 0x10000 200\nt x\ne 0x10000 200", "T(x) |"},
        {"an unsigned word", "s 0x10000 0x80000000\nt x\ne 0x10000 0x80000000", "T(x) |"},
        {"subtype 0x30000 is the hyperlink", "s 0x30000 0\nt x\ne 0x30000 0", "T(x) |"},
        {"numbers above 99", "s 0x7FFF0000 0\nt x\ne 0x7FFF0000 0", "T(x) |"},
        {"nesting", "s 0x10000 6\nt a\ns 0x10000 4\nt b\ne 0x10000 4\nt c\ne 0x10000 6",
         "F(SCCCA_TITLE) T(a) F(SCCCA_PRIMARYAUTHOR) T(b) /F | T(c) /F |"},
        {"an end that pushed nothing", "s 0x10000 6\ns 0x10000 200\nt a\ne 0x10000 200\nt b\ne 0x10000 6",
         "F(SCCCA_TITLE) T(a) | T(b) /F |"},
        {"ends without starts", "e 0x10000 6\ne 0x10000 6\ns 0x10000 5\nt a\ne 0x10000 5",
         "| | F(SCCCA_SUBJECT) T(a) /F |"},
        {"left open at the end", "s 0x10000 2\nt a", "F(SCCCA_KEYWORD) T(a)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.events, run(c.script)) << c.name;
}

TEST_F(InsoParser, ElementsWithAModel) {
    // For the title the attribute opens outside the field, so they close in reverse order, /F
    // before /A. The author has no item: its text still passes, and its end adds only a break,
    // which in the last row leaves the title's field and attribute open.
    const struct {
        std::string script;
        std::string events;
    } cases[] = {
        {"s 0x10000 6\nt a\ne 0x10000 6", "A(titleattr,100000) F(title) T(a) /F /A |"},
        {"s 0x10000 200\nt a\ne 0x10000 200", "F(unknown,x) T(a) /F |"},
        {"s 0x30000 0\nt a\ne 0x30000 0", "A(link,100001) T(a) /A |"},
        {"s 0x10000 4\nt a\ne 0x10000 4", "T(a) |"},
        {"s 0x10000 6\ns 0x10000 4\nt a\ne 0x10000 4\ne 0x10000 6",
         "A(titleattr,100000) F(title) T(a) | /F /A |"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.events, run(c.script, "props")) << c.script;
    // ADD_FAILURE is reached only when run returns normally, so accepting the unknown name fails
    // the test instead of passing unnoticed.
    try {
        run("t a", "nosuch");
        ADD_FAILURE() << "an unknown model was accepted";
    } catch (const DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Docmodel_model_unknown, e.getReasonCode());
    }
    // Neither the balanced rows nor the rejected model may leave a property counted as open.
    EXPECT_EQ(0, static_cast<DuvClParserInso*>(holder.getParser())->getOpenPropertyCount());
}

TEST_F(InsoParser, NullUnitsAreTracedNeverPrinted) {
    duvtest::TraceRecorder trace;
    testing::internal::CaptureStdout();
    // The script puts two zero units after abc. Both are dropped from the text, and each gets a
    // trace record of its own, hence the count of 2 below.
    EXPECT_EQ("T(abc)", run("z 2 abc"));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    int removed = 0;
    for (const duvtest::TraceRecord& r : trace.records) removed += r.data == "removing NULL char";
    EXPECT_EQ(2, removed);
}

TEST_F(InsoParser, CallOrderOfOneDocumentAndTheFallbackFormat) {
    EXPECT_EQ("T(a)", run("t a"));
    // A CAReadNext result of 31 is the normal end of the loop. Successful calls leave no entry in
    // the log, so only the last one shows up.
    EXPECT_EQ(std::string("DAInit ") + kOpenToRead + " CAReadNext=31 " + kClosed, log.text());
    // The parser is dropped before the log is cleared, so that anything logged while it goes away
    // doesn't mix with the second run.
    dropParser();
    log.clear();
    // The fallback format is handed over when the parser is created, so a new parser is needed to
    // see 5015 in the second option.
    obtain(kitDir("plain"), 5015);
    run("t a");
    EXPECT_NE(std::string::npos, log.text().find("DASetOption(2,5015)")) << log.text();
}

TEST_F(InsoParser, FailuresCloseWhatWasOpened) {
    // Each script makes one step fail with the given code, and the calls column shows that just
    // the opened handles are closed: none after a failed open, the document alone after a failed
    // option or content open, both after a failed read. When closing the content fails, the
    // document is still closed. Code 1 has no name and gets the general text.
    const struct {
        std::string script;
        DuvEnReasonCode reason;
        std::string context;
        std::string calls;
    } cases[] = {
        {"open 9", DuvEnReasonCode_INSO_error, "DAERR_BADFILE\n", "DAOpenDocument(13,0)"},
        {"option 15", DuvEnReasonCode_INSO_error, "DAERR_BADPARAM\n",
         "DAOpenDocument(13,0) DASetOption(1,347078656) DASetOption(2,4004) DACloseDocument(1)"},
        {"content 4", DuvEnReasonCode_INSO_error, "DAERR_FILTERNOTAVAIL\n",
         "DAOpenDocument(13,0) DASetOption(1,347078656) DASetOption(2,4004) CAOpenContent(1) "
         "DACloseDocument(1)"},
        {"t a\nread 9", DuvEnReasonCode_INSO_error, "DAERR_BADFILE\n",
         std::string(kOpenToRead) + " CAReadNext=9 " + kClosed},
        {"t a\nclose 11", DuvEnReasonCode_INSO_error, "DAERR_PROTECTEDFILE\n",
         std::string(kOpenToRead) + " CAReadNext=31 " + kClosed},
        {"t a\nread 1", DuvEnReasonCode_INSO_error, "unknown INSO error\n",
         std::string(kOpenToRead) + " CAReadNext=1 " + kClosed},
        {"t a\nn 16386\nt b", DuvEnReasonCode_INSO_unexpected_data, "Value: 16386",
         std::string(kOpenToRead) + " " + kClosed},
    };
    // Loading the parser ahead of the loop keeps DAInit out of the rows' logs, which are compared
    // as a whole.
    obtain(kitDir("plain"));
    for (const auto& c : cases) {
        log.clear();
        const DuvClException e = failure(c.script);
        EXPECT_EQ(c.reason, e.getReasonCode()) << c.script;
        EXPECT_EQ(DuvEnReturnCode_Error, e.getReturnCode()) << c.script;
        EXPECT_EQ(DuvEnErrorAction_Inform, e.getAction()) << c.script;
        EXPECT_EQ(c.context, e.getContext()) << c.script;
        EXPECT_EQ(c.calls, log.text()) << c.script;
    }
    // A full buffer is still an element.
    recorder.ullUnits = 0;
    // The size is in bytes and a unit has two, so 16384 bytes give 8192 units. The row with 16386
    // above is one unit more and is refused.
    run("n 16384");
    EXPECT_EQ(8192u, recorder.ullUnits);
}

TEST_F(InsoParser, AThrowingConsumerOrADeepNestingClosesContentAndDocument) {
    obtain(kitDir("plain"));
    log.clear();
    // Events count from 0, so the second one throws, in the middle of the document.
    recorder.iThrowAt = 1;
    // The consumer's own exception type must come through unchanged, after content and document
    // have been closed.
    EXPECT_THROW(run("t a\nt b\nt c"), std::runtime_error);
    EXPECT_EQ(std::string(kOpenToRead) + " " + kClosed, log.text());
    // The recorder is shared by the whole test, so throwing is switched off again before the next
    // runs.
    recorder.iThrowAt = -1;

    std::string deep;
    // One start more than the 512 that fit. Each line is 12 characters long, so cutting 12 from
    // the string further down removes exactly one start.
    for (int i = 0; i < 513; ++i) deep += "s 0x10000 6\n";
    log.clear();
    EXPECT_EQ(DuvEnReasonCode_Stackoverflow, failure(deep).getReasonCode());
    EXPECT_EQ(std::string(kOpenToRead) + " " + kClosed, log.text());
    // 512 open properties fit, and the next document starts from depth 0.
    deep.resize(deep.size() - 12);
    EXPECT_NO_THROW(run(deep));
    auto* pParser = static_cast<DuvClParserInso*>(holder.getParser());
    // Properties left open at the end of a document stay counted. It is startDocument that resets
    // the count and the depth, so code that reads them between documents sees the old values.
    EXPECT_EQ(512, pParser->getOpenPropertyCount());
    pParser->startDocument(DuvEnParseMode_Index, &recorder, nullptr, nullptr, nullptr);
    EXPECT_EQ(0, pParser->getOpenPropertyCount());
    EXPECT_EQ(0, pParser->getPropertyDepth());
}

TEST_F(InsoParser, InputCallbacks) {
    // The script is 6 bytes: "io\nt a"; the probe runs before the text.
    EXPECT_EQ("T(a)", run("io\nt a"));
    const std::string calls = log.text();
    // Origins 0, 1 and 2 are start, current position and end. Seeks are clamped to the input: 5
    // before the start gives 0, and 5 past the end gives 6. A read at the end returns -9 with no
    // bytes. Going back 3 from 6 gives offset 3, where the byte is 116, the letter t. Origin 3 and
    // null arguments give -1.
    const std::string want =
        "seek0-5=0 tell=0 seek2+5=0 tell=6 read=-9,0 seek1-3=0 tell=3 read=0,1 byte=116 seek3=-1 "
        "readnull=-1 readnocount=-1 tellnull=-1 norecord=-1,-1 info=-1,-10 info5=-7";
    EXPECT_NE(std::string::npos, calls.find(want)) << calls;
}

TEST_F(InsoParser, LoadingFailures) {
    duvtest::TempDir onlyData;
    duvtest::TempDir onlyContent;
    std::filesystem::copy_file(kitDir("plain") + "/libSCCDA.so", onlyData.file("libSCCDA.so"));
    // The same binary under the other library's name is enough here, since the half that is absent
    // is the one to be reported.
    std::filesystem::copy_file(kitDir("plain") + "/libSCCDA.so", onlyContent.file("libSCCCA.so"));
    // The context says which part failed: the bare library name when it can't be loaded, the full
    // path when an entry point is missing. A DAInit result of 30 has its own reason for lack of
    // memory, while 7 is reported as a kit error by name.
    const struct {
        std::string directory;
        DuvEnReasonCode reason;
        std::string context;
    } cases[] = {
        {onlyData.path(), DuvEnReasonCode_Unable_to_load_INSO_library, "SCCCA\n"},
        {onlyContent.path(), DuvEnReasonCode_Unable_to_load_INSO_library, "SCCDA\n"},
        {kitDir("nosetoption"), DuvEnReasonCode_Unable_to_load_procedure,
         "File name: " + kitDir("nosetoption") + "/libSCCDA.so"},
        {kitDir("init30"), DuvEnReasonCode_Out_of_memory, ""},
        {kitDir("init7"), DuvEnReasonCode_INSO_error, "DAERR_FILEOPENFAILED\n"},
    };
    for (const auto& c : cases) {
        DuvClParser* pParser = nullptr;
        try {
            holder.obtainParser(&info, DuvEnDocumentFormat_Inso, c.directory.c_str(), &models, pParser);
            ADD_FAILURE() << c.directory;
        } catch (const DuvClException& e) {
            EXPECT_EQ(c.reason, e.getReasonCode()) << c.directory;
            EXPECT_EQ(c.context, e.getContext()) << c.directory;
            if (c.reason == DuvEnReasonCode_Unable_to_load_procedure) {
                EXPECT_STREQ("DASetOption", e.getCause());
            }
        }
        // A parser that failed to load is neither handed to the caller nor kept by the holder, so
        // the next request starts from nothing.
        EXPECT_EQ(nullptr, pParser);
        EXPECT_EQ(nullptr, holder.getParser());
    }
    // The missing entry point stops before DAInit; a failed DAInit is not
    // paired with DADeInit.
    for (const char* variant : {"nosetoption", "init7"}) {
        // Each variant is a library of its own with its own log, so the fixture's log would show
        // nothing of these calls.
        KitLog variantLog(variant);
        {
            // The parser lives in an inner block so that its destructor has run before the log is
            // read. A stray DADeInit would then appear there.
            DuvClParserInso parser(&info, kitDir(variant).c_str(), 4004, &models);
            EXPECT_THROW(parser.initialize(), DuvClException);
        }
        EXPECT_EQ(std::string(variant) == "init7" ? "DAInit" : "", variantLog.text()) << variant;
    }
}

TEST_F(InsoParser, DirectoryChoiceNeverUsesTheCurrentDirectory) {
    // Kept for the comparison at the end, which shows that loading by bare names left the
    // process's directory as it was.
    const std::string cwd = std::filesystem::current_path();
    // An absolute directory that exists: its libraries, no warning.
    DuvClParserInso* pParser = static_cast<DuvClParserInso*>(obtain(kitDir("plain")));
    EXPECT_EQ(kitDir("plain") + "/libSCCCA.so", pParser->getContentLibrary().getAsCString());
    EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
    EXPECT_EQ("DAInit", log.text());
    // Asking again with the same directory returns the held parser, and the log confirms that
    // DAInit is not repeated.
    EXPECT_EQ(pParser, obtain(kitDir("plain")));
    EXPECT_EQ("DAInit", log.text());

    // Missing or relative: warning 26 naming it, then the bare names, which
    // find the installation's own kit beside the libraries.
    const std::string relative = std::filesystem::relative(kitDir("plain"), cwd);
    for (const std::string& directory : {std::string("/no/such/kit"), relative}) {
        dropParser();
        // Without this the second pass could succeed on the warning left by the first.
        info.clearForCall();
        pParser = static_cast<DuvClParserInso*>(obtain(directory));
        ASSERT_NE(nullptr, pParser) << directory;
        EXPECT_EQ(DuvEnReturnCode_Warning, info.getReturnCode()) << directory;
        EXPECT_EQ(DuvEnReasonCode_Directory_not_found, info.getReasonCode()) << directory;
        EXPECT_EQ(directory + "\n", info.getContext());
        // The parser asked for a bare name, yet the reported path is absolute: it names the file
        // that was really loaded, and that must not be one of the fake kits.
        const std::string loaded = pParser->getContentLibrary().getAsCString();
        EXPECT_EQ('/', loaded[0]) << loaded;
        EXPECT_NE(std::string::npos, loaded.find("/lib/libSCCCA.so")) << loaded;
        EXPECT_EQ(std::string::npos, loaded.find("fakekit")) << loaded;
    }
    EXPECT_EQ(cwd, std::filesystem::current_path().string());
    // The parser that fell back to the installed kit must be usable as well. CCSID 1208 is UTF-8.
    EXPECT_EQ(1208, [&] {
        DuvTyCCSID us = 0;
        pParser->detectEncoding("\x00\x01", 2, us);
        return us;
    }());
}

TEST_F(InsoParser, AFailingDeInitIsAWarning) {
    {
        // The holder is local so that its end, and with it the parser's, comes before the checks
        // below. The fixture's info outlives it and can still receive the warning.
        DuvClParserHolder own;
        DuvClParser* pParser = nullptr;
        ASSERT_TRUE(
            own.obtainParser(&info, DuvEnDocumentFormat_Inso, kitDir("deinit18").c_str(), &models, pParser));
        EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
    }
    EXPECT_EQ(DuvEnReturnCode_Warning, info.getReturnCode());
    EXPECT_EQ(DuvEnReasonCode_INSO_error, info.getReasonCode());
    EXPECT_EQ("DAERR_UNKNOWN\n", std::string(info.getContext()));
}

}  // namespace
