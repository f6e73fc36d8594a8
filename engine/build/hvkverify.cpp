/* Index verification. */
#include "hvkverify.h"
#include "hvkqsort.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "hvkbinf.h"
#include "hvkbtrc.h"
#include "hvkbuf.h"
#include "hvkcp.h"
#include "hvkdel.h"
#include "hvkframe.h"
#include "hvkidesc.h"
#include "hvkkeyf.h"
#include "hvkplrd.h"
#include "hvkprog.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

#define LOC HVK_LOC("hvk_xoth")

namespace {

constexpr int32_t kBoundaryKey = HVK_SPECIAL_BOUNDARY;
// A key may continue over several records, so the buffers handed to hvk_KeyRead hold this many.
constexpr int kMaxRecs = HVK_KEY_MAX_RECORDS;

/* Disk-order image of a key record for the byte-by-byte order tests. */
void diskImage(const HvkKeyRec& k, uint8_t out[HVK_KEYREC]) {
    HvkKeyRec c = k;
    hvk_KeyRecSwap(&c);
    memcpy(out, &c, HVK_KEYREC);
}

bool hasOffset(const HvkKeyRec& k) { return k.offLow != 0xFFFFFFFFu; }

/* A foreign version tag in the basic information is failure ec. */
void checkVersion(const HvkBasicInfo* b, int32_t ec, HvkStatus* st) {
    if (!hvk_Failed(st) && memcmp(b->version, HVK_VERSION_TAG, 4) != 0) {
        char tag[5] = {};
        memcpy(tag, b->version, 4);
        hvk_StatusSet(st, HVK_RC_VERSION, ec, tag, nullptr, 0);
    }
}

/* Key j of a part's walk into cur: a special key from the basic
 * information, else the next key record with its continuations (*recNo
 * moves past them). Running out of records is integrity failure eofEc. */
void loadKey(HvkIndexDesc* d, const HvkBasicInfo* b, int64_t j, HvkKeyRec* cur, int32_t* recNo, int32_t eofEc,
             HvkStatus* st) {
    if (j < HVK_SPECIAL_KEYS) {
        cur[0] = b->specialKeys[j];
        return;
    }
    hvk_KeyRead(d, cur, *recNo, st);
    if (st->retcode == HVK_RC_EOF) hvk_Fail(st, HVK_RC_INTEGRITY, eofEc);
    if (!hvk_Failed(st)) *recNo += hvk_KeyRecordCount(&cur[0]);
}

/* Prints the percentage when it changed. */
struct Percent {
    char disp;
    // Starting at -1 lets 0% print. With total 200, j = 5 gives 2 and j = 6 gives 3, so only the
    // second prints a new line.
    long last = -1;
    void show(int64_t j, int64_t total) {
        if (disp != 'D') return;
        long p = (long)(j * 100 / (total < 1 ? 1 : total));
        if (p == last) return;
        last = p;
        printf("          %3ld%% \r", p);
        fflush(stdout);
    }
    void done() const {
        if (disp != 'D') return;
        printf("          100%s", "%");
        fflush(stdout);
    }
};

/* The two integrity failures that share error code 448 with the close
 * failure of the output file are told apart on the display. */
void note448(char disp, const char* what) {
    if (disp != 'D') return;
    printf("\n%s\n", what);
    fflush(stdout);
}

/* Steps the reader through every document (and, with positions, every
 * position); fn(doc) before the positions, pos(p) per position. */
template <class DocFn, class PosFn>
void walkList(HvkIndexDesc* d, HvkListReader* r, bool positions, DocFn fn, PosFn pos, HvkStatus* st) {
    for (;;) {
        hvk_ListReaderNextDoc(d, r, r->doc < 0 ? 0 : r->doc + 1, st);
        // The largest int32_t also ends the walk, before fn sees it, since doc + 1 in the next
        // round would overflow.
        if (hvk_Failed(st) || r->docEnd == 'Y' || r->doc == 0x7fffffff) return;
        if (!fn(r->doc)) return;
        if (!positions) continue;
        for (;;) {
            hvk_ListReaderNextPos(d, r, 1, st);
            if (hvk_Failed(st) || r->posEnd == 'Y') break;
            if (!pos(r->pos)) return;
        }
        if (hvk_Failed(st)) return;
    }
}

int docCmp(const HvkDocEntry& a, const HvkDocEntry& b) { return a.doc < b.doc ? -1 : a.doc > b.doc ? 1 : 0; }

// Lower-bound search: it returns the first entry of doc, so a caller can step on through further
// segments of the same document. The first n entries must be sorted. For documents 3, 7, 7, 9 and
// doc 7, hi drops to 2 and then 1, lo rises to 1, and entry 1 is returned.
const HvkDocEntry* findDoc(const HvkDocEntry* t, int32_t n, int32_t doc) {
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (t[mid].doc < doc)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < n && t[lo].doc == doc ? &t[lo] : nullptr;
}

}  // namespace

