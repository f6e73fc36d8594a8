/* Console UI: the frame of the system's command-line programs.
 *
 * Construction installs the built-in message table, answers "-quiet" and
 * "-copyright" and writes the title line; handleUsageHelp answers "-h",
 * "-H" and "-?" and checks the command line against the usage text (see
 * zol_cursor.h for its grammar). Then come the switch values, prompts,
 * label-and-value output and framed messages. The frame ends a program
 * with exit codes 201 (usage, help, notice, rejected command line),
 * 202 (required switch missing, no usage text), 203 (switch without its
 * value) and 204 (numeric switch with a non-numeric value); any code other
 * than 0 rings the bell on the output stream first.
 *
 * Console texts are fetched at message id base + the entry number of the
 * built-in table. Message ids here are the library's 32-bit ids. */
#ifndef ZOL_CONUI_H
#define ZOL_CONUI_H

#include <stdint.h>

#include <iosfwd>

#include "zol_error.h"
#include "zol_export.h"
#include "zol_msgcat.h"

/* 74 hyphens and a newline. */
extern "C" ZOL_EXPORT const char* const gs_cpszLine;
/* The usage text of a program that gave none. */
extern "C" ZOL_EXPORT const char* const gs_cpszNoUsage;

/* The library's console texts: 221 entries, entry 0 the signature. */
enum { ZOL_MSGTAB_ENTRIES = 221 };
// The fixed bound makes a definition with too many texts fail to compile, but one with too few
// leaves null pointers at the end.
extern "C" ZOL_EXPORT const char* const gs_apszZolMessageTable[ZOL_MSGTAB_ENTRIES];

// Used only by reference below, so a declaration is enough here.
class ZolClStringRepresentationABase;
// Declared early because ZolClConsoleUI holds a pointer to it, while its definition needs the
// format style enum nested in ZolClConsoleUI and must therefore come later.
class ZolClConsoleUIParams;

// The object itself holds the catalog, the arguments and a pointer to a ZolClConsoleUIParams with
// the changeable settings. Constness does not reach through that pointer, so a const method can
// still alter those settings. A const reference is therefore no promise that output state stays
// the same.
class ZOL_EXPORT ZolClConsoleUI {
public:
    enum ZolEnFormatStyle { ZolFormatStyleLeft = 0, ZolFormatStyleRight = 1, ZolFormatStyleCentered = 2 };

    // The argument pointer is stored and the array is not copied, so it must outlive the object.
    // All members have their start values before init runs. A literal 0 for both title and
    // subtitle fits this constructor and the id form equally well and does not compile; write
    // nullptr or 0u.
    ZolClConsoleUI(int iArgc, const char** ppszArgv, const char* pszTitle = nullptr,
                   const char* pszSubTitle = nullptr, const char* pszLevel = nullptr,
                   const char* pszCompileDate = nullptr)
        : m_ulMsgIdBase(0), m_iArgc(iArgc), m_ppszArgv(ppszArgv), m_pclParams(nullptr) {
        init(pszTitle, pszSubTitle, pszLevel, pszCompileDate);
    }
    // The subtitle id has no default, so a call with a title id alone matches neither constructor.
    ZolClConsoleUI(int iArgc, const char** ppszArgv, uint32_t ulTitleId, uint32_t ulSubTitleId,
                   const char* pszLevel = nullptr, const char* pszCompileDate = nullptr)
        : m_ulMsgIdBase(0), m_iArgc(iArgc), m_ppszArgv(ppszArgv), m_pclParams(nullptr) {
        init(ulTitleId, ulSubTitleId, pszLevel, pszCompileDate);
    }
    // Virtual so that a derived class can be deleted through a pointer to this one.
    virtual ~ZolClConsoleUI();
    // A copy would share the raw m_pclParams pointer between two objects. Declaring the copy
    // operations deleted also suppresses the implicit moves.
    ZolClConsoleUI(const ZolClConsoleUI&) = delete;
    ZolClConsoleUI& operator=(const ZolClConsoleUI&) = delete;

    // Derived classes may supply their own catalog. While this class's constructor runs, a virtual
    // call still reaches this version, so an override has no effect on init. The returned
    // reference is modifiable even on a const object.
    virtual ZolClMessageCatalog& getMessageCatalog() const { return m_clCatalog; }

    int getArgc() const { return m_iArgc; }
    const char** getArgv() const { return m_ppszArgv; }

