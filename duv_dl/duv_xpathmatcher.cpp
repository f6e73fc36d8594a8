// Locator scanner, compilation into step cells, matching and path texts.
#define DUV_SOURCE "duv_dl/duv_xpathmatcher"

#include "duv_xpathmatcher.h"

#include <string.h>

#include "duv_documentmodel.h"
#include "duv_exception.h"
#include "duv_memory.h"

namespace {

// A locator of n steps takes 2n + 2 cells and the cell count is kept in a uint16_t: 32766 steps
// give 65534, while 32767 would give 65536 and wrap to 0.
const size_t s_ulMaxSteps = 32766;
// A step and its cell hold the name length in a uint16_t; setName checks against this bound before
// it narrows the length.
const size_t s_ulMaxNameLength = UINT16_MAX;

struct Token {
    DuvEnXPathToken enToken;
    const char* pchStart;
    const char* pchEnd;  // behind the token
    // Tells the real end of an alternative (NUL or '|', zero width) from an unclosed quote, which
    // scan also reports as End but with pchEnd moved to the end of the text.
    bool consumedNothing() const { return enToken == DuvEnXPathToken_End && pchEnd == pchStart; }
    bool isSeparator() const {
        return enToken == DuvEnXPathToken_Slash || enToken == DuvEnXPathToken_DoubleSlash;
    }
};

// Works by exclusion: blanks and the bytes of multi-byte UTF-8 characters count as name
// characters. Each character refused here has its own case in scan, so a name token holds at least
// one character; keep the two switches in step.
bool isNameCharacter(char ch) {
    switch (ch) {
        case '\0':
        case '\'':
        case '"':
        case '(':
        case ')':
        case '*':
        case '/':
        case ':':
        case '@':
        case '|':
            return false;
        default:
            return true;
    }
}

// Reads one token at pch without keeping any state; the caller continues by scanning at pchEnd.
// The pointers refer to the scanned text itself, which must therefore stay in place.
Token scan(const char* pch) {
    Token t{DuvEnXPathToken_End, pch, pch};
    switch (*pch) {
        case '\0':
        case '|':
            return t;
        case '@':
            t.enToken = DuvEnXPathToken_At;
            break;
        case '(':
            t.enToken = DuvEnXPathToken_OpenParen;
            break;
        case ')':
            t.enToken = DuvEnXPathToken_CloseParen;
            break;
        case '*':
            t.enToken = DuvEnXPathToken_Star;
            break;
        case '/':
            t.enToken = pch[1] == '/' ? DuvEnXPathToken_DoubleSlash : DuvEnXPathToken_Slash;
            break;
        case ':':
            t.enToken = pch[1] == ':' ? DuvEnXPathToken_DoubleColon : DuvEnXPathToken_Colon;
            break;
        case '\'':
        case '"': {
            // A literal ends at the next quote of the same kind, so the other kind may stand
            // inside it. Both quotes belong to the token.
            const char* pchClose = strchr(pch + 1, *pch);
            if (pchClose == nullptr) {
                t.pchEnd = pch + strlen(pch);
            } else {
                t.enToken = DuvEnXPathToken_Literal;
                t.pchEnd = pchClose + 1;
            }
            return t;
        }
        default: {
            const char* pchEnd = pch;
            while (isNameCharacter(*pchEnd)) ++pchEnd;
            t.enToken = DuvEnXPathToken_Name;
            t.pchEnd = pchEnd;
            return t;
        }
    }
    t.pchEnd =
        pch + (t.enToken == DuvEnXPathToken_DoubleSlash || t.enToken == DuvEnXPathToken_DoubleColon ? 2 : 1);
    return t;
}

// Compares the length first because a token is a slice of the locator without a NUL of its own;
// "child" does not match the token "children".
bool tokenIs(const Token& t, const char* pszText) {
    const size_t ulLength = strlen(pszText);
    return static_cast<size_t>(t.pchEnd - t.pchStart) == ulLength &&
           memcmp(t.pchStart, pszText, ulLength) == 0;
}

// One compiled step before it goes into the cells.
struct Step {
    // usTest is the cell type of the node test. pszName points into the locator text, is not
    // NUL-terminated and is valid for usLength characters; it stays null for tests without a name.
    uint16_t usTest;
    uint16_t usLength;
    const char* pszName;
    bool bAttribute;
    const char* pchAxis;  // where the step began, for an attribute step that is not the last
};

bool nameMatches(const DuvStXPathCell& cell, const char* pszName) {
    // The second condition rejects longer names: a cell for "ab" passes strncmp with "abc", but
    // the character at index 2 is 'c' and not NUL.
    return strncmp(pszName, cell.pszName, cell.usLength) == 0 && pszName[cell.usLength] == '\0';
}

bool passesTest(const DuvStXPathCell& cell, const DuvClXPathNode& node, bool bAttributeStep) {
    // An attribute step takes attribute nodes alone. In the other direction, the name tests below
    // demand an element when the step is not an attribute step, so "a" does not match an attribute
    // named a.
    if (bAttributeStep && node.iv_enType != DuvEnXPathNodeType_Attribute) return false;
    const char* pszName = node.iv_pszName != nullptr ? node.iv_pszName : "";
    const bool bElement = node.iv_enType == DuvEnXPathNodeType_Element;
    switch (cell.usType) {
        case DuvEnXPathCellType_PrefixAny:
            // The stored prefix includes its colon: "p:*" is kept as "p:" with length 2, so "p:x"
            // passes and "pq:x" does not.
            if (strncmp(pszName, cell.pszName, cell.usLength) != 0) return false;
            return bAttributeStep || bElement;
        case DuvEnXPathCellType_Any:
            return bAttributeStep || bElement;
        case DuvEnXPathCellType_Name:
            return (bAttributeStep || bElement) && nameMatches(cell, pszName);
        case DuvEnXPathCellType_Comment:
            return node.iv_enType == DuvEnXPathNodeType_Comment;
        case DuvEnXPathCellType_AnyPi:
            return node.iv_enType == DuvEnXPathNodeType_ProcessingInstruction;
        case DuvEnXPathCellType_NamedPi:
            return node.iv_enType == DuvEnXPathNodeType_ProcessingInstruction && nameMatches(cell, pszName);
        default:
            return false;
    }
}

// Compiles the steps of one alternative from left to right; counts them
// when pstCells is null, else fills the cells of ulSteps steps.
class StepCompiler {
public:
    explicit StepCompiler(const char* pszText) : m_pszText(pszText) {}

