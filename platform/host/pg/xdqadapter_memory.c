/* The setting xdqhost.search_work_mem: the working memory one text search
 * may hold, which a search past it is refused for (SQLSTATE 54000). It is
 * PostgreSQL's own setting of the module: a superuser sets it (SET, ALTER
 * SYSTEM, postgresql.conf, ALTER ROLE or DATABASE ... SET), so that no role
 * raises its own limit; PostgreSQL checks its range and unit (kB, as
 * work_mem) and SHOW gives it. A session's search reads it at the call, so
 * a reload is seen by the session's next search. */
#include "postgres.h"

#include <limits.h>

#include "utils/guc.h"

#include "host_session.h"
#include "xdqadapter_memory.h"

static int searchMemoryKb = HOST_SEARCH_MEMORY_DEFAULT_KB;

void xdq_search_memory_define(void) {
    DefineCustomIntVariable(HOST_SEARCH_MEMORY_SETTING, "The working memory one text search may hold.",
                            "A search that would hold more fails with SQLSTATE 54000; 0 sets no limit.",
                            &searchMemoryKb, HOST_SEARCH_MEMORY_DEFAULT_KB, 0, MAX_KILOBYTES, PGC_SUSET,
                            GUC_UNIT_KB, NULL, NULL, NULL);
}

int64_t xdq_search_memory_kb(void) { return searchMemoryKb; }
