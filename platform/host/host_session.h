/* What the server of a session gives the routines it runs: whether the
 * session's statement is to stop (a cancel or its time-out), and who may
 * search a text index.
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

/* Who may search a text index. */
#define HOST_ACCESS_REFUSED 0 /* the session user may not, or no server answers */
#define HOST_ACCESS_BOUND 1   /* may read the index that the directories name */
#define HOST_ACCESS_ANY 2     /* may read every index (the instance owner, a superuser) */

/* The answer for one text index and the session user. With
 * HOST_ACCESS_BOUND the directories are the index's, as its catalog row
 * holds them (without the partition suffix); otherwise they are empty. */
typedef struct HostTextIndexAccess {
    int32_t verdict;
    char user[HOST_ACCESS_NAME_SIZE]; /* the session user in host form */
    char indexDirectory[HOST_ACCESS_DIRECTORY_SIZE];
    char workDirectory[HOST_ACCESS_DIRECTORY_SIZE];
} HostTextIndexAccess;

typedef struct HostSessionServices {
    /* 1 when the session's statement is to stop, else 0. */
    int32_t (*cancelRequested)(void);
    /* Fills the answer for the index name; refresh 1 asks the catalog again
     * instead of the server's kept answer. Returns 0, or a host code with
     * the verdict HOST_ACCESS_REFUSED. */
    int32_t (*textIndexAccess)(const char* indexName, int32_t refresh, HostTextIndexAccess* answer);
} HostSessionServices;

/* Registers the server's services (copied); null removes them. */
void hostSetSessionServices(const HostSessionServices* services);

/* The cancel test: 1 when the statement is to stop. */
int32_t hostCancelRequested(void);

/* The answer for the index name, as above; without a server
 * HOST_ACCESS_REFUSED and HOST_RC_FAILED. */
int32_t hostTextIndexAccess(const char* indexName, int32_t refresh, HostTextIndexAccess* answer);

#ifdef __cplusplus
}
#endif

#endif
