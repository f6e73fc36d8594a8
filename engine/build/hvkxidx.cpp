/*
 * Builds an index over the variable keys of a part, and merges two such indexes into one. Creation
 * reads the keys in record order, cuts them into overlapping groups of key units and collects
 * these key by key in XFiling, which files them through the run's work area; a flush and the merge
 * tree then write the X-index. Merging walks the fixed keys of both inputs in byte order, loads
 * the lists of the lower or equal key, renumbers their documents through the key maps and writes
 * one combined list. Work stops at the first non-zero return code in the status, but opened files
 * are still closed and the borrowed run state is still put back.
 */
#include "hvkxidx.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "hvkcoder.h"
#include "hvkcp.h"
#include "hvkpsbr.h"
#include "hvksect.h"

#include "hvkfiler.h"
#include "hvkfset.h"
#include "hvkkeyf.h"
#include "hvklmrg.h"
#include "hvkpatt.h"
#include "hvkprog.h"
#include "hvkstatus.h"
#include "hvkwbuf.h"

// The head units of src become the characters of a fixed key in dst, and its key unit becomes the
// cell size: 3 head units of 2 bytes give fixed keys of 6 bytes. Counts and special-key lists stay
// zero from the memset. That memset runs before src is read, so the two must be different objects.
void hvk_BasicInfoShapeCopy(const HvkBasicInfo* src, HvkBasicInfo* dst) {
    memset(dst, 0, sizeof *dst);
    memcpy(dst->version, src->version, 4);
    dst->codepage = src->codepage;
    dst->purpose = src->purpose;
    dst->disable = src->disable;
    dst->wordRule = src->wordRule;
    dst->parmInt = src->parmInt;
    memcpy(dst->format, src->format, 4);
    for (int t = 0; t < HVK_SPECIAL_KEYS; ++t) dst->specialKeys[t].kind = src->specialKeys[t].kind;
    dst->keyChars = src->headUnits > 0 ? src->headUnits : 3;
    dst->headUnits = 0;
    dst->cellSize = src->keyUnit > 0 ? src->keyUnit : 2;
    dst->keyUnit = 2;
    dst->groupSize = 0;
    // Documents count from 0, so -1 is what stands for no document yet.
    dst->maxPostDoc = -1;
}

HvkCellMarkFn hvk_XIndexFolderFor(const HvkBasicInfo* info) {
    return (info->disable & 1) ? nullptr : hvk_MarkRoutineFor(info->codepage);
}

