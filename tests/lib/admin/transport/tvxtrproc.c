/* The procedure the client procedure's tests call in place of the
 * administration stored procedure (not product code): the same four LOB
 * parameters, PARAMETER STYLE GENERAL WITH NULLS DBINFO, written against
 * host_routine.h and loaded by the server, which is not instrumented.
 *
 * The last string of the character input (the request's command text) is a
 * path P of the test's. The procedure stores the two inputs as P.req.bin and
 * P.req.chr and answers the bytes of P.bin and P.chr; an answer file that is
 * missing gives a null output, one larger than its output is cut. */
#include <stdio.h>
#include <string.h>

#include "host/host_routine.h"

static void store(const char* path, const char* suffix, const char* data, uint32_t length) {
    char name[4200];
    FILE* f;
    snprintf(name, sizeof name, "%s%s", path, suffix);
    f = fopen(name, "wb");
    if (f == NULL) return;
    fwrite(data, 1, length, f);
    fclose(f);
}

static void answer(const char* path, const char* suffix, HostLob* out, int16_t* indicator) {
    char name[4200];
    FILE* f;
    const uint32_t capacity = out->length;
    snprintf(name, sizeof name, "%s%s", path, suffix);
    f = fopen(name, "rb");
    if (f == NULL) {
        out->length = 0;
        *indicator = -1;
        return;
    }
    out->length = (uint32_t)fread(out->data, 1, capacity, f);
    *indicator = 0;
    fclose(f);
}

int32_t tvxtr_answer(const HostLob* binaryInput, const HostLob* characterInput, HostLob* binaryOutput,
                     HostLob* characterOutput, int16_t* indicators, const HostDbInfo* dbinfo) {
    char path[4096];
    uint32_t start = characterInput->length;
    (void)dbinfo;
    if (indicators[1] < 0 || start == 0) return -438;
    /* the last string: its NUL closes the input */
    if (characterInput->data[start - 1] == '\0') --start;
    while (start > 0 && characterInput->data[start - 1] != '\0') --start;
    snprintf(path, sizeof path, "%.*s", (int)(characterInput->length - start), characterInput->data + start);
    store(path, ".req.bin", binaryInput->data, indicators[0] < 0 ? 0 : binaryInput->length);
    store(path, ".req.chr", characterInput->data, characterInput->length);
    answer(path, ".bin", binaryOutput, &indicators[2]);
    answer(path, ".chr", characterOutput, &indicators[3]);
    return 0;
}
