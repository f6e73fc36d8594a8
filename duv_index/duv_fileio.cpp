#include "duv_fileio.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace {

int systemOpen(const char* pszName, int iFlags, mode_t uiMode) { return ::open(pszName, iFlags, uiMode); }

const DuvStFileCalls s_stSystemCalls = {systemOpen, ::close, ::read, ::write, ::lseek};

std::atomic<const DuvStFileCalls*> s_pstCalls{&s_stSystemCalls};

}  // namespace

const DuvStFileCalls& duvFileCalls() { return *s_pstCalls.load(std::memory_order_acquire); }

void duvSetFileCalls(const DuvStFileCalls* pstCalls) {
    s_pstCalls.store(pstCalls != nullptr ? pstCalls : &s_stSystemCalls, std::memory_order_release);
}

int64_t duvReadFull(int32_t lFd, void* pvBuffer, size_t ulSize) {
    const DuvStFileCalls& stCalls = duvFileCalls();
    char* pch = static_cast<char*>(pvBuffer);
    size_t ulDone = 0;
    while (ulDone < ulSize) {
        const ssize_t lRead = stCalls.pfuRead(lFd, pch + ulDone, ulSize - ulDone);
        if (lRead < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (lRead == 0) break;
        ulDone += static_cast<size_t>(lRead);
    }
    return static_cast<int64_t>(ulDone);
}

int64_t duvWriteFull(int32_t lFd, const void* pvBuffer, size_t ulSize) {
    const DuvStFileCalls& stCalls = duvFileCalls();
    const char* pch = static_cast<const char*>(pvBuffer);
    size_t ulDone = 0;
    while (ulDone < ulSize) {
        const ssize_t lWritten = stCalls.pfuWrite(lFd, pch + ulDone, ulSize - ulDone);
        if (lWritten < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (lWritten == 0) break;
        ulDone += static_cast<size_t>(lWritten);
    }
    return static_cast<int64_t>(ulDone);
}
