/* Reading the basic-information record, its comparison and the key block
 * index; one key record by number. */
#include "hvkbinf.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "hvkidesc.h"
#include "hvkkeyf.h"
#include "hvkstatus.h"

namespace {

void swap16(int16_t& v) { v = (int16_t)hvk_Swap16((uint16_t)v); }
void swap32(int32_t& v) { v = (int32_t)hvk_Swap32((uint32_t)v); }

void mainPath(HvkIndexDesc* d, char* path) { hvk_MakeIndexPath(path, HVK_IDX_PATH, d, HVK_K_MAIN); }

// A failure on the main file, its path made only then: a key is read at
// every word's open.
void failMain(HvkIndexDesc* d, HvkStatus* status, int32_t rc, int32_t code, int err) {
    char path[HVK_IDX_PATH];
    mainPath(d, path);
    hvk_StatusFile(status, rc, code, path, err);
}

}  // namespace

void hvk_KeyRecSwap(HvkKeyRec* k) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    k->offHigh = hvk_Swap16(k->offHigh);
    k->offLow = hvk_Swap32(k->offLow);
    swap32(k->length);
    swap32(k->lastDoc);
    swap32(k->docCount);
#else
    (void)k;
#endif
}

// Only the int16 and int32 fields are turned. The byte fields and parmInt keep their disk order,
// and the special keys go through hvk_KeyRecSwap.
void hvk_BasicInfoSwap(HvkBasicInfo* b) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (int16_t* p : {&b->keyChars, &b->cellSize, &b->headUnits, &b->blockLength, &b->blockParam2,
                       &b->blockSize, &b->blockThreshold, &b->keyUnit})
        swap16(*p);
    // Walks the fifteen int32 counts as one run, so it depends on them staying adjacent from
    // maxPostDoc to writeTime. A field of another type put between them would be swapped wrongly.
    for (int32_t* p = &b->maxPostDoc; p <= &b->writeTime; ++p) swap32(*p);
    for (HvkKeyRec& k : b->specialKeys) hvk_KeyRecSwap(&k);
#else
    (void)b;
#endif
}

const char* hvk_GetVersion() { return HVK_VERSION_TAG; }

void hvk_BasicInfoRead(HvkIndexDesc* d, HvkBasicInfo* b, HvkKeyBlockEntry** blockIndex, HvkStatus* status) {
    // With a shared source, both the file and the path shown in errors are the source's, while the
    // base offset is still taken from d.
    HvkBufFile* f = d->shareSource != nullptr ? d->shareSource->mainFile : d->mainFile;
    char path[HVK_IDX_PATH];
    mainPath(d->shareSource != nullptr ? d->shareSource : d, path);
    if (f == nullptr || f->error != 0 || hvk_BufSeek(f, d->baseOffset, 0) != 0) {
        hvk_StatusFile(status, HVK_RC_SEEK, 201, path, f != nullptr && f->error > 0 ? f->error : errno);
        return;
    }
    if (hvk_BufRead(b, HVK_BINF_SIZE, 1, f) != 1) {
        hvk_StatusFile(status, HVK_RC_READ, 202, path, errno);
        return;
    }
    hvk_BasicInfoSwap(b);
    // Set after the swap because the disk holds 0 here; code working on the memory image needs the
    // real unit.
    b->keyUnit = 2;
    if (blockIndex != nullptr && b->blockEntries != 0) hvk_KeyBlockIndexRead(d, b, blockIndex, status);
}

int32_t hvk_CheckVersion(HvkOpenPart* part, const HvkBasicInfo* b, HvkStatus* status) {
    if (memcmp(b->version, HVK_VERSION_TAG, 4) != 0) {
        hvk_StatusFile(status, HVK_RC_VERSION, 232, nullptr, 0);
        return -1;
    }
    // Reached only when the version matches, so a mismatch leaves the part unchanged. The fixed
    // key length is in bytes: 3 key characters in cells of 2 give 6.
    memcpy(&part->info, b, sizeof *b);
    part->fixedLen = (int16_t)(b->keyChars * b->cellSize);
    return b->keyChars;
}

void hvk_IndexInfoFromBasic(const HvkBasicInfo* b, HvkIndexInfo* out) {
    out->ngram_len = b->keyChars;
    out->aux_len = b->headUnits;
    out->cell_size = b->cellSize;
    memcpy(out->format, b->format, 4);
    out->codepage = b->codepage;
    out->purpose = b->purpose;
    out->disable = b->disable;
    out->word_rule = b->wordRule;
    out->zero1 = b->parmInt;
    out->vvglength = b->groupSize;
}

