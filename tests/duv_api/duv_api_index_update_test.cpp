// The update and merge exports on an index on disk: the argument checks
// with their reasons, origins and contexts, the rules after a failure,
// documents of three formats with attributes end to end, merges.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_commitmarker.h"
#include "engine/build/hvkcommit.h"
#include "engine/hvkapi.h"
#include "tests/duv_api/duv_index_fixture.h"
#include "tests/platform/filter/filter_fixtures.h"

namespace duvtest {
namespace {

// Both step hooks read this number, since a hook receives nothing but the step it stands at. A
// test sets it before it installs a hook.
uint32_t g_ulFailAt = 0;

// The commit step numbered g_ulFailAt fails as a refused rename would.
void failCommitStep(uint32_t ulStep) {
    // Any other step returns normally, so the commit runs on until it reaches the chosen one.
    if (ulStep != g_ulFailAt) return;
    // The tests see this exception as an Error return code of the commit export, so it does not
    // travel through the export to the caller.
    DuvClException e(DuvEnReasonCode_Io_rename_error, nullptr);
    throw e;
}

// The engine's commit step numbered g_ulFailAt fails.
int failEngineStep(int iStep) { return static_cast<uint32_t>(iStep) == g_ulFailAt ? 1 : 0; }

// A merge commit's file steps up to the engine's commit.
const uint32_t MERGE_STEPS = 11;

// The engine steps at which a failure must still leave the index unchanged. They go through
// failEngineStep, which reports the failure by a nonzero return where failCommitStep throws.
const int ENGINE_STEPS[] = {HVK_COMMIT_JOURNAL, HVK_COMMIT_ASIDE, HVK_COMMIT_MOVE_IN};

// Each test gets one index "ix" and one update handle that serves batch after batch. The helpers
// write through that handle, but look at the result through the engine's search on the directory
// or through open("ix"), so what they report is what a commit has put on disk.
class UpdateApiTest : public IndexApiTest {
protected:
    // The base fixture must be set up first, because created() and dir are used right after it. A
    // failed ASSERT here keeps the test body from running, so tests may take index and update as
    // valid.
    void SetUp() override {
        IndexApiTest::SetUp();
        index = created("ix");
        // namesOf() hands this directory to the engine as its work directory for searches.
        std::filesystem::create_directories(dir.file("wrk"));
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexUpdate(index, &update));
    }
    // The identity handles go first, then the hooks, then the update handle, and the base fixture
    // last. The index handle is not deleted here.
    void TearDown() override {
        for (DuvTyDocumentIDHandle& h : ids)
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteDocumentID(&h));
        // The hooks are set without any handle and so outlive the test object. If a test stops at
        // an ASSERT with a hook installed, clearing both here keeps the injected failure out of
        // the deletion below and out of the next test.
        duvSetCommitStepHook(nullptr);
        hvk_CommitSetStepHook(nullptr);
        // Null when SetUp stopped early or when the test has deleted the handle itself, as the
        // test of an open batch does.
        if (update != nullptr) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexUpdate(&update));
        }
        IndexApiTest::TearDown();
    }
    // Makes a new handle on every call, also for a name used before. Two handles with the same
    // name mean the same document, which is how a test replaces or removes what it added earlier.
    // TearDown deletes the handles, so callers must not. The checks are EXPECT because gtest's
    // ASSERT cannot be used in a function that returns a value.
    DuvTyDocumentIDHandle id(const std::string& name) {
        DuvTyDocumentIDHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewDocumentID(index, &h));
        // The name is passed with its length, so zero bytes within it count as part of the name.
        EXPECT_EQ(DuvEnReturnCode_Success,
                  duvDocumentIDSetName(h, reinterpret_cast<const uint8_t*>(name.data()), name.size()));
        ids.push_back(h);
        return h;
    }
    // Hands over one whole document with a fixed CCSID and language. The return code goes back
    // unchecked, because several tests want a warning or an error from it.
    DuvEnReturnCode text(const std::string& name, const std::string& body,
                         DuvEnDocumentFormat format = DuvEnDocumentFormat_Text, const char* model = nullptr) {
        return duvIndexUpdateDocument(update, id(name), format, model, body.data(), body.size(), 1208,
                                      "en_US");
    }
    // Process has to come before commit; a commit without it is refused and the batch must then be
    // rolled back. The update handle can take the next batch afterwards.
    void commit() {
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateProcess(update));
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateCommit(update));
    }
    // The names of the documents holding the word (in the field, when
    // given), through the engine and the document-map exports.
    std::set<std::string> found(const char* word, uint16_t field = 0) {
        // Value initialization sets the members not assigned below to zero. The condition only
        // points to this local, which is fine because namesOf() has closed and released the result
        // before it returns.
        HvkWordCond wc{};
        wc.type = 'W';
        wc.wordp = word;
        wc.wordlen = static_cast<uint16_t>(strlen(word));
        wc.precision = 100;
        wc.casesens = 'N';
        // The default 0 searches the whole document. A test that looks up a field number must
        // therefore make sure it did not get 0, or the search would silently be unrestricted.
        wc.fld_number = field;
        HvkSearchCond c{};
        c.kind = HVK_COND_STRUCT;
        c.codepage = 34;
        c.struct_num = 1;
        c.struct_word = &wc;
        c.struct_order = "1";
        return namesOf(c);
    }
    // The names of the documents an engine query string finds.
    std::set<std::string> matching(const char* query) {
        // A query string takes the place of the word structures used by found(); the rest of the
        // way, from hits to names, is the same.
        HvkSearchCond c{};
        c.kind = HVK_COND_QUERY;
        c.codepage = 34;
        c.query = query;
        return namesOf(c);
    }
    // The names of the documents whose number attribute lies in [lo, hi].
    std::set<std::string> inRange(int16_t item, double lo, double hi) {
        HvkItemCond ic{};
        ic.item_number = item;
        ic.item_type = 'N';
        ic.num_min_value = lo;
        ic.num_max_value = hi;
        // Both ends are inclusive, and the tests depend on it: they ask for a single value with lo
        // equal to hi, such as 7 to 7, which open ends could never match.
        ic.num_min_equal = 'I';
        ic.num_max_equal = 'I';
        HvkSearchCond c{};
        c.kind = HVK_COND_ITEMS;
        c.codepage = 34;
        c.item_num = 1;
        c.item = &ic;
        c.item_order = "1";
        return namesOf(c);
    }
    // Works in two stages. The engine's search yields document numbers, then the document map
    // turns these into names. A test that compares names thus checks that the engine index and the
    // maps agree on the numbers.
    std::set<std::string> namesOf(const HvkSearchCond& c) {
        HvkResult r{};
        r.res_type = HVK_RES_MEMORY;
        r.res_dataform = 1;
        HvkStatus st{};
        // The engine gets the index by name and directory and knows nothing of the update handle.
        // The strings made by idx() and dir.file() are temporaries that live until this call
        // returns.
        HVKsearchIndex(nullptr, "ix", idx().c_str(), dir.file("wrk").c_str(), c, nullptr, nullptr, nullptr,
                       &r, &st);
        // A failed search is recorded here and the function still returns a set, so a test may
        // report a second mismatch that follows from the first.
        EXPECT_EQ(0, st.retcode) << st.errcode;
        std::vector<DuvTyDocumentNumber> numbers;
        // A null result handle is taken as no hits; there is then nothing to open, close or
        // release.
        if (r.res_handle != nullptr) {
            HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
            // Each call yields the next document although its arguments stay the same. The loop
            // has no count to go by: it ends at the first nonzero return code.
            for (;;) {
                HvkOccurrence* occ = nullptr;
                int32_t n = 0;
                float score = 0;
                HVKsearchIndex_LookResult_Doc(r.res_handle, -1, &occ, &n, &score, nullptr, &st);
                if (st.retcode != 0) break;
                // Only the document matters here, so the first occurrence is enough and the others
                // are ignored.
                numbers.push_back(static_cast<DuvTyDocumentNumber>(occ[0].docno));
            }
            // Closed first, then released. Both calls reuse st, whose last value was just the end
            // of the loop above.
            HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
            HVKsearchIndex_ReleaseResult(r.res_handle, &st);
        }
        std::set<std::string> names;
        // Without hits there is nothing to translate, and the map is not asked with a count of
        // zero.
        if (numbers.empty()) return names;
        DuvTyIndexSearchHandle search = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexSearch(open("ix"), &search));
        uint16_t size = 0;
        duvGetMaxDocNameSize(search, &size);
        std::vector<uint16_t> lengths(numbers.size());
        // One slot of the largest name size for each document, side by side. If size were 100 and
        // three documents were found, the buffer would have 300 bytes and the third name would
        // start at byte 200.
        std::vector<uint8_t> buffer(numbers.size() * size);
        EXPECT_EQ(DuvEnReturnCode_Success, duvDocMapObtainDocumentIds(search, numbers.size(), numbers.data(),
                                                                      lengths.data(), buffer.data(), 0));
        // The length, not a terminator, ends each name, so a name with zero bytes comes back
        // whole. The set drops the order of the hits, which the tests therefore do not check.
        for (size_t i = 0; i < numbers.size(); ++i)
            names.insert(std::string(reinterpret_cast<const char*>(&buffer[i * size]), lengths[i]));
        duvHandleDeleteIndexSearch(&search);
        return names;
    }
    // Every file of the index directory with its content.
    std::map<std::string, std::string> snapshot() const {
        // Comparing two of these maps compares file names as well as bytes, so a backup or journal
        // file left behind shows up just as a changed byte does. The paths are relative to the
        // index directory.
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(idx())) {
            if (!entry.is_regular_file()) continue;
            files[std::filesystem::relative(entry.path(), idx()).string()] = readBytes(entry.path().string());
        }
        return files;
    }
    // Counts through open("ix") and not through the update handle; documents of a batch that was
    // never committed do not show.
    uint64_t documents() {
        uint64_t n = 0;
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainNumberOfDocuments(open("ix"), &n));
        return n;
    }

    // Made in SetUp. The update, identity and merge handles of the tests are created on it.
    DuvTyIndexHandle index = nullptr;
    // One handle for all batches of a test. Deleting it through the export sets it to null, which
    // TearDown relies on.
    DuvTyIndexUpdateHandle update = nullptr;
    // Every handle in here is deleted by TearDown, so a test that deletes a handle itself must not
    // add it.
    std::vector<DuvTyDocumentIDHandle> ids;
};

