/* The partition of a row (NODENUMBER, DBPARTITIONNUM): the recorded
 * distribution key of the row's table (PARTITIONING KEY, else the primary
 * key, else the first column) hashed over the partition list xdqhost.nodes,
 * so that rows written by triggers lie on the partition of the row that fed
 * them.
 *
 * The hash is fixed: 32-bit FNV-1a over each key value's text form (CHAR
 * values without their trailing blanks), each followed by a zero byte, a null
 * value as the byte 0xFF. The row lies on the partition at index hash mod
 * the number of partitions, in ascending order of their numbers. */
#include "postgres.h"

#include "access/htup_details.h"
#include "catalog/pg_type.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "funcapi.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/guc.h"
#include "utils/lsyscache.h"
#include "utils/typcache.h"

#include "xdqadapter_partition.h"

/* The setting's text, raised to a new generation by every assignment, and
 * its numbers as last read. */
static char* partitionText = NULL;
static uint64 partitionGeneration = 1;
static uint64 lenientGeneration = 0, strictGeneration = 0;
static int32 lenientValue = 0, strictValue = 0;

static void partition_assigned(const char* newval, void* extra) {
    (void)newval;
    (void)extra;
    ++partitionGeneration;
}

void xdq_partition_define(void) {
    DefineCustomStringVariable("xdqhost.partition", "The partition of the session (CURRENT NODE).", NULL,
                               &partitionText, "", PGC_USERSET, GUC_NOT_IN_SAMPLE, NULL, partition_assigned,
                               NULL);
}

int32 xdq_session_partition(bool strict) {
    const char* p = partitionText;
    if (strict) {
        if (strictGeneration != partitionGeneration) {
            strictValue =
                p == NULL || *p == '\0' ? 0 : DatumGetInt32(DirectFunctionCall1(int4in, CStringGetDatum(p)));
            strictGeneration = partitionGeneration;
        }
        return strictValue;
    }
    if (lenientGeneration != partitionGeneration) {
        lenientValue = p == NULL || *p == '\0' ? 0 : (int32)strtol(p, NULL, 10);
        lenientGeneration = partitionGeneration;
    }
    return lenientValue;
}

typedef struct PartitionState {
    Oid rowType;
    int nkeys;
    AttrNumber* keys;
    Oid* outputs;
    bool* blankPadded;
    int nnodes;
    int32* nodes;
} PartitionState;