    // pchToken points into the locator, so the text reported for it runs from the offending place
    // to the end of the locator, not just to the end of the token.
    [[noreturn]] void fail(DuvEnReasonCode enReason, const char* pchToken) const {
        DuvClException clException(enReason, nullptr);
        clException.addMessage(DUV_MSG_INVALID_XPATH) << ": " << m_pszText;
        if (pchToken != nullptr) clException.addMessage(DUV_MSG_INVALID_XPATH_TOKEN) << ": " << pchToken;
        DUV_THROW(clException);
    }

    // Returns the number of steps; rpchEnd receives where the alternative ended.
    size_t run(Token tok, DuvStXPathCell* pstCells, size_t ulSteps, const char*& rpchEnd) const {
        size_t ulStep = 0;
        for (;;) {
            Step st;
            Token follow = compileStep(tok, st);
            if (++ulStep > s_ulMaxSteps) fail(DuvEnReasonCode_Docmodel_xpath_invalid, tok.pchStart);
            // Only NUL or '|' ends an alternative. After a separator another step must follow: for
            // "a/" the next token is End, and compileStep rejects it as a missing node test.
            const bool bLast = follow.consumedNothing();
            if (!bLast) {
                if (!follow.isSeparator()) fail(DuvEnReasonCode_Docmodel_xpath_invalid, follow.pchStart);
                if (st.bAttribute) fail(DuvEnReasonCode_Docmodel_xpath_invalid_axis, st.pchAxis);
            }
            if (pstCells != nullptr) {
                // Cells are written in reverse, since matching starts at the innermost node. For
                // "a/b//c" with 3 steps, a goes to cells 4 and 5 (Parent), b to cells 2 and 3
                // (Ancestor), c to cells 0 and 1 (ChildAxis). The separator behind a step decides
                // how that step is reached from the inner one.
                const size_t ulOuter = ulSteps - ulStep;  // steps after this one
                if (bLast) {
                    pstCells[0].usType =
                        st.bAttribute ? DuvEnXPathCellType_AttributeAxis : DuvEnXPathCellType_ChildAxis;
                    pstCells[1] = {st.usTest, st.usLength, st.pszName};
                } else {
                    pstCells[2 * ulOuter].usType = follow.enToken == DuvEnXPathToken_Slash
                                                       ? DuvEnXPathCellType_Parent
                                                       : DuvEnXPathCellType_Ancestor;
                    pstCells[2 * ulOuter + 1] = {st.usTest, st.usLength, st.pszName};
                }
            }
            if (bLast) {
                rpchEnd = follow.pchStart;
                return ulStep;
            }
            tok = scan(follow.pchEnd);
        }
    }

private:
    // Compiles one step beginning at tok and returns the first token behind it, which run takes as
    // a separator or the end. An axis, if present, is consumed first, then the node test.
    Token compileStep(Token tok, Step& st) const {
        st = Step{0, 0, nullptr, false, tok.pchStart};
        Token next{DuvEnXPathToken_End, nullptr, nullptr};
        bool bHaveNext = false;
        if (tok.enToken == DuvEnXPathToken_At) {
            st.bAttribute = true;
            tok = scan(tok.pchEnd);
        } else if (tok.enToken == DuvEnXPathToken_Name) {
            // A name may be an axis or already the node test, which only the following token
            // shows. That token is kept in next, and bHaveNext drops it again once "::" has been
            // consumed and tok has moved on.
            next = scan(tok.pchEnd);
            bHaveNext = true;
            if (next.enToken == DuvEnXPathToken_DoubleColon) {
                if (tokenIs(tok, "attribute"))
                    st.bAttribute = true;
                else if (!tokenIs(tok, "child"))
                    fail(DuvEnReasonCode_Docmodel_xpath_invalid_axis, tok.pchStart);
                tok = scan(next.pchEnd);
                bHaveNext = false;
            }
        }
        if (tok.enToken == DuvEnXPathToken_Star) {
            st.usTest = DuvEnXPathCellType_Any;
            return scan(tok.pchEnd);
        }
        if (tok.enToken != DuvEnXPathToken_Name)
            fail(DuvEnReasonCode_Docmodel_xpath_invalid_nodetest, tok.pchStart);
        if (!bHaveNext) next = scan(tok.pchEnd);
        if (next.enToken == DuvEnXPathToken_Colon) {
            const Token local = scan(next.pchEnd);
            if (local.enToken == DuvEnXPathToken_Name) {
                // Prefix, colon and local part are stored as one slice, so "p:a" is compared with
                // the node's name as a whole; no prefix is resolved to a namespace here.
                setName(st, DuvEnXPathCellType_Name, tok.pchStart, local.pchEnd);
            } else if (local.enToken == DuvEnXPathToken_Star) {
                setName(st, DuvEnXPathCellType_PrefixAny, tok.pchStart, next.pchEnd);
            } else {
                fail(DuvEnReasonCode_Docmodel_xpath_invalid, next.pchStart);
            }
            return scan(local.pchEnd);
        }
        if (next.enToken == DuvEnXPathToken_OpenParen) {
            const Token inner = scan(next.pchEnd);
            if (inner.enToken == DuvEnXPathToken_CloseParen) {
                if (tokenIs(tok, "comment"))
                    st.usTest = DuvEnXPathCellType_Comment;
                else if (tokenIs(tok, "processing-instruction"))
                    st.usTest = DuvEnXPathCellType_AnyPi;
                else
                    fail(DuvEnReasonCode_Docmodel_xpath_invalid_nodetest, tok.pchStart);
                return scan(inner.pchEnd);
            }
            // Only processing-instruction takes an argument. Any other content in parentheses,
            // such as comment('x') or a missing ')', falls through to the failure below.
            if (inner.enToken == DuvEnXPathToken_Literal && tokenIs(tok, "processing-instruction")) {
                const Token close = scan(inner.pchEnd);
                if (close.enToken == DuvEnXPathToken_CloseParen) {
                    // Strips the quotes: 'x' is stored as x with length 1.
                    setName(st, DuvEnXPathCellType_NamedPi, inner.pchStart + 1, inner.pchEnd - 1);
                    return scan(close.pchEnd);
                }
            }
            fail(DuvEnReasonCode_Docmodel_xpath_invalid_nodetest, tok.pchStart);
        }
        setName(st, DuvEnXPathCellType_Name, tok.pchStart, tok.pchEnd);
        return next;
    }

