/* Ini files: named sections holding named options, each with a value and an
 * optional comment, read from a file or a text in memory into a model that
 * can be looked up, edited and (zol_inisave.h) written back.
 *
 * The format as read:
 *   [Section]                 the name is the text up to the first ']', as is
 *   Name = value ; comment    white space is removed from the whole name
 *     more                    with continuation lines allowed: appended to
 *                             the last option's value
 *   ; ...                     comment line; blank lines are skipped too
 * Values: leading white space is skipped; a ';' outside quotes starts the
 * comment; "..." is a quoted string with C escapes (\a \b \f \n \r \t \v,
 * \x hex, \octal, \c for any other c); 'c' is a quoted character; $(NAME)
 * is replaced by the environment variable's value; white space at the end
 * is removed back to the last quoted or inserted text.
 *
 * Names of sections and options compare without regard to case; lookups
 * find the first of equal names. Loading never throws for bad input: a
 * malformed line is dropped, recorded in the error record (getError) and
 * handed to the error handler when one is installed; a handler answering
 * false ends the load, which then answers false. A line of more than 1023
 * characters is dropped the same way (ZOL_INIFILE_LINE_TOO_LONG) and reading
 * goes on with the next line. Only allocation failures throw. */
#ifndef ZOL_INIFILE_H
#define ZOL_INIFILE_H

#include <stddef.h>
#include <stdint.h>

#include "zol_cursor.h"
#include "zol_error.h"
#include "zol_export.h"

#ifdef __cplusplus

#include "zol_file.h"

/* Decoders of the value rules. p points behind a backslash (escape) or at an
 * opening single quote (quoted character); both move p past what they read
 * and never past the text's terminating NUL. */
ZOL_EXPORT char zolIniFileGetEscCharacter(const char*& p);
ZOL_EXPORT char zolIniFileGetQuotedCharacter(const char*& p);

class ZolClIniFile;

/* One option. Name, value and comment lie one behind the other in a fixed
 * area inside the object; nothing is ever written beyond it. */
class ZOL_EXPORT ZolClIniFileOption {
public:
    enum { TEXT_SIZE = 1032, VALUE_LIMIT = 1024, LINE_MAX_LEN = 1023 };

    /* Reads "name = value ; comment"; without '=' getValue() is null. */
    explicit ZolClIniFileOption(const char* pszLine);
    /* The value is stored unchanged; the comment is empty. */
    ZolClIniFileOption(const char* pszName, const char* pszValue);
    /* Frees the options that follow in the list. */
    ~ZolClIniFileOption();

    ZolClIniFileOption(const ZolClIniFileOption&) = delete;
    ZolClIniFileOption& operator=(const ZolClIniFileOption&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    const char* getName() const { return m_achText; }
    const char* getValue() const { return m_pszValue; }
    const char* getComment() const { return m_pszComment; }
    ZolClIniFileOption* getNext() const { return m_pclNext; }
    bool isDeleted() const { return m_achText[0] == '\0'; }

    /* The value rules over the text, written from pszDestination on; sets
     * the comment. */
    void processValue(const char* pszText, char* pszDestination);
    /* A continuation line: its value goes behind the current value and its
     * comment replaces the option's comment. */
    void appendOptionValue(const char* pszText);
    /* Replaces the value with the text unchanged (cut so that it ends within
     * the first 1024 bytes of the area); name and comment are kept. */
    void setNewValue(const char* pszValue);
    /* Name, value and comment become empty. */
    void clear();
    void appendOption(ZolClIniFileOption* pclOption) { m_pclNext = pclOption; }

private:
    void rebuild(const char* pszName, const char* pszValue, const char* pszComment);

    ZolClIniFileOption* m_pclNext;
    char m_achText[TEXT_SIZE];
    char* m_pszValue;
    char* m_pszComment;
};

class ZOL_EXPORT ZolClIniFileSection {
public:
    enum { NAME_MAX_LEN = 80 };

    explicit ZolClIniFileSection(const char* pszName);
    ZolClIniFileSection(const char* pchBegin, const char* pchEnd);
    /* Frees the sections that follow and every option of this one. */
    ~ZolClIniFileSection();

