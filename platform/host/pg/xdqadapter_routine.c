/* The routine adapter of the server module: PostgreSQL calls the host's
 * external routines through xdq_scalar_sql, xdq_table_sql and
 * xdq_proc_general, which pass arguments and results in the host's forms
 * (host_routine.h).
 *
 * A declared routine is a C function of this module whose registry row
 * (xdqhost.routines, xdqhost.routine_parms) names the library, the entry
 * point, the parameter style and options, and the host types. The library
 * lib<name>.so is loaded from the installation's lib folder ($XDQ_INSTALL/lib)
 * once per server process. A routine's description is read from the
 * registry at its first call in the process and kept until pg_proc or
 * pg_type changes (every declaration, drop and distinct type does), so a
 * statement reads no registry rows of routines it called before. Every argument of a routine is a
 * pointer: a function's call goes through a function pointer of its number of pointer parameters, a
 * procedure's (and a function's of very many) through libffi. Routines never call PostgreSQL, and no
 * PostgreSQL error can jump over one of their frames.
 *
 * State lives per call site (the FmgrInfo of one function reference in one
 * statement): a copy of the description, the argument and result buffers
 * and the call's argument vector (built at its first call, rewritten in
 * place by every later one), the scratchpad, the database information,
 * whether the first call was made and the warnings already reported. The final call is made
 * where its SQLSTATE can still fail the statement: when the executor's run
 * reaches the end of the statement's rows (a cursor's last fetch), else when
 * the executor ends the statement; a statement that fails before gets it
 * from a reset callback of the call site's memory context, where nothing can
 * be reported. A call site called again after its final call (a rewound or
 * backward cursor) starts again with a first call and a cleared scratchpad.
 * A routine's warning reaches the client once per call site, however many
 * rows repeat it, except in a statement that reads xdqhost.row_warning():
 * there the first warning of each row is kept for that function, which the
 * call-level interface reads as a hidden last column of the row, so the
 * warning reaches the fetch of its row. */
#include "postgres.h"

#include <dlfcn.h>
#include <ffi.h>

#include "access/htup_details.h"
#include "access/xact.h"
#include "catalog/pg_proc.h"
#include "catalog/pg_type.h"
#include "commands/dbcommands.h"
#include "executor/executor.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "funcapi.h"
#include "lib/ilist.h"
#include "miscadmin.h"
#include "utils/builtins.h"
#include "utils/date.h"
#include "utils/datetime.h"
#include "utils/guc.h"
#include "utils/hsearch.h"
#include "utils/inval.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "utils/syscache.h"
#include "utils/timestamp.h"
#include "utils/tuplestore.h"

#include "host_routine.h"
#include "xdqadapter_access.h"
#include "xdqadapter_cache.h"
#include "xdqadapter_columns.h"
#include "xdqadapter_memory.h"
#include "xdqadapter_partition.h"
#include "xdqadapter_routine.h"

/* The host's "unable to access an external program" (-444). */
#define XDQ_ACCESS_STATE MAKE_SQLSTATE('4', '2', '7', '2', '4')

typedef enum ValueForm {
    VF_INT16,
    VF_INT32,
    VF_INT64,
    VF_FLOAT,
    VF_DOUBLE,
    VF_TEXT,
    VF_FIXBIN,
    VF_BINARY,
    VF_LOB,
    VF_TIMESTAMP,
    VF_TIME,
    VF_DATE
} ValueForm;

typedef struct Slot {
    ValueForm form;
    Oid pgtype;
    char mode;    /* procedures: 'i', 'o' or 'b' */
    int64 length; /* declared length */
    Size size;    /* bytes of the host form */
} Slot;

typedef struct Routine {
    char kind; /* 'S', 'T', 'P' */
    bool withNulls;
    int32 scratchpad;
    bool finalCall;
    bool dbinfo;
    char funcname[HOST_FUNCNAME_SIZE];
    char specname[HOST_SPECNAME_SIZE];
    size_t funcnameSize, specnameSize; /* with their NULs */
    int nargs;
    Slot* args;
    int nres;
    Slot* res;
    void (*entry)(void);
    ffi_cif cif;
    ffi_type** types;
    int nptr;
} Routine;

/* The argument vector of one call of a scalar or table function. */
typedef struct CallFrame {
    void** bufs; /* the argument buffers, then the results' */
    void** ptrs;
    void** values;
    int16* inds;
    char sqlstate[HOST_SQLSTATE_SIZE];
    char funcname[HOST_FUNCNAME_SIZE];
    char specname[HOST_SPECNAME_SIZE];
    char message[HOST_MESSAGE_SIZE];
    HostCallType callType;
} CallFrame;

typedef struct CallSite {
    Routine r;
    HostScratchpad* pad;
    HostDbInfo dbi;
    bool firstDone;
    bool finalDone;
    bool finalReady;
    bool frameReady;
    CallFrame frame;      /* buffers and vector of every other call, in the site's memory */
    CallFrame finalFrame; /* buffers of the final call, in the site's memory */
    MemoryContextCallback cb;
    MemoryContext owner; /* the site's memory: the statement's executor memory */
    dlist_node pending;  /* in pendingFinals until the final call is made */
    bool listed;
    HTAB* warned; /* SQLSTATE and message of every warning reported */
    bool* used;   /* a table function's columns that the statement reads (null: all) */
} CallSite;

/* A routine's SQLSTATE and message with its names, kept beyond the call. */
typedef struct RoutineState {
    char sqlstate[HOST_SQLSTATE_SIZE];
    char message[HOST_MESSAGE_SIZE];
    char funcname[HOST_FUNCNAME_SIZE];
    char specname[HOST_SPECNAME_SIZE];
} RoutineState;

/* The key of a reported warning: the SQLSTATE's five characters, then the
 * message. */
typedef struct WarningKey {
    char text[5 + HOST_MESSAGE_SIZE];
} WarningKey;

/* Call sites whose final call is still to be made, in every statement that
 * runs in this process (nested statements included). */
static dlist_head pendingFinals = DLIST_STATIC_INIT(pendingFinals);
static ExecutorStart_hook_type previousExecutorStart = NULL;
static ExecutorRun_hook_type previousExecutorRun = NULL;
static ExecutorEnd_hook_type previousExecutorEnd = NULL;

typedef struct Library {
    char name[129];
    void* handle;
} Library;

static Library* libraries = NULL;
static int libraryCount = 0, libraryCapacity = 0;

