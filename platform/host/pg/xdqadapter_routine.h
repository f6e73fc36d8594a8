/* What the routine adapter (xdqadapter_routine.c) lends the rest of the
 * module: the libraries of the installation, each loaded once per server
 * process, and the host form of a name. */
#ifndef XDQADAPTER_ROUTINE_H
#define XDQADAPTER_ROUTINE_H

#include <stddef.h>

typedef enum XdqLibraryFailure {
    XDQ_LIBRARY_LOADED,
    XDQ_LIBRARY_NOT_BARE,
    XDQ_LIBRARY_NO_INSTALLATION,
    XDQ_LIBRARY_PATH_TOO_LONG,
    XDQ_LIBRARY_NOT_LOADED /* detail: the path and the loader's reason */
} XdqLibraryFailure;

/* The handle of $XDQ_INSTALL/lib/lib<name>.so; null when it cannot be
 * loaded, with what failed. */
void* xdq_find_library(const char* name, XdqLibraryFailure* why, char* detail, size_t detailSize);

/* The host name of a PostgreSQL name (its case swapped), cut to fit size. */
void xdq_host_name(char* out, size_t size, const char* pg);

#endif
