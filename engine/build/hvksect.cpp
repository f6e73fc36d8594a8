/*
 * Encodes positions as differences, gathers document entries in a caller's block on their way to
 * the store, and writes key records and the basic information to the main file. While bytes wait
 * in the block, storePos already counts them, so it runs ahead of what hvk_FileWrite has been
 * given. Writing keys raises counters in an HvkBasicInfo held in memory; hvk_BasicInfoWrite puts
 * them on disk, and the size check and the key block index then compute file positions from them.
 * A finished section can also be appended to another, its posting offsets shifted to their new
 * place.
 */
#include "hvksect.h"
#include "hvkqsort.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "hvkcoder.h"
#include "hvkkeyf.h"
#include "hvkpsbr.h"
#include "hvkseam.h"
#include "hvkstatus.h"
#include "hvkwbuf.h"

namespace {

constexpr int64_t kMB = 0x100000;

}  // namespace

// ---- posting encoder and document entries ---------------------------------

void hvk_EncoderInit(HvkPostEncoder* enc, HvkStatus* status) {
    // Cleared first, so that after a failed malloc base is null and hvk_EncoderFree can still be
    // called.
    memset(enc, 0, sizeof *enc);
    enc->base = static_cast<uint8_t*>(malloc(HVK_ENCODER_STEP));
    if (enc->base == nullptr) {
        hvk_StatusFile(status, HVK_RC_MEMORY, 222, nullptr, 0);
        return;
    }
    enc->end = enc->base + HVK_ENCODER_STEP;
    enc->cursor = enc->base;
}

void hvk_EncoderFree(HvkPostEncoder* enc) {
    free(enc->base);
    memset(enc, 0, sizeof *enc);
}

// Starts a new document's codes and keeps the buffer at the size it has grown to. With lastPos at
// 0, the first position is encoded as its own value.
void hvk_EncoderReset(HvkPostEncoder* enc) {
    enc->cursor = enc->base;
    enc->lastPos = 0;
}

// Appends the distance from the position before: 5, 9, 20 after a reset go in as 5, 4, 11. If the
// buffer cannot grow, the position is left out and lastPos stays, with the failure in status.
void hvk_EncodePosition(HvkPostEncoder* enc, int32_t position, HvkStatus* status) {
    // hvk_PutPos is given no end to stop at, so the room is made sure of beforehand. Growing may
    // move the buffer, hence base, end and cursor are all handed over by address.
    if (enc->end - enc->cursor < 7) {
        int32_t size = (int32_t)(enc->end - enc->base) + HVK_ENCODER_STEP;
        if (hvk_WorkBufGrow(size, &enc->base, &enc->end, &enc->cursor, 0, status) != 0) return;
    }
    enc->cursor = hvk_PutPos(enc->cursor, (uint32_t)(position - enc->lastPos));
    enc->lastPos = position;
}

void hvk_DocBlockFlush(HvkIndexDesc* d, uint8_t* block, int32_t* fill, HvkStatus* status) {
    if (*fill <= 0) return;
    d->storePos -= *fill;  // counted when the bytes entered the block
    hvk_FileWrite(block, *fill, d, status);
    *fill = 0;
}

