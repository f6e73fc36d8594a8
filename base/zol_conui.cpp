// Console UI: construction and parameters, built-in switches, usage and
// help, the command-line check, argument access, prompts and progress.
#include "zol_conui.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <string>

#include "zol_cursor.h"
#include "zol_envvar.h"
#include "zol_filename.h"
#include "zol_memmgr.h"
#include "zol_utils.h"

extern "C" const char* const gs_cpszNoUsage = "";

namespace {

// Entries of the built-in table (offsets from the message id base).
enum : uint32_t {
    // These values are added to m_ulMsgIdBase before a lookup, so they have to follow the order of
    // the message table. The output code has its own enum with some of the same entries, and
    // shared names must keep equal values in both.
    kYes = 3,
    kNo = 4,
    kYesNo = 5,
    kMin = 6,
    kMax = 7,
    kHelpLetters = 8,
    kCopyright = 9,
    kQuiet = 10,
    kDefault = 11,
    kFatal = 13,
    kUsage = 17,
    kHelp = 18,
    kPressKey = 19,
    kSpecifyHelp = 21,
    kNoHelp = 22,
    kUnknownArg = 23,
    kNotAllowed = 24,
    kRepetition = 25,
    kMissingSwitch = 26,
    kNoValue = 27,
    kNoNumeric = 28,
    kNonNumeric = 29,
    kInvalidValue = 30,
    kEnterNumeric = 31,
    kWithinLimits = 32,
    kPleaseUse = 33,
    kCopyrightTitle = 34,
    kLevel = 35,
    kQrnsLevel = 36,
    kCompileDate = 38
};

// The library's notice: eight lines, each padded to 60 characters.
const char* const kNoticeLines[8] = {
    "Base class library of the full-text search extension",
    "",
    "Copyright the contributors of this project.",
    "Distributed with the search extension under its licence.",
    "",
    "This library is provided as is, without warranty of any",
    "kind, to the extent permitted by the applicable law.",
    "",
};

// The copy includes the terminator and belongs to the caller, who must release it through
// ZolClMemoryManager::free. The text must not be null, since strlen reads it at once.
char* copyText(const char* psz) {
    const size_t n = strlen(psz);
    char* p = static_cast<char*>(ZolClMemoryManager::allocate(n + 1));
    memcpy(p, psz, n + 1);
    return p;
}

// One key press without echo; end of input when standard input is no
// terminal.
void readKey() {
    if (!isatty(STDIN_FILENO)) return;
    termios old{};
    if (tcgetattr(STDIN_FILENO, &old) != 0) return;
    termios raw = old;
    // With ICANON off the terminal delivers bytes without waiting for Enter, and VMIN 1 with VTIME
    // 0 makes read block until one byte is there. The old settings are kept in a separate copy
    // because they must be put back afterwards, or the shell would be left without echo.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    char c;
    // A signal can interrupt the blocking read, so EINTR starts it again. Another error or end of
    // input leaves the loop, and the terminal is still restored.
    while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
}

}  // namespace

ZolClArgvCursor::ZolClArgvCursor(const ZolClConsoleUI& ui) : ZolClArgvCursor(ui.getArgc(), ui.getArgv()) {}

ZolClArgvCheckCursor::ZolClArgvCheckCursor(const ZolClConsoleUI& ui)
    : ZolClArgvCheckCursor(ui.getArgc(), ui.getArgv(), ui.getUsage()) {}

// ---------------------------------------------------------------- parameters

ZolClConsoleUIParams::ZolClConsoleUIParams(const char* pszProgramPath)
    : m_pszUsage(const_cast<char*>(gs_cpszNoUsage)),
      m_pszHelp(nullptr),
      m_szAnswer(),
      m_szProcessName(),
      m_lProcessNameLength(0),
      m_lSpinnerPosition(0),
      m_bQuiet(false),
      m_bTaggedLinesHidden(false),
      m_bTaggedLinesDisabled(false),
      m_bQuoteStrings(ZolClEnvironmentVariableQueryOnly("ZOL_CONSOLEUI_QUOTE_STRINGS").hasValueEnabled()),
      m_ulFormatWidth(36),
      m_enFormatStyle(ZolClConsoleUI::ZolFormatStyleLeft),
      m_cFillChar('.'),
      m_pOutput(&std::cout),
      m_pError(&std::cerr) {
    // The process name is derived from the path in steps: take what follows the last separator,
    // cut it to NAME_SIZE - 1 characters, end it at the first dot, then convert it to upper case.
    // For example, "/opt/bin/find.me.sh" gives "FIND" with length 4. The length is taken last
    // because it serves as the indent width under message headings.
    const char* psz = pszProgramPath != nullptr ? pszProgramPath : "";
    // Program paths here use '/'; a '\\' still separates too.
    for (const char* p = psz; *p != 0; ++p)
        if (*p == '\\' || *p == '/') psz = p + 1;
    size_t n = 0;
    for (; psz[n] != 0 && n < NAME_SIZE - 1; ++n) m_szProcessName[n] = psz[n];
    m_szProcessName[n] = 0;
    if (char* pDot = strchr(m_szProcessName, '.')) *pDot = 0;
    for (char* p = m_szProcessName; *p != 0; ++p)
        *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    m_lProcessNameLength = static_cast<int32_t>(strlen(m_szProcessName));
}

