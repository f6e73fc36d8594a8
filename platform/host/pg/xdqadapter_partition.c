/* The partition of a row (NODENUMBER, DBPARTITIONNUM): the recorded
 * distribution key of the row's table (PARTITIONING KEY, else the primary
 * key, else the first column) hashed over the partition list xdqhost.nodes,
 * so that rows written by triggers lie on the partition of the row that fed
 * them.
 *
 * The hash is the host's one rule (host_keyhash.h): FNV-1a over the key
 * values packed as SYSTARQ.PACK_TEXT_KEY packs them, so the search
 * functions find a row's partition from its text key. */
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

#include "host_keyhash.h"
#include "xdqadapter_pack.h"
#include "xdqadapter_partition.h"

/* The setting's text, raised to a new generation by every assignment, and
 * its numbers as last read. */
static char* partitionText = NULL;
/* Starts ahead of the two read generations, so the first read of either kind parses the text even
   if nothing was assigned before. */
static uint64 partitionGeneration = 1;
/* Each way of reading keeps its own number and generation. With one shared pair, a lenient read of
   "12abc" as 12 would let a later strict read return 12 instead of raising. */
static uint64 lenientGeneration = 0, strictGeneration = 0;
static int32 lenientValue = 0, strictValue = 0;

static void partition_assigned(const char* newval, void* extra) {
    (void)newval;
    (void)extra;
    /* PostgreSQL runs this hook before it stores the new text in the variable, so the text cannot
       be parsed from partitionText here; the next read does it. */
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
            /* Reached only once int4in has returned. Text it refuses leaves the generation behind,
               so every strict read raises again until a new assignment. */
            strictGeneration = partitionGeneration;
        }
        return strictValue;
    }
    if (lenientGeneration != partitionGeneration) {
        /* strtol takes the leading digits and ignores the rest: "12abc" reads as 12, "abc" as 0. */
        lenientValue = p == NULL || *p == '\0' ? 0 : (int32)strtol(p, NULL, 10);
        lenientGeneration = partitionGeneration;
    }
    return lenientValue;
}

/* What a call site keeps between rows. The arrays keys, types and outputs run in parallel in key
   order, which matters because the hash depends on the order of its values. */
typedef struct PartitionState {
    Oid rowType;
    int nkeys;
    AttrNumber* keys;
    Oid* types; /* base types */
    Oid* outputs;
    int nnodes;
    int32* nodes;
    StringInfoData piece; /* one value's piece, reused row by row */
} PartitionState;

static void load_state(PartitionState* st, Oid rowType, int32 typmod, MemoryContext mcxt) {
    /* Only a table's row type (or that of another relation) has a relid; an anonymous record ends
       in the error below. */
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
    st->types = MemoryContextAlloc(mcxt, sizeof(Oid) * (desc->natts + 1));
    st->outputs = MemoryContextAlloc(mcxt, sizeof(Oid) * (desc->natts + 1));

    if (SPI_connect() != SPI_OK_CONNECT) elog(ERROR, "SPI_connect failed");
    values[0] = DirectFunctionCall1(namein, CStringGetDatum(schema));
    values[1] = DirectFunctionCall1(namein, CStringGetDatum(relname));
    relval[0] = ObjectIdGetDatum(relid);
    ret = SPI_execute_with_args(
        "SELECT k.name::pg_catalog.text FROM xdqhost.tables t, pg_catalog.unnest(t.partkey) WITH ORDINALITY "
        "k(name, ord) WHERE t.relschema OPERATOR(pg_catalog.=) $1 AND t.relname OPERATOR(pg_catalog.=) $2 "
        "ORDER BY k.ord",
        2, argtypes, values, NULL, true, 0);
    /* No rows come back when the table has no entry and also when its partkey is empty or null;
       both fall back to the primary key. */
    if (ret == SPI_OK_SELECT && SPI_processed == 0)
        ret = SPI_execute_with_args(
            "SELECT a.attname::pg_catalog.text FROM pg_catalog.pg_index i, pg_catalog.unnest(i.indkey) WITH "
            "ORDINALITY k(attnum, ord), pg_catalog.pg_attribute a WHERE i.indrelid OPERATOR(pg_catalog.=) $1 "
            "AND i.indisprimary AND a.attrelid OPERATOR(pg_catalog.=) i.indrelid AND a.attnum "
            "OPERATOR(pg_catalog.=) k.attnum ORDER BY k.ord",
            1, relarg, relval, NULL, true, 0);
    if (ret != SPI_OK_SELECT) elog(ERROR, "reading the distribution key of %s.%s failed", schema, relname);
    /* Names become attribute numbers, which still count dropped columns: with the first column
       dropped, the second keeps number 2. A name that matches no live column is passed over. */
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
        bool varlena;
        /* A domain is packed as its base type, so the same value hashes alike in both. Attribute
           numbers start at 1, the descriptor at 0. */
        st->types[k] = getBaseType(TupleDescAttr(desc, st->keys[k] - 1)->atttypid);
        getTypeOutputInfo(st->types[k], &st->outputs[k], &varlena);
    }
    ReleaseTupleDesc(desc);

    /* The order gives each hash slot its partition; another order would send the same keys
       elsewhere. */
    ret = SPI_execute("SELECT nodenum FROM xdqhost.nodes ORDER BY nodenum", true, 0);
    if (ret != SPI_OK_SELECT || SPI_processed == 0) elog(ERROR, "the partition list xdqhost.nodes is empty");
    st->nnodes = (int)SPI_processed;
    /* Copied into mcxt because SPI_finish frees the query's result. */
    st->nodes = MemoryContextAlloc(mcxt, sizeof(int32) * st->nnodes);
    for (int i = 0; i < st->nnodes; ++i) {
        bool isnull;
        st->nodes[i] = DatumGetInt32(SPI_getbinval(SPI_tuptable->vals[i], SPI_tuptable->tupdesc, 1, &isnull));
    }
    SPI_finish();
    {
        /* The buffer must outlive this call, and a StringInfo keeps growing in the context it was
           created in. */
        MemoryContext previous = MemoryContextSwitchTo(mcxt);
        initStringInfo(&st->piece);
        MemoryContextSwitchTo(previous);
    }
}