// Only the document number is compared, so the order among segments of one document is left open;
// the position test in hvk_VerifyPart therefore looks at all of them.
void hvk_SortDocTable(HvkDocEntry* t, int32_t count) {
    hvk_QuickSort(t, count, [](const HvkDocEntry& a, const HvkDocEntry& b) { return docCmp(a, b) < 0; });
}

// table24 may be 0 or must equal the character keys plus the special keys. The loop then reads one
// record per character key for the sake of the read itself: a record that can't be read leaves its
// failure in gsp.
void hvk_VerifyEntryTable(HvkIndexDesc* d, const HvkBasicInfo* b, HvkStatus* gsp) {
    if (b->table24 != 0 && b->table24 != b->charKeys + HVK_SPECIAL_KEYS) {
        hvk_Fail(gsp, HVK_RC_INTEGRITY, 997);
        return;
    }
    std::vector<HvkKeyRec> buf(kMaxRecs);
    for (int32_t n = 0; n < b->charKeys && !hvk_Failed(gsp); ++n) hvk_KeyRead(d, buf.data(), n, gsp);
}

// Checks the block index first against itself and then against the key records at the block
// borders. The entry array is owned here, so each way out must free it, which done() does together
// with setting the failure code.
void hvk_VerifyBlockIndex(HvkIndexDesc* d, const HvkBasicInfo* b, HvkStatus* gsp) {
    HvkKeyBlockEntry* e = nullptr;
    hvk_KeyBlockIndexRead(d, b, &e, gsp);
    if (hvk_Failed(gsp) || e == nullptr) {
        free(e);
        return;
    }
    const int32_t n = b->blockEntries;
    const size_t plen = b->cellSize > 0 && b->cellSize <= 4 ? (size_t)b->cellSize : 4;
    // Code 0 only frees; it is used at the normal end and when gsp already holds a read failure
    // that must not be replaced.
    auto done = [&](int32_t ec) {
        if (ec != 0) hvk_Fail(gsp, HVK_RC_INTEGRITY, ec);
        free(e);
    };
    if ((e[0].firstRecord != 0 && e[0].firstRecord != b->charKeys) || e[n - 1].firstRecord >= b->fixedRecords)
        return done(466);
    // The ranks must be a permutation of 0 to n - 1. With n entries, each in range and none
    // repeated, every slot of byRank gets filled, so the posting-size loop below meets no null
    // pointer.
    std::vector<const HvkKeyBlockEntry*> byRank(n, nullptr);
    for (int32_t i = 0; i < n; ++i) {
        if (e[i].rank < 0 || e[i].rank >= n || byRank[e[i].rank] != nullptr) return done(467);
        byRank[e[i].rank] = &e[i];
        // First records must rise strictly, as two blocks can't start at the same record, while
        // equal prefixes in neighbouring blocks are allowed.
        if (i > 0 &&
            (e[i].firstRecord <= e[i - 1].firstRecord || memcmp(e[i].prefix, e[i - 1].prefix, plen) < 0))
            return done(467);
    }
    for (int32_t i = 0; i + 1 < n; ++i)
        if (byRank[i + 1]->postingBytes < byRank[i]->postingBytes) return done(467);
    std::vector<HvkKeyRec> buf(kMaxRecs);
    // False means either a failed read or a different prefix. Callers tell them apart by asking
    // hvk_Failed(gsp) afterwards.
    auto headIs = [&](int32_t rec, const uint8_t* prefix) {
        hvk_KeyRead(d, buf.data(), rec, gsp);
        return !hvk_Failed(gsp) && memcmp(buf[0].head, prefix, plen) == 0;
    };
    if (!headIs(e[0].firstRecord, e[0].prefix)) return done(hvk_Failed(gsp) ? 0 : 468);
    // Each border is tested from both sides. If block 1 starts at record 40, record 39 must carry
    // the prefix of block 0 and record 40 that of block 1; the last block's end is tested after
    // the loop.
    for (int32_t i = 1; i < n; ++i) {
        if (!headIs(e[i].firstRecord - 1, e[i - 1].prefix) || !headIs(e[i].firstRecord, e[i].prefix))
            return done(hvk_Failed(gsp) ? 0 : 469);
    }
    if (!headIs(b->fixedRecords - 1, e[n - 1].prefix)) return done(hvk_Failed(gsp) ? 0 : 470);
    done(0);
}