// Each call has one bad argument among good ones. The reason and origin then show which check
// refused it, and the pending flag shows that the refused call left the update object alone.
TEST_F(UpdateApiTest, ArgumentChecksInOrder) {
    DuvTyDocumentIDHandle d = id("a");
    // One row is one call with the error expected from it. An empty context means that the context
    // is not compared.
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
    // The rows follow the order of the checks, as the rising origins show: 213, 227, 232, 240,
    // 246, 253. Language and territory share 246, since one check judges the whole language
    // string; only the context tells them apart.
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
        // The length is 1 in every row, so the row without a buffer is a null pointer with a
        // nonzero length. An empty document is another matter: it is taken, with a warning.
        EXPECT_EQ(DuvEnReturnCode_Error,
                  duvIndexUpdateDocument(update, c.id, c.format, c.model, c.buffer, 1, c.ccsid, c.language));
        EXPECT_EQ(c.reason, reason());
        // The action is Inform and not Rollback: the caller can correct the argument and carry on
        // with the same batch.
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
    // As an unsigned number -5 becomes 18446744073709551611. The second value is the smallest
    // length that is too large, so the limit itself is pinned and not just some huge number.
    for (uint64_t length : {static_cast<uint64_t>(-5), static_cast<uint64_t>(HVK_DOCLEN_MAX) + 1}) {
        for (DuvEnDocumentFormat format : {DuvEnDocumentFormat_Text, DuvEnDocumentFormat_Html}) {
            SCOPED_TRACE(std::to_string(length) + " " + std::to_string(format));
            // The CCSID is 0 here, and the call still gets as far as the length check at 257, past
            // the CCSID check at 240.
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
    // Days 0 and 32 and months 0 and 13 lie just outside 1 to 31 and 1 to 12. The other part of
    // each date is valid, so origin 501 belongs to the day and 507 to the month.
    for (const DateCase& c :
         {DateCase{0, 1, "duv_api/duv_api_index_update:501", "Attribute number overflow: 0"},
          DateCase{32, 1, "duv_api/duv_api_index_update:501", "Attribute number overflow: 32"},
          DateCase{1, 0, "duv_api/duv_api_index_update:507", "Attribute number overflow: 0"},
          DateCase{1, 13, "duv_api/duv_api_index_update:507", "Attribute number overflow: 13"}}) {
        // The string "day" is the attribute's name; the day itself is the number after it. The
        // year is 0 in each call and is not what gets refused.
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateSetDateAttribute(update, d, "day", c.day, c.month, 0));
        EXPECT_EQ(c.origin, origin());
        EXPECT_EQ(c.context, context());
    }
    // The attribute name is missing here, the string value in the next call and the identity in
    // the one after. Each has an origin of its own.
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateSetNumberAttribute(update, d, nullptr, 1));
    EXPECT_EQ("duv_api/duv_api_index_update:563", origin());
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateSetStringAttribute(update, d, "s", nullptr, 1, 1208));
    EXPECT_EQ("duv_api/duv_api_index_update:627", origin());
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateRemoveDocument(update, nullptr));
    EXPECT_EQ("duv_api/duv_api_index_update:320", origin());
    // Checked once more before the first accepted call, so that the pending flag seen further down
    // can only come from the accepted calls.
    EXPECT_EQ(0, duvIndexUpdateIsPending(update));
    // Year 0 and CCSID 0 are accepted.
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateSetDateAttribute(update, d, "day", 1, 1, 0));
    // Same document as the date attribute just set, so this text completes it. A text for another
    // name would be refused at this point.
    EXPECT_EQ(DuvEnReturnCode_Success,
              duvIndexUpdateDocument(update, d, DuvEnDocumentFormat_Text, nullptr, "x y", 3, 0, "x-all"));
    EXPECT_EQ(1, duvIndexUpdateIsPending(update));
    // Null handles and pointers.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvIndexUpdateProcess(nullptr));
    EXPECT_EQ(0, duvIndexUpdateIsPending(nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIndexUpdate(index, nullptr));
    EXPECT_EQ("duv_api/duv_api_index_update:84", origin());
    // The update's query functions answer 0.0 both for a null handle and for a number they do not
    // serve. The merge's counterparts differ: they answer 16.0 for a null handle.
    EXPECT_EQ(0.0, duvIndexUpdateGetTimes(nullptr, 100002));
    EXPECT_EQ(0.0, duvIndexUpdateGetStatistics(update, 5));
}

