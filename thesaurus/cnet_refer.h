/* Term lookup: the breadth-first traversal from a term over the relations
 * of a relation set, and the highest terms of a dictionary.
 *
 * The traversal queues the words the term search finds (depth 0, their
 * hit's ranking byte as strength), then takes words from the front: a word
 * whose display form differs from the term's is entered into the result
 * (at most maxTerms; one more sets the status's omitted and ends the run),
 * and while its depth is below maxDepth its related entries that pass the
 * relation set and minStrength and lead to a word not yet visited are
 * queued behind. Every queue entry carries its own result index (-1 when it
 * was not entered, as the term itself), which its successors take as
 * parent. A word is visited once: the visited set is a bit per word. */
#ifndef CNET_REFER_H
#define CNET_REFER_H

#include "cnet_dictfile.h"
#include "cnet_termsearch.h"

/* Runs the traversal from term into res (res->count entries filled, room
 * parm->maxTerms) over the open dictionary d with header h. */
void cnet_Traverse(HvkCNETCursor** slot, HvkCNETDictionary* d, const HvkCNETHeader* h,
                   const HvkCNETWord* term, const HvkCNETReferParm* parm, HvkCNETReferResult* res,
                   HvkCNETStatus* st);

/* Lists the words without a higher term (of a set of symmetric relations
 * only the lowest-numbered one); omitted counts those beyond maxTerms. */
void cnet_HighestTerms(HvkCNETDictionary* d, const HvkCNETHeader* h, const HvkCNETReferParm* parm,
                       HvkCNETReferResult* res, HvkCNETStatus* st);

/* Nonzero reserved bytes of a term or parameter record. */
bool cnet_WordReserved(const HvkCNETWord* w);
bool cnet_ReferParmReserved(const HvkCNETReferParm* p);

#endif
