/* Temporary files and directories; see hvktemp.h. */
#include "hvktemp.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "hvkpath.h"
#include "hvkseam.h"
#include "hvkstatus.h"

namespace {

const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// n base-36 digits of one draw, least significant first.
void randomPart(char* out, int n) {
    // A draw of 1234 with n = 3 gives the digits 10, 34 and 0, hence "ay0". Three digits make
    // 46656 names; with seven, 32 bits leave the last digit only 0 or 1.
    uint32_t v = hvk_Random();
    for (int i = 0; i < n; ++i) {
        out[i] = kDigits[v % 36];
        v /= 36;
    }
    out[n] = '\0';
}

}  // namespace

void hvk_TempFileOpen(char* path, char* prefix, const char* ext, const char* dir, HvkBufFile** file,
                      HvkStatus* status) {
    // Path and *file are filled only once the open has succeeded, so an empty path and a null
    // *file mark failure.
    path[0] = '\0';
    *file = nullptr;
    hvk_MakeDirs(dir);
    char name[HVK_WORKPATH];
    char rnd[8];
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool fixed = attempt == 0 && prefix != nullptr;
        if (fixed) {
            snprintf(name, sizeof name, "%s.%s", prefix, ext);
        } else if (prefix != nullptr) {
            randomPart(rnd, 3);
            snprintf(name, sizeof name, "%.4s!%s.%s", prefix, rnd, ext);
        } else {
            randomPart(rnd, 7);
            snprintf(name, sizeof name, "!%s.%s", rnd, ext);
        }
        char full[HVK_WORKPATH];
        if (hvk_PathJoin(full, sizeof full, dir, name) != 0) {
            errno = ENAMETOOLONG;
            hvk_FailFile(status, HVK_RC_OPEN, ENAMETOOLONG, name, errno);
            return;
        }
        // A drawn name is claimed by creating its chunk directory; a name
        // that exists belongs to someone else and is left alone.
        if (!fixed && hvk_MakeDir(full, 0700) != 0) {
            if (errno == EEXIST) continue;
            hvk_FailFile(status, HVK_RC_OPEN, errno, full, errno);
            return;
        }
        HvkBufFile* f = hvk_BufOpen(full, "wb+");
        if (f == nullptr) {
            int e = errno;
            // The directory claimed above is removed again, so that a failed open leaves no stray
            // name. errno is saved because the removal may change it.
            if (!fixed) hvk_RemoveOnce(full);
            errno = e;
            if (fixed && e == EEXIST) continue;
            hvk_FailFile(status, HVK_RC_OPEN, e, full, e);
            return;
        }
        memcpy(path, full, strlen(full) + 1);
        // prefix is extended only on success, so every attempt builds its name from the caller's
        // text. "sort" with the digits "ay0" ends as "sort!ay0".
        if (prefix != nullptr && !fixed) {
            strcat(prefix, "!");
            strcat(prefix, rnd);
        }
        *file = f;
        return;
    }
    errno = EEXIST;
    hvk_FailFile(status, HVK_RC_OPEN, 252, "Temporary File", errno);
}

void hvk_TempDirMake(char* newname, const char* dir, const char* name, HvkStatus* status) {
    // The null becomes an empty std::function, which skips the announcing step.
    hvk_TempDirMake(newname, dir, name, status, nullptr);
}

void hvk_TempDirMake(char* newname, const char* dir, const char* name, HvkStatus* status,
                     const std::function<bool(const char*)>& announce) {
    size_t len = strlen(name);
    // "index.idx" has 9 characters, keeps 5 and yields a name such as "index!ay0".
    size_t keep = len > 4 ? len - 4 : len;
    hvk_MakeDirs(dir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char rnd[8];
        randomPart(rnd, 3);
        char cand[HVK_WORKPATH];
        snprintf(cand, sizeof cand, "%.*s!%s", static_cast<int>(keep), name, rnd);
        char full[HVK_WORKPATH];
        if (hvk_PathJoin(full, sizeof full, dir, cand) != 0) {
            // The break leads to the shared report at the end, which reads errno.
            errno = ENAMETOOLONG;
            break;
        }
        if (announce) {
            // A name in use is someone else's: it is never announced.
            if (hvk_Access(full, 0) == 0) {
                errno = EEXIST;
                continue;
            }
            // The name is not claimed yet, so another run may still take it. hvk_MakeDir then
            // fails with EEXIST and a new candidate is announced: announce must accept several
            // calls, the last one counting.
            if (!announce(cand)) return;
        }
        if (hvk_MakeDir(full, 0700) == 0) {
            memcpy(newname, cand, strlen(cand) + 1);
            return;
        }
        if (errno != EEXIST) {
            hvk_FailFile(status, HVK_RC_MKDIR, 2115, full, errno);
            return;
        }
    }
    hvk_FailFile(status, HVK_RC_MKDIR, 2115, "Temporary Directory", errno);
}
