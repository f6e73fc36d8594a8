/* Who may search a text index, kept per server process, current user and
 * index name, and the session services the routines get (host_session.h).
 *
 * The user is PostgreSQL's current user at the call (GetUserId), whose
 * rights a SELECT written in the same place is checked for: SET ROLE and
 * SECURITY DEFINER functions change it, a view does not (a function in a
 * view runs as the user who reads the view). The answer comes from
 * xdqhost.text_index_access (hostpg_textindex.sql), which only its owner
 * may call: the module asks it as that owner, for the current user, through
 * a kept plan at the first question of a user about a name. Where the
 * index's table has row security that applies to the user (PostgreSQL's
 * check_enable_rls: not for a superuser, a BYPASSRLS role or the owner
 * without FORCE), the answer is HOST_ACCESS_ROW_SECURITY: the index holds
 * every row, the user's SELECT would see only some. For a user who may
 * search an index of the catalog whose row carries the drop mark (a DROP
 * INDEX of it began and did not end) it is HOST_ACCESS_DROP_BEGUN: its
 * files may be half gone. An answer is kept until the server invalidates
 * what it rests on: a change of a table or view (pg_class: GRANT and
 * REVOKE, CREATE and DROP, row security and its FORCE), of a role or a
 * membership (pg_authid: BYPASSRLS too, pg_auth_members), or of a relation
 * cache entry (the statement triggers on the registries and on the
 * catalog's XDQEXT.TTEXTCOLUMNS, xdqhost.text_props_changed, and every
 * DDL). PostgreSQL takes in another session's invalidations when a command
 * first locks a relation, and a search locks none of those its answer
 * rests on, so the routine adapter and the property function take them in
 * at the first call of each statement (xdq_access_catch_up: a look at the
 * shared invalidation queue when nothing is new); the next question after
 * one reads again (xdqadapter_cache.h), as of now in any isolation level.
 * The answers are bounded (ACCESS_ANSWERS_MAX, the oldest dropped first),
 * since any caller may ask for any name.
 *
 * The routines ask from inside their own frames, where no server error may
 * be raised: their questions are answered from the cache, and a read runs
 * in a subtransaction whose error becomes a refusal. The cancel test reads
 * the flags the server's signal handlers set for a statement cancel, a
 * statement time-out or the end of the session; the server itself acts on
 * them when the routine returns. */
#include "xdqadapter_access.h"

#include <dlfcn.h>

#include "host_defs.h"

#include "access/htup_details.h"
#include "access/xact.h"
#include "catalog/namespace.h"
#include "catalog/pg_proc.h"
#include "catalog/pg_type.h"
#include "executor/spi.h"
#include "miscadmin.h"
#include "nodes/value.h"
#include "parser/parse_func.h"
#include "storage/lmgr.h"
#include "utils/acl.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/inval.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "utils/resowner.h"
#include "utils/rls.h"
#include "utils/snapmgr.h"
#include "utils/syscache.h"

#include "xdqadapter_cache.h"
#include "xdqadapter_memory.h"
#include "xdqadapter_routine.h"

#define ACCESS_NAME_MAX 64 /* a longer name is never an index's */

typedef struct AccessKey {
    Oid user;
    char name[ACCESS_NAME_MAX];
} AccessKey;

typedef struct AccessEntry {
    AccessKey key;
    XdqAccess answer;
} AccessEntry;

static void drop_answer(void* entry) {
    AccessEntry* e = entry;
    if (e->answer.props != NULL) pfree(e->answer.props);
}

/* Any caller may ask for any name: the answers are bounded (about 1.2 KB
 * each, with a catalog's property string 2.2 KB at most). */
#define ACCESS_ANSWERS_MAX 1024

static XdqCache answers = {XDQ_CACHE_OF("xdq text index access", AccessKey, AccessEntry, HASH_BLOBS),
                           XDQ_CACHE_CATALOGS(RELOID, AUTHOID, AUTHMEMROLEMEM), .relations = true,
                           .limit = ACCESS_ANSWERS_MAX, .drop = drop_answer};
