// Faults in the document maps' descriptor calls: while a FileFaults lives,
// opens, closes and seeks may fail with a chosen error number, and reads and
// writes stop after a number of bytes (end of file, a call that writes
// nothing, or a failure with a chosen error number).
#ifndef DUV_FILEIO_FAULT_H
#define DUV_FILEIO_FAULT_H

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

#include <algorithm>

#include "duv_fileio.h"

namespace duvtest {

class FileFaults {
public:
    FileFaults() {
        s_pCurrent = this;
        duvSetFileCalls(&s_stCalls);
    }
    ~FileFaults() {
        duvSetFileCalls(nullptr);
        s_pCurrent = nullptr;
    }
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    int openErrno = 0;        // the next opens fail with it
    int closeErrno = 0;       // the next closes fail with it (the descriptor is still closed)
    int64_t readLimit = -1;   // bytes read before the fault, -1 for none
    int readErrno = 0;        // 0: the file ends there
    int64_t writeLimit = -1;  // bytes written before the fault, -1 for none
    int writeErrno = 0;       // 0: the call writes nothing
    int seekErrno = 0;        // the next seeks fail with it
    int opens = 0;            // opens that gave a descriptor
    int closes = 0;

private:
    static int open(const char* pszName, int iFlags, mode_t uiMode) {
        if (s_pCurrent->openErrno != 0) {
            errno = s_pCurrent->openErrno;
            return -1;
        }
        const int iFd = ::open(pszName, iFlags, uiMode);
        if (iFd >= 0) ++s_pCurrent->opens;
        return iFd;
    }
    static int close(int iFd) {
        ++s_pCurrent->closes;
        if (s_pCurrent->closeErrno != 0) {
            ::close(iFd);
            errno = s_pCurrent->closeErrno;
            return -1;
        }
        return ::close(iFd);
    }
    static ssize_t read(int iFd, void* pv, size_t ul) {
        FileFaults& f = *s_pCurrent;
        if (f.readLimit < 0) return ::read(iFd, pv, ul);
        if (f.readLimit == 0) {
            if (f.readErrno == 0) return 0;
            errno = f.readErrno;
            return -1;
        }
        const ssize_t lRead = ::read(iFd, pv, std::min<size_t>(ul, static_cast<size_t>(f.readLimit)));
        if (lRead > 0) f.readLimit -= lRead;
        return lRead;
    }
    static ssize_t write(int iFd, const void* pv, size_t ul) {
        FileFaults& f = *s_pCurrent;
        if (f.writeLimit < 0) return ::write(iFd, pv, ul);
        if (f.writeLimit == 0) {
            if (f.writeErrno == 0) return 0;
            errno = f.writeErrno;
            return -1;
        }
        const ssize_t lWritten = ::write(iFd, pv, std::min<size_t>(ul, static_cast<size_t>(f.writeLimit)));
        if (lWritten > 0) f.writeLimit -= lWritten;
        return lWritten;
    }

    static off_t seek(int iFd, off_t llOffset, int iWhence) {
        if (s_pCurrent->seekErrno != 0) {
            errno = s_pCurrent->seekErrno;
            return -1;
        }
        return ::lseek(iFd, llOffset, iWhence);
    }

    static inline FileFaults* s_pCurrent = nullptr;
    static inline const DuvStFileCalls s_stCalls = {&FileFaults::open, &FileFaults::close, &FileFaults::read,
                                                    &FileFaults::write, &FileFaults::seek};
};

}  // namespace duvtest

#endif
