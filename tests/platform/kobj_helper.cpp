// Helper program of the kernel-object tests: runs one role in a process of
// its own. It reports on standard output ("ready ..." once set up) and,
// where it holds objects, keeps them until its standard input ends or it is
// killed.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "host/host_kobj.h"
#include "win/win_filehandle.h"

namespace {

// Each run plays the role named by its first argument on the object named by its second, and
// speaks to its parent through single lines and its exit code. A line such as "ready" is the
// synchronisation point: it is sent only when the state the parent will test exists. Holding roles
// then block on standard input, so the parent chooses between an orderly end and a kill. The exit
// code is 0 on success, 1 after an error line, 2 for a role or argument count it does not know,
// and 9 when the line cannot be written.
void say(const std::string& line) {
    std::string s = line + "\n";
    // Written straight to the descriptor, since a line left in a stdio buffer would never reach
    // the parent while this process blocks or is killed.
    if (write(1, s.data(), s.size()) < 0) _exit(9);
}

// Bytes that arrive are discarded; only the end of input or a read error returns.
void waitForStdinEnd() {
    char c;
    while (read(0, &c, 1) > 0) {
    }
}

// Reads the last error itself, so call it directly after the failing call. The parent compares the
// whole line, as in "error open 2".
int fail(const char* what) {
    say(std::string("error ") + what + " " + std::to_string(GetLastError()));
    return 1;
}

// The mapping handle stays open beside the view until the process ends.
void* openView(const char* name) {
    HANDLE m = hostOpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (!m) return nullptr;
    return MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0);
}