namespace {

/* The vocabulary's occurrences, a key a document, as each key ends: made
 * ready to file (hvk_PattPrepare) and handed to the run's filer in runs of
 * many keys, or, without a filer, filed at once as its hvk_PattAdd calls
 * would file them. */
class XFiling {
public:
    XFiling(HvkWorkArea* wa, HvkStatus* st) : m_wa(wa), m_st(st), m_filer(hvk_FilerOf(wa)) {}
    XFiling(const XFiling&) = delete;
    XFiling& operator=(const XFiling&) = delete;
    // The buffers handed to the filer are members of this object, so it must be done with them
    // before they go.
    ~XFiling() {
        if (m_filer != nullptr) hvk_FilerWait(m_filer);
    }
    /* A fixed key of the six bytes at g. */
    void fixed(const uint8_t* g, int32_t pos) {
        // The bytes are copied because m_occ keeps a pointer until keyEnd, while the caller's g is
        // a short-lived local array. Occurrence and key share the index m_n, which is not tested
        // here: keyEnd has to come before kKeyMost occurrences are collected.
        Key& k = m_key[m_n];
        memcpy(k.bytes, g, 6);
        m_occ[m_n++] = {k.bytes, pos, 0, HVK_PATT_KEY, 6};
    }
    /* A special key of type type. */
    void special(uint8_t type, int32_t pos) { m_occ[m_n++] = {nullptr, pos, 0, type, 0}; }
    /* The occurrences since the last key's end are key docno's. */
    void keyEnd(int32_t docno) {
        if (m_filer == nullptr) {
            hvk_PattAddRun(m_wa, m_occ, m_n, docno, m_st);
            m_n = 0;
            return;
        }
        Buffer& b = m_buf[m_cur];
        // The occurrences are turned into bytes before m_key and m_occ are reused for the next
        // key. When that fails the key is dropped, and the failure set in the status ends the
        // caller's loop.
        if (!hvk_PattPrepare(m_wa, m_occ, m_n, docno, &b.bytes)) {
            hvk_Fail(m_st, HVK_RC_MEMORY, 19);
            m_n = 0;
            return;
        }
        b.n += m_n;
        m_n = 0;
        // The size is tested only after a whole key, so a run never splits a key and may exceed
        // kRun by part of one.
        if (b.n >= kRun) handOn();
    }
    /* Everything filed; the filer's failure comes before the caller's,
     * being of the keys before. */
    void finish() {
        if (m_filer == nullptr) return;
        handOn();
        // A separate status is used so that a filer without failure does not wipe out an error the
        // caller already has.
        HvkStatus filed{};
        hvk_FilerSettle(m_filer, &filed);
        if (filed.retcode != 0) *m_st = filed;
    }
    /* The most occurrences a key makes. */
    static constexpr int32_t kKeyMost = 2 * (HVK_KEY_MAX + 2) + 8;

private:
    static constexpr int32_t kRun = 2048;
    struct Key {
        uint8_t bytes[8];
    };
    // One buffer is filled while the filer may still be reading the other. Clearing sets only the
    // size and count to zero, so the storage behind data stays for the next run.
    struct Buffer {
        HvkPattBytes bytes;
        int32_t n = 0;
        void clear() {
            bytes.size = 0;
            n = 0;
        }
    };
    void handOn() {
        Buffer& b = m_buf[m_cur];
        // finish may come just after a full run went out, or after no key at all; there is then
        // nothing to hand over.
        if (b.n == 0) return;
        hvk_FilerHand(m_filer, m_wa, b.bytes.data, b.n, m_st);
        // The filer has settled the other buffer's run before taking this.
        m_cur ^= 1;
        m_buf[m_cur].clear();
    }
    HvkWorkArea* m_wa;
    HvkStatus* m_st;
    HvkFiler* m_filer;
    int32_t m_cur = 0;
    int32_t m_n = 0;
    // The longest key in one-byte units makes 2 * (HVK_KEY_MAX + 1) groups with their folded
    // copies, one special occurrence, one lone end marker and two for a short key. That is at most
    // 2 * HVK_KEY_MAX + 6, below kKeyMost.
    HvkPattOcc m_occ[kKeyMost];
    Key m_key[kKeyMost];
    Buffer m_buf[2];
};

}  // namespace