    void setName(Step& st, uint16_t usTest, const char* pchStart, const char* pchEnd) const {
        if (static_cast<size_t>(pchEnd - pchStart) > s_ulMaxNameLength)
            fail(DuvEnReasonCode_Docmodel_xpath_invalid, pchStart);
        st.usTest = usTest;
        st.pszName = pchStart;
        st.usLength = static_cast<uint16_t>(pchEnd - pchStart);
    }

    const char* m_pszText;
};

}  // namespace

// ---------------------------------------------------------------- nodes

void DuvClXPathNode::setName(const char* pszText) {
    char* pszCopy = nullptr;
    if (pszText != nullptr) {
        // The copy is finished before the old name is released, so pszText may point into the
        // current name. A null pszText just clears the name.
        const size_t ulSize = strlen(pszText) + 1;
        pszCopy = static_cast<char*>(duvAllocate(ulSize));
        memcpy(pszCopy, pszText, ulSize);
    }
    freeName();
    iv_pszName = pszCopy;
}

void DuvClXPathNode::freeName() {
    ZolClMemoryManager::free(iv_pszName);
    iv_pszName = nullptr;
}

// The links live in the node itself, so nothing is allocated here, and a node can be on one stack
// at a time. The stack does not free its nodes; they must outlive their stay on it.
void DuvClXPathNodeStack::push(DuvClXPathNode* pNode) {
    pNode->iv_pPrev = iv_pTail;
    pNode->iv_pNext = nullptr;
    if (iv_pTail != nullptr)
        iv_pTail->iv_pNext = pNode;
    else
        iv_pHead = pNode;
    iv_pTail = pNode;
}

