/* What the server of a session gives the routines it runs: whether the
 * session's statement is to stop (a cancel or its time-out), who may
 * search a text index, who the user is whose rights count at the call, and
 * the working memory a text search may hold.
 *
 * The server module registers its services once, when it loads a routine's
 * library; a process with no server (a program, a test) has none until it
 * registers its own. Without a server nothing is ever cancelled, and no one
 * may search: a routine outside a server has no caller to answer for.
 *
 * The services are called on the session's thread from inside a routine,
 * and never raise a server error into it: a failure is an answer. */
#ifndef HOST_SESSION_H
#define HOST_SESSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_ACCESS_NAME_SIZE 129      /* a host authorization id and its NUL */
#define HOST_ACCESS_DIRECTORY_SIZE 257 /* a directory of the catalog and its NUL */
#define HOST_ACCESS_PROPS_SIZE 1024    /* the longest property string of the catalog */

/* Who may search a text index: the user whose rights the server checks at
 * the call (its current user: SET ROLE and a SECURITY DEFINER function
 * change it), as a SELECT of the index's table written there is checked. */
#define HOST_ACCESS_REFUSED 0      /* the user may not, or no server answers */
#define HOST_ACCESS_BOUND 1        /* may read the index that the answer names */
#define HOST_ACCESS_ANY 2          /* may read every index (the instance owner, a superuser) */
#define HOST_ACCESS_ROW_SECURITY 3 /* may not: the table's row security applies to the user */
#define HOST_ACCESS_DROP_BEGUN 4   /* may, but its DROP INDEX began and did not end (the row's mark) */

/* The answer for one text index and the current user. With
 * HOST_ACCESS_BOUND the directories are the index's, as its catalog row
 * holds them (without the partition suffix), and the property string its
 * catalog row holds (propsLength 0 when the row holds none); otherwise
 * they are empty. With HOST_ACCESS_BOUND and HOST_ACCESS_ANY the instance
 * is the server's own, which every property string must name; with
 * HOST_ACCESS_DROP_BEGUN, given only to a user who may search the index,
 * the answer holds the user alone. */
typedef struct HostTextIndexAccess {
    int32_t verdict;
    char user[HOST_ACCESS_NAME_SIZE]; /* the current user in host form, whatever the verdict */
    char indexDirectory[HOST_ACCESS_DIRECTORY_SIZE];
    char workDirectory[HOST_ACCESS_DIRECTORY_SIZE];
    char instancePath[HOST_ACCESS_DIRECTORY_SIZE];
    char instanceName[HOST_ACCESS_NAME_SIZE];
    uint32_t propsLength;
    unsigned char props[HOST_ACCESS_PROPS_SIZE];
} HostTextIndexAccess;

/* The server's setting of the working memory one text search may hold, in
 * kB (its unit), 0 for no limit; a superuser sets it, so that no role
 * raises its own. Without a server the default holds. */
#define HOST_SEARCH_MEMORY_SETTING "xdqhost.search_work_mem"
#define HOST_SEARCH_MEMORY_DEFAULT_KB 262144 /* 256 MB */

typedef struct HostSessionServices {
    /* 1 when the session's statement is to stop, else 0. */
    int32_t (*cancelRequested)(void);
    /* Fills the answer for the index name; refresh 1 asks the catalog again
     * instead of the server's kept answer. Returns 0, or a host code with
     * the verdict HOST_ACCESS_REFUSED (the user still named when known). */
    int32_t (*textIndexAccess)(const char* indexName, int32_t refresh, HostTextIndexAccess* answer);
    /* The server's id of the current user, the one the answers are for:
     * an answer kept across calls holds while it stays the same. */
    uint32_t (*currentUser)(void);
    /* The setting HOST_SEARCH_MEMORY_SETTING as it holds now, in kB. */
    int64_t (*searchMemoryKb)(void);
} HostSessionServices;

/* Registers the server's services (copied); null removes them. The cancel
 * test also becomes the platform's (win/win_wait.h), so that the waits of
 * kernel objects end on it. */
void hostSetSessionServices(const HostSessionServices* services);

/* The cancel test: 1 when the statement is to stop. */
int32_t hostCancelRequested(void);

/* The current user's id; 0 without a server (or one that does not say). */
uint32_t hostCurrentUser(void);

/* The working memory one text search may hold, in bytes, 0 for no limit:
 * the server's setting at the call; without a server, or for a value
 * below 0, the default. */
uint64_t hostSearchMemoryLimit(void);

/* The answer for the index name, as above; without a server
 * HOST_ACCESS_REFUSED and HOST_RC_FAILED. Every text of the answer ends in
 * its NUL. */
int32_t hostTextIndexAccess(const char* indexName, int32_t refresh, HostTextIndexAccess* answer);

#ifdef __cplusplus
}
#endif

#endif
