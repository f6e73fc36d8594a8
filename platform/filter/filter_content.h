// The content of one opened document as the kit hands it out: its
// properties first (start, value, end), then the body (text and paragraph
// ends). Read element by element; text goes out in runs of at most 8192
// units (fewer when the caller's buffer is smaller), never splitting a
// surrogate pair.
#ifndef FILTER_CONTENT_H
#define FILTER_CONTENT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "filter/filter_kit.h"

// Property identifiers the readers report.
enum FilterProperty : uint32_t {
    FILTER_PROP_DESCRIPTION = 1,
    FILTER_PROP_KEYWORDS = 2,
    FILTER_PROP_LAST_MODIFIED_BY = 3,
    FILTER_PROP_AUTHOR = 4,
    FILTER_PROP_SUBJECT = 5,
    FILTER_PROP_TITLE = 6,
    FILTER_PROP_CATEGORY = 16,
    FILTER_PROP_CREATED = 23,
    FILTER_PROP_LANGUAGE = 32,
    FILTER_PROP_MODIFIED = 46
};

class FilterContent {
public:
    enum { MAX_RUN_UNITS = 8192 };

    // A property with a non-empty value (UTF-8; trimmed of white space).
    void addProperty(uint32_t ulId, const std::string& utf8Value);
    // Body text; runs of text join until the next paragraph end.
    void addText(const std::u16string& text);
    void addText(const char16_t* pText, size_t ulLength);
    // A paragraph end, unless nothing was written since the last one.
    void endParagraph();
    bool isParagraphOpen() const { return m_bParagraphOpen; }

    // The first (bFirst) or next element into the caller's record; DAERR_EOF
    // after the last, DAERR_BADPARAM for an unusable record.
    int32_t read(DuvStInsoContent* pstContent, bool bFirst);

    struct Element {
        uint32_t ulType;
        uint32_t ulSubtype;
        uint32_t ulData;
        std::u16string text;
    };
    const std::vector<Element>& elements() const { return m_elements; }

private:
    std::vector<Element> m_elements;
    size_t m_ulBodyStart = 0;  // elements before it are properties
    bool m_bParagraphOpen = false;
    size_t m_ulNext = 0;    // element to hand out next
    size_t m_ulOffset = 0;  // units of it already handed out
};

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string filterFromUtf8(const char* pch, size_t ulLength);
inline std::u16string filterFromUtf8(const std::string& s) { return filterFromUtf8(s.data(), s.size()); }
// True when the bytes are well-formed UTF-8.
bool filterIsUtf8(const char* pch, size_t ulLength);

#endif
