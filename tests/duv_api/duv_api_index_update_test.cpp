// The update and merge exports on an index on disk: the argument checks
// with their reasons, origins and contexts, the rules after a failure,
// documents of three formats with attributes end to end, merges.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_commitmarker.h"
#include "engine/build/hvkcommit.h"
#include "engine/hvkapi.h"
#include "tests/duv_api/duv_index_fixture.h"

namespace duvtest {
namespace {

uint32_t g_ulFailAt = 0;

// The commit step numbered g_ulFailAt fails as a refused rename would.
void failCommitStep(uint32_t ulStep) {
    if (ulStep != g_ulFailAt) return;
    DuvClException e(DuvEnReasonCode_Io_rename_error, nullptr);
    throw e;
}

// The engine's commit step numbered g_ulFailAt fails.
int failEngineStep(int iStep) { return static_cast<uint32_t>(iStep) == g_ulFailAt ? 1 : 0; }

// A merge commit's file steps up to the engine's commit.
const uint32_t MERGE_STEPS = 11;

const int ENGINE_STEPS[] = {HVK_COMMIT_JOURNAL, HVK_COMMIT_ASIDE, HVK_COMMIT_MOVE_IN};

class UpdateApiTest : public IndexApiTest {
protected:
    void SetUp() override {
        IndexApiTest::SetUp();
        index = created("ix");
        std::filesystem::create_directories(dir.file("wrk"));
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexUpdate(index, &update));
    }
    void TearDown() override {
        for (DuvTyDocumentIDHandle& h : ids)
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteDocumentID(&h));
        duvSetCommitStepHook(nullptr);
        hvk_CommitSetStepHook(nullptr);
        if (update != nullptr) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexUpdate(&update));
        }
        IndexApiTest::TearDown();
    }
    DuvTyDocumentIDHandle id(const std::string& name) {
        DuvTyDocumentIDHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewDocumentID(index, &h));
        EXPECT_EQ(DuvEnReturnCode_Success,
                  duvDocumentIDSetName(h, reinterpret_cast<const uint8_t*>(name.data()), name.size()));
        ids.push_back(h);
        return h;
    }
    DuvEnReturnCode text(const std::string& name, const std::string& body,
                         DuvEnDocumentFormat format = DuvEnDocumentFormat_Text, const char* model = nullptr) {
        return duvIndexUpdateDocument(update, id(name), format, model, body.data(), body.size(), 1208,
                                      "en_US");
    }
    void commit() {
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateProcess(update));
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateCommit(update));
    }
    // The names of the documents holding the word (in the field, when
    // given), through the engine and the document-map exports.
    std::set<std::string> found(const char* word, uint16_t field = 0) {
        HvkWordCond wc{};
        wc.type = 'W';
        wc.wordp = word;
        wc.wordlen = static_cast<uint16_t>(strlen(word));
        wc.precision = 100;
        wc.casesens = 'N';
        wc.fld_number = field;
        HvkSearchCond c{};
        c.kind = HVK_COND_STRUCT;
        c.codepage = 34;
        c.struct_num = 1;
        c.struct_word = &wc;
        c.struct_order = "1";
        return namesOf(c);
    }
    std::set<std::string> namesOf(const HvkSearchCond& c) {
        HvkResult r{};
        r.res_type = HVK_RES_MEMORY;
        r.res_dataform = 1;
        HvkStatus st{};
        HVKsearchIndex(nullptr, "ix", idx().c_str(), dir.file("wrk").c_str(), c, nullptr, nullptr, nullptr,
                       &r, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        std::vector<DuvTyDocumentNumber> numbers;
        if (r.res_handle != nullptr) {
            HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
            for (;;) {
                HvkOccurrence* occ = nullptr;
                int32_t n = 0;
                float score = 0;
                HVKsearchIndex_LookResult_Doc(r.res_handle, -1, &occ, &n, &score, nullptr, &st);
                if (st.retcode != 0) break;
                numbers.push_back(static_cast<DuvTyDocumentNumber>(occ[0].docno));
            }
            HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
            HVKsearchIndex_ReleaseResult(r.res_handle, &st);
        }
        std::set<std::string> names;
        if (numbers.empty()) return names;
        DuvTyIndexSearchHandle search = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexSearch(open("ix"), &search));
        uint16_t size = 0;
        duvGetMaxDocNameSize(search, &size);
        std::vector<uint16_t> lengths(numbers.size());
        std::vector<uint8_t> buffer(numbers.size() * size);
        EXPECT_EQ(DuvEnReturnCode_Success, duvDocMapObtainDocumentIds(search, numbers.size(), numbers.data(),
                                                                      lengths.data(), buffer.data(), 0));
        for (size_t i = 0; i < numbers.size(); ++i)
            names.insert(std::string(reinterpret_cast<const char*>(&buffer[i * size]), lengths[i]));
        duvHandleDeleteIndexSearch(&search);
        return names;
    }
    // Every file of the index directory with its content.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(idx())) {
            if (!entry.is_regular_file()) continue;
            files[std::filesystem::relative(entry.path(), idx()).string()] = readBytes(entry.path().string());
        }
        return files;
    }
    uint64_t documents() {
        uint64_t n = 0;
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainNumberOfDocuments(open("ix"), &n));
        return n;
    }

    DuvTyIndexHandle index = nullptr;
    DuvTyIndexUpdateHandle update = nullptr;
    std::vector<DuvTyDocumentIDHandle> ids;
};

