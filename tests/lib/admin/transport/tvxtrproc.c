/* The procedure the client procedure's tests call in place of the
 * administration stored procedure (not product code): the same four LOB
 * parameters, PARAMETER STYLE GENERAL WITH NULLS DBINFO, written against
 * host_routine.h and loaded by the server, which is not instrumented.
 *
 * In the xdqext folder of its instance (found through the server's
 * environment) it stores the two inputs as trproc.req.bin and
 * trproc.req.chr and answers the bytes of trproc.bin and trproc.chr; an
 * answer file that is missing gives a null output, one larger than its
 * output is cut. */
#include <stdio.h>
#include <stdlib.h>

#include "host/host_routine.h"

static int file_name(char* name, size_t size, const char* suffix) {
    const char* root = getenv("XDQ_ROOT");
    const char* instance = getenv("XDQINSTANCE");
    if (root == NULL || instance == NULL) return 0;
    snprintf(name, size, "%s/%s/xdqext/trproc%s", root, instance, suffix);
    return 1;
}

static void store(const char* suffix, const char* data, uint32_t length) {
    char name[4096];
    FILE* f;
    if (!file_name(name, sizeof name, suffix) || (f = fopen(name, "wb")) == NULL) return;
    fwrite(data, 1, length, f);
    fclose(f);
}

static void answer(const char* suffix, HostLob* out, int16_t* indicator) {
    char name[4096];
    FILE* f;
    const uint32_t capacity = out->length;
    out->length = 0;
    *indicator = -1;
    if (!file_name(name, sizeof name, suffix) || (f = fopen(name, "rb")) == NULL) return;
    out->length = (uint32_t)fread(out->data, 1, capacity, f);
    *indicator = 0;
    fclose(f);
}

int32_t tvxtr_answer(const HostLob* binaryInput, const HostLob* characterInput, HostLob* binaryOutput,
                     HostLob* characterOutput, int16_t* indicators, const HostDbInfo* dbinfo) {
    (void)dbinfo;
    store(".req.bin", binaryInput->data, indicators[0] < 0 ? 0 : binaryInput->length);
    store(".req.chr", characterInput->data, indicators[1] < 0 ? 0 : characterInput->length);
    answer(".bin", binaryOutput, &indicators[2]);
    answer(".chr", characterOutput, &indicators[3]);
    return 0;
}