// One long sequence on a single handle. Each part that leaves the handle refusing further work
// ends with a rollback, so the next one starts from an idle handle.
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
    // The reason changes from the original mistake to Index_rollback_required. From here on the
    // handle reports its state and no longer the first error.
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateProcess(update));
    EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateCommit(update));
    EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, reason());
    // This also drops the empty document "e" that was accepted at the start.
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
    // The one commit that succeeded had an empty batch, and the documents accepted earlier were
    // rolled back.
    EXPECT_EQ(0u, documents());
}

// Every call in every state through the exports: reasons and actions as
// the callers see them, and only rollback helps after a refusal.
TEST_F(UpdateApiTest, EveryCallInEveryState) {
    // A committed document gives the REMOVE call something to remove. It must still be there at
    // the end, since each removal is rolled back.
    ASSERT_EQ(DuvEnReturnCode_Success, text("a", "base"));
    commit();
    // The order of the states is the order of the table's columns, and the calls below give its
    // rows. The last name of each enum is the count that sizes the table and bounds the loops, so
    // a new state or call goes before it.
    enum State { IDLE, OPEN, DOCUMENT_OPEN, PROCESSED, PROCESSED_EMPTY, ROLLBACK_REQUIRED, STATES };
    enum Call { ATTRIBUTE, DOCUMENT, OTHER_DOCUMENT, REMOVE, PROCESS, COMMIT, ROLLBACK, CALLS };
    struct Outcome {
        DuvEnReturnCode rc;
        DuvEnReasonCode reason;
    };
    const Outcome ok{DuvEnReturnCode_Success, DuvEnReasonCode_Success};
    const Outcome seq{DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_calling_sequence};
    const Outcome marked{DuvEnReturnCode_Error, DuvEnReasonCode_Index_rollback_required};
    // Read as table[call][state]. COMMIT, for example, is out of sequence in the first three
    // states because nothing has been processed, and succeeds in both processed states. PROCESS is
    // refused in DOCUMENT_OPEN because a document still waits for its text.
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
            // DOCUMENT_OPEN opens this same document, so ATTRIBUTE and DOCUMENT carry on with it,
            // while OTHER_DOCUMENT and REMOVE name "d" and "a" and are refused there.
            DuvTyDocumentIDHandle b = id("b");
            switch (s) {
                case OPEN:
                    // A text completes its document, so the batch is pending with no document half
                    // open.
                    ASSERT_EQ(DuvEnReturnCode_Success, text("c", "open"));
                    break;
                case DOCUMENT_OPEN:
                    // An attribute without a text leaves "b" open.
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
                    // A commit with nothing processed is the shortest way into this state: the
                    // refusal itself marks the handle.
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
            // The reason is read only after a failure. For a success the table's Success entry is
            // matched by a constant, so nothing depends on what the error object holds then.
            EXPECT_EQ(table[c][s].reason, rc == DuvEnReturnCode_Success ? DuvEnReasonCode_Success : reason());
            // Whatever the first refusal was, a process call after it must be refused with
            // Index_rollback_required. This proves that the refusal has marked the handle.
            if (rc == DuvEnReturnCode_Error) {
                EXPECT_EQ(DuvEnErrorAction_Rollback, duvErrorInfoGetAction(m_info));
                EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateProcess(update));
                EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, reason());
            }
            // Accepted in every state, after a successful commit and a second time after a
            // rollback too. It takes the handle back to IDLE for the next combination.
            EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRollback(update));
            EXPECT_EQ(0, duvIndexUpdateIsPending(update));
        }
    }
    // Only the commits of the processed states reached the index.
    EXPECT_EQ((std::set<std::string>{"c"}), found("open"));
    EXPECT_EQ((std::set<std::string>{"a"}), found("base"));
}