// A source that cannot be opened or read returns before anything in wa is touched. From the first
// change to wa onwards there is no early return, so the restoring lines at the end are reached on
// failure too; keep it so when adding steps.
void hvk_XIndexCreate(HvkIndexDesc* source, HvkWorkArea* wa, HvkIndexDesc* xdesc, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    // Opening and closing work on a copy, which leaves the caller's descriptor fields as they
    // were.
    HvkIndexDesc src = *source;
    hvk_IndexOpenMainFile(&src, "rb", status);
    if (status->retcode) return;
    HvkBasicInfo sb;
    hvk_BasicInfoRead(&src, &sb, nullptr, status);
    if (status->retcode) {
        HvkStatus s2{};
        hvk_IndexCloseMainFile(&src, &s2);
        return;
    }
    // The run's state that the vocabulary build borrows.
    HvkBasicInfo savedInfo = wa->binfo;
    HvkIndexDesc* savedTarget = wa->target;
    uint8_t savedWritten = wa->sections_written;
    int32_t savedPrev = wa->prev_flush_doc;
    int16_t savedFixed = wa->fixed_len, savedChars = wa->key_chars;
    char savedX = wa->target_xindex;
    int32_t savedDocs = wa->run_docs;

    wa->target = xdesc;
    wa->target_xindex = 'Y';
    wa->sections_written = 'N';
    hvk_BasicInfoShapeCopy(&sb, &wa->binfo);
    int16_t unit = sb.keyUnit > 0 ? sb.keyUnit : 2;
    wa->key_chars = wa->binfo.keyChars;
    wa->fixed_len = static_cast<int16_t>(wa->binfo.keyChars * wa->binfo.cellSize);
    // Groups are built in six-byte arrays by copying fixed_len bytes, so the length must not pass
    // 6: 4 characters of 2 bytes would give 8 and are cut to 6.
    if (wa->fixed_len > 6) wa->fixed_len = 6;
    char msg[64];
    snprintf(msg, sizeof msg, "%s", wa->part_name ? wa->part_name : "");
    hvk_ShowProgress(&wa->timing, msg, 1, 'T', wa->display);
    hvk_ShowProgress(&wa->timing, " X_start...", 1, 'N', wa->display);
    // Buffer and merge levels start empty, so that only vocabulary postings reach the X-index.
    hvk_PattEmpty(wa);
    wa->prev_flush_doc = -1;
    wa->levels_used = 1;
    wa->levels[0].count = 0;
    hvk_PartRemoveFiles(xdesc, status);

    const int32_t fl = wa->fixed_len;
    uint8_t sm = sb.format[0], em = sb.format[1];
    // Not the part's class byte (31 in an item part, the class of numeric
    // keys): creation counts no variable key as passing the class test, so
    // the open expects every one of them here, numeric keys included.
    const uint8_t cls = 0;
    HvkKeyRec key[HVK_KEY_MAX_RECORDS];
    // Variable keys follow the fixed ones in the record numbering, while documents count from the
    // first variable record: with 100 fixed records, the key at record 103 is document 3.
    int32_t first = sb.fixedRecords, end = sb.fixedRecords + sb.varRecords;
    int32_t docno = 0;
    std::unique_ptr<XFiling> filing(new (std::nothrow) XFiling(wa, status));
    // No return here: the loop and finish both test filing, and the source still has to be closed
    // and wa restored.
    if (filing == nullptr) hvk_Fail(status, HVK_RC_MEMORY, 19);
    // Files a group as spelled and, if cell_mark changes it, the changed form at the same
    // position, so that either form leads to the key. cell_mark works in place, hence the copy; an
    // unchanged copy is not filed, which would only double the occurrence.
    auto group = [&](const uint8_t* g, int32_t pos) {
        filing->fixed(g, pos);
        if (wa->cparm.cell_mark == nullptr) return;
        uint8_t copy[6];
        memcpy(copy, g, 6);
        if (wa->cparm.cell_mark(copy, fl, unit) == 0 && memcmp(copy, g, 6) != 0) filing->fixed(copy, pos);
    };
    for (int32_t n = first; filing != nullptr && n < end && status->retcode == 0;) {
        // Only the first read names its record; later ones pass -1 and continue from there, so
        // nothing else in the loop may move the position in src.
        hvk_KeyRead(&src, key, n == first ? n : -1, status);
        if (status->retcode) break;
        // A record count of 0 is taken as 1; otherwise n would not advance and the loop would not
        // end.
        int32_t recs = key[0].records > 1 ? key[0].records : 1;
        uint8_t kb[6 + 22 * HVK_KEY_MAX_RECORDS];
        // The first record gives 6 key bytes and each further one 22, taken from its offset 6. A
        // key of 3 records thus has room for 6 + 2 * 22 = 50 bytes; klen tells how many count.
        memcpy(kb, key[0].head, 6);
        for (int32_t i = 1; i < recs; ++i)
            memcpy(kb + 6 + 22 * (i - 1), reinterpret_cast<uint8_t*>(&key[i]) + 6, 22);
        int32_t klen;
        // A key of several records stores its length in bytes 4 and 5 of the second record. A
        // single-record key has no stored length: it ends with the last unit whose first byte is
        // not zero, so with 2-byte units the bytes 'a' 0 'b' 0 0 0 give 4.
        if (recs > 1) {
            uint16_t total;
            memcpy(&total, reinterpret_cast<uint8_t*>(&key[1]) + 4, 2);
            klen = total;
        } else {
            klen = 0;
            for (int32_t u = 0; u + unit <= 6; u += unit)
                if (kb[u] != 0) klen = u + unit;
        }
        bool skip = wa->cparm.test_mark != nullptr && wa->cparm.test_mark('X', kb, cls, unit) != 0;
        if (!skip && klen > 0 && klen <= HVK_KEY_MAX) {
            // With 2-byte units and 6-byte groups the key ab becomes start, a, b, end. The loop
            // files (start a b) at 1, (a b end) at 2 and (b end 0) at 3. The array is zeroed so
            // that a group reaching past the end marker is padded with zeros.
            uint8_t text[HVK_XTEXT + 8] = {};
            text[0] = sm;
            memcpy(text + unit, kb, static_cast<size_t>(klen));
            int32_t units = klen / unit;
            text[unit * (units + 1)] = em;
            for (int32_t i = 1; i <= units + 1; ++i) {
                uint8_t g[6] = {};
                memcpy(g, text + unit * (i - 1), static_cast<size_t>(fl));
                group(g, i);
            }
            // units + 2 is the position of the end marker, counting the start marker as 1: 4 for
            // the key ab.
            filing->special(0, units + 2);
            // The loop's last group starts at the last key unit. Groups of one character therefore
            // never contain the end marker, which is filed on its own here.
            if (wa->key_chars == 1) {
                uint8_t g[6] = {};
                g[0] = em;
                filing->fixed(g, units + 2);
            }
            // A key shorter than a group is also filed without markers, padded with zeros, at
            // position 2 where its first unit stands: ab gives (a b 0).
            if (klen < fl) {
                uint8_t g[6] = {};
                memcpy(g, kb, static_cast<size_t>(klen));
                group(g, 2);
            }
            filing->keyEnd(docno);
        }
        // Skipped keys advance the number as well, because a document number is a record number:
        // after a 3-record key numbered 4 comes 7.
        docno += recs;
        n += recs;
    }
    // Must precede the flush, since occurrences may still wait in the buffers or with the filer.
    if (filing != nullptr) filing->finish();
    HvkStatus s2{};
    hvk_IndexCloseMainFile(&src, &s2);
    if (status->retcode == 0) {
        hvk_PattFlush(wa, status);
        // sections_written was set to 'N' above, so a vocabulary that produced no section leaves
        // nothing to merge.
        if (status->retcode == 0 && wa->sections_written == 'Y')
            hvk_MergeTree(wa, xdesc, 0, true, nullptr, status);
    }
    wa->binfo = savedInfo;
    wa->target = savedTarget;
    wa->sections_written = savedWritten;
    wa->prev_flush_doc = savedPrev;
    wa->fixed_len = savedFixed;
    wa->key_chars = savedChars;
    wa->target_xindex = savedX;
    wa->run_docs = savedDocs;
}

