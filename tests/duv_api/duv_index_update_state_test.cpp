// The update object's calls in every state, and the failures of single
// document steps: which are refused (reason and action), which mark the
// update for rollback, and what a batch may go on with.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/duv_index/duv_update_fixture.h"

namespace duvtest {
namespace {

struct Outcome {
    DuvEnReasonCode reason;
    DuvEnErrorAction action;
};

class UpdateStateTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        newUpdate();
        for (const char* name : {"a", "b", "c"}) text(name, std::string("base ") + name);
        processAndCommit();
        newUpdate();
        docA = &id("c");
    }

    // A call as the exports make it: failures recorded, the update marked
    // for an action of Rollback or stronger, a document step reset after a
    // failure, text and removal also after success.
    Outcome call(const std::function<void()>& fn, bool fDocumentStep, bool fResetOnSuccess = true) {
        errorInfo.clearForCall();
        errorInfo.setCodes(DuvEnReturnCode_Success, DuvEnReasonCode_Success, DuvEnErrorAction_Inform);
        try {
            fn();
            if (fDocumentStep && fResetOnSuccess) update->resetDocumentState();
            return {DuvEnReasonCode_Success, DuvEnErrorAction_Inform};
        } catch (DuvClException& e) {
            errorInfo.setFromException(e);
        }
        if (errorInfo.getAction() >= DuvEnErrorAction_Rollback) update->setRollbackRequired();
        if (fDocumentStep) update->resetDocumentState();
        return {errorInfo.getReasonCode(), errorInfo.getAction()};
    }
    using UpdateFixture::attribute;
    Outcome attribute(DuvClDocumentId& d) {
        return call([&] { update->setNumberAttribute(d, "n", 1); }, true, false);
    }
    Outcome document(DuvClDocumentId& d) {
        return call(
            [&] {
                const std::string body = "body";
                update->updateDocument(d, DuvEnDocumentFormat_Text, nullptr, body.data(), body.size(), 1208,
                                       ZolClLanguage("en_US"));
            },
            true);
    }
    Outcome removal(const char* name) {
        DuvClDocumentId& d = id(name);
        return call([&] { update->removeDocument(d); }, true);
    }

    DuvClDocumentId* docA = nullptr;
};

enum State { IDLE, UPDATING, ATTRIBUTES, PROCESSED, PROCESSED_EMPTY, NEEDS_ROLLBACK, STATES };
const char* const STATE_NAMES[] = {"idle",      "updating",        "attributes given",
                                   "processed", "processed empty", "needs rollback"};

enum Call { ATTR_SAME, ATTR_OTHER, DOC_SAME, DOC_OTHER, REMOVE, PROCESS, COMMIT, ROLLBACK, CALLS };
const char* const CALL_NAMES[] = {"attribute of A", "attribute of B", "text of A", "text of B",
                                  "remove",         "process",        "commit",    "rollback"};

constexpr Outcome OK{DuvEnReasonCode_Success, DuvEnErrorAction_Inform};
constexpr Outcome SEQ{DuvEnReasonCode_Invalid_calling_sequence, DuvEnErrorAction_Rollback};
constexpr Outcome MARKED{DuvEnReasonCode_Index_rollback_required, DuvEnErrorAction_Rollback};

// Rows by call, columns by state.
const Outcome TABLE[CALLS][STATES] = {
    /* ATTR_SAME  */ {OK, OK, OK, SEQ, SEQ, MARKED},
    /* ATTR_OTHER */ {OK, OK, SEQ, SEQ, SEQ, MARKED},
    /* DOC_SAME   */ {OK, OK, OK, SEQ, SEQ, MARKED},
    /* DOC_OTHER  */ {OK, OK, SEQ, SEQ, SEQ, MARKED},
    /* REMOVE     */ {OK, OK, SEQ, SEQ, SEQ, MARKED},
    /* PROCESS    */ {OK, OK, SEQ, SEQ, SEQ, MARKED},
    /* COMMIT     */ {SEQ, SEQ, SEQ, OK, OK, MARKED},
    /* ROLLBACK   */ {OK, OK, OK, OK, OK, OK},
};

