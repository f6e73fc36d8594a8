// Cursor bases, argument cursors and the usage-text scanner.
#include "zol_cursor.h"

#include <cstring>

namespace {

// ASCII only: the grammar must not depend on the process locale.
bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The characters that may end a switch name in a usage text.
bool endsElement(char c) { return c == '\0' || std::strchr("[]<>(){}-| ", c) != nullptr; }

// pszText equals the characters at pszElement, and the element ends there.
bool elementEquals(const char* pszElement, const char* pszText) {
    // A shorter element fails inside the loop, because its terminator differs from the next text
    // character. A longer one fails at the end check: "out" matches "out]" but not "output]",
    // where 'p' follows.
    while (*pszText != '\0') {
        if (*pszElement != *pszText) return false;
        ++pszElement;
        ++pszText;
    }
    return endsElement(*pszElement);
}

// Lets callers name a switch either way, as "o" or as "-o".
const char* dropSwitchIndicator(const char* pszText) {
    return ZolClUsageCursor::isSwitchIndicator(pszText) ? pszText + 1 : pszText;
}

}  // namespace

ZolClUniDirCursorABase::~ZolClUniDirCursorABase() = default;
ZolClBiDirCursorABase::~ZolClBiDirCursorABase() = default;

// ---------------------------------------------------------------- ZolClArgvCursor

ZolClArgvCursor::ZolClArgvCursor(int iArgc, const char** ppszArgv)
    : m_lArgc(ppszArgv != nullptr ? iArgc : 0), m_lPosition(1), m_ppszArgv(ppszArgv) {}

ZolClArgvCursor::~ZolClArgvCursor() = default;

// Position 0 holds the program name, so a walk begins at 1.
bool ZolClArgvCursor::setToFirst() {
    m_lPosition = 1;
    return isValid();
}

bool ZolClArgvCursor::setToNext() {
    ++m_lPosition;
    return isValid();
}

bool ZolClArgvCursor::setToLast() {
    m_lPosition = m_lArgc - 1;
    return isValid();
}

bool ZolClArgvCursor::setToPrevious() {
    --m_lPosition;
    return isValid();
}

bool ZolClArgvCursor::isSwitch() const { return ZolClUsageCursor::isSwitchIndicator(getAsCString()); }

// The whole argument behind the dash must equal the name, case included. "-ofile" therefore does
// not match "o".
bool ZolClArgvCursor::matches(const char* pszName) const {
    if (pszName == nullptr || !isSwitch()) return false;
    return std::strcmp(getAsCString() + 1, dropSwitchIndicator(pszName)) == 0;
}

// The search restarts at the first argument wherever the cursor stood. On success the cursor stays
// on the switch found, ready for a look at the argument behind it.
bool ZolClArgvCursor::positionTo(const char* pszName) {
    for (bool fValid = setToFirst(); fValid; fValid = setToNext())
        if (matches(pszName)) return true;
    return false;
}

// ----------------------------------------------------------- ZolClArgvCheckCursor

ZolClArgvCheckCursor::ZolClArgvCheckCursor(int iArgc, const char** ppszArgv, const char* pszUsage)
    : ZolClArgvCursor(iArgc, ppszArgv), m_pszUsage(pszUsage != nullptr ? pszUsage : "") {}

ZolClArgvCheckCursor::~ZolClArgvCheckCursor() = default;

bool ZolClArgvCheckCursor::isLegal() const {
    if (!isValid()) return false;
    const char* pszArg = getAsCString();
    ZolClUsageCursor clUsage(m_pszUsage);
    if (isSwitch()) {
        for (bool fValid = clUsage.setToFirst(); fValid; fValid = clUsage.setToNext())
            if (clUsage.isSwitch() && clUsage.matchesSwitch(pszArg)) return true;
        return false;
    }
    if (isBound()) return true;
    for (bool fValid = clUsage.setToFirst(); fValid; fValid = clUsage.setToNext())
        if (!clUsage.isSwitch() && clUsage.getGroupDepth() == 0) return true;
    return false;
}

bool ZolClArgvCheckCursor::isBound() const {
    if (!isValid() || isSwitch()) return false;
    // The copy leaves this cursor where it is. The step back is the plain one by a single
    // argument, since the free cursor's own step passes over switches, which are what is looked
    // for here, and itself depends on isBound through isFree.
    ZolClArgvCheckCursor clPrevious(*this);
    clPrevious.ZolClArgvCursor::setToPrevious();
    return clPrevious.isValid() && clPrevious.isSwitch() && clPrevious.reqArg();
}

