/* The result columns of a table function that its statement uses: the
 * database information's column list (a routine may leave out the work of
 * a column nobody reads), and the columns the adapter converts.
 *
 * When a statement's executor has started, its plan is walked from the top
 * with the positions of each node's output that the node above reads: a
 * node reads of its inputs what its needed outputs, its conditions, its
 * keys, sort and group columns and the parameters it passes down refer to.
 * A function scan's needed outputs and its conditions give the columns of
 * each function it scans. A node the walk does not know, grouping sets, and
 * every subplan read all of their inputs, so a column is left out only when
 * no part of the plan can read it.
 *
 * The notes are kept per call (the function call node of the plan, which
 * is the call's FmgrInfo expression) until the statement's executor memory
 * goes; a call without a note takes every column as used. */
#include "postgres.h"

#include "xdqadapter_columns.h"

#include "executor/executor.h"
#include "miscadmin.h"
#include "nodes/execnodes.h"
#include "nodes/nodeFuncs.h"
#include "nodes/pathnodes.h"
#include "nodes/plannodes.h"
#include "utils/hsearch.h"
#include "utils/memutils.h"

typedef struct ColumnNote {
    const Node* call; /* the key */
    EState* owner;    /* the statement that noted it last */
    int ncols;
    bool whole;
    Bitmapset* used; /* 1-based, in the owner's executor memory */
} ColumnNote;

/* The calls one statement noted, removed when its memory goes. */
typedef struct StatementNotes {
    MemoryContextCallback cb;
    EState* estate;
    List* calls;
} StatementNotes;

static HTAB* notes = NULL;

/* The variables a node's expressions read: of its outer and inner input,
 * and of its own scan. */
typedef struct Reads {
    Index scanrelid;
    Bitmapset* outer;
    Bitmapset* inner;
    Bitmapset* scan;
    bool outerWhole, innerWhole, scanWhole;
} Reads;

static bool reads_walker(Node* node, Reads* r) {
    if (node == NULL) return false;
    if (IsA(node, Var)) {
        const Var* v = (const Var*)node;
        Bitmapset** set = NULL;
        bool* whole = NULL;
        if (v->varlevelsup != 0) return false;
        if (v->varno == OUTER_VAR)
            set = &r->outer, whole = &r->outerWhole;
        else if (v->varno == INNER_VAR)
            set = &r->inner, whole = &r->innerWhole;
        else if (r->scanrelid != 0 && v->varno == (int)r->scanrelid)
            set = &r->scan, whole = &r->scanWhole;
        if (set == NULL) return false;
        if (v->varattno == 0)
            *whole = true;
        else if (v->varattno > 0)
            *set = bms_add_member(*set, v->varattno);
        return false;
    }
    return expression_tree_walker(node, reads_walker, r);
}

static void read_expr(void* node, Reads* r) { (void)reads_walker((Node*)node, r); }

/* The entries of a target list that are needed (every one when all). */
static void read_tlist(List* tlist, const Bitmapset* needed, bool all, Reads* r) {
    ListCell* lc;
    foreach (lc, tlist) {
        TargetEntry* te = lfirst_node(TargetEntry, lc);
        if (all || bms_is_member(te->resno, needed)) read_expr(te->expr, r);
    }
}

static void read_positions(Bitmapset** set, int n, const AttrNumber* positions) {
    for (int i = 0; i < n; ++i)
        if (positions[i] > 0) *set = bms_add_member(*set, positions[i]);
}

static void note_statement_end(void* arg) {
    StatementNotes* s = arg;
    ListCell* lc;
    if (notes == NULL) return;
    foreach (lc, s->calls) {
        const Node* call = lfirst(lc);
        ColumnNote* note = hash_search(notes, &call, HASH_FIND, NULL);
        if (note != NULL && note->owner == s->estate) hash_search(notes, &call, HASH_REMOVE, NULL);
    }
}

typedef struct Walk {
    EState* estate;
    StatementNotes* statement;
} Walk;