    ZolClIniFileSection(const ZolClIniFileSection&) = delete;
    ZolClIniFileSection& operator=(const ZolClIniFileSection&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    const char* getName() const { return m_szName; }
    ZolClIniFileSection* getNext() const { return m_pclNext; }
    ZolClIniFileOption* getFirstOption() const { return m_pclFirstOption; }
    bool isDeleted() const { return m_szName[0] == '\0'; }

    /* Empties the name and frees the options. */
    void deleteContents();
    void appendSection(ZolClIniFileSection* pclSection) { m_pclNext = pclSection; }
    void setFirstOption(ZolClIniFileOption* pclOption);
    /* Links the option behind the last one (deleted ones included). */
    void appendOption(ZolClIniFileOption* pclOption);

private:
    void setName(const char* pchBegin, const char* pchEnd);

    ZolClIniFileSection* m_pclNext;
    ZolClIniFileOption* m_pclFirstOption;
    /* Tail of the option list, so that reading a long section stays linear. */
    ZolClIniFileOption* m_pclLastOption;
    char m_szName[NAME_MAX_LEN + 1];
};

/* Walks the sections in list order, deleted ones included. */
class ZOL_EXPORT ZolClIniFileSectionCursor : public ZolClUniDirCursorABase {
public:
    explicit ZolClIniFileSectionCursor(const ZolClIniFile& file);
    ~ZolClIniFileSectionCursor() override;

    bool isValid() const override { return m_pclCurrent != nullptr; }
    bool setToFirst() override;
    bool setToNext() override;
    /* Stays when already on that name; else the first section of the name. */
    virtual bool setTo(const char* pszName);

    const char* getSection() const { return m_pclCurrent ? m_pclCurrent->getName() : nullptr; }
    bool matches(const char* pszName) const;

private:
    friend class ZolClIniFile;
    friend class ZolClIniFileOptionCursor;

    const ZolClIniFile* m_pclFile;
    ZolClIniFileSection* m_pclFirst;
    ZolClIniFileSection* m_pclCurrent;
};

/* Walks the options of one section in list order, deleted ones included.
 * A new cursor stands on the section's first option. */
class ZOL_EXPORT ZolClIniFileOptionCursor : public ZolClUniDirCursorABase {
public:
    /* Over the file's current section; not valid when none is current. */
    explicit ZolClIniFileOptionCursor(const ZolClIniFile& file);
    explicit ZolClIniFileOptionCursor(const ZolClIniFileSectionCursor& sections);
    ~ZolClIniFileOptionCursor() override;

    bool isValid() const override { return m_pclCurrent != nullptr; }
    bool setToFirst() override;
    bool setToNext() override;
    virtual bool setTo(const char* pszName);

    bool matches(const char* pszName) const;
    const char* getOption() const { return m_pclCurrent ? m_pclCurrent->getName() : nullptr; }
    const char* getValue() const { return m_pclCurrent ? m_pclCurrent->getValue() : nullptr; }
    const char* getComment() const { return m_pclCurrent ? m_pclCurrent->getComment() : nullptr; }
    /* Convert as the file's getters do; each returns the value text. The
     * character form returns the text behind a decoded quoted character. */
    const char* getValue(int32_t& lValue) const;
    const char* getValue(uint32_t& ulValue) const;
    const char* getValue(char& cValue) const;
    const char* getValueBool(bool& fValue) const;

private:
    friend class ZolClIniFile;
    ZolClIniFileOptionCursor(const ZolClIniFile& file, const ZolClIniFileSection* pclSection);

    const ZolClIniFile* m_pclFile;
    ZolClIniFileOption* m_pclFirst;
    ZolClIniFileOption* m_pclCurrent;
};

typedef bool (*ZolPfuIniFileErrorHandler)(const _ZolStError& stError, unsigned int uiLine, void* pUserData);

/* Longs are 32-bit (int32_t and uint32_t) throughout the product,
 * so the int and long getters are one set of overloads. */
class ZOL_EXPORT ZolClIniFile : public ZolClFile {
public:
    /* A name without extension gets ".INI". */
    explicit ZolClIniFile(const ZolClFilenameABase& name);
    ~ZolClIniFile() override;

    ZolClIniFile(const ZolClIniFile&) = delete;
    ZolClIniFile& operator=(const ZolClIniFile&) = delete;

