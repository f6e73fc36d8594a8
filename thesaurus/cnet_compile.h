/* Compiling a definition file into a new dictionary file set (registration
 * Steps 1 to 3):
 *   1. collect the blocks, every term occurrence into the term sorter with
 *      a running term id;
 *   2. number the words (the first occurrence of each normalized term, in
 *      term-id order) and drop blocks equivalent to an earlier one
 *      (hvkC704W);
 *   3. write the words in word-number order, each with its groups and its
 *      related entries (strength ((F - 1) * (S - 1)) / 99 + 1 from the
 *      word's first strength F and the other occurrence's S), then the
 *      groups, then the header.
 * Work files of the sorter lie in the first directory and are removed at
 * the end whatever the outcome. */
#ifndef CNET_COMPILE_H
#define CNET_COMPILE_H

#include "cnet_dictfile.h"
#include "cnet_format.h"

/* Related entries of one word: sorted by word, kind, number, strength,
 * repeats dropped; hvkC706W for a word both higher and lower than another
 * (display form of term in the warning; prefix the definition file).
 * Returns the new count. */
int32_t cnet_FinishRelatedEntries(HvkCNETRelated* entries, int32_t count, uint8_t cp, const uint8_t* term,
                                  int32_t termLength, const HvkCNETOptions* opt, const char* prefix);

/* Steps 1 to 3 into the new-set dictionary object (set 1, set up). */
void cnet_CompileSteps(HvkCNETDictionary* d, const HvkCNETFileSpec* spec, const HvkCNETCodePageBlock* cp,
                       const HvkCNETOptions* opt, HvkCNETStatus* st);

#endif