TEST_F(UpdateApiTest, DocumentsOfThreeFormatsWithAttributesEndToEnd) {
    // Maps the title element to a field of the same name. Only document "x" is given this model,
    // so only "x" can have text in the field.
    const std::string xmlModel =
        "<XMLModel><XMLFieldDefinition name=\"title\" locator=\"doc/title\"/></XMLModel>";
    ASSERT_EQ(DuvEnReturnCode_Success,
              duvIndexAddDocumentModel(index, "xm", xmlModel.data(), xmlModel.size()));
    DuvTyDocumentIDHandle a = id("a");
    // Attributes come before the text and under the same identity; the text call then closes the
    // document.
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
    // Here only to be removed by the second batch.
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
    // Number 1 belongs to the empty element that a name map starts with, so a real field lies
    // above it. A 0 would make found() search without a field, and the check for "gamma" below
    // would then pass without testing the restriction.
    ASSERT_GT(title, 1);
    EXPECT_EQ((std::set<std::string>{"x"}), found("gamma", title));
    EXPECT_TRUE(found("delta", title).empty());
    EXPECT_TRUE(found("alpha", title).empty());
    EXPECT_EQ((std::set<std::string>{"x"}), found("gamma"));
    // The same handle takes the next batch: a replacement and a removal.
    EXPECT_EQ(DuvEnReturnCode_Success, text("a", "plain words omega"));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRemoveDocument(update, id("r")));
    // Removing an unknown name is an error of this call alone. The batch is not marked for
    // rollback, as the commit below shows.
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateRemoveDocument(update, id("nobody")));
    EXPECT_EQ(DuvEnReasonCode_Docmap_docid_not_found, reason());
    commit();
    // Four documents, less "r"; the replacement of "a" does not change the count.
    EXPECT_EQ(3u, documents());
    EXPECT_TRUE(found("alpha").empty());
    EXPECT_EQ((std::set<std::string>{"a"}), found("omega"));
    EXPECT_TRUE(found("removed").empty());
}

// A paragraph end of HTML ends the word before it; inline tags still join
// the words they stand between.
TEST_F(UpdateApiTest, HtmlParagraphEndsBreakWords) {
    // The tags stand directly against the letters, so it is the tags that decide where words end.
    // The inline b tag leaves "boldface" one word, whereas br separates "alpha" from "beta".
    ASSERT_EQ(DuvEnReturnCode_Success,
              text("p", "<p>apple grape</p><p>bold<b>face</b> alpha<br>beta</p>", DuvEnDocumentFormat_Html));
    ASSERT_EQ(DuvEnReturnCode_Success,
              text("s", "<p>hpone hpthree</p><p>hptwo</p>", DuvEnDocumentFormat_Html));
    // The same for the end of a list and for a table cell, again without any blank in between.
    ASSERT_EQ(DuvEnReturnCode_Success,
              text("l", "<ol>olfirst</ol>olsecond<table>tbcell</table>", DuvEnDocumentFormat_Html));
    commit();
    for (const char* word : {"apple", "grape", "boldface", "alpha", "beta"})
        EXPECT_EQ((std::set<std::string>{"p"}), found(word)) << word;
    for (const char* word : {"hpone", "hpthree", "hptwo"})
        EXPECT_EQ((std::set<std::string>{"s"}), found(word)) << word;
    for (const char* word : {"olfirst", "olsecond", "tbcell"})
        EXPECT_EQ((std::set<std::string>{"l"}), found(word)) << word;
    // The long words would exist if a paragraph or list end did not break the run. "bold" and
    // "face" would exist if the inline tag did.
    for (const char* word : {"grapeboldface", "bold", "face", "hpthreehptwo", "olfirstolsecond"})
        EXPECT_TRUE(found(word).empty()) << word;
    // The paragraphs are where they were.
    EXPECT_EQ((std::set<std::string>{"s"}), matching("\"hpone\" *1 \"hpthree\""));
    EXPECT_TRUE(matching("\"hpthree\" *1 \"hptwo\"").empty());
    EXPECT_EQ((std::set<std::string>{"p"}), matching("\"alpha\" *1 \"beta\""));
    EXPECT_TRUE(matching("\"apple\" *1 \"beta\"").empty());
}