// Rebuilds the part's document table from its own lists and compares it with the recorded figures.
// Each key is checked for order, its postings are walked, and the documents met are added to the
// table or looked up in it. Only when all totals agree are the documents that are not deleted
// counted into result and written to outfn; the entry table and block index come last. Every stage
// is skipped once gsp has failed, but the closing steps at the end still run. result must come in
// with -1 in pLowest and pHighest and 0 in pCount.
void hvk_VerifyPart(HvkIndexDesc* d, const char* outfn, const char* mode, char disp, HvkVerifyResult* result,
                    HvkCellTestMarkFn classTest, HvkStatus* gsp) {
    HvkBufFile* out = nullptr;
    HvkBasicInfo* b = new HvkBasicInfo;
    HvkListReader reader;
    memset(&reader, 0, sizeof reader);
    bool readerOpen = false;
    std::vector<HvkDocEntry> table;
    int32_t tableCount = 0;
    char outPath[HVK_IDX_PATH] = "";

    hvk_IndexOpenFiles(d, "rb", gsp);
    if (!hvk_Failed(gsp)) hvk_BasicInfoRead(d, b, nullptr, gsp);
    if (!hvk_Failed(gsp) && outfn != nullptr && outfn[0] != '\0') {
        snprintf(outPath, sizeof outPath, "%s", outfn);
        out = hvk_BufOpenOnce(outfn, mode, 0, 0600);
        if (out == nullptr) hvk_StatusFile(gsp, HVK_RC_OPEN, 438, outfn, errno);
    }
    checkVersion(b, 421, gsp);
    const int32_t capacity = b->docCount < 0 ? 0 : b->docCount;
    // The recorded count bounds the table but does not size it: a damaged
    // count must not ask for gigabytes before the lists are read.
    if (!hvk_Failed(gsp)) table.reserve((size_t)std::min<int32_t>(capacity, 65536));
    const bool grouped = b->groupSize > 0;

    // Block grouping: the boundary list gives the segments of each posting
    // document, one table entry per segment.
    if (!hvk_Failed(gsp) && grouped) {
        const HvkKeyRec& k = b->specialKeys[kBoundaryKey];
        hvk_ListReaderInit(&reader, &k, 0);
        readerOpen = true;
        // A boundary position is the last one of its segment. Positions 4 and 9 in document 6 give
        // the entries {6, 1, 4} and {6, 5, 9}; the next document starts again at 1.
        int32_t segStart = 1;
        walkList(
            d, &reader, true,
            [&](int32_t) {
                segStart = 1;
                return true;
            },
            [&](int32_t p) {
                if (tableCount >= capacity) {
                    hvk_Fail(gsp, HVK_RC_INTEGRITY, 440);
                    return false;
                }
                table.push_back({reader.doc, segStart, p});
                ++tableCount;
                segStart = p + 1;
                return true;
            },
            gsp);
        hvk_ListReaderClose(&reader, gsp);
        readerOpen = false;
        // An entry too many already failed inside the walk, so from here on a grouped table holds
        // exactly docCount entries and no key can add to it.
        if (!hvk_Failed(gsp) && tableCount < capacity) hvk_Fail(gsp, HVK_RC_INTEGRITY, 441);
        hvk_SortDocTable(table.data(), tableCount);
    }

    // Creation and merge count no variable key as passing the class test
    // (the create parameters name no test class), so the count is 0. Parts
    // merged by earlier engines counted the keys whose first unit carries
    // the part's class byte (numeric item keys): that count stays valid.
    int32_t fixedSeen = 0, varSeen = 0, classByteSeen = 0, charSeen = 0;
    int32_t partMaxDoc = -1, maxGroupPos = -1;
    const int64_t total = (int64_t)HVK_SPECIAL_KEYS + b->fixedKeys + b->varKeys;
    Percent pct{disp};
    std::vector<HvkKeyRec> cur(kMaxRecs), prevVar(kMaxRecs);
    uint8_t prevImage[HVK_KEYREC] = {};
    // Special, character, remaining fixed and variable keys are each sorted on their own. A flag
    // per section keeps the first key of one from being compared with the last key of the section
    // before, whose image may still be in prevImage.
    bool havePrevSpecial = false, havePrevFile = false, havePrevF = false, havePrevVar = false;
    int32_t recNo = 0;
    for (int64_t j = 0; j < total && !hvk_Failed(gsp); ++j) {
        const bool special = j < HVK_SPECIAL_KEYS;
        // The boundary list has its own use above and is no posting list to check here. Skipping
        // it doesn't shift recNo, since special keys take no records.
        if (j == kBoundaryKey) continue;
        uint8_t image[HVK_KEYREC];
        loadKey(d, b, j, cur.data(), &recNo, 442, gsp);
        if (hvk_Failed(gsp)) break;
        if (special) {
            diskImage(cur[0], image);
            // Only a descending step fails; equal neighbours pass, here and in the other order
            // tests.
            if (havePrevSpecial && memcmp(image, prevImage, HVK_KEYREC) < 0) {
                hvk_Fail(gsp, HVK_RC_INTEGRITY, 482);
                break;
            }
            havePrevSpecial = true;
            memcpy(prevImage, image, HVK_KEYREC);
        }
        HvkKeyRec& k = cur[0];
        // A key with an offset but no length is accepted only for forms below 4.
        if (hasOffset(k) && k.length == 0 && k.form >= 4) {
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 491);
            break;
        }
        // In a grouped index this flag picks the test: documents of such keys are looked up in the
        // table, while the other keys have their positions matched against the segments. Character
        // keys count as such whatever their kind says.
        bool dKey = special || k.kind == 'D';
        if (!special) {
            const int64_t f = j - HVK_SPECIAL_KEYS;
            diskImage(k, image);
            if (f < b->charKeys) {
                if (havePrevFile && memcmp(image, prevImage, HVK_KEYREC) < 0) {
                    hvk_Fail(gsp, HVK_RC_INTEGRITY, 464);
                    break;
                }
                ++charSeen;
                ++fixedSeen;
                dKey = true;
            } else if (f < b->fixedKeys) {
                if (havePrevF && memcmp(image, prevImage, HVK_KEYREC) < 0) {
                    hvk_Fail(gsp, HVK_RC_INTEGRITY, 480);
                    break;
                }
                havePrevF = true;
                ++fixedSeen;
            } else {
                // Variable keys can span several records, so they go through hvk_KeyCompare with
                // all continuations instead of one record image. prevVar must be a copy because
                // cur is overwritten by the next loadKey.
                if (havePrevVar && hvk_KeyCompare(cur.data(), prevVar.data()) < 0) {
                    hvk_Fail(gsp, HVK_RC_INTEGRITY, 481);
                    break;
                }
                havePrevVar = true;
                memcpy(prevVar.data(), cur.data(),
                       sizeof(HvkKeyRec) * (size_t)(k.records > 1 ? k.records : 1));
                ++varSeen;
                // The result is only compared when the part records a nonzero classKeys, so a null
                // classTest matters just for such parts.
                if (b->format[3] != 0 && classTest != nullptr &&
                    classTest('X', k.head, b->format[3], b->keyUnit) != 0)
                    ++classByteSeen;
            }
            havePrevFile = true;
            memcpy(prevImage, image, HVK_KEYREC);
        }
        // Without a list there is nothing to walk, and the docCount and lastDoc tests below don't
        // apply. The order and count steps above have already been done.
        if (k.length <= 0) continue;

        // The key's postings.
        hvk_ListReaderInit(&reader, &k, 0);
        readerOpen = true;
        int32_t listMax = -1, changes = 0, lastDoc = -1;
        // Documents new with this key are appended behind sortedCount and stay unsorted until the
        // key is finished. Binary search is therefore limited to the first sortedCount entries,
        // and the tail is searched one by one.
        const int32_t sortedCount = tableCount;
        // Decided once per key and not per document: a key that fills the table halfway still has
        // an unsorted tail, which the lookup over the whole table in the full branch couldn't
        // handle.
        const bool full = tableCount >= capacity;
        walkList(
            d, &reader, true,
            [&](int32_t doc) {
                if (doc > listMax) listMax = doc;
                if (!dKey && doc > partMaxDoc) partMaxDoc = doc;
                // Position-based keys of a grouped index leave before changes is counted, which is
                // why the docCount test below exempts them.
                if (grouped && !dKey) return true;
                if (doc != lastDoc) ++changes;
                if (!full) {
                    if (findDoc(table.data(), sortedCount, doc) == nullptr) {
                        bool appended = false;
                        for (int32_t i = sortedCount; i < tableCount; ++i)
                            if (table[(size_t)i].doc == doc) appended = true;
                        if (!appended) {
                            // A new document beyond the recorded count shows that docCount is too
                            // low for the lists.
                            if (tableCount >= capacity) {
                                hvk_Fail(gsp, HVK_RC_INTEGRITY, 451);
                                return false;
                            }
                            // Only the document number matters here; the other two values are read
                            // in grouped indexes alone, where the table is complete before the
                            // first key.
                            table.push_back({doc, doc, 1});
                            ++tableCount;
                        }
                    }
                } else {
                    // lastDoc starts at -1, so the first document passes, and each later one must
                    // be strictly higher.
                    if (doc <= lastDoc) {
                        hvk_Fail(gsp, HVK_RC_INTEGRITY, 478);
                        return false;
                    }
                    if (findDoc(table.data(), tableCount, doc) == nullptr) {
                        hvk_Fail(gsp, HVK_RC_INTEGRITY, 443);
                        return false;
                    }
                }
                lastDoc = doc;
                return true;
            },
            [&](int32_t p) {
                if (!grouped || dKey) return true;
                bool inside = false;
                // findDoc gives the first segment of the document and the loop tries the rest.
                // With segments 1 to 4 and 5 to 9, position 7 lies in the second; position 10 lies
                // in none and fails.
                const HvkDocEntry* e = findDoc(table.data(), tableCount, reader.doc);
                for (; e != nullptr && e < table.data() + tableCount && e->doc == reader.doc; ++e)
                    if (p >= e->a && p <= e->b) inside = true;
                if (!inside) {
                    hvk_Fail(gsp, HVK_RC_INTEGRITY, 444);
                    return false;
                }
                if (reader.doc == b->maxPostDoc && p > maxGroupPos) maxGroupPos = p;
                return true;
            },
            gsp);
        hvk_ListReaderClose(&reader, gsp);
        readerOpen = false;
        if (hvk_Failed(gsp)) break;
        // recNo is 1 after a first file key of one record, so that key is exempt from the count
        // test along with the special keys.
        if (!special && recNo > 1 && !(grouped && !dKey) && changes != k.docCount) {
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 465);
            break;
        }
        // The highest document met must be the one the key record names as its last.
        if (listMax != k.lastDoc) {
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 445);
            break;
        }
        // Only a key that added documents leaves the table unsorted.
        if (tableCount > sortedCount) hvk_SortDocTable(table.data(), tableCount);
        pct.show(j, total);
    }
    if (!hvk_Failed(gsp)) {
        pct.done();
        // The table is sorted again after each key that added to it, so its last entry holds the
        // highest document, or -1 stands for an empty table.
        int32_t tableMax = tableCount > 0 ? table[(size_t)tableCount - 1].doc : -1;
        if (tableMax != b->maxDoc) {
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 447);
        } else if (partMaxDoc > b->maxPostDoc) {
            note448(disp, "Highest document in the postings is above the recorded highest posting document");
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 448);
        } else if (grouped && maxGroupPos + 32 > b->groupFill) {
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 449);
        } else if (tableCount != b->docCount) {
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 450);
        } else if (fixedSeen != b->fixedKeys || varSeen != b->varKeys ||
                   (b->classKeys != 0 && b->classKeys != classByteSeen) || charSeen != b->charKeys) {
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 458);
        }
    }

    if (!hvk_Failed(gsp)) {
        char delPath[HVK_IDX_PATH];
        hvk_MakeIndexPath(delPath, sizeof delPath, d, HVK_K_DEL);
        CHvkDelList* del = hvk_Access(delPath, 0) == 0 ? hvk_DelListOpenPath(delPath, 0, gsp) : nullptr;
        const uint32_t* gone = hvk_DelListGetDocs(del);
        // gi only moves forward, so one pass over both lists is enough, provided both ascend.
        // Table 2, 5, 5, 8 with 5 deleted yields the documents 2 and 8: lowest 2, highest 8, count
        // 2.
        uint32_t goneCount = hvk_DelListGetCount(del), gi = 0;
        // Multiple entries of one document (segments) report it once.
        int32_t last = -1;
        for (int32_t i = 0; i < tableCount && !hvk_Failed(gsp); ++i) {
            int32_t doc = table[(size_t)i].doc;
            if (i > 0 && doc == last) continue;
            last = doc;
            while (gi < goneCount && gone[gi] < (uint32_t)doc) ++gi;
            if (gi < goneCount && gone[gi] == (uint32_t)doc) continue;
            if (result->pLowest < 0 || doc < result->pLowest) result->pLowest = doc;
            if (doc > result->pHighest) result->pHighest = doc;
            ++result->pCount;
            if (out != nullptr) {
                // Written byte by byte, lowest first, so the output doesn't depend on the machine:
                // document 258 becomes 02 01 00 00.
                uint8_t le[4] = {(uint8_t)doc, (uint8_t)(doc >> 8), (uint8_t)(doc >> 16),
                                 (uint8_t)(doc >> 24)};
                if (hvk_BufWrite(le, 4, 1, out) != 1) hvk_StatusFile(gsp, HVK_RC_WRITE, 446, outPath, errno);
            }
        }
        delete del;
        memcpy(result->version, b->version, 4);
        result->groupSize = b->groupSize;
        memcpy(result->createBytes, &b->codepage, 8);
        result->keyChars = b->keyChars;
        // A recorded 0 is reported as 3, so a part with 0 and a part with 3 agree when
        // HVKcheckDocno compares them.
        result->headUnits = b->headUnits == 0 ? 3 : b->headUnits;
        result->cellSize = b->cellSize;
    }
    if (!hvk_Failed(gsp)) hvk_VerifyEntryTable(d, b, gsp);
    if (!hvk_Failed(gsp)) hvk_VerifyBlockIndex(d, b, gsp);

    HvkStatus scratch{};
    // The close stands before the status test in the condition, so the file is closed after a
    // failure too; its own error is reported only when nothing failed earlier.
    if (out != nullptr && hvk_BufClose(out) != 0 && !hvk_Failed(gsp)) {
        note448(disp, "The output file could not be closed");
        hvk_StatusFile(gsp, HVK_RC_CLOSE, 448, outPath, errno);
    }
    if (readerOpen) hvk_ListReaderClose(&reader, &scratch);
    // Closing gets a status of its own, because gsp may already hold the failure that the caller
    // has to see.
    hvk_IndexCloseFiles(d, &scratch);
    hvk_StatusKeepFirst(gsp, &scratch);
    delete b;
}