// ---- merging two vocabulary indexes ------------------------------------------

void hvk_KeyMapAdd(HvkKeyMap* map, int32_t keyrec, int32_t shift, HvkStatus* status) {
    // The map must start zeroed, and pairs must be added in ascending keyrec order because mapDoc
    // bisects them. If realloc fails the old array is still held by the map, so hvk_KeyMapFree
    // remains correct.
    if (map->count >= map->cap) {
        auto* grown = static_cast<int32_t(*)[2]>(
            realloc(map->pairs, sizeof(int32_t[2]) * static_cast<size_t>(map->cap + 1024)));
        if (grown == nullptr) {
            hvk_StatusSet(status, HVK_RC_MEMORY, 609, nullptr, nullptr, 0);
            return;
        }
        map->pairs = grown;
        map->cap += 1024;
    }
    map->pairs[map->count][0] = keyrec;
    map->pairs[map->count][1] = shift;
    ++map->count;
}

void hvk_KeyMapFree(HvkKeyMap* map) {
    free(map->pairs);
    map->pairs = nullptr;
    map->count = map->cap = 0;
}

namespace {

struct XIn {
    HvkIndexDesc* desc = nullptr;
    HvkBasicInfo info{};
    HvkKeyMap* map = nullptr;
    HvkKeyRec key{};
    // Starts as true so that an absent input counts as exhausted and the merge loop passes over
    // it.
    bool done = true;
    int32_t next = 0;
    int32_t pair = 0;         /* the pair found for the previous entry */
    std::vector<uint8_t> buf; /* one list */
};

// With the pairs (4, 0) and (9, 3), document 4 stays 4, 5 becomes 8, and 12, beyond the last pair,
// becomes 15. A missing or empty map is an error, not an identity mapping.
int32_t mapDoc(XIn& in, int32_t doc, HvkStatus* status) {
    HvkKeyMap* m = in.map;
    if (m == nullptr || m->count == 0) {
        hvk_StatusSet(status, HVK_RC_UNEXPECTED, 608, nullptr, nullptr, 0);
        return -1;
    }
    // Documents ascend within a list: bisect from the previous pair.
    int32_t lo = in.pair, hi = m->count - 1;
    // The previous pair can serve as lower bound only if it does not end beyond doc; otherwise an
    // earlier pair might be the right one, and the search starts over.
    if (lo > hi || m->pairs[lo][0] > doc) lo = 0;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (m->pairs[mid][0] < doc)
            lo = mid + 1;
        else
            hi = mid;
    }
    in.pair = lo;
    return doc + m->pairs[lo][1];
}

