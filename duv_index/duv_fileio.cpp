/*
 * Holds the table of system calls that file access goes through, replaceable at run time, and
 * reads or writes whole buffers over calls that may move fewer bytes than asked.
 */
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

// Null brings the system calls back. The pointer alone is kept, so the table must outlive its use.
void duvSetFileCalls(const DuvStFileCalls* pstCalls) {
    s_pstCalls.store(pstCalls != nullptr ? pstCalls : &s_stSystemCalls, std::memory_order_release);
}

namespace {

// Repeats a read or write until ulSize bytes moved, a call moved none, or
// a call failed (-1) other than by an interrupt.
template <class Byte, class Call>
int64_t transferFull(int32_t lFd, Byte* pb, size_t ulSize, Call call) {
    size_t ulDone = 0;
    while (ulDone < ulSize) {
        const ssize_t lMoved = call(lFd, pb + ulDone, ulSize - ulDone);
        if (lMoved < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (lMoved == 0) break;
        ulDone += static_cast<size_t>(lMoved);
    }
    return static_cast<int64_t>(ulDone);
}

}  // namespace

// Asked for 10 bytes of a file holding 6, it gets 6, then 0, and returns 6; a short count thus
// means end of file, and -1 leaves the reason in errno.
int64_t duvReadFull(int32_t lFd, void* pvBuffer, size_t ulSize) {
    return transferFull(lFd, static_cast<char*>(pvBuffer), ulSize, duvFileCalls().pfuRead);
}

int64_t duvWriteFull(int32_t lFd, const void* pvBuffer, size_t ulSize) {
    return transferFull(lFd, static_cast<const char*>(pvBuffer), ulSize, duvFileCalls().pfuWrite);
}
