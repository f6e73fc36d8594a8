/* Word normalisation: the exported word functions, the engine's boundary
 * for callers that turn words into key cells themselves (the thesaurus
 * engine). The engine's own routines are in hvkwnorm.h.
 *
 * Normalisation type: 1 full text, 2 item. */
#ifndef HVKNORM_H
#define HVKNORM_H

#include "hvkapi.h"

/* A word to key cells in buf (buf_size bytes); *key_len receives their
 * length in bytes. Type not 1 or 2: 2/2685; the word does not fit: 101/1124. */
HVK_CAPI void HVKnormalizeWord(uint8_t cp, const uint8_t* text, int32_t text_len, uint8_t* buf,
                               int32_t buf_size, int32_t* key_len, int32_t type, HvkStatus* gsp);

/* Key cells back to text of the code page. Type not 1 or 2: 2/2686; the text
 * (with the shift-in byte that closes an open double-byte run) does not fit:
 * 101/2687. */
HVK_CAPI void HVKunnormalizeWord(uint8_t cp, const uint8_t* cells, int32_t cells_len, uint8_t* buf,
                                 int32_t buf_size, int32_t* text_len, int32_t type, HvkStatus* gsp);

#endif