ZolClConsoleUIParams::~ZolClConsoleUIParams() {
    // The usage pointer starts out at the shared constant, which did not come from the memory
    // manager, so it is compared by address before it is freed.
    if (m_pszUsage != gs_cpszNoUsage) ZolClMemoryManager::free(m_pszUsage);
    ZolClMemoryManager::free(m_pszHelp);
    // In quiet mode both stream pointers refer to one stream created by setQuietMode, so a single
    // delete is enough. Outside quiet mode the streams belong to someone else and must not be
    // deleted.
    if (m_bQuiet) delete m_pOutput;
    m_pOutput = nullptr;
    m_pError = nullptr;
}

// Normal and error output both go to one null stream owned by this object. The early return keeps
// a second call from replacing that stream and losing the first one.
void ZolClConsoleUIParams::setQuietMode() {
    if (m_bQuiet) return;
    std::ostream* pNull = new std::ofstream("/dev/null");
    m_pOutput = pNull;
    m_pError = pNull;
    m_bQuiet = true;
}

void ZolClConsoleUIParams::setOutputStream(std::ostream& os) {
    // Quiet mode wins over a later redirection. Replacing the pointers here would also lose track
    // of the null stream that has to be deleted.
    if (m_bQuiet) return;
    m_pOutput = &os;
    m_pError = &os;
}

// This ends quiet mode, unlike setOutputStream, and sends errors to std::cerr instead of to the
// given stream. The flag is cleared so that the destructor does not delete a stream it doesn't
// own. References to the former null stream are invalid after the call.
void ZolClConsoleUIParams::forceOutputStream(std::ostream& os) {
    if (m_bQuiet) delete m_pOutput;
    m_pOutput = &os;
    m_pError = &std::cerr;
    m_bQuiet = false;
}

void ZolClConsoleUIParams::flushOutputStream() {
    // A stream already in a failed state is skipped, and the two are tested separately so that a
    // broken output stream doesn't keep errors from being flushed.
    if (m_pOutput->good()) m_pOutput->flush();
    if (m_pError->good()) m_pError->flush();
}

// ---------------------------------------------------------------- construction

ZolClConsoleUI::~ZolClConsoleUI() {
    // The argument vector is not owned here and is merely forgotten. The parameter block was built
    // by placement new in storage from the memory manager, so its destructor is called explicitly
    // and the storage is returned separately.
    m_ppszArgv = nullptr;
    if (m_pclParams != nullptr) {
        m_pclParams->~ZolClConsoleUIParams();
        ZolClMemoryManager::free(m_pclParams);
        m_pclParams = nullptr;
    }
}

void ZolClConsoleUI::init(const char* pszTitle, const char* pszSubTitle, const char* pszLevel,
                          const char* pszCompileDate) {
    // The parameter block must exist first because the switch handling and the title both go
    // through it. The program path is read from the argument vector when there is one, otherwise
    // the process name is derived from an empty path.
    void* p = ZolClMemoryManager::allocate(sizeof(ZolClConsoleUIParams));
    m_pclParams = new (p) ZolClConsoleUIParams(m_iArgc > 0 && m_ppszArgv != nullptr ? m_ppszArgv[0] : "");
    // The built-in table has to be in place before the switches are looked at, since their names
    // are themselves catalog texts. A catalog that isn't the default one is left as it is.
    if (m_clCatalog.isDefaultCatalog())
        m_clCatalog.useStringTable(gs_apszZolMessageTable, ZOL_MSGTAB_ENTRIES);
    handleBuiltInSwitches(pszTitle, pszSubTitle, pszLevel, pszCompileDate);
}

void ZolClConsoleUI::init(uint32_t ulTitleId, uint32_t ulSubTitleId, const char* pszLevel,
                          const char* pszCompileDate) {
    // Without a valid title id the subtitle id is dropped as well, and the text form runs with two
    // null titles, which prints no title line.
    if (!ZolClMessageCatalog::isValidMessageId(ulTitleId)) {
        init(static_cast<const char*>(nullptr), nullptr, pszLevel, pszCompileDate);
        return;
    }
    // The table must be in place before the titles are fetched.
    if (m_clCatalog.isDefaultCatalog())
        m_clCatalog.useStringTable(gs_apszZolMessageTable, ZOL_MSGTAB_ENTRIES);
    ZolClMessage title(m_clCatalog, ulTitleId);
    ZolClMessage sub(m_clCatalog, ZolClMessageCatalog::isValidMessageId(ulSubTitleId) ? ulSubTitleId : 0);
    // The subtitle is optional: an invalid id or a text that isn't found becomes null and is left
    // out. Both message objects stay in scope until the text form has finished with their texts.
    const char* pszSub =
        ZolClMessageCatalog::isValidMessageId(ulSubTitleId) && sub.isFound() ? sub.getText() : nullptr;
    init(title.isFound() ? title.getText() : nullptr, pszSub, pszLevel, pszCompileDate);
}

