// Zip packages: OpenDocument (content.xml, meta.xml) and Office Open XML
// word documents (word/document.xml, docProps/core.xml), through libzip and
// expat. Paragraphs are text:p and text:h, or w:p; a package that fails to
// open, an entry that fails to unpack or exceeds 64 MiB, and XML that is
// not well-formed make a damaged package.
#include <string.h>

#include <map>
#include <string>

#include <expat.h>
#include <zip.h>

#include "filter_readers.h"

namespace {

const char s_szWhere[] = "platform/filter/filter_package";

const char s_szText[] = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const char s_szMeta[] = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
const char s_szDc[] = "http://purl.org/dc/elements/1.1/";
const char s_szDcTerms[] = "http://purl.org/dc/terms/";
const char s_szCore[] = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
const char s_szWord[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char s_chSeparator = '|';

// Properties in the order they are reported.
const uint32_t s_aulPropertyOrder[] = {
    FILTER_PROP_TITLE,   FILTER_PROP_SUBJECT,          FILTER_PROP_KEYWORDS,
    FILTER_PROP_AUTHOR,  FILTER_PROP_LAST_MODIFIED_BY, FILTER_PROP_DESCRIPTION,
    FILTER_PROP_CREATED, FILTER_PROP_MODIFIED,         FILTER_PROP_CATEGORY,
    FILTER_PROP_LANGUAGE};

struct MetaName {
    const char* pszNamespace;
    const char* pszLocal;
    uint32_t ulId;
};
const MetaName s_astOdfMeta[] = {{s_szDc, "title", FILTER_PROP_TITLE},
                                 {s_szDc, "subject", FILTER_PROP_SUBJECT},
                                 {s_szMeta, "keyword", FILTER_PROP_KEYWORDS},
                                 {s_szMeta, "initial-creator", FILTER_PROP_AUTHOR},
                                 {s_szDc, "creator", FILTER_PROP_LAST_MODIFIED_BY},
                                 {s_szDc, "description", FILTER_PROP_DESCRIPTION},
                                 {s_szMeta, "creation-date", FILTER_PROP_CREATED},
                                 {s_szDc, "date", FILTER_PROP_MODIFIED},
                                 {s_szDc, "language", FILTER_PROP_LANGUAGE}};
const MetaName s_astCoreMeta[] = {{s_szDc, "title", FILTER_PROP_TITLE},
                                  {s_szDc, "subject", FILTER_PROP_SUBJECT},
                                  {s_szCore, "keywords", FILTER_PROP_KEYWORDS},
                                  {s_szDc, "creator", FILTER_PROP_AUTHOR},
                                  {s_szCore, "lastModifiedBy", FILTER_PROP_LAST_MODIFIED_BY},
                                  {s_szDc, "description", FILTER_PROP_DESCRIPTION},
                                  {s_szDcTerms, "created", FILTER_PROP_CREATED},
                                  {s_szDcTerms, "modified", FILTER_PROP_MODIFIED},
                                  {s_szCore, "category", FILTER_PROP_CATEGORY},
                                  {s_szDc, "language", FILTER_PROP_LANGUAGE}};

bool isName(const XML_Char* pszName, const char* pszNamespace, const char* pszLocal) {
    const size_t ulNamespace = strlen(pszNamespace);
    return strncmp(pszName, pszNamespace, ulNamespace) == 0 && pszName[ulNamespace] == s_chSeparator &&
           strcmp(pszName + ulNamespace + 1, pszLocal) == 0;
}

bool isDate(uint32_t ulId) { return ulId == FILTER_PROP_CREATED || ulId == FILTER_PROP_MODIFIED; }

// "YYYY-MM-DD" of an ISO 8601 date or date-time; empty for anything else.
std::string isoDate(const std::string& value) {
    size_t ulAt = 0;
    while (ulAt < value.size() && (value[ulAt] == ' ' || value[ulAt] == '\t' || value[ulAt] == '\n')) ++ulAt;
    if (value.size() < ulAt + 10) return "";
    for (size_t i = 0; i < 10; ++i) {
        const char c = value[ulAt + i];
        if ((i == 4 || i == 7) ? c != '-' : (c < '0' || c > '9')) return "";
    }
    return value.substr(ulAt, 10);
}

// The parse of one XML entry: the body of either kind, or its properties.
struct XmlState {
    enum Kind { ODF_BODY, WORD_BODY, META } enKind;
    FilterContent& content;
    const MetaName* pstMeta = nullptr;
    size_t ulMetaCount = 0;
    int iParagraphDepth = 0;
    bool bInWordText = false;
    uint32_t ulCapturing = 0;  // the property whose value is being read
    std::string capture;
    std::map<uint32_t, std::string> properties;

    XmlState(Kind en, FilterContent& rContent) : enKind(en), content(rContent) {}
};

bool isParagraph(const XmlState& st, const XML_Char* pszName) {
    if (st.enKind == XmlState::ODF_BODY)
        return isName(pszName, s_szText, "p") || isName(pszName, s_szText, "h");
    return isName(pszName, s_szWord, "p");
}

bool isBlankElement(const XmlState& st, const XML_Char* pszName) {
    if (st.enKind == XmlState::ODF_BODY)
        return isName(pszName, s_szText, "s") || isName(pszName, s_szText, "tab") ||
               isName(pszName, s_szText, "line-break");
    return isName(pszName, s_szWord, "tab") || isName(pszName, s_szWord, "br") ||
           isName(pszName, s_szWord, "cr");
}

void XMLCALL startElement(void* pv, const XML_Char* pszName, const XML_Char**) {
    auto& st = *static_cast<XmlState*>(pv);
    if (st.enKind == XmlState::META) {
        if (st.ulCapturing != 0) return;
        for (size_t i = 0; i < st.ulMetaCount; ++i)
            if (isName(pszName, st.pstMeta[i].pszNamespace, st.pstMeta[i].pszLocal)) {
                st.ulCapturing = st.pstMeta[i].ulId;
                st.capture.clear();
            }
        return;
    }
    if (isParagraph(st, pszName)) {
        // A paragraph inside another (a note, a text box) ends the text before it.
        st.content.endParagraph();
        ++st.iParagraphDepth;
    } else if (st.iParagraphDepth > 0 && isBlankElement(st, pszName)) {
        st.content.addText(u" ", 1);
    } else if (st.enKind == XmlState::WORD_BODY && isName(pszName, s_szWord, "t")) {
        st.bInWordText = true;
    }
}

void XMLCALL endElement(void* pv, const XML_Char* pszName) {
    auto& st = *static_cast<XmlState*>(pv);
    if (st.enKind == XmlState::META) {
        if (st.ulCapturing == 0) return;
        for (size_t i = 0; i < st.ulMetaCount; ++i)
            if (st.pstMeta[i].ulId == st.ulCapturing &&
                isName(pszName, st.pstMeta[i].pszNamespace, st.pstMeta[i].pszLocal)) {
                std::string value = isDate(st.ulCapturing) ? isoDate(st.capture) : st.capture;
                std::string& stored = st.properties[st.ulCapturing];
                if (!stored.empty() && !value.empty()) stored += ", ";
                stored += value;
                st.ulCapturing = 0;
            }
        return;
    }
    if (isParagraph(st, pszName)) {
        st.content.endParagraph();
        if (st.iParagraphDepth > 0) --st.iParagraphDepth;
    } else if (st.enKind == XmlState::WORD_BODY && isName(pszName, s_szWord, "t")) {
        st.bInWordText = false;
    }
}

void XMLCALL characterData(void* pv, const XML_Char* pch, int iLength) {
    auto& st = *static_cast<XmlState*>(pv);
    const size_t ulLength = static_cast<size_t>(iLength);
    if (st.enKind == XmlState::META) {
        if (st.ulCapturing != 0) st.capture.append(pch, ulLength);
        return;
    }
    if (st.iParagraphDepth == 0 || (st.enKind == XmlState::WORD_BODY && !st.bInWordText)) return;
    st.content.addText(filterFromUtf8(pch, ulLength));
}

int32_t parseXml(const std::string& xml, XmlState& st, const char* pszEntry) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, s_chSeparator);
    if (parser == nullptr) return DAERR_MEMORY;
    XML_SetUserData(parser, &st);
    XML_SetElementHandler(parser, &startElement, &endElement);
    XML_SetCharacterDataHandler(parser, &characterData);
    int32_t lResult = DAERR_OK;
    if (xml.size() > 0x7FFFFFFF ||
        XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) != XML_STATUS_OK) {
        filterTrace(s_szWhere, std::string(pszEntry) + ": " + XML_ErrorString(XML_GetErrorCode(parser)) +
                                   " at line " + std::to_string(XML_GetCurrentLineNumber(parser)));
        lResult = DAERR_BADFILE;
    }
    XML_ParserFree(parser);
    return lResult;
}

