/* Locators of the XML model: a small subset of XPath location paths
 * ("a", "/a/b", "a//b", "@id", "a/@id", "p:*", "*", "comment()",
 * "processing-instruction('t')", "child::a", "attribute::a", "/"), several
 * alternatives joined by "|", compiled once into step cells and matched
 * against the stack of open nodes of an XML document.
 *
 * Names are compared as the XML parser reports them (prefix, colon and
 * local name as one text), bytewise and case-sensitive; nothing is skipped
 * by the scanner, so blanks belong to names.
 *
 * Cells of one alternative of n steps (2n + 2 of them), innermost first:
 *   0        kind of the last step (6 child, 7 attribute)
 *   1        node test of the last step
 *   2k, 2k+1 for each earlier step, inside out: the separator that follows
 *            it (4 "/", 5 "//") and its node test
 *   2n       start (2 absolute, 3 relative or "//")
 *   2n + 1   the terminating cell (all zero)
 * "/" alone is the two cells 1 and 0. Names in cells point into the
 * matcher's own text copy. An alternative holds at most 32766 steps. */
#ifndef DUV_XPATHMATCHER_H
#define DUV_XPATHMATCHER_H

#include <stddef.h>
#include <stdint.h>

enum DuvEnXPathCellType : uint16_t {
    DuvEnXPathCellType_End = 0,
    DuvEnXPathCellType_Root = 1,
    DuvEnXPathCellType_AbsoluteStart = 2,
    DuvEnXPathCellType_RelativeStart = 3,
    DuvEnXPathCellType_Parent = 4,
    DuvEnXPathCellType_Ancestor = 5,
    DuvEnXPathCellType_ChildAxis = 6,
    DuvEnXPathCellType_AttributeAxis = 7,
    DuvEnXPathCellType_PrefixAny = 8,
    DuvEnXPathCellType_Any = 9,
    DuvEnXPathCellType_Name = 10,
    DuvEnXPathCellType_Comment = 11,
    DuvEnXPathCellType_AnyPi = 12,
    DuvEnXPathCellType_NamedPi = 13
};

struct DuvStXPathCell {
    uint16_t usType;
    uint16_t usLength;
    const char* pszName;
};

enum DuvEnXPathNodeType : int32_t {
    DuvEnXPathNodeType_Root = 100000,
    DuvEnXPathNodeType_Element = 100001,
    DuvEnXPathNodeType_Comment = 100003,
    DuvEnXPathNodeType_Attribute = 100004,
    DuvEnXPathNodeType_ProcessingInstruction = 100006
};

enum DuvEnXPathToken : int32_t {
    DuvEnXPathToken_End = 100000,
    DuvEnXPathToken_Slash = 100001,
    DuvEnXPathToken_DoubleSlash = 100002,
    DuvEnXPathToken_Colon = 100003,
    DuvEnXPathToken_DoubleColon = 100004,
    DuvEnXPathToken_At = 100005,
    DuvEnXPathToken_OpenParen = 100006,
    DuvEnXPathToken_CloseParen = 100007,
    DuvEnXPathToken_Star = 100008,
    DuvEnXPathToken_Name = 100010,
    DuvEnXPathToken_Literal = 100011
};

/* One open node of an XML document; the XML parser makes and frees it. */
class DuvClXPathNode {
public:
    explicit DuvClXPathNode(DuvEnXPathNodeType enType)
        : iv_pszName(nullptr),
          iv_enType(enType),
          iv_pNext(nullptr),
          iv_pPrev(nullptr),
          iv_bField(0),
          iv_bAttribute(0) {}
    ~DuvClXPathNode() { freeName(); }
    DuvClXPathNode(const DuvClXPathNode&) = delete;
    DuvClXPathNode& operator=(const DuvClXPathNode&) = delete;

    /* A copy of the text; null leaves the node without a name. */
    void setName(const char* pszText);
    void freeName();

    char* iv_pszName;
    DuvEnXPathNodeType iv_enType;
    DuvClXPathNode* iv_pNext; /* one level further in */
    DuvClXPathNode* iv_pPrev; /* one level further out */
    uint8_t iv_bField;        /* the XML parser's marks */
    uint8_t iv_bAttribute;
};

/* The open nodes from the document root (head) to the innermost (tail);
 * links them, owns none. */
class DuvClXPathNodeStack {
public:
    DuvClXPathNodeStack() : iv_pHead(nullptr), iv_pTail(nullptr) {}

    void push(DuvClXPathNode* pNode);
    /* The innermost node with both links cleared, or null. */
    DuvClXPathNode* pop();
    /* "/book/title", "/book/@id", "/book/comment()",
     * "/processing-instruction(t)": at most ulSize bytes with the NUL; a
     * node that does not fit ends the text with its "/". Returns the
     * length. */
    size_t buildPath(char* pchBuffer, size_t ulSize) const;

    DuvClXPathNode* getHead() const { return iv_pHead; }
    DuvClXPathNode* getTail() const { return iv_pTail; }

private:
    DuvClXPathNode* iv_pHead;
    DuvClXPathNode* iv_pTail;
};

/* One compiled locator alternative. */
class DuvClXPathMatcher {
public:
    DuvClXPathMatcher() : iv_pszText(nullptr), iv_pstCells(nullptr), iv_usCount(0) {}
    virtual ~DuvClXPathMatcher();
    DuvClXPathMatcher(const DuvClXPathMatcher&) = delete;
    DuvClXPathMatcher& operator=(const DuvClXPathMatcher&) = delete;

    /* Copies pszText and compiles its first alternative; rpszCursor is set
     * behind the "|" that ended it (into this matcher's copy), or to null
     * at the end of the text. Throws reason 210, 211 or 212. */
    void setLocator(const char* pszText, const char*& rpszCursor);
    /* 0.5, except for one relative step: 0 for a name or a named
     * processing instruction, -0.25 for "p:*", -0.5 for the others. */
    float defaultPriority() const;
    /* Whether the innermost node of the stack is a node the locator names. */
    bool matches(const DuvClXPathNodeStack& stack) const;

    const char* getText() const { return iv_pszText; }
    const DuvStXPathCell* getCells() const { return iv_pstCells; }
    uint16_t getCount() const { return iv_usCount; }

private:
    void compile(const char*& rpszCursor);
    bool matchFrom(uint16_t usCell, const DuvClXPathNode* pNode) const;

    char* iv_pszText;
    DuvStXPathCell* iv_pstCells;
    uint16_t iv_usCount;
};

#endif
