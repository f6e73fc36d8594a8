/* Demo routines of the routine-adapter tests (not product code), written
 * against host_routine.h and called by the server through the adapter. They
 * record their calls in xdqext/demo.<server pid>.log of their instance, which they find
 * through the server's environment. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/host_routine.h"

extern char** environ;

static void note(const char* fmt, long a, long b, long c) {
    const char* root = getenv("XDQ_ROOT");
    const char* inst = getenv("XDQINSTANCE");
    char path[1024];
    FILE* f;
    if (root == NULL || inst == NULL) return;
    snprintf(path, sizeof path, "%s/%s/xdqext/demo.%ld.log", root, inst, (long)getpid());
    f = fopen(path, "a");
    if (f == NULL) return;
    fprintf(f, fmt, a, b, c);
    fputc('\n', f);
    fclose(f);
}

static void set_state(char* sqlstate, char* message, const char* state, const char* text) {
    memcpy(sqlstate, state, 6);
    snprintf(message, HOST_MESSAGE_SIZE, "%s", text);
}

/* COUNTER(INTEGER) RETURNS INTEGER SCRATCHPAD FINAL CALL: the number of
 * calls of its call site up to this one; NULL for a null argument. */
void demo_count(const int32_t* x, int32_t* out, const int16_t* xind, int16_t* outind, char* sqlstate,
                const char* fname, const char* sname, char* message, HostScratchpad* pad,
                const HostCallType* call) {
    int32_t count;
    (void)x;
    (void)fname;
    (void)sname;
    memcpy(&count, pad->data, sizeof count);
    if (*call == HOST_CALL_SCALAR_FIRST) {
        for (int32_t i = 0; i < pad->length; ++i)
            if (pad->data[i] != 0) {
                set_state(sqlstate, message, "38600", "the scratchpad was not cleared");
                return;
            }
    }
    if (*call != HOST_CALL_SCALAR_FINAL) ++count;
    memcpy(pad->data, &count, sizeof count);
    note("C %lx %ld %ld", (long)(size_t)pad, (long)*call, (long)count);
    if (*call == HOST_CALL_SCALAR_FINAL) return;
    *out = count;
    *outind = *xind < 0 ? -1 : 0;
}

/* STATECODE(INTEGER) RETURNS INTEGER SCRATCHPAD FINAL CALL: 1 warns, 2
 * fails, anything else gives the argument times 10; after a 3 the final
 * call fails. */
void demo_state(const int32_t* code, int32_t* out, const int16_t* codeind, int16_t* outind, char* sqlstate,
                const char* fname, const char* sname, char* message, HostScratchpad* pad,
                const HostCallType* call) {
    (void)codeind;
    (void)fname;
    (void)sname;
    if (*call == HOST_CALL_SCALAR_FINAL) {
        note("S final %ld %ld %ld", 0, 0, 0);
        if (pad->data[0]) set_state(sqlstate, message, "38603", "demo failure at the final call");
        return;
    }
    if (*code == 3) pad->data[0] = 1;
    if (*code == 1) set_state(sqlstate, message, "01H01", "demo warning");
    if (*code == 2) {
        set_state(sqlstate, message, "38601", "demo failure on row 2");
        return;
    }
    *out = *code * 10;
    *outind = 0;
}

/* DBDESC(INTEGER, VARCHAR(10)) RETURNS VARCHAR(300) DBINFO: its arguments,
 * the database information and its names as one text. */
void demo_info(const int32_t* a, const char* b, char* out, const int16_t* aind, const int16_t* bind,
               int16_t* outind, char* sqlstate, const char* fname, const char* sname, char* message,
               const HostDbInfo* dbi) {
    char av[16];
    (void)sqlstate;
    (void)message;
    if (*aind < 0 && *bind < 0) {
        *outind = -1;
        return;
    }
    if (*aind < 0)
        snprintf(av, sizeof av, "null");
    else
        snprintf(av, sizeof av, "%d", *a);
    snprintf(out, 301, "a=%s b=%s db=%.*s ccsid=%u part=%d auth=%.*s fn=%s sn=%s", av, *bind < 0 ? "null" : b,
             (int)dbi->nameLength, dbi->name, (unsigned)dbi->ccsid, dbi->partition, (int)dbi->authidLength,
             dbi->authid, fname, sname);
    *outind = 0;
}

