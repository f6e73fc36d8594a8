// Console UI: label-and-value lines, headings, rules, dumps, error details
// and the framed console messages.
#include <cstring>
#include <ostream>

#include "zol_conui.h"
#include "zol_cursor.h"
#include "zol_filename.h"
#include "zol_strep.h"

// Turns values, error details, memory blocks and messages into console text, mostly on the streams
// held in the shared parameter block. A label-and-value line is built in two steps: the label form
// writes the padded column and the colon, then the value form appends the value and ends the line.
// Forms taking a message id fetch the text and pass it to the text forms. Framed messages put a
// header in front, which leaves the line open for msg to complete, and fatal messages then end the
// process. Quiet mode works through the streams, so the methods here don't test for it.
extern "C" const char* const gs_cpszLine =
    "--------------------------------------------------------------------------\n";
// The count is 74 dashes, the newline and the terminator. The assertion measures its own copy of
// the literal, so a change of the rule has to be made in both places.
static_assert(sizeof("--------------------------------------------------------------------------\n") == 76);

namespace {
enum : uint32_t {
    kYes = 3,
    kNo = 4,
    kException = 12,
    kFatal = 13,
    kError = 14,
    kWarning = 15,
    kErrorId = 39,
    kErrorClass = 40,
    kSeverity = 41,
    kAction = 42,
    kCause = 43,
    kModule = 44,
    kLine = 46
};
}  // namespace

std::ostream& operator<<(std::ostream& os, const ZolClMessage& message) { return os << message.getText(); }

std::ostream& operator<<(std::ostream& os, const ZolClStringRepresentationABase& strep) {
    return os << strep.getAsCString();
}

void zol_tprint(std::ostream& os, const char* pszSourcePath, int iLine) {
    ZolClFilenameABase name(pszSourcePath != nullptr ? pszSourcePath : "");
    const char* pszBase = name.getBaseName() != nullptr ? name.getBaseName() : "";
    // A backslash path splits at its last separator whichever style it has.
    if (const char* p = strrchr(pszBase, '\\')) pszBase = p + 1;
    if (const char* p = strrchr(pszBase, '/')) pszBase = p + 1;
    // Setting std::dec protects the line number from a hexadecimal mode left on the stream, and
    // the stream stays decimal afterwards.
    os << '[' << pszBase << ':' << std::dec << iLine << "] ";
}

// ---------------------------------------------------------------- label column and values

void ZolClConsoleUI::format(const char* pszLabel) const {
    std::ostream& os = *m_pclParams->m_pOutput;
    const uint32_t w = m_pclParams->m_ulFormatWidth;
    const size_t len = strlen(pszLabel);
    // The label length is capped at the column width so that the unsigned subtractions below can't
    // wrap. A longer label is printed in full, gets no padding and pushes its value to the right.
    const uint32_t m = len < w ? static_cast<uint32_t>(len) : w;
    os << "  ";
    switch (m_pclParams->m_enFormatStyle) {
        case ZolFormatStyleLeft:
            os << pszLabel;
            // Left style alone uses the fill character. At width 36 a label of 5 characters is
            // followed by 31 of them.
            indent(os, w - m, m_pclParams->m_cFillChar);
            break;
        case ZolFormatStyleRight:
            indent(os, w - m, ' ');
            os << pszLabel;
            break;
        case ZolFormatStyleCentered: {
            // The left share is computed first and the right side takes the remainder, so odd
            // differences still add up to the width. With width 36 and length 5 this gives 18 - 2
            // = 16 blanks on the left and 36 - 5 - 16 = 15 on the right.
            const uint32_t l = w / 2 - m / 2;
            indent(os, l, ' ');
            os << pszLabel;
            indent(os, w - m - l, ' ');
            break;
        }
        default:
            break;
    }
    os << ": ";
}

void ZolClConsoleUI::format(uint32_t ulLabelId) const {
    ZolClMessage label(m_clCatalog, ulLabelId);
    format(label.getText());
}

