/* Who may search a text index (xdqhost.text_index_access) as the server
 * process keeps it, and the session services the module gives the routine
 * libraries it loads (host_session.h): the cancel test and that answer. */
#ifndef XDQADAPTER_ACCESS_H
#define XDQADAPTER_ACCESS_H

#include "postgres.h"

#include "host_session.h"

/* One answer for the current user. */
typedef struct XdqAccess {
    int32 verdict; /* HOST_ACCESS_... */
    char user[HOST_ACCESS_NAME_SIZE];
    char source; /* 'C' the catalog, 'R' registered by hand, 'N' neither (or refused) */
    char indexDir[HOST_ACCESS_DIRECTORY_SIZE];
    char workDir[HOST_ACCESS_DIRECTORY_SIZE];
    char instancePath[HOST_ACCESS_DIRECTORY_SIZE]; /* the database's instance, unless refused */
    char instanceName[HOST_ACCESS_NAME_SIZE];
    bytea* props; /* the catalog's property string, or NULL; the process's cache owns it */
} XdqAccess;

/* The answer for the index name and the current user (GetUserId: the user
 * whose rights PostgreSQL checks at the call), kept per process, user and
 * name until the server's invalidations say that rights, roles, tables or
 * the registries changed; refresh reads it again. A name of 64 bytes or
 * more names no index and is answered as the empty name is. Raises an
 * error when it cannot be read.
 * Valid until the next call. */
const XdqAccess* xdq_text_index_access(const char* name, bool refresh);

/* Takes in the invalidations other sessions committed since this process
 * last looked, so that the answers kept for a statement rest on the rights
 * as they are when it starts: call at a statement's first call of a
 * routine, outside any routine's frame (it may read the catalog). */
void xdq_access_catch_up(void);

/* Gives a routine library just loaded the module's session services, when
 * it (or a library it stands on) takes them. */
void xdq_access_offer_services(void* library);

#endif
