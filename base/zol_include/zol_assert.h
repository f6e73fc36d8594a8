/* Internal assertion report: writes a boxed report of the failed condition
 * to standard error, repeats it as a notice unless "ZOL_NO_ASSERT_POPUP" is
 * enabled, and ends the process abnormally (no destructors, no exit
 * handlers). Never returns. */
#ifndef ZOL_ASSERT_H
#define ZOL_ASSERT_H

#include "zol_export.h"

ZOL_CAPI void zol__assert(const char* pszCondition, const char* pszModule, int iLine)
    __attribute__((noreturn));
/* The message line appears only with a message; the function line only
 * with both a message and a function name. */
ZOL_CAPI void zol__assert_msg(const char* pszCondition, const char* pszModule, int iLine,
                              const char* pszFunction, const char* pszMessage) __attribute__((noreturn));

#endif