// A shorter walk than hvk_VerifyPart: no document table is built and no order is tested. Each list
// must end at its key's lastDoc, and the highest document over all lists must equal both maxDoc
// and maxPostDoc. Variable keys or block grouping rule the index out from the start.
void hvk_VerifyXIndex(HvkIndexDesc* d, char disp, HvkStatus* gsp) {
    HvkBasicInfo* b = new HvkBasicInfo;
    HvkListReader reader;
    memset(&reader, 0, sizeof reader);
    hvk_IndexOpenFiles(d, "rb", gsp);
    if (!hvk_Failed(gsp)) hvk_BasicInfoRead(d, b, nullptr, gsp);
    checkVersion(b, 422, gsp);
    if (!hvk_Failed(gsp) && (b->varKeys != 0 || b->groupSize != 0)) hvk_Fail(gsp, HVK_RC_INTEGRITY, 453);
    const int64_t total = (int64_t)HVK_SPECIAL_KEYS + b->fixedKeys + b->varKeys;
    Percent pct{disp};
    std::vector<HvkKeyRec> cur(kMaxRecs);
    int32_t recNo = 0, maxDoc = -1;
    for (int64_t j = 0; j < total && !hvk_Failed(gsp); ++j) {
        if (j == kBoundaryKey) continue;
        loadKey(d, b, j, cur.data(), &recNo, 454, gsp);
        if (hvk_Failed(gsp)) break;
        const HvkKeyRec& k = cur[0];
        // A key with neither offset nor length is simply empty. With an offset and no length,
        // forms below 4 count as empty too, and higher forms are a failure.
        if (!hasOffset(k) && k.length == 0) continue;
        if (hasOffset(k) && k.length == 0) {
            if (k.form < 4) continue;
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 492);
            break;
        }
        hvk_ListReaderInit(&reader, &k, 0);
        int32_t listMax = -1;
        // The positions are walked although the callback ignores them, so that an error the reader
        // meets in them still reaches gsp.
        walkList(
            d, &reader, true,
            [&](int32_t doc) {
                if (doc > listMax) listMax = doc;
                return true;
            },
            [](int32_t) { return true; }, gsp);
        hvk_ListReaderClose(&reader, gsp);
        if (hvk_Failed(gsp)) break;
        if (listMax != k.lastDoc) {
            hvk_Fail(gsp, HVK_RC_INTEGRITY, 471);
            break;
        }
        if (listMax > maxDoc) maxDoc = listMax;
        pct.show(j, total);
    }
    if (!hvk_Failed(gsp)) {
        pct.done();
        if (maxDoc != b->maxDoc || maxDoc != b->maxPostDoc) hvk_Fail(gsp, HVK_RC_INTEGRITY, 472);
    }
    if (!hvk_Failed(gsp)) hvk_VerifyEntryTable(d, b, gsp);
    HvkStatus scratch{};
    hvk_IndexCloseFiles(d, &scratch);
    hvk_StatusKeepFirst(gsp, &scratch);
    delete b;
}

