/* The engine's word normalisation routines: a word into key cells under a
 * part's special alphabet and word rule. The exported word functions are
 * in hvknorm.h. */
#ifndef HVKWNORM_H
#define HVKWNORM_H

#include "hvkcp.h"
#include "hvknorm.h"

/* The special alphabet and word rule of a part, or null when part is null. */
const HvkSpecialAlpha* hvk_SpecialAlphaOf(const HvkIndexInfo* part, HvkSpecialAlpha* out);

/* Clears the status and normalises with mode 0xE0 (type 1) or 0xF0. */
void hvk_NormalizeTerm(int cp, const uint8_t* text, int32_t len, uint8_t* buf, int32_t buf_size,
                       int32_t* out_len, int type, const HvkIndexInfo* part, HvkStatus* gsp);

/* Trims (mode 0x80 leading, 0x20 trailing blanks) and converts (0x40
 * control bytes as blanks, 0x10 unjoined); failure 101/1124. */
void hvk_NormalizeCells(const HvkCpDesc* d, const uint8_t* text, int32_t len, uint8_t* buf, int32_t buf_size,
                        int32_t* out_len, int mode, const HvkIndexInfo* part, HvkStatus* gsp);

#endif
