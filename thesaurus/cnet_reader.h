/* A reader's session on a dictionary: set 0 set up, its existence tested,
 * the read lock taken (with the recovery of an interrupted switch, see
 * cnet_switch.h), the four files opened for reading and the header read.
 * Every reading export (lookup, expansion, information, verification,
 * dump) runs inside one; closing it never hides the session's first
 * failure. */
#ifndef CNET_READER_H
#define CNET_READER_H

#include "cnet_dictfile.h"
#include "cnet_lock.h"

struct CnetReader {
    const char* name;
    const char* dir;
    HvkCNETDictionary* dict; /* null until opened */
    CnetLockState lock;
    HvkCNETHeader header;
};

/* Opens the session; a missing dictionary is 543 with missingCode. On
 * failure the reader still needs cnet_CloseReader. */
void cnet_OpenReader(CnetReader* r, const char* name, const char* dir, int32_t missingCode,
                     HvkCNETStatus* st);

/* Closes the files and releases the lock: into st when it holds no error
 * and reportClose is set, else into a scratch status. */
void cnet_CloseReader(CnetReader* r, bool reportClose, HvkCNETStatus* st);

#endif
