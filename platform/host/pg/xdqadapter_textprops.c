/* xdqhost.text_props(name): the property string of a text index, for a
 * caller who may search it (xdqadapter_access.c; anyone else gets 42501
 * and the search functions' refusal, the product's message 143, or 314
 * where the table's row security applies to the caller; a caller who may
 * search an index of the catalog whose DROP INDEX did not end gets 313, as
 * from the search functions): an index of the product's catalog gives the
 * string its catalog row holds,
 * read again at each call site's first call; a registered one the string
 * made from its registration, which the search functions decode (numbers
 * big-endian):
 *
 *   0  1  version 1          3  4  the partition, 4 digits
 *   1  1  local flag 1       7  2  the number of partitions
 *   2  1  nickname flag 0    9  7  zero
 *                           16  4  the key length
 *   20 ... counted texts: work directory, index directory, instance path,
 *          instance name (16-bit length n including a NUL, n bytes)
 *
 * What it reads (the index's row of xdqhost.text_indexes, the instance row,
 * the number of partitions) is read once per server process through kept
 * plans and cached until those tables change: a statement trigger on each
 * (xdq_text_props_changed) registers a relation cache invalidation, which
 * PostgreSQL applies in this process at its next command and sends to every
 * other at commit. A call site also keeps its last answer, so a call per
 * row costs a comparison and a copy while the current user stays the same
 * (a plan can serve several: SET ROLE between calls, SECURITY DEFINER
 * functions). The partition is the session's (xdqhost.partition), read
 * at every call from the module's own copy of the setting. */
#include "postgres.h"

#include "catalog/namespace.h"
#include "catalog/pg_type.h"
#include "commands/trigger.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "utils/builtins.h"
#include "utils/guc.h"
#include "utils/inval.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"

#include "xdqadapter_access.h"
#include "xdqadapter_cache.h"
#include "xdqadapter_partition.h"

#define PROPS_NAME_MAX 64 /* longer names are never registered */

/* The search functions' SQLSTATE of the product's error 313, an index
 * whose drop did not end (38600 and the error's number). */
#define XDQ_UNFINISHED_DROP_STATE MAKE_SQLSTATE('3', '8', '9', '1', '3')

/* One registered index as its row says. */
typedef struct IndexRow {
    char name[PROPS_NAME_MAX];
    int32 keyLength;
    char* workDir;
    char* indexDir;
} IndexRow;

static Oid watched[3]; /* text_indexes, instance, nodes */

static bool props_watch(Oid relid) {
    return relid == watched[0] || relid == watched[1] || relid == watched[2];
}

/* What the process knows: the registered indexes read, and beside them, in
 * the cache's memory, the instance and its number of partitions. */
static XdqCache indexRows = {XDQ_CACHE_OF("xdq text props", char[PROPS_NAME_MAX], IndexRow, HASH_STRINGS),
                             .relations = true, .watches = props_watch};
static bool instanceKnown = false;
static char* instancePath = NULL;
static char* instanceName = NULL;
static int64 partitionCount = 0;
static SPIPlanPtr indexPlan = NULL;
static SPIPlanPtr instancePlan = NULL;

/* A call site's last answer, for the user it was given to. */
typedef struct LastAnswer {
    uint64 made; /* the cache's table it was given from */
    Oid user;
    int32 partition;
    char name[PROPS_NAME_MAX];
    bytea* props;
} LastAnswer;

/* Readies the cache; a table made anew knows nothing of the instance, and
 * the tables it watches are looked up again. */
static void ready_cache(void) {
    if (xdq_cache_ready(&indexRows)) {
        const Oid ns = get_namespace_oid("xdqhost", false);
        instanceKnown = false;
        instancePath = instanceName = NULL;
        watched[0] = get_relname_relid("text_indexes", ns);
        watched[1] = get_relname_relid("instance", ns);
        watched[2] = get_relname_relid("nodes", ns);
    }
}

static SPIPlanPtr kept_plan(SPIPlanPtr* plan, const char* text, int nargs, Oid* types) {
    if (*plan == NULL) {
        SPIPlanPtr p = SPI_prepare(text, nargs, types);
        if (p == NULL)
            elog(ERROR, "xdqhost.text_props: cannot prepare its query: %s",
                 SPI_result_code_string(SPI_result));
        if (SPI_keepplan(p) != 0) elog(ERROR, "xdqhost.text_props: cannot keep its query");
        *plan = p;
    }
    return *plan;
}

static char* kept_text(HeapTuple row, TupleDesc d, int column) {
    char* v = SPI_getvalue(row, d, column);
    return MemoryContextStrdup(indexRows.memory, v != NULL ? v : "");
}

/* The index's row (a name shorter than PROPS_NAME_MAX) and the instance,
 * read into the cache; false when the index is not registered. */
