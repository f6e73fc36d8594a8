/* Executable and library files.
 *
 * ZolClExeFile names a program; a bare name is completed by the system's
 * search (win/win_library.h: the installation's bin/ first, never the
 * current directory). Programs carry no extension. With
 * ZOL_NEWPROCESS_USEPATH enabled, a relative name with a directory that
 * does not exist is searched by its bare name; an absolute one is not.
 *
 * ZolClDllFile loads a library for as long as the object lives. A name
 * without extension is the library lib<name>.so; a bare name is searched
 * (the installation's lib/ first) and otherwise left to the system loader.
 * A library that cannot be loaded leaves a null module and the error
 * (errno value, RESOURCE_MISSING) in the file's record; nothing throws.
 *
 * The plain interface gives C callers an opaque handle. */
#ifndef ZOL_LIBRARY_H
#define ZOL_LIBRARY_H

#include <stdint.h>

#include "zol_export.h"

/* The type of an entry point as looked up; callers cast it to its real type. */
typedef int32_t (*ZolPfuProcedure)(void);

/* Null for a library that cannot be loaded. */
ZOL_CAPI void* zolDllProcLoaderOpen(const char* pszFilename);
/* Null without such an entry point. */
ZOL_CAPI ZolPfuProcedure zolDllProcLoaderGetProcedure(void* pvHandle, const char* pszName);
/* Null does nothing. */
ZOL_CAPI void zolDllProcLoaderClose(void* pvHandle);

#ifdef __cplusplus

#include "zol_file.h"

class ZOL_EXPORT ZolClExeFile : public ZolClFile {
public:
    explicit ZolClExeFile(const ZolClFilename& name);
    ZolClExeFile(const ZolClExeFile&) = default;
    ~ZolClExeFile() override;

    /* The name was completed by the search. */
    virtual bool isFoundInSystemPath() const;

    /* Programs carry no extension here. */
    static const char* getDefaultFileType() { return ""; }
    static const char* getSystemPathEnvironmentVariable() { return "PATH"; }

protected:
    /* A bare name is searched: as a library when bLibrary is set. */
    ZolClExeFile(const ZolClFilename& name, const char* pszDefaultType, bool bLibrary,
                 const char* pszPathVariable);
    bool determinePath(bool bLibrary, const char* pszPathVariable);

    bool m_bFoundInSystemPath;
};

class ZOL_EXPORT ZolClDllFile : public ZolClExeFile {
public:
    explicit ZolClDllFile(const ZolClFilename& name);
    ~ZolClDllFile() override;
    ZolClDllFile(const ZolClDllFile&) = delete;
    ZolClDllFile& operator=(const ZolClDllFile&) = delete;

    bool isLoaded() const { return m_hModule != nullptr; }

    static const char* getDefaultFileType() { return ".so"; }
    static const char* getSystemPathEnvironmentVariable() { return "PATH"; }

protected:
    void* m_hModule;

private:
    void load();
};

class ZOL_EXPORT ZolClDllProcLoaderFile : public ZolClDllFile {
public:
    explicit ZolClDllProcLoaderFile(const ZolClFilename& name) : ZolClDllFile(name) {}
    ~ZolClDllProcLoaderFile() override;

    /* Null when the library is not loaded or has no such entry point. */
    ZolPfuProcedure getProcedure(const char* pszName) const;
};

#endif /* __cplusplus */

#endif
