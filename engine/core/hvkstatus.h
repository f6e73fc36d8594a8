/* Engine-internal side of the status record: the builder, the name rule
 * and the exception the index-structure classes throw.
 *
 * CHvkException is exactly one HvkStatus image (no base class, no virtual
 * functions), so copying a caught exception into a caller's record is a
 * plain record copy. Thrown by value, caught by reference. */
#ifndef HVKSTATUS_H
#define HVKSTATUS_H

#include "hvkapi.h"

/* Clears *status, stores the codes and the two names (name rule; null gives
 * an empty field). Returns status. */
HvkStatus* hvk_StatusSet(HvkStatus* status, int32_t retcode, int32_t errcode, const char* fname1,
                         const char* fname2, int32_t errvalue);

/* Copies a whole record; returns dst. */
HvkStatus* hvk_StatusCopy(HvkStatus* dst, const HvkStatus* src);

/* Stores name into a 512-byte name field by the name rule: whole when
 * shorter than 512 bytes, else "..." and the end of the name, cut at a
 * directory boundary within the last 507 bytes where one lies there. */
void hvk_StatusName(char* field, const char* name);

/* Fills retcode, errcode, errfname1 (name rule) and system_errno for a
 * failed file operation; other fields are left as they are. */
void hvk_StatusFile(HvkStatus* status, int32_t retcode, int32_t errcode, const char* fname,
                    int32_t sys_errno);

/* Stores a failure only while status holds none: the first failure wins. */
void hvk_StatusKeepFirst(HvkStatus* dst, const HvkStatus* src);

/* Recording a failure. Each returns false, so that a routine answering
 * "done" can end with return hvk_Fail...(...).
 *   hvk_Fail            overwrites: clears st and stores the codes;
 *   hvk_FailFile        overwrites with a failed file operation's name and
 *                       system error (hvk_StatusFile on a cleared record);
 *   hvk_FailFiles       overwrites with the two names of a failed operation
 *                       and errno (both names by the name rule);
 *   hvk_FailFirst       as hvk_Fail, only while st holds no failure;
 *   hvk_FailFirstCodes  only while st holds no failure, and sets retcode and
 *                       errcode alone: the other fields stay as they are;
 *   hvk_FailFirstFile   hvk_StatusFile, only while st holds no failure. */
bool hvk_Fail(HvkStatus* st, int32_t retcode, int32_t errcode);
bool hvk_FailFile(HvkStatus* st, int32_t retcode, int32_t errcode, const char* fname, int32_t sys_errno);
bool hvk_FailFiles(HvkStatus* st, int32_t retcode, int32_t errcode, const char* fname1, const char* fname2);
bool hvk_FailFirst(HvkStatus* st, int32_t retcode, int32_t errcode);
bool hvk_FailFirstCodes(HvkStatus* st, int32_t retcode, int32_t errcode);
bool hvk_FailFirstFile(HvkStatus* st, int32_t retcode, int32_t errcode, const char* fname, int32_t sys_errno);

inline bool hvk_Failed(const HvkStatus* st) { return st->retcode != 0; }

#ifdef __cplusplus
#include <new>
#include <stdexcept>

class CHvkException {
public:
    CHvkException(int32_t retcode, int32_t errcode, const char* fname1 = nullptr,
                  const char* fname2 = nullptr, int32_t errvalue = 0) {
        hvk_StatusSet(&m_status, retcode, errcode, fname1, fname2, errvalue);
    }
    explicit CHvkException(const HvkStatus& st) : m_status(st) {}
    const HvkStatus& status() const { return m_status; }
    int32_t retcode() const { return m_status.retcode; }
    int32_t errcode() const { return m_status.errcode; }

private:
    HvkStatus m_status;
};
static_assert(sizeof(CHvkException) == sizeof(HvkStatus), "exception is one status image");

/* Copies a caught exception into a caller's record; returns dst. */
inline HvkStatus* hvk_StatusCopy(HvkStatus* dst, const CHvkException& ex) {
    return hvk_StatusCopy(dst, &ex.status());
}

/* Throws the record that hvk_StatusSet would build. */
[[noreturn]] void hvk_Throw(int32_t retcode, int32_t errcode, const char* fname1 = nullptr,
                            const char* fname2 = nullptr);

/* The outermost frame of every export: the engine runs inside the database
 * server, so nothing thrown below may leave a C function. An engine
 * exception becomes its own record; exhausted memory the memory error; a
 * length the standard library refuses (a negative length turned size) the
 * parameter error; anything else the unexpected error. The export then
 * answers failed. gsp may be null (exports without a status record). */
void hvk_StatusFromCaught(HvkStatus* gsp) noexcept;

template <class R, class F>
R hvk_ExportGuard(HvkStatus* gsp, R failed, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        hvk_StatusFromCaught(gsp);
    }
    return failed;
}

template <class F>
void hvk_ExportGuard(HvkStatus* gsp, F&& body) noexcept {
    try {
        body();
    } catch (...) {
        hvk_StatusFromCaught(gsp);
    }
}
#endif

#endif
