// Locators: compilation, matching, default priorities, errors, path texts.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_exception.h"
#include "duv_xpathmatcher.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_dl/duv_model_test_support.h"

namespace {

// The matchers of every alternative of a locator.
std::vector<std::unique_ptr<DuvClXPathMatcher>> compileAll(const char* locator) {
    // The vector owns each matcher from before its compilation, so when setLocator raises,
    // unwinding frees the failing matcher together with those already compiled.
    std::vector<std::unique_ptr<DuvClXPathMatcher>> matchers;
    const char* cursor = locator;
    // The test stands at the end of the loop so that an empty locator is compiled once too; that
    // single round is what raises the error for "".
    do {
        matchers.push_back(std::make_unique<DuvClXPathMatcher>());
        // The cursor goes in as the start of this alternative and comes back as the start of the
        // next one, or null after the last. For "a|b" the first call leaves it at "b" and the
        // second leaves it null, which ends the loop.
        matchers.back()->setLocator(cursor, cursor);
    } while (cursor != nullptr);
    return matchers;
}

// Asks the first alternative alone, so a locator with a bar would be tested in part; the table
// below therefore has none.
bool matches(const char* locator, const char* path) {
    auto matchers = compileAll(locator);
    duvtest::NodeStack nodes(path);
    return matchers.front()->matches(nodes.stack);
}

// A path lists the nodes from the outside in, and the last one is the node being matched: "a"
// matches at "x/y/a" but not at "x/a/y". The marks @, # and ? give attributes, comments and
// processing instructions, and an empty path is the root alone. A double slash spans zero or more
// levels, so "a//b" matches both "a/b" and "a/x/y/b". Brackets and blanks count as part of a name:
// "a[1]" matches a node called "a[1]", not the first a.
TEST(XPathMatcher, MatchesTable) {
    struct Case {
        const char* locator;
        const char* path;
        bool match;
    } cases[] = {
        {"a", "a", true},
        {"a", "x/y/a", true},
        {"a", "x/a/y", false},
        {"//a", "x/y/a", true},
        {"/a", "a", true},
        {"/a", "x/a", false},
        {"/", "", true},
        {"/", "a", false},
        {"a/b", "x/a/b", true},
        {"a/b", "a/x/b", false},
        {"/a/b", "a/b", true},
        {"/a/b", "x/a/b", false},
        {"a//b", "a/b", true},
        {"a//b", "a/x/y/b", true},
        {"a//b", "b/x/b", false},
        {"/a//b", "a/a/x/b", true},  // backtracking: the inner a fails "/", the outer one does not
        {"a//b//c", "a/b/a/x/c", true},
        {"a//b/c", "a/b/x/b/c", true},
        {"a//b/c", "a/b/x/c", false},
        {"a//@id", "a/@id", true},
        {"a//@id", "a/x/y/@id", true},
        {"a//@id", "x/@id", false},
        {"a/@id", "a/@id", true},
        {"a/@id", "a/x/@id", false},
        {"@id", "a/@id", true},
        {"@id", "id", false},
        {"attribute::id", "a/@id", true},
        {"child::a", "a", true},
        {"child::a", "a/@a", false},
        {"@*", "x/@anything", true},
        {"@*", "x", false},
        {"*", "x", true},
        {"*", "x/@a", false},
        {"*", "x/#comment", false},
        {"*", "?pi", false},
        {"p:*", "p:x", true},
        {"p:*", "p:y", true},
        {"p:*", "q:x", false},
        {"p:*", "px", false},
        {"@p:*", "e/@p:x", true},
        {"p:x", "p:x", true},
        {"p:x", "x", false},
        {"p:x", "p:xy", false},
        {"x", "p:x", false},
        {"comment()", "a/#comment", true},
        {"comment()", "a", false},
        {"a/comment()", "a/#comment", true},
        {"processing-instruction()", "?any", true},
        {"processing-instruction('xml-stylesheet')", "?xml-stylesheet", true},
        {"processing-instruction(\"xml-stylesheet\")", "?xml-stylesheet", true},
        {"processing-instruction('xml-stylesheet')", "?xml", false},
        {"a[1]", "a", false},
        {"a[1]", "a[1]", true},
        {"a ", "a ", true},
        {"a ", "a", false},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
    // names the row.
    for (const Case& c : cases)
        EXPECT_EQ(c.match, matches(c.locator, c.path)) << c.locator << " at " << c.path;
}

// The text of a matcher runs from its own alternative to the end of the whole locator, not to the
// next bar. Code that shows the text of the first matcher shows all alternatives.
TEST(XPathMatcher, AlternativesGetTheirOwnMatcherAndText) {
    auto matchers = compileAll("a|b|/c");
    ASSERT_EQ(3u, matchers.size());
    EXPECT_STREQ("a|b|/c", matchers[0]->getText());
    EXPECT_STREQ("b|/c", matchers[1]->getText());
    EXPECT_STREQ("/c", matchers[2]->getText());
    // The alternatives stay independent: the node c is refused by the first matcher and accepted
    // by the third, so a caller has to ask each of them.
    duvtest::NodeStack c("c");
    EXPECT_FALSE(matchers[0]->matches(c.stack));
    EXPECT_TRUE(matchers[2]->matches(c.stack));

    // Blanks around the bar are not trimmed. The two names are "a " and " b", which is why the
    // node names carry the blanks as well.
    auto spaced = compileAll("a | b");
    ASSERT_EQ(2u, spaced.size());
    duvtest::NodeStack a("a "), b(" b");
    EXPECT_TRUE(spaced[0]->matches(a.stack));
    EXPECT_TRUE(spaced[1]->matches(b.stack));
}

// Each step takes two cells and the locator two more: two steps give 2 * 2 + 2 = 6, and "/" with
// no step gives 2. The names lie at the odd indexes, with the last step first, so matching can
// begin at the current node and work outwards.
TEST(XPathMatcher, CellsRunFromTheInnermostStep) {
    auto m = compileAll("/book/title");
    const DuvStXPathCell* cells = m[0]->getCells();
    // ASSERT, because the loop below reads six cells.
    ASSERT_EQ(6, m[0]->getCount());
    const uint16_t types[] = {6, 10, 4, 10, 2, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(types[i], cells[i].usType) << i;
    // The name is taken by pointer and length, so the check does not rely on a NUL behind it.
    EXPECT_EQ("title", std::string(cells[1].pszName, cells[1].usLength));
    EXPECT_EQ("book", std::string(cells[3].pszName, cells[3].usLength));

    // With an attribute as the last step the cells at 0, 2 and 4 are each one higher than in the
    // table above, while the cells between them and the closing 0 stay the same.
    auto a = compileAll("chapter//@id");
    const uint16_t attributeTypes[] = {7, 10, 5, 10, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(attributeTypes[i], a[0]->getCells()[i].usType) << i;

    auto root = compileAll("/");
    EXPECT_EQ(2, root[0]->getCount());
    EXPECT_EQ(1, root[0]->getCells()[0].usType);
}

// A single test for a name gets 0, one for a prefix with any name -0.25, and one for a kind of
// node alone -0.5. As soon as a slash appears the value is 0.5, so "//a" ranks above "a". All
// these values are exact in binary, which allows comparing floats with EXPECT_EQ.
TEST(XPathMatcher, DefaultPriorities) {
    struct Case {
        const char* locator;
        float priority;
    } cases[] = {
        {"a", 0.0f},
        {"@a", 0.0f},
        {"child::a", 0.0f},
        {"p:*", -0.25f},
        {"*", -0.5f},
        {"@*", -0.5f},
        {"comment()", -0.5f},
        {"processing-instruction('x')", 0.0f},
        {"processing-instruction()", -0.5f},
        {"//a", 0.5f},
        {"/a", 0.5f},
        {"a/b", 0.5f},
        {"/", 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.priority, compileAll(c.locator)[0]->defaultPriority()) << c.locator;
}

// The context has the whole locator on its first line and, where a token can be blamed, the rest
// of the locator from that token on a second line. For "a:/b" the rest begins at the colon, ":/b";
// for "a/" it is empty, but the line is still there. "//" and "//|a" have the first line alone. An
// attribute step has to be the last one, so "@a/b" is an axis error.
TEST(XPathMatcher, ErrorsWithReasonAndTexts) {
    struct Case {
        const char* locator;
        DuvEnReasonCode reason;
        const char* context;
    } cases[] = {
        {"", DuvEnReasonCode_Docmodel_xpath_invalid, "Invalid XPath: \nInvalid token in XPath: "},
        {"|a", DuvEnReasonCode_Docmodel_xpath_invalid, "Invalid XPath: |a\nInvalid token in XPath: |a"},
        {"'open", DuvEnReasonCode_Docmodel_xpath_invalid,
         "Invalid XPath: 'open\nInvalid token in XPath: 'open"},
        {"//", DuvEnReasonCode_Docmodel_xpath_invalid, "Invalid XPath: //"},
        {"//|a", DuvEnReasonCode_Docmodel_xpath_invalid, "Invalid XPath: //|a"},
        {"a:/b", DuvEnReasonCode_Docmodel_xpath_invalid, "Invalid XPath: a:/b\nInvalid token in XPath: :/b"},
        {"a)", DuvEnReasonCode_Docmodel_xpath_invalid, "Invalid XPath: a)\nInvalid token in XPath: )"},
        {"a@b", DuvEnReasonCode_Docmodel_xpath_invalid, "Invalid XPath: a@b\nInvalid token in XPath: @b"},
        {"self::a", DuvEnReasonCode_Docmodel_xpath_invalid_axis,
         "Invalid XPath: self::a\nInvalid token in XPath: self::a"},
        {"@a/b", DuvEnReasonCode_Docmodel_xpath_invalid_axis,
         "Invalid XPath: @a/b\nInvalid token in XPath: @a/b"},
        {"x/attribute::a/b", DuvEnReasonCode_Docmodel_xpath_invalid_axis,
         "Invalid XPath: x/attribute::a/b\nInvalid token in XPath: attribute::a/b"},
        {"text()", DuvEnReasonCode_Docmodel_xpath_invalid_nodetest,
         "Invalid XPath: text()\nInvalid token in XPath: text()"},
        {"comment('x')", DuvEnReasonCode_Docmodel_xpath_invalid_nodetest,
         "Invalid XPath: comment('x')\nInvalid token in XPath: comment('x')"},
        {"processing-instruction(xml-stylesheet)", DuvEnReasonCode_Docmodel_xpath_invalid_nodetest,
         "Invalid XPath: processing-instruction(xml-stylesheet)\n"
         "Invalid token in XPath: processing-instruction(xml-stylesheet)"},
        {"processing-instruction('x", DuvEnReasonCode_Docmodel_xpath_invalid_nodetest,
         "Invalid XPath: processing-instruction('x\nInvalid token in XPath: processing-instruction('x"},
        {"a/", DuvEnReasonCode_Docmodel_xpath_invalid_nodetest,
         "Invalid XPath: a/\nInvalid token in XPath: "},
        {"a/(", DuvEnReasonCode_Docmodel_xpath_invalid_nodetest,
         "Invalid XPath: a/(\nInvalid token in XPath: ("},
        {"@@b", DuvEnReasonCode_Docmodel_xpath_invalid_nodetest,
         "Invalid XPath: @@b\nInvalid token in XPath: @b"},
    };
    for (const Case& c : cases) {
        try {
            compileAll(c.locator);
            // Reached when no exception came; the failure is not fatal, so the other locators are
            // still tried.
            ADD_FAILURE() << "accepted: " << c.locator;
        } catch (const DuvClException& e) {
            EXPECT_EQ(c.reason, e.getReasonCode()) << c.locator;
            EXPECT_STREQ(c.context, e.getContext()) << c.locator;
            EXPECT_EQ(DuvEnReturnCode_Error, e.getReturnCode());
            EXPECT_EQ(DuvEnErrorAction_Inform, e.getAction());
        }
    }
}

// An empty alternative is an error at the end of a locator as well as in the middle. The reason
// alone is checked, so it does not matter in which round of compileAll the exception is raised.
TEST(XPathMatcher, EmptyAlternativesAreRefused) {
    for (const char* locator : {"a|", "a||b"}) {
        try {
            compileAll(locator);
            ADD_FAILURE() << locator;
        } catch (const DuvClException& e) {
            EXPECT_EQ(DuvEnReasonCode_Docmodel_xpath_invalid, e.getReasonCode()) << locator;
        }
    }
}

TEST(XPathMatcher, StepLimitAndDeepLocators) {
    // 32766 steps compile (without recursion) and match; one more is refused.
    std::string locator = "a";
    // Counts from 1 because the first step is already in the string.
    for (int i = 1; i < 32766; ++i) locator += "//a";
    auto m = compileAll(locator.c_str());
    // The rule of two cells per step and two more gives 2 * 32766 + 2 = 65534. Another step would
    // need 65536, more than 16 bits can hold.
    EXPECT_EQ(65534, m[0]->getCount());
    // Three nodes can't satisfy 32766 steps; the matcher has to answer false when it runs out of
    // nodes.
    duvtest::NodeStack shallow("a/a/a");
    EXPECT_FALSE(m[0]->matches(shallow.stack));
    try {
        // The joined string is a temporary that lives until the end of this statement, long enough
        // for the compilation.
        compileAll((locator + "/a").c_str());
        ADD_FAILURE() << "32767 steps accepted";
    } catch (const DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Docmodel_xpath_invalid, e.getReasonCode());
    }
}

// The locators leave compilation at different points: in the third step, in the third alternative
// after two finished matchers, and not at all. The last one checks that the matchers of a
// successful call are freed with the discarded result.
TEST(XPathMatcher, NothingLeaksWhenCompilationFails) {
    duvtest::CountingAllocator allocator;
    for (const char* locator : {"a/b/@c/d", "a|b|c(", "x//y"}) {
        try {
            // The empty handler is deliberate, since the balance of allocations is what counts
            // here, not the outcome.
            compileAll(locator);
        } catch (const DuvClException&) {
        }
    }
    EXPECT_EQ(0, allocator.live());
}

// The path is cut between parts, never inside a name. "/book/title" has 11 characters and needs 13
// bytes: with 12 the name is dropped and "/book/" remains, slash included. The root alone gives an
// empty text, not "/".
TEST(XPathNodeStack, BuildPathAndItsCuts) {
    struct Case {
        const char* path;
        size_t size;
        const char* text;
    } cases[] = {
        {"book/title", 64, "/book/title"},
        {"book/@id", 64, "/book/@id"},
        {"book/#comment", 64, "/book/comment()"},
        {"?xml-stylesheet", 64, "/processing-instruction(xml-stylesheet)"},
        {"book/title", 8, "/book/"},
        {"book/title", 12, "/book/"},  // a node needs one byte beyond its NUL
        {"book/title", 13, "/book/title"},
        {"book", 2, "/"},
        {"book", 1, ""},
        {"", 64, ""},
    };
    for (const Case& c : cases) {
        duvtest::NodeStack nodes(c.path);
        char buffer[64];
        // The filler makes a missing NUL show up as extra characters in the comparison.
        memset(buffer, 'x', sizeof buffer);
        const size_t length = nodes.stack.buildPath(buffer, c.size);
        EXPECT_STREQ(c.text, buffer) << c.path << " in " << c.size;
        // The result is the length of the text actually written, without the NUL; it is not the
        // length an uncut path would have.
        EXPECT_EQ(strlen(c.text), length);
    }
    // With a size of 0 there is no room even for a NUL, so the buffer must stay as it was.
    duvtest::NodeStack nodes("book");
    char untouched = 'x';
    EXPECT_EQ(0u, nodes.stack.buildPath(&untouched, 0));
    EXPECT_EQ('x', untouched);
}

// The links live in the nodes themselves, and here the nodes are locals that the stack does not
// own. All are popped before they go out of scope.
TEST(XPathNodeStack, PushAndPopKeepTheLinks) {
    DuvClXPathNodeStack stack;
    DuvClXPathNode root(DuvEnXPathNodeType_Root), a(DuvEnXPathNodeType_Element),
        b(DuvEnXPathNodeType_Element);
    stack.push(&root);
    stack.push(&a);
    stack.push(&b);
    EXPECT_EQ(&root, stack.getHead());
    EXPECT_EQ(&a, b.iv_pPrev);
    EXPECT_EQ(&b, stack.pop());
    // Popping clears the links on both sides: the popped node loses its predecessor and the new
    // tail loses its successor, so neither points to a node that may be gone.
    EXPECT_EQ(nullptr, b.iv_pPrev);
    EXPECT_EQ(nullptr, a.iv_pNext);
    EXPECT_EQ(&a, stack.getTail());
    EXPECT_EQ(&a, stack.pop());
    EXPECT_EQ(&root, stack.pop());
    // Popping the last node has to reset the head as well as the tail, and popping an empty stack
    // gives null.
    EXPECT_EQ(nullptr, stack.getHead());
    EXPECT_EQ(nullptr, stack.pop());
}

}  // namespace