// Through the filter kit every property of a document is a word run of its
// own: its words are found inside their field and outside, the body's first
// word too; a date attribute keeps its value.
TEST_F(UpdateApiTest, FilteredDocumentPropertiesAreWordRunsOfTheirOwn) {
    // Maps the title to a field "ttl" and the creation date to a date attribute "made". Author and
    // subject are left out of the model.
    const std::string model =
        "<INSOModel><INSOFieldDefinition name=\"ttl\" tag=\"SCCCA_TITLE\"/>"
        "<INSOAttributeDefinition name=\"made\" type=\"DATE\" tag=\"SCCCA_CREATIONDATE\"/></INSOModel>";
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexAddDocumentModel(index, "office", model.data(), model.size()));
    // Three file formats with the same body and the same properties, so a single set of
    // expectations fits all of them.
    const std::map<std::string, std::string> docs = {
        {"pdf", filtertest::makePdf({{"pdfone pdfkiwi"}}, {{"Title", "(ptitle)"},
                                                           {"Author", "(pauthor)"},
                                                           {"Subject", "(psubject)"},
                                                           {"CreationDate", "(D:20210304)"}})},
        {"odt",
         filtertest::makeOdt("<text:p>pdfone pdfkiwi</text:p>",
                             "<dc:title>ptitle</dc:title><meta:initial-creator>pauthor</meta:initial-creator>"
                             "<dc:subject>psubject</dc:subject>"
                             "<meta:creation-date>2021-03-04T10:00:00</meta:creation-date>")},
        {"docx", filtertest::makeDocx("<w:p><w:r><w:t>pdfone pdfkiwi</w:t></w:r></w:p>",
                                      "<dc:title>ptitle</dc:title><dc:creator>pauthor</dc:creator>"
                                      "<dc:subject>psubject</dc:subject>"
                                      "<dcterms:created>2021-03-04T10:00:00Z</dcterms:created>")},
    };
    // Each file is indexed twice, without a model under its own name and with one under the name
    // plus "-m". The three sets collect the names the searches are compared with.
    std::set<std::string> plain, modelled, all;
    for (const auto& [name, bytes] : docs) {
        ASSERT_EQ(DuvEnReturnCode_Success, text(name, bytes, DuvEnDocumentFormat_Inso)) << name;
        ASSERT_EQ(DuvEnReturnCode_Success, text(name + "-m", bytes, DuvEnDocumentFormat_Inso, "office"))
            << name;
        plain.insert(name);
        modelled.insert(name + "-m");
        all.insert({name, name + "-m"});
    }
    commit();
    for (const char* word : {"ptitle", "pauthor", "psubject", "pdfone", "pdfkiwi"})
        EXPECT_EQ(all, found(word)) << word;
    // These are the words that would arise if the properties ran into each other or into the body.
    // "04pdfone", for one, is the end of the creation date joined to the first word of the text.
    for (const char* word : {"ptitlepauthorpsubject2021", "ptitlepauthor", "04pdfone", "psubjectpdfone"})
        EXPECT_TRUE(found(word).empty()) << word;
    DuvTyIndexSearchHandle search = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexSearch(open("ix"), &search));
    DuvTyFieldNumber title = 0, author = 0, ttl = 0;
    uint16_t made = 0;
    EXPECT_EQ(DuvEnReturnCode_Success, duvFieldMapNameToNumber(search, "SCCCA_TITLE", &title));
    EXPECT_EQ(DuvEnReturnCode_Success, duvFieldMapNameToNumber(search, "SCCCA_PRIMARYAUTHOR", &author));
    EXPECT_EQ(DuvEnReturnCode_Success, duvFieldMapNameToNumber(search, "ttl", &ttl));
    EXPECT_EQ(DuvEnReturnCode_Success,
              duvAttributeMapNameToNumber(search, "made", DuvEnAttributeType_Date, &made));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&search));
    ASSERT_GT(title, 1);
    ASSERT_GT(ttl, 1);
    // Without a model the title stands in the SCCCA_TITLE field, with the model in "ttl" instead.
    // Each field therefore finds one half of the documents, although the search without a field
    // finds all six.
    EXPECT_EQ(plain, found("ptitle", title));
    EXPECT_EQ(plain, found("pauthor", author));
    EXPECT_EQ(modelled, found("ptitle", ttl));
    // Words of other properties and of the body must not lie inside the title field, whichever
    // name it has.
    for (const char* word : {"pauthor", "psubject", "pdfone"}) {
        EXPECT_TRUE(found(word, title).empty()) << word;
        EXPECT_TRUE(found(word, ttl).empty()) << word;
    }
    // A date is compared as the number year * 10000 + month * 100 + day, so 2021-03-04 is
    // 20210304. Only the documents with the model have the attribute.
    EXPECT_EQ(modelled, inRange(static_cast<int16_t>(made), 20210304, 20210304));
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
    // Deleted without a rollback call. The deletion itself must drop the replacement of "a" and
    // the new "b", and it sets the handle to null so that TearDown leaves it alone.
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
    // Every document has a word of its own, "w1" to "w5", so a search can tell exactly which of
    // them is still there.
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(DuvEnReturnCode_Success, text("k" + std::to_string(i), "old w" + std::to_string(i)));
    commit();
    // Taken once and used for all failures below. This works because each rollback must restore
    // the very same bytes, so a leftover of one round would make the following ones fail as well.
    const auto before = snapshot();
    // Each batch replaces, removes and adds a document, so a rollback has all three kinds of
    // change to undo. It stops after process, leaving the commit to the step under test.
    const auto processedBatch = [&] {
        ASSERT_EQ(DuvEnReturnCode_Success, text("k1", "new"));
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRemoveDocument(update, id("k2")));
        ASSERT_EQ(DuvEnReturnCode_Success, text("n1", "new"));
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateProcess(update));
    };
    // The hooks are cleared between the failed commit and the rollback. A hook left in place could
    // make the rollback fail as well.
    const auto failedCommitRolledBack = [&] {
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexUpdateCommit(update));
        duvSetCommitStepHook(nullptr);
        hvk_CommitSetStepHook(nullptr);
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRollback(update));
        EXPECT_EQ(0, duvIndexUpdateIsPending(update));
    };
    // The byte comparison covers the files; the searches after it show that the index still opens
    // and answers as before.
    const auto expectOld = [&] {
        EXPECT_EQ(before, snapshot());
        EXPECT_EQ(5u, documents());
        EXPECT_TRUE(found("new").empty());
        EXPECT_EQ((std::set<std::string>{"k2"}), found("w2"));
    };
    // Eleven file steps and then three engine steps, fourteen failures in a row on the same update
    // handle. Each round thus also proves that the handle was usable after the one before.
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
    // Step 12 is the first file step after the engine's commit. The commit still returns an error
    // and the rollback still succeeds, but the rollback no longer undoes the batch.
    g_ulFailAt = 12;
    duvSetCommitStepHook(failCommitStep);
    failedCommitRolledBack();
    // Five documents, less "k2", plus "n1". The count equals the old one, so it is the searches
    // that tell the new state from the old.
    EXPECT_EQ(5u, documents());
    EXPECT_EQ((std::set<std::string>{"k1", "n1"}), found("new"));
    EXPECT_TRUE(found("w2").empty());
    // The handle takes a further batch after this kind of failure too.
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
    // The context may have several lines, and the last one is compared. Without a line break
    // rfind() gives npos, and adding 1 wraps it to 0, so the whole text is taken.
    EXPECT_EQ("Merge operation", context().substr(context().rfind('\n') + 1));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMergeProcess(merge));
    EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, reason());
    // In the same state the update exports give Rollback as the action; the merge exports give
    // Inform.
    EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexMerge(&merge));
    EXPECT_EQ(nullptr, merge);

    // Of 40 documents 31 are removed in a second batch, which leaves 9. That many deletions are
    // enough for the index to recommend a merge.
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
    // The list of deleted documents is still there, so the rolled-back merge has used up nothing
    // and a new merge handle can start again.
    EXPECT_TRUE(std::filesystem::exists(idx() + "ix.del"));
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexMerge(index, &merge));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeProcess(merge));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeCommit(merge));
    // After its commit the handle needs another process before it could commit again.
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMergeCommit(merge));
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence, reason());
    // With a live handle an unserved number gives 0.0, whereas the null handle further down gives
    // 16.0.
    EXPECT_EQ(0.0, duvIndexMergeGetTimes(merge, 100000));
    EXPECT_EQ(0.0, duvIndexMergeGetStatistics(merge, 7));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexMerge(&merge));
    EXPECT_EQ(16.0, duvIndexMergeGetTimes(nullptr, 100000));
    EXPECT_EQ(16.0, duvIndexMergeGetStatistics(nullptr, 100000));
    EXPECT_FALSE(std::filesystem::exists(idx() + "ix.del"));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainMergeIsRecommended(index, &fRecommended));
    EXPECT_EQ(0, fRecommended);
    // The merge drops only what was already deleted: 40 less 31 is 9, in the document map and in
    // the engine's search alike.
    EXPECT_EQ(9u, documents());
    EXPECT_EQ(9u, found("kept").size());
}

