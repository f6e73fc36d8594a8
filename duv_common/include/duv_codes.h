/* Name texts of the three code enumerations ("DuvEnReasonCode_Invalid_handle"):
 * static texts, null for a value without a name. */
#ifndef DUV_CODES_H
#define DUV_CODES_H

#include <stdint.h>

#include "duvapi.h"

DUV_EXPORT const char* duvReturnCodeName(int32_t lReturnCode);
DUV_EXPORT const char* duvReasonCodeName(int32_t lReasonCode);
DUV_EXPORT const char* duvErrorActionName(int32_t lAction);

#endif