static void load_state(PartitionState* st, Oid rowType, int32 typmod, MemoryContext mcxt) {
    const Oid relid = get_typ_typrelid(rowType);
    char* schema;
    char* relname;
    Oid argtypes[2] = {NAMEOID, NAMEOID};
    Datum values[2];
    Oid relarg[1] = {OIDOID};
    Datum relval[1];
    TupleDesc desc;
    int ret;
    if (!OidIsValid(relid))
        ereport(ERROR, (errcode(ERRCODE_DATATYPE_MISMATCH),
                        errmsg("the partition of a row is known for a row of a table only")));
    schema = get_namespace_name(get_rel_namespace(relid));
    relname = get_rel_name(relid);
    desc = lookup_rowtype_tupdesc(rowType, typmod);
    st->rowType = rowType;
    st->nkeys = 0;
    st->keys = MemoryContextAlloc(mcxt, sizeof(AttrNumber) * (desc->natts + 1));
    st->outputs = MemoryContextAlloc(mcxt, sizeof(Oid) * (desc->natts + 1));
    st->blankPadded = MemoryContextAlloc(mcxt, sizeof(bool) * (desc->natts + 1));

    if (SPI_connect() != SPI_OK_CONNECT) elog(ERROR, "SPI_connect failed");
    values[0] = DirectFunctionCall1(namein, CStringGetDatum(schema));
    values[1] = DirectFunctionCall1(namein, CStringGetDatum(relname));
    relval[0] = ObjectIdGetDatum(relid);
    ret = SPI_execute_with_args(
        "SELECT k.name::text FROM xdqhost.tables t, unnest(t.partkey) WITH ORDINALITY "
        "k(name, ord) WHERE t.relschema = $1 AND t.relname = $2 ORDER BY k.ord",
        2, argtypes, values, NULL, true, 0);
    if (ret == SPI_OK_SELECT && SPI_processed == 0)
        ret = SPI_execute_with_args(
            "SELECT a.attname::text FROM pg_catalog.pg_index i, unnest(i.indkey) WITH ORDINALITY k(attnum, "
            "ord), "
            "pg_catalog.pg_attribute a WHERE i.indrelid = $1 AND i.indisprimary AND a.attrelid = i.indrelid "
            "AND "
            "a.attnum = k.attnum ORDER BY k.ord",
            1, relarg, relval, NULL, true, 0);
    if (ret != SPI_OK_SELECT) elog(ERROR, "reading the distribution key of %s.%s failed", schema, relname);
    for (uint64 i = 0; i < SPI_processed; ++i) {
        const char* col = SPI_getvalue(SPI_tuptable->vals[i], SPI_tuptable->tupdesc, 1);
        for (int a = 0; a < desc->natts; ++a) {
            Form_pg_attribute att = TupleDescAttr(desc, a);
            if (!att->attisdropped && strcmp(NameStr(att->attname), col) == 0) {
                st->keys[st->nkeys++] = (AttrNumber)(a + 1);
                break;
            }
        }
    }
    if (st->nkeys == 0)
        for (int a = 0; a < desc->natts; ++a)
            if (!TupleDescAttr(desc, a)->attisdropped) {
                st->keys[st->nkeys++] = (AttrNumber)(a + 1);
                break;
            }
    for (int k = 0; k < st->nkeys; ++k) {
        const Oid type = getBaseType(TupleDescAttr(desc, st->keys[k] - 1)->atttypid);
        bool varlena;
        getTypeOutputInfo(type, &st->outputs[k], &varlena);
        st->blankPadded[k] = type == BPCHAROID;
    }
    ReleaseTupleDesc(desc);

    ret = SPI_execute("SELECT nodenum FROM xdqhost.nodes ORDER BY nodenum", true, 0);
    if (ret != SPI_OK_SELECT || SPI_processed == 0) elog(ERROR, "the partition list xdqhost.nodes is empty");
    st->nnodes = (int)SPI_processed;
    st->nodes = MemoryContextAlloc(mcxt, sizeof(int32) * st->nnodes);
    for (int i = 0; i < st->nnodes; ++i) {
        bool isnull;
        st->nodes[i] = DatumGetInt32(SPI_getbinval(SPI_tuptable->vals[i], SPI_tuptable->tupdesc, 1, &isnull));
    }
    SPI_finish();
}

static uint32 fnv1a(uint32 h, const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

PG_FUNCTION_INFO_V1(xdq_row_partition);

Datum xdq_row_partition(PG_FUNCTION_ARGS) {
    HeapTupleHeader row;
    HeapTupleData tuple;
    PartitionState* st = fcinfo->flinfo->fn_extra;
    Oid rowType;
    TupleDesc desc;
    uint32 h = 2166136261u;
    if (PG_ARGISNULL(0)) PG_RETURN_NULL();
    row = PG_GETARG_HEAPTUPLEHEADER(0);
    rowType = HeapTupleHeaderGetTypeId(row);
    if (st == NULL || st->rowType != rowType) {
        st = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(PartitionState));
        load_state(st, rowType, HeapTupleHeaderGetTypMod(row), fcinfo->flinfo->fn_mcxt);
        fcinfo->flinfo->fn_extra = st;
    }
    if (st->nnodes == 1) PG_RETURN_INT32(st->nodes[0]);
    desc = lookup_rowtype_tupdesc(rowType, HeapTupleHeaderGetTypMod(row));
    tuple.t_len = HeapTupleHeaderGetDatumLength(row);
    ItemPointerSetInvalid(&tuple.t_self);
    tuple.t_tableOid = InvalidOid;
    tuple.t_data = row;
    for (int k = 0; k < st->nkeys; ++k) {
        bool isnull;
        const Datum v = heap_getattr(&tuple, st->keys[k], desc, &isnull);
        if (isnull) {
            const unsigned char marker = 0xFF;
            h = fnv1a(h, &marker, 1);
        } else {
            char* text = OidOutputFunctionCall(st->outputs[k], v);
            size_t n = strlen(text);
            const unsigned char zero = 0;
            if (st->blankPadded[k])
                while (n > 0 && text[n - 1] == ' ') --n;
            h = fnv1a(h, (const unsigned char*)text, n);
            h = fnv1a(h, &zero, 1);
            pfree(text);
        }
    }
    ReleaseTupleDesc(desc);
    PG_RETURN_INT32(st->nodes[h % (uint32)st->nnodes]);
}