DuvClXPathNode* DuvClXPathNodeStack::pop() {
    DuvClXPathNode* pNode = iv_pTail;
    if (pNode == nullptr) return nullptr;
    if (pNode == iv_pHead) {
        iv_pHead = iv_pTail = nullptr;
    } else {
        iv_pTail = pNode->iv_pPrev;
        iv_pTail->iv_pNext = nullptr;
    }
    // Clears the links so that a popped node no longer refers to nodes of the stack.
    pNode->iv_pPrev = nullptr;
    pNode->iv_pNext = nullptr;
    return pNode;
}

// Writes the path from the outermost node to the tail, leaving out the head, which stands for the
// document root; a stack with the head alone gives "". Returns the length without the NUL. With
// ulSize 0 nothing is written, not even a NUL.
size_t DuvClXPathNodeStack::buildPath(char* pchBuffer, size_t ulSize) const {
    if (ulSize == 0) return 0;
    size_t ulPos = 0;
    for (const DuvClXPathNode* pNode = iv_pHead != nullptr ? iv_pHead->iv_pNext : nullptr; pNode != nullptr;
         pNode = pNode->iv_pNext) {
        // Ensures room for the '/' and the closing NUL before either is written.
        if (ulSize <= ulPos + 1) break;
        pchBuffer[ulPos] = '/';
        const char* pszPrefix = "";
        if (pNode->iv_enType == DuvEnXPathNodeType_Attribute)
            pszPrefix = "@";
        else if (pNode->iv_enType == DuvEnXPathNodeType_Comment)
            pszPrefix = "comment()";
        else if (pNode->iv_enType == DuvEnXPathNodeType_ProcessingInstruction)
            pszPrefix = "processing-instruction(";
        const char* pszName = pNode->iv_pszName != nullptr ? pNode->iv_pszName : "";
        const size_t ulPrefix = strlen(pszPrefix);
        const size_t ulName = strlen(pszName);
        // One byte beyond the NUL stays free: a processing instruction's ")" takes it.
        if (ulSize <= ulPos + ulPrefix + ulName + 2) {
            // Cuts at a step boundary and keeps the '/' as a sign of the cut: for /a/bcdef and a
            // buffer of 8, the second step needs 8 <= 2 + 0 + 5 + 2, so the result is "/a/" with
            // length 3.
            ++ulPos;
            break;
        }
        memcpy(pchBuffer + ulPos + 1, pszPrefix, ulPrefix);
        memcpy(pchBuffer + ulPos + 1 + ulPrefix, pszName, ulName);
        ulPos += 1 + ulPrefix + ulName;
        if (pNode->iv_enType == DuvEnXPathNodeType_ProcessingInstruction) pchBuffer[ulPos++] = ')';
    }
    pchBuffer[ulPos] = '\0';
    return ulPos;
}

