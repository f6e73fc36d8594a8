/* File names, locations and path rules.
 *
 * A file name is one text of at most 260 characters in a buffer inside the
 * object, with pointers that split it:
 *   [full text, path start)  server part ("\\server\share" names only)
 *   [path start, base)       path, ending with its separator
 *   [base, extension)        base name
 *   [extension, end)         extension with its dot, or empty
 * A location is a directory text that always ends with its separator.
 *
 * Style: a text that begins with a drive ("X:") or holds a backslash is in
 * backslashStyle (backslash separator, names compared without regard to
 * case); every other text is in slashStyle ('/', case-sensitive). Built
 * paths therefore use '/' unless the input itself is in the drive form.
 *
 * Nothing here allocates. A name that would exceed 260 characters (a
 * location 263) is refused: the object keeps what it held before, and a
 * constructor leaves it empty; the setters answer false. */
#ifndef ZOL_FILENAME_H
#define ZOL_FILENAME_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "zol_export.h"

/* TMP, else TEMP (an empty value counts as unset), else "/tmp". */
ZOL_CAPI const char* zolGetTmpDirectory(void);
/* '*' any run of characters, '?' one character; the whole text must match.
 * Without case sensitivity, characters are compared in upper case. */
ZOL_CAPI bool zolMatchesWildcardPattern(const char* pszPattern, const char* pszText, bool bCaseSensitive);
/* 512 for the NT platform family, 513 for 9x, 514 for Win32s, 0 otherwise. */
ZOL_CAPI int32_t zolGetOperatingSystemId(void);
/* The file classes' isRelativePath and expandRelativePath. A text is relative
 * when it is not absolute or holds "." followed by its separator. Expansion
 * rewrites the text in place to an absolute directory path ending with a
 * separator (the file name after the last separator is dropped); the text
 * needs room for 264 characters. On failure (climbing above the root, a
 * result too long) the text becomes empty and the answer is false. */
ZOL_CAPI bool zolIsRelativePath(const char* pszText);
ZOL_CAPI bool zolExpandRelativePath(char* pszText);

#ifdef __cplusplus

class ZolClLocation;

class ZOL_EXPORT ZolClPathProperty {
public:
    enum ZolEnPathStyle : int32_t { backslashStyle = 0, slashStyle = 1 };

    const char* getAsCString() const { return m_pszFullText; }
    const char* getPathStart() const { return m_pszPathStart; }
    ZolEnPathStyle getPathStyle() const { return m_enStyle; }

    bool hasDrive() const;
    bool isAbsolute() const;
    /* True when the text from path start holds no backslash. */
    bool isNormalized() const;
    /* Turns every backslash of the text into '/', in place. */
    static void normalizePath(char* pszText);

protected:
    ZolClPathProperty() : m_pszFullText(nullptr), m_pszPathStart(nullptr), m_enStyle(slashStyle) {}
    ZolClPathProperty(const ZolClPathProperty&) = default;
    ZolClPathProperty& operator=(const ZolClPathProperty&) = default;
    ~ZolClPathProperty() = default;

    void init(char* pszText);
    /* Points the base part at a copy of the text that starts at pszNewText. */
    void rebase(const ZolClPathProperty& other, char* pszNewText);

    static ZolEnPathStyle getStyle(const char* pszText);
    static char getPathSep(ZolEnPathStyle enStyle) { return enStyle == slashStyle ? '/' : '\\'; }

    char* m_pszFullText;
    char* m_pszPathStart;
    ZolEnPathStyle m_enStyle;

private:
    void determinePath();
};

class ZOL_EXPORT ZolClFilenameABase : public ZolClPathProperty {
public:
    enum { MAX_NAME = 260 };

    ZolClFilenameABase();
    explicit ZolClFilenameABase(const char* pszName);
    /* The first ulLength characters (at most 260). */
    ZolClFilenameABase(const char* pchName, size_t ulLength);
    ZolClFilenameABase(const char* pszPath, const char* pszBase, const char* pszExtension);
    ZolClFilenameABase(const ZolClFilenameABase& other);

    /* From one text, or from path, base name and extension (a null
     * extension adds nothing, an empty one a lone dot). */
    bool init(const char* pszName);
    bool init(const char* pszPath, const char* pszBase, const char* pszExtension);

    const char* getBaseName() const { return m_pszBase; } /* with extension */
    const char* getExtension() const { return m_pszExtension; }
    uint64_t getLength() const { return m_ullLength; }

    bool isExistent() const;
    bool isStyleFAT_8_3() const;

