/* Files: the base of every named file-system object, the plain file and the
 * sleep functions.
 *
 * A file object names a file; it never opens it. Every operation acts on
 * the file system by name when it is called. Nothing here throws for the
 * failures of its work: copyTo, remove and renameAs answer false and leave
 * the error id and class in the object's record (getError), which a
 * successful call clears.
 *
 * Copy, removal and renaming wait for a file in use: on EBUSY, ETXTBSY or
 * EAGAIN they pause 5 seconds and try again, 360 attempts in all; any other
 * error ends them at once. A copy replaces its target; a rename never does.
 * Read only means no write bits. */
#ifndef ZOL_FILE_H
#define ZOL_FILE_H

#include <stdint.h>

#include "zol_error.h"
#include "zol_export.h"

/* Block the calling thread; the products are computed in 32 bits and a
 * negative count does not sleep. */
ZOL_CAPI void zolSleepMilliSeconds(int32_t lMilliSeconds);
ZOL_CAPI void zolSleepSeconds(int32_t lSeconds);
ZOL_CAPI void zolSleepMinutes(int32_t lMinutes);
ZOL_CAPI void zolSleepHours(int32_t lHours);

#ifdef __cplusplus

#include "zol_filename.h"

class ZOL_EXPORT ZolClFileABase {
public:
    virtual ~ZolClFileABase();

    virtual const char* getAsCString() const = 0;
    virtual operator const char*() const = 0;
    virtual bool isExistent() const = 0;
    virtual bool isDirectory() const = 0;
    virtual bool isFile() const = 0;
    virtual bool remove() = 0;
    /* Seconds since 1970-01-01 00:00 UTC; 0 when the name cannot be examined. */
    virtual int64_t getDateTimeOfCreation() const = 0;
    virtual int64_t getDateTimeOfLastAccess() const = 0;
    virtual int64_t getDateTimeOfLastModification() const = 0;

    /* zolIsRelativePath and zolExpandRelativePath (zol_filename.h). */
    static bool isRelativePath(const char* pszText);
    static bool expandRelativePath(char* pszText);

protected:
    ZolClFileABase() = default;
    ZolClFileABase(const ZolClFileABase&) = default;
    ZolClFileABase& operator=(const ZolClFileABase&) = default;

    /* Times of the named file or directory. The creation time is the birth
     * time where the file system keeps one, else the last status change. */
    static int64_t getDateTimeOfCreation(const char* pszName);
    static int64_t getDateTimeOfLastAccess(const char* pszName);
    static int64_t getDateTimeOfLastModification(const char* pszName);
};

class ZOL_EXPORT ZolClFile : public ZolClFileABase {
public:
    /* A name without extension gets the default type (its leading dot is
     * optional); a name that would then be too long is refused and the
     * object names nothing. */
    explicit ZolClFile(const ZolClFilenameABase& name, const char* pszDefaultType = nullptr);
    ZolClFile(const ZolClFile&) = default;
    ZolClFile& operator=(const ZolClFile&) = default;
    ~ZolClFile() override;

    const char* getAsCString() const override;
    operator const char*() const override;
    bool isExistent() const override;
    bool isDirectory() const override;
    bool isFile() const override;
    /* Makes a read-only file writable first. */
    bool remove() override;
    int64_t getDateTimeOfCreation() const override;
    int64_t getDateTimeOfLastAccess() const override;
    int64_t getDateTimeOfLastModification() const override;

    /* Both answer true for a name that does not exist. */
    bool isHidden() const;
    bool isReadOnly() const;
    /* The extension without its dot; empty when there is none. */
    const char* getFileType() const;
    void setReadOnly(bool bReadOnly);
    /* 0 when the name cannot be examined. */
    uint64_t getFileSize() const;

    /* Into the location under this file's base name and extension. */
    bool copyTo(const ZolClLocation& location, bool bKeepAttributes = false);
    /* Unless attributes are kept, the copy is writable. */
    bool copyTo(const ZolClFilenameABase& target, bool bKeepAttributes = false);
    /* On success the object names the target. */
    bool renameAs(const ZolClFilenameABase& target);

    const ZolClFilename& getFilename() const { return m_clName; }
    const _ZolStError& getError() const { return m_stError; }

protected:
    /* Searches the directories listed in the variable (separated by ';' or
     * ':', empty entries skipped) when the name does not exist as it is.
     * Without success the name keeps the last directory tried. */
    bool determineFileInEnvVarPath(ZolClFilename& name, const char* pszVariable);

    void setError(uint32_t ulErrorId, ZolEnErrorClass enClass) {
        m_stError.ulErrorId = ulErrorId;
        m_stError.enErrorClass = enClass;
    }

    ZolClFilename m_clName;
    _ZolStError m_stError;
};

#endif /* __cplusplus */

#endif
