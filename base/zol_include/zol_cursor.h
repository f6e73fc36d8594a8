/* Cursors: an object that stands on at most one element of a sequence.
 * Every move answers whether the cursor stands on an element afterwards:
 *
 *     for (bool ok = c.setToFirst(); ok; ok = c.setToNext()) use(c);
 *
 * Besides the two abstract bases this header holds the cursors of the
 * console front end: over a program's argument vector (element 0, the
 * program's name, is never visited), over the arguments that a usage text
 * allows, over the free arguments only, and over the elements of a usage
 * text. No cursor owns the vector or the text it walks; both must outlive
 * it. Names compare exactly and case-sensitively; only '-' marks a switch,
 * and '-' followed by a digit ('-5') is a value, not a switch.
 *
 * Usage text grammar (the text is the help a program prints and the grammar
 * its command line is tested against):
 *   -name            a switch; its name runs over letters, digits and dots
 *   <name>           a value placeholder
 *   (-key <key>)     a switch that takes a value: one pair of parentheses
 *   (-f <file> ...)  a switch that takes a list of values
 *   <x> or a word    outside all parentheses: free arguments are allowed
 *   [ ... ]          optional parts, for the reader only
 *   ! ...            the rest of the line is tagged
 *   "..."            shown, never parsed
 * A word is an element only after a blank: the first word of the text, a
 * word at the start of a line and a word glued to another element are not. */
#ifndef ZOL_CURSOR_H
#define ZOL_CURSOR_H

#include <stdint.h>

#include "zol_export.h"

#ifdef __cplusplus

class ZolClConsoleUI;

class ZOL_EXPORT ZolClUniDirCursorABase {
public:
    virtual ~ZolClUniDirCursorABase();
    virtual bool isValid() const = 0;
    virtual bool setToFirst() = 0;
    virtual bool setToNext() = 0;
};

class ZOL_EXPORT ZolClBiDirCursorABase : public ZolClUniDirCursorABase {
public:
    ~ZolClBiDirCursorABase() override;
};

/* Walks the arguments after the program's name. A new cursor stands on the
 * first argument (valid when there is one). */
class ZOL_EXPORT ZolClArgvCursor : public ZolClBiDirCursorABase {
public:
    ZolClArgvCursor(int iArgc, const char** ppszArgv);
    /* The console program's argument count and vector. */
    explicit ZolClArgvCursor(const ZolClConsoleUI& ui);
    ZolClArgvCursor(const ZolClArgvCursor&) = default;
    ZolClArgvCursor& operator=(const ZolClArgvCursor&) = default;
    ~ZolClArgvCursor() override;

    bool isValid() const override { return m_lPosition > 0 && m_lPosition < m_lArgc; }
    bool setToFirst() override;
    bool setToNext() override;
    virtual bool setToLast();
    virtual bool setToPrevious();

    /* The argument under the cursor; null when the cursor is not valid. */
    const char* getAsCString() const { return isValid() ? m_ppszArgv[m_lPosition] : nullptr; }
    const char* getArgv0() const { return m_lArgc > 0 ? m_ppszArgv[0] : nullptr; }
    int32_t getPosition() const { return m_lPosition; }

    bool isSwitch() const;
    /* The argument is a switch whose name equals pszName; a leading '-' of
     * pszName is dropped, so "quiet" and "-quiet" both match "-quiet". */
    bool matches(const char* pszName) const;
    /* Stands on the first switch argument that matches pszName; false and
     * past the end when there is none. */
    bool positionTo(const char* pszName);

protected:
    int32_t m_lArgc;
    int32_t m_lPosition;
    const char** m_ppszArgv;
};

/* An argument cursor that also knows the program's usage text. Each query
 * concerns the argument under the cursor and is false when the cursor is
 * not valid. */