// Adds one document's entry, a header made of delta and len followed by the codes. An entry
// without codes leaves no trace, so a length of 0 never reaches the short headers below.
void hvk_DocEntryEmitBytes(HvkIndexDesc* d, uint32_t delta, const uint8_t* codes, uint32_t len,
                           uint8_t* block, int32_t* fill, HvkStatus* status) {
    if (len == 0) return;
    // An entry that fits the block with the longest header goes into it
    // in place; a difference and a length below 256 take hvk_PutHeader's
    // short headers here.
    if (*fill + HVK_HEADER_MAX + static_cast<int64_t>(len) <= HVK_DOC_BLOCK - 1) {
        uint8_t* start = block + *fill;
        uint8_t* at = start;
        // The subtraction is unsigned: a delta of 0 wraps round and goes to hvk_PutHeader, leaving
        // 1 to 255 for this branch. The last four bits of delta share a byte with a length below
        // 16; a zero there means the length follows in a byte of its own. Delta 35 with length 5
        // gives 02 35, delta 35 with length 20 gives 02 30 14 (hexadecimal).
        if (delta - 1 < 255 && len < 256) {
            if (delta >= 16) *at++ = static_cast<uint8_t>(delta >> 4);
            const uint8_t x = static_cast<uint8_t>((delta & 15) << 4);
            if (len < 16) {
                *at++ = static_cast<uint8_t>(x | len);
            } else {
                *at++ = x;
                *at++ = static_cast<uint8_t>(len);
            }
        } else {
            at = hvk_PutHeader(at, delta, len);
        }
        if (len <= 16) {
            for (uint32_t i = 0; i < len; ++i) at[i] = codes[i];
        } else {
            memcpy(at, codes, len);
        }
        const int32_t whole = static_cast<int32_t>(at - start) + static_cast<int32_t>(len);
        *fill += whole;
        d->storePos += whole;
        return;
    }
    // Here the longest header would not have fitted. The real one may be shorter, so the entry can
    // still go into the block as it stands.
    uint8_t header[HVK_HEADER_MAX];
    int32_t hs = (int32_t)(hvk_PutHeader(header, delta, len) - header);
    int64_t whole = (int64_t)hs + len;
    if (*fill > 0 && whole + *fill > HVK_DOC_BLOCK - 1) {
        hvk_DocBlockFlush(d, block, fill, status);
        if (status->retcode != 0) return;
    }
    // Either the entry fits behind what the block holds, or the block is empty by now; in both
    // cases fill stays at or below HVK_DOC_BLOCK - 1.
    if (whole < HVK_DOC_BLOCK) {
        memcpy(block + *fill, header, (size_t)hs);
        memcpy(block + *fill + hs, codes, len);
        *fill += (int32_t)whole;
        d->storePos += whole;
        return;
    }
    // Too large even for an empty block. The block was flushed above if it held anything, so the
    // store keeps the order of the entries. storePos is not raised here, as it is only for bytes
    // that enter the block.
    hvk_FileWrite(header, hs, d, status);
    if (status->retcode == 0) hvk_FileWrite(codes, (int32_t)len, d, status);
}

// Adds bytes as they are, without making a header. Bytes that do not fit go straight to the store
// after the flush, even if an empty block could take them.
void hvk_DocBytesEmit(HvkIndexDesc* d, const uint8_t* bytes, uint32_t n, uint8_t* block, int32_t* fill,
                      HvkStatus* status) {
    if (n == 0) return;
    if (*fill + (int64_t)n <= HVK_DOC_BLOCK - 1) {
        memcpy(block + *fill, bytes, n);
        *fill += (int32_t)n;
        d->storePos += n;
        return;
    }
    hvk_DocBlockFlush(d, block, fill, status);
    if (status->retcode == 0) hvk_FileWrite(bytes, (int32_t)n, d, status);
}

// Leaves the encoder untouched: without hvk_EncoderReset before the next document, its entry would
// begin with these codes again.
void hvk_DocEntryEmit(HvkIndexDesc* d, HvkPostEncoder* enc, uint32_t delta, uint8_t* block, int32_t* fill,
                      HvkStatus* status) {
    hvk_DocEntryEmitBytes(d, delta, enc->base, (uint32_t)(enc->cursor - enc->base), block, fill, status);
}

// ---- key records and the basic information ----------------------------------

void hvk_KeyWrite(HvkIndexDesc* d, HvkBasicInfo* b, const HvkKeyRec* rec, uint8_t type, HvkStatus* status) {
    // A type below ')' is a slot number in specialKeys and writes nothing now; its record goes out
    // with hvk_BasicInfoWrite.
    if (type < ')') {
        b->specialKeys[type] = *rec;
        return;
    }
    int n = 1;
    switch (rec->kind) {
        case 'D':
        case 'F':
            if (b->fixedRecords == 0x7fffffff)
                return hvk_StatusFile(status, HVK_RC_VOCABULARY, 526, nullptr, 0);
            ++b->fixedKeys;
            ++b->fixedRecords;
            // Character keys are counted among the fixed keys too. hvk_KeyBlockIndexBuild skips
            // the first charKeys records, so they must be written ahead of the other fixed keys.
            if (rec->kind == 'D') ++b->charKeys;
            break;
        case 'V':
            if (b->varRecords == 0x7fffffff)
                return hvk_StatusFile(status, HVK_RC_VOCABULARY, 527, nullptr, 0);
            ++b->varKeys;
            ++b->varRecords;
            // A long key lies in rec as n records in a row, the first of kind V and the others of
            // kind C. With n = 3, varKeys rises by 1 and varRecords by 3.
            n = rec->records > 1 ? rec->records : 1;
            break;
        default:
            return hvk_StatusFile(status, HVK_RC_UNEXPECTED, 501, nullptr, 0);
    }
    HvkKeyRec out = *rec;
    hvk_KeyRecSwap(&out);
    if (hvk_BufWrite(&out, HVK_KEYREC, 1, d->mainFile) != 1)
        return hvk_StatusMainFile(status, HVK_RC_WRITE, 502, d);
    d->mainPos += HVK_KEYREC;
    if (n > 1) {
        HvkKeyRec cont[HVK_KEY_MAX_RECORDS];
        for (int i = 1; i < n; ++i) {
            if (rec[i].kind != 'C') return hvk_StatusFile(status, HVK_RC_UNEXPECTED, 503, nullptr, 0);
            cont[i - 1] = rec[i];
        }
        // Continuations do not pass through hvk_KeyRecSwap; only the 16-bit number at bytes 4 and
        // 5 of the first one is put in file byte order.
        uint8_t* c = reinterpret_cast<uint8_t*>(&cont[0]);
        uint16_t total;
        memcpy(&total, c + 4, 2);
        total = hvk_Be16(total);
        memcpy(c + 4, &total, 2);
        if (hvk_BufWrite(cont, HVK_KEYREC, (uint32_t)(n - 1), d->mainFile) != (uint32_t)(n - 1))
            return hvk_StatusMainFile(status, HVK_RC_WRITE, 504, d);
        d->mainPos += (int64_t)HVK_KEYREC * (n - 1);
        b->varRecords += n - 1;
    }
    if (rec->lastDoc > b->maxPostDoc) b->maxPostDoc = rec->lastDoc;
}