// Runs the primary part, its X-index, then the secondary part and its X-index, stopping at the
// first failure. The two parts report into separate fields of result. result must not be null: it
// is cleared before the parameters are tested, with -1 standing for no document.
void HVKcheckDocno(const char* idxname, const char* idxdir, const char* letters, const char* partName,
                   const char* outfn, char disp, HvkVerifyResult* result, HvkCellTestMarkFn classTest,
                   HvkStatus* gsp) {
    HvkFrame f("HVKcheckDocno start", "HVKcheckDocno end", gsp);
    f.start(LOC);
    HvkFrame::argText(LOC, "idxname", idxname);
    HvkFrame::argText(LOC, "idxdir", idxdir);
    HvkFrame::argText(LOC, "outfn", outfn);
    HvkFrame::argU8(LOC, "logdisp", static_cast<uint8_t>(disp));
    HvkFrame::argPtr(LOC, "dip", result);
    HvkFrame::argPtr(LOC, "gsp", gsp);
    f.started();
    f.clearStatus();
    memset(result, 0, sizeof *result);
    result->pLowest = result->pHighest = -1;

    HvkIndexDesc* d = new HvkIndexDesc[4];  // primary, secondary, primary X, secondary X
    HvkBasicInfo* info = new HvkBasicInfo[4];
    bool started = false;
    if (idxname == nullptr || idxdir == nullptr || strlen(idxname) >= 2048) {
        hvk_Fail(gsp, HVK_RC_INDEXNAME, 426);
    } else if (outfn != nullptr && strlen(outfn) > 2047) {
        hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 428);
    } else if (disp != 'D' && disp != 'N') {
        hvk_Fail(gsp, HVK_RC_PARAM, 429);
    } else {
        for (int i = 0; i < 4 && !hvk_Failed(gsp); ++i) {
            // The remainder picks primary or secondary and the quotient picks the X-index, so the
            // X-index of a part is always at part + 2; xCheck relies on that.
            hvk_IndexDescSet(&d[i], idxname, idxdir, (uint8_t)(i % 2), (uint8_t)(i / 2), letters, partName,
                             gsp);
            d[i].formatFlags |= HVK_FMT_TAKE_INFO;
        }
        // The primary part must exist. Code 476 is set only when the existence check didn't fail
        // by itself, so its own error is kept. The call also takes info[0], which xCheck reads
        // later.
        if (!hvk_Failed(gsp) && hvk_IndexCheckExists(&d[0], &info[0], gsp) != 'E' && !hvk_Failed(gsp))
            hvk_Fail(gsp, HVK_RC_NOINDEX, 476);
        started = true;
    }
    if (started && !hvk_Failed(gsp)) {
        hvk_ShowTimed("Verify primary index...\n", disp);
        hvk_VerifyPart(&d[0], outfn, "wb", disp, result, classTest, gsp);
    }
    // X-index of a part against the part's own basic information.
    auto xCheck = [&](int part, int32_t ecBytes, const char* text, int32_t ecMax, int32_t ecNone) {
        HvkStatus s{};
        const HvkBasicInfo& p = info[part];
        HvkBasicInfo& x = info[part + 2];
        if (hvk_IndexCheckExists(&d[part + 2], &x, &s) == 'E') {
            if (hvk_Failed(&s)) return (void)hvk_StatusCopy(gsp, &s);
            // The X-index must match its part in the eight bytes from codepage on and in the
            // format before its lists are walked.
            if (memcmp(&x.codepage, &p.codepage, 8) != 0 || memcmp(x.format, p.format, 4) != 0)
                return (void)hvk_Fail(gsp, HVK_RC_INTEGRITY, ecBytes);
            hvk_ShowTimed(text, disp);
            hvk_VerifyXIndex(&d[part + 2], disp, gsp);
            // Documents of the X-index must stay below the part's varRecords: with 50 records the
            // highest allowed is 49.
            if (!hvk_Failed(gsp) && !(x.maxDoc < p.varRecords)) hvk_Fail(gsp, HVK_RC_INTEGRITY, ecMax);
        } else if (hvk_Failed(&s)) {
            hvk_StatusCopy(gsp, &s);
        } else if (p.classKeys != p.varKeys) {
            hvk_Fail(gsp, HVK_RC_INTEGRITY, ecNone);
        }
    };
    if (started && !hvk_Failed(gsp)) xCheck(0, 431, "Verify primary X-index...\n", 432, 430);
    if (started && !hvk_Failed(gsp)) {
        HvkStatus s{};
        // A missing secondary part is normal: its range becomes -1 with count 0, and the run still
        // succeeds.
        if (hvk_IndexCheckExists(&d[1], &info[1], &s) != 'E') {
            if (hvk_Failed(&s)) hvk_StatusCopy(gsp, &s);
            result->sLowest = result->sHighest = -1;
            result->sCount = 0;
        } else if (hvk_Failed(&s)) {
            hvk_StatusCopy(gsp, &s);
        } else {
            if (hvk_TraceOn()) hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, LOC, "DELTA CHECK", "DELTA CHECK", 0);
            hvk_ShowTimed("Verify secondary index...\n", disp);
            HvkVerifyResult second;
            memset(&second, 0, sizeof second);
            second.pLowest = second.pHighest = -1;
            // Mode "ab" appends to the file the primary run has just written, so the primary
            // documents come first. The separate result keeps the primary figures from being mixed
            // with these.
            hvk_VerifyPart(&d[1], outfn, "ab", disp, &second, classTest, gsp);
            if (!hvk_Failed(gsp) &&
                (second.keyChars != result->keyChars || second.headUnits != result->headUnits ||
                 second.cellSize != result->cellSize))
                hvk_Fail(gsp, HVK_RC_BASICINFO, 433);
            result->sLowest = second.pLowest;
            result->sHighest = second.pHighest;
            result->sCount = second.pCount;
            if (!hvk_Failed(gsp)) xCheck(1, 436, "Verify secondary X-index...\n", 437, 435);
        }
    }
    if (started) hvk_ShowTimed("End\n", disp);
    delete[] d;
    delete[] info;
    f.end(LOC);
    f.endStatus(LOC);
}