bool ZolClConsoleUI::canDeliverTexts() const {
    return m_clCatalog.isLoaded() || m_clCatalog.isDefaultCatalog();
}

void ZolClConsoleUI::hideTaggedLines() { m_pclParams->m_bTaggedLinesHidden = true; }
void ZolClConsoleUI::disableTaggedLines() { m_pclParams->m_bTaggedLinesDisabled = true; }
bool ZolClConsoleUI::mustBeQuiet() const { return m_pclParams->m_bQuiet; }
const char* ZolClConsoleUI::getProcessName() const { return m_pclParams->m_szProcessName; }
void ZolClConsoleUI::setFormatWidth(unsigned int uiWidth) { m_pclParams->m_ulFormatWidth = uiWidth; }
void ZolClConsoleUI::setFormatStyle(ZolEnFormatStyle enStyle) { m_pclParams->m_enFormatStyle = enStyle; }
void ZolClConsoleUI::setFormatFillChar(char c) { m_pclParams->m_cFillChar = c; }
void ZolClConsoleUI::setOutputStream(std::ostream& os) { m_pclParams->setOutputStream(os); }
std::ostream& ZolClConsoleUI::getOutputStream() const { return *m_pclParams->m_pOutput; }
const char* ZolClConsoleUI::getUsage() const { return m_pclParams->m_pszUsage; }

void ZolClConsoleUI::processExit(uint32_t ulCode) const { privateProcessExit(ulCode); }

void ZolClConsoleUI::privateProcessExit(uint32_t ulCode) const {
    // The bell goes to the output stream, so it has to come before the flush. The call to exit
    // ends the process without unwinding the stack, so destructors of local objects in the callers
    // don't run. Callers rely on this method not coming back.
    if (ulCode != 0) beep();
    m_pclParams->flushOutputStream();
    exit(static_cast<int>(ulCode));
}

// ---------------------------------------------------------------- built-in switches, usage, help

void ZolClConsoleUI::handleBuiltInSwitches(const char* pszTitle, const char* pszSubTitle,
                                           const char* pszLevel, const char* pszCompileDate) {
    bool bCopyright = false;
    // Without texts the switch names aren't known, so the search is skipped and just the title is
    // shown.
    if (canDeliverTexts()) {
        ZolClArgvCursor cursor(m_iArgc, m_ppszArgv);
        ZolClMessage quiet(m_clCatalog, m_ulMsgIdBase + kQuiet);
        if (cursor.positionTo(quiet.getText())) m_pclParams->setQuietMode();
        ZolClMessage copyright(m_clCatalog, m_ulMsgIdBase + kCopyright);
        bCopyright = cursor.positionTo(copyright.getText());
    }
    displayTitle(pszTitle, pszSubTitle);
    if (bCopyright) displayCopyright(pszLevel, pszCompileDate);
}

void ZolClConsoleUI::setUsage(const char* pszUsage, const char* pszHelp) {
    // Both copies are made before the old texts are freed, so passing in the current usage text
    // works. A null usage becomes an allocated empty text, which no longer has the address that
    // marks "no usage set". A null help stays null and makes displayHelp print the substitute
    // message. Pointers obtained earlier from getUsage are invalid afterwards.
    char* pszNewUsage = copyText(pszUsage != nullptr ? pszUsage : "");
    char* pszNewHelp = pszHelp != nullptr ? copyText(pszHelp) : nullptr;
    if (m_pclParams->m_pszUsage != gs_cpszNoUsage) ZolClMemoryManager::free(m_pclParams->m_pszUsage);
    m_pclParams->m_pszUsage = pszNewUsage;
    ZolClMemoryManager::free(m_pclParams->m_pszHelp);
    m_pclParams->m_pszHelp = pszNewHelp;
}

void ZolClConsoleUI::handleHelp() const {
    ZolClMessage letters(m_clCatalog, m_ulMsgIdBase + kHelpLetters);
    // Each character of the catalog text is a help switch of its own. With a text of "?h" the
    // command line is searched for "?" and then for "h". The first hit prints usage and help and
    // ends the process with code 201, so the loop continues just while nothing was found.
    for (const char* p = letters.getText(); *p != 0; ++p) {
        const char name[2] = {*p, 0};
        ZolClArgvCursor cursor(m_iArgc, m_ppszArgv);
        if (cursor.positionTo(name)) {
            displayUsage(false);
            displayHelp(true);
        }
    }
}

