/* Opening and closing the document-map files on descriptors.
 *
 * A map file is opened with a mode string in the style of fopen, turned
 * into open flags:
 *
 *   mode     flags (the values of the mode table; binary means nothing here)
 *   "r"      read                       0x0000
 *   "rb"     read, binary               0x8000
 *   "r+"     read/write                 0x0002
 *   "r+b"    read/write, binary         0x8002
 *   "w"      write, create, truncate    0x0301    "wb"  0x8301
 *   "w+"     read/write, create, trunc. 0x0302    "w+b" 0x8302
 *   "a"      write, create, append      0x0109    "ab"  0x8109
 *   "a+"     read/write, create, append 0x010A    "a+b" 0x810A
 *
 * The first character gives the kind; the second is "+", "b" or the end;
 * a third is looked at only after "+" ("b" there is binary). So "rb+"
 * opens for reading only. Any other mode is refused as illegal. A created
 * file is readable and writable by its owner only.
 *
 * Failures are DuvClException with return code 8, action Inform and the
 * file name as the exception's text:
 *   16  illegal mode: "File write failed: illegal open mode<mode>"
 *   16  open failed:  "File write failed: <errno>"
 *   21  close failed: "File close failed: <errno>"
 * With tolerate missing, a file that does not exist or exists with size 0
 * and cannot be opened leaves the descriptor at -1 without an error. */
#ifndef DUV_FILEACCESS_H
#define DUV_FILEACCESS_H

#include <errno.h>
#include <stdint.h>

#include "duv_fileio.h"
#include "duv_origin.h"

#define DUV_FILEACCESS_HERE DUV_ORIGIN("duv_index/include/duv_fileaccess", __LINE__)

/* The flag values of the mode table. */
enum : int32_t {
    DUV_OPEN_RDONLY = 0x0,
    DUV_OPEN_WRONLY = 0x1,
    DUV_OPEN_RDWR = 0x2,
    DUV_OPEN_APPEND = 0x8,
    DUV_OPEN_CREAT = 0x100,
    DUV_OPEN_TRUNC = 0x200,
    DUV_OPEN_BINARY = 0x8000
};

class DuvClFileAccess {
public:
    /* Sets lDescriptor to -1, then to the open descriptor. */
    static void openFile(const char* pszFileName, const char* pszMode, uint8_t fTolerateMissing,
                         int32_t& lDescriptor);

    /* The caller's variable keeps its value; the closing code sets it to
     * -1 itself. */
    static void closeFile(const int32_t& lDescriptor, const char* pszFileName) {
        if (duvFileCalls().pfuClose(lDescriptor) != 0)
            throwCloseError(errno, pszFileName, DUV_FILEACCESS_HERE);
    }

    /* For destructors: closes; a failure is traced (error number, file
     * name), never raised. */
    static void closeFileQuietly(int32_t lDescriptor, const char* pszFileName) noexcept;

    /* The mode table: the flag value of a mode, -1 for an illegal one. */
    static int32_t translateMode(const char* pszMode);
    /* The system's open flags for a flag value of the mode table. */
    static int systemFlags(int32_t lModeFlags);

private:
    [[noreturn]] static void throwCloseError(int iErrno, const char* pszFileName, const char* pszOrigin);
};

#endif