static SPIPlanPtr accessPlan = NULL;

static void copy_text(char* to, size_t size, HeapTuple row, TupleDesc d, int column) {
    const char* v = SPI_getvalue(row, d, column);
    strlcpy(to, v != NULL ? v : "", size);
}

/* The current user in host form. */
static void current_host_user(char* out, size_t size) {
    const char* user = GetUserNameFromId(GetUserId(), true);
    xdq_host_name(out, size, user != NULL ? user : "");
}

/* The owner of the answer's function, who alone may call it. */
static Oid access_owner(void) {
    Oid types[3] = {TEXTOID, OIDOID, BOOLOID};
    const Oid fn =
        LookupFuncName(list_make2(makeString("xdqhost"), makeString("text_index_access")), 3, types, false);
    HeapTuple t = SearchSysCache1(PROCOID, ObjectIdGetDatum(fn));
    Oid owner;
    if (!HeapTupleIsValid(t)) elog(ERROR, "the text index access function %u is gone", fn);
    owner = ((Form_pg_proc)GETSTRUCT(t))->proowner;
    ReleaseSysCache(t);
    return owner;
}

/* Whether the row security of a table the answer lists applies to the user
 * a SELECT checks it for. */
static bool row_security_applies(HeapTuple row, TupleDesc d) {
    bool tablesNull, usersNull;
    const Datum tables = SPI_getbinval(row, d, 9, &tablesNull);
    const Datum users = SPI_getbinval(row, d, 10, &usersNull);
    Datum *t, *u;
    bool *tNulls, *uNulls;
    int nt, nu;
    if (tablesNull || usersNull) return false;
    deconstruct_array(DatumGetArrayTypeP(tables), OIDOID, sizeof(Oid), true, TYPALIGN_INT, &t, &tNulls, &nt);
    deconstruct_array(DatumGetArrayTypeP(users), OIDOID, sizeof(Oid), true, TYPALIGN_INT, &u, &uNulls, &nu);
    for (int i = 0; i < nt && i < nu; ++i)
        if (!tNulls[i] && !uNulls[i] &&
            check_enable_rls(DatumGetObjectId(t[i]), DatumGetObjectId(u[i]), true) == RLS_ENABLED)
            return true;
    return nt != nu;
}

static void refused(XdqAccess* a, int32 verdict) {
    char user[HOST_ACCESS_NAME_SIZE];
    memcpy(user, a->user, sizeof user);
    memset(a, 0, sizeof *a);
    memcpy(a->user, user, sizeof user);
    a->verdict = verdict;
    a->source = 'N';
}

/* Whether the product's catalog tables stand and can be read now: a
 * catalog another transaction is making or dropping names no index, so
 * its locks are not waited for (a wait under a drop of both tables could
 * deadlock). The locks are held to the transaction's end. */
static bool catalog_readable(void) {
    const Oid ns = get_namespace_oid("xdqext", true);
    Oid tables[2];
    if (!OidIsValid(ns)) return false;
    tables[0] = get_relname_relid("ttextindexes", ns);
    tables[1] = get_relname_relid("ttextcolumns", ns);
    for (int i = 0; i < 2; ++i)
        if (!OidIsValid(tables[i]) || !ConditionalLockRelationOid(tables[i], AccessShareLock) ||
            !SearchSysCacheExists1(RELOID, ObjectIdGetDatum(tables[i])))
            return false;
    return true;
}

/* The answer for the user as the package's function gives it, asked as the
 * function's owner; the property string is copied into the cache's
 * memory. It is read as of now, with the latest snapshot, so that a
 * transaction of any isolation level sees the rights as PostgreSQL's own
 * checks do (they read the catalog as of now). An error leaves the user to
 * the (sub)transaction's abort. */