// Stops at the first difference, so the order of the tests decides which code is reported. The
// version test looks at e alone.
void hvk_BasicInfoCompare(const HvkBasicInfo* a, const HvkBasicInfo* e, HvkStatus* status) {
    auto fail = [&](int32_t rc, int32_t ec) { hvk_StatusFile(status, rc, ec, nullptr, 0); };
    if (memcmp(e->version, HVK_VERSION_TAG, 4) != 0) return fail(HVK_RC_VERSION, 233);
    // A stored 0 for head units means 3, so a record with 0 matches one with 3.
    auto units = [](int16_t v) { return v == 0 ? 3 : v; };
    if (a->keyChars != e->keyChars || units(a->headUnits) != units(e->headUnits) ||
        a->cellSize != e->cellSize)
        return fail(HVK_RC_BASICINFO, 234);
    if (a->groupSize != e->groupSize) return fail(HVK_RC_BASICINFO, 235);
    if (a->blockThreshold != e->blockThreshold) return fail(HVK_RC_BASICINFO, 297);
    if (a->blockLength != e->blockLength || a->blockParam2 != e->blockParam2 || a->blockSize != e->blockSize)
        return fail(HVK_RC_BASICINFO, 298);
    // Eight bytes from codepage on cover code page, purpose, disable, word rule and the four bytes
    // of parmInt. This relies on these fields being adjacent in the layout.
    if (memcmp(&a->codepage, &e->codepage, 8) != 0) return fail(HVK_RC_BASICINFO, 236);
    if (memcmp(a->format, e->format, 4) != 0) return fail(HVK_RC_BASICINFO, 237);
    // Only the kind of each special key has to agree; offsets, lengths and document counts are not
    // compared.
    for (int t = 0; t < HVK_SPECIAL_KEYS; ++t)
        if (a->specialKeys[t].kind != e->specialKeys[t].kind) return fail(HVK_RC_BASICINFO, 226);
}

void hvk_KeyBlockIndexRead(HvkIndexDesc* d, const HvkBasicInfo* b, HvkKeyBlockEntry** out,
                           HvkStatus* status) {
    *out = nullptr;
    // An empty index is no error: *out stays null and the status is not touched.
    if (b->blockEntries <= 0) return;
    size_t n = (size_t)b->blockEntries;
    char path[HVK_IDX_PATH];
    mainPath(d, path);
    // The index starts behind all key records. With 10 fixed and 5 variable records that is 1296 +
    // 28 * 15 = 1716. The sum is made in 64 bits so that large counts can't wrap.
    int64_t at = (int64_t)HVK_BINF_SIZE + (int64_t)HVK_KEYREC * ((int64_t)b->fixedRecords + b->varRecords);
    // The counts come from the file: the index they place must lie inside it
    // before anything is allocated for it.
    if (b->fixedRecords < 0 || b->varRecords < 0 || d->mainFile == nullptr ||
        at + (int64_t)(n * sizeof(HvkKeyBlockEntry)) > hvk_BufSize(d->mainFile)) {
        hvk_StatusFile(status, HVK_RC_INTEGRITY, 3207, path, 0);
        return;
    }
    // From here on each failure frees the array before returning, and *out is set only at the end,
    // so the caller never gets a half-read index.
    auto* arr = static_cast<HvkKeyBlockEntry*>(malloc(n * sizeof(HvkKeyBlockEntry)));
    if (arr == nullptr) {
        hvk_StatusFile(status, HVK_RC_MEMORY, 203, nullptr, 0);
        return;
    }
    if (d->mainFile == nullptr || hvk_BufSeek(d->mainFile, at, 0) != 0) {
        hvk_StatusFile(status, HVK_RC_SEEK, 204, path, errno);
        free(arr);
        return;
    }
    if (hvk_BufRead(arr, (uint32_t)(n * sizeof(HvkKeyBlockEntry)), 1, d->mainFile) != 1) {
        hvk_StatusFile(status, HVK_RC_READ, 205, path, errno);
        free(arr);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        swap32(arr[i].firstRecord);
        swap32(arr[i].postingBytes);
        swap32(arr[i].rank);
    }
    *out = arr;
}

// Reads two records at once because the length of a key with several records stands in the first
// continuation record, not in the head.
void hvk_KeyRecordLoad(HvkIndexDesc* d, HvkKeyRec* rec, int16_t keyUnit, int16_t* keyLen, int32_t n,
                       HvkStatus* status) {
    if (n < 0) {
        hvk_StatusFile(status, HVK_RC_UNEXPECTED, 210, nullptr, 0);
        return;
    }
    if (d->mainFile == nullptr ||
        hvk_BufSeek(d->mainFile, (int64_t)HVK_BINF_SIZE + (int64_t)HVK_KEYREC * n, 0) != 0) {
        failMain(d, status, HVK_RC_SEEK, 211, errno);
        return;
    }
    HvkKeyRec two[2];
    uint32_t got = hvk_BufRead(two, HVK_KEYREC, 2, d->mainFile);
    // A single record is enough when the key has just one, as with the last record before the end
    // of the file. The count is one byte, so it can be tested before the swap.
    if (got == 0 || (got == 1 && two[0].records > 1)) {
        if (hvk_BufEof(d->mainFile))
            failMain(d, status, HVK_RC_EOF, 212, 0);
        else
            failMain(d, status, HVK_RC_READ, 213, errno);
        return;
    }
    *rec = two[0];
    hvk_KeyRecSwap(rec);
    if (two[0].records <= 1) {
        int unit = keyUnit > 0 ? keyUnit : 1;
        int len = 6;
        int last = ((6 - 1) / unit) * unit;  // start of the last whole unit
        // Drops trailing units whose first byte is zero. With unit 2 and bytes 41 42 43 44 00 00,
        // len starts at 6 and last at 4; head[4] is zero, so len becomes 4, and head[2] ends the
        // loop. Testing len first keeps last from being used once it is negative.
        while (len > 0 && two[0].head[last] == 0) {
            len = last;
            last -= unit;
        }
        *keyLen = (int16_t)(len < 0 ? 0 : len);
    } else {
        // The continuation record has not been swapped, so its length is put together from
        // big-endian bytes: 1 and 4 give 260.
        const uint8_t* c = reinterpret_cast<const uint8_t*>(&two[1]);
        *keyLen = (int16_t)(c[4] << 8 | c[5]);
    }
}
