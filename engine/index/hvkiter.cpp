/*
 * Walks the keys of an opened index and the postings behind each key, and turns stored key cells
 * back into text, item numbers or numeric values. A key iterator holds one current key: stepping
 * or searching loads its records, and the string, type, count and item getters then read those
 * records. A position iterator starts from the records loaded at that moment and moves through
 * their postings, leaving out deleted documents. Failures are reported through the status
 * argument, so callers test it before using a result. Key iterators are terminated after the
 * position iterators made from them.
 */
#include "hvkiter.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "hvkdel.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"
#include "hvkwnorm.h"

namespace {

// Lowest key number. Subtracting it turns a negative key number into an index of specialKeys, so
// the lowest special key gives index 0.
constexpr int32_t kSpecialBase = -HVK_SPECIAL_KEYS;

int16_t textCellOf(uint8_t cp) {
    HvkCpDesc d{};
    d.cp_number = cp;
    d.codepage = cp;
    return (int16_t)hvk_CharCellSize(&d);
}

const HvkBasicInfo& infoOf(const HvkKeyIterator* it) { return it->subPart->info; }

// Total key length in bytes of the current key's records.
int32_t keyLength(const HvkKeyRec* recs) {
    // A key that fits one record lies in the 6-byte head. Trailing zero padding is still counted
    // here, so callers that want text strip it themselves.
    if (recs[0].kind != 'V' || recs[0].records < 2) return 6;
    const uint8_t* c = reinterpret_cast<const uint8_t*>(&recs[1]);
    uint16_t total;
    memcpy(&total, c + 4, 2);
    // The iterator keeps at most HVK_ITER_RECORDS records, so a larger count or length in the file
    // must not lead past that array. With 3 records the length is capped at 6 + 22 * 2 = 50.
    int32_t records = std::min<int32_t>(recs[0].records, HVK_ITER_RECORDS);
    return std::min<int32_t>(total, 6 + 22 * (records - 1));
}

// The stored bytes of the current key, at most cap.
int32_t storedBytes(const HvkKeyRec* recs, uint8_t* out, int32_t cap) {
    int32_t total = keyLength(recs);
    int32_t n = 0;
    for (int32_t i = 0; i < 6 && n < cap && n < total; ++i) out[n++] = recs[0].head[i];
    for (int32_t r = 1; n < total && n < cap; ++r) {
        // In a continuation record the key bytes start at offset 6 and run for 22 bytes. A 30-byte
        // key takes 6 bytes from the head, 22 from record 1 and 2 from record 2.
        const uint8_t* c = reinterpret_cast<const uint8_t*>(&recs[r]) + 6;
        for (int32_t i = 0; i < 22 && n < total && n < cap; ++i) out[n++] = c[i];
    }
    return n;
}

// The binary search needs the list in ascending order. A null list means that nothing is deleted.
bool isDeleted(const uint32_t* docs, uint32_t count, uint32_t doc) {
    return docs != nullptr && std::binary_search(docs, docs + count, doc);
}

// Three-byte text cells to the two-byte cells of the keys.
void compactCells(const uint8_t* in, int32_t n, uint8_t* out, int32_t* outLen) {
    int32_t o = 0;
    for (int32_t i = 0; i + 3 <= n; i += 3) {
        out[o++] = in[i];
        // The class goes into the top two bits and the low six bits of the character below it:
        // character 0x41 with class 2 gives 0x81. The mask drops higher bits, so classes 4 and 5
        // end up as 0 and 1.
        out[o++] = (uint8_t)((((in[i + 2] % 6) << 6) | (in[i + 1] % 64)) & 0xFF);
    }
    *outLen = o;
}

}  // namespace

// ---- key cells to text ---------------------------------------------------------

