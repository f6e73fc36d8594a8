// The kit's readers: each turns the whole document (its bytes, read
// through the caller's callbacks) into content, and answers DAERR_OK or
// the kit's result code. Their messages go to the trace (filterTrace).
#ifndef FILTER_READERS_H
#define FILTER_READERS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "filter_content.h"
#include "filter_trace.h"

enum FilterFormat {
    FILTER_FORMAT_PDF,
    FILTER_FORMAT_PACKAGE, /* a zip package: OpenDocument or Office Open XML */
    FILTER_FORMAT_TEXT,    /* UTF-8 (mark or not), UTF-16 with a mark */
    FILTER_FORMAT_UNKNOWN
};

// The format by the first bytes (and, for text, by the whole content).
FilterFormat filterDetectFormat(const std::string& bytes);

int32_t filterReadPdf(const std::string& bytes, FilterContent& content);
// An unpacked package entry larger than this is a damaged package.
enum : uint64_t { FILTER_MAX_ENTRY_SIZE = 64ull << 20 };
int32_t filterReadPackage(const std::string& bytes, FilterContent& content);
int32_t filterReadText(const std::string& bytes, FilterContent& content);
// Any other document as ISO 8859-1 text when it holds no zero byte, with
// the fallback format FILTER_FALLBACK_TEXT; else DAERR_FILTERNOTAVAIL.
int32_t filterReadFallback(const std::string& bytes, int32_t lFallbackFormat, FilterContent& content);

// Lines of plain text into paragraphs: a blank line (or a form feed) ends
// a paragraph, the other line ends become blanks; the end closes the last.
void filterAddPlainText(const std::u16string& text, FilterContent& content);

// One message of a reader into the process's trace, if it has one.
inline void filterTrace(const char* pszWhere, const std::string& message) {
    filterTraceText(pszWhere, message.data(), message.size());
}

#endif
