/*
 * Builds fixed-size failure records and turns exceptions into them. hvk_StatusSet clears a record
 * and passes both names through hvk_StatusName; the hvk_Fail helpers rest on it or on
 * hvk_StatusFile, which leaves the remaining fields alone. A retcode of 0 stands for no failure,
 * and the keep-first helpers test it before writing. At the outermost frame, hvk_StatusFromCaught
 * rethrows the current exception and translates it into such a record.
 */
#include "hvkstatus.h"

#include <errno.h>
#include <string.h>

namespace {
constexpr size_t kWhole = 512;  // names shorter than this are stored whole
// The longest cut name takes 3 + 507 + 1 = 511 bytes with its NUL, so it fits the field.
constexpr size_t kTail = 507;   // bytes of the end kept after "..."
}  // namespace

void hvk_StatusName(char* field, const char* name) {
    if (name == nullptr) {
        field[0] = '\0';
        return;
    }
    size_t n = strlen(name);
    if (n < kWhole) {
        memcpy(field, name, n + 1);
        return;
    }
    // Cut at the lowest separator among positions n-507 .. n-2; the last
    // character is never a cut point.
    size_t from = n - kTail;
    // For a 600-character name the search starts at 93. A slash at 120 leaves "..." plus 480
    // characters; with no slash the last 507 are kept.
    for (size_t i = n - kTail; i <= n - 2; ++i) {
        if (name[i] == '/') {
            from = i;
            break;
        }
    }
    memcpy(field, "...", 3);
    memcpy(field + 3, name + from, n - from + 1);
}

HvkStatus* hvk_StatusSet(HvkStatus* status, int32_t retcode, int32_t errcode, const char* fname1,
                         const char* fname2, int32_t errvalue) {
    // The names are read only after this clear, so they must not point into *status.
    memset(status, 0, sizeof *status);
    status->retcode = retcode;
    status->errcode = errcode;
    status->errvalue = errvalue;
    hvk_StatusName(status->errfname1, fname1);
    hvk_StatusName(status->errfname2, fname2);
    return status;
}

HvkStatus* hvk_StatusCopy(HvkStatus* dst, const HvkStatus* src) {
    if (dst != src) memcpy(dst, src, sizeof *dst);
    return dst;
}

void hvk_StatusFile(HvkStatus* status, int32_t retcode, int32_t errcode, const char* fname,
                    int32_t sys_errno) {
    status->retcode = retcode;
    status->errcode = errcode;
    hvk_StatusName(status->errfname1, fname);
    status->system_errno = sys_errno;
}

void hvk_StatusKeepFirst(HvkStatus* dst, const HvkStatus* src) {
    if (dst->retcode == 0 && src->retcode != 0) hvk_StatusCopy(dst, src);
}

bool hvk_Fail(HvkStatus* st, int32_t retcode, int32_t errcode) {
    hvk_StatusSet(st, retcode, errcode, nullptr, nullptr, 0);
    return false;
}

bool hvk_FailFile(HvkStatus* st, int32_t retcode, int32_t errcode, const char* fname, int32_t sys_errno) {
    hvk_StatusSet(st, retcode, errcode, nullptr, nullptr, 0);
    hvk_StatusFile(st, retcode, errcode, fname, sys_errno);
    return false;
}

bool hvk_FailFiles(HvkStatus* st, int32_t retcode, int32_t errcode, const char* fname1, const char* fname2) {
    // errno is taken before the record is built and stored afterwards, because hvk_StatusSet
    // zeroes system_errno.
    const int e = errno;
    hvk_StatusSet(st, retcode, errcode, fname1, fname2, 0);
    st->system_errno = e;
    return false;
}

bool hvk_FailFirst(HvkStatus* st, int32_t retcode, int32_t errcode) {
    if (st->retcode == 0) hvk_StatusSet(st, retcode, errcode, nullptr, nullptr, 0);
    return false;
}

bool hvk_FailFirstCodes(HvkStatus* st, int32_t retcode, int32_t errcode) {
    if (st->retcode == 0) {
        st->retcode = retcode;
        st->errcode = errcode;
    }
    return false;
}

bool hvk_FailFirstFile(HvkStatus* st, int32_t retcode, int32_t errcode, const char* fname,
                       int32_t sys_errno) {
    if (st->retcode == 0) hvk_StatusFile(st, retcode, errcode, fname, sys_errno);
    return false;
}

void hvk_Throw(int32_t retcode, int32_t errcode, const char* fname1, const char* fname2) {
    throw CHvkException(retcode, errcode, fname1, fname2);
}

void hvk_StatusFromCaught(HvkStatus* gsp) noexcept {
    HvkStatus own{};
    // With a null gsp the translation goes into a local record and is dropped.
    HvkStatus* st = gsp != nullptr ? gsp : &own;
    try {
        // Rethrowing lets the handlers below sort the exception by type. The caller must be inside
        // a catch block: with no exception active, this ends the program.
        throw;
    } catch (const CHvkException& ex) {
        hvk_StatusCopy(st, ex);
    } catch (const std::bad_alloc&) {
        hvk_StatusSet(st, HVK_RC_MEMORY, 3200, nullptr, nullptr, 0);
    } catch (const std::length_error&) {
        hvk_StatusSet(st, HVK_RC_PARAM, 3201, nullptr, nullptr, 0);
    } catch (...) {
        hvk_StatusSet(st, HVK_RC_UNEXPECTED, 3202, nullptr, nullptr, 0);
    }
}