static bool bare_name(const char* s) {
    if (*s == '\0' || strlen(s) > 128) return false;
    for (; *s; ++s)
        if (!((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9') || *s == '_'))
            return false;
    return true;
}

/* The library's handle, loaded at its first use; null when it cannot be,
 * with what failed (one of the messages of load_library) in *why and the
 * path or the loader's reason in detail. */
void* xdq_find_library(const char* name, XdqLibraryFailure* why, char* detail, size_t detailSize) {
    const char* install = getenv("XDQ_INSTALL");
    char path[MAXPGPATH];
    void* handle;
    *why = XDQ_LIBRARY_LOADED;
    detail[0] = '\0';
    for (int i = 0; i < libraryCount; ++i)
        if (strcmp(libraries[i].name, name) == 0) return libraries[i].handle;
    if (!bare_name(name)) {
        *why = XDQ_LIBRARY_NOT_BARE;
        return NULL;
    }
    if (install == NULL || *install == '\0') {
        *why = XDQ_LIBRARY_NO_INSTALLATION;
        return NULL;
    }
    if (snprintf(path, sizeof path, "%s/lib/lib%s.so", install, name) >= (int)sizeof path) {
        *why = XDQ_LIBRARY_PATH_TOO_LONG;
        return NULL;
    }
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
        const char* reason = dlerror();
        *why = XDQ_LIBRARY_NOT_LOADED;
        snprintf(detail, detailSize, "\"%s\": %s", path, reason ? reason : "unknown reason");
        return NULL;
    }
    if (libraryCount == libraryCapacity) {
        const int capacity = libraryCapacity ? libraryCapacity * 2 : 8;
        Library* grown = MemoryContextAlloc(TopMemoryContext, sizeof(Library) * capacity);
        if (libraryCount) memcpy(grown, libraries, sizeof(Library) * libraryCount);
        if (libraries) pfree(libraries);
        libraries = grown;
        libraryCapacity = capacity;
    }
    strlcpy(libraries[libraryCount].name, name, sizeof libraries[libraryCount].name);
    libraries[libraryCount].handle = handle;
    ++libraryCount;
    xdq_access_offer_services(handle);
    return handle;
}

static void* load_library(const char* name, const char* routine) {
    XdqLibraryFailure why;
    char detail[MAXPGPATH + 256];
    void* handle = xdq_find_library(name, &why, detail, sizeof detail);
    if (handle != NULL) return handle;
    if (why == XDQ_LIBRARY_NOT_BARE)
        ereport(ERROR, (errcode(XDQ_ACCESS_STATE),
                        errmsg("[sqlcode=-444] routine %s: the library name \"%s\" is not a bare name",
                               routine, name)));
    if (why == XDQ_LIBRARY_NO_INSTALLATION)
        ereport(ERROR,
                (errcode(XDQ_ACCESS_STATE),
                 errmsg("[sqlcode=-444] routine %s: the server has no installation folder (XDQ_INSTALL)",
                        routine)));
    if (why == XDQ_LIBRARY_PATH_TOO_LONG)
        ereport(ERROR, (errcode(XDQ_ACCESS_STATE),
                        errmsg("[sqlcode=-444] routine %s: the library path is too long", routine)));
    ereport(ERROR, (errcode(XDQ_ACCESS_STATE),
                    errmsg("[sqlcode=-444] routine %s: could not load library %s", routine, detail)));
    return NULL;
}

/* The routines described in this process, by function oid, each in a
 * memory context of its own below the cache's, until pg_proc or pg_type
 * changes. */
typedef struct CachedRoutine {
    Oid fn;
    Routine r;
} CachedRoutine;

static XdqCache routines = {XDQ_CACHE_OF("xdq routines", Oid, CachedRoutine, HASH_BLOBS),
                            XDQ_CACHE_CATALOGS(PROCOID, TYPEOID)};

void xdq_host_name(char* out, size_t size, const char* pg) {
    size_t i = 0;
    for (; pg[i] && i + 1 < size; ++i) {
        const char c = pg[i];
        out[i] = (c >= 'a' && c <= 'z') ? (char)(c - 32) : (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
    }
    out[i] = '\0';
}

static void slot_form(Slot* s, const char* typename, const char* routine) {
    const bool bin = s->pgtype == BYTEAOID;
    if (strcmp(typename, "SMALLINT") == 0) {
        s->form = VF_INT16, s->size = 2;
    } else if (strcmp(typename, "INTEGER") == 0) {
        s->form = VF_INT32, s->size = 4;
    } else if (strcmp(typename, "BIGINT") == 0) {
        s->form = VF_INT64, s->size = 8;
    } else if (strcmp(typename, "REAL") == 0) {
        s->form = VF_FLOAT, s->size = 4;
    } else if (strcmp(typename, "DOUBLE") == 0) {
        s->form = VF_DOUBLE, s->size = 8;
    } else if (strcmp(typename, "BLOB") == 0 || strcmp(typename, "CLOB") == 0 ||
               strcmp(typename, "DBCLOB") == 0) {
        s->form = VF_LOB, s->size = offsetof(HostLob, data) + (Size)s->length;
    } else if (strcmp(typename, "TIMESTAMP") == 0) {
        s->form = VF_TIMESTAMP, s->size = HOST_TIMESTAMP_SIZE;
    } else if (strcmp(typename, "TIME") == 0) {
        s->form = VF_TIME, s->size = HOST_TIME_SIZE;
    } else if (strcmp(typename, "DATE") == 0) {
        s->form = VF_DATE, s->size = HOST_DATE_SIZE;
    } else if (bin && strcmp(typename, "CHARACTER") == 0) {
        s->form = VF_FIXBIN, s->size = (Size)s->length;
    } else if (bin && (strcmp(typename, "VARCHAR") == 0 || strcmp(typename, "LONG VARCHAR") == 0)) {
        if (s->length > 65535)
            ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                            errmsg("routine %s: a binary value longer than 65535 bytes", routine)));
        s->form = VF_BINARY, s->size = offsetof(HostBinary, data) + (Size)s->length;
    } else if (!bin && (strcmp(typename, "CHARACTER") == 0 || strcmp(typename, "VARCHAR") == 0 ||
                        strcmp(typename, "LONG VARCHAR") == 0 || strcmp(typename, "GRAPHIC") == 0 ||
                        strcmp(typename, "VARGRAPHIC") == 0 || strcmp(typename, "LONG VARGRAPHIC") == 0)) {
        s->form = VF_TEXT, s->size = (Size)s->length + 1;
    } else {
        ereport(ERROR,
                (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                 errmsg("routine %s: the adapter does not pass values of type %s", routine, typename)));
    }
}

static void prepare_cif(Routine* r) {
    if (ffi_prep_cif(&r->cif, FFI_DEFAULT_ABI, (unsigned)r->nptr,
                     r->kind == 'P' ? &ffi_type_sint32 : &ffi_type_void, r->types) != FFI_OK)
        elog(ERROR, "routine %s: cannot prepare a call of %d arguments", r->funcname, r->nptr);
}

/* Reads the routine's registry row and parameter types, loads its entry
 * point and prepares the call. Refuses a function without a registry row or
 * bound to another adapter entry. */
static void load_routine(Oid fn, char kind, Routine* r, MemoryContext mcxt) {
    HeapTuple tup;
    Oid* types = NULL;
    char** names = NULL;
    char* modes = NULL;
    Oid rettype;
    int all, ret;
    Oid argtypes[1] = {OIDOID};
    Datum values[1];
    char *library, *entry, *style;
    void* handle;
    int next = 0;

    tup = SearchSysCache1(PROCOID, ObjectIdGetDatum(fn));
    if (!HeapTupleIsValid(tup)) elog(ERROR, "cache lookup failed for function %u", fn);
    all = get_func_arg_info(tup, &types, &names, &modes);
    rettype = ((Form_pg_proc)GETSTRUCT(tup))->prorettype;
    ReleaseSysCache(tup);

    if (SPI_connect() != SPI_OK_CONNECT) elog(ERROR, "SPI_connect failed");
    values[0] = ObjectIdGetDatum(fn);
    ret = SPI_execute_with_args(
        "SELECT r.kind::pg_catalog.text, r.library::pg_catalog.text, r.entry::pg_catalog.text, "
        "r.style::pg_catalog.text, r.scratchpad, r.finalcall, r.dbinfo, r.specificname::pg_catalog.text, "
        "n.nspname::pg_catalog.text, p.proname::pg_catalog.text FROM xdqhost.routines r JOIN "
        "pg_catalog.pg_proc "
        "p ON p.oid OPERATOR(pg_catalog.=) r.routine JOIN pg_catalog.pg_namespace n ON n.oid "
        "OPERATOR(pg_catalog.=) p.pronamespace WHERE r.routine OPERATOR(pg_catalog.=) $1",
        1, argtypes, values, NULL, true, 1);
    if (ret != SPI_OK_SELECT || SPI_processed != 1 ||
        strcmp(SPI_getvalue(SPI_tuptable->vals[0], SPI_tuptable->tupdesc, 1), (char[]){kind, '\0'}) != 0) {
        SPI_finish();
        ereport(ERROR,
                (errcode(XDQ_ACCESS_STATE),
                 errmsg("[sqlcode=-444] function %u is not a declared host routine of this entry", fn)));
    }
    {
        TupleDesc d = SPI_tuptable->tupdesc;
        HeapTuple row = SPI_tuptable->vals[0];
        bool isnull;
        char schema[NAMEDATALEN], proc[NAMEDATALEN];
        MemoryContext old = MemoryContextSwitchTo(mcxt);
        library = SPI_getvalue(row, d, 2);
        entry = SPI_getvalue(row, d, 3);
        style = SPI_getvalue(row, d, 4);
        MemoryContextSwitchTo(old);
        r->kind = kind;
        r->scratchpad = DatumGetInt32(SPI_getbinval(row, d, 5, &isnull));
        r->finalCall = DatumGetBool(SPI_getbinval(row, d, 6, &isnull));
        r->dbinfo = DatumGetBool(SPI_getbinval(row, d, 7, &isnull));
        strlcpy(r->specname, SPI_getvalue(row, d, 8), sizeof r->specname);
        xdq_host_name(schema, sizeof schema, SPI_getvalue(row, d, 9));
        xdq_host_name(proc, sizeof proc, SPI_getvalue(row, d, 10));
        snprintf(r->funcname, sizeof r->funcname, "%s.%s", schema, proc);
        r->funcnameSize = strlen(r->funcname) + 1;
        r->specnameSize = strlen(r->specname) + 1;
    }
    if (library == NULL || entry == NULL) {
        SPI_finish();
        ereport(ERROR, (errcode(XDQ_ACCESS_STATE),
                        errmsg("[sqlcode=-444] routine %s has no external name", r->funcname)));
    }
    r->withNulls = style != NULL && strcmp(style, "GENERAL WITH NULLS") == 0;
    if (kind == 'P' ? (style == NULL || strncmp(style, "GENERAL", 7) != 0)
                    : (style != NULL && strcmp(style, "SQL") != 0)) {
        SPI_finish();
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                        errmsg("routine %s: parameter style %s is not supported for this kind of routine",
                               r->funcname, style ? style : "(none)")));
    }

    /* Parameters (P, O, B) in order, then the result (C) or columns (R). */
    ret = SPI_execute_with_args(
        "SELECT p.rowtype::pg_catalog.text, p.ordinal, coalesce((SELECT d.sourcename::pg_catalog.text FROM "
        "xdqhost.distinct_types d WHERE p.typeschema OPERATOR(pg_catalog.<>) 'SYSTARQ' AND "
        "pg_catalog.upper(d.typname::pg_catalog.text) OPERATOR(pg_catalog.=) pg_catalog.upper(p.typename) "
        "LIMIT 1), p.typename::pg_catalog.text), p.length FROM xdqhost.routine_parms p WHERE p.routine "
        "OPERATOR(pg_catalog.=) $1 ORDER BY (p.rowtype OPERATOR(pg_catalog.=) 'C' OR p.rowtype "
        "OPERATOR(pg_catalog.=) 'R'), p.ordinal",
        1, argtypes, values, NULL, true, 0);
    if (ret != SPI_OK_SELECT) {
        SPI_finish();
        elog(ERROR, "reading the parameters of routine %s failed", r->funcname);
    }
    r->args = MemoryContextAllocZero(mcxt, sizeof(Slot) * (SPI_processed + 1));
    r->res = MemoryContextAllocZero(mcxt, sizeof(Slot) * (SPI_processed + 1));
    r->nargs = r->nres = 0;
    for (uint64 i = 0; i < SPI_processed; ++i) {
        TupleDesc d = SPI_tuptable->vals ? SPI_tuptable->tupdesc : NULL;
        HeapTuple row = SPI_tuptable->vals[i];
        bool isnull;
        const char* rowtype = SPI_getvalue(row, d, 1);
        const char* typename = SPI_getvalue(row, d, 3);
        const bool result = rowtype[0] == 'C' || rowtype[0] == 'R';
        Slot* s = result ? &r->res[r->nres++] : &r->args[r->nargs++];
        s->length = DatumGetInt32(SPI_getbinval(row, d, 4, &isnull));
        s->mode = rowtype[0] == 'O' ? 'o' : rowtype[0] == 'B' ? 'b' : 'i';
        if (rowtype[0] == 'C') {
            s->pgtype = rettype;
        } else {
            /* the next declared argument of this role: table columns are the
             * 't' entries, everything else in order */
            while (next < all && (rowtype[0] == 'R') != (modes != NULL && modes[next] == 't')) ++next;
            if (next >= all) {
                SPI_finish();
                elog(ERROR, "routine %s: its registry rows do not match its declaration", r->funcname);
            }
            s->pgtype = types[next++];
        }
        s->pgtype = getBaseType(s->pgtype);
        slot_form(s, typename, r->funcname);
    }
    SPI_finish();
    if ((kind == 'S' && r->nres != 1) || (kind == 'T' && r->nres < 1) || (kind == 'P' && r->nres != 0))
        elog(ERROR, "routine %s: its registry rows do not match its declaration", r->funcname);

    handle = load_library(library, r->funcname);
    r->entry = (void (*)(void))dlsym(handle, entry);
    if (r->entry == NULL)
        ereport(ERROR, (errcode(XDQ_ACCESS_STATE),
                        errmsg("[sqlcode=-444] routine %s: library lib%s.so has no entry point \"%s\"",
                               r->funcname, library, entry)));

    if (kind == 'P')
        r->nptr = r->nargs + (r->withNulls ? 1 : 0) + (r->dbinfo ? 1 : 0);
    else
        r->nptr = 2 * (r->nargs + r->nres) + 4 + (r->scratchpad > 0 ? 1 : 0) +
                  (kind == 'T' || r->finalCall ? 1 : 0) + (r->dbinfo ? 1 : 0);
    r->types = MemoryContextAlloc(mcxt, sizeof(ffi_type*) * (r->nptr + 1));
    for (int i = 0; i < r->nptr; ++i) r->types[i] = &ffi_type_pointer;
    prepare_cif(r);
}