void hvk_ExpandKeyCells(const uint8_t* cells, int32_t n, uint8_t* buf, int32_t bufLen, int32_t* outLen) {
    // Undoes compactCells as far as two bytes allow: the two lost bits of the character and the
    // folded class are inferred from the first byte and the character range. The input is read as
    // two-byte cells, and an odd last byte is ignored.
    int32_t o = 0;
    for (int32_t i = 0; i + 2 <= n; i += 2) {
        uint8_t b0 = cells[i], b1 = cells[i + 1];
        // A zero first byte marks padding and ends the key. The space test leaves at least one
        // byte of the buffer unused, so a caller needs one byte more than the expanded cells take.
        if (b0 == 0 || bufLen - o <= 3) break;
        uint8_t c0 = b0, c1 = (uint8_t)(b1 & 0x3F), c2 = (uint8_t)(b1 >> 6);
        if (b0 != 0x20 && b0 != 0x21) {
            // Outside first bytes 0x20 and 0x21 the second byte had its high bit set, which the
            // six-bit form lost. Inside them, 0x20 0x81 splits into character 1 and class 2, and
            // adding 0x40 below restores 0x41.
            c1 |= 0x80;
        } else if (c1 == ' ' || (c1 >= '0' && c1 <= '9')) {
            c2 = c1 == ' ' ? HVK_CLS_BLANK : HVK_CLS_DIGIT;
        } else if (c2 != 0 && (c1 == 0 || c1 < '!')) {
            c1 |= 0x40;
        }
        // Class 0 is read as a symbol, except after first bytes 186 and 187, whose cells keep
        // class 0.
        if (c2 == 0 && b0 != 186 && b0 != 187) c2 = HVK_CLS_SYMBOL;
        buf[o++] = c0;
        buf[o++] = c1;
        buf[o++] = c2;
    }
    *outLen = o;
}

void hvk_KeyCellsToText(const uint8_t* key, int32_t n, int cp, int16_t keyCell, int16_t textCell,
                        uint8_t* buf, int32_t bufLen, int32_t* outLen, HvkStatus* status) {
    *outLen = 0;
    std::vector<uint8_t> expanded;
    const uint8_t* cells = key;
    int32_t len = n;
    // Equal cell sizes need no expansion and the key is used in place. Different sizes can be
    // expanded for code pages 34 and 37; another code page is an error and leaves the output
    // length at 0.
    if (keyCell != textCell) {
        if (cp != 34 && cp != 37) {
            hvk_StatusSet(status, HVK_RC_CODEPAGE, 1690, nullptr, nullptr, 0);
            return;
        }
        try {
            // Six bytes of two-byte cells grow to 9 bytes of three-byte cells. The extra byte
            // satisfies the space test in hvk_ExpandKeyCells, which would otherwise drop the last
            // cell. The divisor is kept above zero.
            expanded.resize((size_t)(n * textCell / (keyCell > 0 ? keyCell : 1) + 1));
        } catch (const std::bad_alloc&) {
            hvk_StatusSet(status, HVK_RC_MEMORY, 1691, nullptr, nullptr, 0);
            return;
        }
        hvk_ExpandKeyCells(key, n, expanded.data(), (int32_t)expanded.size(), &len);
        cells = expanded.data();
    }
    HvkRc rc = hvk_UnnormalizeWordRc(cp, cells, len, buf, bufLen, outLen, 1);
    if (rc.rc != 0) {
        hvk_StatusSet(status, rc.rc, rc.sub, nullptr, nullptr, 0);
        return;
    }
    // Single-byte text: one character per cell; lower-case letters come back
    // in lower case.
    if (textCell > 0 && *outLen == len / textCell)
        for (int32_t i = 0; i < *outLen; ++i)
            if (cells[i * textCell + textCell - 1] == HVK_CLS_LOWER && isalpha(buf[i]))
                buf[i] = (uint8_t)tolower(buf[i]);
}

// ---- key information -------------------------------------------------------------

