// The document model base: reading a definition, the item list, the error
// context, the shared definition words and the XML parser's error table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_documentmodel.h"
#include "duv_memory.h"
#include "duv_xmlerror.h"
#include "duv_xmlmodel.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_dl/duv_model_test_support.h"

namespace {

using duvtest::errorContext;
using duvtest::parse;

// A kind that records its start tags and takes one item per element after
// the root; "Fail" raises 206, "Crash" something that is no library error.
class RecordingModel : public DuvClDocumentModel {
public:
    // The tests pass null for the error data, so a failure is seen through the exception and
    // through the model's own error context.
    explicit RecordingModel(DuvClErrorData* pErrorData)
        : DuvClDocumentModel(pErrorData, DuvEnDocumentFormat_Xml) {}

    // The attributes arrive as Expat hands them over: names and values in turn, closed by a null
    // pointer. Each tag is recorded before anything can fail, so a tag that raises is in the list
    // as well.
    void startElement(const char* pszElement, const char** ppszAttributes) override {
        std::string tag = pszElement;
        // Steps over one name and value pair at a time; an element without attributes has the null
        // in first place and keeps its bare name.
        for (const char** pp = ppszAttributes; *pp != nullptr; pp += 2)
            tag += std::string(" ") + pp[0] + "=" + pp[1];
        tags.push_back(tag);
        // The first start tag is the root: it is recorded but makes no item. A parse of a root
        // with three elements therefore gives four tags and three items.
        if (!iv_bInModel) {
            iv_bInModel = true;
            return;
        }
        // The comparison sees the attributes too, so an element Fail with an attribute would not
        // match and would become an ordinary item.
        if (tag == "Fail")
            duvThrowDefinitionError("test:1", DuvEnReasonCode_Docmodel_invalid_parameter, 50, "x");
        if (tag == "Crash") throw 42;
        auto* pItem = duvNew<DuvClModelItem>();
        pItem->setName(pszElement);
        // From here on the item belongs to the model, which frees it; the allocation counts in the
        // tests below depend on that.
        addItem(pItem);
    }
    void definitionComplete() override { ++completions; }
    // Clears the tags but leaves the completions, so that a test can count complete parses over
    // several attempts on one model.
    void resetDefinition() override { tags.clear(); }

