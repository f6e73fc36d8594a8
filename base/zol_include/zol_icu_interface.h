/* The ICU binding: opening and closing ICU converters, and the mapping of ICU
 * error codes to the library's error ids, classes, actions and severities. */
#ifndef ZOL_ICU_INTERFACE_H
#define ZOL_ICU_INTERFACE_H

#include <stdint.h>
#include <unicode/utypes.h>

#include "zol_error.h"
#include "zol_export.h"

#ifdef __cplusplus

/* Opens an ICU converter for the CCSID with fallbacks on; null after writing
 * the mapped ICU failure into rstError. */
ZOL_CAPI const void* zolGetICUConverter(uint32_t ulCCSID, _ZolStError& rstError);
ZOL_CAPI void zolDeleteICUConverter(const void* pHandle);

class ZOL_EXPORT ZolClIcuInterface {
public:
    struct _ZolStIcuRc2ZolIdMap {
        UErrorCode enIcuCode;
        uint32_t ulErrorId;
        ZolEnErrorClass enClass;
        ZolEnErrorAction enAction;
        ZolEnErrorSeverity enSeverity;
    };

    /* Warnings (negative codes) count as success; a failure code without a
     * row maps to ICU_UNEXPECTED_ICU_ERROR. */
    static void mapIcuError(_ZolStError& rstError, UErrorCode enCode);
    static void mapIcuError(_ZolStUserError& rstError, UErrorCode enCode);
    static uint32_t getZolErrorIdForIcuError(UErrorCode enCode);
    static ZolEnErrorClass getZolErrorClassForIcuError(UErrorCode enCode);
    static ZolEnErrorAction getZolErrorActionForIcuError(UErrorCode enCode);
    static ZolEnErrorSeverity getZolErrorSeverityForIcuError(UErrorCode enCode);
    /* Throws ZolClException for a failure code (greater than 0). */
    static void handleIcuErrorCode(UErrorCode enCode);

    ZolClIcuInterface() = delete;

private:
    static const _ZolStIcuRc2ZolIdMap& getZolEntryForIcuError(UErrorCode enCode);
};

#endif /* __cplusplus */

#endif