static bool read_rows(const char* name, IndexRow** out) {
    Oid textType[1] = {TEXTOID};
    Datum args[1];
    bool registered;
    if (SPI_connect() != SPI_OK_CONNECT) elog(ERROR, "SPI_connect failed");
    args[0] = CStringGetTextDatum(name);
    if (SPI_execute_plan(kept_plan(&indexPlan,
                                   "SELECT t.key_length, t.work_dir, t.index_dir FROM xdqhost.text_indexes t "
                                   "WHERE t.name::pg_catalog.text OPERATOR(pg_catalog.=) $1",
                                   1, textType),
                         args, NULL, true, 1) != SPI_OK_SELECT)
        elog(ERROR, "xdqhost.text_props: reading the registry failed");
    registered = SPI_processed == 1;
    if (registered) {
        bool found, isnull;
        HeapTuple row = SPI_tuptable->vals[0];
        TupleDesc d = SPI_tuptable->tupdesc;
        IndexRow* e = xdq_cache_enter(&indexRows, name, &found);
        e->keyLength = DatumGetInt32(SPI_getbinval(row, d, 1, &isnull));
        e->workDir = kept_text(row, d, 2);
        e->indexDir = kept_text(row, d, 3);
        *out = e;
    }
    if (registered && !instanceKnown) {
        if (SPI_execute_plan(
                kept_plan(&instancePlan,
                          "SELECT i.path, i.name, (SELECT pg_catalog.count(*) FROM xdqhost.nodes) "
                          "FROM xdqhost.instance i",
                          0, NULL),
                NULL, NULL, true, 1) != SPI_OK_SELECT)
            elog(ERROR, "xdqhost.text_props: reading the instance failed");
        if (SPI_processed == 1) {
            bool isnull;
            HeapTuple row = SPI_tuptable->vals[0];
            TupleDesc d = SPI_tuptable->tupdesc;
            instancePath = kept_text(row, d, 1);
            instanceName = kept_text(row, d, 2);
            partitionCount = DatumGetInt64(SPI_getbinval(row, d, 3, &isnull));
            instanceKnown = true;
        }
    }
    SPI_finish();
    return registered;
}

static void append_be(StringInfo s, uint32 v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) appendStringInfoChar(s, (char)((v >> (8 * i)) & 0xFF));
}

static void append_counted(StringInfo s, const char* text) {
    const size_t n = strlen(text) + 1;
    if (n > PG_INT16_MAX)
        ereport(ERROR, (errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE), errmsg("smallint out of range")));
    append_be(s, (uint32)n, 2);
    appendBinaryStringInfo(s, text, (int)n);
}

static bytea* build_props(const IndexRow* row, int32 partition, MemoryContext mcxt) {
    StringInfoData s;
    char digits[16];
    bytea* out;
    if (partitionCount > PG_INT16_MAX)
        ereport(ERROR, (errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE), errmsg("smallint out of range")));
    initStringInfo(&s);
    appendBinaryStringInfo(&s, "\x01\x01\x00", 3);
    snprintf(digits, sizeof digits, "%04d", partition < 0 ? 0 : partition);
    appendBinaryStringInfo(&s, digits, 4); /* as lpad, which cuts longer numbers */
    append_be(&s, (uint32)partitionCount, 2);
    appendBinaryStringInfo(&s, "\0\0\0\0\0\0\0", 7);
    append_be(&s, (uint32)row->keyLength, 4);
    append_counted(&s, row->workDir);
    append_counted(&s, row->indexDir);
    append_counted(&s, instancePath);
    append_counted(&s, instanceName);
    out = MemoryContextAlloc(mcxt, VARHDRSZ + s.len);
    SET_VARSIZE(out, VARHDRSZ + s.len);
    memcpy(VARDATA(out), s.data, s.len);
    pfree(s.data);
    return out;
}

static bytea* copy_bytea_in(const bytea* b, MemoryContext mcxt) {
    bytea* out = MemoryContextAlloc(mcxt, VARSIZE(b));
    memcpy(out, b, VARSIZE(b));
    return out;
}

static bytea* copy_bytea(const bytea* b) { return copy_bytea_in(b, CurrentMemoryContext); }

/* A name as an error shows it: cut to a few characters, since a caller
 * may pass any text. */
static const char* shown(const char* name) {
    const int n = (int)strlen(name);
    if (n < PROPS_NAME_MAX) return name;
    return psprintf("%.*s...", pg_mbcliplen(name, n, PROPS_NAME_MAX - 1), name);
}

/* Who may ask: the search functions' own answer, refused with their
 * refusal (the texts of the product's messages 143 and 314, as the routine
 * adapter reports a routine's error), and, for a caller who may search an
 * index of the catalog whose row carries the drop mark, their 313. An index
 * of the catalog gives its property string as its row holds it now. */