void ZolClConsoleUI::handleUsageHelp(const char* pszUsage, const char* pszHelp) {
    setUsage(pszUsage, pszHelp);
    // Help is handled before the check so that a help request is answered even when other
    // arguments are wrong. The usage must already be stored, since the check and the display both
    // read it.
    handleHelp();
    ZolClMessage quiet(m_clCatalog, m_ulMsgIdBase + kQuiet);
    uint32_t ulErrors = 0;
    ZolClArgvCheckCursor cursor(m_iArgc, m_ppszArgv, getUsage());
    for (bool ok = cursor.setToFirst(); ok; ok = cursor.setToNext()) {
        const char* pszArg = cursor.getAsCString();
        if (cursor.isLegal() || cursor.matches(quiet.getText())) {
            // A tagged argument is known to the usage text but refused while tagged lines are
            // disabled. Hiding tagged lines alone does not refuse it.
            if (m_pclParams->m_bTaggedLinesDisabled && cursor.isTagged()) {
                ZolClMessage m(m_clCatalog, m_ulMsgIdBase + kNotAllowed);
                error(std::cerr, m.getText(), pszArg, nullptr);
                ++ulErrors;
            }
            if (cursor.isSwitch()) {
                // The copy looks ahead from the current argument while the outer cursor keeps its
                // place. Each switch is compared with the later ones, so one given three times is
                // reported 2 + 1 = 3 times.
                ZolClArgvCursor later(cursor);
                while (later.setToNext()) {
                    if (later.isSwitch() && later.matches(pszArg)) {
                        ZolClMessage m(m_clCatalog, m_ulMsgIdBase + kRepetition);
                        error(std::cerr, m.getText(), pszArg, nullptr);
                        ++ulErrors;
                    }
                }
            }
        } else {
            ZolClMessage m(m_clCatalog, m_ulMsgIdBase + kUnknownArg);
            error(std::cerr, m.getText(), pszArg, nullptr);
            ++ulErrors;
        }
    }
    // The check goes through the whole command line before giving up, so the user sees the
    // complaints together, followed by the usage and exit code 201.
    if (ulErrors != 0) displayUsage(true);
}

void ZolClConsoleUI::handleUsageHelp(uint32_t ulUsageId, uint32_t ulHelpId) {
    ZolClMessage usage(m_clCatalog, ulUsageId);
    if (ZolClMessageCatalog::isValidMessageId(ulHelpId)) {
        ZolClMessage help(m_clCatalog, ulHelpId);
        handleUsageHelp(usage.getText(), help.getText());
    } else {
        handleUsageHelp(usage.getText(), nullptr);
    }
}

void ZolClConsoleUI::displayUsageHelp(const char* pszUsage, const char* pszHelp, bool bExit) {
    setUsage(pszUsage, pszHelp);
    // The exit request is passed to displayHelp alone. Passing it here too would end the process
    // before the help text is shown.
    displayUsage(false);
    displayHelp(bExit);
}

void ZolClConsoleUI::displayUsage(bool bExit) const {
    // Usage goes straight to std::cout and not to the configured stream, so it stays visible in
    // quiet mode.
    std::ostream& os = std::cout;
    ZolClMessage usage(m_clCatalog, m_ulMsgIdBase + kUsage);
    os << '\n' << usage.getText() << ": " << getProcessName();
    if (canDeliverTexts()) {
        ZolClMessage letters(m_clCatalog, m_ulMsgIdBase + kHelpLetters);
        ZolClMessage copyright(m_clCatalog, m_ulMsgIdBase + kCopyright);
        ZolClMessage quiet(m_clCatalog, m_ulMsgIdBase + kQuiet);
        os << " [";
        for (const char* p = letters.getText(); *p != 0; ++p) {
            if (p != letters.getText()) os << '|';
            os << '-' << *p;
        }
        os << "|-" << copyright.getText() << "] [-" << quiet.getText() << "]\n";
    }
    // The extra 3 stands for the colon and blank after the heading and the blank after the process
    // name. With "Usage" and "FIND" the width is 5 + 4 + 3 = 12, which puts the program's own
    // usage lines right under the opening bracket of the line above.
    const unsigned int w =
        static_cast<unsigned int>(strlen(usage.getText()) + m_pclParams->m_lProcessNameLength + 3);
    indent(os, w, ' ');
    display(os, getUsage(), w, true);
    if (bExit) {
        os << '\n';
        os.flush();
        privateProcessExit(201);
    }
    os.flush();
}

void ZolClConsoleUI::displayHelp(bool bExit) const {
    std::ostream& os = std::cout;
    if (m_pclParams->m_pszHelp != nullptr) {
        ZolClMessage help(m_clCatalog, m_ulMsgIdBase + kHelp);
        os << '\n' << help.getText() << ": ";
        // Continuation lines are indented by the heading plus colon and blank, so with a heading
        // "Help" they start at column 4 + 2 = 6, under the first line of text.
        display(os, m_pclParams->m_pszHelp, static_cast<unsigned int>(strlen(help.getText()) + 2), false);
    } else {
        indent(os);
        ZolClMessage none(m_clCatalog, m_ulMsgIdBase + kNoHelp);
        display(os, none.getText(), 0, false);
    }
    os.flush();
    if (bExit) privateProcessExit(201);
}

