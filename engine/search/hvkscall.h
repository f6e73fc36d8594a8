/* Search entry points: the ranking request made from the caller's
 * HvkRankInfo. */
#ifndef HVKSCALL_H
#define HVKSCALL_H

#include "hvkrank.h"

/* Fills req from rinfp (checks 2/1104, 2/1105, 2/1106, 2/1713); without
 * rank_param, *defaults receives an allocated block of 0.2 and 0.5 (11/1776)
 * that the caller frees. Returns 0, or the return code set. */
int32_t hvk_RankRequestMake(const HvkRankInfo* rinfp, HvkRankRequest* req, float** defaults,
                            HvkStatus* status);

#endif