    std::vector<std::string> tags;
    int completions = 0;
};

// Had the declared Latin-1 been obeyed, the two bytes C3 A4 would have been taken as two
// characters and come out as four bytes. They arrive unchanged.
TEST(DocumentModel, OnlyStartTagsReachTheKindWhateverTheDeclaredEncoding) {
    RecordingModel model(nullptr);
    // Latin-1 declared, read as UTF-8 all the same; text, comments, PIs and end tags are ignored.
    const std::string definition =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Root a=\"1\">text<!-- note --><?pi x?>"
        "<One n=\"\xC3\xA4\">more</One><Two><Nested/></Two></Root>";
    duvtest::Failure f = parse(model, definition);
    ASSERT_FALSE(f.bThrown) << f.context;
    EXPECT_EQ((std::vector<std::string>{"Root a=1", "One n=\xC3\xA4", "Two", "Nested"}), model.tags);
    EXPECT_TRUE(model.isLoaded());
    EXPECT_EQ(1, model.completions);
    // One, Two and Nested: the depth of an element makes no difference, and the root is not
    // counted.
    EXPECT_EQ(3, model.getNumItems());
    EXPECT_STREQ("Nested", model.getItem(2)->getName());
    // Loaded: no parser is kept, so the context names the model only.
    EXPECT_EQ("Document model: ***", errorContext(model));
}

// Rows count from 1 and columns from 0. In the mismatch case the end tag starts at column 9 and
// the position points behind its two opening characters, at the name in column 11. The duplicate
// attribute is on the second row, at the second x in column 9.
TEST(DocumentModel, XmlErrorsGiveTheTableReasonAndKeepThePosition) {
    struct Case {
        const char* text;
        DuvEnReasonCode reason;
        const char* position;
    } cases[] = {
        {"", DuvEnReasonCode_Xmlparser_no_elements, "(1,0)"},
        {"<Root><A></B></Root>", DuvEnReasonCode_Xmlparser_tag_mismatch, "(1,11)"},
        {"<Root>\n<A x=\"1\" x=\"2\"/></Root>", DuvEnReasonCode_Xmlparser_duplicate_attribute, "(2,9)"},
        {"<Root>&nothing;</Root>", DuvEnReasonCode_Xmlparser_undefined_entity, "(1,6)"},
        {"<Root/><Root/>", DuvEnReasonCode_Xmlparser_junk_after_doc_element, "(1,7)"},
        {"<Root", DuvEnReasonCode_Xmlparser_unclosed_token, "(1,0)"},
    };
    // Each case gets a fresh model, so no position or item of an earlier failure can show up in
    // the next one.
    for (const Case& c : cases) {
        RecordingModel model(nullptr);
        model.setName("m1");
        duvtest::Failure f = parse(model, c.text);
        ASSERT_TRUE(f.bThrown) << c.text;
        EXPECT_EQ(c.reason, f.enReason) << c.text;
        EXPECT_EQ(DuvEnReturnCode_Error, f.enReturnCode);
        EXPECT_EQ(DuvEnErrorAction_Inform, f.enAction);
        // Looking from position 0 makes this a test for a prefix; what follows the module name in
        // the origin is left open.
        EXPECT_EQ(0u, f.origin.rfind("duv_dl/duv_documentmodel:", 0)) << f.origin;
        // This holds for the junk case too, where a whole root element had been read before the
        // error appeared.
        EXPECT_FALSE(model.isLoaded());
        EXPECT_EQ(std::string("Document model: m1\nSyntax error at (row, column): ") + c.position,
                  errorContext(model))
            << c.text;
    }
}

TEST(DocumentModel, AFailingThirdElementKeepsTwoItemsAndNamesItsStartTag) {
    RecordingModel model(nullptr);
    model.setName("books");
    // A and B become items, the third element raises, and C is not reached. The three blanks
    // before the failing tag on the fourth row give the column 3 expected below.
    duvtest::Failure f = parse(model, "<Root>\n  <A/>\n  <B/>\n   <Fail/>\n  <C/>\n</Root>");
    ASSERT_TRUE(f.bThrown);
    EXPECT_EQ(DuvEnReasonCode_Docmodel_invalid_parameter, f.enReason);
    EXPECT_EQ("Invalid parameter: x", f.context);  // the raiser's context, unchanged
    EXPECT_EQ(2, model.getNumItems());
    EXPECT_EQ(4u, model.tags.size());  // the parse ended at the failing tag
    // The completion call belongs to a parse that got through to the end, so a kind may rely on
    // having seen the whole definition in it.
    EXPECT_EQ(0, model.completions);
    // Line 4, column 3: the '<' of <Fail/>, not where the parser stopped.
    EXPECT_EQ("Document model: books\nSyntax error at (row, column): (4,3)", errorContext(model));
}

TEST(DocumentModel, ForeignExceptionsPassThroughUnchanged) {
    RecordingModel model(nullptr);
    const std::string definition = "<Root><Crash/></Root>";
    // Called directly so that the test sees the exception's type: the int has to come out as an
    // int, not wrapped in a library error. The position is kept all the same.
    EXPECT_THROW(model.parseDefinition(definition.data(), definition.size()), int);
    EXPECT_EQ("Document model: ***\nSyntax error at (row, column): (1,6)", errorContext(model));
}

TEST(DocumentModel, ARetriedParseStartsFromAnEmptyModel) {
    // Declared outside the block so that it outlives the model; the count at the end then covers
    // the destructor.
    duvtest::CountingAllocator allocator;
    {
        RecordingModel model(nullptr);
        ASSERT_TRUE(parse(model, "<Root><A/><B/><Fail/></Root>").bThrown);
        ASSERT_EQ(2, model.getNumItems());
        duvtest::Failure f = parse(model, "<Root><A/><B/><C/></Root>");
        ASSERT_FALSE(f.bThrown) << f.context;
        // The second parse has to treat its root as a root again. If the state of the first parse
        // had stayed, the root would have become an item and the two old items would still be
        // listed.
        EXPECT_EQ(3, model.getNumItems());
        EXPECT_STREQ("A", model.getItem(0)->getName());
        // Root, A, B and C. Without the reset before the second parse the four tags of the first
        // one would be here as well.
        EXPECT_EQ(4u, model.tags.size());
        // Comes from the second parse alone, as the failed one did not complete.
        EXPECT_EQ(1, model.completions);
    }
    EXPECT_EQ(0, allocator.live());
}

TEST(DocumentModel, The65536thItemOverflowsAndEmptiesTheModel) {
    duvtest::CountingAllocator allocator;
    {
        RecordingModel model(nullptr);
        // 65535 is the largest count a 16-bit number can hold, so the next item is the first that
        // can't be counted.
        for (int i = 0; i < 65535; ++i) model.addItem(duvNew<DuvClModelItem>());
        EXPECT_EQ(65535, model.getNumItems());
        EXPECT_EQ(65535, model.getItemArrayCapacity());  // 31 + 16 x 4094
        try {
            model.addItem(duvNew<DuvClModelItem>());
            ADD_FAILURE() << "no overflow";
        } catch (const DuvClException& e) {
            EXPECT_EQ(DuvEnReasonCode_Docmodel_item_overflow, e.getReasonCode());
        }
        // The overflow drops the items and their array together. The item handed to the failing
        // call is freed too, or the count after the block would not be zero.
        EXPECT_EQ(0, model.getNumItems());
        EXPECT_EQ(0, model.getItemArrayCapacity());
        // The emptied model can be used again and starts with the first capacity of 31.
        model.addItem(duvNew<DuvClModelItem>());
        EXPECT_EQ(31, model.getItemArrayCapacity());
    }
    EXPECT_EQ(0, allocator.live());
}

// The array grows when an item finds it full, not when the last place is taken: 31 items still fit
// in 31 places, the 32nd makes it 47, and the 48th makes it 63.
TEST(DocumentModel, CapacityGrowsBySixteenAfterThirtyOne) {
    RecordingModel model(nullptr);
    const uint16_t expected[] = {31, 31, 47, 47, 63};
    const int counts[] = {1, 31, 32, 47, 48};
    int added = 0;
    for (int i = 0; i < 5; ++i) {
        while (added < counts[i]) {
            model.addItem(duvNew<DuvClModelItem>());
            ++added;
        }
        EXPECT_EQ(expected[i], model.getItemArrayCapacity()) << counts[i];
    }
}

TEST(DocumentModel, AModelThatFailsHalfwayLeaksNothingEvenWhenMemoryRunsOut) {
    duvtest::CountingAllocator allocator;
    // One field and one attribute definition, so that the failure hits both sorts of item at
    // different stages of being built.
    const std::string definition =
        "<XMLModel><XMLFieldDefinition name=\"t\" locator=\"a|b|c\"/>"
        "<XMLAttributeDefinition name=\"d\" type=\"date\" locator=\"/x/@d\"/></XMLModel>";
    // Fail the n-th allocation for every n until the parse gets through.
    for (long n = 0;; ++n) {
        allocator.failAt() = n;
        // Set after the parse has returned, so it stays false whichever exception ends the
        // attempt.
        bool done = false;
        {
            DuvClXmlModel model(nullptr);
            try {
                model.parseDefinition(definition.data(), definition.size());
                done = true;
            } catch (const DuvClException& e) {
                // A failure while the parser is being created has a reason of its own; the others
                // are reported as lack of memory. The memory manager's fatal exception is accepted
                // as well.
                EXPECT_TRUE(e.getReasonCode() == DuvEnReasonCode_Out_of_memory ||
                            e.getReasonCode() == DuvEnReasonCode_Xmlparser_can_not_create_expat)
                    << n << ": " << e.getReasonCode();
            } catch (const ZolClExceptionFatal&) {
            }
        }
        allocator.failAt() = -1;
        // Checked before leaving the loop, so the round that succeeds is tested for leaks too.
        EXPECT_EQ(0, allocator.live()) << "allocation " << n;
        if (done) break;
        // Ends the test if the parse fails for every n, which would otherwise loop forever.
        ASSERT_LT(n, 1000);
    }
}

TEST(DocumentModel, ConvertsUtf8ToTerminatedUtf16) {
    // The literal is split because the letter e is a hex digit and would be read as part of the
    // escape before it. The 11 bytes hold sequences of one, two and three bytes and become 7
    // units.
    DuvTyUTF16Unit* p = DuvClDocumentModel::convertUtf8ToUtf16(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC");
    EXPECT_EQ(u"Grüße €", std::u16string(p));
    // The caller owns the result and gives it back to the memory manager. An empty text also
    // yields a buffer, holding just the terminator, that has to be freed.
    ZolClMemoryManager::free(p);
    p = DuvClDocumentModel::convertUtf8ToUtf16("");
    EXPECT_EQ(u"", std::u16string(p));
    ZolClMemoryManager::free(p);
}

TEST(DefinitionWords, YesNoAndAttributeTypesInAnyCase) {
    struct YesNo {
        const char* text;
        bool recognised;
        bool flag;
    } yesNo[] = {{"YES", true, true}, {"yes", true, true},   {"No", true, false}, {"nO", true, false},
                 {"Y", false, true},  {"yes ", false, true}, {"", false, true},   {"true", false, true}};
    for (const YesNo& c : yesNo) {
        // Starts as true, so that No has to write false, while a word that is not recognised has
        // to leave the flag as it was.
        bool flag = true;
        EXPECT_EQ(c.recognised, duvParseYesNo(c.text, flag)) << c.text;
        EXPECT_EQ(c.flag, flag) << c.text;
    }
    struct Type {
        const char* text;
        int32_t type;
    } types[] = {{"date", DuvEnAttributeType_Date},     {"Number", DuvEnAttributeType_Number},
                 {"STRING", DuvEnAttributeType_String}, {"text", DUV_ITEM_TYPE_FIELD},
                 {"dates", DUV_ITEM_TYPE_FIELD},        {"", DUV_ITEM_TYPE_FIELD}};
    // The whole word must match: dates is refused although it begins with date. An item given an
    // unknown word ends up with the field type, so callers have to look at the result to notice
    // it.
    for (const Type& c : types) {
        DuvClModelItem item;
        EXPECT_EQ(c.type != DUV_ITEM_TYPE_FIELD, duvParseAttributeType(c.text, item)) << c.text;
        EXPECT_EQ(c.type, item.getItemType()) << c.text;
    }
}

// The reasons are written as numbers, so a shifted enumeration value fails here even if the names
// still agree. The last three errors have no pair of their own and share 622.
TEST(XmlErrorToReason, NineteenPairsAndTheRest) {
    const std::pair<XML_Error, int> pairs[] = {
        {XML_ERROR_NONE, 0},
        {XML_ERROR_NO_MEMORY, 2},
        {XML_ERROR_SYNTAX, 617},
        {XML_ERROR_NO_ELEMENTS, 611},
        {XML_ERROR_INVALID_TOKEN, 608},
        {XML_ERROR_UNCLOSED_TOKEN, 620},
        {XML_ERROR_PARTIAL_CHAR, 615},
        {XML_ERROR_TAG_MISMATCH, 618},
        {XML_ERROR_DUPLICATE_ATTRIBUTE, 605},
        {XML_ERROR_JUNK_AFTER_DOC_ELEMENT, 609},
        {XML_ERROR_PARAM_ENTITY_REF, 614},
        {XML_ERROR_UNDEFINED_ENTITY, 621},
        {XML_ERROR_RECURSIVE_ENTITY_REF, 616},
        {XML_ERROR_ASYNC_ENTITY, 600},
        {XML_ERROR_BAD_CHAR_REF, 602},
        {XML_ERROR_BINARY_ENTITY_REF, 603},
        {XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF, 607},
        {XML_ERROR_MISPLACED_XML_PI, 610},
        {XML_ERROR_UNCLOSED_CDATA_SECTION, 619},
        {XML_ERROR_UNKNOWN_ENCODING, 622},
        {XML_ERROR_ABORTED, 622},
        {XML_ERROR_EXTERNAL_ENTITY_HANDLING, 622},
    };
    for (const auto& [error, reason] : pairs) EXPECT_EQ(reason, duvXmlErrorToReason(error)) << error;
}

TEST(DocumentModel, ExternalEntitiesAreNeverRead) {
    // A definition naming a file through an entity gets no content from it.
    RecordingModel model(nullptr);
    // An external entity in an attribute value is an error in XML itself, so the parse ends at the
    // element A before its start tag is handed on. The root is the one tag recorded.
    duvtest::Failure f = parse(model,
                               "<!DOCTYPE Root [<!ENTITY e SYSTEM \"/etc/passwd\">]>"
                               "<Root><A v=\"&e;\"/></Root>");
    ASSERT_TRUE(f.bThrown);
    EXPECT_EQ(DuvEnReasonCode_Xmlparser_external_entity_ref, f.enReason);
    EXPECT_EQ(1u, model.tags.size());
}

}  // namespace