int32_t hvk_GetKeyInfo(HvkOpenIndex* oi, const uint8_t* cells, int32_t len, HvkWordCellScanner scanner,
                       int16_t textCell, uint32_t counts[2], HvkStatus* status) {
    // The counts start at the full document count of each sub-part, and each window looked up can
    // only lower them. The result is therefore an upper bound for documents holding the whole
    // text, not an exact count.
    HvkOpenKind& k = oi->full;
    counts[0] = (uint32_t)k.docs[0].info.docCount;
    counts[1] = oi->partPresent[1] ? (uint32_t)k.docs[1].info.docCount : 0;
    // The scanner works on non-const pointers, so it gets a copy and the caller's cells stay as
    // they are.
    std::vector<uint8_t> work(cells, cells + len);
    uint8_t* p = work.data();
    uint8_t* end = work.data() + len;
    int32_t windows = 0;
    while (p < end && status->retcode == 0) {
        uint8_t *s = nullptr, *we = nullptr, *next = nullptr;
        int kind = scanner(p, end, textCell, &s, &we, &next);
        if (s == nullptr || we == nullptr || we <= s) break;
        bool word = kind != 0;  // the cell scanners answer 1 for a word
        // A word is looked up among the keys of the documents' sub-part. Other text goes to the
        // vocabulary sub-part, whose postings lead to the long keys that contain the window.
        HvkOpenPart& first = word ? k.docs[0] : k.vocab[0];
        int16_t indexCell = first.info.cellSize > 0 ? first.info.cellSize : 2;
        int32_t keyBytes = first.fixedLen;
        // Converts the key width to text bytes: 6 key bytes with three-byte text cells and
        // two-byte index cells give a window of 9 text bytes, or three characters.
        int32_t windowText = keyBytes * textCell / indexCell;
        int32_t pieceLen = (int32_t)(we - s);
        int32_t w = std::min(pieceLen, windowText);
        uint8_t key[8] = {};
        int32_t keyLen = 0;
        if (textCell == indexCell) {
            keyLen = std::min<int32_t>(w, 6);
            memcpy(key, s, (size_t)keyLen);
        } else {
            compactCells(s, w, key, &keyLen);
        }
        ++windows;
        for (int j = 0; j < 2; ++j) {
            if (!oi->partPresent[j]) break;
            HvkOpenPart& part = word ? k.docs[j] : k.vocab[j];
            if (part.desc.mainFile == nullptr) break;
            HvkOpenPart& primary = k.docs[j];
            uint32_t limit = (uint32_t)primary.info.docCount;
            int32_t n = 0;
            HvkKeyRec rec;
            hvk_KeySeek(key, &part, &rec, &n, status);
            if (status->retcode != 0) return windows;
            uint64_t sum = 0;
            HvkKeyRec recs[HVK_KEY_MAX_RECORDS];
            // Keys that begin with the window's bytes are neighbours, so the walk adds them up
            // until the prefix changes. It stops early once the sum reaches the document count,
            // because a higher sum could not narrow the result.
            while (n >= 0 && n < part.info.fixedRecords && sum < limit &&
                   memcmp(rec.head, key, (size_t)keyLen) == 0) {
                if (word) {
                    sum += (uint32_t)rec.docCount;
                } else {
                    // In the vocabulary a posting's document number stands for a variable key of
                    // the primary sub-part, offset by its fixed records: with 1000 fixed records,
                    // number 5 means key 1005. That key's document count is what gets added.
                    HvkListReader r{};
                    hvk_ListReaderInit(&r, &rec, 0);
                    for (hvk_ListReaderNextDoc(&part.desc, &r, 0, status);
                         r.docEnd != 'Y' && status->retcode == 0;
                         hvk_ListReaderNextDoc(&part.desc, &r, r.doc + 1, status))
                        for (hvk_ListReaderNextPos(&part.desc, &r, 0, status);
                             r.posEnd != 'Y' && status->retcode == 0;
                             hvk_ListReaderNextPos(&part.desc, &r, r.pos + 1, status)) {
                            hvk_KeyRead(&primary.desc, recs, primary.info.fixedRecords + r.doc, status);
                            if (status->retcode == 0) sum += (uint32_t)recs[0].docCount;
                        }
                    hvk_ListReaderClose(&r, status);
                    if (status->retcode != 0) return windows;
                }
                if (++n >= part.info.fixedRecords) break;
                hvk_KeyRead(&part.desc, recs, n, status);
                if (status->retcode != 0) return windows;
                rec = recs[0];
            }
            // One document can be counted under several keys, so the sum may exceed the number of
            // documents and is cut to it.
            if (sum > limit) sum = limit;
            counts[j] = std::min<uint32_t>(counts[j], (uint32_t)sum);
        }
        // A piece longer than the window is covered by overlapping windows, one text cell apart.
        // With a 9-byte window, a 15-byte piece of three-byte cells is looked up at offsets 0, 3
        // and 6, if the scanner returns its rest as one piece each time.
        p = pieceLen > windowText ? s + textCell : (we > p ? we : next);
        if (p <= s && next != nullptr && next > s) p = next;
    }
    return windows;
}

// ---- key iterator ------------------------------------------------------------------