/* The verify export: one part, chosen by option 0x40 (full text, else
 * item); option 0x08 silences the progress display. */
HVK_CAPI void HVKverifyIndex(const char* idxname, const char* idxdir, const char* outfn, uint32_t options,
                             HvkVerifyInfo* docip, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKverifyIndex start", "HVKverifyIndex end", gsp);
        f.start(LOC);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxdir", idxdir);
        HvkFrame::argText(LOC, "outfn", outfn);
        HvkFrame::argPtr(LOC, "docip", docip);
        f.started();
        if (f.btrc() == 'Y') hvk_BtrcVerifyIndex(idxname, idxdir, outfn, options, docip, gsp);
        f.clearStatus();
        if (docip != nullptr) memset(docip, 0, sizeof *docip);
        const int k = (options & 0x40) != 0 ? 0 : 1;
        // Left unset here, as HVKcheckDocno clears it before testing its parameters; the copy into
        // docip below thus has defined values even when the call is refused.
        HvkVerifyResult r;
        char readName[HVK_IDX_TEXT + 8];
        HVKcheckDocno(hvk_IndexReadName(idxdir, idxname, readName, sizeof readName), idxdir,
                      hvk_KindLetters[k], hvk_PartNames[k], outfn, (options & 0x08) ? 'N' : 'D', &r,
                      hvk_CellTestMark, gsp);
        // Marks the index kind as processed whether or not the verification succeeded, so callers
        // must look at the return code as well.
        gsp->processed_index |= hvk_ProcessedBits[k];
        if (docip != nullptr) {
            docip->main_first = r.pLowest;
            docip->main_last = r.pHighest;
            docip->main_count = r.pCount;
            docip->supp_first = r.sLowest;
            docip->supp_last = r.sHighest;
            docip->supp_count = r.sCount;
        }
        if (f.btrc() == 'Y') hvk_BtrcStatus(docip, 0, gsp);
        f.end(LOC);
        HvkFrame::argRecord(LOC, "*docip", docip, sizeof(HvkVerifyInfo));
        f.endStatus(LOC);
    });
}