void hvk_BasicInfoWrite(HvkIndexDesc* d, const HvkBasicInfo* src, HvkStatus* status) {
    // Works on a copy, since the byte swap below would otherwise spoil the caller's counters.
    HvkBasicInfo b = *src;
    memcpy(b.version, HVK_VERSION_TAG, 4);
    b.writeTime = (int32_t)(uint32_t)hvk_Now();
    b.maxDoc = b.maxPostDoc;
    if (d->subPart != 0) b.docCount = 0;
    b.keyUnit = 0;
    for (int t = 0; t < HVK_SPECIAL_KEYS; ++t) {
        HvkKeyRec& k = b.specialKeys[t];
        k.records = 0;
        k.head[0] = (uint8_t)t;
        memset(k.head + 1, 0, 5);
        // An unused slot gets fixed values, even where hvk_SectionAppend has just shifted its
        // offset.
        if (k.length == 0 && k.form == 0) {
            k.lastDoc = -1;
            k.offLow = 0;
        }
    }
    hvk_BasicInfoSwap(&b);
    if (d->mainFile == nullptr || hvk_BufSeek(d->mainFile, d->baseOffset, 0) != 0)
        return hvk_StatusMainFile(status, HVK_RC_SEEK, 505, d);
    if (hvk_BufWrite(&b, HVK_BINF_SIZE, 1, d->mainFile) != 1)
        return hvk_StatusMainFile(status, HVK_RC_WRITE, 506, d);
    // The file now stands at the first key record, where hvk_SectionAppend goes on writing without
    // a seek.
    d->mainPos = d->baseOffset + HVK_BINF_SIZE;
}

namespace {
int64_t keyRegionEnd(const HvkIndexDesc* d, const HvkBasicInfo* b) {
    // Widened before the sum, as each count may come close to the 32-bit limit.
    return d->baseOffset + HVK_BINF_SIZE + (int64_t)HVK_KEYREC * ((int64_t)b->fixedRecords + b->varRecords);
}
}  // namespace

void hvk_MainFileCheckSize(HvkIndexDesc* d, HvkBasicInfo* b, HvkStatus* status) {
    // A section that recorded no posting size of its own is measured in its
    // store; the recorded size is otherwise authoritative (shared stores).
    int64_t bytes = d->sharedDataLength;
    if (bytes == 0) {
        // Measuring moves the store's file; it goes back where the
        // descriptor says it is, so that later writes land behind the data.
        bool seq = d->store != nullptr && !(d->formatFlags & HVK_FMT_BLOCK);
        int64_t at = seq ? hvk_FileTell(d, status) : 0;
        int64_t kept = d->storePos;
        if (status->retcode == 0) bytes = hvk_FileGetSize(d->store, status);
        if (status->retcode == 0 && seq) {
            hvk_FileSeek(d, at, status);
            // hvk_FileSeek sets storePos itself, which would lose the bytes still waiting in a
            // block, so the earlier count is put back.
            d->storePos = kept;
        }
    }
    if (status->retcode != 0) return;
    // Whole megabytes plus one, hence never 0: an empty store gives 1, exactly 1 MB gives 2.
    b->postingMB = (int32_t)(bytes / kMB + 1);
    if (d->mainFile == nullptr || hvk_BufSeek(d->mainFile, 0, 2) != 0)
        return hvk_StatusMainFile(status, HVK_RC_SEEK, 516, d);
    int64_t expect = keyRegionEnd(d, b) + 16 * (int64_t)b->blockEntries + 24 * (int64_t)b->table24;
    if (hvk_BufTell(d->mainFile) != expect) hvk_StatusFile(status, HVK_RC_INTEGRITY, 517, nullptr, 0);
}