void hvk_KeyIteratorInit(HvkKeyIterator** mainIt, HvkKeyIterator** suppIt, HvkOpenIndex* oi,
                         const HvkIndexInfo* parm, int32_t kind, int32_t firstKey, int32_t lastKey) {
    HvkOpenKind& k = kind == 2 ? oi->item : oi->full;
    auto make = [&](HvkOpenPart* part) {
        // Zeroed memory leaves the sibling null until the main iterator is linked. A failed
        // allocation is reported just by a null pointer, so the caller has to test for it.
        auto* it = static_cast<HvkKeyIterator*>(calloc(1, sizeof(HvkKeyIterator)));
        if (it == nullptr) return it;
        it->openIndex = oi;
        if (parm != nullptr) it->partParm = *parm;
        it->subPart = part;
        it->codePage = part->info.codepage;
        it->partPurpose = part->info.purpose;
        it->scanner = hvk_WordCellScanners[part->info.wordRule ? 1 : 0];
        it->cellSize = textCellOf(it->codePage);
        it->firstKey = it->nextKey = firstKey;
        it->currentKey = firstKey;
        int32_t last = part->info.fixedRecords + part->info.varRecords - 1;
        // One unsigned comparison tests both ends, since a number below -41 wraps to a huge value.
        // With last = 99, a lastKey of 50 is kept, while 150 and -100 both become 99. A lastKey of
        // -1 is in range and ends the walk after the special keys.
        it->lastKey = (uint32_t)lastKey + 41u < (uint32_t)last + 41u ? lastKey : last;
        return it;
    };
    *mainIt = make(&k.docs[0]);
    if (suppIt != nullptr) *suppIt = oi->partPresent[1] ? make(&k.docs[1]) : nullptr;
    // One termination, with the main iterator, releases both.
    if (*mainIt != nullptr && suppIt != nullptr) (*mainIt)->sibling = *suppIt;
}

// Call this for the main iterator and not for its sibling as well, which would then be freed
// twice. The index is handed back through oi and stays open.
void hvk_KeyIteratorTerm(HvkKeyIterator* it, HvkOpenIndex** oi) {
    if (oi != nullptr) *oi = it != nullptr ? it->openIndex : nullptr;
    if (it != nullptr) free(it->sibling);
    free(it);
}

int32_t hvk_KeyIteratorHasMoreKeys(const HvkKeyIterator* it) { return it->nextKey <= it->lastKey ? 1 : 0; }

int32_t hvk_KeyIteratorGetNextKey(HvkKeyIterator* it, HvkStatus* status) {
    // Past the end the call changes nothing and returns the key that is already loaded.
    if (it->nextKey > it->lastKey) return it->currentKey;
    int32_t n = it->nextKey;
    if (n < 0) {
        // Special keys come from the basic information in memory and need no file access.
        it->records[0] = infoOf(it).specialKeys[n - kSpecialBase];
    } else {
        HvkKeyRec recs[HVK_KEY_MAX_RECORDS];
        hvk_KeyRead(&it->subPart->desc, recs, n, status);
        // The records are read into a local array first, so a failed read leaves the current key,
        // its records and the next key number unchanged.
        if (status->retcode != 0) return it->currentKey;
        // A key of this iterator takes at most 36 records, whatever the file says.
        int32_t count = recs[0].kind == 'V'
                            ? std::min<int32_t>(std::max<int32_t>(recs[0].records, 1), HVK_ITER_RECORDS)
                            : 1;
        memcpy(it->records, recs, sizeof(HvkKeyRec) * (size_t)count);
    }
    it->currentKey = n;
    const HvkKeyRec& r = it->records[0];
    // A long key occupies several key numbers, so the next key starts behind its records: key 10
    // with 3 records is followed by 13. The step uses the stored count, not the one limited for
    // copying.
    it->nextKey = n + (r.kind == 'V' && n >= 0 && r.records > 0 ? r.records : 1);
    return it->currentKey;
}

namespace {

// Loads key n, moved into the iterator's range. If n falls on a continuation record, it steps back
// one number at a time to the head: with a key at 20 to 22, asking for 22 loads 22, 21 and then
// 20. It does not go below firstKey, even if that is a continuation record.
void visit(HvkKeyIterator* it, int32_t n, HvkStatus* status) {
    it->nextKey = std::min(std::max(n, it->firstKey), it->lastKey);
    hvk_KeyIteratorGetNextKey(it, status);
    while (status->retcode == 0 && it->records[0].kind == 'C' && it->currentKey > it->firstKey) {
        it->nextKey = it->currentKey - 1;
        hvk_KeyIteratorGetNextKey(it, status);
    }
}

}  // namespace