void ZolClConsoleUI::stringValue(const char* pszValue) const {
    // Quotes depend on the environment setting read when the parameter block was built. The value
    // must not be null, so callers replace or skip null texts beforehand.
    const char* q = m_pclParams->m_bQuoteStrings ? "\"" : "";
    *m_pclParams->m_pOutput << q << pszValue << q << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, const char* pszValue) const {
    format(pszLabel);
    stringValue(pszValue);
}

void ZolClConsoleUI::format(const char* pszLabel, const char* pchData, uint64_t ullLength) const {
    format(pszLabel);
    std::ostream& os = *m_pclParams->m_pOutput;
    const char* q = m_pclParams->m_bQuoteStrings ? "\"" : "";
    os << q;
    // Exactly ullLength characters are written one by one, so the data needs no terminator and
    // zero bytes in it don't end the output.
    for (uint64_t i = 0; i < ullLength; ++i) os << pchData[i];
    os << q << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, char cValue) const {
    format(pszLabel);
    const char* q = m_pclParams->m_bQuoteStrings ? "'" : "";
    *m_pclParams->m_pOutput << q << cValue << q << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, short sValue) const {
    // The numeric forms share this pattern: the label column first, then the bare number without
    // quotes, then a line end that also flushes.
    format(pszLabel);
    *m_pclParams->m_pOutput << sValue << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, unsigned short usValue) const {
    format(pszLabel);
    *m_pclParams->m_pOutput << static_cast<unsigned long>(usValue) << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, int iValue) const {
    format(pszLabel);
    *m_pclParams->m_pOutput << static_cast<long>(iValue) << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, unsigned int uiValue) const {
    format(pszLabel);
    *m_pclParams->m_pOutput << static_cast<unsigned long>(uiValue) << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, long lValue) const {
    format(pszLabel);
    *m_pclParams->m_pOutput << lValue << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, unsigned long ulValue) const {
    format(pszLabel);
    *m_pclParams->m_pOutput << ulValue << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, long long llValue) const {
    format(pszLabel);
    *m_pclParams->m_pOutput << llValue << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, unsigned long long ullValue) const {
    format(pszLabel);
    *m_pclParams->m_pOutput << ullValue << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, float fValue) const {
    format(pszLabel);
    *m_pclParams->m_pOutput << static_cast<double>(fValue) << std::endl;
}

void ZolClConsoleUI::format(const char* pszLabel, double dValue) const {
    format(pszLabel);
    *m_pclParams->m_pOutput << dValue << std::endl;
}

void ZolClConsoleUI::formatBool(const char* pszLabel, bool bValue) const {
    format(pszLabel);
    // The value is shown as the catalog's word for yes or no. It doesn't pass through stringValue,
    // so it stays unquoted even when quoting is on.
    ZolClMessage text(m_clCatalog, m_ulMsgIdBase + (bValue ? kYes : kNo));
    *m_pclParams->m_pOutput << text.getText() << std::endl;
}

// Each use defines the id form for one value type: it fetches the label and calls the text form. A
// type added to the list needs a text form of exactly that type, otherwise the inner call would
// convert the value or be ambiguous.
#define ZOL_CONUI_ID_FORM(TYPE)                                         \
    void ZolClConsoleUI::format(uint32_t ulLabelId, TYPE value) const { \
        ZolClMessage label(m_clCatalog, ulLabelId);                     \
        format(label.getText(), value);                                 \
    }
ZOL_CONUI_ID_FORM(const char*)
ZOL_CONUI_ID_FORM(char)
ZOL_CONUI_ID_FORM(short)
ZOL_CONUI_ID_FORM(unsigned short)
ZOL_CONUI_ID_FORM(int)
ZOL_CONUI_ID_FORM(unsigned int)
ZOL_CONUI_ID_FORM(long)
ZOL_CONUI_ID_FORM(unsigned long)
ZOL_CONUI_ID_FORM(long long)
ZOL_CONUI_ID_FORM(unsigned long long)
ZOL_CONUI_ID_FORM(float)
ZOL_CONUI_ID_FORM(double)
#undef ZOL_CONUI_ID_FORM