TEST_F(UpdateApiTest, ArgumentChecksInOrder) {
    DuvTyDocumentIDHandle d = id("a");
    struct Case {
        const char* what;
        DuvTyDocumentIDHandle id;
        DuvEnDocumentFormat format;
        const char* model;
        const char* buffer;
        DuvTyCCSID ccsid;
        const char* language;
        DuvEnReasonCode reason;
        const char* origin;
        const char* context;
    };
    const Case cases[] = {
        {"no identity", nullptr, DuvEnDocumentFormat_Text, nullptr, "x", 1208, "en_US",
         DuvEnReasonCode_Invalid_argument, "duv_api/duv_api_index_update:213", ""},
        {"no buffer", d, DuvEnDocumentFormat_Text, nullptr, nullptr, 1208, "en_US",
         DuvEnReasonCode_Invalid_argument, "duv_api/duv_api_index_update:227", ""},
        {"no language", d, DuvEnDocumentFormat_Text, nullptr, "x", 1208, nullptr,
         DuvEnReasonCode_Invalid_argument, "duv_api/duv_api_index_update:232", ""},
        {"unknown CCSID", d, DuvEnDocumentFormat_Text, nullptr, "x", 9999, "en_US",
         DuvEnReasonCode_Invalid_ccsid, "duv_api/duv_api_index_update:240", "Document CCSID: 9999"},
        {"unknown language", d, DuvEnDocumentFormat_Text, nullptr, "x", 1208, "qq_US",
         DuvEnReasonCode_Invalid_language, "duv_api/duv_api_index_update:246", "Document language: qq_US"},
        {"unknown territory", d, DuvEnDocumentFormat_Text, nullptr, "x", 1208, "en_QQ",
         DuvEnReasonCode_Invalid_language, "duv_api/duv_api_index_update:246", "Document language: en_QQ"},
        {"TEXT with a model", d, DuvEnDocumentFormat_Text, "m", "x", 1208, "en_US",
         DuvEnReasonCode_Invalid_argument, "duv_api/duv_api_index_update:253", "Document modelm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DuvEnReturnCode_Error,
                  duvIndexUpdateDocument(update, c.id, c.format, c.model, c.buffer, 1, c.ccsid, c.language));
        EXPECT_EQ(c.reason, reason());
        EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
        EXPECT_EQ(c.origin, origin());
        if (c.context[0] != '\0') {
            EXPECT_EQ(c.context, context());
        }
        // Refused before the update object: nothing began.
        EXPECT_EQ(0, duvIndexUpdateIsPending(update));
    }
    // A length past the engine's limit (a negative one too) is refused
    // before the buffer is read (a 3-byte heap block, for the sanitizers).
    const std::unique_ptr<char[]> three(new char[3]{'a', ' ', 'b'});
    for (uint64_t length : {static_cast<uint64_t>(-5), static_cast<uint64_t>(HVK_DOCLEN_MAX) + 1}) {
        for (DuvEnDocumentFormat format : {DuvEnDocumentFormat_Text, DuvEnDocumentFormat_Html}) {
            SCOPED_TRACE(std::to_string(length) + " " + std::to_string(format));
            EXPECT_EQ(DuvEnReturnCode_Error,
                      duvIndexUpdateDocument(update, d, format, nullptr, three.get(), length, 0, "en_US"));
            EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
            EXPECT_EQ("duv_api/duv_api_index_update:257", origin());
            EXPECT_EQ(0, duvIndexUpdateIsPending(update));
        }
    }
    struct DateCase {
        uint16_t day, month;
        const char* origin;
        const char* context;
    };
    for (const DateCase& c :
         {DateCase{0, 1, "duv_api/duv_api_index_update:501", "Attribute number overflow: 0"},
          DateCase{32, 1, "duv_api/duv_api_index_update:501", "Attribute number overflow: 32"},
          DateCase{1, 0, "duv_api/duv_api_index_update:507", "Attribute number overflow: 0"},
          DateCase{1, 13, "duv_api/duv_api_index_update:507", "Attribute number overflow: 13"}}) {
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateSetDateAttribute(update, d, "day", c.day, c.month, 0));
        EXPECT_EQ(c.origin, origin());
        EXPECT_EQ(c.context, context());
    }
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateSetNumberAttribute(update, d, nullptr, 1));
    EXPECT_EQ("duv_api/duv_api_index_update:563", origin());
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateSetStringAttribute(update, d, "s", nullptr, 1, 1208));
    EXPECT_EQ("duv_api/duv_api_index_update:627", origin());
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateRemoveDocument(update, nullptr));
    EXPECT_EQ("duv_api/duv_api_index_update:320", origin());
    EXPECT_EQ(0, duvIndexUpdateIsPending(update));
    // Year 0 and CCSID 0 are accepted.
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateSetDateAttribute(update, d, "day", 1, 1, 0));
    EXPECT_EQ(DuvEnReturnCode_Success,
              duvIndexUpdateDocument(update, d, DuvEnDocumentFormat_Text, nullptr, "x y", 3, 0, "x-all"));
    EXPECT_EQ(1, duvIndexUpdateIsPending(update));
    // Null handles and pointers.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvIndexUpdateProcess(nullptr));
    EXPECT_EQ(0, duvIndexUpdateIsPending(nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIndexUpdate(index, nullptr));
    EXPECT_EQ("duv_api/duv_api_index_update:84", origin());
    EXPECT_EQ(0.0, duvIndexUpdateGetTimes(nullptr, 100002));
    EXPECT_EQ(0.0, duvIndexUpdateGetStatistics(update, 5));
}