static void read_answer(const char* name, Oid user, XdqAccess* out) {
    Oid types[3] = {TEXTOID, OIDOID, BOOLOID};
    Datum args[3];
    bool isnull;
    HeapTuple row;
    TupleDesc d;
    Oid caller;
    int context;
    int rc;
    if (SPI_connect() != SPI_OK_CONNECT) elog(ERROR, "SPI_connect failed");
    if (accessPlan == NULL) {
        SPIPlanPtr p = SPI_prepare(
            "SELECT a.verdict, a.host_user, a.source, a.index_dir, a.work_dir, a.props, a.instance_path, "
            "a.instance_name, a.row_tables, a.row_users FROM xdqhost.text_index_access($1, $2, $3) a",
            3, types);
        if (p == NULL || SPI_keepplan(p) != 0)
            elog(ERROR, "the text index access cannot be asked: %s", SPI_result_code_string(SPI_result));
        accessPlan = p;
    }
    args[0] = CStringGetTextDatum(name);
    args[1] = ObjectIdGetDatum(user);
    args[2] = BoolGetDatum(catalog_readable());
    GetUserIdAndSecContext(&caller, &context);
    SetUserIdAndSecContext(access_owner(), context | SECURITY_LOCAL_USERID_CHANGE);
    rc = SPI_execute_snapshot(accessPlan, args, NULL, GetLatestSnapshot(), InvalidSnapshot, true, false, 1);
    SetUserIdAndSecContext(caller, context);
    if (rc != SPI_OK_SELECT || SPI_processed != 1) elog(ERROR, "the text index access gave no answer");
    row = SPI_tuptable->vals[0];
    d = SPI_tuptable->tupdesc;
    memset(out, 0, sizeof *out);
    out->verdict = DatumGetInt32(SPI_getbinval(row, d, 1, &isnull));
    if (isnull) out->verdict = HOST_ACCESS_REFUSED;
    copy_text(out->user, sizeof out->user, row, d, 2);
    out->source = DatumGetChar(SPI_getbinval(row, d, 3, &isnull));
    if (isnull) out->source = 'N';
    copy_text(out->indexDir, sizeof out->indexDir, row, d, 4);
    copy_text(out->workDir, sizeof out->workDir, row, d, 5);
    copy_text(out->instancePath, sizeof out->instancePath, row, d, 7);
    copy_text(out->instanceName, sizeof out->instanceName, row, d, 8);
    if (out->verdict == HOST_ACCESS_REFUSED) {
        refused(out, HOST_ACCESS_REFUSED);
    } else if (row_security_applies(row, d)) {
        refused(out, HOST_ACCESS_ROW_SECURITY);
    } else {
        const Datum props = SPI_getbinval(row, d, 6, &isnull);
        if (!isnull) {
            bytea* b = DatumGetByteaPP(props);
            const Size n = VARSIZE_ANY_EXHDR(b);
            out->props = MemoryContextAlloc(answers.memory, VARHDRSZ + n);
            SET_VARSIZE(out->props, VARHDRSZ + n);
            memcpy(VARDATA(out->props), VARDATA_ANY(b), n);
        }
    }
    SPI_finish();
}

/* The key of the user's answer for the name; a name no index can have is
 * the empty name. */
static void key_of(const char* name, AccessKey* key) {
    memset(key, 0, sizeof *key);
    key->user = GetUserId();
    if (strlen(name) < ACCESS_NAME_MAX) strlcpy(key->name, name, sizeof key->name);
}

/* The kept answer, when one can be had without a read (and so without
 * anything that could raise an error); a stale cache keeps nothing. */
static const XdqAccess* kept_answer(const AccessKey* key, bool refresh) {
    AccessEntry* e = refresh ? NULL : xdq_cache_find(&answers, key);
    return e != NULL ? &e->answer : NULL;
}