void ZolClConsoleUI::displayTitle(const char* pszTitle, const char* pszSubTitle) const {
    // The title uses the configured stream, so quiet mode suppresses it. A subtitle can stand
    // without a title, and with neither nothing is written, not even an empty line.
    std::ostream& os = *m_pclParams->m_pOutput;
    if (pszTitle != nullptr) os << '\n' << getProcessName() << " - " << pszTitle;
    if (pszSubTitle != nullptr) os << "   " << pszSubTitle;
    if (pszTitle != nullptr || pszSubTitle != nullptr) {
        os << '\n';
        os.flush();
    }
}

void ZolClConsoleUI::displayCopyright(const char* pszLevel, const char* pszCompileDate) {
    // The stream is forced before the reference below is taken, because the call deletes the null
    // stream of quiet mode and a reference taken earlier would dangle.
    m_pclParams->forceOutputStream(std::cout);
    std::ostream& os = *m_pclParams->m_pOutput;
    formatHeader(m_ulMsgIdBase + kCopyrightTitle);
    // Each notice line takes 60 characters and a newline, so eight need 8 * 61 + 1 = 489 of the
    // 497 bytes. The format pads short lines but doesn't cut long ones, and the running offset
    // trusts that everything fits, so longer or additional lines need a larger buffer.
    char szNotice[8 * 62 + 1];
    size_t n = 0;
    for (const char* pszLine : kNoticeLines)
        n += static_cast<size_t>(snprintf(szNotice + n, sizeof szNotice - n, "%-60s\n", pszLine));
    os << "  ";
    display(os, szNotice, 2, false);
    formatHeader(m_ulMsgIdBase + kLevel);
    format(m_ulMsgIdBase + kQrnsLevel, zolLibraryGetLevel());
    format(m_ulMsgIdBase + kCompileDate, zolLibraryGetTod());
    // The library's own level was printed above in any case. The program's level gets a second
    // block just when the caller supplied one.
    if (pszLevel != nullptr) {
        formatHeader(m_ulMsgIdBase + kLevel);
        format(m_ulMsgIdBase + kQrnsLevel, pszLevel);
        format(m_ulMsgIdBase + kCompileDate, pszCompileDate != nullptr ? pszCompileDate : "");
    }
    privateProcessExit(201);
}

void ZolClConsoleUI::privateFatal(uint32_t ulCode, const char* pszText, const char* pszIns1,
                                  const char* pszIns2) const {
    // This writes to std::cerr directly, so the reason for ending is visible in quiet mode too. In
    // contrast, fatal uses the configured error stream.
    header(std::cerr, m_ulMsgIdBase + kFatal, true);
    msg(std::cerr, pszText, pszIns1, pszIns2, nullptr, nullptr);
    privateProcessExit(ulCode);
}

// ---------------------------------------------------------------- argument access

bool ZolClConsoleUI::hasArgString(const char* pszName, const char*& pszValue) const {
    ZolClArgvCursor cursor(m_iArgc, m_ppszArgv);
    if (!cursor.positionTo(pszName)) return false;
    // The value must be the argument right after the name, and one that looks like a switch counts
    // as missing. This ends the process with code 203, so on return either pszValue is set with a
    // result of true, or the name was absent and pszValue is untouched.
    if (!cursor.setToNext() || cursor.isSwitch()) {
        ZolClMessage m(m_clCatalog, m_ulMsgIdBase + kNoValue);
        privateFatal(203, m.getText(), pszName, nullptr);
    }
    pszValue = cursor.getAsCString();
    return true;
}

bool ZolClConsoleUI::hasArgNumval(const char* pszName, long& lValue) const {
    ZolClArgvCursor cursor(m_iArgc, m_ppszArgv);
    if (!cursor.positionTo(pszName)) return false;
    // Unlike the string form, this doesn't reject a following switch, because a negative number
    // such as -5 also starts with a dash.
    if (!cursor.setToNext()) {
        ZolClMessage m(m_clCatalog, m_ulMsgIdBase + kNoNumeric);
        privateFatal(203, m.getText(), pszName, nullptr);
    }
    const char* psz = cursor.getAsCString();
    // One leading apostrophe is skipped, so '-5 is read as -5. What follows must begin with a
    // digit or a minus sign, otherwise the process ends with code 204.
    if (*psz == '\'') ++psz;
    if (!isdigit(static_cast<unsigned char>(*psz)) && *psz != '-') {
        ZolClMessage m(m_clCatalog, m_ulMsgIdBase + kNonNumeric);
        privateFatal(204, m.getText(), pszName, nullptr);
    }
    // 32-bit values, as the console's numbers always were.
    lValue = static_cast<int32_t>(atol(psz));
    return true;
}

bool ZolClConsoleUI::hasArgSwitch(const char* pszName) const {
    ZolClArgvCursor cursor(m_iArgc, m_ppszArgv);
    return cursor.positionTo(pszName);
}