TEST_F(UpdateApiTest, RulesAfterAFailure) {
    // Empty document: warning 29, indexed.
    EXPECT_EQ(DuvEnReturnCode_Warning, text("e", ""));
    EXPECT_EQ(DuvEnReasonCode_Empty_document, reason());
    // A format without a parser keeps its action; the batch goes on.
    EXPECT_EQ(DuvEnReturnCode_Error, text("f", "x", static_cast<DuvEnDocumentFormat>(100009)));
    EXPECT_EQ(DuvEnErrorAction_ReProcessDocument, duvErrorInfoGetAction(m_info));
    // Attributes of one document, the text of another: Rollback, and
    // process and commit refused until rollback.
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateSetNumberAttribute(update, id("a"), "num", 1));
    EXPECT_EQ(DuvEnReturnCode_Error, text("b", "x"));
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence, reason());
    EXPECT_EQ(DuvEnErrorAction_Rollback, duvErrorInfoGetAction(m_info));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateProcess(update));
    EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateCommit(update));
    EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, reason());
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRollback(update));
    EXPECT_EQ(0, duvIndexUpdateIsPending(update));
    // Commit without process: 6, then 109.
    EXPECT_EQ(DuvEnReturnCode_Success, text("c", "x"));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateCommit(update));
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence, reason());
    EXPECT_EQ(DuvEnErrorAction_Rollback, duvErrorInfoGetAction(m_info));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateProcess(update));
    EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, reason());
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRollback(update));
    // Process and commit of an empty batch; a step after process is 6.
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateProcess(update));
    EXPECT_EQ(DuvEnReturnCode_Error, text("d", "x"));
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence, reason());
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRollback(update));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateProcess(update));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateCommit(update));
    EXPECT_EQ(0, duvIndexUpdateIsPending(update));
    EXPECT_EQ(0u, documents());
}