// Documents that a batch numbers and then replaces or removes again (one
// with an attribute) are deleted by the engine run that took them in:
// after the one engine commit of the batch, searches find neither their
// words nor the attribute, and the engine index verifies without them.
TEST_F(UpdateApiTest, DocumentsAddedAndDeletedInOneBatchAreGoneAfterTheCommit) {
    for (const char* name : {"a", "b"}) ASSERT_EQ(DuvEnReturnCode_Success, text(name, "common base"));
    commit();
    // The attribute and the text go in under this handle, and the removal comes through a second
    // handle of the same name, all before the batch is processed.
    DuvTyDocumentIDHandle t1 = id("t1");
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateSetNumberAttribute(update, t1, "num", 7));
    const std::string body = "common tone";
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateDocument(update, t1, DuvEnDocumentFormat_Text, nullptr,
                                                              body.data(), body.size(), 1208, "en_US"));
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRemoveDocument(update, id("t1")));
    ASSERT_EQ(DuvEnReturnCode_Success, text("t2", "common ttwo"));
    ASSERT_EQ(DuvEnReturnCode_Success, text("t2", "common tthree"));
    // "a" is already committed, so the first text replaces a document of the index and the second
    // one replaces a document of this very batch.
    ASSERT_EQ(DuvEnReturnCode_Success, text("a", "common anew"));
    ASSERT_EQ(DuvEnReturnCode_Success, text("a", "common again"));
    // A lambda can be handed over as a plain function only if it captures nothing, and a static
    // variable can be used in it without a capture.
    static int s_iJournals;
    // A static variable keeps its value when the test is repeated in one process, hence the reset.
    s_iJournals = 0;
    hvk_CommitSetStepHook([](int iStep) {
        // Adds 1 at the journal step and 0 at any other. The hook then returns 0, so no step fails
        // and the commit is only watched.
        s_iJournals += iStep == HVK_COMMIT_JOURNAL;
        return 0;
    });
    commit();
    hvk_CommitSetStepHook(nullptr);
    // One journal step means one engine commit for the whole batch, with no second one to take out
    // the documents deleted again.
    EXPECT_EQ(1, s_iJournals);

    EXPECT_EQ(3u, documents());
    EXPECT_EQ((std::set<std::string>{"a", "b", "t2"}), found("common"));
    for (const char* word : {"tone", "ttwo", "anew"}) EXPECT_TRUE(found(word).empty()) << word;
    EXPECT_EQ((std::set<std::string>{"t2"}), found("tthree"));
    EXPECT_EQ((std::set<std::string>{"a"}), found("again"));
    EXPECT_EQ((std::set<std::string>{"b"}), found("base"));
    DuvTyIndexSearchHandle search = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexSearch(open("ix"), &search));
    uint16_t num = 0;
    EXPECT_EQ(DuvEnReturnCode_Success,
              duvAttributeMapNameToNumber(search, "num", DuvEnAttributeType_Number, &num));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&search));
    // The attribute name still has a number in the map, but the document that held the value 7
    // must not be found by it.
    EXPECT_TRUE(inRange(static_cast<int16_t>(num), 7, 7).empty());
    // The full-text part: "b" in the main part, "a" and "t2" beside it.
    for (uint32_t kind : {0x40u, 0u}) {
        HvkVerifyInfo vi{};
        HvkStatus st{};
        HVKverifyIndex("ix", idx().c_str(), nullptr, kind | 0x08, &vi, &st);
        EXPECT_EQ(0, st.retcode) << kind << " " << st.errcode;
        // The counts are compared for the first of the two runs only; the second just has to
        // verify without an error.
        if (kind != 0) {
            EXPECT_EQ(1, vi.main_count);
            EXPECT_EQ(2, vi.supp_count);
        }
    }
}

