/* The scope of a search: an earlier search's memory result whose documents
 * bound the documents this search may report. The scope reader reads a
 * copy of the result set's head with a cursor of its own, so that the
 * caller's cursor on the result stays where it is, and delivers the
 * result's document numbers in ascending order: as they come when the
 * result says it is in that order, else through an order array sorted
 * once at load. */
#ifndef HVKSCOPE_H
#define HVKSCOPE_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkrout.h"

struct HvkScope {
    int32_t cur;       /* the last document delivered; -1 after the load */
    HvkResultSet* set; /* the copy below, once loaded */
    HvkResultSet copy; /* the scope result's set head, cursor fields its own */
    char end;          /* 'Y' once the scope is exhausted */
    int32_t* order;    /* document indexes by ascending document number, or null */
    int32_t orderCount;
    int32_t orderPos; /* next entry of order to use */
};

/* Prepares sc over the memory result scope (11/289, 11/290: no memory for
 * the sort). A scope without a result set is empty. A failure leaves
 * nothing allocated and the copy's cursor closed. */
void hvk_ScopeLoad(HvkResult* scope, HvkScope* sc, HvkStatus* status);
/* The first scope document not below target, or -1 at the end of the
 * scope (also after a failure, with the status set). */
int32_t hvk_ScopeNext(HvkScope* sc, int32_t target, HvkStatus* status);
/* Closes the copy's cursor and frees the order; null is ignored, and a
 * second close does nothing. */
void hvk_ScopeClose(HvkScope* sc, HvkStatus* status);

#endif
