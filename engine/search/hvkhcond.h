/* The compiled condition a held search keeps for its next search.
 *
 * A search handle that holds its index open keeps the last search's
 * compiled condition (prepared, compiled and its words set up) with a deep
 * copy of everything the compilation read: the condition's kind, code page,
 * discon count and text (a simple condition's options and ranges too), the
 * ranking request's fields other than its pointers, the estimate mode, the
 * parts mask and the open parts' index information. The next search takes
 * it over only when every one of those compares equal and the open is the
 * held one taken over as it stood (an index opened afresh never reuses
 * one). Only the text kinds (simple conditions and query strings) are
 * kept; a compilation while the trace is on is never skipped, so that the
 * trace stays whole.
 *
 * A kept condition is compiled on the heap (HvkSearchHeap), and nothing
 * of the search writes into it but the words' document frequencies, which
 * every search clears first. */
#ifndef HVKHCOND_H
#define HVKHCOND_H

#include "hvkopen.h"
#include "hvkscomp.h"
#include "hvksdrv.h"

/* What a compilation is made from. */
struct HvkCondInputs {
    const HvkSearchCond* cond;
    const HvkRankInfo* rinfp;
    int32_t estimate;
    int mask;
    const HvkIndexInfo* full;
    const HvkIndexInfo* item;
};

/* True when a compilation from in may be kept in oi's handle (then it is
 * made on the heap). */
bool hvk_HeldCondKeepable(const HvkOpenIndex* oi, const HvkCondInputs& in);

/* A kept condition: one heap block, this record, then the condition's text
 * with its terminating zero, then a simple condition's ranges. */
struct HvkHeldCond {
    HvkCompiledCond cc;   /* empty while a search has taken it over */
    HvkSearchWordSet set; /* cc's words as the word paths read them, or empty */
    uint8_t kind;
    uint8_t codepage;
    bool hasText;
    bool ranked;
    int32_t discon;
    int32_t estimate;
    int mask;
    size_t textLen;
    uint32_t rangeCount;
    uint32_t reuses;        /* searches that took it over */
    HvkSimpleOption option; /* range pointer cleared */
    HvkRankInfo rank;       /* pointers cleared */
    HvkIndexInfo full, item;
};

/* Moves oi's kept condition into *cc (its words into *set) when it was compiled from the same
 * inputs on this open (*held is then its block, for hvk_HeldCondPut or
 * hvk_HeldCondDrop); otherwise frees it and returns false. */
bool hvk_HeldCondTake(HvkOpenIndex* oi, const HvkCondInputs& in, HvkCompiledCond* cc, HvkSearchWordSet* set,
                      HvkHeldCond** held);

/* Keeps *cc and *set in oi (both are left empty): in held's block when it was taken
 * over, else in a new one under in. Releases it instead when oi is not held,
 * the inputs are not keepable or memory runs out. */
void hvk_HeldCondPut(HvkOpenIndex* oi, const HvkCondInputs& in, HvkCompiledCond* cc, HvkSearchWordSet* set,
                     HvkHeldCond* held);

/* Frees a taken block whose condition and words the caller released. */
void hvk_HeldCondDrop(HvkHeldCond* held);

#endif
