// PDF documents through poppler: the Info dictionary's properties, then the
// text of each page, a paragraph end after each page and at blank lines.
// poppler's own messages go to the trace.
#include <memory>
#include <mutex>
#include <vector>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "filter_readers.h"

namespace {

void popplerMessage(const std::string& message, void*) { filterTrace("platform/filter/filter_pdf", message); }

std::string utf8Of(const poppler::ustring& text) {
    const poppler::byte_array bytes = text.to_utf8();
    return std::string(bytes.data(), bytes.size());
}

std::u16string utf16Of(const poppler::ustring& text) {
    const poppler::byte_array bytes = text.to_utf8();
    return filterFromUtf8(bytes.data(), bytes.size());
}

bool isDigits(const std::string& s, size_t ulAt, size_t ulCount) {
    if (s.size() < ulAt + ulCount) return false;
    for (size_t i = ulAt; i < ulAt + ulCount; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "D:YYYYMMDDHHmmSS..." to "YYYY-MM-DD" (month and day default to 01);
// empty when the text holds no year.
std::string pdfDate(const std::string& raw) {
    const size_t ulAt = raw.compare(0, 2, "D:") == 0 ? 2 : 0;
    if (!isDigits(raw, ulAt, 4)) return "";
    const bool bMonth = isDigits(raw, ulAt + 4, 2);
    const std::string month = bMonth ? raw.substr(ulAt + 4, 2) : "01";
    const std::string day = bMonth && isDigits(raw, ulAt + 6, 2) ? raw.substr(ulAt + 6, 2) : "01";
    return raw.substr(ulAt, 4) + "-" + month + "-" + day;
}

}  // namespace

int32_t filterReadPdf(const std::string& bytes, FilterContent& content) {
    static std::once_flag s_once;
    std::call_once(s_once, [] { poppler::set_debug_error_function(&popplerMessage, nullptr); });
    if (bytes.size() > 0x7FFFFFFF) return DAERR_BADFILE;
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document) return DAERR_BADFILE;
    if (document->is_locked()) return DAERR_PROTECTEDFILE;

    const struct {
        const char* pszKey;
        uint32_t ulId;
        bool bDate;
    } astInfo[] = {{"Title", FILTER_PROP_TITLE, false},         {"Author", FILTER_PROP_AUTHOR, false},
                   {"Subject", FILTER_PROP_SUBJECT, false},     {"Keywords", FILTER_PROP_KEYWORDS, false},
                   {"CreationDate", FILTER_PROP_CREATED, true}, {"ModDate", FILTER_PROP_MODIFIED, true}};
    for (const auto& st : astInfo) {
        const std::string value = utf8Of(document->info_key(st.pszKey));
        content.addProperty(st.ulId, st.bDate ? pdfDate(value) : value);
    }
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (page) filterAddPlainText(utf16Of(page->text()), content);
        content.endParagraph();
    }
    return DAERR_OK;
}