// Every call in every state through the exports: reasons and actions as
// the callers see them, and only rollback helps after a refusal.
TEST_F(UpdateApiTest, EveryCallInEveryState) {
    ASSERT_EQ(DuvEnReturnCode_Success, text("a", "base"));
    commit();
    enum State { IDLE, OPEN, DOCUMENT_OPEN, PROCESSED, PROCESSED_EMPTY, ROLLBACK_REQUIRED, STATES };
    enum Call { ATTRIBUTE, DOCUMENT, OTHER_DOCUMENT, REMOVE, PROCESS, COMMIT, ROLLBACK, CALLS };
    struct Outcome {
        DuvEnReturnCode rc;
        DuvEnReasonCode reason;
    };
    const Outcome ok{DuvEnReturnCode_Success, DuvEnReasonCode_Success};
    const Outcome seq{DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_calling_sequence};
    const Outcome marked{DuvEnReturnCode_Error, DuvEnReasonCode_Index_rollback_required};
    const Outcome table[CALLS][STATES] = {
        /* ATTRIBUTE      */ {ok, ok, ok, seq, seq, marked},
        /* DOCUMENT       */ {ok, ok, ok, seq, seq, marked},
        /* OTHER_DOCUMENT */ {ok, ok, seq, seq, seq, marked},
        /* REMOVE         */ {ok, ok, seq, seq, seq, marked},
        /* PROCESS        */ {ok, ok, seq, seq, seq, marked},
        /* COMMIT         */ {seq, seq, seq, ok, ok, marked},
        /* ROLLBACK       */ {ok, ok, ok, ok, ok, ok},
    };
    for (int s = 0; s < STATES; ++s) {
        for (int c = 0; c < CALLS; ++c) {
            SCOPED_TRACE("state " + std::to_string(s) + " call " + std::to_string(c));
            DuvTyDocumentIDHandle b = id("b");
            switch (s) {
                case OPEN:
                    ASSERT_EQ(DuvEnReturnCode_Success, text("c", "open"));
                    break;
                case DOCUMENT_OPEN:
                    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateSetNumberAttribute(update, b, "n", 1));
                    break;
                case PROCESSED:
                    ASSERT_EQ(DuvEnReturnCode_Success, text("c", "open"));
                    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateProcess(update));
                    break;
                case PROCESSED_EMPTY:
                    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateProcess(update));
                    break;
                case ROLLBACK_REQUIRED:
                    ASSERT_EQ(DuvEnReturnCode_Error, duvIndexUpdateCommit(update));
                    break;
                default:
                    break;
            }
            DuvEnReturnCode rc = DuvEnReturnCode_Success;
            switch (c) {
                case ATTRIBUTE:
                    rc = duvIndexUpdateSetNumberAttribute(update, b, "n", 2);
                    break;
                case DOCUMENT:
                    rc = duvIndexUpdateDocument(update, b, DuvEnDocumentFormat_Text, nullptr, "b", 1, 1208,
                                                "en");
                    break;
                case OTHER_DOCUMENT:
                    rc = text("d", "other");
                    break;
                case REMOVE:
                    rc = duvIndexUpdateRemoveDocument(update, id("a"));
                    break;
                case PROCESS:
                    rc = duvIndexUpdateProcess(update);
                    break;
                case COMMIT:
                    rc = duvIndexUpdateCommit(update);
                    break;
                case ROLLBACK:
                    rc = duvIndexUpdateRollback(update);
                    break;
            }
            EXPECT_EQ(table[c][s].rc, rc);
            EXPECT_EQ(table[c][s].reason, rc == DuvEnReturnCode_Success ? DuvEnReasonCode_Success : reason());
            if (rc == DuvEnReturnCode_Error) {
                EXPECT_EQ(DuvEnErrorAction_Rollback, duvErrorInfoGetAction(m_info));
                EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateProcess(update));
                EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, reason());
            }
            EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRollback(update));
            EXPECT_EQ(0, duvIndexUpdateIsPending(update));
        }
    }
    // Only the commits of the processed states reached the index.
    EXPECT_EQ((std::set<std::string>{"c"}), found("open"));
    EXPECT_EQ((std::set<std::string>{"a"}), found("base"));
}