// pos points into the buf of the input it came from, so an entry is valid until entriesOf next
// loads a list for that input. Each input has its own buf, which lets two lists be merged side by
// side.
struct XEntry {
    int32_t doc;
    const uint8_t* pos;
    uint32_t len;
};

bool entriesOf(XIn& in, const HvkKeyRec& k, std::vector<XEntry>& out, HvkStatus* status) {
    if (k.length <= 0 || k.form == HVK_FORM_NO_POSTINGS) return true;
    // The stretch is checked against the file before its length sizes the buffer.
    if (!hvk_FileHolds(in.desc, hvk_KeyOffset(k), k.length, status)) return false;
    try {
        in.buf.resize(static_cast<size_t>(k.length));
    } catch (...) {
        hvk_StatusSet(status, HVK_RC_MEMORY, 606, nullptr, nullptr, 0);
        return false;
    }
    hvk_FileSeek(in.desc, hvk_KeyOffset(k), status);
    if (status->retcode == 0) hvk_FileRead(in.buf.data(), k.length, in.desc, status);
    if (status->retcode) return false;
    const uint8_t* p = in.buf.data();
    const uint8_t* e = p + in.buf.size();
    // Gaps count from -1, so a first gap of 1 means document 0, and a following gap of 3 means
    // document 3. mergeKey writes its gaps from the same start.
    int64_t doc = -1;
    in.pair = 0;
    while (p < e) {
        uint32_t gap = 0, len = 0;
        int h = hvk_GetHeader(p, static_cast<size_t>(e - p), &gap, &len);
        // Rejects a header that cannot be decoded and an entry whose positions would run past the
        // list, before a pointer to them is kept.
        if (h <= 0 || static_cast<int64_t>(len) > e - p - h) {
            hvk_StatusSet(status, HVK_RC_UNEXPECTED, 607, nullptr, nullptr, 0);
            return false;
        }
        doc += gap;
        int32_t nd = mapDoc(in, static_cast<int32_t>(doc), status);
        if (status->retcode) return false;
        out.push_back({nd, p + h, len});
        p += h + len;
    }
    return true;
}

/* Writes the combined list of the taking inputs; returns the documents. */
int32_t mergeKey(XIn* ins[2], const bool take[2], const HvkKeyRec* keys[2], HvkIndexDesc* out,
                 HvkPostEncoder* enc, uint8_t* block, int32_t* fill, int32_t* lastDoc, HvkStatus* status) {
    std::vector<XEntry> e[2];
    for (int i = 0; i < 2; ++i)
        if (take[i] && !entriesOf(*ins[i], *keys[i], e[i], status)) return 0;
    size_t at[2] = {0, 0};
    // lastDoc is set only on full success; callers preset it to -1.
    int32_t prev = -1, docs = 0;
    while (at[0] < e[0].size() || at[1] < e[1].size()) {
        int pick;
        if (at[1] >= e[1].size())
            pick = 0;
        else if (at[0] >= e[0].size())
            pick = 1;
        else
            pick = e[1][at[1]].doc < e[0][at[0]].doc ? 1 : 0;
        const XEntry& x = e[pick][at[pick]++];
        // The same word in both inputs: B's entry goes.
        if (pick == 0 && at[1] < e[1].size() && e[1][at[1]].doc == x.doc) ++at[1];
        // Keeps the output strictly ascending. Two documents mapped to one number would otherwise
        // give a gap of 0, and a lower one would wrap around in the unsigned gap.
        if (x.doc <= prev) continue;
        if (enc->end - enc->base < static_cast<int64_t>(x.len) + 8 &&
            hvk_WorkBufGrow(static_cast<int32_t>(x.len + 8), &enc->base, &enc->end, &enc->cursor, 0,
                            status) != 0)
            return docs;
        // The coded positions are copied unchanged: renumbering alters the document, not the
        // places inside its text.
        memcpy(enc->base, x.pos, x.len);
        enc->cursor = enc->base + x.len;
        hvk_DocEntryEmit(out, enc, static_cast<uint32_t>(x.doc - prev), block, fill, status);
        if (status->retcode) return docs;
        prev = x.doc;
        ++docs;
    }
    *lastDoc = prev;
    return docs;
}