bool ZolClConsoleUI::hasArgString(char cName, const char*& pszValue) const {
    // The character forms build a one-letter string and use the string forms, so both follow the
    // same rules.
    const char name[2] = {cName, 0};
    return hasArgString(name, pszValue);
}

bool ZolClConsoleUI::hasArgString(uint32_t ulNameId, const char*& pszValue) const {
    ZolClMessage name(m_clCatalog, ulNameId);
    return hasArgString(name.getText(), pszValue);
}

bool ZolClConsoleUI::hasArgNumval(const char* pszName, int& iValue) const {
    long l;
    if (!hasArgNumval(pszName, l)) return false;
    // The long form has already reduced the value to 32 bits, so this cast loses nothing. The
    // caller's variable is written just when the argument was found.
    iValue = static_cast<int>(l);
    return true;
}

bool ZolClConsoleUI::hasArgNumval(const char* pszName, short& sValue) const {
    long l;
    if (!hasArgNumval(pszName, l)) return false;
    // The low 16 bits are kept and read as a signed number, so 65535 arrives as -1 while 100 stays
    // 100.
    sValue = static_cast<short>(l & 0xFFFF);
    return true;
}

bool ZolClConsoleUI::hasArgNumval(char cName, long& lValue) const {
    const char name[2] = {cName, 0};
    return hasArgNumval(name, lValue);
}

bool ZolClConsoleUI::hasArgNumval(char cName, int& iValue) const {
    const char name[2] = {cName, 0};
    return hasArgNumval(name, iValue);
}

bool ZolClConsoleUI::hasArgNumval(char cName, short& sValue) const {
    const char name[2] = {cName, 0};
    return hasArgNumval(name, sValue);
}

bool ZolClConsoleUI::hasArgNumval(uint32_t ulNameId, long& lValue) const {
    ZolClMessage name(m_clCatalog, ulNameId);
    return hasArgNumval(name.getText(), lValue);
}

bool ZolClConsoleUI::hasArgNumval(uint32_t ulNameId, int& iValue) const {
    ZolClMessage name(m_clCatalog, ulNameId);
    return hasArgNumval(name.getText(), iValue);
}

bool ZolClConsoleUI::hasArgNumval(uint32_t ulNameId, short& sValue) const {
    ZolClMessage name(m_clCatalog, ulNameId);
    return hasArgNumval(name.getText(), sValue);
}

bool ZolClConsoleUI::hasArgSwitch(char cName) const {
    const char name[2] = {cName, 0};
    return hasArgSwitch(name);
}

bool ZolClConsoleUI::hasArgSwitch(uint32_t ulNameId) const {
    ZolClMessage name(m_clCatalog, ulNameId);
    return hasArgSwitch(name.getText());
}

void ZolClConsoleUI::reqArgString(const char* pszName, const char*& pszValue) const {
    // fatalMissingArg ends the process, so a caller that gets control back can rely on the value
    // being set. The other reqArg forms follow the same pattern.
    if (!hasArgString(pszName, pszValue)) fatalMissingArg(pszName);
}
void ZolClConsoleUI::reqArgString(char cName, const char*& pszValue) const {
    if (!hasArgString(cName, pszValue)) fatalMissingArg(cName);
}
void ZolClConsoleUI::reqArgString(uint32_t ulNameId, const char*& pszValue) const {
    // The id forms fetch the name once and use it for both the search and the message, and the
    // message object must live until both are done.
    ZolClMessage name(m_clCatalog, ulNameId);
    if (!hasArgString(name.getText(), pszValue)) fatalMissingArg(name.getText());
}
void ZolClConsoleUI::reqArgNumval(const char* pszName, long& lValue) const {
    if (!hasArgNumval(pszName, lValue)) fatalMissingArg(pszName);
}
void ZolClConsoleUI::reqArgNumval(const char* pszName, int& iValue) const {
    if (!hasArgNumval(pszName, iValue)) fatalMissingArg(pszName);
}
void ZolClConsoleUI::reqArgNumval(const char* pszName, short& sValue) const {
    if (!hasArgNumval(pszName, sValue)) fatalMissingArg(pszName);
}
void ZolClConsoleUI::reqArgNumval(char cName, long& lValue) const {
    if (!hasArgNumval(cName, lValue)) fatalMissingArg(cName);
}
void ZolClConsoleUI::reqArgNumval(char cName, int& iValue) const {
    if (!hasArgNumval(cName, iValue)) fatalMissingArg(cName);
}
void ZolClConsoleUI::reqArgNumval(char cName, short& sValue) const {
    if (!hasArgNumval(cName, sValue)) fatalMissingArg(cName);
}
void ZolClConsoleUI::reqArgNumval(uint32_t ulNameId, long& lValue) const {
    ZolClMessage name(m_clCatalog, ulNameId);
    if (!hasArgNumval(name.getText(), lValue)) fatalMissingArg(name.getText());
}
void ZolClConsoleUI::reqArgNumval(uint32_t ulNameId, int& iValue) const {
    ZolClMessage name(m_clCatalog, ulNameId);
    if (!hasArgNumval(name.getText(), iValue)) fatalMissingArg(name.getText());
}
void ZolClConsoleUI::reqArgNumval(uint32_t ulNameId, short& sValue) const {
    ZolClMessage name(m_clCatalog, ulNameId);
    if (!hasArgNumval(name.getText(), sValue)) fatalMissingArg(name.getText());
}
void ZolClConsoleUI::reqArgSwitch(const char* pszName) const {
    if (!hasArgSwitch(pszName)) fatalMissingArg(pszName);
}
void ZolClConsoleUI::reqArgSwitch(char cName) const {
    if (!hasArgSwitch(cName)) fatalMissingArg(cName);
}
void ZolClConsoleUI::reqArgSwitch(uint32_t ulNameId) const {
    ZolClMessage name(m_clCatalog, ulNameId);
    if (!hasArgSwitch(name.getText())) fatalMissingArg(name.getText());
}

