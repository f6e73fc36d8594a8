/*
 * Writes progress and messages to standard output and warnings to standard error, each switched by
 * its own option flag. Every call that prints ends with a flush, so even a progress line without a
 * newline shows at once.
 */
#include "cnet_console.h"

#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <time.h>

#include "cnet_seams.h"

namespace {

// The C locale, made once; strftime_l keeps the process locale untouched.
locale_t cLocale() {
    // A local static is initialized once even with several threads; the locale is kept until the
    // process ends.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

void writePrefix(FILE* out, const char* prefix) {
    if (prefix != nullptr && prefix[0] != '\0') fprintf(out, "%s: ", prefix);
}

}  // namespace

bool cnet_ProgressOn(const HvkCNETOptions* opt) {
    return opt == nullptr || (opt->flags & HVK_CNET_OPT_PROGRESS) != 0;
}

bool cnet_WarningsOn(const HvkCNETOptions* opt) {
    return opt == nullptr || (opt->flags & HVK_CNET_OPT_WARNINGS) != 0;
}

void cnet_Progress(const HvkCNETOptions* opt, int32_t done, int32_t total) {
    if (!cnet_ProgressOn(opt) || total == 0) return;
    // Widened before multiplying, since 30,000,000 * 100 would overflow 32 bits. The result is
    // cut, so 2 of 3 gives 66.
    const long pct = static_cast<long>(static_cast<int64_t>(done) * 100 / total);
    fprintf(stdout, "          %ld%%\r", pct);
    fflush(stdout);
}

void cnet_PrintMessage(const HvkCNETOptions* opt, const char* prefix, const char* fmt, ...) {
    if (!cnet_ProgressOn(opt)) return;
    const time_t now = cnet_Now();
    tm local{};
    char stamp[64] = "";
    // If the local time or the locale is unavailable, the stamp stays empty and the message is
    // still printed.
    if (localtime_r(&now, &local) != nullptr && cLocale() != static_cast<locale_t>(nullptr))
        strftime_l(stamp, sizeof stamp, "%a %b %d %X %Y: ", &local, cLocale());
    fputs(stamp, stdout);
    writePrefix(stdout, prefix);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stdout, fmt, ap);
    va_end(ap);
    fflush(stdout);
}

void cnet_LogMessage(const HvkCNETOptions* opt, const char* prefix, const char* fmt, ...) {
    if (!cnet_WarningsOn(opt)) return;
    writePrefix(stderr, prefix);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fflush(stderr);
}
