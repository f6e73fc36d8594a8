/* Compiled as C11: the thesaurus engine's boundary header stays plain C. */
#include "hvkcnetapi.h"

int hvkcnetapi_c_check(void) { return (int)sizeof(HvkCNETStatus); }