// Holds the contending processes at one line so that they start together. The event must exist
// before they get here, because without it this returns at once.
void waitGo() {
    HANDLE go = hostOpenEvent(EVENT_ALL_ACCESS, FALSE, "Global\\go");
    if (go) WaitForSingleObject(go, INFINITE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string role = argv[1];
    const char* name = argv[2];
    SECURITY_ATTRIBUTES sa;
    hostInitSecurityAttributes(15, 2, &sa);

    if (role == "hold-map") {  // name size byte
        const uint32_t size = static_cast<uint32_t>(strtoul(argv[3], nullptr, 10));
        HANDLE m = hostCreateFileMapping(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, size, name);
        if (!m) return fail("create");
        // Must be read before the view is mapped, as a later call may replace the last error.
        const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
        if (!p) return fail("map");
        // An existing mapping is overwritten too, which is how a second holder turns 42 into 43
        // for everyone. The fill comes before the line, so the parent can rely on it.
        memset(p, atoi(argv[4]), size);
        say(existed ? "ready existed" : "ready created");
        waitForStdinEnd();
        UnmapViewOfFile(p);
        CloseHandle(m);
        return 0;
    }
    if (role == "read-map") {  // name
        HANDLE m = hostOpenFileMapping(FILE_MAP_READ, FALSE, name);
        if (!m) return fail("open");
        auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
        if (!p) return fail("map");
        say("byte " + std::to_string(p[0]));
        return 0;
    }
    if (role == "hold-event") {  // name
        HANDLE e = hostCreateEvent(&sa, TRUE, FALSE, name);
        if (!e) return fail("create");
        say("ready");
        waitForStdinEnd();
        CloseHandle(e);
        return 0;
    }
    if (role == "wait-event") {  // name milliseconds
        HANDLE e = hostOpenEvent(EVENT_ALL_ACCESS, FALSE, name);
        if (!e) return fail("open");
        // Said before the wait, so the parent knows the event is open and may set it; a
        // manual-reset event set in between is not missed.
        say("ready");
        // The word needs its own test, because as a number it would parse to 0 and turn the wait
        // into a poll.
        const uint32_t ms = strcmp(argv[3], "INFINITE") == 0
                                ? INFINITE
                                : static_cast<uint32_t>(strtoul(argv[3], nullptr, 10));
        say("result " + std::to_string(WaitForSingleObject(e, ms)));
        return 0;
    }
    if (role == "hold-mutex") {  // name
        HANDLE m = hostCreateMutex(&sa, TRUE, name);
        if (!m) return fail("create");
        const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        // An existing mutex is not taken by its create.
        if (existed && WaitForSingleObject(m, INFINITE) == WAIT_FAILED) return fail("wait");
        say(existed ? "ready existed" : "ready");
        waitForStdinEnd();
        // Released before the handle closes, so that an orderly end does not leave it abandoned.
        ReleaseMutex(m);
        CloseHandle(m);
        return 0;
    }
    if (role == "latch" || role == "cas") {  // name iterations
        auto* p = static_cast<unsigned char*>(openView(name));
        if (!p) return fail("open");
        const long n = strtol(argv[3], nullptr, 10);
        say("ready");
        waitGo();
        // The latch lies at the start of the view, its counter at byte 8 and the
        // compare-and-exchange word at byte 16. The parent reads the same offsets.
        volatile uint32_t* counter = reinterpret_cast<volatile uint32_t*>(p + 8);
        volatile int32_t* word = reinterpret_cast<volatile int32_t*>(p + 16);
        for (long i = 0; i < n; ++i) {
            if (role == "latch") {
                // Nonzero means the latch was taken; the conflict call returns once this process
                // holds it.
                if (hostLatchExchange(p) != 0) hostLatchConflict(p);
                const uint32_t c = *counter;  // deliberately not atomic: the latch must protect it
                // Giving way between the load and the store, in rounds 0, 64, 128 and so on,
                // widens the gap in which a broken latch would lose a count.
                if ((i & 63) == 0) hostYield();
                *counter = c + 1;
                hostLatchRelease(p);
            } else {
                for (;;) {
                    // Loaded afresh for each attempt. If it reads 5 and another process stores 6
                    // first, the exchange answers 6, not 5, and the loop tries again.
                    const int32_t v = *word;
                    if (hostCompareAndExchange(word, v + 1, v) == v) break;
                    hostYield();
                }
            }
        }
        return 0;
    }
    if (role == "hold-latch") {  // name
        auto* p = static_cast<unsigned char*>(openView(name));
        if (!p) return fail("open");
        // Never released: the parent kills this process to leave a latch with a dead holder.
        if (hostLatchExchange(p) != 0) hostLatchConflict(p);
        say("ready");
        waitForStdinEnd();
        return 0;
    }
    if (role == "file-map") {  // path size byte: a file-backed segment made as the cache does
        const std::string kernelName = std::string("Global\\") + name;
        const uint32_t size = static_cast<uint32_t>(strtoul(argv[3], nullptr, 10));
        HANDLE f = CreateFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return fail("createfile");
        // The failure value can also be the low half of a valid position, so the last error has to
        // confirm it.
        if (SetFilePointer(f, static_cast<int32_t>(size), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            GetLastError() != 0)
            return fail("seek");
        // Gives the file its length first, because the mapping below is made with size 0 and takes
        // its size from the file.
        if (!SetEndOfFile(f)) return fail("eof");
        HANDLE m = hostCreateFileMapping(f, &sa, PAGE_READWRITE, 0, 0, kernelName.c_str());
        if (!m || GetLastError() == ERROR_ALREADY_EXISTS) return fail("mapping");
        auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
        if (!p) return fail("map");
        CloseHandle(f);  // the mapping keeps the file
        // A pattern that shows misplaced bytes: with a start value of 3, byte 99999 is 3 + 4 = 7.
        for (uint32_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(atoi(argv[4]) + i % 7);
        say("ready");
        UnmapViewOfFile(p);
        CloseHandle(m);
        return 0;
    }
    if (role == "leave") {  // name: an event and a mapping, left open at the process's end
        HANDLE e = hostCreateEvent(&sa, TRUE, FALSE, name);
        HANDLE m = hostCreateFileMapping(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 4096,
                                         (std::string(name) + "_MEM").c_str());
        if (!e || !m) return fail("create");
        say("ready");
        // Returns without closing either handle; the parent checks that the end of the process
        // lets go of both.
        return 0;
    }
    if (role == "churn") {  // name iterations: made and let go again and again
        const long n = strtol(argv[3], nullptr, 10);
        for (long i = 0; i < n; ++i) {
            // An existing event is no failure here, since two of these processes run on one name.
            HANDLE e = hostCreateEvent(&sa, TRUE, FALSE, name);
            if (!e) return fail("create");
            CloseHandle(e);
        }
        say("done");
        return 0;
    }
    return 2;
}