    /* Reads the file (CRLF or LF line ends), every header starting a new
     * section; the line count starts at 0. False when the file cannot be
     * opened or the error handler stopped the reading. */
    bool load(bool fContinuationLines);
    /* Reads ulLength characters of the text (up to its NUL when 0); a null
     * text reads nothing. The line count goes on. With fNewSectionPerHeader
     * false, a header naming an existing section continues it. */
    bool loadFromBuffer(const char* pszText, size_t ulLength, char cDelimiter, bool fNewSectionPerHeader,
                        bool fContinuationLines);

    /* Makes the first section of the name current, or none (false). */
    bool getSection(const char* pszName) const;

    /* In the current section; false, outputs untouched, when absent. */
    bool getOption(const char* pszName, const char*& pszValue) const;
    bool getOption(const char* pszName, const char*& pszValue, const char*& pszComment) const;
    /* As atoi: leading blanks and a sign, up to the first non-digit; no
     * digits give 0 and true. */
    bool getOption(const char* pszName, int32_t& lValue) const;
    bool getOption(const char* pszName, int32_t& lValue, const char*& pszComment) const;
    /* As strtoul in base 10, modulo 2^32. */
    bool getOption(const char* pszName, uint32_t& ulValue) const;
    bool getOption(const char* pszName, uint32_t& ulValue, const char*& pszComment) const;
    /* The first character, or the decoded quoted character. */
    bool getOption(const char* pszName, char& cValue) const;
    bool getOption(const char* pszName, char& cValue, const char*& pszComment) const;
    /* True only for a whole "ON", "TRUE", "YES", "1" or "OK" in any case. */
    bool getOptionBool(const char* pszName, bool& fValue) const;
    bool getOptionBool(const char* pszName, bool& fValue, const char*& pszComment) const;

    /* Appends a section (even beside one of the same name) and makes it
     * current. */
    bool addSection(const char* pszName);
    /* False when the section is absent or holds the option already. The
     * value is stored unchanged. */
    bool addOption(const char* pszSection, const char* pszName, const char* pszValue);
    bool addOption(const ZolClIniFileSectionCursor& section, const char* pszName, const char* pszValue);
    /* Replaces an existing option's value; never adds. */
    bool setNewValue(const char* pszSection, const char* pszOption, const char* pszValue);
    bool setNewValue(const ZolClIniFileSectionCursor& section, const char* pszOption, const char* pszValue);
    bool setNewValue(const ZolClIniFileOptionCursor& option, const char* pszValue);
    /* Deleted elements keep their place with empty names; writers skip them. */
    bool deleteSection(const char* pszName);
    bool deleteSection(const ZolClIniFileSectionCursor& section);
    bool deleteOption(const char* pszSection, const char* pszOption);
    bool deleteOption(const ZolClIniFileSectionCursor& section, const char* pszOption);
    bool deleteOption(const ZolClIniFileOptionCursor& option);

    /* A null handler removes it. */
    void setErrorHandler(ZolPfuIniFileErrorHandler pfuHandler, void* pUserData);

    const char* getStringTrue() const { return "ON"; }
    const char* getStringFalse() const { return "OFF"; }
    const char* getStringAllTrueTokens() const { return "|ON|TRUE|YES|1|OK|"; }

    uint32_t getLineCount() const { return m_ulLineCount; }

protected:
    void addSection(ZolClIniFileSection* pclSection);
    void addOption(ZolClIniFileOption* pclOption);

    ZolClIniFileSection* getFirstSection() const { return m_pclFirstSection; }

private:
    friend class ZolClIniFileSectionCursor;
    friend class ZolClIniFileOptionCursor;

    bool parse(const char* pchText, size_t ulLength, char cDelimiter, bool fStripCarriageReturn,
               bool fNewSectionPerHeader, bool fContinuationLines);
    ZolClIniFileOption* findOption(const char* pszName) const;
    ZolClIniFileSection* getExistingSection(const char* pchBegin, const char* pchEnd) const;
    bool error(uint32_t ulErrorId);

    ZolClIniFileSection* m_pclFirstSection;
    ZolClIniFileSection* m_pclLastSection;
    uint32_t m_ulLineCount;
    mutable ZolClIniFileSection* m_pclCurrentSection;
    ZolPfuIniFileErrorHandler m_pfuErrorHandler;
    void* m_pErrorHandlerData;
};

#endif /* __cplusplus */

#endif