    /* Caller buffers of 261 characters. */
    void extractPath(char* pszBuffer, bool bKeepSeparator) const;
    void extractBaseName(char* pszBuffer) const;
    void extractServer(char* pszBuffer) const;

    bool matchesPath(const ZolClFilenameABase& other) const;
    bool matchesBase(const ZolClFilenameABase& other) const;
    bool matchesExtension(const char* pszExtension) const;
    bool matchesWildcardPattern(const char* pszPattern) const;

protected:
    ZolClFilenameABase& operator=(const ZolClFilenameABase& other);
    void determineExtension();
    void clear();

    char m_szName[MAX_NAME + 1];
    char* m_pszBase;
    char* m_pszExtension;
    uint64_t m_ullLength;

private:
    void determineParts();
};

class ZOL_EXPORT ZolClFilename : public ZolClFilenameABase {
public:
    ZolClFilename() = default;
    explicit ZolClFilename(const char* pszName) : ZolClFilenameABase(pszName) {}
    ZolClFilename(const char* pchName, size_t ulLength) : ZolClFilenameABase(pchName, ulLength) {}
    ZolClFilename(const char* pszPath, const char* pszBase, const char* pszExtension)
        : ZolClFilenameABase(pszPath, pszBase, pszExtension) {}
    ZolClFilename(const ZolClLocation& location, const char* pszBase, const char* pszExtension);
    ZolClFilename(const ZolClFilenameABase& other) : ZolClFilenameABase(other) {}
    ZolClFilename(const ZolClFilename& other) = default;

    ZolClFilename& operator=(const ZolClFilenameABase& other) {
        ZolClFilenameABase::operator=(other);
        return *this;
    }
    ZolClFilename& operator=(const ZolClFilename& other) {
        ZolClFilenameABase::operator=(other);
        return *this;
    }

    /* Keep base name and extension, replace what comes before them. */
    bool setNewPath(const ZolClLocation& location);
    bool setNewPath(const char* pszPath);
    bool setNew(const ZolClLocation& location, const char* pszName);
    /* Keep the path (server included), replace base name and extension. */
    bool setNewName(const char* pszName);
    bool setNewBaseName(const char* pszBase);
    /* Empty text: remove the extension; else "." and the text without its
     * own leading dot. */
    bool setNewExtension(const char* pszExtension);
    void removePath();
};

/* A unique name, created as an empty file (mode 0600) so that no other
 * process can take it: the prefix (at most 5 characters kept) and random
 * characters make 8, then "." and three digits of the process id. The name
 * is empty when no file could be created. */
class ZOL_EXPORT ZolClTmpFilename : public ZolClFilenameABase {
public:
    ZolClTmpFilename();
    explicit ZolClTmpFilename(const char* pszPrefix);
    ZolClTmpFilename(const ZolClFilename& name, const char* pszPrefix);
    ZolClTmpFilename(const char* pszPath, const char* pszPrefix);
    explicit ZolClTmpFilename(const ZolClLocation& location);
    ZolClTmpFilename(const ZolClLocation& location, const char* pszPrefix);
    ZolClTmpFilename(const ZolClTmpFilename& other) = default;

private:
    void initPrefix(const char* pszPrefix);
};

/* The given name with ".BAK" appended; base and extension keep their
 * places, so a.txt has the base a and the extension .txt.BAK. */
class ZOL_EXPORT ZolClBakFilename : public ZolClFilenameABase {
public:
    explicit ZolClBakFilename(const ZolClFilenameABase& name);
    ZolClBakFilename(const ZolClBakFilename& other) = default;
};

class ZOL_EXPORT ZolClLocation : public ZolClPathProperty {
public:
    enum { MAX_TEXT = 263 };

    explicit ZolClLocation(const char* pszText, bool bNormalize = false);
    ZolClLocation(const char* pchText, size_t ulLength, bool bNormalize);
    /* The file's directory: its text up to the base name. */
    explicit ZolClLocation(const ZolClFilenameABase& name, bool bNormalize = false);
    ZolClLocation(const ZolClLocation& other);

    ZolClLocation& operator=(const ZolClLocation& other);
    ZolClLocation& operator=(const char* pszText);

    uint32_t getLength() const { return m_ulLength; }
    bool isExistent() const;
    bool isRoot() const;

protected:
    void init(bool bNormalize);
    void set(const char* pchText, size_t ulLength, bool bNormalize);

    char m_szText[MAX_TEXT + 1];
    uint32_t m_ulLength;
};

#endif /* __cplusplus */

#endif