void ZolClConsoleUI::fatalMissingArg(char cName) const {
    // The dash is added here for the message. The string form prints the name as it was passed.
    const char name[3] = {'-', cName, 0};
    fatalMissingArg(name);
}

void ZolClConsoleUI::fatalMissingArg(const char* pszName) const {
    ZolClMessage missing(m_clCatalog, m_ulMsgIdBase + kMissingSwitch);
    // The comparison is by address and asks whether a usage text was ever set. If not, there is
    // nothing to show and the process ends at once with code 202. Otherwise the message is
    // followed by a hint at the help switch and the usage, which ends with code 201.
    if (getUsage() == gs_cpszNoUsage) privateFatal(202, missing.getText(), pszName, nullptr);
    header(std::cerr, m_ulMsgIdBase + kFatal, true);
    msg(std::cerr, missing.getText(), pszName, nullptr, nullptr, nullptr);
    indent(std::cerr);
    ZolClMessage hint(m_clCatalog, m_ulMsgIdBase + kSpecifyHelp);
    msg(std::cerr, hint.getText(), nullptr, nullptr, nullptr, nullptr);
    displayUsage(true);
    privateProcessExit(201);
}

// ---------------------------------------------------------------- prompts and progress

void ZolClConsoleUI::prompt(const char* pszText, const char* pszHint, const char* pszDefault) const {
    // Questions go to std::cout even in quiet mode, since the user has to see what is being asked.
    std::ostream& os = std::cout;
    os << gs_cpszLine << ' ' << pszText;
    if (pszHint != nullptr) os << " (" << pszHint << ')';
    os << ":\n";
    if (pszDefault != nullptr) {
        ZolClMessage dflt(m_clCatalog, m_ulMsgIdBase + kDefault);
        os << " (" << dflt.getText() << ": " << pszDefault << "): ";
    } else {
        os << ' ';
    }
    os.flush();
    char* pszAnswer = m_pclParams->m_szAnswer;
    // The buffer is emptied first so that a failed or skipped read counts as an empty answer and
    // selects the default below. It is shared by the prompts, so each new question overwrites the
    // previous answer.
    pszAnswer[0] = 0;
    std::istream& is = std::cin;
    if (is.good()) {
        is.getline(pszAnswer, ZolClConsoleUIParams::ANSWER_SIZE);
        if (is.fail() && !is.eof()) {
            // Longer than the buffer: keep what fits and drop the rest of the line.
            is.clear();
            // The error state must be cleared first, because ignore extracts nothing from a failed
            // stream. Without this step the rest of the line would answer the next question.
            is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
    }
    if (pszAnswer[0] == 0 && pszDefault != nullptr) {
        strncpy(pszAnswer, pszDefault, ZolClConsoleUIParams::ANSWER_SIZE - 1);
        // strncpy leaves no terminator when the default fills the buffer, so one is set
        // explicitly.
        pszAnswer[ZolClConsoleUIParams::ANSWER_SIZE - 1] = 0;
    }
}

const char* ZolClConsoleUI::promptString(const char* pszText, const char* pszDefault) const {
    prompt(pszText, nullptr, pszDefault);
    // The result points into the shared answer buffer and is valid until the next prompt, so
    // callers who need it longer must copy it.
    return m_pclParams->m_szAnswer;
}

const char* ZolClConsoleUI::promptString(uint32_t ulTextId, const char* pszDefault) const {
    ZolClMessage text(m_clCatalog, ulTextId);
    return promptString(text.getText(), pszDefault);
}

long ZolClConsoleUI::promptNumval(const char* pszText, long lMin, long lMax, long lDefault) const {
    ZolClMessage minText(m_clCatalog, m_ulMsgIdBase + kMin);
    ZolClMessage maxText(m_clCatalog, m_ulMsgIdBase + kMax);
    char szHint[200];
    snprintf(szHint, sizeof szHint, "%s: %ld, %s: %ld", minText.getText(), lMin, maxText.getText(), lMax);
    // Twelve bytes hold the longest 32-bit number: "-2147483648" has 11 characters plus the
    // terminator.
    char szDefault[12];
    zolLtoa(static_cast<int32_t>(lDefault), szDefault);
    ZolClMessage invalid(m_clCatalog, m_ulMsgIdBase + kInvalidValue);
    for (;;) {
        prompt(pszText, szHint, szDefault);
        const char* a = m_pclParams->m_szAnswer;
        // A minus sign counts just when a digit follows, so "-5" is accepted while "-" and "abc"
        // are asked again. An empty answer was already replaced by the default text and passes
        // through the same checks as typed input.
        const char* d = a[0] == '-' ? a + 1 : a;
        if (isdigit(static_cast<unsigned char>(*d))) {
            const long lValue = static_cast<int32_t>(atol(a));
            if (lMin <= lValue && lValue <= lMax) return lValue;
            ZolClMessage why(m_clCatalog, m_ulMsgIdBase + kWithinLimits);
            error(std::cout, invalid.getText(), why.getText(), nullptr);
        } else {
            ZolClMessage why(m_clCatalog, m_ulMsgIdBase + kEnterNumeric);
            error(std::cout, invalid.getText(), why.getText(), nullptr);
        }
        // Without further input the question cannot be answered: the
        // default stands, even outside the limits.
        if (!std::cin.good()) return lDefault;
    }
}

long ZolClConsoleUI::promptNumval(uint32_t ulTextId, long lMin, long lMax, long lDefault) const {
    ZolClMessage text(m_clCatalog, ulTextId);
    return promptNumval(text.getText(), lMin, lMax, lDefault);
}

bool ZolClConsoleUI::promptYesNo(const char* pszText, bool bDefault) const {
    ZolClMessage yes(m_clCatalog, m_ulMsgIdBase + kYes);
    ZolClMessage no(m_clCatalog, m_ulMsgIdBase + kNo);
    ZolClMessage hint(m_clCatalog, m_ulMsgIdBase + kYesNo);
    const char cYes = yes.getText()[0], cNo = no.getText()[0];
    const char szDefault[2] = {bDefault ? cYes : cNo, 0};
    ZolClMessage invalid(m_clCatalog, m_ulMsgIdBase + kInvalidValue);
    ZolClMessage use(m_clCatalog, m_ulMsgIdBase + kPleaseUse);
    for (;;) {
        prompt(pszText, hint.getText(), szDefault);
        // Just the first letter counts, and the answer is converted to upper case while the
        // catalog letters are not, so those must be capitals. With "Yes" in the catalog, "y" and
        // "yes" both match. The test for zero keeps an empty answer from matching an empty catalog
        // text.
        const char c = static_cast<char>(toupper(static_cast<unsigned char>(m_pclParams->m_szAnswer[0])));
        if (c != 0 && c == cYes) return true;
        if (c != 0 && c == cNo) return false;
        error(std::cout, invalid.getText(), use.getText(), hint.getText());
        // Once input has ended, asking again would loop forever, so the default is returned.
        if (!std::cin.good()) return bDefault;
    }
}

bool ZolClConsoleUI::promptYesNo(uint32_t ulTextId, bool bDefault) const {
    ZolClMessage text(m_clCatalog, ulTextId);
    return promptYesNo(text.getText(), bDefault);
}

void ZolClConsoleUI::promptForKey() const {
    ZolClMessage press(m_clCatalog, m_ulMsgIdBase + kPressKey);
    std::cout << ' ' << press.getText() << '\n';
    // The text must be on the screen before the wait begins. The key is then read from the
    // descriptor itself, past the buffer of std::cin, so characters already buffered there don't
    // count as the key press.
    std::cout.flush();
    std::cerr.flush();
    readKey();
}

void ZolClConsoleUI::progressStart() const { m_pclParams->m_lSpinnerPosition = 0; }

void ZolClConsoleUI::progressStep(const char* pszText) const {
    static const char kSpinner[] = "|/-\\";
    int32_t& pos = m_pclParams->m_lSpinnerPosition;
    // The position moves through 0 to 3, and after the fourth step it stands at 4, which would
    // select the string's terminator, so it wraps here. The carriage return makes each step
    // overwrite the one before, and the flush is needed because no newline is written.
    if (pos >= 4 || pos < 0) pos = 0;
    std::ostream& os = *m_pclParams->m_pOutput;
    os << "\r " << kSpinner[pos] << ' ';
    if (pszText != nullptr) os << pszText << ' ';
    m_pclParams->flushOutputStream();
    ++pos;
}

// Eighty blanks wipe the progress line and leave the cursor at its start. Longer progress texts
// would keep their tail on the screen.
void ZolClConsoleUI::progressStop() const { *m_pclParams->m_pOutput << '\r' << std::string(80, ' ') << '\r'; }
