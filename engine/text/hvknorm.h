/* Word normalisation: the exported word functions and the shared routines
 * that turn a word into the engine's key cells.
 *
 * Normalisation type: 1 full text, 2 item. */
#ifndef HVKNORM_H
#define HVKNORM_H

#include "hvkapi.h"
#include "hvkcp.h"

/* A word to key cells in buf (buf_size bytes); *key_len receives their
 * length in bytes. Type not 1 or 2: 2/2685; the word does not fit: 101/1124. */
HVK_CAPI void HVKnormalizeWord(uint8_t cp, const uint8_t* text, int32_t text_len, uint8_t* buf,
                               int32_t buf_size, int32_t* key_len, int32_t type, HvkStatus* gsp);

/* Key cells back to text of the code page. Type not 1 or 2: 2/2686; the text
 * (with the shift-in byte that closes an open double-byte run) does not fit:
 * 101/2687. */
HVK_CAPI void HVKunnormalizeWord(uint8_t cp, const uint8_t* cells, int32_t cells_len, uint8_t* buf,
                                 int32_t buf_size, int32_t* text_len, int32_t type, HvkStatus* gsp);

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
