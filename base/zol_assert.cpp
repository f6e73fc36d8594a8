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
    char report[4096];
    size_t n = 0;
    auto add = [&](const char* text) {
        for (; *text != '\0' && n + 1 < sizeof report; ++text) report[n++] = *text;
    };
    char number[24];
    add("\n*** INTERNAL ERROR OCCURED ***\n");
    if (pszMessage != nullptr) {
        add("*** ");
        add(pszMessage);
        add(" ***\n");
        if (pszFunction != nullptr) {
            add("***         FUNCTION: ");
            add(pszFunction);
            add("\n");
        }
    }
    add("*** ASSERTION FAILED: ");
    add(orEmpty(pszCondition));
    add("\n***             LINE: ");
    std::snprintf(number, sizeof number, "%d", iLine);
    add(number);
    add("\n***           MODULE: ");
    add(orEmpty(pszModule));
    add("\n***       PROCESS ID: ");
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    add(number);
    add("\n\n");
    report[n] = '\0';

    std::fputs(report, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (popupWanted())
        winMessageBox(report, "Internal error occured: Assertion failed!", WIN_MB_OK | WIN_MB_ICONERROR);
    std::abort();
}