class Package {
public:
    explicit Package(const std::string& bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* pSource = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (pSource != nullptr) {
            m_pZip = zip_open_from_source(pSource, ZIP_RDONLY | ZIP_CHECKCONS, &error);
            if (m_pZip == nullptr) zip_source_free(pSource);
        }
        if (m_pZip == nullptr) filterTrace(s_szWhere, std::string("package: ") + zip_error_strerror(&error));
        zip_error_fini(&error);
    }
    ~Package() {
        if (m_pZip != nullptr) zip_discard(m_pZip);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool isOpen() const { return m_pZip != nullptr; }
    bool has(const char* pszEntry) const { return zip_name_locate(m_pZip, pszEntry, 0) >= 0; }

    // The unpacked entry; DAERR_OK with an empty text when there is none.
    int32_t read(const char* pszEntry, std::string& rData) const {
        rData.clear();
        const zip_int64_t llIndex = zip_name_locate(m_pZip, pszEntry, 0);
        if (llIndex < 0) return DAERR_OK;
        zip_stat_t stStat;
        zip_stat_init(&stStat);
        if (zip_stat_index(m_pZip, static_cast<zip_uint64_t>(llIndex), 0, &stStat) == 0 &&
            (stStat.valid & ZIP_STAT_SIZE) != 0 && stStat.size > FILTER_MAX_ENTRY_SIZE)
            return tooLarge(pszEntry);
        zip_file_t* pFile = zip_fopen_index(m_pZip, static_cast<zip_uint64_t>(llIndex), 0);
        if (pFile == nullptr) return failed(pszEntry, zip_strerror(m_pZip));
        char achChunk[65536];
        int32_t lResult = DAERR_OK;
        for (;;) {
            const zip_int64_t llRead = zip_fread(pFile, achChunk, sizeof achChunk);
            if (llRead < 0) {
                lResult = failed(pszEntry, zip_file_strerror(pFile));
                break;
            }
            if (llRead == 0) break;
            // The stored size may lie: the limit holds for what unpacks.
            if (rData.size() + static_cast<size_t>(llRead) > FILTER_MAX_ENTRY_SIZE) {
                lResult = tooLarge(pszEntry);
                break;
            }
            rData.append(achChunk, static_cast<size_t>(llRead));
        }
        zip_fclose(pFile);
        return lResult;
    }

private:
    static int32_t failed(const char* pszEntry, const char* pszWhy) {
        filterTrace(s_szWhere, std::string(pszEntry) + ": " + pszWhy);
        return DAERR_BADFILE;
    }
    static int32_t tooLarge(const char* pszEntry) { return failed(pszEntry, "entry larger than 64 MiB"); }

    zip_t* m_pZip = nullptr;
};

int32_t readPart(const Package& package, const char* pszEntry, XmlState& st) {
    std::string xml;
    int32_t lResult = package.read(pszEntry, xml);
    if (lResult == DAERR_OK && !xml.empty()) lResult = parseXml(xml, st, pszEntry);
    return lResult;
}

}  // namespace

int32_t filterReadPackage(const std::string& bytes, FilterContent& content) {
    const Package package(bytes);
    if (!package.isOpen()) return DAERR_BADFILE;
    const bool bWord = package.has("word/document.xml");
    if (!bWord && !package.has("content.xml")) return DAERR_FILTERNOTAVAIL;

    XmlState meta(XmlState::META, content);
    meta.pstMeta = bWord ? s_astCoreMeta : s_astOdfMeta;
    meta.ulMetaCount =
        bWord ? sizeof s_astCoreMeta / sizeof *s_astCoreMeta : sizeof s_astOdfMeta / sizeof *s_astOdfMeta;
    int32_t lResult = readPart(package, bWord ? "docProps/core.xml" : "meta.xml", meta);
    if (lResult != DAERR_OK) return lResult;
    for (uint32_t ulId : s_aulPropertyOrder) {
        const auto it = meta.properties.find(ulId);
        if (it != meta.properties.end()) content.addProperty(ulId, it->second);
    }
    XmlState body(bWord ? XmlState::WORD_BODY : XmlState::ODF_BODY, content);
    return readPart(package, bWord ? "word/document.xml" : "content.xml", body);
}