void ZolClConsoleUI::format(uint32_t ulLabelId, const char* pchData, uint64_t ullLength) const {
    ZolClMessage label(m_clCatalog, ulLabelId);
    format(label.getText(), pchData, ullLength);
}

void ZolClConsoleUI::formatBool(uint32_t ulLabelId, bool bValue) const {
    ZolClMessage label(m_clCatalog, ulLabelId);
    formatBool(label.getText(), bValue);
}

// ---------------------------------------------------------------- error details

void ZolClConsoleUI::formatErrId(uint32_t ulErrorId, bool bNumber) const {
    // The error id is first mapped to a message offset and then to a name. With bNumber set, a
    // second line under the same label shows the numeric id. The class, severity and action forms
    // below map their values the same way.
    ZolClMessage name(m_clCatalog, m_ulMsgIdBase + zolErrorGetIdAsMessageId(ulErrorId));
    format(m_ulMsgIdBase + kErrorId, name.getText());
    if (bNumber) format(m_ulMsgIdBase + kErrorId, static_cast<unsigned long>(ulErrorId));
}

void ZolClConsoleUI::format(ZolEnErrorClass enClass) const {
    ZolClMessage name(m_clCatalog, m_ulMsgIdBase + zolErrorGetClassAsMessageId(enClass));
    format(m_ulMsgIdBase + kErrorClass, name.getText());
}

void ZolClConsoleUI::format(ZolEnErrorSeverity enSeverity) const {
    ZolClMessage name(m_clCatalog, m_ulMsgIdBase + zolErrorGetSeverityAsMessageId(enSeverity));
    format(m_ulMsgIdBase + kSeverity, name.getText());
}

void ZolClConsoleUI::format(ZolEnErrorAction enAction) const {
    ZolClMessage name(m_clCatalog, m_ulMsgIdBase + zolErrorGetActionAsMessageId(enAction));
    format(m_ulMsgIdBase + kAction, name.getText());
}

void ZolClConsoleUI::format(const ZolClException& exc, bool bAll) const {
    formatErrId(exc.getErrorId(), bAll);
    // A short report leaves out details that are zero, while a full one prints them regardless.
    if (bAll || exc.getErrorClass() != 0) format(exc.getErrorClass());
    if (bAll || exc.getSeverity() != 0) format(exc.getSeverity());
    if (bAll || exc.getAction() != 0) format(exc.getAction());
    if (!bAll) return;
    // A cause appears just when there is one. The module line is always part of a full report, so
    // a null module is replaced by an empty text before it reaches the stream.
    if (const char* pszCause = exc.getCause()) format(m_ulMsgIdBase + kCause, pszCause);
    format(m_ulMsgIdBase + kModule, exc.getModule() != nullptr ? exc.getModule() : "");
    format(m_ulMsgIdBase + kLine, static_cast<unsigned long>(exc.getLine()));
}

void ZolClConsoleUI::format(const _ZolStUserError& stError, bool bAll) const {
    // An id of 0 means there is no error to report, so the short form prints nothing, while the
    // full form still prints the fields.
    if (!bAll && stError.ulErrorId == 0) return;
    formatErrId(stError.ulErrorId, bAll);
    if (bAll || stError.enErrorClass != 0) format(stError.enErrorClass);
    if (bAll || stError.enSeverity != 0) format(stError.enSeverity);
    if (bAll || stError.enAction != 0) format(stError.enAction);
}

void ZolClConsoleUI::format(const _ZolStError& stError, bool bAll) const {
    if (!bAll && stError.ulErrorId == 0) return;
    formatErrId(stError.ulErrorId, bAll);
    if (bAll || stError.enErrorClass != 0) format(stError.enErrorClass);
}

// ---------------------------------------------------------------- headings, rules, blocks, dumps

void ZolClConsoleUI::indent(std::ostream& os) const {
    // The width of the process name is used so that follow-up lines stand under the text after it.
    indent(os, static_cast<unsigned int>(m_pclParams->m_lProcessNameLength), ' ');
}

void ZolClConsoleUI::indent(std::ostream& os, unsigned int uiCount, char c) const {
    for (unsigned int i = 0; i < uiCount; ++i) os << c;
}