// The first usage element that matches the switch decides; later mentions of the same switch are
// not consulted.
bool ZolClArgvCheckCursor::reqArg() const {
    if (!isValid() || !isSwitch()) return false;
    const char* pszArg = getAsCString();
    ZolClUsageCursor clUsage(m_pszUsage);
    for (bool fValid = clUsage.setToFirst(); fValid; fValid = clUsage.setToNext())
        if (clUsage.isSwitch() && clUsage.matchesSwitch(pszArg)) return clUsage.reqArg();
    return false;
}

// Looks only at the argument vector, not at the usage text, so it tells whether a value could
// follow, not whether one is wanted. A following "-5" counts as a value.
bool ZolClArgvCheckCursor::hasArg() const {
    if (!isValid() || !isSwitch()) return false;
    return m_lPosition + 1 < m_lArgc && !ZolClUsageCursor::isSwitchIndicator(m_ppszArgv[m_lPosition + 1]);
}

// The argument is compared with its dash, because matches() starts at the element's first
// character.
bool ZolClArgvCheckCursor::isTagged() const {
    if (!isValid()) return false;
    const char* pszArg = getAsCString();
    ZolClUsageCursor clUsage(m_pszUsage);
    for (bool fValid = clUsage.setToFirst(); fValid; fValid = clUsage.setToNext())
        if (clUsage.isTagged() && clUsage.matches(pszArg)) return true;
    return false;
}

bool ZolClArgvCheckCursor::isFree() const { return isValid() && !isSwitch() && !isBound(); }

// ------------------------------------------------------------ ZolClArgvFreeCursor

ZolClArgvFreeCursor::ZolClArgvFreeCursor(int iArgc, const char** ppszArgv, const char* pszUsage)
    : ZolClArgvCheckCursor(iArgc, ppszArgv, pszUsage) {
    // A new free cursor stands on the first free argument at once, so callers can test it without
    // calling setToFirst.
    ZolClArgvFreeCursor::setToFirst();
}

ZolClArgvFreeCursor::~ZolClArgvFreeCursor() = default;

bool ZolClArgvFreeCursor::setToFirst() {
    m_lPosition = 1;
    // Position 1 is tested before any step, because setToNext moves first and would skip a free
    // argument there.
    if (isValid() && !isFree()) return ZolClArgvFreeCursor::setToNext();
    return isValid();
}

bool ZolClArgvFreeCursor::setToNext() {
    do ++m_lPosition;
    while (isValid() && !isFree());
    return isValid();
}

bool ZolClArgvFreeCursor::setToLast() {
    m_lPosition = m_lArgc - 1;
    if (isValid() && !isFree()) return ZolClArgvFreeCursor::setToPrevious();
    return isValid();
}

// Mirror of setToNext; setToLast relies on it when the last argument is a switch or a bound value.
bool ZolClArgvFreeCursor::setToPrevious() {
    do --m_lPosition;
    while (isValid() && !isFree());
    return isValid();
}

// --------------------------------------------------------------- ZolClUsageCursor

ZolClUsageCursor::ZolClUsageCursor(const char* pszUsage)
    : m_pszText(pszUsage != nullptr ? pszUsage : ""),
      m_pszPosition(m_pszText),
      m_lOptionDepth(0),
      m_lGroupDepth(0),
      m_fTaggedLine(false),
      m_fInsidePlaceholder(false) {}

ZolClUsageCursor::~ZolClUsageCursor() = default;

// A dash before a digit starts a negative number, not a switch: "-5" is a value. A dash on its own
// counts as a switch.
bool ZolClUsageCursor::isSwitchIndicator(const char* pszText) {
    return pszText != nullptr && pszText[0] == '-' && !(pszText[1] >= '0' && pszText[1] <= '9');
}

bool ZolClUsageCursor::setToFirst() {
    m_pszPosition = m_pszText;
    return locateNext();
}

bool ZolClUsageCursor::setToNext() {
    skipCurrent();
    return locateNext();
}

