/*
 * Lays a variable key's patterns out as one head record and its continuations, summing the key
 * bytes they carry.
 */
#include "hvkkcont.h"

#include <string.h>

#include "hvkkeyf.h"

void hvk_KeyContBuild(HvkKeyRec* rec, const HvkPattern* patt) {
    uint8_t n = patt[0].b[7];
    rec[0].kind = 'V';
    rec[0].records = n;
    memcpy(rec[0].head, patt[0].b + 1, 6);
    uint32_t total = 6;
    for (uint8_t i = 1; i < n; ++i) {
        const uint8_t* c = patt[i].b;
        auto* r = reinterpret_cast<uint8_t*>(&rec[i]);
        memset(r, 0, HVK_KEYREC);
        r[0] = 'C';
        r[1] = n;
        r[2] = i;
        memcpy(r + 6, c + 2, 22);
        // The head counts as six, so continuations of 22 and 5 bytes give 6 + 22 + 5 = 33.
        total += c[1] <= 22 ? c[1] : 22;
    }
    // A head alone has no rec[1] to write into.
    if (n > 1) {
        // The total goes into the first continuation record only.
        uint16_t t = static_cast<uint16_t>(total);
        memcpy(reinterpret_cast<uint8_t*>(&rec[1]) + 4, &t, 2);
    }
}