// ---------------------------------------------------------------- matcher

DuvClXPathMatcher::~DuvClXPathMatcher() {
    ZolClMemoryManager::free(iv_pstCells);
    ZolClMemoryManager::free(iv_pszText);
}

// Takes one alternative per matcher. The cursor passed back points into this matcher's own copy,
// not into pszText, so it is usable only while the matcher keeps that copy. For "a|b" it points at
// "b", for "a" it is null.
void DuvClXPathMatcher::setLocator(const char* pszText, const char*& rpszCursor) {
    const size_t ulSize = strlen(pszText) + 1;
    char* pszCopy = static_cast<char*>(duvAllocate(ulSize));
    memcpy(pszCopy, pszText, ulSize);
    ZolClMemoryManager::free(iv_pszText);
    // The compiled cells hold name pointers into this copy, so it has to live as long as they are
    // used.
    iv_pszText = pszCopy;
    const char* pszEnd = nullptr;
    compile(pszEnd);
    rpszCursor = *pszEnd == '|' ? pszEnd + 1 : nullptr;
}

void DuvClXPathMatcher::compile(const char*& rpszCursor) {
    rpszCursor = nullptr;
    const StepCompiler clCompiler(iv_pszText);
    Token tok = scan(iv_pszText);
    if (tok.enToken == DuvEnXPathToken_End)
        clCompiler.fail(DuvEnReasonCode_Docmodel_xpath_invalid, iv_pszText);
    uint16_t usStart = DuvEnXPathCellType_RelativeStart;
    if (tok.isSeparator()) {
        const Token next = scan(tok.pchEnd);
        // A single "/" selects the root itself and has no steps; "//" alone names nothing and is
        // an error.
        if (next.consumedNothing()) {
            if (tok.enToken == DuvEnXPathToken_DoubleSlash)
                clCompiler.fail(DuvEnReasonCode_Docmodel_xpath_invalid, nullptr);
            iv_pstCells = static_cast<DuvStXPathCell*>(duvAllocate(2 * sizeof(DuvStXPathCell)));
            iv_pstCells[0] = {DuvEnXPathCellType_Root, 0, nullptr};
            iv_pstCells[1] = {DuvEnXPathCellType_End, 0, nullptr};
            iv_usCount = 2;
            rpszCursor = tok.pchEnd;
            return;
        }
        // A leading "//" keeps the relative start, because a node at any depth qualifies. "/a"
        // demands that a stands directly below the root.
        if (tok.enToken == DuvEnXPathToken_Slash) usStart = DuvEnXPathCellType_AbsoluteStart;
        tok = next;
    }
    // Counted first, so that the cells are allocated once and no step recurses.
    const char* pszEnd = nullptr;
    // This pass also validates the whole alternative, so a syntax error is thrown before any cells
    // are allocated.
    const size_t ulSteps = clCompiler.run(tok, nullptr, 0, pszEnd);
    const size_t ulCount = 2 * ulSteps + 2;
    auto* pstCells = static_cast<DuvStXPathCell*>(duvAllocate(ulCount * sizeof(DuvStXPathCell)));
    memset(pstCells, 0, ulCount * sizeof(DuvStXPathCell));
    clCompiler.run(tok, pstCells, ulSteps, pszEnd);
    // The start cell comes behind the outermost step and is reached last: for "a/b" the steps fill
    // cells 0 to 3 and the start is cell 4 of 6.
    pstCells[ulCount - 2].usType = usStart;
    iv_pstCells = pstCells;
    iv_usCount = static_cast<uint16_t>(ulCount);
    rpszCursor = pszEnd;
}