    // ---- usage, help, built-in switches
    void handleUsageHelp(const char* pszUsage, const char* pszHelp);
    void handleUsageHelp(uint32_t ulUsageId, uint32_t ulHelpId);
    void displayUsageHelp(const char* pszUsage, const char* pszHelp, bool bExit);
    // Not declared noreturn, unlike processExit, so callers must allow for control coming back.
    void displayUsage(bool bExit) const;
    void displayHelp(bool bExit) const;
    void displayTitle(const char* pszTitle, const char* pszSubTitle) const;
    void hideTaggedLines();
    void disableTaggedLines();
    bool mustBeQuiet() const;
    const char* getProcessName() const;
    void setFormatWidth(unsigned int uiWidth);
    void setFormatStyle(ZolEnFormatStyle enStyle);
    void setFormatFillChar(char c);
    void setOutputStream(std::ostream& os);
    std::ostream& getOutputStream() const;
    // Marked noreturn, so the compiler may drop code placed after a call; an implementation that
    // returned would be undefined behaviour.
    [[noreturn]] void processExit(uint32_t ulCode) const;

    // ---- argument access
    bool hasArgString(const char* pszName, const char*& pszValue) const;
    bool hasArgString(char cName, const char*& pszValue) const;
    // An id must have type uint32_t: a plain int such as 5 converts equally well to char and to
    // uint32_t and makes the call ambiguous, whereas 5u selects this form.
    bool hasArgString(uint32_t ulNameId, const char*& pszValue) const;
    // A non-const reference binds only to its exact type, so long, int and short each need a form,
    // and a long long or unsigned variable is refused. Test the result before using the value;
    // false carries no promise about it.
    bool hasArgNumval(const char* pszName, long& lValue) const;
    bool hasArgNumval(const char* pszName, int& iValue) const;
    bool hasArgNumval(const char* pszName, short& sValue) const;
    bool hasArgNumval(char cName, long& lValue) const;
    bool hasArgNumval(char cName, int& iValue) const;
    bool hasArgNumval(char cName, short& sValue) const;
    bool hasArgNumval(uint32_t ulNameId, long& lValue) const;
    bool hasArgNumval(uint32_t ulNameId, int& iValue) const;
    bool hasArgNumval(uint32_t ulNameId, short& sValue) const;
    bool hasArgSwitch(const char* pszName) const;
    bool hasArgSwitch(char cName) const;
    bool hasArgSwitch(uint32_t ulNameId) const;
    // The req forms return void because a missing switch ends the program instead of being
    // reported; code after the call may rely on the switch being there.
    void reqArgString(const char* pszName, const char*& pszValue) const;
    void reqArgString(char cName, const char*& pszValue) const;
    void reqArgString(uint32_t ulNameId, const char*& pszValue) const;
    void reqArgNumval(const char* pszName, long& lValue) const;
    void reqArgNumval(const char* pszName, int& iValue) const;
    void reqArgNumval(const char* pszName, short& sValue) const;
    void reqArgNumval(char cName, long& lValue) const;
    void reqArgNumval(char cName, int& iValue) const;
    void reqArgNumval(char cName, short& sValue) const;
    void reqArgNumval(uint32_t ulNameId, long& lValue) const;
    void reqArgNumval(uint32_t ulNameId, int& iValue) const;
    void reqArgNumval(uint32_t ulNameId, short& sValue) const;
    void reqArgSwitch(const char* pszName) const;
    void reqArgSwitch(char cName) const;
    void reqArgSwitch(uint32_t ulNameId) const;

    // ---- prompts and progress (standard streams)
    const char* promptString(const char* pszText, const char* pszDefault) const;
    const char* promptString(uint32_t ulTextId, const char* pszDefault) const;
    // Minimum, maximum and default share one type, so the compiler cannot catch arguments given in
    // the wrong order.
    long promptNumval(const char* pszText, long lMin, long lMax, long lDefault) const;
    long promptNumval(uint32_t ulTextId, long lMin, long lMax, long lDefault) const;
    // A pointer converts silently to bool, so a string passed as the default compiles and counts
    // as true.
    bool promptYesNo(const char* pszText, bool bDefault) const;
    bool promptYesNo(uint32_t ulTextId, bool bDefault) const;
    void promptForKey() const;
    void progressStart() const;
    void progressStep(const char* pszText) const;
    void progressStop() const;