PG_FUNCTION_INFO_V1(xdq_row_partition);

Datum xdq_row_partition(PG_FUNCTION_ARGS) {
    HeapTupleHeader row;
    HeapTupleData tuple;
    PartitionState* st = fcinfo->flinfo->fn_extra;
    Oid rowType;
    TupleDesc desc;
    uint32 h = HOST_KEYHASH_BASIS;
    if (PG_ARGISNULL(0)) PG_RETURN_NULL();
    row = PG_GETARG_HEAPTUPLEHEADER(0);
    rowType = HeapTupleHeaderGetTypeId(row);
    /* The key and partition list are read once per call site and reread only when a row of another
       type arrives. */
    if (st == NULL || st->rowType != rowType) {
        st = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(PartitionState));
        load_state(st, rowType, HeapTupleHeaderGetTypMod(row), fcinfo->flinfo->fn_mcxt);
        /* Set only after load_state succeeds, so an error leaves no half-filled state behind. */
        fcinfo->flinfo->fn_extra = st;
    }
    if (st->nnodes == 1) PG_RETURN_INT32(st->nodes[0]);
    desc = lookup_rowtype_tupdesc(rowType, HeapTupleHeaderGetTypMod(row));
    /* heap_getattr needs a HeapTuple, so the row's header is wrapped on the stack without copying
       the row. */
    tuple.t_len = HeapTupleHeaderGetDatumLength(row);
    ItemPointerSetInvalid(&tuple.t_self);
    tuple.t_tableOid = InvalidOid;
    tuple.t_data = row;
    for (int k = 0; k < st->nkeys; ++k) {
        bool isnull;
        const Datum v = heap_getattr(&tuple, st->keys[k], desc, &isnull);
        if (isnull) {
            /* A null adds one marker byte, so it still takes its turn in the hash. */
            const unsigned char marker = HOST_KEYHASH_NULL;
            h = hostKeyHashStep(h, &marker, 1);
        } else {
            /* Without the reset, the key ('A', 'B') would hash the piece of A, then those of A and
               B together. */
            resetStringInfo(&st->piece);
            xdq_pack_row_value(&st->piece, st->types[k], st->outputs[k], v);
            h = hostKeyHashStep(h, (const unsigned char*)st->piece.data, (size_t)st->piece.len);
        }
    }
    ReleaseTupleDesc(desc);
    /* The slot is an index, not a partition number: with nodes 0, 2 and 5, slot 1 gives 2. */
    PG_RETURN_INT32(st->nodes[hostKeyHashSlot(h, (uint32)st->nnodes)]);
}