TEST_F(UpdateApiTest, DocumentsOfThreeFormatsWithAttributesEndToEnd) {
    const std::string xmlModel =
        "<XMLModel><XMLFieldDefinition name=\"title\" locator=\"doc/title\"/></XMLModel>";
    ASSERT_EQ(DuvEnReturnCode_Success,
              duvIndexAddDocumentModel(index, "xm", xmlModel.data(), xmlModel.size()));
    DuvTyDocumentIDHandle a = id("a");
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateSetNumberAttribute(update, a, "num", 42));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateSetDateAttribute(update, a, "day", 31, 12, 2009));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateSetStringAttribute(update, a, "str", "abc", 3, 1208));
    const std::string plain = "plain words alpha";
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateDocument(update, a, DuvEnDocumentFormat_Text, nullptr,
                                                              plain.data(), plain.size(), 1208, "en_US"));
    EXPECT_EQ(1, duvIndexUpdateIsPending(update));
    EXPECT_EQ(DuvEnReturnCode_Success,
              text("h", "<html><body><p>markup beta</p></body></html>", DuvEnDocumentFormat_Html));
    EXPECT_EQ(DuvEnReturnCode_Success,
              text("x", "<doc><title>gamma</title><p>delta</p></doc>", DuvEnDocumentFormat_Xml, "xm"));
    EXPECT_EQ(DuvEnReturnCode_Success, text("r", "to be removed"));
    commit();
    EXPECT_EQ(0, duvIndexUpdateIsPending(update));
    EXPECT_EQ(4u, documents());
    EXPECT_EQ((std::set<std::string>{"a"}), found("alpha"));
    EXPECT_EQ((std::set<std::string>{"h"}), found("beta"));
    EXPECT_EQ((std::set<std::string>{"x"}), found("gamma"));
    EXPECT_EQ((std::set<std::string>{"x"}), found("delta"));
    // Restricted to the model's field: its text only, in that document only.
    DuvTyIndexSearchHandle search = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexSearch(open("ix"), &search));
    DuvTyFieldNumber title = 0;
    EXPECT_EQ(DuvEnReturnCode_Success, duvFieldMapNameToNumber(search, "title", &title));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&search));
    ASSERT_GT(title, 1);
    EXPECT_EQ((std::set<std::string>{"x"}), found("gamma", title));
    EXPECT_TRUE(found("delta", title).empty());
    EXPECT_TRUE(found("alpha", title).empty());
    EXPECT_EQ((std::set<std::string>{"x"}), found("gamma"));
    // The same handle takes the next batch: a replacement and a removal.
    EXPECT_EQ(DuvEnReturnCode_Success, text("a", "plain words omega"));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRemoveDocument(update, id("r")));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateRemoveDocument(update, id("nobody")));
    EXPECT_EQ(DuvEnReasonCode_Docmap_docid_not_found, reason());
    commit();
    EXPECT_EQ(3u, documents());
    EXPECT_TRUE(found("alpha").empty());
    EXPECT_EQ((std::set<std::string>{"a"}), found("omega"));
    EXPECT_TRUE(found("removed").empty());
}

