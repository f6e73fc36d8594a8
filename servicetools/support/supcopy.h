/* What the support tool copies into the report in its own process, in
 * place of commands of a command processor.
 *
 * - The client configuration (xdqcli.ini): every line as it is, but that the
 *   value of a key whose name holds "PWD" or "PASSWORD" (any case) reads
 *   "********": the report goes to outside staff. A key line is
 *   "name=value"; the blanks behind "=" and the line end stay.
 * - The listing of a folder tree: one line per entry below the folder,
 *   sorted by path (byte order), "<kind> <size> <time> <path>\n" with the
 *   kind d (folder), f (file), l (symbolic link, never followed) or o
 *   (anything else), the size in bytes right-aligned in 12 places, the
 *   modification time in Coordinated Universal Time as "YYYY-MM-DD
 *   hh:mm:ss" and the path relative to the folder. Entries that cannot be
 *   read are left out. */
#ifndef SUPCOPY_H
#define SUPCOPY_H

#include <string>

std::string supportMaskedClientConfiguration(const std::string& text);

/* Empty for a folder that cannot be read. */
std::string supportTreeListing(const std::string& folder);

#endif