int32_t hvk_KeyIteratorSearchKeyString(HvkKeyIterator* it, const uint8_t* text, int32_t len,
                                       HvkStatus* status) {
    // Looks up the first piece the scanner finds in the normalized text and leaves the iterator on
    // a key. The return value does not tell a match from a near miss, so a caller that needs an
    // exact hit has to compare the key string.
    const HvkBasicInfo& b = infoOf(it);
    std::vector<uint8_t> cells((size_t)len * (size_t)it->cellSize + 1);
    int32_t n = 0;
    hvk_NormalizeTerm(it->codePage, text, len, cells.data(), (int32_t)cells.size(), &n, it->partPurpose,
                      &it->partParm, status);
    if (status->retcode != 0) return it->currentKey;
    uint8_t *s = nullptr, *we = nullptr, *next = nullptr;
    int kind = it->scanner(cells.data(), cells.data() + n, it->cellSize, &s, &we, &next);
    if (s == nullptr || we == nullptr || we <= s) return it->currentKey;
    int32_t pieceLen = (int32_t)(we - s);
    if (b.disable & 1) hvk_MarkWordChars(s, pieceLen, b.cellSize);
    // The copy is taken after the marking, so that it carries the same marks as the stored cells
    // it is compared with.
    std::vector<uint8_t> piece(s, we);
    if (b.cellSize != b.keyUnit && b.cellSize == 3) {
        int32_t m = 0;
        compactCells(s, pieceLen, piece.data(), &m);
        piece.resize((size_t)m);
    }
    int32_t low, high;
    // Words lie in the fixed region behind the numbered keys, other text in the variable region.
    // Each region is searched by itself.
    if (kind != 0) {  // a word
        low = b.charKeys;
        high = b.fixedRecords;
    } else {
        low = b.fixedRecords;
        high = b.fixedRecords + b.varRecords;
    }
    uint8_t stored[HVK_ITEM_STRING_MAX];
    while (low < high) {
        visit(it, low + (high - low) / 2, status);
        if (status->retcode != 0) return it->currentKey;
        int32_t key = it->currentKey;
        // A visit that stepped back onto the head of a long key below low
        // moves on; a key at low itself is compared like any other.
        if (key < low) {
            hvk_KeyIteratorGetNextKey(it, status);
            if (status->retcode != 0 || it->currentKey == key) break;
            low = it->currentKey;
            continue;
        }
        if (key > high) break;
        int32_t got = storedBytes(it->records, stored, sizeof stored);
        // Bytes are compared over the shared length, and on a tie the shorter key sorts first. An
        // 8-byte piece whose first 6 bytes equal a 6-byte key gives 2, so the search goes on above
        // that key.
        int c = memcmp(piece.data(), stored, (size_t)std::min<int32_t>((int32_t)piece.size(), got));
        if (c == 0) c = (int)piece.size() - got;
        if (c == 0) return it->currentKey;
        if (c < 0)
            high = key - 1;
        else
            low = key + 1;
    }
    // Without an exact hit the iterator is placed where the search narrowed down to. This key is
    // not compared again.
    visit(it, high, status);
    return it->currentKey;
}

void hvk_KeyIteratorGetKeyString(HvkKeyIterator* it, uint8_t* buf, int32_t bufLen, int32_t* outLen,
                                 HvkStatus* status) {
    const HvkBasicInfo& b = infoOf(it);
    *outLen = 0;
    int32_t n = it->currentKey;
    if (n >= 0 && n < b.charKeys) {
        char num[16];
        int len = snprintf(num, sizeof num, "%d", hvk_GetCode16(it->records[0].head));
        // The digits need room for their terminating zero too, so a four-digit code takes a buffer
        // of 5 bytes. The zero is not counted in the output length.
        if (len >= bufLen) {
            hvk_StatusSet(status, HVK_RC_NORMALIZE, 2687, nullptr, nullptr, 0);
            return;
        }
        memcpy(buf, num, (size_t)len + 1);
        *outLen = len;
        return;
    }
    // The fixed region is stored in cells of the part's cell size; variable and special keys use
    // the key unit. The choice decides how padding is stripped and whether cells are expanded.
    int16_t keyCell = n >= 0 && n < b.fixedRecords ? b.cellSize : b.keyUnit;
    if (keyCell <= 0) keyCell = 2;
    uint8_t stored[HVK_ITEM_STRING_MAX];
    int32_t total = storedBytes(it->records, stored, sizeof stored);
    // A short key is zero-padded in its head: the padding is no text.
    while (total >= keyCell && memcmp(stored + total - keyCell, "\0\0\0", (size_t)keyCell) == 0)
        total -= keyCell;
    hvk_KeyCellsToText(stored, total, it->codePage, keyCell, it->cellSize, buf, bufLen, outLen, status);
}