TEST_F(UpdateApiTest, DeletingAnOpenBatchLeavesTheIndexAsItWas) {
    EXPECT_EQ(DuvEnReturnCode_Success, text("a", "first"));
    commit();
    // Without fields or attributes the three name maps hold their headers.
    for (const char* ext : {"tf", "an", "as"})
        EXPECT_EQ(32u, std::filesystem::file_size(idx() + "ix." + ext)) << ext;
    // Magic, count 1, and the empty element 1: length 0, number 1, hash 0.
    const std::string header = std::string("DUV-MAPFILE-1.00") + std::string("\0\0\0\1", 4) +
                               std::string("\0\0\0\0", 4) + std::string("\0\0\0\1", 4) +
                               std::string("\0\0\0\0", 4);
    for (const char* ext : {"tf", "an", "as"}) EXPECT_EQ(header, readBytes(idx() + "ix." + ext)) << ext;
    EXPECT_EQ(DuvEnReturnCode_Success, text("a", "second"));
    EXPECT_EQ(DuvEnReturnCode_Success, text("b", "second"));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexUpdate(&update));
    EXPECT_EQ(nullptr, update);
    EXPECT_EQ(1u, documents());
    EXPECT_EQ((std::set<std::string>{"a"}), found("first"));
    EXPECT_TRUE(found("second").empty());
}

// A failure at each step of a commit, then rollback through the exports.
// Up to the engine's commit (the marker, the document maps' backups and
// moves, the step before the engine, the engine's own steps) the index is
// as it was and the handle takes the next batch; a failure after it leaves
// the batch committed.
TEST_F(UpdateApiTest, RollbackAfterAFailureAtEachCommitStep) {
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(DuvEnReturnCode_Success, text("k" + std::to_string(i), "old w" + std::to_string(i)));
    commit();
    const auto before = snapshot();
    const auto processedBatch = [&] {
        ASSERT_EQ(DuvEnReturnCode_Success, text("k1", "new"));
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRemoveDocument(update, id("k2")));
        ASSERT_EQ(DuvEnReturnCode_Success, text("n1", "new"));
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateProcess(update));
    };
    const auto failedCommitRolledBack = [&] {
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateCommit(update));
        duvSetCommitStepHook(nullptr);
        hvk_CommitSetStepHook(nullptr);
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRollback(update));
        EXPECT_EQ(0, duvIndexUpdateIsPending(update));
    };
    const auto expectOld = [&] {
        EXPECT_EQ(before, snapshot());
        EXPECT_EQ(5u, documents());
        EXPECT_TRUE(found("new").empty());
        EXPECT_EQ((std::set<std::string>{"k2"}), found("w2"));
    };
    for (uint32_t ulStep = 1; ulStep <= 11; ++ulStep) {
        SCOPED_TRACE("file step " + std::to_string(ulStep));
        processedBatch();
        g_ulFailAt = ulStep;
        duvSetCommitStepHook(failCommitStep);
        failedCommitRolledBack();
        expectOld();
    }
    for (int iStep : ENGINE_STEPS) {
        SCOPED_TRACE("engine step " + std::to_string(iStep));
        processedBatch();
        g_ulFailAt = static_cast<uint32_t>(iStep);
        hvk_CommitSetStepHook(failEngineStep);
        failedCommitRolledBack();
        expectOld();
    }
    // Past the engine's commit: reported, and committed all the same.
    processedBatch();
    g_ulFailAt = 12;
    duvSetCommitStepHook(failCommitStep);
    failedCommitRolledBack();
    EXPECT_EQ(5u, documents());
    EXPECT_EQ((std::set<std::string>{"k1", "n1"}), found("new"));
    EXPECT_TRUE(found("w2").empty());
    ASSERT_EQ(DuvEnReturnCode_Success, text("z", "later"));
    commit();
    EXPECT_EQ((std::set<std::string>{"z"}), found("later"));
}

