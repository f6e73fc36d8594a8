/* Trace dumps of the search records: the condition (also used by the
 * selectivity estimate), the ranking request and the result record. Each
 * writes its fields at detail medium under labels naming their access
 * path; nothing is written while tracing is off. */
#ifndef HVKSTRC_H
#define HVKSTRC_H

#include "hvkapi.h"

/* The handle pointer (label) and the handle it holds ("*" label), then the
 * index name and directory. */
void hvk_TraceIndexArgs(const char* loc, const char* label, const char* deref, void** handle_ptr,
                        const char* idxname, const char* idxdir);
void hvk_TraceCondDump(const char* loc, const HvkSearchCond* cond);
void hvk_TraceRankDump(const char* loc, const HvkRankInfo* rinfp);
void hvk_TraceResultDump(const char* loc, const HvkResult* resp);

#endif
