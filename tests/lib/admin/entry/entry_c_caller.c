/* The plain entry points as a C program calls them: the header compiles as
 * C and the names link unmangled. */
#include "tvxadmin.h"

uint32_t entryCallExecute(const char* command, int32_t* reason) { return TVXEXECUTECOMMAND(command, reason); }

int32_t entryCallCcCommand(const char* command, int32_t mode, int32_t* result, int32_t* noError, char* buffer,
                           int32_t* length) {
    return tvxcccommand(command, mode, result, noError, buffer, length);
}