TEST_F(UpdateApiTest, MergeExports) {
    DuvTyIndexMergeHandle merge = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIndexMerge(index, nullptr));
    EXPECT_EQ("duv_api/duv_api_index_merge:78", origin());
    // Commit on a new handle: 6 with the operation named, then 109.
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexMerge(index, &merge));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMergeCommit(merge));
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence, reason());
    EXPECT_EQ("Merge operation", context().substr(context().rfind('\n') + 1));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMergeProcess(merge));
    EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, reason());
    EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexMerge(&merge));
    EXPECT_EQ(nullptr, merge);

    for (int i = 0; i < 40; ++i) EXPECT_EQ(DuvEnReturnCode_Success, text("d" + std::to_string(i), "kept"));
    commit();
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRemoveDocument(update, id("d" + std::to_string(i))));
    commit();
    DuvTyFlag fRecommended = 0;
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainMergeIsRecommended(index, &fRecommended));
    EXPECT_EQ(1, fRecommended);
    // Process and rollback, then process and commit.
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexMerge(index, &merge));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeProcess(merge));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeRollback(merge));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexMerge(&merge));
    EXPECT_TRUE(std::filesystem::exists(idx() + "ix.del"));
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexMerge(index, &merge));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeProcess(merge));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeCommit(merge));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMergeCommit(merge));
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence, reason());
    EXPECT_EQ(0.0, duvIndexMergeGetTimes(merge, 100000));
    EXPECT_EQ(0.0, duvIndexMergeGetStatistics(merge, 7));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexMerge(&merge));
    EXPECT_EQ(16.0, duvIndexMergeGetTimes(nullptr, 100000));
    EXPECT_EQ(16.0, duvIndexMergeGetStatistics(nullptr, 100000));
    EXPECT_FALSE(std::filesystem::exists(idx() + "ix.del"));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainMergeIsRecommended(index, &fRecommended));
    EXPECT_EQ(0, fRecommended);
    EXPECT_EQ(9u, documents());
    EXPECT_EQ(9u, found("kept").size());
}

// A failure at each step of a merge's commit, then rollback or deletion
// through the merge exports: up to the engine's commit the index is as it was (and
// still recommends the merge); a failure after it leaves the merge done.
TEST_F(UpdateApiTest, MergeRollbackAfterAFailureAtEachCommitStep) {
    for (int i = 0; i < 40; ++i) ASSERT_EQ(DuvEnReturnCode_Success, text("d" + std::to_string(i), "kept"));
    commit();
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRemoveDocument(update, id("d" + std::to_string(i))));
    commit();
    const auto before = snapshot();
    // Rolled back, or deleted without a rollback: either ends the merge.
    const auto failedMerge = [&](bool fRollback) {
        DuvTyIndexMergeHandle merge = nullptr;
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexMerge(index, &merge));
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeProcess(merge));
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMergeCommit(merge));
        duvSetCommitStepHook(nullptr);
        hvk_CommitSetStepHook(nullptr);
        if (fRollback) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeRollback(merge));
        }
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexMerge(&merge));
    };
    const auto expectState = [&](bool fMerged) {
        DuvTyFlag fRecommended = 0;
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainMergeIsRecommended(open("ix"), &fRecommended));
        EXPECT_EQ(fMerged ? 0 : 1, fRecommended);
        EXPECT_EQ(!fMerged, std::filesystem::exists(idx() + "ix.del"));
        EXPECT_EQ(9u, documents());
        EXPECT_EQ(9u, found("kept").size());
    };
    for (bool fRollback : {true, false}) {
        for (uint32_t ulStep = 1; ulStep <= MERGE_STEPS; ++ulStep) {
            SCOPED_TRACE("file step " + std::to_string(ulStep) + (fRollback ? ", rolled back" : ", deleted"));
            g_ulFailAt = ulStep;
            duvSetCommitStepHook(failCommitStep);
            failedMerge(fRollback);
            EXPECT_EQ(before, snapshot());
            expectState(false);
        }
        for (int iStep : ENGINE_STEPS) {
            SCOPED_TRACE("engine step " + std::to_string(iStep) +
                         (fRollback ? ", rolled back" : ", deleted"));
            g_ulFailAt = static_cast<uint32_t>(iStep);
            hvk_CommitSetStepHook(failEngineStep);
            failedMerge(fRollback);
            EXPECT_EQ(before, snapshot());
            expectState(false);
        }
    }
    g_ulFailAt = MERGE_STEPS + 1;
    duvSetCommitStepHook(failCommitStep);
    failedMerge(true);
    expectState(true);
}

}  // namespace
}  // namespace duvtest