namespace {

// An index array sorted by ascending sum.
void sortBySum(int32_t* idx, int32_t n, const std::vector<HvkKeyBlockEntry>& e) {
    hvk_QuickSort(idx, n, [&e](int32_t a, int32_t b) { return e[a].postingBytes < e[b].postingBytes; });
}

}  // namespace

// Appends a table with one entry for each run of fixed keys sharing their first cell, then records
// its size in the basic information.
void hvk_KeyBlockIndexBuild(HvkIndexDesc* d, HvkStatus* status) {
    d->formatFlags &= (uint8_t)~HVK_FMT_TAKE_INFO;
    hvk_IndexOpenMainFile(d, "rb+", status);
    if (status->retcode != 0) return;
    HvkBasicInfo b;
    hvk_BasicInfoRead(d, &b, nullptr, status);
    auto finish = [&]() {
        // After a failure the close reports into scratch, so the first failure stays in status.
        HvkStatus scratch{};
        hvk_IndexCloseMainFile(d, status->retcode == 0 ? status : &scratch);
    };
    if (status->retcode != 0) return finish();
    // Without fixed keys beyond the character keys, or with a table already there, only the basic
    // information is rewritten; a second call thus adds no second table.
    if (b.fixedKeys <= b.charKeys || b.cellSize > 3 || b.blockEntries > 0) {
        hvk_BasicInfoWrite(d, &b, status);
        return finish();
    }
    int64_t at = d->baseOffset + HVK_BINF_SIZE + (int64_t)HVK_KEYREC * b.charKeys;
    if (hvk_BufSeek(d->mainFile, at, 0) != 0) {
        hvk_StatusMainFile(status, HVK_RC_SEEK, 507, d);
        return finish();
    }
    std::vector<HvkKeyBlockEntry> entries;
    size_t cell = (size_t)b.cellSize;
    HvkKeyRec key[HVK_KEY_MAX_RECORDS];
    for (int32_t n = b.charKeys; n < b.fixedRecords; ++n) {
        hvk_KeyRead(d, key, -1, status);
        if (status->retcode != 0) return finish();
        // Compares with the last entry only, so keys of one prefix must be adjacent. With charKeys
        // 10 and prefixes AB, AB, AC, the entries start at records 10 and 12.
        if (entries.empty() || memcmp(entries.back().prefix, key[0].head, cell) != 0) {
            try {
                // Room is made here, inside the try, so that the push_back below never has to
                // allocate.
                if (entries.size() == entries.capacity())
                    entries.reserve(entries.empty() ? 2048 : entries.capacity() + 1024);
            } catch (const std::bad_alloc&) {
                hvk_StatusFile(status, HVK_RC_MEMORY, entries.empty() ? 508 : 509, nullptr, 0);
                return finish();
            }
            HvkKeyBlockEntry e{};
            memcpy(e.prefix, key[0].head, cell);
            e.firstRecord = n;
            entries.push_back(e);
        }
        entries.back().postingBytes += key[0].length;
    }
    int32_t count = (int32_t)entries.size();
    std::vector<int32_t> idx;
    try {
        idx.resize((size_t)count);
    } catch (const std::bad_alloc&) {
        hvk_StatusFile(status, HVK_RC_MEMORY, 510, nullptr, 0);
        return finish();
    }
    for (int32_t i = 0; i < count; ++i) idx[(size_t)i] = i;
    if (count > 1) sortBySum(idx.data(), count, entries);
    // The rank is the place by ascending posting bytes: sums of 300, 100, 200 get ranks 2, 0, 1.
    // It must be set before the swap below, as the sort compares native numbers.
    for (int32_t r = 0; r < count; ++r) entries[(size_t)idx[(size_t)r]].rank = r;
    for (HvkKeyBlockEntry& e : entries) {
        e.firstRecord = (int32_t)hvk_Be32((uint32_t)e.firstRecord);
        e.postingBytes = (int32_t)hvk_Be32((uint32_t)e.postingBytes);
        e.rank = (int32_t)hvk_Be32((uint32_t)e.rank);
    }
    if (hvk_BufSeek(d->mainFile, 0, 2) != 0) {
        hvk_StatusMainFile(status, HVK_RC_SEEK, 511, d);
        return finish();
    }
    // The table has to begin right behind the last key record, where hvk_MainFileCheckSize expects
    // it.
    if (hvk_BufTell(d->mainFile) != keyRegionEnd(d, &b)) {
        hvk_StatusFile(status, HVK_RC_INTEGRITY, 512, nullptr, 0);
        return finish();
    }
    if (count > 0 && hvk_BufWrite(entries.data(), (uint32_t)(sizeof(HvkKeyBlockEntry) * (size_t)count), 1,
                                  d->mainFile) != 1) {
        hvk_StatusMainFile(status, HVK_RC_WRITE, 513, d);
        return finish();
    }
    // Set only once the table is written; an earlier failure leaves the basic information on disk
    // as it was.
    b.blockEntries = count;
    hvk_BasicInfoWrite(d, &b, status);
    finish();
}