void readFixed(XIn& in, HvkStatus* status) {
    if (in.next >= in.info.fixedRecords) {
        in.done = true;
        return;
    }
    HvkKeyRec buf[HVK_KEY_MAX_RECORDS];
    // Reads by explicit number, because mergeKey moves the position in the same input between two
    // calls.
    hvk_KeyRead(in.desc, buf, in.next, status);
    if (status->retcode) return;
    in.key = buf[0];
    ++in.next;
    in.done = false;
}

}  // namespace

void hvk_XIndexMerge(HvkIndexDesc* a, HvkIndexDesc* b, HvkKeyMap* maps, HvkIndexDesc* out, char display,
                     HvkCellTestMarkFn, HvkStatus* status) {
    std::vector<uint8_t> block;
    try {
        block.resize(HVK_DOC_BLOCK);
    } catch (...) {
        hvk_StatusSet(status, HVK_RC_MEMORY, 7004, nullptr, nullptr, 0);
        return;
    }
    hvk_ShowTimed("Merge X_index...", display);
    XIn in[2];
    HvkIndexDesc* given[2] = {a, b};
    auto closeAll = [&]() {
        for (XIn& x : in)
            if (x.desc) {
                HvkStatus s2{};
                hvk_IndexCloseFiles(x.desc, &s2);
                if (status->retcode == 0 && s2.retcode) *status = s2;
            }
    };
    for (int i = 0; i < 2; ++i) {
        if (given[i] == nullptr) continue;
        in[i].desc = given[i];
        in[i].map = maps ? &maps[i] : nullptr;
        hvk_IndexOpenFiles(given[i], "rb", status);
        if (status->retcode) {
            // Cleared so that closeAll leaves out the input that did not open.
            in[i].desc = nullptr;
            return closeAll();
        }
        hvk_BasicInfoRead(given[i], &in[i].info, nullptr, status);
        if (status->retcode) return closeAll();
        // An X-index has fixed and special keys only, without block grouping; the loops below
        // handle nothing else.
        if (in[i].info.varKeys != 0 || in[i].info.groupSize != 0) {
            hvk_StatusSet(status, HVK_RC_UNEXPECTED, 605, nullptr, nullptr, 0);
            return closeAll();
        }
    }
    if (in[0].desc == nullptr && in[1].desc == nullptr) return;
    // The description comes from a, or from b when a is absent. Counts restart at zero, as ob goes
    // along with each key written and is stored again at the end.
    HvkBasicInfo ob = in[0].desc ? in[0].info : in[1].info;
    ob.fixedKeys = ob.fixedRecords = ob.varKeys = ob.varRecords = ob.blockEntries = 0;
    ob.classKeys = ob.charKeys = ob.table24 = 0;
    ob.maxPostDoc = -1;
    hvk_PartDirsMake(out, status);
    out->baseOffset = 0;
    out->storePos = 0;
    hvk_IndexOpenFiles(out, "wb+", status);
    if (status->retcode) return closeAll();
    HvkPostEncoder enc{};
    hvk_EncoderInit(&enc, status);
    int32_t fill = 0;
    XIn* ins[2] = {&in[0], &in[1]};
    auto finish = [&]() {
        hvk_EncoderFree(&enc);
        closeAll();
        HvkStatus s2{};
        hvk_IndexCloseFiles(out, &s2);
        if (status->retcode == 0 && s2.retcode) *status = s2;
    };
    if (status->retcode) return finish();
    hvk_BasicInfoWrite(out, &ob, status);
    for (int t = 0; t < HVK_SPECIAL_KEYS && status->retcode == 0; ++t) {
        HvkKeyRec& ok = ob.specialKeys[t];
        uint8_t kind = ok.kind;
        memset(&ok, 0, sizeof ok);
        ok.kind = kind;
        ok.lastDoc = -1;
        bool take[2];
        const HvkKeyRec* keys[2];
        for (int i = 0; i < 2; ++i) {
            keys[i] = &in[i].info.specialKeys[t];
            take[i] = in[i].desc != nullptr && keys[i]->length != 0;
        }
        if (!take[0] && !take[1]) continue;
        // Offset and length come from storePos before and after the list. Lists share one block
        // that is flushed after the last special key, so storePos must include bytes still waiting
        // in it.
        int64_t start = out->storePos;
        int32_t last = -1;
        ok.docCount = mergeKey(ins, take, keys, out, &enc, block.data(), &fill, &last, status);
        hvk_KeySetOffset(ok, start);
        ok.length = static_cast<int32_t>(out->storePos - start);
        ok.lastDoc = last;
        if (last > ob.maxPostDoc) ob.maxPostDoc = last;
    }
    if (status->retcode == 0) hvk_DocBlockFlush(out, block.data(), &fill, status);
    if (status->retcode == 0) hvk_BasicInfoWrite(out, &ob, status);
    for (XIn& x : in)
        if (x.desc) readFixed(x, status);
    int64_t total = 2 + (static_cast<int64_t>(in[0].info.postingMB) + in[1].info.postingMB) * 0x100000;
    // At least 1, since doneBytes is divided by it. Inputs of 3 and 2 MB give a total of 5242882
    // and steps of 52428 bytes; an absent input adds 0.
    int64_t percent = total / 100 > 0 ? total / 100 : 1, doneBytes = 0, shown = -1;
    while (status->retcode == 0 && (!in[0].done || !in[1].done)) {
        bool take[2] = {!in[0].done, !in[1].done};
        if (take[0] && take[1]) {
            // The lower key goes out alone and only its input advances; equal keys are combined.
            // This needs both inputs in ascending byte order and keeps the output in it.
            int c = memcmp(in[0].key.head, in[1].key.head, 6);
            if (c < 0) take[1] = false;
            if (c > 0) take[0] = false;
        }
        HvkKeyRec rec = take[0] ? in[0].key : in[1].key;
        const HvkKeyRec* keys[2] = {&in[0].key, &in[1].key};
        int64_t start = out->storePos;
        int32_t last = -1;
        rec.docCount = mergeKey(ins, take, keys, out, &enc, block.data(), &fill, &last, status);
        // Leaves before hvk_KeyWrite, so no key is written for a half-finished list.
        if (status->retcode) break;
        hvk_KeySetOffset(rec, start);
        rec.length = static_cast<int32_t>(out->storePos - start);
        rec.lastDoc = last;
        rec.form = 0;
        hvk_KeyWrite(out, &ob, &rec, ')', status);
        if (display == 'D') {
            doneBytes += rec.length;
            if (doneBytes / percent != shown) {
                shown = doneBytes / percent;
                printf("          %3ld%% \r", static_cast<long>(shown));
                fflush(stdout);
            }
        }
        for (int i = 0; i < 2; ++i)
            if (take[i]) readFixed(in[i], status);
    }
    if (status->retcode == 0) {
        hvk_DocBlockFlush(out, block.data(), &fill, status);
        if (display == 'D') {
            printf("          100%s", "%");
            fflush(stdout);
        }
    }
    if (status->retcode == 0) hvk_MainFileCheckSize(out, &ob, status);
    if (status->retcode == 0) hvk_BasicInfoWrite(out, &ob, status);
    finish();
    // Runs after finish has closed the output, and not if that close failed.
    if (status->retcode == 0) hvk_KeyBlockIndexBuild(out, status);
}
