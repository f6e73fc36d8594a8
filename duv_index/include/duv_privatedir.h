/* The private working directories of index objects that are given no
 * working directory: "duv<pid>-<start>-XXXXXX" under the temporary
 * directory, owner-only, named after the process that made it (its id and
 * the stamp of its start time, win_process.h), so that a killed process's
 * directory, which nothing else removes, can be told and removed by a
 * later process. A directory of a process that runs, or of one that cannot
 * be told, stays; so does any other name. */
#ifndef DUV_PRIVATEDIR_H
#define DUV_PRIVATEDIR_H

#include <stddef.h>

/* Makes a new private directory under pszTmp (a location ending in '/')
 * and puts its path into pszPath (ulRoom bytes); false when it cannot be
 * made. Before the first one a process makes under a temporary
 * directory, the directories there of ended processes are removed. */
bool duvMakePrivateDirectory(const char* pszTmp, char* pszPath, size_t ulRoom);

#endif
