/* The key table's filing one occurrence at a time (hvk_PattAdd and the
 * character key of a delimiter or field), and the table's life: made,
 * emptied and freed with the run's buffers.
 *
 * hvk_PattAdd makes an occurrence's key (hvkpatt.h): a word's cells become
 * key units of the part's unit size (three-byte cells two-byte units, the
 * class byte in the top two bits of the second), a key of up to six bytes
 * is its six head bytes, and every key is followed by eight zero bytes so
 * that the table compares it by whole words. A word longer than the
 * vocabulary index can frame (768 key bytes) is refused (40). Words of
 * three-byte cells and six-byte fixed keys, most of a text's occurrences,
 * take a first road with the same checks and keys. */
#include <string.h>

#include "hvkflush.h"
#include "hvkktab.h"
#include "hvkpatt.h"
#include "hvkstatus.h"

using namespace hvkkt;

void hvk_PattAdd(HvkWorkArea* wa, uint8_t type, const uint8_t* key, int32_t docno, int32_t pos,
                 int32_t length, HvkStatus* status) {
    // Words of three-byte cells and n-grams of six bytes, most of a text's
    // occurrences, first: the same checks and keys as the general way below.
    if ((type == HVK_PATT_KEY || type == HVK_PATT_STOP) && wa->keys != nullptr && key != nullptr && pos > 0 &&
        pos <= HVK_DOCLEN_MAX && static_cast<uint32_t>(docno) <= HVK_DOCNO_MAX) {
        alignas(8) uint8_t kb[HVK_KEY_MAX + 16];
        if (length > 0 && wa->cell_size == 3 && wa->unit_size == 2 && length <= HVK_KEY_MAX / 2) {
            const int32_t h = length <= 2 ? 1 : (2 * length + 15) / 22 + 1;
            const uint8_t* cell = key;
            for (int32_t c = 0; c < length; ++c, cell += 3) {
                kb[2 * c] = cell[0];
                kb[2 * c + 1] = static_cast<uint8_t>((cell[1] & 0x3F) | kClassBits.v[cell[2]]);
            }
            uint32_t n = 2 * static_cast<uint32_t>(length);
            memset(kb + n, 0, 8);
            if (n < 6) n = 6;
            fileOccurrence(wa, kVar, 'V', HVK_PATT_KEY, static_cast<uint8_t>(h),
                           type == HVK_PATT_STOP ? 1 : 0, kb, n, docno, pos, h, status);
            return;
        }
        if (length <= 0 && type == HVK_PATT_KEY && (wa->fixed_len >= 6 || wa->fixed_len <= 0)) {
            memset(kb, 0, 8);
            memcpy(kb, key, 6);
            fileOccurrence(wa, kFixed, 'F', HVK_PATT_KEY, 1, 0, kb, 6, docno, pos, 1, status);
            return;
        }
    }
    const bool keyed = type == HVK_PATT_KEY || type == HVK_PATT_RAW || type == HVK_PATT_STOP;
    // A stop word is a variable key: without its cells it is no pattern.
    if (!(type <= 32 || type == HVK_PATT_DOCEND || keyed) || (type == HVK_PATT_STOP && length <= 0)) {
        hvk_Fail(status, HVK_RC_PARAM, 14);
        return;
    }
    int32_t f = wa->cell_size > 0 ? wa->cell_size : 2;
    const int32_t e = wa->unit_size > 0 ? wa->unit_size : 2;
    if (type == HVK_PATT_RAW) f = e;
    if (static_cast<uint32_t>(docno) > HVK_DOCNO_MAX) {
        hvk_Fail(status, HVK_RC_DOCNO_RANGE, docno);
        return;
    }
    if ((pos <= 0 && type != HVK_PATT_DOCEND) || pos > HVK_DOCLEN_MAX) {
        hvk_Fail(status, HVK_RC_DOC_TOO_LARGE, pos);
        return;
    }
    const bool var = keyed && pos > 0 && length > 0;
    const int64_t g = var ? int64_t(length) * f : 0;
    const int64_t keybytes = var ? int64_t(length) * e : 0;  // g * e / f
    // The vocabulary index frames every key in a buffer of this size.
    if (keybytes > HVK_KEY_MAX) {
        hvk_Fail(status, HVK_RC_PARAM, 40);
        return;
    }
    const int32_t h = g <= 6 ? 1 : static_cast<int32_t>((keybytes + 15) / 22 + 1);
    if (type == HVK_PATT_DOCEND) {
        ++wa->doc_ends;
        ++wa->run_docs;
    }
    if (wa->keys == nullptr && tableOf(wa) == nullptr) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return;
    }

    alignas(8) uint8_t kb[HVK_KEY_MAX + 16];
    const uint8_t stop = type == HVK_PATT_STOP ? 1 : 0;
    if (!var) {
        if (type == HVK_PATT_KEY || type == HVK_PATT_RAW) {
            memset(kb, 0, 8);
            if (key) {
                if (type == HVK_PATT_RAW || wa->fixed_len == 6 || wa->fixed_len <= 0 || wa->fixed_len > 6)
                    memcpy(kb, key, 6);
                else if (wa->fixed_len == 4)
                    memcpy(kb, key, 4);
                else
                    memcpy(kb, key, static_cast<size_t>(wa->fixed_len));
            }
            if (type == HVK_PATT_KEY)
                fileOccurrence(wa, kFixed, 'F', HVK_PATT_KEY, 1, 0, kb, 6, docno, pos, h, status);
            else
                fileOccurrence(wa, kChar, 'D', HVK_PATT_KEY, 1, 0, kb, 6, docno, pos, h, status);
        } else {
            uint8_t kind = wa->plain_kind ? wa->plain_kind : 'D';
            fileOccurrence(wa, kSpecial, kind, type, 1, stop, nullptr, 0, docno, pos, h, status);
        }
        return;
    }
    uint32_t n;
    if (e == f) {
        n = static_cast<uint32_t>(g);
        memcpy(kb, key, n);
    } else {
        // Cells of f bytes become key units of e (2) bytes.
        n = 0;
        const uint8_t* cell = key;
        for (int32_t c = 0; c < length; ++c, cell += f) {
            kb[n] = cell[0];
            kb[n + 1] = static_cast<uint8_t>((cell[1] & 0x3F) | kClassBits.v[cell[2]]);
            n += 2;
        }
    }
    // A key of up to six bytes is its six head bytes; the words of the
    // table's compares end in zeros.
    memset(kb + n, 0, 8);
    if (n < 6) n = 6;
    fileOccurrence(wa, kVar, 'V', HVK_PATT_KEY, static_cast<uint8_t>(h), stop, kb, n, docno, pos, h, status);
}

