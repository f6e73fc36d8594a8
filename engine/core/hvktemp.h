/* Unique temporary files and directories in a work directory. A drawn
 * name is claimed by creating it exclusively, so runs that share a
 * directory never meet; the draw comes from the random seam (hvkseam.h).
 * Failures go into the caller's HvkStatus. */
#ifndef HVKTEMP_H
#define HVKTEMP_H

#include <functional>

#include "hvkapi.h"
#include "hvkbuf.h"
#include "hvkpath.h"

/* Creates and opens ("wb+", a chunked file) a new file in dir. With a
 * prefix the first name is "<prefix>.<ext>" (an existing file of that name
 * is emptied); every other name is drawn at random and created
 * exclusively: "!<7 digits>.<ext>", or with a prefix "<prefix cut to 4>!<3
 * digits>.<ext>", in which case "!" and the digits are appended to prefix
 * (which must have room for 4 more bytes). path receives the path
 * (HVK_WORKPATH bytes). Failures: 3/252 "Temporary File" after 100 names,
 * 3/errno otherwise. */
void hvk_TempFileOpen(char* path, char* prefix, const char* ext, const char* dir, HvkBufFile** file,
                      HvkStatus* status);

/* Creates a new directory in dir named after name (its last 4 characters
 * dropped when it is longer than 4) with "!" and 3 random digits; writes the
 * new name (not the path) to newname. Failure 140/2115. */
void hvk_TempDirMake(char* newname, const char* dir, const char* name, HvkStatus* status);
/* The same, announcing each drawn name that does not exist yet before the
 * directory is made (a run marker that names it); an announce that answers
 * false ends the call with what it put into the status. */
void hvk_TempDirMake(char* newname, const char* dir, const char* name, HvkStatus* status,
                     const std::function<bool(const char* candidate)>& announce);

#endif