/* LOBDESC(BLOB(1000)) RETURNS CLOB(50): the argument's length and first
 * byte, filled with '*' to the result's capacity. */
void demo_lob(const HostLob* in, HostLob* out, const int16_t* inind, int16_t* outind, char* sqlstate,
              const char* fname, const char* sname, char* message) {
    char head[64];
    size_t n;
    (void)inind;
    (void)fname;
    (void)sname;
    if (out->length != 50) {
        set_state(sqlstate, message, "38602", "the LOB result does not hold its capacity");
        return;
    }
    n = (size_t)snprintf(head, sizeof head, "len=%u first=%02x;", (unsigned)in->length,
                         in->length ? (unsigned)(unsigned char)in->data[0] : 0u);
    memset(out->data, '*', out->length);
    memcpy(out->data, head, n < out->length ? n : out->length);
    *outind = 0;
}

/* The weight of n integers: the sum of each times its place (1 to n), a
 * null counting 0, so a value out of its place changes it; the function's
 * names in the message when its SQLSTATE is not set. */
static void weigh(int n, const int32_t* const* a, const int16_t* const* ind, int32_t* out, int16_t* outind) {
    int32_t sum = 0;
    for (int k = 0; k < n; ++k)
        if (*ind[k] >= 0) sum += (k + 1) * *a[k];
    *out = sum;
    *outind = 0;
}

#define DEMO_SEQ12(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12)
#define DEMO_SEQ24(X) DEMO_SEQ12(X) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24)
#define DEMO_ARG(k) const int32_t *a##k,
#define DEMO_IND(k) const int16_t *i##k,
#define DEMO_A(k) a##k,
#define DEMO_I(k) i##k,

/* WEIGH12(INTEGER x 12) RETURNS INTEGER: 30 pointers a call. */
void demo_weigh12(DEMO_SEQ12(DEMO_ARG) int32_t* out, DEMO_SEQ12(DEMO_IND) int16_t* outind, char* sqlstate,
                  const char* fname, const char* sname, char* message) {
    const int32_t* a[] = {DEMO_SEQ12(DEMO_A)};
    const int16_t* ind[] = {DEMO_SEQ12(DEMO_I)};
    (void)sqlstate;
    (void)fname;
    (void)sname;
    (void)message;
    weigh(12, a, ind, out, outind);
}

/* WEIGH24(INTEGER x 24) RETURNS INTEGER: 54 pointers a call. */
void demo_weigh24(DEMO_SEQ24(DEMO_ARG) int32_t* out, DEMO_SEQ24(DEMO_IND) int16_t* outind, char* sqlstate,
                  const char* fname, const char* sname, char* message) {
    const int32_t* a[] = {DEMO_SEQ24(DEMO_A)};
    const int16_t* ind[] = {DEMO_SEQ24(DEMO_I)};
    (void)sqlstate;
    (void)fname;
    (void)sname;
    (void)message;
    weigh(24, a, ind, out, outind);
}

typedef struct RowsPad {
    int32_t next;
    int32_t opens;
} RowsPad;

/* ROWSOF(INTEGER n) RETURNS TABLE (I INTEGER, S VARCHAR(20), C INTEGER)
 * SCRATCHPAD FINAL CALL DBINFO: rows 1 to n; C gives the used column
 * count times 100 plus the sum of their numbers. */
void demo_rows(const int32_t* n, int32_t* i, char* s, int32_t* c, const int16_t* nind, int16_t* iind,
               int16_t* sind, int16_t* cind, char* sqlstate, const char* fname, const char* sname,
               char* message, HostScratchpad* pad, const HostCallType* call, const HostDbInfo* dbi) {
    RowsPad* p = (RowsPad*)pad->data;
    int32_t used = 0;
    (void)fname;
    (void)sname;
    (void)message;
    switch (*call) {
        case HOST_CALL_TABLE_FIRST:
        case HOST_CALL_TABLE_FINAL:
            note("T %ld %ld %ld", (long)*call, (long)p->opens, 0);
            return;
        case HOST_CALL_TABLE_OPEN:
            p->next = 0;
            ++p->opens;
            note("T %ld %ld %ld", (long)*call, (long)p->opens, (long)(*nind < 0 ? -1 : *n));
            return;
        case HOST_CALL_TABLE_CLOSE:
            note("T %ld %ld %ld", (long)*call, (long)p->opens, (long)p->next);
            return;
        default:
            break;
    }
    if (*nind < 0 || p->next >= *n) {
        memcpy(sqlstate, "02000", 6);
        return;
    }
    ++p->next;
    for (int16_t k = 0; k < dbi->numColumns; ++k) used += dbi->columns[k];
    *i = p->next;
    snprintf(s, 21, "row %d", p->next);
    *c = dbi->numColumns * 100 + used;
    *iind = *sind = *cind = 0;
}

