/* Directories: create with missing parents, remove (alone or with the whole
 * tree below), change into, move up and down the path.
 *
 * A directory holds an absolute location with '/' separators and a trailing
 * separator. When a text cannot be expanded (it climbs above the root or is
 * too long) the location is empty and every later operation answers false
 * with DIRECTORY_EXPANSION_FAILED: an empty location never stands for the
 * current directory. Operations answer false and keep the error id and
 * class in the object's record (getError); success clears it. */
#ifndef ZOL_DIRECTORY_H
#define ZOL_DIRECTORY_H

#include <stdint.h>

#include "zol_error.h"
#include "zol_export.h"
#include "zol_file.h"
#include "zol_filename.h"

class ZOL_EXPORT ZolClDirectory : public ZolClFileABase {
public:
    /* The process's current directory. */
    ZolClDirectory();
    explicit ZolClDirectory(const ZolClLocation& location);
    explicit ZolClDirectory(const char* pszText);
    ZolClDirectory(const ZolClDirectory& other);
    ZolClDirectory& operator=(const ZolClDirectory&) = default;
    ~ZolClDirectory() override;

    const char* getAsCString() const override;
    operator const char*() const override;
    bool isExistent() const override;
    bool isDirectory() const override;
    bool isFile() const override;
    /* The directory itself, which must be empty. */
    bool remove() override;
    int64_t getDateTimeOfCreation() const override;
    int64_t getDateTimeOfLastAccess() const override;
    int64_t getDateTimeOfLastModification() const override;

    static bool isRelativeDirectory(const char* pszText);
    static bool expandRelativeDirectory(char* pszText);

    /* Creates every missing level; false when one cannot be made or the
     * location names something other than a directory afterwards. */
    bool create();
    /* With the tree: first everything below, depth first, stopping at the
     * first entry that cannot be removed (a read-only file among them);
     * symbolic links are removed, never followed. Then the directory. */
    bool removeAll(bool bWithTree);
    bool setAsCurrent();
    /* Appends a relative sub-path; ".." components are resolved. */
    bool attachSubDir(const ZolClLocation& location);
    /* False at a root. */
    bool detachLastSubDir();
    bool detachSubDirs(uint32_t ulCount);
    /* Separators after the path start, minus one: "/a/b/" gives 2. */
    uint32_t getNumOfSubDirs() const;

    const ZolClLocation& getLocation() const { return m_clLocation; }
    const _ZolStError& getError() const { return m_stError; }

private:
    bool create(uint32_t);
    bool create(uint32_t, uint32_t);
    void expandRelativeDirectory();
    bool refuseWhenUnexpanded();
    void setError(uint32_t ulErrorId, ZolEnErrorClass enClass) {
        m_stError.ulErrorId = ulErrorId;
        m_stError.enErrorClass = enClass;
    }

    ZolClLocation m_clLocation;
    _ZolStError m_stError;
};

#endif