const XdqAccess* xdq_text_index_access(const char* name, bool refresh) {
    AccessKey key;
    XdqAccess fresh;
    AccessEntry* e;
    bool found;
    const XdqAccess* kept;
    xdq_cache_ready(&answers);
    key_of(name, &key);
    kept = kept_answer(&key, refresh);
    if (kept != NULL) return kept;
    read_answer(key.name, key.user, &fresh);
    /* an invalidation during the read marks the cache stale; the next
     * question reads again */
    e = xdq_cache_enter(&answers, &key, &found);
    if (found && e->answer.props != NULL) pfree(e->answer.props);
    e->answer = fresh;
    return &e->answer;
}

static void fill(HostTextIndexAccess* to, const XdqAccess* a) {
    memset(to, 0, sizeof *to);
    to->verdict = a->verdict;
    strlcpy(to->user, a->user, sizeof to->user);
    if (a->verdict == HOST_ACCESS_BOUND) {
        strlcpy(to->indexDirectory, a->indexDir, sizeof to->indexDirectory);
        strlcpy(to->workDirectory, a->workDir, sizeof to->workDirectory);
        if (a->props != NULL && VARSIZE_ANY_EXHDR(a->props) <= sizeof to->props) {
            to->propsLength = (uint32)VARSIZE_ANY_EXHDR(a->props);
            memcpy(to->props, VARDATA_ANY(a->props), to->propsLength);
        }
    }
    if (a->verdict == HOST_ACCESS_BOUND || a->verdict == HOST_ACCESS_ANY) {
        strlcpy(to->instancePath, a->instancePath, sizeof to->instancePath);
        strlcpy(to->instanceName, a->instanceName, sizeof to->instanceName);
    }
}

/* The routines' question: the kept answer, else a read in a subtransaction
 * that no error leaves. */
static int32 access_service(const char* name, int32 refresh, HostTextIndexAccess* answer) {
    AccessKey key;
    const XdqAccess* kept;
    MemoryContext old = CurrentMemoryContext;
    ResourceOwner owner = CurrentResourceOwner;
    volatile int32 rc = HOST_RC_FAILED;
    volatile bool inSubtransaction = false;
    key_of(name, &key);
    kept = kept_answer(&key, refresh != 0);
    if (kept != NULL) {
        fill(answer, kept);
        return 0;
    }
    if (IsInParallelMode() || !IsTransactionState()) return HOST_RC_FAILED;
    PG_TRY();
    {
        BeginInternalSubTransaction(NULL);
        inSubtransaction = true;
        MemoryContextSwitchTo(old);
        /* named in a refusal too; a catalog read, so inside the guard */
        current_host_user(answer->user, sizeof answer->user);
        fill(answer, xdq_text_index_access(name, refresh != 0));
        ReleaseCurrentSubTransaction();
        inSubtransaction = false;
        MemoryContextSwitchTo(old);
        CurrentResourceOwner = owner;
        rc = 0;
    }
    PG_CATCH();
    {
        /* a cancel that ended the read stays pending, for the server to
         * report when the routine returns */
        const bool cancelled = geterrcode() == ERRCODE_QUERY_CANCELED;
        MemoryContextSwitchTo(old);
        FlushErrorState();
        if (cancelled) {
            QueryCancelPending = true;
            InterruptPending = true;
        }
        if (inSubtransaction) RollbackAndReleaseCurrentSubTransaction();
        MemoryContextSwitchTo(old);
        CurrentResourceOwner = owner;
    }
    PG_END_TRY();
    return rc;
}

void xdq_access_catch_up(void) { AcceptInvalidationMessages(); }

static int32 cancel_service(void) { return QueryCancelPending || ProcDiePending ? 1 : 0; }

static uint32_t user_service(void) { return (uint32_t)GetUserId(); }

void xdq_access_offer_services(void* library) {
    static const HostSessionServices services = {cancel_service, access_service, user_service,
                                                 xdq_search_memory_kb};
    void (*set)(const HostSessionServices*) =
        (void (*)(const HostSessionServices*))dlsym(library, "hostSetSessionServices");
    if (set != NULL) set(&services);
}