    // ---- formatted output
    void format(const char* pszLabel, const char* pszValue) const;
    void format(const char* pszLabel, const char* pchData, uint64_t ullLength) const;
    void format(const char* pszLabel, char cValue) const;
    void format(const char* pszLabel, short sValue) const;
    void format(const char* pszLabel, unsigned short usValue) const;
    // Also takes signed char and unsigned char arguments, since both promote to int; only plain
    // char selects the char form.
    void format(const char* pszLabel, int iValue) const;
    void format(const char* pszLabel, unsigned int uiValue) const;
    void format(const char* pszLabel, long lValue) const;
    void format(const char* pszLabel, unsigned long ulValue) const;
    // Distinct from the long form even where both have 64 bits. Without it a long long argument
    // would be ambiguous among the other arithmetic forms.
    void format(const char* pszLabel, long long llValue) const;
    void format(const char* pszLabel, unsigned long long ullValue) const;
    void format(const char* pszLabel, float fValue) const;
    void format(const char* pszLabel, double dValue) const;
    // Needs its own name: a bool given to format promotes to int and would select the int form.
    void formatBool(const char* pszLabel, bool bValue) const;
    // A literal 0 as label is ambiguous between a null pointer and an id; 0u selects the id.
    void format(uint32_t ulLabelId, const char* pszValue) const;
    void format(uint32_t ulLabelId, const char* pchData, uint64_t ullLength) const;
    void format(uint32_t ulLabelId, char cValue) const;
    void format(uint32_t ulLabelId, short sValue) const;
    void format(uint32_t ulLabelId, unsigned short usValue) const;
    void format(uint32_t ulLabelId, int iValue) const;
    void format(uint32_t ulLabelId, unsigned int uiValue) const;
    void format(uint32_t ulLabelId, long lValue) const;
    void format(uint32_t ulLabelId, unsigned long ulValue) const;
    void format(uint32_t ulLabelId, long long llValue) const;
    void format(uint32_t ulLabelId, unsigned long long ullValue) const;
    void format(uint32_t ulLabelId, float fValue) const;
    void format(uint32_t ulLabelId, double dValue) const;
    void formatBool(uint32_t ulLabelId, bool bValue) const;
    void format(const ZolClException& exc, bool bAll) const;
    void format(const _ZolStError& stError, bool bAll) const;
    // This record carries severity and action in addition to the id and class found in
    // _ZolStError.
    void format(const _ZolStUserError& stError, bool bAll) const;
    void header(const char* pszTitle, bool bMore) const;
    void header(uint32_t ulTitleId, bool bMore) const;
    void formatHeader(const char* pszTitle) const;
    void formatHeader(uint32_t ulTitleId) const;
    void horizontalBar() const;
    void newline() const;
    void beep() const;
    void dump(const char* pszLabel, const char* pchData, uint64_t ullLength) const;
    void dump(uint32_t ulLabelId, const char* pchData, uint64_t ullLength) const;

    // ---- messages
    void info(const char* pszHeading, const char* pszText, const char* pszIns1 = nullptr,
              const char* pszIns2 = nullptr, const char* pszIns3 = nullptr) const;
    // Inserts are positional with null defaults, so only trailing ones can be left out.
    void warning(const char* pszText, const char* pszIns1 = nullptr, const char* pszIns2 = nullptr,
                 const char* pszIns3 = nullptr, const char* pszIns4 = nullptr) const;
    void error(const char* pszText, const char* pszIns1 = nullptr, const char* pszIns2 = nullptr,
               const char* pszIns3 = nullptr, const char* pszIns4 = nullptr) const;
    // The exit code comes first here, unlike in warning and error, and the call does not return.
    [[noreturn]] void fatal(uint32_t ulCode, const char* pszText, const char* pszIns1 = nullptr,
                            const char* pszIns2 = nullptr, const char* pszIns3 = nullptr,
                            const char* pszIns4 = nullptr) const;
    // Takes an exception already caught and is not noreturn, so the caller decides how to go on.
    void exception(const ZolClException& exc, const char* pszText, const char* pszIns1 = nullptr,
                   const char* pszIns2 = nullptr, const char* pszIns3 = nullptr,
                   const char* pszIns4 = nullptr) const;

private:
    // Gives the command line checker access to private members, so renaming or changing them can
    // affect that class too.
    friend class ZolClArgvCheckCursor;

    // On entry m_pclParams is null and m_ulMsgIdBase is 0. The params object must exist before any
    // step that reads or changes settings.
    void init(const char* pszTitle, const char* pszSubTitle, const char* pszLevel,
              const char* pszCompileDate);
    void init(uint32_t ulTitleId, uint32_t ulSubTitleId, const char* pszLevel, const char* pszCompileDate);
    [[noreturn]] void privateProcessExit(uint32_t ulCode) const;
    void handleBuiltInSwitches(const char* pszTitle, const char* pszSubTitle, const char* pszLevel,
                               const char* pszCompileDate);
    void setUsage(const char* pszUsage, const char* pszHelp);
    void handleHelp() const;
    const char* getUsage() const;
    // Since construction answers this switch, the constructor may end the process and never hand
    // an object to its caller.
    [[noreturn]] void displayCopyright(const char* pszLevel, const char* pszCompileDate);
    [[noreturn]] void privateFatal(uint32_t ulCode, const char* pszText, const char* pszIns1,
                                   const char* pszIns2) const;
    // Noreturn lets the req forms stay void.
    [[noreturn]] void fatalMissingArg(const char* pszName) const;
    [[noreturn]] void fatalMissingArg(char cName) const;
    void prompt(const char* pszText, const char* pszHint, const char* pszDefault) const;
    bool canDeliverTexts() const;

