// Trace files: the writer the buffer hands its pieces to, and the reader.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "zol_trace.h"

// Both pieces go out in one gathered append, so records of processes that
// share the file never interleave.
void zolTraceSaveBuffer(ZolStTraceOverflow* pstOverflow) {
    if (pstOverflow == nullptr || pstOverflow->pvUserData == nullptr) return;
    const auto& env = *static_cast<const ZolClTraceEnvironment*>(pstOverflow->pvUserData);
    const bool bVerbose = env.isVerbose();
    const char* pszName = env.getFilename().getAsCString();

    const int fd = open(pszName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (bVerbose) {
            printf("[ZOL: TRACE: could not open: %s (errno: %d)]\n", pszName, errno);
            fflush(stdout);
        }
        return;
    }
    // Never append trace data to a file that another user planted under
    // the name (the default lives in the shared temporary directory).
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        if (bVerbose) {
            printf("[ZOL: TRACE: could not open: %s (errno: %d)]\n", pszName, EPERM);
            fflush(stdout);
        }
        close(fd);
        return;
    }
    if (bVerbose) {
        printf("[ZOL: TRACE: writing file: %s]\n", pszName);
        if (st.st_size != 0)
            printf("[ZOL: TRACE: file exists with size: %lld]\n", static_cast<long long>(st.st_size));
    }

    iovec iov[2];
    int n = 0;
    size_t ulWanted = 0;
    if (pstOverflow->ulFirstLength != 0) {
        iov[n].iov_base = const_cast<void*>(pstOverflow->pvFirst);
        iov[n++].iov_len = pstOverflow->ulFirstLength;
        ulWanted += pstOverflow->ulFirstLength;
    }
    if (pstOverflow->ulSecondLength != 0) {
        iov[n].iov_base = const_cast<void*>(pstOverflow->pvSecond);
        iov[n++].iov_len = pstOverflow->ulSecondLength;
        ulWanted += pstOverflow->ulSecondLength;
    }
    long long llWritten = 0;
    if (n > 0) {
        ssize_t w;
        do {
            w = writev(fd, iov, n);
        } while (w < 0 && errno == EINTR);
        llWritten = w;
        // A short append (disk full, a signal): finish the rest so the file
        // never ends inside a record that is followed by another.
        size_t done = w > 0 ? static_cast<size_t>(w) : 0;
        while (w >= 0 && done < ulWanted) {
            size_t skip = done;
            int i = 0;
            while (skip >= iov[i].iov_len) skip -= iov[i++].iov_len;
            w = write(fd, static_cast<const char*>(iov[i].iov_base) + skip, iov[i].iov_len - skip);
            if (w < 0 && errno == EINTR) {
                w = 0;
                continue;
            }
            if (w <= 0) break;
            done += static_cast<size_t>(w);
            llWritten += w;
        }
    }
    const int iClose = close(fd);
    if (bVerbose) {
        printf("[ZOL: TRACE: bytes written: %lld file status: %d]\n", llWritten, iClose == 0 ? 0 : -1);
        fflush(stdout);
    }
}

ZolClTraceFileEntry::ZolClTraceFileEntry(const ZolClTraceEnvironment& env)
    : ZolClTraceEntry(env), m_szOrigin(), m_ullOriginLength(0), m_szMessage(), m_ullMessageLength(0) {}

ZolClTraceFileEntry::~ZolClTraceFileEntry() { m_pvData = nullptr; }

bool ZolClTraceFileEntry::read(std::istream& is) {
    is.read(reinterpret_cast<char*>(m_achRecord), HEADER_SIZE);
    if (is.gcount() != HEADER_SIZE || is.eof()) {
        memset(m_achRecord, 0, sizeof m_achRecord);
        m_ullRecordLength = 0;
        return false;
    }
    const size_t l1 = m_achRecord[2], l2 = m_achRecord[3];
    is.read(reinterpret_cast<char*>(m_achRecord + HEADER_SIZE), static_cast<std::streamsize>(l1 + l2));
    if (static_cast<size_t>(is.gcount()) != l1 + l2) return false;
    m_ullRecordLength = HEADER_SIZE + l1 + l2;
    const unsigned char* pMsg = m_achRecord + HEADER_SIZE;
    const unsigned char* pOrg = pMsg + l1;
    if (isCompressed()) {
        m_ullMessageLength = deCompressCString(m_szMessage, pMsg, l1);
        m_rEnv.recordCompressionRate(m_ullMessageLength, l1);
        m_ullOriginLength = deCompressCString(m_szOrigin, pOrg, l2);
        m_rEnv.recordCompressionRate(m_ullOriginLength, l2);
    } else {
        memcpy(m_szOrigin, pOrg, l2);
        m_szOrigin[l2] = 0;
        m_ullOriginLength = l2;
        memcpy(m_szMessage, pMsg, l1);
        m_szMessage[l1] = 0;
        m_ullMessageLength = l1;
    }
    return !is.eof();
}
