// The content of an opened document and its hand-out in runs; UTF-8 to
// UTF-16.
#include "filter_content.h"

#include <string.h>

namespace {

// Decodes UTF-8 and keeps a document's elements in one list, properties in front and body behind,
// split at m_ulBodyStart. Decoding and the validity check both rest on sequenceLength, so they
// agree on what is well-formed. Readers fill the list before it is read, since a property inserted
// later would shift the element that m_ulNext names. The read position is an element index plus an
// offset into its text, which lets a long text go out over several calls.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The length of the well-formed sequence at p (1 to 4), 0 when it is not one.
size_t sequenceLength(const unsigned char* p, size_t ulLeft, uint32_t& rulCode) {
    // Reads a byte unchecked, so ulLeft must be at least 1; both callers loop only while bytes
    // remain.
    const unsigned char c = p[0];
    if (c < 0x80) {
        rulCode = c;
        return 1;
    }
    size_t n = 0;
    uint32_t ulMin = 0;
    // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so none of them
    // is a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        rulCode = c & 0x1F;
        ulMin = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        rulCode = c & 0x0F;
        ulMin = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        rulCode = c & 0x07;
        ulMin = 0x10000;
    } else {
        return 0;
    }
    if (ulLeft < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        rulCode = (rulCode << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), encoded surrogates (ED A0 80 gives
    // 0xD800) and values past the end of Unicode (F4 90 80 80 gives 0x110000).
    if (rulCode < ulMin || rulCode > 0x10FFFF || (rulCode >= 0xD800 && rulCode <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::u16string filterFromUtf8(const char* pch, size_t ulLength) {
    std::u16string out;
    // Enough for any input, as no sequence gives more units than it has bytes.
    out.reserve(ulLength);
    const auto* p = reinterpret_cast<const unsigned char*>(pch);
    size_t i = 0;
    while (i < ulLength) {
        uint32_t ulCode = 0;
        const size_t n = sequenceLength(p + i, ulLength - i, ulCode);
        if (n == 0) {
            // Only one byte is skipped, so decoding can resume at the next one; a text cut off
            // after E2 82 ends in two U+FFFD.
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (ulCode >= 0x10000) {
            // Splits the code into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            ulCode -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (ulCode >> 10));
            out += static_cast<char16_t>(0xDC00 + (ulCode & 0x3FF));
        } else {
            out += static_cast<char16_t>(ulCode);
        }
        i += n;
    }
    return out;
}

bool filterIsUtf8(const char* pch, size_t ulLength) {
    const auto* p = reinterpret_cast<const unsigned char*>(pch);
    for (size_t i = 0; i < ulLength;) {
        uint32_t ulCode = 0;
        const size_t n = sequenceLength(p + i, ulLength - i, ulCode);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void FilterContent::addProperty(uint32_t ulId, const std::string& utf8Value) {
    size_t ulBegin = 0;
    size_t ulEnd = utf8Value.size();
    while (ulBegin < ulEnd && isSpace(utf8Value[ulBegin])) ++ulBegin;
    while (ulEnd > ulBegin && isSpace(utf8Value[ulEnd - 1])) --ulEnd;
    if (ulBegin == ulEnd) return;
    std::vector<Element> property;
    property.push_back({FILTER_ELEMENT_PROPERTY_START, FILTER_PROPERTY_DOCUMENT, ulId, {}});
    property.push_back({FILTER_ELEMENT_TEXT, FILTER_TEXT_RUN, 0,
                        filterFromUtf8(utf8Value.data() + ulBegin, ulEnd - ulBegin)});
    property.push_back({FILTER_ELEMENT_PROPERTY_END, FILTER_PROPERTY_DOCUMENT, ulId, {}});
    // Goes in after the earlier properties and before any body text already added, so readers may
    // report properties at any time while filling.
    m_elements.insert(m_elements.begin() + static_cast<ptrdiff_t>(m_ulBodyStart), property.begin(),
                      property.end());
    m_ulBodyStart += property.size();
}

void FilterContent::addText(const std::u16string& text) { addText(text.data(), text.size()); }

void FilterContent::addText(const char16_t* pText, size_t ulLength) {
    if (ulLength == 0) return;
    // The size test makes sure that back() exists and belongs to the body.
    if (m_elements.size() > m_ulBodyStart && m_elements.back().ulType == FILTER_ELEMENT_TEXT &&
        m_elements.back().ulSubtype == FILTER_TEXT_RUN)
        m_elements.back().text.append(pText, ulLength);
    else
        m_elements.push_back({FILTER_ELEMENT_TEXT, FILTER_TEXT_RUN, 0, std::u16string(pText, ulLength)});
    m_bParagraphOpen = true;
}

void FilterContent::endParagraph() {
    if (!m_bParagraphOpen) return;
    // The special subtype also keeps the next addText from joining the text before the paragraph
    // end.
    m_elements.push_back({FILTER_ELEMENT_TEXT, FILTER_TEXT_SPECIAL, 0, std::u16string(1, u'\r')});
    m_bParagraphOpen = false;
}

int32_t FilterContent::read(DuvStInsoContent* pstContent, bool bFirst) {
    // Four bytes hold a whole surrogate pair. With room for one unit, a leading high surrogate
    // would shrink the run to nothing and reading would never advance.
    if (pstContent == nullptr || pstContent->ulSize != sizeof(DuvStInsoContent) ||
        pstContent->pvBuffer == nullptr || pstContent->ulBufferSize < 4)
        return DAERR_BADPARAM;
    if (bFirst) m_ulNext = m_ulOffset = 0;
    if (m_ulNext >= m_elements.size()) return DAERR_EOF;
    const Element& element = m_elements[m_ulNext];
    size_t ulMax = pstContent->ulBufferSize / 2;
    if (ulMax > MAX_RUN_UNITS) ulMax = MAX_RUN_UNITS;
    size_t ulUnits = element.text.size() - m_ulOffset;
    if (ulUnits > ulMax) {
        ulUnits = ulMax;
        // Leaves a pair for the next call: with a 4-byte buffer and the units 'a', D83D, DE00, the
        // first run is 'a' and the second the pair.
        if (isHighSurrogate(element.text[m_ulOffset + ulUnits - 1])) --ulUnits;
    }
    pstContent->ulType = element.ulType;
    pstContent->ulSubtype = element.ulSubtype;
    pstContent->ulData = element.ulData;
    memset(pstContent->aulMoreData, 0, sizeof pstContent->aulMoreData);
    pstContent->ulByteCount = static_cast<uint32_t>(ulUnits * 2);
    if (ulUnits != 0) memcpy(pstContent->pvBuffer, element.text.data() + m_ulOffset, ulUnits * 2);
    m_ulOffset += ulUnits;
    // Property marks have no text, so they are finished after one call with a byte count of 0.
    if (m_ulOffset >= element.text.size()) {
        ++m_ulNext;
        m_ulOffset = 0;
    }
    return DAERR_OK;
}
