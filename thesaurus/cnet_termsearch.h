/* Term search over a dictionary's engine item index (one document per
 * word: document number = word number, item 1 = the word's display form),
 * and the two term forms: the normalized form the dictionary stores
 * (HVKnormalizeWord, type 2) and the display form the index holds
 * (HVKunnormalizeWord, type 2), each at most 192 bytes.
 *
 * A cursor kept in a caller's slot holds the engine search handle open
 * across searches of one dictionary, so repeated lookups do not reopen
 * the index. */
#ifndef CNET_TERMSEARCH_H
#define CNET_TERMSEARCH_H

#include "cnet_dictfile.h"
#include "hvkapi.h"

struct HvkCNETCursor {
    void* handle; /* engine search handle; null until the first search */
    HvkSearchCond cond;
    HvkItemCond item;
    HvkResult result;
    char order[2];
    uint8_t display[CNET_TERM_MAX];
};

/* Finds the words whose display form matches term (normalized form).
 * slot null, or a cursor that cannot be allocated: a cursor of the call's
 * own, released before returning. Hits are ordered by their ranking byte,
 * then word number; *hits (caller frees) and *count when asked. A term
 * whose display form is empty (blanks alone) finds no word. Engine
 * failures are taken over last. */
void cnet_FindTermWords(HvkCNETCursor** slot, const HvkCNETDictionary* d, const HvkCNETHeader* h,
                        const uint8_t* term, int32_t termLength, uint16_t precision, const uint8_t* mask,
                        int32_t* count, HvkOccurrence** hits, HvkCNETStatus* st);

/* Releases the cursor in *slot (its engine handle too) and empties it. */
void cnet_ReleaseTermSearch(HvkCNETCursor** slot, HvkCNETStatus* st);

void cnet_NormalizeTerm(uint8_t cp, const uint8_t* term, int32_t length, uint8_t* out, int32_t room,
                        int32_t* outLength, HvkCNETStatus* st);
/* A display form longer than 192 bytes: 501/4311. */
void cnet_UnnormalizeTerm(uint8_t cp, const uint8_t* term, int32_t length, uint8_t* out, int32_t room,
                          int32_t* outLength, HvkCNETStatus* st);
/* The normalized length of a 43..64-byte term of code page 34, else 0. */
void cnet_ProbeNormalizedLength(uint8_t cp, const uint8_t* term, int32_t length, int32_t* normalized,
                                HvkCNETStatus* st);

#endif