// Names that differ only by trailing zero bytes, in one run of shuffled
// order: the map keeps each twin under its own number, found by both
// lookups, and a later batch asking for the numbers again gets the same.
TEST_F(UpdateApiTest, NamesThatDifferByTrailingZeroBytesKeepTheirNumbers) {
    std::vector<std::string> names;
    for (int i = 0; i < 2500; ++i) {
        // A name has 9 characters plus the terminator, so 16 bytes are enough. The twin below has
        // 10 bytes, the last of them zero.
        char ach[16];
        snprintf(ach, sizeof ach, "twin-%04d", i);
        names.push_back(ach);
        names.push_back(std::string(ach) + std::string(1, '\0'));
    }
    // A fixed seed, so a failure can be repeated with the same order of names.
    std::mt19937 random(76);
    std::shuffle(names.begin(), names.end(), random);
    std::map<std::string, DuvTyDocumentNumber> numbers;
    // Handles are made and deleted one at a time here. With id() all 5000 would stay open until
    // TearDown.
    for (const std::string& name : names) {
        DuvTyDocumentIDHandle h = nullptr;
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewDocumentID(index, &h));
        ASSERT_EQ(DuvEnReturnCode_Success,
                  duvDocumentIDSetName(h, reinterpret_cast<const uint8_t*>(name.data()), name.size()));
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateDocument(update, h, DuvEnDocumentFormat_Text,
                                                                  nullptr, "twin", 4, 1208, "en_US"));
        // The number can be had as soon as the document is accepted, before the batch is processed
        // or committed.
        ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDObtainNumber(h, &numbers[name]));
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleDeleteDocumentID(&h));
    }
    commit();
    // std::string compares its full length, so the twins are separate keys. A total of 5000 shows
    // that none of the 2500 pairs fell together in the test's own map.
    ASSERT_EQ(5000u, numbers.size());

    DuvTyIndexHandle reader = open("ix");
    DuvTyIndexSearchHandle search = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexSearch(reader, &search));
    // Lookups in name order, the order the map serves best: each starts
    // where the one before ended.
    size_t ulWrong = 0;
    for (const auto& [name, expected] : numbers) {
        // Points into the key of the map, which outlives the call. The size member carries the
        // trailing zero byte.
        DuvStDocumentId stId{reinterpret_cast<const uint8_t*>(name.data()),
                             static_cast<uint16_t>(name.size())};
        DuvTyDocumentNumber number = 0;
        EXPECT_EQ(DuvEnReturnCode_Success, duvDocMapIdToNumber(search, &stId, &number));
        // Wrong numbers are counted and checked once after the loop, which avoids a message for
        // each of up to 5000 names.
        ulWrong += number != expected;
    }
    EXPECT_EQ(0u, ulWrong);
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&search));
    // The next batch numbers no name anew; it removes one pair of twins.
    ulWrong = 0;
    for (const auto& [name, expected] : numbers) {
        DuvTyDocumentIDHandle h = nullptr;
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewDocumentID(index, &h));
        ASSERT_EQ(DuvEnReturnCode_Success,
                  duvDocumentIDSetName(h, reinterpret_cast<const uint8_t*>(name.data()), name.size()));
        DuvTyDocumentNumber number = 0;
        EXPECT_EQ(DuvEnReturnCode_Success, duvDocumentIDObtainNumber(h, &number));
        ulWrong += number != expected;
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleDeleteDocumentID(&h));
    }
    EXPECT_EQ(0u, ulWrong);
    // The explicit length 10 keeps the zero byte in the second name. Built from the literal alone
    // it would be "twin-0042" again, and the twin would stay.
    for (const std::string& name : {std::string("twin-0042"), std::string("twin-0042\0", 10)})
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRemoveDocument(update, id(name)));
    commit();
    EXPECT_EQ(4998u, documents());
    DuvTyDocumentNumber highest = 0;
    EXPECT_EQ(DuvEnReturnCode_Success, duvGetMaxDocNumber(index, &highest));
    // Removal does not renumber: two documents are gone and 4998 are left, yet the highest number
    // is still 5000.
    EXPECT_EQ(5000u, highest);
}

