// Plain text documents: UTF-8 with or without a mark, UTF-16 with a mark,
// and the ISO 8859-1 fallback; their lines into paragraphs.
#include <string.h>

#include "filter_readers.h"

namespace {

bool hasPrefix(const std::string& bytes, const char* pszPrefix, size_t ulLength) {
    return bytes.size() >= ulLength && memcmp(bytes.data(), pszPrefix, ulLength) == 0;
}

bool isUtf16Mark(const std::string& bytes) {
    return hasPrefix(bytes, "\xFF\xFE", 2) || hasPrefix(bytes, "\xFE\xFF", 2);
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v'; }

}  // namespace

FilterFormat filterDetectFormat(const std::string& bytes) {
    if (hasPrefix(bytes, "%PDF-", 5)) return FILTER_FORMAT_PDF;
    if (hasPrefix(bytes, "PK\x03\x04", 4)) return FILTER_FORMAT_PACKAGE;
    if (hasPrefix(bytes, "\xEF\xBB\xBF", 3) || isUtf16Mark(bytes)) return FILTER_FORMAT_TEXT;
    if (memchr(bytes.data(), 0, bytes.size()) == nullptr && filterIsUtf8(bytes.data(), bytes.size()))
        return FILTER_FORMAT_TEXT;
    return FILTER_FORMAT_UNKNOWN;
}

void filterAddPlainText(const std::u16string& text, FilterContent& content) {
    size_t ulPos = 0;
    for (;;) {
        size_t ulEnd = ulPos;
        while (ulEnd < text.size() && text[ulEnd] != u'\n' && text[ulEnd] != u'\r' && text[ulEnd] != u'\f')
            ++ulEnd;
        size_t ulFirst = ulPos;
        size_t ulLast = ulEnd;
        while (ulFirst < ulLast && isBlank(text[ulFirst])) ++ulFirst;
        while (ulLast > ulFirst && isBlank(text[ulLast - 1])) --ulLast;
        if (ulFirst == ulLast) {
            content.endParagraph();
        } else {
            if (content.isParagraphOpen()) content.addText(u" ", 1);
            content.addText(text.data() + ulFirst, ulLast - ulFirst);
        }
        if (ulEnd == text.size()) break;
        const char16_t c = text[ulEnd];
        ulPos = ulEnd + 1;
        if (c == u'\r' && ulPos < text.size() && text[ulPos] == u'\n') ++ulPos;
        if (c == u'\f') content.endParagraph();
    }
    content.endParagraph();
}

int32_t filterReadText(const std::string& bytes, FilterContent& content) {
    std::u16string text;
    if (isUtf16Mark(bytes)) {
        const bool bLittle = bytes[0] == '\xFF';
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto b0 = static_cast<unsigned char>(bytes[i]);
            const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
            text += static_cast<char16_t>(bLittle ? (b1 << 8 | b0) : (b0 << 8 | b1));
        }
    } else {
        const size_t ulSkip = hasPrefix(bytes, "\xEF\xBB\xBF", 3) ? 3 : 0;
        text = filterFromUtf8(bytes.data() + ulSkip, bytes.size() - ulSkip);
    }
    filterAddPlainText(text, content);
    return DAERR_OK;
}

int32_t filterReadFallback(const std::string& bytes, int32_t lFallbackFormat, FilterContent& content) {
    if (lFallbackFormat != FILTER_FALLBACK_TEXT || memchr(bytes.data(), 0, bytes.size()) != nullptr)
        return DAERR_FILTERNOTAVAIL;
    std::u16string text;
    text.reserve(bytes.size());
    for (char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
    filterAddPlainText(text, content);
    return DAERR_OK;
}
