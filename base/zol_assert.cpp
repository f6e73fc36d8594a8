// Assertion report. Best effort throughout: nothing here may keep the
// process from ending, so the report is composed in a fixed buffer and a
// failed write is ignored.
#include "zol_assert.h"

#include <cstdio>
#include <cstdlib>

#include "win/win_kernel.h"
#include "win/win_msgbox.h"
#include "zol_envvar.h"

namespace {

bool popupWanted() {
    // Read once, at the first report of the process.
    static const bool wanted = !ZolClEnvironmentVariableQueryOnly("ZOL_NO_ASSERT_POPUP").hasValueEnabled();
    return wanted;
}

const char* orEmpty(const char* p) { return p != nullptr ? p : ""; }

}  // namespace

void zol__assert(const char* pszCondition, const char* pszModule, int iLine) {
    zol__assert_msg(pszCondition, pszModule, iLine, nullptr, nullptr);
}

void zol__assert_msg(const char* pszCondition, const char* pszModule, int iLine, const char* pszFunction,
                     const char* pszMessage) {
    unsigned long pid = GetCurrentProcessId();
    char report[4096];
    int n = std::snprintf(report, sizeof report, "\n*** INTERNAL ERROR OCCURED ***\n");
    auto append = [&](const char* fmt, auto... args) {
        if (n >= 0 && static_cast<size_t>(n) < sizeof report)
            n += std::snprintf(report + n, sizeof report - static_cast<size_t>(n), fmt, args...);
    };
    if (pszMessage != nullptr) {
        append("*** %s ***\n", pszMessage);
        if (pszFunction != nullptr) append("***         FUNCTION: %s\n", pszFunction);
    }
    append("*** ASSERTION FAILED: %s", orEmpty(pszCondition));
    append("\n***             LINE: %d", iLine);
    append("\n***           MODULE: %s", orEmpty(pszModule));
    append("\n***       PROCESS ID: %lu", pid);
    append("\n\n");

    std::fputs(report, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (popupWanted()) winMessageBox(report, "Internal error occured: Assertion failed!", WIN_MB_OK | WIN_MB_ICONERROR);
    std::abort();
}
