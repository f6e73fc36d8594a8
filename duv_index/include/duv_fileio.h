/* The descriptor calls of the document maps. Every open, close, read,
 * write and seek of a map file goes through one table of calls, so that tests can
 * put short reads and writes, failing opens, closes and seeks in place of
 * the system's. The table in force is read once per call; it is replaced only
 * by tests, never while a map is in use. */
#ifndef DUV_FILEIO_H
#define DUV_FILEIO_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

struct DuvStFileCalls {
    int (*pfuOpen)(const char* pszName, int iFlags, mode_t uiMode);
    int (*pfuClose)(int iFd);
    ssize_t (*pfuRead)(int iFd, void* pvBuffer, size_t ulSize);
    ssize_t (*pfuWrite)(int iFd, const void* pvBuffer, size_t ulSize);
    off_t (*pfuSeek)(int iFd, off_t llOffset, int iWhence);
};

/* The table in force: the system's calls unless a test installed its own. */
const DuvStFileCalls& duvFileCalls();
/* Installs a table that must outlive its use; null restores the system's. */
void duvSetFileCalls(const DuvStFileCalls* pstCalls);

/* Reads until ulSize bytes have arrived or the file ends; an interrupted
 * call is repeated. Answers the bytes read, or -1 after a failed call
 * (errno tells why). */
int64_t duvReadFull(int32_t lFd, void* pvBuffer, size_t ulSize);
/* Writes until ulSize bytes are written; an interrupted call is repeated.
 * Answers the bytes written (fewer when a call wrote nothing), or -1 after
 * a failed call (errno tells why). */
int64_t duvWriteFull(int32_t lFd, const void* pvBuffer, size_t ulSize);

/* A descriptor of the table's calls, closed on every path. */
class DuvClDescriptor {
public:
    explicit DuvClDescriptor(int iFd) : m_iFd(iFd) {}
    ~DuvClDescriptor() {
        if (m_iFd >= 0) duvFileCalls().pfuClose(m_iFd);
    }
    DuvClDescriptor(const DuvClDescriptor&) = delete;
    DuvClDescriptor& operator=(const DuvClDescriptor&) = delete;
    int get() const { return m_iFd; }
    /* Closes now: false when the close failed. */
    bool close() {
        const int iFd = m_iFd;
        m_iFd = -1;
        return duvFileCalls().pfuClose(iFd) == 0;
    }

private:
    int m_iFd;
};

#endif