static void note_call(Walk* w, const Node* call, int ncols, bool whole, Bitmapset* used) {
    ColumnNote* note;
    bool found;
    if (notes == NULL) {
        HASHCTL ctl;
        memset(&ctl, 0, sizeof ctl);
        ctl.keysize = sizeof(const Node*);
        ctl.entrysize = sizeof(ColumnNote);
        ctl.hcxt = TopMemoryContext;
        notes = hash_create("xdq used columns", 16, &ctl, HASH_ELEM | HASH_BLOBS | HASH_CONTEXT);
    }
    if (w->statement == NULL) {
        MemoryContext old = MemoryContextSwitchTo(w->estate->es_query_cxt);
        w->statement = palloc0(sizeof(StatementNotes));
        w->statement->estate = w->estate;
        w->statement->cb.func = note_statement_end;
        w->statement->cb.arg = w->statement;
        MemoryContextRegisterResetCallback(w->estate->es_query_cxt, &w->statement->cb);
        MemoryContextSwitchTo(old);
    }
    note = hash_search(notes, &call, HASH_ENTER, &found);
    if (found && note->owner == w->estate) {
        /* the same call reached twice: what either reads */
        MemoryContext old = MemoryContextSwitchTo(w->estate->es_query_cxt);
        note->whole = note->whole || whole;
        note->used = bms_union(note->used, used);
        MemoryContextSwitchTo(old);
        return;
    }
    note->owner = w->estate;
    note->ncols = ncols;
    note->whole = whole;
    note->used = used;
    {
        MemoryContext old = MemoryContextSwitchTo(w->estate->es_query_cxt);
        w->statement->calls = lappend(w->statement->calls, (void*)call);
        MemoryContextSwitchTo(old);
    }
}

/* A function scan: each function's columns among the scan's attributes,
 * then the ordinality column. */
static void note_scan(Walk* w, const FunctionScan* scan, const Bitmapset* needed, bool all) {
    Reads r;
    ListCell* lc;
    int start = 0;
    MemoryContext old;
    memset(&r, 0, sizeof r);
    r.scanrelid = scan->scan.scanrelid;
    old = MemoryContextSwitchTo(w->estate->es_query_cxt);
    read_tlist(scan->scan.plan.targetlist, needed, all, &r);
    read_expr(scan->scan.plan.qual, &r);
    foreach (lc, scan->functions) {
        const RangeTblFunction* f = lfirst_node(RangeTblFunction, lc);
        Bitmapset* used = NULL;
        for (int c = 1; c <= f->funccolcount; ++c)
            if (bms_is_member(start + c, r.scan)) used = bms_add_member(used, c);
        note_call(w, f->funcexpr, f->funccolcount, r.scanWhole, used);
        start += f->funccolcount;
    }
    MemoryContextSwitchTo(old);
}

static void walk(Walk* w, PlanState* ps, const Bitmapset* needed, bool all);

static bool walk_all(PlanState* ps, void* context) {
    walk(context, ps, NULL, true);
    return false;
}

static void walk_input(Walk* w, PlanState* ps, const Bitmapset* read, bool whole) {
    if (ps != NULL) walk(w, ps, read, whole);
}