uint8_t hvk_KeyIteratorGetKeyType(const HvkKeyIterator* it) { return it->records[0].kind; }

// This is the count stored with the key. It takes no account of the deletion list, unlike the two
// functions below that read the postings.
int32_t hvk_KeyIteratorGetDocumentCount(const HvkKeyIterator* it) { return it->records[0].docCount; }

namespace {

// Walks the current key's postings with a posting cursor of its own; hits
// counts postings, otherwise changes of the reported document.
int32_t countPostings(HvkKeyIterator* it, bool hits, HvkStatus* status) {
    HvkOpenPart* part = it->subPart;
    HvkListReader cursorReader{};
    HvkIndexDesc cursorDesc{};
    HvkPostCursor cur{};
    hvk_PostCursorOpen(part, &cursorReader, &cursorDesc, &cur, status);
    if (status->retcode != 0) return 0;
    const uint32_t* del = hvk_DelListGetDocs(part->desc.delList);
    uint32_t delCount = hvk_DelListGetCount(part->desc.delList);
    HvkListReader r{};
    hvk_ListReaderInit(&r, &it->records[0], 0);
    int32_t count = 0;
    int32_t previous = -1;
    for (hvk_ListReaderNextDoc(&part->desc, &r, 0, status); r.docEnd != 'Y' && status->retcode == 0;
         hvk_ListReaderNextDoc(&part->desc, &r, r.doc + 1, status)) {
        if (!hits && isDeleted(del, delCount, (uint32_t)r.doc)) continue;
        for (hvk_ListReaderNextPos(&part->desc, &r, 0, status); r.posEnd != 'Y' && status->retcode == 0;
             hvk_ListReaderNextPos(&part->desc, &r, r.pos + 1, status)) {
            // The cursor turns the reader's document and position into the posting as reported.
            // Its segNo can differ from r.doc, which is why hits are checked against the deletion
            // list by segNo.
            hvk_PostCursorSeek(part, &cursorReader, &cursorDesc, r.doc, r.pos - r.posOffset, &cur, status);
            if (status->retcode != 0) break;
            if (hits) {
                // Reported documents 5, 5, 7 count as 3 hits or 2 documents. The document count
                // compares with the previous posting alone, so 5, 7, 5 would give 3.
                if (!isDeleted(del, delCount, (uint32_t)cur.segNo)) ++count;
            } else if (cur.segNo != previous) {
                previous = cur.segNo;
                ++count;
            }
        }
    }
    // Closing runs after a failed walk too, with a status of its own so that an earlier error is
    // kept. After an error the returned count covers just the postings read so far.
    HvkStatus st{};
    hvk_ListReaderClose(&r, &st);
    hvk_PostCursorClose(part, &cursorReader, &cursorDesc);
    hvk_StatusKeepFirst(status, &st);
    return count;
}

}  // namespace

int32_t hvk_KeyIteratorGetDocumentCountEx(HvkKeyIterator* it, HvkStatus* status) {
    return countPostings(it, false, status);
}

int32_t hvk_KeyIteratorGetHitCount(HvkKeyIterator* it, HvkStatus* status) {
    return countPostings(it, true, status);
}

void hvk_KeyIteratorGetItemString(const HvkKeyIterator* it, uint8_t* buf, int32_t bufLen, int32_t* outLen) {
    *outLen = storedBytes(it->records, buf, bufLen > 0 ? bufLen : 0);
}

