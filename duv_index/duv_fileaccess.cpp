// Opens files from short mode texts and turns failed opens and closes into exceptions that carry
// the file name. openFile passes the mode through translateMode to get flag bits and through
// systemFlags to get those of open(2), then calls the open of the table that duvFileCalls returns,
// so a replaced table takes effect here too. Errors end in throwFileError, except those of
// closeFileQuietly, which are traced.
#define DUV_SOURCE "duv_index/duv_fileaccess"

#include "duv_fileaccess.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "duv_exception.h"
#include "duv_msgtab.h"
#include "duv_trace.h"

namespace {

// An error of this layer: the file name as the exception's text; the
// context is message ulMessage, then the insert.
[[noreturn]] void throwFileError(DuvEnReasonCode enReason, uint32_t ulMessage, const char* pszFileName,
                                 const char* pszInsert, int iErrno, const char* pszOrigin) {
    DuvClException clException(enReason, pszFileName);
    clException.setContext(nullptr);
    std::ostream& rclContext = clException.addMessage(ulMessage);
    // A given insert takes the place of the error number, so iErrno is not used then.
    if (pszInsert != nullptr)
        rclContext << pszInsert;
    else
        rclContext << ": " << iErrno;
    duvThrow(clException, pszOrigin);
}

// The open failed: only a file that does not exist, or exists and is
// empty, may count as missing. The size is asked for in 64 bits, so a
// large file never passes for a missing one.
bool isMissing(const char* pszFileName) {
    struct stat stStatus;
    if (::stat(pszFileName, &stStatus) != 0) return errno == ENOENT || errno == ENOTDIR;
    return stStatus.st_size <= 0;
}

}  // namespace

// Reads at most three characters and returns -1 for a mode it does not know. "w+b" starts as
// write, create and truncate; '+' then swaps write for read-write, and 'b' adds the binary bit.
int32_t DuvClFileAccess::translateMode(const char* pszMode) {
    int32_t lFlags;
    switch (pszMode[0]) {
        case 'r':
            lFlags = DUV_OPEN_RDONLY;
            break;
        case 'w':
            lFlags = DUV_OPEN_WRONLY | DUV_OPEN_CREAT | DUV_OPEN_TRUNC;
            break;
        case 'a':
            lFlags = DUV_OPEN_WRONLY | DUV_OPEN_CREAT | DUV_OPEN_APPEND;
            break;
        default:
            return -1;
    }
    switch (pszMode[1]) {
        case '\0':
            return lFlags;
        case 'b':
            return lFlags | DUV_OPEN_BINARY;
        case '+':
            lFlags = (lFlags & ~DUV_OPEN_WRONLY) | DUV_OPEN_RDWR;
            return pszMode[2] == 'b' ? lFlags | DUV_OPEN_BINARY : lFlags;
        default:
            return -1;
    }
}

// Read-write is tested before write, and neither bit means read-only. The binary bit has no
// counterpart here and is dropped.
int DuvClFileAccess::systemFlags(int32_t lModeFlags) {
    int iFlags = O_CLOEXEC;
    if ((lModeFlags & DUV_OPEN_RDWR) != 0)
        iFlags |= O_RDWR;
    else if ((lModeFlags & DUV_OPEN_WRONLY) != 0)
        iFlags |= O_WRONLY;
    else
        iFlags |= O_RDONLY;
    if ((lModeFlags & DUV_OPEN_APPEND) != 0) iFlags |= O_APPEND;
    if ((lModeFlags & DUV_OPEN_CREAT) != 0) iFlags |= O_CREAT;
    if ((lModeFlags & DUV_OPEN_TRUNC) != 0) iFlags |= O_TRUNC;
    return iFlags;
}

void DuvClFileAccess::openFile(const char* pszFileName, const char* pszMode, uint8_t fTolerateMissing,
                               int32_t& lDescriptor) {
    // A normal return with -1 still in place means that a missing file was tolerated, so such
    // callers must test the descriptor.
    lDescriptor = -1;
    const int32_t lModeFlags = translateMode(pszMode);
    if (lModeFlags < 0) {
        // The fixed text takes 19 characters and the mode at most 40, so with the terminator 60 of
        // the 64 bytes are used.
        char szInsert[64];
        snprintf(szInsert, sizeof szInsert, ": illegal open mode%.40s", pszMode);
        throwFileError(DuvEnReasonCode_Io_open_error, DUV_MSG_FILE_WRITE_FAILED, pszFileName, szInsert, 0,
                       DUV_HERE);
    }
    const int iFd = duvFileCalls().pfuOpen(pszFileName, systemFlags(lModeFlags), S_IRUSR | S_IWUSR);
    if (iFd >= 0) {
        lDescriptor = iFd;
        return;
    }
    // Saved at once, because the stat in isMissing can overwrite errno.
    const int iErrno = errno;
    if (fTolerateMissing != 0 && isMissing(pszFileName)) return;
    throwFileError(DuvEnReasonCode_Io_open_error, DUV_MSG_FILE_WRITE_FAILED, pszFileName, nullptr, iErrno,
                   DUV_HERE);
}

void DuvClFileAccess::throwCloseError(int iErrno, const char* pszFileName, const char* pszOrigin) {
    throwFileError(DuvEnReasonCode_Io_close_error, DUV_MSG_FILE_CLOSE_FAILED, pszFileName, nullptr, iErrno,
                   pszOrigin);
}

// For paths that must not throw: a failed close leaves just two trace records. pszFileName must
// not be null, as its length is taken.
void DuvClFileAccess::closeFileQuietly(int32_t lDescriptor, const char* pszFileName) noexcept {
    if (duvFileCalls().pfuClose(lDescriptor) == 0) return;
    const int32_t lErrno = errno;
    duvTraceData(ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP, ZOL_TRACE_I32, DUV_HERE, "close failed, errno",
                 &lErrno, sizeof lErrno);
    duvTraceData(ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP, ZOL_TRACE_CSTRING, DUV_HERE, "close failed, file",
                 pszFileName, strlen(pszFileName));
}