float DuvClXPathMatcher::defaultPriority() const {
    // Four cells mean exactly one step. "//a" also compiles to four cells with a relative start,
    // so the first character of the text has to tell it apart: "a" gives 0, "//a" gives 0.5. The
    // values are the default priorities of XSLT template patterns.
    if (iv_usCount == 4 && iv_pstCells[2].usType == DuvEnXPathCellType_RelativeStart &&
        iv_pszText[0] != '/') {
        switch (iv_pstCells[1].usType) {
            case DuvEnXPathCellType_PrefixAny:
                return -0.25f;
            case DuvEnXPathCellType_Name:
            case DuvEnXPathCellType_NamedPi:
                return 0.0f;
            default:
                return -0.5f;
        }
    }
    return 0.5f;
}

bool DuvClXPathMatcher::matches(const DuvClXPathNodeStack& stack) const {
    // A matcher without a compiled locator has a count of 0 and matches nothing; the test also
    // keeps the count minus one in matchFrom from going below zero.
    return iv_usCount != 0 && matchFrom(0, stack.getTail());
}

// Iterative along "/" steps; a "//" tries the ancestors innermost first,
// going back to the next one when the rest fails.
bool DuvClXPathMatcher::matchFrom(uint16_t usCell, const DuvClXPathNode* pNode) const {
    for (;;) {
        if (usCell == iv_usCount - 1) return true;
        // The start cells need a node too, so the stack must have the root as its head: for "a",
        // the node left after the step is the parent of a, and without one the match fails.
        if (pNode == nullptr) return false;
        const DuvStXPathCell& cell = iv_pstCells[usCell];
        switch (cell.usType) {
            case DuvEnXPathCellType_Root:
            case DuvEnXPathCellType_AbsoluteStart:
                return pNode->iv_enType == DuvEnXPathNodeType_Root;
            case DuvEnXPathCellType_RelativeStart:
                return true;
            case DuvEnXPathCellType_ChildAxis:
            case DuvEnXPathCellType_Parent:
            case DuvEnXPathCellType_AttributeAxis:
                if (!passesTest(iv_pstCells[usCell + 1], *pNode,
                                cell.usType == DuvEnXPathCellType_AttributeAxis))
                    return false;
                // Moves to the next outer step and the parent node together; each step takes two
                // cells.
                usCell = static_cast<uint16_t>(usCell + 2);
                pNode = pNode->iv_pPrev;
                break;
            case DuvEnXPathCellType_Ancestor:
                // For "a/b//c" on the stack root, a, b, x, b, c, the inner b passes but its parent
                // x is not a; the loop goes on to the outer b, whose parent is a, and succeeds.
                // Recursion deepens by one level per "//", not per node.
                for (const DuvClXPathNode* pCandidate = pNode; pCandidate != nullptr;
                     pCandidate = pCandidate->iv_pPrev) {
                    // The attribute flag is fixed to false because run admits an attribute step
                    // only as the last one, which sits in cell 0.
                    if (passesTest(iv_pstCells[usCell + 1], *pCandidate, false) &&
                        matchFrom(static_cast<uint16_t>(usCell + 2), pCandidate->iv_pPrev))
                        return true;
                }
                return false;
            default:
                return false;
        }
    }
}