void hvk_SectionAppend(HvkIndexDesc* target, HvkIndexDesc* source, HvkStatus* status) {
    // Taken before anything is copied: the source's postings will begin here, so a key at offset
    // 40 moves to 1040 if h is 1000.
    int64_t h = target->storePos;
    hvk_IndexOpenFiles(source, "rb", status);
    auto finish = [&]() {
        HvkStatus scratch{};
        hvk_IndexCloseFiles(source, status->retcode == 0 ? status : &scratch);
    };
    if (status->retcode != 0) return finish();
    HvkBasicInfo b;
    hvk_BasicInfoRead(source, &b, nullptr, status);
    if (status->retcode != 0) return finish();
    for (HvkKeyRec& k : b.specialKeys) hvk_KeySetOffset(k, hvk_KeyOffset(k) + h);
    hvk_BasicInfoWrite(target, &b, status);
    if (status->retcode != 0) return finish();

    if (hvk_BufSeek(source->mainFile, source->baseOffset + HVK_BINF_SIZE, 0) != 0) {
        hvk_StatusMainFile(status, HVK_RC_READ, 2117, source);
        return finish();
    }
    int64_t records = (int64_t)b.fixedRecords + b.varRecords;
    for (int64_t i = 0; i < records; ++i) {
        HvkKeyRec k;
        if (hvk_BufRead(&k, HVK_KEYREC, 1, source->mainFile) != 1) {
            hvk_StatusMainFile(status, HVK_RC_READ, 2117, source);
            return finish();
        }
        // Continuation records are copied unchanged; others are swapped to native order for the
        // shift and back again.
        if (k.kind != 'C') {
            hvk_KeyRecSwap(&k);
            hvk_KeySetOffset(k, hvk_KeyOffset(k) + h);
            hvk_KeyRecSwap(&k);
        }
        if (hvk_BufWrite(&k, HVK_KEYREC, 1, target->mainFile) != 1) {
            hvk_StatusMainFile(status, HVK_RC_WRITE, 2118, target);
            return finish();
        }
        target->mainPos += HVK_KEYREC;
    }

    int64_t size = hvk_FileGetSize(source->store, status);
    if (status->retcode != 0) return finish();
    hvk_FileSeek(source, 0, status);
    uint8_t piece[8192];
    for (int64_t done = 0; done < size && status->retcode == 0;) {
        int32_t n = (int32_t)(size - done < (int64_t)sizeof piece ? size - done : (int64_t)sizeof piece);
        hvk_FileRead(piece, n, source, status);
        if (status->retcode != 0) break;
        hvk_FileWrite(piece, n, target, status);
        done += n;
    }
    finish();
}

// Moves the store to its end and leaves it there. The -1 of a failure makes hvk_StoreHolds refuse
// any range.
int64_t hvk_StoreEnd(HvkIndexDesc* d, HvkStatus* status) {
    hvk_FileSeek(d, -1, status);
    return status->retcode == 0 ? d->storePos : -1;
}

bool hvk_StoreHolds(int64_t end, int64_t offset, int32_t len, HvkStatus* status) {
    // Subtracting len from end avoids the overflow that offset + len could have. With end 100 and
    // len 20, offset 80 passes and 81 fails.
    if (offset < 0 || len < 0 || offset > end - len) {
        hvk_Fail(status, HVK_RC_INTEGRITY, 3223);
        return false;
    }
    return true;
}