// A name lookup between the update's commit and the merge (on one index
// handle) leaves the merge its deleted list: both maps lose the deleted
// numbers, and the list and its work copy go.
TEST_F(UpdateApiTest, MergeAfterANameLookupDropsTheDeletedDocuments) {
    const auto retrieveByName = [&](const std::string& name) {
        DuvTyDocumentIDHandle h = nullptr;
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewDocumentID(index, &h));
        // The handle stays open until TearDown, so it still exists while the merge runs.
        ids.push_back(h);
        EXPECT_EQ(DuvEnReturnCode_Success,
                  duvDocumentIDRetrieveByName(h, reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    };
    const auto idToNumber = [&](const std::string& name) {
        DuvTyIndexSearchHandle search = nullptr;
        // The search handle is made on the index handle that the merge uses too, not on a freshly
        // opened one. A warning is acceptable here, an error is not.
        ASSERT_LE(duvHandleNewIndexSearch(index, &search), DuvEnReturnCode_Warning);
        DuvStDocumentId stId{reinterpret_cast<const uint8_t*>(name.data()),
                             static_cast<uint16_t>(name.size())};
        DuvTyDocumentNumber number = 0;
        EXPECT_EQ(DuvEnReturnCode_Success, duvDocMapIdToNumber(search, &stId, &number));
        EXPECT_NE(0u, number);
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&search));
    };
    // The two lambdas have different types; std::function lets them share an array so that one
    // loop body serves both.
    const std::function<void(const std::string&)> lookups[] = {retrieveByName, idToNumber};
    // The second round works on the index as the first merge left it, with names of its own, such
    // as "r1" after "r0".
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "duvDocumentIDRetrieveByName" : "duvDocMapIdToNumber");
        const std::string removed = "r" + std::to_string(i), replaced = "p" + std::to_string(i),
                          kept = "k" + std::to_string(i);
        for (const std::string& name : {removed, replaced, kept})
            ASSERT_EQ(DuvEnReturnCode_Success, text(name, "merged w" + name));
        commit();
        // The numbers must be read before the removal and the replacement, as they are what the
        // maps have to have lost after the merge.
        DuvTyDocumentNumber removedNumber = 0, replacedNumber = 0;
        for (auto [name, number] :
             {std::pair{&removed, &removedNumber}, std::pair{&replaced, &replacedNumber}}) {
            DuvTyDocumentIDHandle h = id(*name);
            ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDObtainNumber(h, number));
        }
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexUpdateRemoveDocument(update, id(removed)));
        // The replacement gets a new number. The old one counts as deleted, just like that of the
        // removed document.
        ASSERT_EQ(DuvEnReturnCode_Success, text(replaced, "merged n" + replaced));
        commit();
        // The lookup under test, placed between the commit that wrote the deleted list and the
        // merge that needs it. It asks for a document that remains.
        lookups[i](kept);
        DuvTyIndexMergeHandle merge = nullptr;
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexMerge(index, &merge));
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeProcess(merge));
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeCommit(merge));
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexMerge(&merge));

        EXPECT_FALSE(std::filesystem::exists(idx() + "ix.del"));
        EXPECT_FALSE(std::filesystem::exists(std::string(duvIndexGetWorkingDirectory(index)) + "ix.xel"));
        // Starts at 1 so that the check cannot pass merely because the call wrote nothing.
        DuvTyFlag fRecommended = 1;
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainMergeIsRecommended(index, &fRecommended));
        EXPECT_EQ(0, fRecommended);
        DuvTyIndexSearchHandle search = nullptr;
        ASSERT_LE(duvHandleNewIndexSearch(open("ix"), &search), DuvEnReturnCode_Warning);
        // The names are gone or point to new numbers, so the old numbers are looked up directly. A
        // number the merge had missed would still yield a name here.
        for (DuvTyDocumentNumber number : {removedNumber, replacedNumber}) {
            uint8_t abName[256] = {};
            DuvStDocumentId stId{abName, 0};
            EXPECT_EQ(DuvEnReturnCode_Error, duvDocMapNumberToId(search, number, &stId)) << number;
            EXPECT_EQ(DuvEnReasonCode_Docmap_docnumber_not_found, reason()) << number;
        }
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&search));
        EXPECT_TRUE(found(("w" + removed).c_str()).empty());
        EXPECT_EQ((std::set<std::string>{replaced}), found(("n" + replaced).c_str()));
        EXPECT_EQ((std::set<std::string>{kept}), found(("w" + kept).c_str()));
    }
    // Each of the two rounds leaves the replaced and the kept document.
    EXPECT_EQ(4u, documents());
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
    // The merge has not started yet, so this state has the deleted list and still recommends a
    // merge. Every failed merge below must return to it.
    const auto before = snapshot();
    // Rolled back, or deleted without a rollback: either ends the merge.
    const auto failedMerge = [&](bool fRollback) {
        DuvTyIndexMergeHandle merge = nullptr;
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexMerge(index, &merge));
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeProcess(merge));
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMergeCommit(merge));
        // Cleared before the rollback or deletion, so that the clean-up runs without an injected
        // failure.
        duvSetCommitStepHook(nullptr);
        hvk_CommitSetStepHook(nullptr);
        if (fRollback) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMergeRollback(merge));
        }
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexMerge(&merge));
    };
    // A merge does not change which documents are found, so the count is 9 in both cases. Only the
    // recommendation and the deleted list tell whether it was done.
    const auto expectState = [&](bool fMerged) {
        DuvTyFlag fRecommended = 0;
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainMergeIsRecommended(open("ix"), &fRecommended));
        EXPECT_EQ(fMerged ? 0 : 1, fRecommended);
        EXPECT_EQ(!fMerged, std::filesystem::exists(idx() + "ix.del"));
        EXPECT_EQ(9u, documents());
        EXPECT_EQ(9u, found("kept").size());
    };
    // Both endings pass through the eleven file steps and the three engine steps, 28 failed merges
    // in all. Each has a new merge handle, and all are compared with the one snapshot.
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
    // One step further the engine has committed. The commit still returns an error, and the
    // rollback that follows succeeds without bringing the deleted list back.
    g_ulFailAt = MERGE_STEPS + 1;
    duvSetCommitStepHook(failCommitStep);
    failedMerge(true);
    expectState(true);
}

}  // namespace
}  // namespace duvtest
