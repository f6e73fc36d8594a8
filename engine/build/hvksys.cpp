/*
 * Settles the pool size, growth step and two flags of a run in layers, each overwriting the one
 * before. Text from the tuning file goes through number() for parsing, checked() for unit and
 * range, and capped() for the work-buffer limit. Values that fail a test are replaced or ignored,
 * and nothing is reported to the caller. A tuning file that can't be opened leaves the defaults in
 * place for the caller's parameters to override.
 */
#include "hvksys.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hvkpath.h"
#include "hvktok.h"
#include "hvkwbuf.h"

namespace {

constexpr int64_t kMinBytes = 8192;
constexpr int64_t kMaxBytes = 0x7fffffff;
constexpr int64_t kMaxMb = 2047;
constexpr int64_t kMb = 1048576;

// Decimal value of the token's leading sign and digits; 0 when it has none.
int64_t number(const char* tok) {
    const char* p = tok;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Stopping here keeps a long digit string from overflowing v; the value reached is already
        // beyond the limits in checked().
        if (v > kMaxBytes * 16) break;  // far out of range: no need for more
    }
    return neg ? -v : v;
}

// With unit 'M' the top is 2047, since 2047 * 1048576 = 2146435072 still fits an int32_t and 2048
// would not.
int32_t checked(int64_t v, char unit, int32_t fallback) {
    if (unit == 'M') return (v >= 1 && v <= kMaxMb) ? static_cast<int32_t>(v * kMb) : fallback;
    return (v >= kMinBytes && v <= kMaxBytes) ? static_cast<int32_t>(v) : fallback;
}

int32_t capped(int32_t v) { return v > HVK_WORKBUF_LIMIT ? HVK_WORKBUF_LIMIT : v; }

}  // namespace

void hvk_SysFileRead(char mode, const HvkSysParm* sysp, HvkSysSettings* out, int32_t vvglength,
                     int32_t* blockgroup) {
    (void)vvglength;
    const bool online = mode == 'O';
    const int32_t defPool = online ? 1048576 : 8388608;
    const int32_t defGrowth = 1048576;
    memset(out, 0, sizeof *out);
    out->poolsize = defPool;
    out->growth = defGrowth;
    out->display = 'D';
    out->sysswitch = 'N';
    out->unit = 'N';
    if (blockgroup != nullptr) *blockgroup = 0;

    char path[4096];
    FILE* fp = hvk_ConfigPath(path, sizeof path, "HVKSYS") == 0 ? fopen(path, "rb") : nullptr;
    if (fp != nullptr) {
        int64_t pool = out->poolsize, growth = out->growth;
        char line[255];
        for (int ln = 1; ln <= 8 && fgets(line, sizeof line, fp) != nullptr; ++ln) {
            char* cur = nullptr;
            char* tok = hvk_StrTok(line, " \r\n", &cur);
            if (ln == 5) continue;  // "<<<<<vvglength>>>>>" and its number: not used
            if (online && tok != nullptr) tok = hvk_StrTok(nullptr, " \r\n", &cur);
            if (tok == nullptr) continue;
            switch (ln) {
                case 1:
                    pool = number(tok);
                    break;
                case 2:
                    growth = number(tok);
                    break;
                case 4:
                    if (*tok == 'D' || *tok == 'N') out->display = static_cast<uint8_t>(*tok);
                    break;
                case 6:
                    if (*tok == 'Y' || *tok == 'N') out->sysswitch = static_cast<uint8_t>(*tok);
                    break;
                case 8:
                    if (*tok == 'N' || *tok == 'M') out->unit = static_cast<uint8_t>(*tok);
                    break;
                default:
                    break;
            }
        }
        fclose(fp);
        out->poolsize = capped(checked(pool, static_cast<char>(out->unit), defPool));
        out->growth = capped(checked(growth, static_cast<char>(out->unit), defGrowth));
        out->unit = 'N';
    }

    if (sysp != nullptr) {
        // These sizes bypass capped(). With 'M', an out-of-range size returns to the built-in
        // default, not to the file's value; in bytes, one below 8192 leaves the earlier value
        // standing.
        if (sysp->unit == 'M') {
            out->poolsize = checked(sysp->poolsize, 'M', defPool);
            out->growth = checked(sysp->poolsizedelta, 'M', defGrowth);
        } else {
            if (sysp->poolsize >= kMinBytes) out->poolsize = sysp->poolsize;
            if (sysp->poolsizedelta >= kMinBytes) out->growth = sysp->poolsizedelta;
        }
        if (sysp->displaylog == 'D' || sysp->displaylog == 'N') out->display = sysp->displaylog;
        if (sysp->sysswitch == 'Y' || sysp->sysswitch == 'N') out->sysswitch = sysp->sysswitch;
    }
}
