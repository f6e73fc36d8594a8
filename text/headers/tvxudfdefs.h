/* Values that the SQL search functions' libraries (libTVXUE.so, libTVXCP.so)
 * share with the script that declares them to the host. Plain C. */
#ifndef TVXUDFDEFS_H
#define TVXUDFDEFS_H

/* The SCRATCHPAD length every search function declares: the bytes after the
 * host's 32-bit length word. */
#define TVX_UDF_SCRATCHPAD_SIZE 100

#endif
