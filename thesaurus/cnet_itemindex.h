/* The engine item index of a dictionary: one document per word (document
 * number = word number), item 1 of type 'C' holding the word's display
 * form. Built in the first directory under the dictionary's name with index
 * type 2, item purpose and case folded; the engine builds it under a
 * temporary name and puts it in place when it is completed. */
#ifndef CNET_ITEMINDEX_H
#define CNET_ITEMINDEX_H

#include "cnet_dictfile.h"

/* Reads the words of the file set d and runs the index creation up to
 * HVKcreateIndexLast; returns the creation handle for HVKcreateIndexTerm,
 * or null after a failure (the creation is then over). */
void* cnet_BuildItemIndex(HvkCNETDictionary* d, const HvkCNETOptions* opt, HvkCNETStatus* st);

/* Completes ('G') or cancels ('C') the creation; engine errors into st. */
void cnet_FinishItemIndex(void* handle, uint8_t how, HvkCNETStatus* st);

#endif