// Needs at least one key byte. The second byte is the class that marks a numeric item and is
// skipped here.
void hvk_DecodeNumItemKey(const uint8_t* key, int32_t len, int32_t* itemNo, double* value) {
    int32_t at;
    if (key[0] & 0x80) {
        *itemNo = ((key[0] << 8) & 0x7FFF) | (len > 2 ? key[2] : 0);
        at = 3;
    } else {
        *itemNo = key[0];
        at = 2;
    }
    uint8_t v[8] = {};
    for (int i = 0; i < 8 && at + i < len; ++i) v[i] = key[at + i];
    // Values are stored so that plain byte order is numeric order: a set top bit means
    // non-negative and is cleared, otherwise every bit is inverted. BF F0 followed by zeros
    // becomes 3F F0 and so 1.0; 40 0F followed by FF bytes becomes BF F0 and so -1.0.
    if (v[0] & 0x80)
        v[0] &= 0x7F;
    else
        for (uint8_t& x : v) x = (uint8_t)~x;
    uint64_t bits = 0;
    for (uint8_t x : v) bits = bits << 8 | x;
    // The bytes were joined high byte first, so the result does not depend on the machine's byte
    // order. The bits are taken as an IEEE 754 double.
    memcpy(value, &bits, sizeof bits);
}

void hvk_KeyIteratorGetItem(HvkKeyIterator* it, uint8_t* itemType, int32_t* itemNo, uint8_t* buf,
                            int32_t bufLen, int32_t* outLen, double* value, HvkStatus* status) {
    const HvkBasicInfo& b = infoOf(it);
    if (bufLen > 0) memset(buf, 0, (size_t)bufLen);
    uint8_t stored[HVK_ITEM_STRING_MAX];
    int32_t len = storedBytes(it->records, stored, sizeof stored);
    *outLen = std::min(len, bufLen > 0 ? bufLen : 0);
    memcpy(buf, stored, (size_t)*outLen);
    *value = 0;
    // For a numeric item the result is in value and itemNo, so the raw bytes copied above are
    // wiped and the output length is 0.
    if (len >= 2 && stored[1] == HVK_CLS_LENGTH) {
        *itemType = 'N';
        hvk_DecodeNumItemKey(stored, len, itemNo, value);
        if (bufLen > 0) memset(buf, 0, (size_t)bufLen);
        *outLen = 0;
        return;
    }
    *itemType = 'C';
    *itemNo = 0;
    if (len == 0) return;
    int16_t unit = it->currentKey >= 0 && it->currentKey < b.fixedRecords ? b.cellSize : b.keyUnit;
    if (unit <= 0) unit = 2;
    int32_t from = 0, to = len;
    // Marker cells carry the item number in their first byte and enclose the text. With two-byte
    // cells, a low marker at 0 and a high marker at 8 leave bytes 2 to 7 as text. Without markers
    // the whole key is text and the item number stays 0.
    for (int32_t i = 0; i + unit <= len; i += unit) {
        uint8_t cls = stored[i + unit - 1];
        if (cls == HVK_CLS_ITEM_LOW) {
            *itemNo = stored[i];
            from = i + unit;
        } else if (cls == HVK_CLS_ITEM_HIGH) {
            *itemNo = stored[i];
            to = i;
            break;
        }
    }
    if (to < from) to = from;
    hvk_KeyCellsToText(stored + from, to - from, it->codePage, unit, it->cellSize, buf, bufLen, outLen,
                       status);
}

// ---- position iterator -----------------------------------------------------------------

namespace {

// Moves to the next posting whose reported document is not deleted, going on to the next document
// when one runs out of positions. hasEntry is 1 while a posting is loaded but not yet taken; at
// the end of the list it is 0 and docEnd is 'Y'.
void advance(HvkPosIterator* pit, HvkStatus* status) {
    pit->hasEntry = 0;
    HvkOpenPart* part = pit->keyIterator->subPart;
    HvkListReader& r = pit->reader;
    while (r.docEnd != 'Y') {
        hvk_ListReaderNextPos(&part->desc, &r, r.pos + 1, status);
        if (status->retcode != 0) return;
        if (r.posEnd == 'Y') {
            hvk_ListReaderNextDoc(&part->desc, &r, r.doc + 1, status);
            if (status->retcode != 0) return;
            continue;
        }
        pit->hasEntry = 1;
        hvk_PostCursorSeek(part, &pit->cursorReader, &pit->cursorDesc, r.doc, r.pos - r.posOffset,
                           &pit->cursor, status);
        if (status->retcode != 0) return;
        // The check has to follow the seek, because the deletion list is compared with the
        // cursor's document number, not the reader's.
        if (!isDeleted(pit->deleted, pit->deletedCount, (uint32_t)pit->cursor.segNo)) return;
        pit->hasEntry = 0;
    }
}

}  // namespace

