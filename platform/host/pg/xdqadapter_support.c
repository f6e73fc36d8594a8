/* The planner's row estimate of a table function whose routine has an
 * optimizer cost function (xdqhost.routine_costs, the host's index
 * extension): PostgreSQL asks the function's support function
 * (xdqhost.routine_rows) for the rows of a call, and the adapter asks the
 * cost function as the host's optimizer does, with the cost-function record
 * of host_routine.h in its four calls (first, plan, plan end, final); the
 * plan call's cardinality becomes the estimate.
 *
 * The record's index name, properties and search argument are the call's
 * arguments at the positions the binding names, once the planner has
 * folded what it can for an estimate (a stable property function
 * included). An argument that does not fold to a value, a cost function
 * that declines or fails, and a routine without a binding leave the
 * declared estimate (CARDINALITY). The bindings are read once per process
 * and read again after pg_proc changes, as the routines' descriptions are.
 * The cost function never calls PostgreSQL. */
#include "postgres.h"

#include <ctype.h>
#include <dlfcn.h>

#include "catalog/pg_type.h"
#include "commands/dbcommands.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "miscadmin.h"
#include "nodes/primnodes.h"
#include "nodes/supportnodes.h"
#include "optimizer/optimizer.h"
#include "utils/builtins.h"
#include "utils/syscache.h"

#include "host_routine.h"
#include "xdqadapter_access.h"
#include "xdqadapter_cache.h"
#include "xdqadapter_routine.h"

typedef int32_t (*CostFunction)(HostCostRecord*);

/* A routine's binding: none (entry null) or its cost function and the
 * 1-based positions of the three arguments it reads. */
typedef struct CostBinding {
    Oid fn;
    CostFunction entry;
    int nameArg, propsArg, argumentArg;
} CostBinding;

static XdqCache bindings = {XDQ_CACHE_OF("xdq cost bindings", Oid, CostBinding, HASH_BLOBS),
                            XDQ_CACHE_CATALOGS(PROCOID)};

static const CostBinding* binding_of(Oid fn) {
    CostBinding* b;
    bool found;
    Oid argtypes[1] = {OIDOID};
    Datum values[1];
    int ret;
    xdq_cache_ready(&bindings);
    b = xdq_cache_find(&bindings, &fn);
    if (b != NULL) return b;

    if (SPI_connect() != SPI_OK_CONNECT) elog(ERROR, "SPI_connect failed");
    values[0] = ObjectIdGetDatum(fn);
    ret = SPI_execute_with_args(
        "SELECT c.library::pg_catalog.text, c.entry::pg_catalog.text, c.name_arg, c.props_arg, "
        "c.argument_arg "
        "FROM xdqhost.routine_costs c WHERE c.routine OPERATOR(pg_catalog.=) $1",
        1, argtypes, values, NULL, true, 1);
    if (ret != SPI_OK_SELECT) {
        SPI_finish();
        elog(ERROR, "reading the cost function of function %u failed", fn);
    }
    b = xdq_cache_enter(&bindings, &fn, &found);
    b->entry = NULL;
    if (SPI_processed == 1) {
        TupleDesc d = SPI_tuptable->tupdesc;
        HeapTuple row = SPI_tuptable->vals[0];
        bool isnull;
        const char* library = SPI_getvalue(row, d, 1);
        const char* entry = SPI_getvalue(row, d, 2);
        XdqLibraryFailure why;
        char detail[MAXPGPATH + 256];
        void* handle = NULL;
        b->nameArg = DatumGetInt16(SPI_getbinval(row, d, 3, &isnull));
        b->propsArg = DatumGetInt16(SPI_getbinval(row, d, 4, &isnull));
        b->argumentArg = DatumGetInt16(SPI_getbinval(row, d, 5, &isnull));
        /* Without its library the estimate is the declared one. */
        if (library != NULL && entry != NULL) handle = xdq_find_library(library, &why, detail, sizeof detail);
        if (handle != NULL) b->entry = (CostFunction)dlsym(handle, entry);
    }
    SPI_finish();
    return b;
}

/* The argument at a 1-based position as the planner estimates it, when
 * that is a value. */
static Const* estimated(PlannerInfo* root, List* args, int position) {
    Node* node;
    if (position < 1 || position > list_length(args)) return NULL;
    node = estimate_expression_value(root, (Node*)list_nth(args, position - 1));
    if (!IsA(node, Const) || ((Const*)node)->constisnull) return NULL;
    return (Const*)node;
}

static const char* bytes_of(Const* c, int32* length) {
    *length = (int32)VARSIZE_ANY_EXHDR(DatumGetPointer(c->constvalue));
    return VARDATA_ANY(DatumGetPointer(c->constvalue));
}

/* The cost function's cardinality for the call, or -1. */
static double cost_rows(const CostBinding* b, PlannerInfo* root, FuncExpr* call) {
    Const* name = estimated(root, call->args, b->nameArg);
    Const* props = name != NULL ? estimated(root, call->args, b->propsArg) : NULL;
    Const* argument = props != NULL ? estimated(root, call->args, b->argumentArg) : NULL;
    HostCostRecord record;
    char database[NAMEDATALEN];
    const char* instance = getenv("XDQINSTANCE");
    const char* dbname = get_database_name(MyDatabaseId);
    double rows = -1;
    size_t i;
    if (argument == NULL || instance == NULL || dbname == NULL) return -1;
    /* The host's alias is the database's name in upper case. */
    for (i = 0; dbname[i] != '\0' && i + 1 < sizeof database; ++i)
        database[i] = (char)toupper((unsigned char)dbname[i]);
    database[i] = '\0';

    memset(&record, 0, sizeof record);
    record.ccsid = 1208;
    record.indexName = bytes_of(name, &record.indexNameLength);
    record.properties = bytes_of(props, &record.propertiesLength);
    record.searchArgument = bytes_of(argument, &record.searchArgumentLength);
    record.instanceName = instance;
    record.instanceNameLength = (int32)strlen(instance);
    record.databaseName = database;
    record.databaseNameLength = (int32)strlen(database);
    record.partitions = 1;
    xdq_access_catch_up();
    record.callMode = HOST_COST_CALL_FIRST;
    if (b->entry(&record) != 0) return -1;
    record.callMode = HOST_COST_CALL_PLAN;
    if (b->entry(&record) == 0) rows = record.cardinality;
    record.callMode = HOST_COST_CALL_PLAN_END;
    b->entry(&record);
    record.callMode = HOST_COST_CALL_FINAL;
    b->entry(&record);
    return rows;
}

PG_FUNCTION_INFO_V1(xdq_routine_rows);
Datum xdq_routine_rows(PG_FUNCTION_ARGS) {
    Node* raw = (Node*)PG_GETARG_POINTER(0);
    SupportRequestRows* request;
    const CostBinding* b;
    double rows;
    if (!IsA(raw, SupportRequestRows)) PG_RETURN_POINTER(NULL);
    request = (SupportRequestRows*)raw;
    if (request->root == NULL || !IsA(request->node, FuncExpr)) PG_RETURN_POINTER(NULL);
    b = binding_of(request->funcid);
    if (b == NULL || b->entry == NULL) PG_RETURN_POINTER(NULL);
    rows = cost_rows(b, request->root, (FuncExpr*)request->node);
    if (rows < 0) PG_RETURN_POINTER(NULL);
    request->rows = rows < 1 ? 1 : rows;
    PG_RETURN_POINTER(request);
}
