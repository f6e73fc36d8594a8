// Processes over the platform's process layer. The command line is quoted
// so that the layer's split gives every argument back unchanged.
#include "zol_process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "win/win_process.h"
#include "zol_memmgr.h"

namespace {

// Builds a command line argument by argument in a growing buffer, starts it as a process that is
// waited for or detached, and can terminate a process. Arguments are quoted only where a split
// would otherwise break or lose them: an empty one, or one with white space or a quote. A launch
// first closes the command line and presets an error, and only full success clears that error
// again. The result field holds an error code after a failed launch, so it must be read together
// with the return value.
bool needsQuotes(const char* text) { return *text == '\0' || std::strpbrk(text, " \t\n\v\"") != nullptr; }

// Wraps the text in quotes and escapes what is inside. Backslashes are counted in runs because
// their meaning depends on what follows: they are literal unless the run ends at a quote.
std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text;;) {
        size_t backslashes = 0;
        while (*p == '\\') ++backslashes, ++p;
        if (*p == '\0') {
            // Text ending in one backslash, such as C:\my dir\, gets two before the closing quote;
            // with a single one that quote would be read as part of the argument.
            out.append(backslashes * 2, '\\');  // the closing quote stays a quote
            break;
        }
        if (*p == '"') {
            // Twice the run plus one: the pairs stand for the literal backslashes and the odd one
            // escapes the quote. So a"b becomes a\"b, and a\"b becomes a\\\"b.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            // No quote follows, so the run is copied as it is; doubling it here would change the
            // argument.
            out.append(backslashes, '\\');
        }
        out += *p++;
    }
    out += '"';
    return out;
}

}  // namespace

// Only the address of the executable object is kept. The buffer starts as null with capacity 0, so
// the first append allocates it.
ZolClNewProcessABase::ZolClNewProcessABase(const ZolClExeFile& executable)
    : m_stError{},
      m_pclExecutable(&executable),
      m_pchCommandLine(nullptr),
      m_ulLength(0),
      m_ulCapacity(0),
      m_lArgumentCount(0) {
    // The program name goes in as the first argument and gets the same quoting, so a path with
    // blanks stays one argument.
    addArgument(executable.getAsCString());
}

ZolClNewProcessABase::~ZolClNewProcessABase() { ZolClMemoryManager::free(m_pchCommandLine); }

// Adds raw bytes and keeps the buffer terminated after each call. The source must not point into
// the command line itself, because growing frees the old buffer before the new bytes are copied.
void ZolClNewProcessABase::append(const char* pch, size_t ulLength) {
    // The extra 1 is room for the terminator, which m_ulLength does not count.
    if (m_ulLength + ulLength + 1 > m_ulCapacity) {
        // Capacity starts at 128 and doubles until the text fits: with 120 characters held and 20
        // to add, 141 bytes are needed and 256 are allocated.
        size_t capacity = m_ulCapacity < 128 ? 128 : m_ulCapacity;
        while (capacity < m_ulLength + ulLength + 1) capacity *= 2;
        // Not through realloc: a replaced memory manager need not offer one.
        auto* grown = static_cast<char*>(ZolClMemoryManager::allocate(capacity));
        // Copies the old terminator too. On the first call there is no old text to copy.
        if (m_pchCommandLine != nullptr) std::memcpy(grown, m_pchCommandLine, m_ulLength + 1);
        ZolClMemoryManager::free(m_pchCommandLine);
        m_pchCommandLine = grown;
        m_ulCapacity = capacity;
    }
    std::memcpy(m_pchCommandLine + m_ulLength, pch, ulLength);
    m_ulLength += ulLength;
    m_pchCommandLine[m_ulLength] = '\0';
}

// A null argument is skipped without a separator and without being counted, whereas an empty
// string is added as a pair of quotes.
void ZolClNewProcessABase::addArgument(const char* pszArgument) {
    if (pszArgument == nullptr) return;
    // The separator goes before each argument but the first, so the line never ends in a stray
    // blank.
    if (m_lArgumentCount > 0) append(" ", 1);
    if (needsQuotes(pszArgument)) {
        std::string text = quoted(pszArgument);
        append(text.data(), text.size());
    } else {
        append(pszArgument, std::strlen(pszArgument));
    }
    ++m_lArgumentCount;
}

// The digits go through the text overload, which handles separator and count. The longest value,
// -2147483648, needs 12 bytes with its terminator.
void ZolClNewProcessABase::addArgument(int32_t lArgument) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(lArgument));
    addArgument(text);
}

void ZolClNewProcessABase::addArgument(uint32_t ulArgument) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(ulArgument));
    addArgument(text);
}

// Common first step of both launches. The error is set before anything can fail, so their failure
// paths can simply return.
void ZolClNewProcessABase::prepareLaunch() {
    setError(ZOL_PROCESS_COULD_NOT_LAUNCH, ZOL_EC_UNKNOWN_PROCESS);
    // This NUL is counted in m_ulLength, unlike the usual terminator. With 10 characters held,
    // bytes 10 and 11 become NUL and the length 11, so a later argument starts at byte 11, behind
    // the end of the C string.
    append("", 1);  // ends the text: later arguments stand behind it
}

// Blocks until the process has ended. The wait runs only if creation succeeded, and an error from
// either call ends in the same failure path.
bool ZolClNewSyncProcess::launch() {
    prepareLaunch();
    uint32_t pid = 0;
    int err =
        winCreateProcess(getCommandLine(), WIN_CREATE_DEFAULT_ERROR_MODE | WIN_NORMAL_PRIORITY_CLASS, &pid);
    if (err == 0) err = winWaitForProcess(pid, &m_ulResult);
    if (err != 0) {
        // Replaces whatever the wait may have stored, so after false the field is an error code.
        m_ulResult = static_cast<uint32_t>(err);
        return false;
    }
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

// Returns as soon as the process exists. On success the result is the process id, since nothing
// here waits for an exit code.
bool ZolClNewAsyncProcess::launch() {
    prepareLaunch();
    uint32_t pid = 0;
    int err = winCreateProcess(
        getCommandLine(), WIN_CREATE_DEFAULT_ERROR_MODE | WIN_NORMAL_PRIORITY_CLASS | WIN_DETACHED_PROCESS,
        &pid);
    if (err != 0) {
        m_ulResult = static_cast<uint32_t>(err);
        return false;
    }
    // The id is saved in the object before winCloseProcess is called with it, so the caller can
    // still name the process afterwards.
    m_ulResult = pid;
    winCloseProcess(pid);
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

// Uses the same pattern as a launch: the error is preset and cleared only on success.
bool ZolClProcess::kill() {
    m_stError = {ZOL_PROCESS_COULD_NOT_KILL, ZOL_EC_INVALID_DATA};
    int err = winTerminateProcess(m_clProcess.getId(), 0);
    // ESRCH means there is no such process. It counts as success because the wanted state, a
    // process that no longer runs, is already reached.
    if (err != 0 && err != ESRCH) return false;
    m_stError = {0, ZOL_EC_UNKNOWN};
    return true;
}