class ZOL_EXPORT ZolClArgvCheckCursor : public ZolClArgvCursor {
public:
    ZolClArgvCheckCursor(int iArgc, const char** ppszArgv, const char* pszUsage);
    /* The console program's arguments and its usage text. */
    explicit ZolClArgvCheckCursor(const ZolClConsoleUI& ui);
    ZolClArgvCheckCursor(const ZolClArgvCheckCursor&) = default;
    ZolClArgvCheckCursor& operator=(const ZolClArgvCheckCursor&) = default;
    ~ZolClArgvCheckCursor() override;

    /* A switch of the usage text, a value bound to a switch, or a free
     * argument where the usage text allows free arguments. */
    bool isLegal() const;
    /* Not a switch, and directly after a switch that takes a value. */
    bool isBound() const;
    /* A switch that takes a value in the usage text. */
    bool reqArg() const;
    /* A switch followed by an argument that is not a switch. */
    bool hasArg() const;
    /* Matches, as typed, an element on a tagged line ('!') of the usage text. */
    bool isTagged() const;
    /* Neither a switch nor bound to one. */
    bool isFree() const;

    const char* getUsage() const { return m_pszUsage; }

protected:
    const char* m_pszUsage;
};

/* Visits only the free arguments. A new cursor stands on the first one. */
class ZOL_EXPORT ZolClArgvFreeCursor : public ZolClArgvCheckCursor {
public:
    ZolClArgvFreeCursor(int iArgc, const char** ppszArgv, const char* pszUsage);
    ZolClArgvFreeCursor(const ZolClArgvFreeCursor&) = default;
    ZolClArgvFreeCursor& operator=(const ZolClArgvFreeCursor&) = default;
    ~ZolClArgvFreeCursor() override;

    bool setToFirst() override;
    bool setToNext() override;
    bool setToLast() override;
    bool setToPrevious() override;
};

/* Walks the elements of a usage text: switches, placeholders, words,
 * ellipses, and '/name' and '-5' forms. The cursor stands on an element's first character
 * (on an ellipsis' last dot), or on the terminating NUL after the walk.
 * Depths and flags are collected along the walk and never reset, so each
 * walk uses a freshly constructed cursor. */
class ZOL_EXPORT ZolClUsageCursor : public ZolClUniDirCursorABase {
public:
    explicit ZolClUsageCursor(const char* pszUsage);
    ~ZolClUsageCursor() override;

    bool isValid() const override { return *m_pszPosition != '\0'; }
    bool setToFirst() override;
    bool setToNext() override;

    bool isSwitch() const { return isSwitchIndicator(m_pszPosition); }
    bool isArgEllipsis() const { return *m_pszPosition == '.'; }

    /* The element is the switch pszArgument names (its leading '-'
     * dropped) and ends there: at the end of the text or at one of
     * "[]<>(){}-| ". */
    bool matchesSwitch(const char* pszArgument) const;
    /* The element starts with pszText (nothing dropped) and ends there. */
    bool matches(const char* pszText) const;
    /* The next element is a value in the same group. */
    bool reqArg() const;
    /* An ellipsis follows in the same group before any other switch. */
    bool reqArgEllipsis() const;

    const char* getPosition() const { return m_pszPosition; }
    int32_t getOptionDepth() const { return m_lOptionDepth; }
    int32_t getGroupDepth() const { return m_lGroupDepth; }
    bool isTagged() const { return m_fTaggedLine; }

    /* '-' followed by anything but a decimal digit. */
    static bool isSwitchIndicator(const char* pszText);
    /* False for the characters a usage display leaves out: '"', '(' and ')'. */
    static bool isToBeDisplayed(char c) { return c != '"' && c != '(' && c != ')'; }

private:
    ZolClUsageCursor(const ZolClUsageCursor&) = default;
    ZolClUsageCursor& operator=(const ZolClUsageCursor&) = delete;

    bool locateNext();
    void skipCurrent();

    const char* m_pszText;
    const char* m_pszPosition;
    int32_t m_lOptionDepth;
    int32_t m_lGroupDepth;
    bool m_fTaggedLine;
    bool m_fInsidePlaceholder;
};

#endif /* __cplusplus */

#endif