void ZolClConsoleUI::header(std::ostream& os, const char* pszTitle, bool bMore) const {
    os << '\n' << gs_cpszLine << getProcessName() << ": " << pszTitle;
    // With bMore the line is left open after the indent and the caller is expected to continue it,
    // normally with msg. Otherwise the header ends and flushes its own line.
    if (bMore) {
        os << ":\n";
        indent(os);
    } else {
        os << std::endl;
    }
}

void ZolClConsoleUI::header(std::ostream& os, uint32_t ulTitleId, bool bMore) const {
    ZolClMessage title(m_clCatalog, ulTitleId);
    header(os, title.getText(), bMore);
}

void ZolClConsoleUI::header(const char* pszTitle, bool bMore) const {
    header(*m_pclParams->m_pOutput, pszTitle, bMore);
}

void ZolClConsoleUI::header(uint32_t ulTitleId, bool bMore) const {
    header(*m_pclParams->m_pOutput, ulTitleId, bMore);
}

void ZolClConsoleUI::formatHeader(const char* pszTitle) const {
    std::ostream& os = *m_pclParams->m_pOutput;
    // Two dashes are skipped because two blanks are printed in front, so 2 + 72 = 74 columns keep
    // the right edge level with the full rule.
    os << '\n' << "  " << pszTitle << '\n' << "  " << (gs_cpszLine + 2);
    os.flush();
}

void ZolClConsoleUI::formatHeader(uint32_t ulTitleId) const {
    ZolClMessage title(m_clCatalog, ulTitleId);
    formatHeader(title.getText());
}

// The rule carries its own newline, so the added line end leaves an empty line below it.
void ZolClConsoleUI::horizontalBar() const { *m_pclParams->m_pOutput << gs_cpszLine << std::endl; }
void ZolClConsoleUI::newline() const { *m_pclParams->m_pOutput << std::endl; }
void ZolClConsoleUI::beep() const { *m_pclParams->m_pOutput << '\a'; }

void ZolClConsoleUI::display(std::ostream& os, const char* pszText, unsigned int uiIndent,
                             bool bUsage) const {
    // Hidden and disabled tags look the same here. They differ in the command-line check, where
    // disabled ones are refused as well.
    const bool bHideTagged = m_pclParams->m_bTaggedLinesHidden || m_pclParams->m_bTaggedLinesDisabled;
    // The counter is 1 at the first character of a line. After a newline it is set to 0 and then
    // raised by the common increment below.
    int c = 1;
    const char* p = pszText;
    for (; *p != 0; ++p) {
        if (*p == '!') {
            if (bHideTagged) {
                // The text from the mark through the newline is skipped, so "-a", "!-b" and "-c"
                // on three lines become "-a" and "-c". The indent printed after the previous
                // newline then serves the next visible line. Without a further newline there is
                // nothing left to show.
                const char* nl = strchr(p, '\n');
                if (nl == nullptr) return;
                p = nl;
                c = 0;
                continue;
            }
            // When tagged lines are shown, just the mark itself is dropped. It still counts as a
            // position, so an at sign right behind it is no longer at the line start.
            ++c;
            continue;
        }
        if (!bUsage || ZolClUsageCursor::isToBeDisplayed(*p)) {
            // An at sign at the start of a line becomes a line break, and elsewhere it is printed
            // as it is. In usage mode the cursor class first decides which characters are shown.
            if (*p == '@' && c <= 1)
                os << '\n';
            else
                os << *p;
        }
        if (*p == '\n') {
            indent(os, uiIndent, ' ');
            c = 0;
        }
        ++c;
    }
    // The line is ended just if the text didn't do so itself. The first test covers an empty text,
    // where p[-1] would lie before its start.
    if (p == pszText || p[-1] != '\n') os << std::endl;
}

