/* tvxlm.h compiles as plain C, with its layout checks. */
#include "tvxlm.h"

size_t tvxlm_c_check(const TVXLM_LOCK_STATUS* status) {
    TVXLM_LOCK_ID id = {TVXLM_LOCK_S, 0, 0, 0};
    return sizeof id + (status != NULL ? status->uIndexCount : 0u);
}
