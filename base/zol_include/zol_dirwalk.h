/* Directory walks: every entry of one directory in the order the file
 * system returns them, "." and ".." included. A walk stands on an entry
 * while isValid; setToNext moves on and answers false at the end (without
 * error) or on a failure (DIRWALK_NO_CONTINUATION in getError). A walk
 * whose directory cannot be read is not valid (DIRWALK_COULD_NOT_INIT).
 * The location is used as given: no normalising, no expansion.
 *
 * Entry texts are at most 263 characters with the location's text; the
 * walk stops with DIRWALK_NO_CONTINUATION at an entry that does not fit
 * rather than show a cut name. */
#ifndef ZOL_DIRWALK_H
#define ZOL_DIRWALK_H

#include "zol_error.h"
#include "zol_export.h"
#include "zol_filename.h"

class ZolClDirectory;
class ZolClOSSDirectoryWalker;

class ZOL_EXPORT ZolClDirectoryWalk {
public:
    explicit ZolClDirectoryWalk(const ZolClLocation& location);
    explicit ZolClDirectoryWalk(const ZolClDirectory& directory);
    ~ZolClDirectoryWalk();
    ZolClDirectoryWalk(const ZolClDirectoryWalk&) = delete;
    ZolClDirectoryWalk& operator=(const ZolClDirectoryWalk&) = delete;

    bool isValid() const;
    bool isDirectory() const;
    /* A directory other than "." and "..". */
    bool isSubDirectory() const;
    bool isParentDirectory() const;
    bool isCurrentDirectory() const;
    bool isHidden() const;
    bool isReadOnly() const;
    bool setToNext();

    const char* getNameWithPath() const;
    const char* getNameWithoutPath() const;
    /* Against the entry name, always ignoring case. */
    bool matchesWildcardPattern(const char* pszPattern) const;

    const _ZolStError& getError() const { return m_stError; }

private:
    void start(const ZolClLocation& location);

    ZolClOSSDirectoryWalker* m_pclWalker;
    _ZolStError m_stError;
};

#endif
