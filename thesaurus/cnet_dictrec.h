/* Reading and writing a dictionary's header, word and group records
 * (layout in cnet_format.h) through the dictionary object's files.
 *
 * The records a reader hands back point into the dictionary's word or
 * group buffer and stay valid until the next read of the same kind or the
 * close. Once the header is read, every record read is checked against it
 * and against the file sizes: a breach is 541/4305, never a read past a
 * buffer. */
#ifndef CNET_DICTREC_H
#define CNET_DICTREC_H

#include "cnet_dictfile.h"

/* Reads and checks the header (541/4313 magic, 542/4314 version, 541/4305
 * counts; 513, 519, 511 with 365) and keeps it in d. */
void cnet_ReadHeader(HvkCNETDictionary* d, HvkCNETHeader* h, HvkCNETStatus* st);

/* Writes h with magic "CNET" and version 256 (513, 512 with 364). */
void cnet_WriteHeader(HvkCNETDictionary* d, const HvkCNETHeader* h, HvkCNETStatus* st);

/* Reads word n (-1: the one after the last read). -1 on error, 1 when its
 * skip flag is set (outputs untouched), else 0. term needs CNET_TERM_MAX
 * bytes. Any output may be null; with no groups, related entries or term
 * asked for, the variable part is not read. */
int cnet_ReadWord(HvkCNETDictionary* d, int32_t n, int32_t* groupCount, const int32_t** groups,
                  int32_t* relatedCount, const HvkCNETRelated** related, uint8_t* term, int32_t* termLength,
                  HvkCNETStatus* st);

/* Writes word n (-1: at the current end of "wdf"); an existing record's
 * variable part is rewritten in place when the new one is not longer, else
 * appended to "wdv". */
void cnet_WriteWord(HvkCNETDictionary* d, int32_t n, int32_t groupCount, const int32_t* groups,
                    int32_t relatedCount, const HvkCNETRelated* related, const uint8_t* term,
                    int32_t termLength, HvkCNETStatus* st);

/* Reads group g (negative: the one after the last read). -1 on error, 1
 * when its skip flag is set, else 0. Entries (plain members, then relation
 * members) are read only when asked for. */
int cnet_ReadGroup(HvkCNETDictionary* d, int32_t g, HvkCNETGroupRecord* rec, const HvkCNETMember** entries,
                   HvkCNETStatus* st);

/* Appends a group: its entries to "grv", its record (offset and length
 * from the "grv" position) to "grf". */
void cnet_WriteGroup(HvkCNETDictionary* d, const HvkCNETGroupRecord* rec, const HvkCNETMember* entries,
                     HvkCNETStatus* st);

#endif
