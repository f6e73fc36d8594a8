/* The boundary header compiles as plain C with its layout checks. */
#include "engine/hvkapi.h"

int hvkapi_c_check(void) {
    HvkStatus st = {0};
    return (int)sizeof st;
}
