/* The bridge from the index library's trace to the host's trace, exported
 * by libTVXUTIL.so with C linkage (C and C++).
 *
 * engineRegisterTraceCallback hands engineTraceCallback to the index
 * library with the database's diagnostic level as user data and switches
 * the library's trace on; a program calls it once, early, and goes on
 * whatever comes of it (the outcome goes to the host trace only).
 *
 * engineTraceCallback writes a library record as data records of the
 * host's trace under probe 0x1B000001, point = record number, while the
 * host's trace mask is on:
 *
 *   filter    record level 1, 2, 3 pass at diagnostic level 2, 3, 4 and
 *             above (null user data: level 4); level 0 and above 3 never
 *   record 1  the component (2 bytes) and the record kind (4 bytes)
 *   kind      record 2                 record 3 (data not null)
 *   1, 2      location; with data a    -
 *             second record 2 of the
 *             data's first 8 bytes
 *   3         text                     -
 *   4         text                     the data, its length
 *   7, 10-21  text                     the data's first 8 bytes
 *   8, 9      text                     the data as a zero-terminated text
 *   other     record 5: the kind (4 bytes), nothing else
 *
 * "First 8 bytes" and the zero-terminated text never reach past the
 * record's data length. A null location or text is written as "NULL".
 *
 * Registration writes record 5 "code=<rc>, reason=<reason>" when the
 * library's trace is on, 4 when enabling it failed, 3 when the callback
 * was refused, and record 2 with the return code when no error
 * information handle could be made. */
#ifndef TVXENGINETRACE_H
#define TVXENGINETRACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TVXENGINETRACE_API extern "C" __attribute__((visibility("default")))
#else
#define TVXENGINETRACE_API __attribute__((visibility("default")))
#endif

TVXENGINETRACE_API void engineRegisterTraceCallback(void);
TVXENGINETRACE_API void engineTraceCallback(void* pvUserData, int32_t lDetail, uint16_t usComponentId,
                                            int32_t lDataType, const char* pszLocation, const char* pszLabel,
                                            const void* pvData, size_t ulLength);

#endif
