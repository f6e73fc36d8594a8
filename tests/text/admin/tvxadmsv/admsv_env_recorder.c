/* Preloaded into the real tvxadmsv by its environment test: as the program
 * ends, writes XDQINSTANCE, XDQCODEPAGE and XDQNODE, as the program left
 * them, into the file that ADMSV_ENV_RECORD names. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((destructor)) static void recordEnvironment(void) {
    const char* file = getenv("ADMSV_ENV_RECORD");
    if (file == NULL) return;
    FILE* out = fopen(file, "w");
    if (out == NULL) return;
    const char* const names[] = {"XDQINSTANCE", "XDQCODEPAGE", "XDQNODE"};
    for (int i = 0; i < 3; ++i) {
        const char* value = getenv(names[i]);
        fprintf(out, "%s=%s\n", names[i], value != NULL ? value : "(unset)");
    }
    fclose(out);
}