static const XdqAccess* checked_access(const char* name) {
    const XdqAccess* a = xdq_text_index_access(name, false);
    if (a->verdict != HOST_ACCESS_REFUSED && a->verdict != HOST_ACCESS_ROW_SECURITY && a->source == 'C')
        a = xdq_text_index_access(name, true);
    if (a->verdict == HOST_ACCESS_ROW_SECURITY)
        ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                        errmsg("[sqlcode=-443] TVX0314E The table of the text index has row security that "
                               "applies to the user \"%s\"; the text index cannot be searched.",
                               a->user)));
    if (a->verdict == HOST_ACCESS_DROP_BEGUN)
        ereport(ERROR, (errcode(XDQ_UNFINISHED_DROP_STATE),
                        errmsg("[sqlcode=-443] TVX0313E The text index with the identifier \"%s\" was not "
                               "dropped completely. Run DROP INDEX again to remove it.",
                               shown(name))));
    if (a->verdict != HOST_ACCESS_BOUND && a->verdict != HOST_ACCESS_ANY)
        ereport(ERROR,
                (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                 errmsg("[sqlcode=-443] TVX0143E The user \"%s\" does not hold the authority needed for this "
                        "command.",
                        a->user)));
    if (a->source == 'C' && a->props == NULL)
        ereport(ERROR, (errcode(ERRCODE_OBJECT_NOT_IN_PREREQUISITE_STATE),
                        errmsg("the catalog row of text index %s holds no property string", shown(name))));
    return a;
}

/* The call site's answer, kept for its next call. */
static Datum keep_answer(LastAnswer* last, const char* name, int32 partition) {
    last->user = GetUserId();
    last->partition = partition;
    last->made = indexRows.made;
    strlcpy(last->name, name, sizeof last->name);
    PG_RETURN_BYTEA_P(copy_bytea(last->props));
}

PG_FUNCTION_INFO_V1(xdq_text_props);

/* Whether the call's name is the last answer's, without a copy of it. */
static bool same_name(const LastAnswer* last, const text* name) {
    const size_t n = VARSIZE_ANY_EXHDR(name);
    return n < PROPS_NAME_MAX && last->name[n] == '\0' && memcmp(last->name, VARDATA_ANY(name), n) == 0;
}

Datum xdq_text_props(PG_FUNCTION_ARGS) {
    const text* given = PG_GETARG_TEXT_PP(0);
    const int32 partition = xdq_session_partition(true);
    LastAnswer* last = fcinfo->flinfo->fn_extra;
    IndexRow* row = NULL;
    const XdqAccess* access;
    char* name;
    /* Changes committed since this command began are applied first. */
    xdq_access_catch_up();
    if (last != NULL && xdq_cache_fresh(&indexRows) && last->made == indexRows.made &&
        last->user == GetUserId() && last->partition == partition && same_name(last, given))
        PG_RETURN_BYTEA_P(copy_bytea(last->props));
    name = text_to_cstring(given);

    access = checked_access(name);
    if (last == NULL) {
        last = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(LastAnswer));
        fcinfo->flinfo->fn_extra = last;
    } else if (last->props != NULL) {
        pfree(last->props);
        last->props = NULL;
    }
    ready_cache();
    if (access->source == 'C') {
        last->props = copy_bytea_in(access->props, fcinfo->flinfo->fn_mcxt);
        return keep_answer(last, name, partition);
    }
    if (strlen(name) >= PROPS_NAME_MAX ||
        ((row = xdq_cache_find(&indexRows, name)) == NULL && !read_rows(name, &row)))
        ereport(ERROR,
                (errcode(ERRCODE_UNDEFINED_OBJECT), errmsg("text index %s is not registered", shown(name))));
    if (!instanceKnown)
        ereport(ERROR, (errcode(ERRCODE_OBJECT_NOT_IN_PREREQUISITE_STATE),
                        errmsg("the database belongs to no instance")));

    last->props = build_props(row, partition, fcinfo->flinfo->fn_mcxt);
    return keep_answer(last, name, partition);
}

PG_FUNCTION_INFO_V1(xdq_text_props_changed);

/* Whether the trigger's table is one whose rows the properties or the
 * answers of who may search rest on. */
static bool watched_table(Relation r) {
    static const char* const registries[] = {"text_indexes", "instance", "nodes", "dbauth"};
    const char* ns = get_namespace_name(RelationGetNamespace(r));
    const char* name = RelationGetRelationName(r);
    if (ns != NULL && strcmp(ns, "xdqext") == 0) return strcmp(name, "ttextcolumns") == 0;
    if (ns == NULL || strcmp(ns, "xdqhost") != 0) return false;
    for (size_t i = 0; i < lengthof(registries); ++i)
        if (strcmp(name, registries[i]) == 0) return true;
    return false;
}

/* The statement trigger on the tables the properties come from, and on
 * those tables alone. */
Datum xdq_text_props_changed(PG_FUNCTION_ARGS) {
    TriggerData* trigger;
    if (!CALLED_AS_TRIGGER(fcinfo)) elog(ERROR, "xdqhost.text_props_changed is called as a trigger only");
    trigger = (TriggerData*)fcinfo->context;
    if (!watched_table(trigger->tg_relation))
        ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                        errmsg("xdqhost.text_props_changed runs for the text index registries only")));
    CacheInvalidateRelcacheByRelid(RelationGetRelid(trigger->tg_relation));
    return PointerGetDatum(NULL);
}