/* A copy of a described routine in mcxt, with slots, argument types and a
 * call interface of its own. */
static void copy_routine(Routine* to, const Routine* from, MemoryContext mcxt) {
    *to = *from;
    to->args = MemoryContextAlloc(mcxt, sizeof(Slot) * (from->nargs + 1));
    to->res = MemoryContextAlloc(mcxt, sizeof(Slot) * (from->nres + 1));
    to->types = MemoryContextAlloc(mcxt, sizeof(ffi_type*) * (from->nptr + 1));
    memcpy(to->args, from->args, sizeof(Slot) * from->nargs);
    memcpy(to->res, from->res, sizeof(Slot) * from->nres);
    memcpy(to->types, from->types, sizeof(ffi_type*) * from->nptr);
    prepare_cif(to);
}

/* The routine of fn as a copy in mcxt: from the process's cache, else read
 * from the registry into it. A routine the registry refuses is not kept. */
static void describe_routine(Oid fn, char kind, Routine* r, MemoryContext mcxt) {
    CachedRoutine* cached;
    xdq_cache_ready(&routines);
    cached = xdq_cache_find(&routines, &fn);
    if (cached == NULL || cached->r.kind != kind) {
        /* Read in the statement's memory (gone with a refusal), then kept. */
        Routine loaded;
        bool found;
        MemoryContext own = AllocSetContextCreate(CurrentMemoryContext, "xdq routine", ALLOCSET_SMALL_SIZES);
        memset(&loaded, 0, sizeof loaded);
        load_routine(fn, kind, &loaded, own);
        MemoryContextSetParent(own, routines.memory);
        cached = xdq_cache_enter(&routines, &fn, &found);
        cached->r = loaded;
    }
    copy_routine(r, &cached->r, mcxt);
}