TEST_F(UpdateStateTest, EveryCallInEveryState) {
    for (int s = 0; s < STATES; ++s) {
        for (int c = 0; c < CALLS; ++c) {
            SCOPED_TRACE(std::string(STATE_NAMES[s]) + ": " + CALL_NAMES[c]);
            newUpdate();
            docA = &id("c");
            switch (s) {
                case UPDATING:
                    ASSERT_EQ(0, document(id("a")).reason);
                    break;
                case ATTRIBUTES:
                    ASSERT_EQ(0, attribute(*docA).reason);
                    break;
                case PROCESSED:
                    ASSERT_EQ(0, document(id("a")).reason);
                    update->process();
                    break;
                case PROCESSED_EMPTY:
                    update->process();
                    break;
                case NEEDS_ROLLBACK:
                    ASSERT_EQ(0, attribute(*docA).reason);
                    ASSERT_EQ(DuvEnErrorAction_Rollback, document(id("b")).action);
                    break;
                default:
                    break;
            }
            const bool fPendingBefore = update->isPending();
            Outcome o{};
            switch (c) {
                case ATTR_SAME:
                    o = attribute(*docA);
                    break;
                case ATTR_OTHER:
                    o = attribute(id("b"));
                    break;
                case DOC_SAME:
                    o = document(*docA);
                    break;
                case DOC_OTHER:
                    o = document(id("b"));
                    break;
                case REMOVE:
                    o = removal("a");
                    break;
                case PROCESS:
                    o = call([&] { update->process(); }, false);
                    break;
                case COMMIT:
                    o = call([&] { update->commit(); }, false);
                    break;
                case ROLLBACK:
                    o = call([&] { update->rollback(); }, false);
                    break;
            }
            EXPECT_EQ(TABLE[c][s].reason, o.reason);
            EXPECT_EQ(TABLE[c][s].action, o.action);
            if (o.reason == 0 && (c == COMMIT || c == ROLLBACK)) {
                EXPECT_FALSE(update->isPending());
                EXPECT_FALSE(update->isProcessed());
                EXPECT_FALSE(update->isRollbackRequired());
            }
            if (o.reason == 0 && c < PROCESS) {
                EXPECT_TRUE(update->isPending());
            }
            if (o.reason != 0) {
                EXPECT_EQ(fPendingBefore, update->isPending());
            }
            // After a refusal that asks for it only rollback helps.
            if (o.action >= DuvEnErrorAction_Rollback) {
                EXPECT_EQ(DuvEnReasonCode_Index_rollback_required,
                          call([&] { update->process(); }, false).reason);
                EXPECT_EQ(DuvEnReasonCode_Index_rollback_required,
                          call([&] { update->commit(); }, false).reason);
            }
            update->rollback();
        }
    }
    // Only the commits of the processed state reached the index: "a"
    // replaced; every rollback left the rest as it was.
    EXPECT_EQ((std::set<std::string>{"b", "c"}), found("base"));
    EXPECT_EQ((std::set<std::string>{"a"}), found("body"));
    EXPECT_EQ(3u, mappedDocuments());
}

TEST_F(UpdateStateTest, RefusedRemovalLeavesTheMapsAlone) {
    for (bool fMarked : {false, true}) {
        newUpdate();
        ASSERT_EQ(0, document(id("b")).reason);
        if (fMarked)
            update->setRollbackRequired();
        else
            update->process();
        EXPECT_EQ(fMarked ? MARKED.reason : SEQ.reason, removal("a").reason);
        update->rollback();
        // "a" is still mapped: a new batch can remove it.
        newUpdate();
        EXPECT_EQ(0, removal("a").reason);
        update->rollback();
    }
}