static void walk(Walk* w, PlanState* ps, const Bitmapset* needed, bool all) {
    Plan* plan;
    Reads r;
    ListCell* lc;
    bool known = true;
    check_stack_depth();
    plan = ps->plan;
    memset(&r, 0, sizeof r);
    foreach (lc, ps->initPlan) walk_all(((SubPlanState*)lfirst(lc))->planstate, w);
    foreach (lc, ps->subPlan) walk_all(((SubPlanState*)lfirst(lc))->planstate, w);
    switch (nodeTag(plan)) {
        case T_FunctionScan:
            note_scan(w, (FunctionScan*)plan, needed, all);
            return;
        case T_SubqueryScan:
            r.scanrelid = ((Scan*)plan)->scanrelid;
            read_tlist(plan->targetlist, needed, all, &r);
            read_expr(plan->qual, &r);
            walk_input(w, ((SubqueryScanState*)ps)->subplan, r.scan, r.scanWhole);
            return;
        case T_Append:
        case T_MergeAppend: {
            PlanState** inputs;
            int n;
            read_tlist(plan->targetlist, needed, all, &r);
            read_expr(plan->qual, &r);
            if (IsA(plan, Append)) {
                inputs = ((AppendState*)ps)->appendplans;
                n = ((AppendState*)ps)->as_nplans;
            } else {
                const MergeAppend* m = (const MergeAppend*)plan;
                read_positions(&r.outer, m->numCols, m->sortColIdx);
                inputs = ((MergeAppendState*)ps)->mergeplans;
                n = ((MergeAppendState*)ps)->ms_nplans;
            }
            for (int i = 0; i < n; ++i) walk_input(w, inputs[i], r.outer, r.outerWhole);
            return;
        }
        case T_Result:
        case T_Material:
        case T_Gather:
            break;
        case T_ProjectSet:
            /* every set-returning entry runs, needed or not */
            all = true;
            break;
        case T_Memoize:
            read_expr(((Memoize*)plan)->param_exprs, &r);
            break;
        case T_Limit: {
            const Limit* l = (const Limit*)plan;
            read_expr(l->limitOffset, &r);
            read_expr(l->limitCount, &r);
            read_positions(&r.outer, l->uniqNumCols, l->uniqColIdx);
            break;
        }
        case T_Unique:
            read_positions(&r.outer, ((Unique*)plan)->numCols, ((Unique*)plan)->uniqColIdx);
            break;
        case T_Sort:
            read_positions(&r.outer, ((Sort*)plan)->numCols, ((Sort*)plan)->sortColIdx);
            break;
        case T_IncrementalSort:
            read_positions(&r.outer, ((IncrementalSort*)plan)->sort.numCols,
                           ((IncrementalSort*)plan)->sort.sortColIdx);
            break;
        case T_GatherMerge:
            read_positions(&r.outer, ((GatherMerge*)plan)->numCols, ((GatherMerge*)plan)->sortColIdx);
            break;
        case T_Hash:
            read_expr(((Hash*)plan)->hashkeys, &r);
            break;
        case T_Agg: {
            const Agg* a = (const Agg*)plan;
            if (a->groupingSets != NIL || a->chain != NIL)
                known = false;
            else
                read_positions(&r.outer, a->numCols, a->grpColIdx);
            break;
        }
        case T_NestLoop:
            read_expr(((Join*)plan)->joinqual, &r);
            foreach (lc, ((NestLoop*)plan)->nestParams) read_expr(((NestLoopParam*)lfirst(lc))->paramval, &r);
            break;
        case T_MergeJoin:
            read_expr(((Join*)plan)->joinqual, &r);
            read_expr(((MergeJoin*)plan)->mergeclauses, &r);
            break;
        case T_HashJoin:
            read_expr(((Join*)plan)->joinqual, &r);
            read_expr(((HashJoin*)plan)->hashclauses, &r);
            read_expr(((HashJoin*)plan)->hashkeys, &r);
            break;
        default:
            known = false;
            break;
    }
    if (!known) {
        planstate_tree_walker(ps, walk_all, w);
        return;
    }
    read_tlist(plan->targetlist, needed, all, &r);
    read_expr(plan->qual, &r);
    walk_input(w, outerPlanState(ps), r.outer, r.outerWhole);
    walk_input(w, innerPlanState(ps), r.inner, r.innerWhole);
}

void xdq_columns_note(QueryDesc* queryDesc) {
    Walk w;
    MemoryContext old;
    if (queryDesc->planstate == NULL || queryDesc->estate == NULL ||
        (queryDesc->estate->es_top_eflags & EXEC_FLAG_EXPLAIN_ONLY) != 0)
        return;
    w.estate = queryDesc->estate;
    w.statement = NULL;
    old = MemoryContextSwitchTo(w.estate->es_query_cxt);
    walk(&w, queryDesc->planstate, NULL, true);
    /* every subplan (of expressions, of common table expressions) again,
     * whatever node holds it */
    {
        ListCell* lc;
        foreach (lc, w.estate->es_subplanstates)
            if (lfirst(lc) != NULL) walk_all(lfirst(lc), &w);
    }
    MemoryContextSwitchTo(old);
}

bool xdq_columns_of(const Node* fnExpr, int ncols, bool* used) {
    const ColumnNote* note;
    if (notes == NULL || fnExpr == NULL) return false;
    note = hash_search(notes, &fnExpr, HASH_FIND, NULL);
    if (note == NULL || note->ncols != ncols) return false;
    for (int c = 1; c <= ncols; ++c) used[c - 1] = note->whole || bms_is_member(c, note->used);
    return true;
}