    // Overloads are chosen before access is checked, so an outside call with just a label selects
    // this form and is rejected as private.
    void format(const char* pszLabel) const;
    void format(uint32_t ulLabelId) const;
    // Has its own name because an error id and a label id are both uint32_t and overloading could
    // not tell them apart.
    void formatErrId(uint32_t ulErrorId, bool bNumber) const;
    // Without the three enum forms, an error class, severity or action would convert to uint32_t
    // and be taken for a label id.
    void format(ZolEnErrorClass enClass) const;
    void format(ZolEnErrorSeverity enSeverity) const;
    void format(ZolEnErrorAction enAction) const;
    // The private forms with a leading stream let the caller choose the destination for each call.
    void header(std::ostream& os, const char* pszTitle, bool bMore) const;
    void header(std::ostream& os, uint32_t ulTitleId, bool bMore) const;
    void indent(std::ostream& os) const;
    void indent(std::ostream& os, unsigned int uiCount, char c) const;
    void display(std::ostream& os, const char* pszText, unsigned int uiIndent, bool bUsage) const;
    void error(std::ostream& os, const char* pszText, const char* pszIns1, const char* pszIns2) const;
    void msg(std::ostream& os, const char* pszText, const char* pszIns1, const char* pszIns2,
             const char* pszIns3, const char* pszIns4) const;
    void msgSubseq(std::ostream& os, const char* pszIns) const;
    void stringValue(const char* pszValue) const;

    // Mutable because the const getMessageCatalog hands out a modifiable reference.
    mutable ZolClMessageCatalog m_clCatalog;
    uint32_t m_ulMsgIdBase;
    int m_iArgc;
    // Borrowed from the caller.
    const char** m_ppszArgv;
    // A pointer keeps the layout of this class independent of the size of the params object.
    ZolClConsoleUIParams* m_pclParams;
};

// The data members are public, so code can set them without going through the methods; a rule
// added to a setter will not cover such writes.
class ZOL_EXPORT ZolClConsoleUIParams {
public:
    // Both sizes include the terminating zero, which leaves 80 characters for an answer and 25 for
    // a process name.
    enum { ANSWER_SIZE = 81, NAME_SIZE = 26 };

    explicit ZolClConsoleUIParams(const char* pszProgramPath);
    ~ZolClConsoleUIParams();
    // A member-by-member copy would leave two objects with the same usage, help and stream
    // pointers.
    ZolClConsoleUIParams(const ZolClConsoleUIParams&) = delete;
    ZolClConsoleUIParams& operator=(const ZolClConsoleUIParams&) = delete;

    void setOutputStream(std::ostream& os);
    void forceOutputStream(std::ostream& os);
    void flushOutputStream();
    // Takes no argument, and the class declares no method that leaves quiet mode.
    void setQuietMode();

    char* m_pszUsage;
    char* m_pszHelp;
    char m_szAnswer[ANSWER_SIZE];
    char m_szProcessName[NAME_SIZE];
    int32_t m_lProcessNameLength;
    int32_t m_lSpinnerPosition;
    bool m_bQuiet;
    // Hidden and disabled are separate flags, so both can be set at once.
    bool m_bTaggedLinesHidden;
    bool m_bTaggedLinesDisabled;
    bool m_bQuoteStrings;
    uint32_t m_ulFormatWidth;
    ZolClConsoleUI::ZolEnFormatStyle m_enFormatStyle;
    char m_cFillChar;
    // Pointers instead of references, because a reference could not be redirected after
    // construction. A stream set here must live as long as it is in use.
    std::ostream* m_pOutput;
    std::ostream* m_pError;
};

ZOL_EXPORT std::ostream& operator<<(std::ostream& os, const ZolClMessage& message);
// Callers passing a derived object need the full class definition, since the forward declaration
// does not show the inheritance.
ZOL_EXPORT std::ostream& operator<<(std::ostream& os, const ZolClStringRepresentationABase& strep);
ZOL_EXPORT void zol_tprint(std::ostream& os, const char* pszSourcePath, int iLine);

#endif