void hvk_PattCharKey(HvkWorkArea* wa, uint16_t number, int32_t docno, int32_t pos, HvkStatus* status) {
    if (docno < 0 || docno > HVK_DOCNO_MAX) {
        hvk_Fail(status, HVK_RC_DOCNO_RANGE, docno);
        return;
    }
    if (pos < 1 || pos > HVK_DOCLEN_MAX) {
        hvk_Fail(status, HVK_RC_DOC_TOO_LARGE, pos);
        return;
    }
    if (wa->keys == nullptr && tableOf(wa) == nullptr) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return;
    }
    alignas(8)
        uint8_t kb[8] = {static_cast<uint8_t>(number >> 8), 14, static_cast<uint8_t>(number), 14, 0, 0, 0, 0};
    fileOccurrence(wa, kChar, 'D', HVK_PATT_KEY, 1, 0, kb, 6, docno, pos, 1, status);
}

const int32_t* hvk_PattDocEnds(const HvkWorkArea* wa, int32_t* n) {
    if (wa->keys == nullptr) {
        *n = 0;
        return nullptr;
    }
    *n = static_cast<int32_t>(wa->keys->docEnds.size());
    return wa->keys->docEnds.data();
}

bool hvk_PattTableAlloc(HvkWorkArea* wa) {
    hvk_PattTableFree(wa);
    if (tableOf(wa) == nullptr) return false;
    emptyBuffer(wa);
    return true;
}

int64_t hvk_PattTableBytes(const HvkWorkArea* wa) { return wa->keys != nullptr ? wa->keys->bytes() : 0; }

void hvk_PattTableFree(HvkWorkArea* wa) {
    hvk_FlusherFree(wa->flusher);
    wa->flusher = nullptr;
    delete wa->keys;
    wa->keys = nullptr;
}