TEST_F(UpdateStateTest, FailuresThatLetTheBatchGoOn) {
    // Neither name nor number; an unmapped name removed; a format without
    // a parser: the batch goes on and commits what came after.
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docid, attribute(id("")).reason);
    EXPECT_EQ(DuvEnErrorAction_Inform, errorInfo.getAction());
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docid, document(id("")).reason);
    EXPECT_EQ(DuvEnReasonCode_Docmap_docid_not_found, removal("nobody").reason);
    EXPECT_EQ(DuvEnErrorAction_Inform, errorInfo.getAction());
    DuvClDocumentId& d = id("d");
    const Outcome o = call(
        [&] {
            update->updateDocument(d, static_cast<DuvEnDocumentFormat>(100007), nullptr, "x", 1, 1208,
                                   ZolClLanguage("en_US"));
        },
        true);
    EXPECT_EQ(DuvEnReasonCode_Document_format_not_supported, o.reason);
    EXPECT_EQ(DuvEnErrorAction_ReProcessDocument, o.action);
    EXPECT_FALSE(update->isRollbackRequired());
    EXPECT_EQ(0, document(id("d")).reason);
    processAndCommit();
    EXPECT_EQ((std::set<std::string>{"d"}), found("body"));
}

TEST_F(UpdateStateTest, InvalidIdentityWhileAttributesWaitNeedsRollback) {
    ASSERT_EQ(0, attribute(*docA).reason);
    const Outcome o = attribute(id(""));
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docid, o.reason);
    EXPECT_EQ(DuvEnErrorAction_Rollback, o.action);
    EXPECT_TRUE(update->isRollbackRequired());
}

TEST_F(UpdateStateTest, EmptyDocumentIsIndexedWithItsAttributesAndWarned) {
    DuvClDocumentId& d = id("e");
    ASSERT_EQ(0, call([&] { update->setNumberAttribute(d, "n", 77); }, true, false).reason);
    errorInfo.clearForCall();
    update->updateDocument(d, DuvEnDocumentFormat_Text, nullptr, "", 0, 1208, ZolClLanguage("en_US"));
    update->resetDocumentState();
    EXPECT_EQ(DuvEnReturnCode_Warning, errorInfo.getReturnCode());
    EXPECT_EQ(DuvEnReasonCode_Empty_document, errorInfo.getReasonCode());
    processAndCommit();
    EXPECT_EQ((std::set<std::string>{"e"}),
              names(numberRange(attribute("n", DuvEnAttributeType_Number), 77, 77)));
}

TEST_F(UpdateStateTest, LongStringValueIsCutAtWholeCharacters) {
    // 127 ASCII characters, then three of two bytes each: the cut keeps
    // the first of them whole.
    std::string value(127, 'x');
    value += "\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string whole = value.substr(0, 129);
    DuvClDocumentId& d = id("s");
    errorInfo.clearForCall();
    update->setStringAttribute(d, "s", value.data(), value.size(), 1208);
    EXPECT_EQ(DuvEnReturnCode_Warning, errorInfo.getReturnCode());
    EXPECT_EQ(DuvEnReasonCode_Attribute_truncated, errorInfo.getReasonCode());
    text(d, "cut");
    // Exactly 128 characters pass whole and quietly.
    DuvClDocumentId& e = id("t");
    errorInfo.clearForCall();
    update->setStringAttribute(e, "s", ("y" + whole.substr(1)).data(), whole.size(), 1208);
    EXPECT_EQ(DuvEnReturnCode_Success, errorInfo.getReturnCode());
    text(e, "whole");
    processAndCommit();
    const int16_t item = attribute("s", DuvEnAttributeType_String);
    EXPECT_EQ((std::set<std::string>{"s"}), names(itemText(item, whole)));
    EXPECT_EQ((std::set<std::string>{"t"}), names(itemText(item, "y" + whole.substr(1))));
}

}  // namespace
}  // namespace duvtest