void ZolClConsoleUI::dump(const char* pszLabel, const char* pchData, uint64_t ullLength) const {
    formatHeader(pszLabel);
    std::ostream& os = *m_pclParams->m_pOutput;
    unsigned char line[16];
    uint64_t offset = 0;
    while (offset < ullLength) {
        // The last row may be shorter: 20 bytes give a row of 16 at offset 0 and one of 4 at
        // offset 16. A length of 0 prints just the heading.
        const uint64_t n = ullLength - offset < 16 ? ullLength - offset : 16;
        memcpy(line, pchData + offset, n);
        os << "  " << ZolClStrepHexDump(offset, line, n) << std::endl;
        offset += n;
    }
}

void ZolClConsoleUI::dump(uint32_t ulLabelId, const char* pchData, uint64_t ullLength) const {
    ZolClMessage label(m_clCatalog, ulLabelId);
    dump(label.getText(), pchData, ullLength);
}

// ---------------------------------------------------------------- messages

void ZolClConsoleUI::msgSubseq(std::ostream& os, const char* pszIns) const {
    // Null inserts are skipped one by one, so a text with inserts "a" and "b" reads "text: a: b"
    // and a gap between them leaves no trace.
    if (pszIns != nullptr) os << ": " << pszIns;
}

void ZolClConsoleUI::msg(std::ostream& os, const char* pszText, const char* pszIns1, const char* pszIns2,
                         const char* pszIns3, const char* pszIns4) const {
    os << "  " << pszText;
    msgSubseq(os, pszIns1);
    msgSubseq(os, pszIns2);
    msgSubseq(os, pszIns3);
    msgSubseq(os, pszIns4);
    os << std::endl;
}

void ZolClConsoleUI::info(const char* pszHeading, const char* pszText, const char* pszIns1,
                          const char* pszIns2, const char* pszIns3) const {
    std::ostream& os = *m_pclParams->m_pOutput;
    // Without a text the header closes its own line and the inserts are ignored.
    header(os, pszHeading, pszText != nullptr);
    if (pszText != nullptr) msg(os, pszText, pszIns1, pszIns2, pszIns3, nullptr);
}

void ZolClConsoleUI::warning(const char* pszText, const char* pszIns1, const char* pszIns2,
                             const char* pszIns3, const char* pszIns4) const {
    // Warnings go to the configured error stream, which is the null stream in quiet mode, so they
    // disappear there.
    std::ostream& os = *m_pclParams->m_pError;
    header(os, m_ulMsgIdBase + kWarning, true);
    msg(os, pszText, pszIns1, pszIns2, pszIns3, pszIns4);
}

void ZolClConsoleUI::error(const char* pszText, const char* pszIns1, const char* pszIns2, const char* pszIns3,
                           const char* pszIns4) const {
    std::ostream& os = *m_pclParams->m_pError;
    header(os, m_ulMsgIdBase + kError, true);
    msg(os, pszText, pszIns1, pszIns2, pszIns3, pszIns4);
}

void ZolClConsoleUI::error(std::ostream& os, const char* pszText, const char* pszIns1,
                           const char* pszIns2) const {
    // The caller picks the stream here, so the command-line check and the prompts can report even
    // while the configured streams are silenced.
    header(os, m_ulMsgIdBase + kError, true);
    msg(os, pszText, pszIns1, pszIns2, nullptr, nullptr);
}

void ZolClConsoleUI::fatal(uint32_t ulCode, const char* pszText, const char* pszIns1, const char* pszIns2,
                           const char* pszIns3, const char* pszIns4) const {
    std::ostream& os = *m_pclParams->m_pError;
    header(os, m_ulMsgIdBase + kFatal, true);
    msg(os, pszText, pszIns1, pszIns2, pszIns3, pszIns4);
    // This ends the process, so fatal doesn't return to its caller.
    processExit(ulCode);
}

void ZolClConsoleUI::exception(const ZolClException& exc, const char* pszText, const char* pszIns1,
                               const char* pszIns2, const char* pszIns3, const char* pszIns4) const {
    std::ostream& os = *m_pclParams->m_pError;
    header(os, m_ulMsgIdBase + kException, true);
    msg(os, pszText, pszIns1, pszIns2, pszIns3, pszIns4);
    // The details go to the normal output stream, while the header and text went to the error
    // stream. The line end in msg has already flushed the text by then, so it comes first when
    // both lead to the same screen.
    format(exc, true);
}