/* A PostgreSQL value in its host form, read bounded by the declaration. */
static void put_value(const Slot* s, int index, const char* routine, Datum v, bool isnull, void* buf,
                      int16* ind) {
    *ind = isnull ? -1 : 0;
    /* A buffer serves every call of its site: a null leaves no earlier value
     * behind its length or its text. */
    if (isnull) {
        memset(buf, 0, s->size < 16 ? s->size : 16);
        return;
    }
    switch (s->form) {
        case VF_INT16:
            *(int16*)buf = DatumGetInt16(v);
            break;
        case VF_INT32:
            *(int32*)buf = DatumGetInt32(v);
            break;
        case VF_INT64:
            *(int64*)buf = DatumGetInt64(v);
            break;
        case VF_FLOAT:
            *(float4*)buf = DatumGetFloat4(v);
            break;
        case VF_DOUBLE:
            *(float8*)buf = DatumGetFloat8(v);
            break;
        case VF_TEXT:
        case VF_FIXBIN:
        case VF_BINARY:
        case VF_LOB: {
            /* A value in line needs no detoasting call. */
            struct varlena* t = VARATT_IS_EXTENDED(DatumGetPointer(v)) && !VARATT_IS_SHORT(DatumGetPointer(v))
                                    ? PG_DETOAST_DATUM_PACKED(v)
                                    : (struct varlena*)DatumGetPointer(v);
            const Size n = VARSIZE_ANY_EXHDR(t);
            if ((int64)n > s->length)
                ereport(ERROR, (errcode(ERRCODE_STRING_DATA_RIGHT_TRUNCATION),
                                errmsg("routine %s: argument %d is longer than its declared %lld bytes",
                                       routine, index + 1, (long long)s->length)));
            if (s->form == VF_TEXT) {
                memcpy(buf, VARDATA_ANY(t), n);
                ((char*)buf)[n] = '\0';
            } else if (s->form == VF_FIXBIN) {
                memcpy(buf, VARDATA_ANY(t), n);
                memset((char*)buf + n, ' ', (Size)s->length - n);
            } else if (s->form == VF_BINARY) {
                ((HostBinary*)buf)->length = (uint16)n;
                memcpy(((HostBinary*)buf)->data, VARDATA_ANY(t), n);
            } else {
                ((HostLob*)buf)->length = (uint32)n;
                memcpy(((HostLob*)buf)->data, VARDATA_ANY(t), n);
            }
            break;
        }
        case VF_TIMESTAMP: {
            struct pg_tm tm;
            fsec_t fsec;
            if (timestamp2tm(DatumGetTimestamp(v), NULL, &tm, &fsec, NULL, NULL) != 0 || tm.tm_year < 1 ||
                tm.tm_year > 9999)
                ereport(ERROR,
                        (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                         errmsg("routine %s: argument %d is out of the host's range", routine, index + 1)));
            snprintf(buf, HOST_TIMESTAMP_SIZE, "%04d-%02d-%02d-%02d.%02d.%02d.%06d", tm.tm_year, tm.tm_mon,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (int)fsec);
            break;
        }
        case VF_TIME: {
            struct pg_tm tm;
            fsec_t fsec;
            time2tm(DatumGetTimeADT(v), &tm, &fsec);
            snprintf(buf, HOST_TIME_SIZE, "%02d.%02d.%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
            break;
        }
        case VF_DATE: {
            int y, m, d;
            if (DATE_NOT_FINITE(DatumGetDateADT(v)))
                ereport(ERROR,
                        (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                         errmsg("routine %s: argument %d is out of the host's range", routine, index + 1)));
            j2date(DatumGetDateADT(v) + POSTGRES_EPOCH_JDATE, &y, &m, &d);
            if (y < 1 || y > 9999)
                ereport(ERROR,
                        (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                         errmsg("routine %s: argument %d is out of the host's range", routine, index + 1)));
            snprintf(buf, HOST_DATE_SIZE, "%04d-%02d-%02d", y, m, d);
            break;
        }
    }
}

/* Readies a result buffer: a LOB holds its capacity, text is empty. */
static void clear_result(const Slot* s, void* buf, int16* ind) {
    *ind = -1;
    memset(buf, 0, s->size < 16 ? s->size : 16);
    if (s->form == VF_LOB) ((HostLob*)buf)->length = (uint32)s->length;
}

static Datum varlena_of(const char* data, Size n) {
    bytea* b = (bytea*)palloc(VARHDRSZ + n);
    SET_VARSIZE(b, VARHDRSZ + n);
    memcpy(VARDATA(b), data, n);
    return PointerGetDatum(b);
}

/* The text of a host date/time form with PostgreSQL's separators. */
static Datum datetime_of(const Slot* s, const char* buf, const char* routine, int index) {
    char text[HOST_TIMESTAMP_SIZE];
    const Size size = s->form == VF_TIMESTAMP ? HOST_TIMESTAMP_SIZE
                      : s->form == VF_TIME    ? HOST_TIME_SIZE
                                              : HOST_DATE_SIZE;
    const Size n = strnlen(buf, size);
    if (n != size - 1)
        ereport(ERROR, (errcode(ERRCODE_INVALID_DATETIME_FORMAT),
                        errmsg("routine %s: result %d is not a host date/time text", routine, index + 1)));
    memcpy(text, buf, n);
    text[n] = '\0';
    if (s->form == VF_TIMESTAMP) {
        text[10] = ' ';
        text[13] = ':';
        text[16] = ':';
        return DirectFunctionCall3(timestamp_in, CStringGetDatum(text), ObjectIdGetDatum(InvalidOid),
                                   Int32GetDatum(-1));
    }
    if (s->form == VF_TIME) {
        text[2] = ':';
        text[5] = ':';
        return DirectFunctionCall3(time_in, CStringGetDatum(text), ObjectIdGetDatum(InvalidOid),
                                   Int32GetDatum(-1));
    }
    return DirectFunctionCall1(date_in, CStringGetDatum(text));
}

/* A result in its host form as a PostgreSQL value, read bounded. */
static Datum get_value(const Slot* s, int index, const char* routine, const void* buf, int16 ind,
                       bool* isnull) {
    *isnull = ind < 0;
    if (*isnull) return (Datum)0;
    switch (s->form) {
        case VF_INT16:
            return Int16GetDatum(*(const int16*)buf);
        case VF_INT32:
            return Int32GetDatum(*(const int32*)buf);
        case VF_INT64:
            return Int64GetDatum(*(const int64*)buf);
        case VF_FLOAT:
            return Float4GetDatum(*(const float4*)buf);
        case VF_DOUBLE:
            return Float8GetDatum(*(const float8*)buf);
        case VF_TEXT: {
            Size n = strnlen(buf, s->size);
            if (n == s->size) n = (Size)s->length;
            return varlena_of(buf, n);
        }
        case VF_FIXBIN:
            return varlena_of(buf, (Size)s->length);
        case VF_BINARY: {
            const HostBinary* b = buf;
            if ((int64)b->length > s->length)
                ereport(ERROR, (errcode(ERRCODE_EXTERNAL_ROUTINE_EXCEPTION),
                                errmsg("routine %s: result %d is longer than its declared %lld bytes",
                                       routine, index + 1, (long long)s->length)));
            return varlena_of(b->data, b->length);
        }
        case VF_LOB: {
            const HostLob* l = buf;
            if ((int64)l->length > s->length)
                ereport(ERROR, (errcode(ERRCODE_EXTERNAL_ROUTINE_EXCEPTION),
                                errmsg("routine %s: result %d is longer than its declared %lld bytes",
                                       routine, index + 1, (long long)s->length)));
            return varlena_of(l->data, l->length);
        }
        default:
            return datetime_of(s, buf, routine, index);
    }
}

static void fill_dbinfo(CallSite* site) {
    const char* db = get_database_name(MyDatabaseId);
    const char* user = GetUserNameFromId(GetUserId(), false);
    HostDbInfo* i = &site->dbi;
    memset(i, 0, sizeof *i);
    for (size_t k = 0; db && db[k] && k < sizeof i->name; ++k)
        i->name[k] = pg_ascii_toupper((unsigned char)db[k]);
    i->nameLength = (uint16)strnlen(i->name, sizeof i->name);
    i->ccsid = 1208;
    {
        char id[sizeof i->authid + 1];
        xdq_host_name(id, sizeof id, user);
        i->authidLength = (uint16)strlen(id);
        memcpy(i->authid, id, i->authidLength);
    }
    if (site->r.kind == 'T') {
        i->numColumns = 0;
        i->columns = MemoryContextAlloc(GetMemoryChunkContext(site), sizeof(int16) * (site->r.nres + 1));
        for (int c = 0; c < site->r.nres; ++c)
            if (site->used == NULL || site->used[c]) i->columns[i->numColumns++] = (int16)(c + 1);
    }
}

static void refresh_partition(CallSite* site) { site->dbi.partition = xdq_session_partition(false); }

static void frame_build(CallSite* site, CallFrame* f, void** bufs, int16* inds) {
    const Routine* r = &site->r;
    const int n = r->nargs + r->nres;
    int k = 0;
    f->bufs = bufs;
    f->inds = inds;
    f->ptrs = palloc(sizeof(void*) * r->nptr);
    f->values = palloc(sizeof(void*) * r->nptr);
    for (int i = 0; i < n; ++i) f->ptrs[k++] = bufs[i];
    for (int i = 0; i < n; ++i) f->ptrs[k++] = &inds[i];
    f->ptrs[k++] = f->sqlstate;
    f->ptrs[k++] = f->funcname;
    f->ptrs[k++] = f->specname;
    f->ptrs[k++] = f->message;
    if (r->scratchpad > 0) f->ptrs[k++] = site->pad;
    if (r->kind == 'T' || r->finalCall) f->ptrs[k++] = &f->callType;
    if (r->dbinfo) f->ptrs[k++] = &site->dbi;
    for (int i = 0; i < r->nptr; ++i) f->values[i] = &f->ptrs[i];
}

/* A routine's arguments are all pointers, so a call of up to
 * XDQ_DIRECT_MAX of them goes through a function pointer of that many
 * pointer parameters: libffi examines and copies every argument at every
 * call, a cost a scalar function pays on each row. Longer vectors go
 * through libffi. */
#define XDQ_DIRECT_MAX 48
#define XDQ_P1 void*
#define XDQ_A1 p[0]
#define XDQ_P2 XDQ_P1, void*
#define XDQ_A2 XDQ_A1, p[1]
#define XDQ_P3 XDQ_P2, void*
#define XDQ_A3 XDQ_A2, p[2]
#define XDQ_P4 XDQ_P3, void*
#define XDQ_A4 XDQ_A3, p[3]
#define XDQ_P5 XDQ_P4, void*
#define XDQ_A5 XDQ_A4, p[4]
#define XDQ_P6 XDQ_P5, void*
#define XDQ_A6 XDQ_A5, p[5]
#define XDQ_P7 XDQ_P6, void*
#define XDQ_A7 XDQ_A6, p[6]
#define XDQ_P8 XDQ_P7, void*
#define XDQ_A8 XDQ_A7, p[7]
#define XDQ_P9 XDQ_P8, void*
#define XDQ_A9 XDQ_A8, p[8]
#define XDQ_P10 XDQ_P9, void*
#define XDQ_A10 XDQ_A9, p[9]
#define XDQ_P11 XDQ_P10, void*
#define XDQ_A11 XDQ_A10, p[10]
#define XDQ_P12 XDQ_P11, void*
#define XDQ_A12 XDQ_A11, p[11]
#define XDQ_P13 XDQ_P12, void*
#define XDQ_A13 XDQ_A12, p[12]
#define XDQ_P14 XDQ_P13, void*
#define XDQ_A14 XDQ_A13, p[13]
#define XDQ_P15 XDQ_P14, void*
#define XDQ_A15 XDQ_A14, p[14]
#define XDQ_P16 XDQ_P15, void*
#define XDQ_A16 XDQ_A15, p[15]
#define XDQ_P17 XDQ_P16, void*
#define XDQ_A17 XDQ_A16, p[16]
#define XDQ_P18 XDQ_P17, void*
#define XDQ_A18 XDQ_A17, p[17]
#define XDQ_P19 XDQ_P18, void*
#define XDQ_A19 XDQ_A18, p[18]
#define XDQ_P20 XDQ_P19, void*
#define XDQ_A20 XDQ_A19, p[19]
#define XDQ_P21 XDQ_P20, void*
#define XDQ_A21 XDQ_A20, p[20]
#define XDQ_P22 XDQ_P21, void*
#define XDQ_A22 XDQ_A21, p[21]
#define XDQ_P23 XDQ_P22, void*
#define XDQ_A23 XDQ_A22, p[22]
#define XDQ_P24 XDQ_P23, void*
#define XDQ_A24 XDQ_A23, p[23]
#define XDQ_P25 XDQ_P24, void*
#define XDQ_A25 XDQ_A24, p[24]
#define XDQ_P26 XDQ_P25, void*
#define XDQ_A26 XDQ_A25, p[25]
#define XDQ_P27 XDQ_P26, void*
#define XDQ_A27 XDQ_A26, p[26]
#define XDQ_P28 XDQ_P27, void*
#define XDQ_A28 XDQ_A27, p[27]
#define XDQ_P29 XDQ_P28, void*
#define XDQ_A29 XDQ_A28, p[28]
#define XDQ_P30 XDQ_P29, void*
#define XDQ_A30 XDQ_A29, p[29]
#define XDQ_P31 XDQ_P30, void*
#define XDQ_A31 XDQ_A30, p[30]
#define XDQ_P32 XDQ_P31, void*
#define XDQ_A32 XDQ_A31, p[31]
#define XDQ_P33 XDQ_P32, void*
#define XDQ_A33 XDQ_A32, p[32]
#define XDQ_P34 XDQ_P33, void*
#define XDQ_A34 XDQ_A33, p[33]
#define XDQ_P35 XDQ_P34, void*
#define XDQ_A35 XDQ_A34, p[34]
#define XDQ_P36 XDQ_P35, void*
#define XDQ_A36 XDQ_A35, p[35]
#define XDQ_P37 XDQ_P36, void*
#define XDQ_A37 XDQ_A36, p[36]
#define XDQ_P38 XDQ_P37, void*
#define XDQ_A38 XDQ_A37, p[37]
#define XDQ_P39 XDQ_P38, void*
#define XDQ_A39 XDQ_A38, p[38]
#define XDQ_P40 XDQ_P39, void*
#define XDQ_A40 XDQ_A39, p[39]
#define XDQ_P41 XDQ_P40, void*
#define XDQ_A41 XDQ_A40, p[40]
#define XDQ_P42 XDQ_P41, void*
#define XDQ_A42 XDQ_A41, p[41]
#define XDQ_P43 XDQ_P42, void*
#define XDQ_A43 XDQ_A42, p[42]
#define XDQ_P44 XDQ_P43, void*
#define XDQ_A44 XDQ_A43, p[43]
#define XDQ_P45 XDQ_P44, void*
#define XDQ_A45 XDQ_A44, p[44]
#define XDQ_P46 XDQ_P45, void*
#define XDQ_A46 XDQ_A45, p[45]
#define XDQ_P47 XDQ_P46, void*
#define XDQ_A47 XDQ_A46, p[46]
#define XDQ_P48 XDQ_P47, void*
#define XDQ_A48 XDQ_A47, p[47]
#define XDQ_CALL(n)                            \
    case n:                                    \
        ((void (*)(XDQ_P##n))entry)(XDQ_A##n); \
        return true;

/* Calls entry with the n pointers of p; false when n is beyond the direct
 * calls. */
static bool call_direct(void (*entry)(void), int n, void* const* p) {
    switch (n) {
        case 0:
            entry();
            return true;
            XDQ_CALL(1)
            XDQ_CALL(2)
            XDQ_CALL(3)
            XDQ_CALL(4)
            XDQ_CALL(5)
            XDQ_CALL(6)
            XDQ_CALL(7)
            XDQ_CALL(8)
            XDQ_CALL(9)
            XDQ_CALL(10)
            XDQ_CALL(11)
            XDQ_CALL(12)
            XDQ_CALL(13)
            XDQ_CALL(14)
            XDQ_CALL(15)
            XDQ_CALL(16)
            XDQ_CALL(17)
            XDQ_CALL(18)
            XDQ_CALL(19)
            XDQ_CALL(20)
            XDQ_CALL(21)
            XDQ_CALL(22)
            XDQ_CALL(23)
            XDQ_CALL(24)
            XDQ_CALL(25)
            XDQ_CALL(26)
            XDQ_CALL(27)
            XDQ_CALL(28)
            XDQ_CALL(29)
            XDQ_CALL(30)
            XDQ_CALL(31)
            XDQ_CALL(32)
            XDQ_CALL(33)
            XDQ_CALL(34)
            XDQ_CALL(35)
            XDQ_CALL(36)
            XDQ_CALL(37)
            XDQ_CALL(38)
            XDQ_CALL(39)
            XDQ_CALL(40)
            XDQ_CALL(41)
            XDQ_CALL(42)
            XDQ_CALL(43)
            XDQ_CALL(44)
            XDQ_CALL(45)
            XDQ_CALL(46)
            XDQ_CALL(47)
            XDQ_CALL(48)
        default:
            return false;
    }
}

static void frame_call(CallSite* site, CallFrame* f, HostCallType type) {
    memcpy(f->sqlstate, "00000", HOST_SQLSTATE_SIZE);
    memcpy(f->funcname, site->r.funcname, site->r.funcnameSize);
    memcpy(f->specname, site->r.specname, site->r.specnameSize);
    f->message[0] = '\0';
    f->callType = type;
    if (!call_direct(site->r.entry, site->r.nptr, f->ptrs))
        ffi_call(&site->r.cif, site->r.entry, NULL, f->values);
}

typedef enum { STATE_OK, STATE_END, STATE_WARNING, STATE_ERROR, STATE_INVALID } CallOutcome;

static CallOutcome classify(const char* s) {
    if (memcmp(s, "00000", 5) == 0) return STATE_OK;
    for (int i = 0; i < 5; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'Z'))) return STATE_INVALID;
    if (strncmp(s, "02000", 5) == 0) return STATE_END;
    if (s[0] == '0' && s[1] == '1') return STATE_WARNING;
    return STATE_ERROR;
}

static void keep_state(const CallSite* site, CallFrame* f, RoutineState* out) {
    f->message[HOST_MESSAGE_SIZE - 1] = '\0';
    memcpy(out->sqlstate, f->sqlstate, HOST_SQLSTATE_SIZE);
    out->sqlstate[5] = '\0';
    strlcpy(out->message, f->message, sizeof out->message);
    strlcpy(out->funcname, site->r.funcname, sizeof out->funcname);
    strlcpy(out->specname, site->r.specname, sizeof out->specname);
}

/* The error of a routine's SQLSTATE: its own, with the routine's message. */
static void raise_state(const RoutineState* st) {
    if (classify(st->sqlstate) == STATE_INVALID)
        ereport(ERROR, (errcode(MAKE_SQLSTATE('3', '9', '0', '0', '1')),
                        errmsg("[sqlcode=-463] routine %s (specific name %s) returned an invalid SQLSTATE",
                               st->funcname, st->specname)));
    ereport(ERROR, (errcode(MAKE_SQLSTATE(st->sqlstate[0], st->sqlstate[1], st->sqlstate[2], st->sqlstate[3],
                                          st->sqlstate[4])),
                    errmsg("[sqlcode=-443] %s", st->message[0] ? st->message : "routine failure"),
                    errdetail("routine %s (specific name %s) returned SQLSTATE %.5s", st->funcname,
                              st->specname, st->sqlstate)));
}

/* The statements that read xdqhost.row_warning() (the call-level interface
 * writes its call into the text), how many of their runs are in progress,
 * and the first warning of the row being computed. A cursor's rows are
 * computed ahead of their fetch (a block at a time, and all of them again
 * when a held cursor outlives its transaction), so only the row itself can
 * carry its warning to the client. */
#define ROW_WARNING_CALL "xdqhost.row_warning()"
static List* rowWarningStatements = NIL;
static int rowWarningRuns = 0;
static bool rowWarned = false;
static char rowWarning[6 + HOST_MESSAGE_SIZE];

static bool reads_row_warning(const QueryDesc* queryDesc) {
    return list_member_ptr(rowWarningStatements, queryDesc);
}

/* A warning once per call site, or the row's: the detail names the SQLSTATE
 * too, because the driver reports a warning that arrives while a cursor
 * fetches without it. */
static void warn_once(CallSite* site, const RoutineState* st) {
    WarningKey key;
    bool found;
    if (rowWarningRuns > 0) {
        if (!rowWarned) snprintf(rowWarning, sizeof rowWarning, "%.5s %s", st->sqlstate, st->message);
        rowWarned = true;
        return;
    }
    if (site->warned == NULL) {
        HASHCTL ctl;
        memset(&ctl, 0, sizeof ctl);
        ctl.keysize = sizeof(WarningKey);
        ctl.entrysize = sizeof(WarningKey);
        ctl.hcxt = site->owner;
        site->warned = hash_create("xdq routine warnings", 8, &ctl, HASH_ELEM | HASH_STRINGS | HASH_CONTEXT);
    }
    memset(&key, 0, sizeof key);
    memcpy(key.text, st->sqlstate, 5);
    strlcpy(key.text + 5, st->message, sizeof key.text - 5);
    hash_search(site->warned, &key, HASH_ENTER, &found);
    if (found) return;
    ereport(WARNING, (errcode(MAKE_SQLSTATE(st->sqlstate[0], st->sqlstate[1], st->sqlstate[2],
                                            st->sqlstate[3], st->sqlstate[4])),
                      errmsg("%s", st->message[0] ? st->message : "routine warning"),
                      errdetail("routine %s (specific name %s) returned SQLSTATE %.5s", st->funcname,
                                st->specname, st->sqlstate)));
}

/* "00000" goes on, "01..." warns, "02000" ends a table, anything else is an
 * error carrying the routine's SQLSTATE and message. */
static CallOutcome check_state(CallSite* site, CallFrame* f) {
    RoutineState st;
    const CallOutcome outcome = classify(f->sqlstate);
    if (outcome == STATE_OK || outcome == STATE_END) return outcome;
    keep_state(site, f, &st);
    if (outcome != STATE_WARNING) raise_state(&st);
    warn_once(site, &st);
    return STATE_OK;
}

static void unlist(CallSite* site) {
    if (!site->listed) return;
    dlist_delete(&site->pending);
    site->listed = false;
}

/* Makes the final call once; false when none is due. */
static bool make_final_call(CallSite* site) {
    unlist(site);
    if (!site->firstDone || site->finalDone || !site->finalReady) return false;
    site->finalDone = true;
    frame_call(site, &site->finalFrame, site->r.kind == 'T' ? HOST_CALL_TABLE_FINAL : HOST_CALL_SCALAR_FINAL);
    return true;
}

/* The last resort for a statement that failed: nothing may be raised here,
 * so the routine's SQLSTATE is not looked at. */
static void final_call_on_reset(void* arg) { make_final_call(arg); }

static bool within(MemoryContext context, MemoryContext ancestor) {
    for (; context != NULL; context = context->parent)
        if (context == ancestor) return true;
    return false;
}

/* The final calls of the call sites of one statement (its executor memory).
 * A warning is reported at once; the first error is kept in failed, to be
 * raised once every site has had its final call. */
static bool finish_statement(const QueryDesc* queryDesc, RoutineState* failed) {
    bool fails = false;
    dlist_mutable_iter it;
    const MemoryContext statement = queryDesc->estate ? queryDesc->estate->es_query_cxt : NULL;
    if (statement == NULL) return false;
    dlist_foreach_modify(it, &pendingFinals) {
        CallSite* site = dlist_container(CallSite, pending, it.cur);
        CallOutcome outcome;
        if (!within(site->owner, statement) || !make_final_call(site)) continue;
        outcome = classify(site->finalFrame.sqlstate);
        if (outcome == STATE_OK || outcome == STATE_END) continue;
        if (outcome == STATE_WARNING) {
            RoutineState st;
            keep_state(site, &site->finalFrame, &st);
            warn_once(site, &st);
        } else if (!fails) {
            keep_state(site, &site->finalFrame, failed);
            fails = true;
        }
    }
    return fails;
}

/* A started statement: the columns its table functions' rows need. */
static void xdq_executor_start(QueryDesc* queryDesc, int eflags) {
    if (previousExecutorStart)
        previousExecutorStart(queryDesc, eflags);
    else
        standard_ExecutorStart(queryDesc, eflags);
    xdq_columns_note(queryDesc);
    /* a statement that failed had no end: its address may come again */
    rowWarningStatements = list_delete_ptr(rowWarningStatements, queryDesc);
    if (queryDesc->sourceText != NULL && strstr(queryDesc->sourceText, ROW_WARNING_CALL) != NULL) {
        const MemoryContext old = MemoryContextSwitchTo(TopMemoryContext);
        rowWarningStatements = lappend(rowWarningStatements, queryDesc);
        MemoryContextSwitchTo(old);
    }
}

static void run_executor(QueryDesc* queryDesc, ScanDirection direction, uint64 count, bool once) {
    if (previousExecutorRun)
        previousExecutorRun(queryDesc, direction, count, once);
    else
        standard_ExecutorRun(queryDesc, direction, count, once);
}

/* A forward run that delivers fewer rows than asked (or all of them) has
 * reached the end of the statement's rows. */
static void xdq_executor_run(QueryDesc* queryDesc, ScanDirection direction, uint64 count, bool once) {
    RoutineState failed;
    if (!reads_row_warning(queryDesc)) {
        run_executor(queryDesc, direction, count, once);
    } else {
        /* what another statement's run left is no row of this one */
        if (rowWarningRuns++ == 0) rowWarned = false;
        PG_TRY();
        { run_executor(queryDesc, direction, count, once); }
        PG_FINALLY();
        { --rowWarningRuns; }
        PG_END_TRY();
    }
    if (ScanDirectionIsForward(direction) && queryDesc->estate != NULL &&
        (count == 0 || queryDesc->estate->es_processed < count) && finish_statement(queryDesc, &failed))
        raise_state(&failed);
}

/* A statement ended before its end: the final calls, then the executor's
 * own end, then the first error, unless the transaction is aborting (a
 * portal closed by ROLLBACK), where no error may be raised. */
static void xdq_executor_end(QueryDesc* queryDesc) {
    RoutineState failed;
    const bool fails = finish_statement(queryDesc, &failed);
    rowWarningStatements = list_delete_ptr(rowWarningStatements, queryDesc);
    if (previousExecutorEnd)
        previousExecutorEnd(queryDesc);
    else
        standard_ExecutorEnd(queryDesc);
    if (fails && IsTransactionState()) raise_state(&failed);
}

/* The hooks see only statements that start to run after the module is
 * loaded: the kit has every session load it at its start. */
void _PG_init(void);
void _PG_init(void) {
    xdq_partition_define();
    xdq_search_memory_define();
    previousExecutorStart = ExecutorStart_hook;
    ExecutorStart_hook = xdq_executor_start;
    previousExecutorRun = ExecutorRun_hook;
    ExecutorRun_hook = xdq_executor_run;
    previousExecutorEnd = ExecutorEnd_hook;
    ExecutorEnd_hook = xdq_executor_end;
}

/* A call after the final call: the statement runs again from its start. */
static void restart_if_final(CallSite* site) {
    if (!site->finalDone) return;
    site->firstDone = site->finalDone = false;
    if (site->pad) memset(site->pad->data, 0, (size_t)site->pad->length);
    dlist_push_tail(&pendingFinals, &site->pending);
    site->listed = true;
}

/* Cleared buffers for every argument and result of a routine, in mcxt, with
 * their null indicators at -1. */
static void** make_buffers(const Routine* r, MemoryContext mcxt, int16** inds) {
    const int n = r->nargs + r->nres;
    void** bufs = MemoryContextAllocZero(mcxt, sizeof(void*) * (n + 1));
    *inds = MemoryContextAlloc(mcxt, sizeof(int16) * (n + 1));
    for (int i = 0; i < n; ++i) {
        const Slot* s = i < r->nargs ? &r->args[i] : &r->res[i - r->nargs];
        bufs[i] = MemoryContextAllocExtended(mcxt, s->size + 1, MCXT_ALLOC_HUGE | MCXT_ALLOC_ZERO);
        (*inds)[i] = -1;
    }
    return bufs;
}

/* A frame over buffers of its own in the site's memory. */
static void site_frame(CallSite* site, CallFrame* f) {
    const MemoryContext mcxt = GetMemoryChunkContext(site);
    int16* inds;
    void** bufs = make_buffers(&site->r, mcxt, &inds);
    const MemoryContext old = MemoryContextSwitchTo(mcxt);
    frame_build(site, f, bufs, inds);
    MemoryContextSwitchTo(old);
}

static void prepare_final(CallSite* site) {
    const Routine* r = &site->r;
    site_frame(site, &site->finalFrame);
    for (int i = 0; i < r->nres; ++i)
        clear_result(&r->res[i], site->finalFrame.bufs[r->nargs + i], &site->finalFrame.inds[r->nargs + i]);
    site->finalReady = true;
}

/* The frame of the site's calls, made at its first call. */
static CallFrame* call_frame(CallSite* site) {
    if (!site->frameReady) {
        site_frame(site, &site->frame);
        site->frameReady = true;
    }
    return &site->frame;
}

static CallSite* call_site(FunctionCallInfo fcinfo, char kind) {
    CallSite* site = fcinfo->flinfo->fn_extra;
    MemoryContext mcxt = fcinfo->flinfo->fn_mcxt;
    if (site != NULL) return site;
    site = MemoryContextAllocZero(mcxt, sizeof(CallSite));
    describe_routine(fcinfo->flinfo->fn_oid, kind, &site->r, mcxt);
    if (site->r.scratchpad > 0) {
        site->pad = MemoryContextAllocZero(mcxt, offsetof(HostScratchpad, data) + (Size)site->r.scratchpad);
        site->pad->length = site->r.scratchpad;
    }
    if (kind == 'T') {
        site->used = MemoryContextAlloc(mcxt, sizeof(bool) * (site->r.nres + 1));
        if (!xdq_columns_of(fcinfo->flinfo->fn_expr, site->r.nres, site->used)) {
            pfree(site->used);
            site->used = NULL;
        }
    }
    fill_dbinfo(site);
    site->owner = mcxt;
    if (kind != 'P' && site->r.finalCall) {
        site->cb.func = final_call_on_reset;
        site->cb.arg = site;
        MemoryContextRegisterResetCallback(mcxt, &site->cb);
        dlist_push_tail(&pendingFinals, &site->pending);
        site->listed = true;
    }
    fcinfo->flinfo->fn_extra = site;
    return site;
}

/* The row of a table function: PostgreSQL records a table of one column as
 * a set of that column's type, which is a row of one attribute here. */
static TupleDesc result_row(FunctionCallInfo fcinfo, const Routine* r) {
    Oid type;
    TupleDesc desc;
    switch (get_call_result_type(fcinfo, &type, &desc)) {
        case TYPEFUNC_COMPOSITE:
            if (desc->natts == r->nres) return CreateTupleDescCopy(desc);
            break;
        case TYPEFUNC_SCALAR:
            if (r->nres != 1) break;
            desc = CreateTemplateTupleDesc(1);
            TupleDescInitEntry(desc, (AttrNumber)1, "column", type, -1, 0);
            return desc;
        default:
            break;
    }
    elog(ERROR, "routine %s: its result row does not match its declaration", r->funcname);
    return NULL;
}

static void put_arguments(FunctionCallInfo fcinfo, const Routine* r, void** bufs, int16* inds) {
    for (int i = 0; i < r->nargs; ++i)
        put_value(&r->args[i], i, r->funcname, i < PG_NARGS() ? PG_GETARG_DATUM(i) : (Datum)0,
                  i >= PG_NARGS() || PG_ARGISNULL(i), bufs[i], &inds[i]);
}

static void ensure_final_frame(CallSite* site) {
    if (site->r.finalCall && !site->finalReady) prepare_final(site);
}

PG_FUNCTION_INFO_V1(xdq_scalar_sql);

Datum xdq_scalar_sql(PG_FUNCTION_ARGS) {
    CallSite* site = call_site(fcinfo, 'S');
    const Routine* r = &site->r;
    CallFrame* f;
    bool isnull;
    Datum result;
    restart_if_final(site);
    f = call_frame(site);
    put_arguments(fcinfo, r, f->bufs, f->inds);
    clear_result(&r->res[0], f->bufs[r->nargs], &f->inds[r->nargs]);
    /* A scalar's result is not null unless the routine says so: some
     * routines have no indicator of their own. */
    f->inds[r->nargs] = 0;
    refresh_partition(site);
    ensure_final_frame(site);
    if (!site->firstDone) xdq_access_catch_up();
    frame_call(site, f, site->firstDone ? HOST_CALL_SCALAR_NORMAL : HOST_CALL_SCALAR_FIRST);
    site->firstDone = true;
    /* a cancel the routine saw ends the statement as the server's own */
    CHECK_FOR_INTERRUPTS();
    check_state(site, f);
    result = get_value(&r->res[0], 0, r->funcname, f->bufs[r->nargs], f->inds[r->nargs], &isnull);
    if (isnull) PG_RETURN_NULL();
    return result;
}

PG_FUNCTION_INFO_V1(xdq_table_sql);

Datum xdq_table_sql(PG_FUNCTION_ARGS) {
    ReturnSetInfo* rsinfo = (ReturnSetInfo*)fcinfo->resultinfo;
    CallSite* site;
    const Routine* r;
    CallFrame* f;
    void** bufs;
    int16* inds;
    TupleDesc desc;
    Tuplestorestate* store;
    MemoryContext old, rowcxt;
    Datum* values;
    bool* nulls;
    if (rsinfo == NULL || !IsA(rsinfo, ReturnSetInfo) || (rsinfo->allowedModes & SFRM_Materialize) == 0)
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                        errmsg("a host table function is called only in FROM")));
    site = call_site(fcinfo, 'T');
    r = &site->r;
    restart_if_final(site);
    old = MemoryContextSwitchTo(rsinfo->econtext->ecxt_per_query_memory);
    desc = result_row(fcinfo, r);
    store = tuplestore_begin_heap(true, false, work_mem);
    MemoryContextSwitchTo(old);
    rsinfo->returnMode = SFRM_Materialize;
    rsinfo->setResult = store;
    rsinfo->setDesc = desc;

    f = call_frame(site);
    bufs = f->bufs;
    inds = f->inds;
    put_arguments(fcinfo, r, bufs, inds);
    refresh_partition(site);
    ensure_final_frame(site);
    if (!site->firstDone) xdq_access_catch_up();
    if (r->finalCall && !site->firstDone) {
        frame_call(site, f, HOST_CALL_TABLE_FIRST);
        site->firstDone = true;
        check_state(site, f);
    }
    site->firstDone = true;
    frame_call(site, f, HOST_CALL_TABLE_OPEN);
    CHECK_FOR_INTERRUPTS();
    if (check_state(site, f) != STATE_END) {
        values = palloc(sizeof(Datum) * r->nres);
        nulls = palloc(sizeof(bool) * r->nres);
        rowcxt = AllocSetContextCreate(CurrentMemoryContext, "xdq table row", ALLOCSET_DEFAULT_SIZES);
        /* A column the statement does not read stays null. */
        for (int c = 0; c < r->nres; ++c) {
            values[c] = (Datum)0;
            nulls[c] = true;
        }
        for (;;) {
            for (int c = 0; c < r->nres; ++c)
                if (site->used == NULL || site->used[c])
                    clear_result(&r->res[c], bufs[r->nargs + c], &inds[r->nargs + c]);
            frame_call(site, f, HOST_CALL_TABLE_FETCH);
            if (check_state(site, f) == STATE_END) break;
            old = MemoryContextSwitchTo(rowcxt);
            for (int c = 0; c < r->nres; ++c)
                if (site->used == NULL || site->used[c])
                    values[c] = get_value(&r->res[c], c, r->funcname, bufs[r->nargs + c], inds[r->nargs + c],
                                          &nulls[c]);
            tuplestore_putvalues(store, desc, values, nulls);
            MemoryContextSwitchTo(old);
            MemoryContextReset(rowcxt);
            CHECK_FOR_INTERRUPTS();
        }
        MemoryContextDelete(rowcxt);
    }
    frame_call(site, f, HOST_CALL_TABLE_CLOSE);
    check_state(site, f);
    return (Datum)0;
}

