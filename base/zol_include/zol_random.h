/* Random numbers: the IBAA generator (indirection, barrel-shift, accumulate
 * and add) with 256 words of state, seeded by the minimal-standard
 * multiplicative congruential step from the tick count. Not for secrets.
 * Draws change the state even through const operations: one thread at a
 * time per generator. */
#ifndef ZOL_RANDOM_H
#define ZOL_RANDOM_H

#include <stdint.h>

#include "zol_export.h"

class ZOL_EXPORT ZolClRandomNumberGenerator {
public:
    ZolClRandomNumberGenerator();

    uint32_t getRandomNumber() const;
    /* 0..bound; the bound itself only for the largest raw result. */
    uint32_t getRandomNumber(uint32_t ulBound) const;

private:
    void init(uint32_t ulSeed) const;
    void ibaa() const;

    mutable uint32_t m_aulMemory[256];
    mutable uint32_t m_aulResults[256];
    mutable uint32_t m_ulAccumulator;
    mutable uint32_t m_ulPrevious;
    mutable uint32_t m_ulCount;
};

#endif
