/* Trace formatter: a trace file as text, one block per record laid out by a
 * format string ("%f" origin, "%m" message, "%x"/"%X" type, "%d" data,
 * "%p" process, "%t" thread, "%s" time stamp, "%l" detail, "%c"
 * component, "%n" new line), filtered and indented by function nesting.
 * Corrupt files raise ZolClExceptionFatal (1000701 to 1000703). */
#ifndef ZOL_TRACE_FORMAT_H
#define ZOL_TRACE_FORMAT_H

#include <iosfwd>

#include "zol_trace.h"

class ZolClMessageCatalog;
class ZolClMessage;

class ZOL_EXPORT ZolClTraceFormatter {
public:
    ZolClTraceFormatter(const ZolClTraceEnvironment& env, const ZolClTraceFilter* pFilter);
    ~ZolClTraceFormatter();
    ZolClTraceFormatter(const ZolClTraceFormatter&) = delete;
    ZolClTraceFormatter& operator=(const ZolClTraceFormatter&) = delete;

    void format(std::ostream& os) const;
    /* Neither text is copied. */
    void setFormatString(const char* pszFormat) { m_pszFormat = pszFormat; }
    void setDisplayIndentation(const char* pszIndent) { m_pszIndent = pszIndent; }
    /* Texts 189 to 192 from the catalog from now on; the catalog is not owned. */
    void attachZolMessageCatalog(ZolClMessageCatalog& catalog);

    mutable uint64_t iv_ullEntryCount;
    bool iv_bNesting;
    bool iv_bFunctionHeaders;
    bool iv_bSubsequentFunctionHeaders;
    bool iv_bHex;
    bool iv_bBinary;

private:
    bool formatEntry(std::istream& is, const char* pszFormat, char* pszPrevOrigin) const;
    void formatData(std::istream& is, ZolEnTraceDataType enType, uint64_t ullLength) const;
    void formatHexDump(std::istream& is, uint64_t ullLength) const;
    void formatCString(std::istream& is, uint64_t ullLength) const;
    void formatAdrs(std::istream& is) const;
    void skipEntry(std::istream& is, uint64_t ullLength) const;
    void displayBuffer(const char* pchText, uint64_t ullLength) const;
    void displayIndent() const;
    void newLine() const;
    const char* getMessage(uint32_t ulId) const;
    static const char* getTypeAsShortCString(ZolEnTraceDataType enType);
    static const char* getTypeAsLongCString(ZolEnTraceDataType enType);

    const ZolClTraceEnvironment& m_rEnv;
    const ZolClTraceFilter* m_pFilter;
    ZolClMessageCatalog* m_pclCatalog;
    ZolClMessage* m_pclMessage;
    mutable std::ostream* m_pOut;
    mutable int32_t m_lDepth;
    const char* m_pszFormat;
    const char* m_pszIndent;
};

#endif