PG_FUNCTION_INFO_V1(xdq_proc_general);

/* GENERAL procedures: the parameters (and with WITH NULLS an indicator
 * array), then the database information; a non-zero result is an SQL
 * code. OUT and INOUT parameters come back as the call's result row. */
Datum xdq_proc_general(PG_FUNCTION_ARGS) {
    CallSite* site = call_site(fcinfo, 'P');
    const Routine* r = &site->r;
    int16* inds;
    void** bufs = make_buffers(r, CurrentMemoryContext, &inds);
    void** ptrs = palloc(sizeof(void*) * (r->nptr + 1));
    void** values = palloc(sizeof(void*) * (r->nptr + 1));
    ffi_sarg rc = 0;
    int k = 0, nout = 0;
    TupleDesc desc;
    TypeFuncClass cls;
    for (int i = 0; i < r->nargs; ++i) {
        const Slot* s = &r->args[i];
        if (s->mode == 'o') {
            clear_result(s, bufs[i], &inds[i]);
        } else {
            put_value(s, i, r->funcname, i < PG_NARGS() ? PG_GETARG_DATUM(i) : (Datum)0,
                      i >= PG_NARGS() || PG_ARGISNULL(i), bufs[i], &inds[i]);
            if (s->mode == 'b' && s->form == VF_LOB && inds[i] < 0) ((HostLob*)bufs[i])->length = 0;
        }
        if (s->mode != 'i') ++nout;
        ptrs[k++] = bufs[i];
    }
    if (r->withNulls) ptrs[k++] = inds;
    refresh_partition(site);
    if (r->dbinfo) ptrs[k++] = &site->dbi;
    for (int i = 0; i < r->nptr; ++i) values[i] = &ptrs[i];
    ffi_call(&site->r.cif, site->r.entry, &rc, values);
    if ((int32)rc != 0)
        ereport(ERROR, (errcode(ERRCODE_EXTERNAL_ROUTINE_EXCEPTION),
                        errmsg("[sqlcode=%d] procedure %s (specific name %s) returned SQL code %d", (int32)rc,
                               r->funcname, r->specname, (int32)rc)));
    if (nout == 0) PG_RETURN_VOID();
    cls = get_call_result_type(fcinfo, NULL, &desc);
    {
        Datum* outs = palloc(sizeof(Datum) * nout);
        bool* nulls = palloc(sizeof(bool) * nout);
        int o = 0;
        for (int i = 0; i < r->nargs; ++i) {
            if (r->args[i].mode == 'i') continue;
            /* GENERAL procedures deliver every output; WITH NULLS says which */
            outs[o] = get_value(&r->args[i], i, r->funcname, bufs[i], r->withNulls ? inds[i] : 0, &nulls[o]);
            ++o;
        }
        if (cls == TYPEFUNC_COMPOSITE) {
            desc = BlessTupleDesc(desc);
            return HeapTupleGetDatum(heap_form_tuple(desc, outs, nulls));
        }
        if (nulls[0]) PG_RETURN_NULL();
        return outs[0];
    }
}

/* xdqhost.row_warning(): the first routine warning of the row just computed
 * ("SQLSTATE message"), null when none. */
PG_FUNCTION_INFO_V1(xdq_row_warning);
Datum xdq_row_warning(PG_FUNCTION_ARGS) {
    (void)fcinfo;
    if (!rowWarned) PG_RETURN_NULL();
    rowWarned = false;
    PG_RETURN_TEXT_P(cstring_to_text(rowWarning));
}