// Scans from the current position to the start of the next element,
// collecting depths and flags on the way; false at the end of the text.
bool ZolClUsageCursor::locateNext() {
    // A letter or digit starts an element only after a blank met in this same scan. A word at the
    // very start of the usage text, such as the program name in "prog -v", is therefore passed
    // over.
    bool fBlankSeen = false;
    for (;; ++m_pszPosition) {
        const char c = *m_pszPosition;
        switch (c) {
            case '\0':
                return false;
            case '-':
            case '/':
                return true;
            case '<':
                // Tells skipCurrent that blanks belong to the element, so "<input file>" stays one
                // element. The flag is cleared when the next scan meets the '>'.
                m_fInsidePlaceholder = true;
                return true;
            case '>':
                m_fInsidePlaceholder = false;
                break;
            case '(':
                // The depths describe what encloses the element found. Brackets that close behind
                // it are counted only by the next scan, which lets reqArg compare the depths of
                // neighbours.
                ++m_lGroupDepth;
                break;
            case ')':
                --m_lGroupDepth;
                break;
            case '[':
                ++m_lOptionDepth;
                break;
            case ']':
                --m_lOptionDepth;
                break;
            case '"': {
                // Quoted text is jumped over as a whole, so dashes and brackets in it neither
                // start elements nor change depths.
                const char* pszClose = std::strchr(m_pszPosition + 1, '"');
                if (pszClose == nullptr) {
                    // An unclosed quote swallows the rest. Standing on the terminator makes later
                    // steps end there too.
                    m_pszPosition += std::strlen(m_pszPosition);
                    return false;
                }
                m_pszPosition = pszClose;
                break;
            }
            case '!':
                // The mark holds for the elements that follow it up to the line end, not for those
                // before it.
                m_fTaggedLine = true;
                break;
            case '\n':
                m_fTaggedLine = false;
                break;
            case ' ':
                fBlankSeen = true;
                break;
            case '.':
                // A run of dots is an ellipsis, which stands on its last dot.
                // A lone dot is passed over; the character after it is
                // examined like any other.
                if (m_pszPosition[1] == '.') {
                    while (m_pszPosition[1] == '.') ++m_pszPosition;
                    return true;
                }
                break;
            default:
                if (fBlankSeen && isLetterOrDigit(c)) return true;
                break;
        }
    }
}

// Moves past the current element. Every element start is passed over, so a
// walk always advances: '-5' and '/name' are single elements.
void ZolClUsageCursor::skipCurrent() {
    const char c = *m_pszPosition;
    // The terminator is never passed, so stepping on after the end stays within the text.
    if (c == '\0') return;
    if (c == '-' || c == '/' || c == '<') ++m_pszPosition;
    while (isLetterOrDigit(*m_pszPosition) || *m_pszPosition == '.' ||
           (m_fInsidePlaceholder && *m_pszPosition == ' '))
        ++m_pszPosition;
}

// The element's first character is dropped unseen, whether '-' or '/', so callers make sure with
// isSwitch() that the element is a switch. The argument may come with or without its dash.
bool ZolClUsageCursor::matchesSwitch(const char* pszArgument) const {
    if (!isValid() || pszArgument == nullptr) return false;
    return elementEquals(m_pszPosition + 1, dropSwitchIndicator(pszArgument));
}

bool ZolClUsageCursor::matches(const char* pszText) const {
    if (!isValid() || pszText == nullptr) return false;
    return elementEquals(m_pszPosition, pszText);
}

bool ZolClUsageCursor::reqArg() const {
    if (m_lGroupDepth == 0) return false;
    ZolClUsageCursor clNext(*this);
    return clNext.setToNext() && !clNext.isSwitch() && clNext.m_lGroupDepth == m_lGroupDepth;
}

// Looks beyond the next element: the walk goes on until an ellipsis, another switch or a change of
// depth. "(-I <dir> ...)" passes <dir> and finds the ellipsis at the same depth.
bool ZolClUsageCursor::reqArgEllipsis() const {
    if (m_lGroupDepth == 0) return false;
    ZolClUsageCursor clNext(*this);
    for (bool fValid = clNext.setToNext(); fValid && clNext.m_lGroupDepth == m_lGroupDepth;
         fValid = clNext.setToNext()) {
        if (clNext.isSwitch()) return false;
        if (clNext.isArgEllipsis()) return true;
    }
    return false;
}