/* ONECOL(INTEGER n) RETURNS TABLE (I INTEGER) SCRATCHPAD FINAL CALL: rows
 * 1 to n, a table of one column. */
void demo_one(const int32_t* n, int32_t* i, const int16_t* nind, int16_t* iind, char* sqlstate,
              const char* fname, const char* sname, char* message, HostScratchpad* pad,
              const HostCallType* call) {
    RowsPad* p = (RowsPad*)pad->data;
    (void)fname;
    (void)sname;
    (void)message;
    switch (*call) {
        case HOST_CALL_TABLE_OPEN:
            p->next = 0;
            ++p->opens;
            break;
        case HOST_CALL_TABLE_FETCH:
            if (*nind < 0 || p->next >= *n) {
                memcpy(sqlstate, "02000", 6);
                return;
            }
            *i = ++p->next;
            *iind = 0;
            return;
        default:
            break;
    }
    note("O %ld %ld %ld", (long)*call, (long)p->opens, 0);
}

/* RUNPROG(IN BLOB(4096) argv, IN CLOB(32000) text, OUT BLOB(1024), OUT
 * CLOB(32000)) PARAMETER STYLE GENERAL DBINFO: starts the program of the
 * NUL-separated argument vector, waits, and returns its exit code, the text
 * and the caller in the OUT CLOB, the caller in the OUT BLOB. No program:
 * SQL code -438. */
int32_t demo_run(const HostLob* argvLob, const HostLob* text, HostLob* obin, HostLob* otext,
                 const HostDbInfo* dbi) {
    char* argv[33];
    char* copy;
    int argc = 0, status = 0, n;
    pid_t pid;
    size_t at = 0;
    if (argvLob->length == 0) return -438;
    copy = malloc(argvLob->length + 1);
    if (copy == NULL) return -930;
    memcpy(copy, argvLob->data, argvLob->length);
    copy[argvLob->length] = '\0';
    while (at < argvLob->length && argc < 32) {
        argv[argc++] = copy + at;
        at += strlen(copy + at) + 1;
    }
    argv[argc] = NULL;
    if (posix_spawn(&pid, argv[0], NULL, NULL, argv, environ) != 0 || waitpid(pid, &status, 0) != pid) {
        free(copy);
        return -440;
    }
    free(copy);
    memcpy(obin->data, dbi->authid, dbi->authidLength);
    obin->length = dbi->authidLength;
    n = snprintf(otext->data, 32000, "exit=%d text=%.*s auth=%.*s db=%.*s",
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1, (int)text->length, text->data,
                 (int)dbi->authidLength, dbi->authid, (int)dbi->nameLength, dbi->name);
    otext->length = n < 0 ? 0u : n >= 32000 ? 31999u : (uint32_t)n;
    return 0;
}

/* JOINLOB(IN A CLOB(100), INOUT B CLOB(100), OUT C CLOB(200)) PARAMETER
 * STYLE GENERAL: C is A followed by B, and B becomes A, byte for byte. */
int32_t demo_join(const HostLob* a, HostLob* b, HostLob* c) {
    memcpy(c->data, a->data, a->length);
    memcpy(c->data + a->length, b->data, b->length);
    c->length = a->length + b->length;
    memcpy(b->data, a->data, a->length);
    b->length = a->length;
    return 0;
}

/* A cost function of a table function: the plan call's cardinality is the
 * search argument read as a decimal number. */
int32_t demo_cost(HostCostRecord* r) {
    char digits[16];
    const size_t n = r->searchArgumentLength < 0                       ? 0
                     : (size_t)r->searchArgumentLength < sizeof digits ? (size_t)r->searchArgumentLength
                                                                       : sizeof digits - 1;
    if (r->callMode != HOST_COST_CALL_PLAN) return 0;
    memcpy(digits, r->searchArgument, n);
    digits[n] = '\0';
    r->cardinality = (float)atoi(digits);
    return 0;
}