// A null *place creates an iterator; otherwise the existing one is restarted on the key now loaded
// in it. A restart keeps the document range, deletion list and cursor of the first call, so
// firstDoc and lastDoc have no effect then and the key should belong to the same sub-part.
void hvk_PosIteratorInit(HvkPosIterator** place, HvkKeyIterator* it, uint32_t firstDoc, uint32_t lastDoc,
                         HvkStatus* status) {
    HvkOpenPart* part = it->subPart;
    HvkPosIterator* pit = *place;
    bool fresh = pit == nullptr;
    if (fresh) {
        pit = static_cast<HvkPosIterator*>(calloc(1, sizeof(HvkPosIterator)));
        if (pit == nullptr) {
            hvk_StatusSet(status, HVK_RC_MEMORY, 1694, nullptr, nullptr, 0);
            return;
        }
        pit->keyIterator = it;
        pit->firstDoc = firstDoc;
        pit->lastDoc = lastDoc;
        pit->deleted = hvk_DelListGetDocs(part->desc.delList);
        pit->deletedCount = hvk_DelListGetCount(part->desc.delList);
        hvk_PostCursorOpen(part, &pit->cursorReader, &pit->cursorDesc, &pit->cursor, status);
        if (status->retcode == 0) hvk_ListReaderInit(&pit->reader, &it->records[0], 0);
    } else {
        pit->keyIterator = it;
        if (hvk_ListReaderReset(&pit->reader, &it->records[0], 0, status) == 0)
            hvk_PostCursorInit(part, &pit->cursorReader, &pit->cursorDesc, &pit->cursor, status);
    }
    pit->hasEntry = 0;
    if (status->retcode == 0)
        hvk_ListReaderNextDoc(&part->desc, &pit->reader, (int32_t)pit->firstDoc, status);
    if (status->retcode != 0) {
        // The close calls get a scratch status so that the error that led here is what the caller
        // sees. A new iterator is freed and *place stays null; a reused one is closed but its
        // memory still belongs to the caller.
        HvkStatus scratch{};
        hvk_ListReaderClose(&pit->reader, &scratch);
        hvk_PostCursorClose(part, &pit->cursorReader, &pit->cursorDesc);
        if (fresh) free(pit);
        return;
    }
    *place = pit;
}

// Reaches the sub-part through the key iterator, which must therefore still exist at this point.
void hvk_PosIteratorTerm(HvkPosIterator* pit, HvkStatus* status) {
    hvk_ListReaderClose(&pit->reader, status);
    hvk_PostCursorClose(pit->keyIterator->subPart, &pit->cursorReader, &pit->cursorDesc);
    free(pit);
}

// Loads the next posting if none is waiting, so repeated calls do not skip any. On an error it
// returns 1, so a loop on the result has to test the status as well.
int32_t hvk_PosIteratorHasMorePoss(HvkPosIterator* pit, HvkStatus* status) {
    if (!pit->hasEntry) {
        advance(pit, status);
        if (status->retcode != 0) return 1;
    }
    if (pit->reader.docEnd == 'Y') return 0;
    // The last document is included: with lastDoc 7, document 7 gives 8 > 8, which is false, and
    // the walk goes on, while document 8 ends it.
    return (uint32_t)pit->cursor.segNo + 1 > pit->lastDoc + 1 ? 0 : 1;
}

// Takes the waiting posting, or loads one first if hvk_PosIteratorHasMorePoss was not called. The
// cursor stays on it, so read document number and position before the next
// hvk_PosIteratorHasMorePoss call, which moves on.
void hvk_PosIteratorGetNextPos(HvkPosIterator* pit, HvkStatus* status) {
    if (!pit->hasEntry) advance(pit, status);
    pit->hasEntry = 0;
}

uint32_t hvk_PosIteratorGetDocumentNumber(const HvkPosIterator* pit) { return (uint32_t)pit->cursor.segNo; }

uint32_t hvk_PosIteratorGetDocumentPosition(const HvkPosIterator* pit) {
    return (uint32_t)pit->cursor.relPos;
}
