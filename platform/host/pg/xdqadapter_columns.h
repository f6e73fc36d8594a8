/* The result columns of a table function that its statement uses
 * (xdqadapter_columns.c). */
#ifndef XDQADAPTER_COLUMNS_H
#define XDQADAPTER_COLUMNS_H

#include "postgres.h"

#include "executor/execdesc.h"
#include "nodes/nodes.h"

/* Notes the used columns of every table function that the started
 * statement's plan scans in FROM (called when its executor has started). */
void xdq_columns_note(QueryDesc* queryDesc);

/* The used columns of the table function whose call is fnExpr: used[c] for
 * columns 1 to ncols at used[c - 1]. False when nothing was noted for the
 * call, when the caller must take every column as used. */
bool xdq_columns_of(const Node* fnExpr, int ncols, bool* used);

#endif
