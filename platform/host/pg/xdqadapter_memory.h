/* The working memory one text search of the session may hold: the setting
 * xdqhost.search_work_mem (host_session.h), which the module's session
 * services give the search functions at every search. */
#ifndef XDQADAPTER_MEMORY_H
#define XDQADAPTER_MEMORY_H

#include <stdint.h>

/* Defines the setting; once, when the module loads. */
void xdq_search_memory_define(void);

/* The setting as it holds now, in kB; 0 for no limit. */
int64_t xdq_search_memory_kb(void);

#endif
