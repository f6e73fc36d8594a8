#include "hvklmrg.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "hvkblkfmt.h"
#include "hvkbuf.h"
#include "hvkcoder.h"
#include "hvkdel.h"
#include "hvkfset.h"
#include "hvkintk.h"
#include "hvkkeyf.h"
#include "hvkpatt.h"
#include "hvkprog.h"
#include "hvkpsbr.h"
#include "hvksnap.h"
#include "hvksort.h"
#include "hvkstatus.h"
#include "hvkstore.h"
#include "hvktrace.h"
#include "hvkwbuf.h"
#include "hvkxidx.h"

namespace {

void keepFirst(HvkStatus* status, const HvkStatus& scratch) {
    if (status->retcode == 0 && scratch.retcode != 0) *status = scratch;
}

/* Read buffer of a merge input's files: a merge reads up to 60 sections
 * at once, each through two files. */
constexpr uint32_t kInputBuffer = 16384;

/* The key file and store of a part just opened, with larger buffers:
 * output collects in pieces of HVK_WBUF_SIZE bytes, input is read in
 * pieces of kInputBuffer. */
void largeBuffers(HvkIndexDesc* d, bool input) {
    auto* store = dynamic_cast<CHvkSeqStore*>(d->store);
    CHvkFile* file = store != nullptr ? store->file() : nullptr;
    if (input) {
        if (d->mainFile != nullptr) hvk_BufLargeInput(d->mainFile, kInputBuffer);
        if (file != nullptr) file->largeInput(kInputBuffer);
    } else {
        if (d->mainFile != nullptr) hvk_BufLargeOutput(d->mainFile);
        if (file != nullptr) file->largeOutput();
    }
}

/* Empty special keys; each keeps its kind byte, unset ones take kind. */
void resetSpecials(HvkBasicInfo* b, uint8_t kind) {
    for (HvkKeyRec& k : b->specialKeys) {
        uint8_t own = k.kind;
        memset(&k, 0, sizeof k);
        k.kind = own ? own : kind;
        k.lastDoc = -1;
    }
}

void clearCounters(HvkBasicInfo* b) {
    b->fixedKeys = b->fixedRecords = b->varKeys = b->varRecords = 0;
    b->blockEntries = b->classKeys = b->charKeys = b->table24 = 0;
}

/* The continuation records of a variable key from its bytes: record i holds
 * bytes 6 + 22 (i - 1) on at its byte 6; the first also the total length. */
void buildKey(const HvkSectionKey& k, HvkKeyRec* recs) {
    if (k.kind == 'V')
        return hvk_VarKeyRecordsBuild(k.bytes, static_cast<int32_t>(k.length), k.records, recs);
    memset(recs, 0, sizeof(HvkKeyRec) * k.records);
    recs[0].kind = k.kind;
    if (k.length > 0) memcpy(recs[0].head, k.bytes, k.length < 6 ? k.length : 6);
}

/* One input list of a key during a merge; the documents of a live part's
 * deletion list are dropped. */
struct ListIn {
    HvkIndexDesc* desc;
    HvkKeyRec key;
    int64_t storeEnd = -1;         /* bytes of desc's store; -1: not known */
    CHvkSeqStore* store = nullptr; /* desc's store, when known to be one */
    const uint32_t* deleted = nullptr;
    uint32_t deletedCount = 0;
    bool live = false;
};

/* One decoded document entry. */
struct Entry {
    int32_t doc;
    const uint8_t* pos;
    uint32_t len;
};

/* Whether doc is in the ascending deletion list from deleted on, which moves
 * to its first number not below doc. The documents asked for ascend too, and
 * most numbers of a list that many of them are in are met one after the
 * other: the search gallops from where it stands. */
inline bool deletedFrom(const uint32_t*& deleted, const uint32_t* end, uint32_t doc) {
    if (deleted == end || *deleted >= doc) return deleted != end && *deleted == doc;
    size_t step = 1;
    const size_t left = static_cast<size_t>(end - deleted);
    while (step < left && deleted[step] < doc) step *= 2;
    deleted = std::lower_bound(deleted + step / 2 + 1, deleted + (step < left ? step : left), doc);
    return deleted != end && *deleted == doc;
}

bool decodeList(const std::vector<uint8_t>& bytes, std::vector<Entry>& out, const uint32_t* deleted = nullptr,
                uint32_t deletedCount = 0) {
    const uint8_t* p = bytes.data();
    const uint8_t* e = p + bytes.size();
    const uint32_t* dend = deleted + deletedCount;
    int64_t doc = -1;
    while (p < e) {
        uint32_t gap = 0, len = 0;
        int h = hvk_GetHeader(p, static_cast<size_t>(e - p), &gap, &len);
        if (h <= 0 || static_cast<int64_t>(len) > e - p - h) return false;
        doc += gap;
        if (!deletedFrom(deleted, dend, static_cast<uint32_t>(doc)))
            out.push_back({static_cast<int32_t>(doc), p + h, len});
        p += h + len;
    }
    return true;
}

bool readList(const ListIn& in, std::vector<uint8_t>& bytes, HvkStatus* status) {
    if (in.key.length > 0) {
        if (in.storeEnd < 0) {
            if (!hvk_FileHolds(in.desc, hvk_KeyOffset(in.key), in.key.length, status)) return false;
        } else if (!hvk_StoreHolds(in.storeEnd, hvk_KeyOffset(in.key), in.key.length, status)) {
            return false;
        }
    }
    bytes.resize(static_cast<size_t>(in.key.length));
    if (in.store != nullptr) {
        // The store's own calls: a merge reads one list per input and key.
        try {
            in.store->seek(hvk_KeyOffset(in.key), 0);
            in.desc->storePos = hvk_KeyOffset(in.key);
            if (in.key.length > 0) {
                in.store->read(bytes.data(), static_cast<uint32_t>(in.key.length));
                in.desc->storePos += in.key.length;
            }
        } catch (const CHvkException& e) {
            hvk_StatusCopy(status, e);
        }
        return status->retcode == 0;
    }
    hvk_FileSeek(in.desc, hvk_KeyOffset(in.key), status);
    if (status->retcode == 0 && in.key.length > 0) hvk_FileRead(bytes.data(), in.key.length, in.desc, status);
    return status->retcode == 0;
}

/* The lists of one key being combined: kept across keys, so that a merge
 * allocates them once. */
struct CombineRoom {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<std::vector<Entry>> ents;
    std::vector<size_t> at;
    std::vector<uint64_t> heap; /* the inputs' next documents, see docKey */
    std::vector<uint32_t> taken;
};

/* A heap key that orders by document (signed), then input. */
inline uint64_t docKey(int32_t doc, size_t input) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(doc) ^ 0x80000000u) << 32) | input;
}
inline int32_t docOfKey(uint64_t key) {
    return static_cast<int32_t>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u);
}

/* The last position of an entry's position bytes. */
int32_t lastPosition(const uint8_t* q, const uint8_t* end) {
    int32_t last = 0;
    while (q < end) {
        int n = hvk_PosCodeLen(*q);
        last += static_cast<int32_t>(hvk_GetPos(q, n));
        q += n;
    }
    return last;
}

/* The key record of a list written to out's store from start on. */
inline void listWritten(HvkKeyRec* rec, const HvkIndexDesc* out, int64_t start, int32_t last, int32_t docs) {
    rec->form = 0;
    hvk_KeySetOffset(*rec, start);
    rec->length = static_cast<int32_t>(out->storePos - start);
    rec->lastDoc = last;
    rec->docCount = docs;
}

/* Whether the read lists of one key hold documents apart: each one's first
 * document (from a whole first entry) not above its key record's last, that
 * below HVK_NO_DOC, and every list's last below the next one's first. Into
 * room.heap the non-empty lists in document order, each as its first
 * document above its input's index. */
bool inputsApart(const std::vector<ListIn>& ins, CombineRoom& room) {
    std::vector<uint64_t>& first = room.heap;
    first.clear();
    for (size_t i = 0; i < ins.size(); ++i) {
        const std::vector<uint8_t>& b = room.bytes[i];
        if (b.empty()) continue;
        uint32_t gap = 0, len = 0;
        const int h = hvk_GetHeader(b.data(), b.size(), &gap, &len);
        if (h <= 0 || gap == 0 || static_cast<int64_t>(len) > static_cast<int64_t>(b.size()) - h)
            return false;
        const int64_t doc = int64_t(gap) - 1;
        if (doc > ins[i].key.lastDoc || ins[i].key.lastDoc >= HVK_NO_DOC) return false;
        first.push_back(static_cast<uint64_t>(doc) << 32 | i);
    }
    std::sort(first.begin(), first.end());
    for (size_t j = 1; j < first.size(); ++j)
        if (static_cast<int64_t>(first[j] >> 32) <= ins[static_cast<uint32_t>(first[j - 1])].key.lastDoc)
            return false;
    return true;
}

/* The lists of the run's own sections whose documents follow each other
 * (no document in two of them, nothing deleted): each list's bytes as
 * they are, its first entry's document difference counted anew. Whatever
 * else the entries hold comes out as the entry-by-entry road would write
 * it. False, with nothing written, for lists that need that road. */
bool concatenateLists(HvkWorkArea* wa, HvkIndexDesc* out, const std::vector<ListIn>& ins, HvkKeyRec* rec,
                      CombineRoom& room, HvkStatus* status) {
    for (size_t i = 0; i < ins.size(); ++i)
        if (ins[i].live || ins[i].deletedCount > 0 || ins[i].key.docCount <= 0 || room.bytes[i].empty())
            return false;
    if (!inputsApart(ins, room)) return false;
    const std::vector<uint64_t>& first = room.heap;
    int64_t start = out->storePos;
    int32_t prev = -1, docs = 0;
    for (uint64_t f : first) {
        const size_t i = static_cast<uint32_t>(f);
        const std::vector<uint8_t>& b = room.bytes[i];
        const int32_t doc = static_cast<int32_t>(f >> 32);
        uint32_t gap = 0, len = 0;
        int h = hvk_GetHeader(b.data(), b.size(), &gap, &len);
        hvk_DocEntryEmitBytes(out, static_cast<uint32_t>(doc - prev), b.data() + h, len, wa->block,
                              &wa->block_fill, status);
        if (status->retcode == 0)
            hvk_DocBytesEmit(out, b.data() + h + len, static_cast<uint32_t>(b.size() - h - len), wa->block,
                             &wa->block_fill, status);
        if (status->retcode) return true;
        prev = ins[i].key.lastDoc;
        docs += ins[i].key.docCount;
    }
    listWritten(rec, out, start, prev, docs);
    return true;
}

/* The lists of one key whose inputs' documents do not interleave (each
 * input's last document below the next one's first), a live part's with its
 * deleted documents among them: each input's entries in turn, the deleted
 * ones left out, each entry's bytes as they are with its document difference
 * counted anew: the bytes the entry-by-entry road writes for such lists.
 * False, with nothing written, where two inputs' documents interleave. */
bool sequenceLists(HvkWorkArea* wa, HvkIndexDesc* out, const std::vector<ListIn>& ins, HvkKeyRec* rec,
                   CombineRoom& room, HvkStatus* status) {
    if (!inputsApart(ins, room)) return false;
    const std::vector<uint64_t>& first = room.heap;
    const int64_t start = out->storePos;
    int32_t prev = -1, docs = 0;
    for (const uint64_t f : first) {
        const ListIn& in = ins[static_cast<uint32_t>(f)];
        const std::vector<uint8_t>& b = room.bytes[static_cast<uint32_t>(f)];
        const uint8_t* p = b.data();
        const uint8_t* e = p + b.size();
        const uint32_t* deleted = in.deleted;
        const uint32_t* dend = deleted + in.deletedCount;
        int64_t doc = -1;
        while (p < e) {
            uint32_t gap = 0, len = 0;
            const int h = hvk_GetHeader(p, static_cast<size_t>(e - p), &gap, &len);
            doc += gap;
            // The key's last document is what kept the inputs apart.
            if (h <= 0 || static_cast<int64_t>(len) > e - p - h || doc > in.key.lastDoc) {
                hvk_Fail(status, HVK_RC_UNEXPECTED, 1291);
                return true;
            }
            if (!deletedFrom(deleted, dend, static_cast<uint32_t>(doc))) {
                hvk_DocEntryEmitBytes(out, static_cast<uint32_t>(doc - prev), p + h, len, wa->block,
                                      &wa->block_fill, status);
                if (status->retcode) return true;
                prev = static_cast<int32_t>(doc);
                ++docs;
            }
            p += h + len;
        }
    }
    listWritten(rec, out, start, prev, docs);
    return true;
}

/* Combines the lists of one key into the output store: documents ascend
 * across the inputs; a document that a full buffer split over two sections
 * gets one entry with the positions of both pieces in input order. */
void combineLists(HvkWorkArea* wa, HvkIndexDesc* out, const std::vector<ListIn>& ins, HvkKeyRec* rec,
                  CombineRoom& room, HvkStatus* status) {
    size_t k = ins.size();
    if (room.bytes.size() < k) {
        room.bytes.resize(k);
        room.ents.resize(k);
    }
    auto& bytes = room.bytes;
    auto& ents = room.ents;
    for (size_t i = 0; i < k; ++i)
        if (!readList(ins[i], bytes[i], status)) return;
    if (concatenateLists(wa, out, ins, rec, room, status)) return;
    if (sequenceLists(wa, out, ins, rec, room, status)) return;
    for (size_t i = 0; i < k; ++i) {
        ents[i].clear();
        if (!decodeList(bytes[i], ents[i], ins[i].deleted, ins[i].deletedCount)) {
            hvk_Fail(status, HVK_RC_UNEXPECTED, 1291);
            return;
        }
    }
    int64_t start = out->storePos;
    std::vector<size_t>& at = room.at;
    at.assign(k, 0);
    int32_t prev = -1, docs = 0;
    HvkPostEncoder* enc = &wa->enc;
    // The lowest next document of all inputs, from a heap: the inputs that
    // hold it come out in input order; each goes back with its next
    // document once the entry is written.
    std::vector<uint64_t>& heap = room.heap;
    std::vector<uint32_t>& taken = room.taken;
    heap.clear();
    for (size_t i = 0; i < k; ++i)
        if (!ents[i].empty()) heap.push_back(docKey(ents[i][0].doc, i));
    std::make_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
    for (;;) {
        if (heap.empty() || docOfKey(heap.front()) >= HVK_NO_DOC) break;
        int32_t best = docOfKey(heap.front());
        hvk_EncoderReset(enc);
        int pieces = 0;
        bool live = false;
        taken.clear();
        while (!heap.empty() && docOfKey(heap.front()) == best) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
            size_t i = static_cast<uint32_t>(heap.back());
            heap.pop_back();
            taken.push_back(static_cast<uint32_t>(i));
            const Entry& e = ents[i][at[i]++];
            // Only a document that a full buffer split comes in pieces; one
            // of a live part is whole.
            if (pieces > 0 && (live || ins[i].live)) {
                hvk_StatusSet(status, HVK_RC_DOCNO_USED, 2109, nullptr, nullptr, best);
                return;
            }
            live = live || ins[i].live;
            if (pieces++ == 0) {
                int64_t need = e.len + 8;
                if (enc->end - enc->base < need && hvk_WorkBufGrow(static_cast<int32_t>(need), &enc->base,
                                                                   &enc->end, &enc->cursor, 0, status) != 0)
                    return;
                memcpy(enc->base, e.pos, e.len);
                enc->cursor = enc->base + e.len;
            } else {
                // A joined piece: its positions go on from the copied bytes'
                // last one, learnt only now.
                if (pieces == 2) enc->lastPos = lastPosition(enc->base, enc->cursor);
                int32_t p = 0;
                for (const uint8_t* q = e.pos; q < e.pos + e.len && status->retcode == 0;) {
                    int n = hvk_PosCodeLen(*q);
                    p += static_cast<int32_t>(hvk_GetPos(q, n));
                    q += n;
                    if (p > enc->lastPos) hvk_EncodePosition(enc, p, status);
                }
            }
        }
        hvk_DocEntryEmit(out, enc, static_cast<uint32_t>(best - prev), wa->block, &wa->block_fill, status);
        if (status->retcode) return;
        prev = best;
        ++docs;
        for (uint32_t i : taken)
            if (at[i] < ents[i].size()) {
                heap.push_back(docKey(ents[i][at[i]].doc, i));
                std::push_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
            }
    }
    listWritten(rec, out, start, prev, docs);
}

/* The run's section writer: each flush becomes one section of level 0. */
class SectionWriter : public HvkSectionSink {
public:
    void sectionBegin(HvkWorkArea* wa, const HvkSectionInfo& info, HvkStatus* st) override {
        HvkMergeLevel& lv = wa->levels[0];
        if (hvk_LevelSectionOpen(wa, 0, wa->target, st) < 0) return;
        m_slot = &lv.slots[lv.count - 1];
        m_desc = &lv.desc;
        m_b = wa->binfo;
        clearCounters(&m_b);
        resetSpecials(&m_b, wa->plain_kind);
        m_b.maxPostDoc = info.high_doc;
        m_b.docCount = info.docs;
        m_b.groupSize = 0;
        m_first = info.first_doc;
        m_low = info.low_doc;
        hvk_BasicInfoWrite(m_desc, &m_b, st);
        m_slot->postStart = m_desc->storePos;
        wa->block_fill = 0;
        m_wa = wa;
    }
    void keyBegin(const HvkSectionKey& k, HvkStatus*) override {
        m_type = k.kind == 'V' ? ')' : k.type;
        buildKey(k, m_rec);
        m_stop = k.stopword;
        m_start = m_desc->storePos;
        m_last = -1;
    }
    void docEntry(int32_t docno, int32_t delta, const int32_t* pos, uint32_t n, HvkStatus* st) override {
        hvk_EncoderReset(&m_wa->enc);
        for (uint32_t i = 0; i < n && st->retcode == 0; ++i) hvk_EncodePosition(&m_wa->enc, pos[i], st);
        if (st->retcode) return;
        hvk_DocEntryEmit(m_desc, &m_wa->enc, static_cast<uint32_t>(delta), m_wa->block, &m_wa->block_fill,
                         st);
        m_last = docno;
    }
    void docCodes(int32_t docno, int32_t delta, const uint8_t* codes, uint32_t len, HvkStatus* st) override {
        hvk_DocEntryEmitBytes(m_desc, static_cast<uint32_t>(delta), codes, len, m_wa->block,
                              &m_wa->block_fill, st);
        m_last = docno;
    }
    void keyEnd(int32_t docs, HvkStatus* st) override {
        HvkKeyRec& h = m_rec[0];
        if (m_stop) {
            h.form = HVK_FORM_NO_POSTINGS;
            h.length = 0;
            h.docCount = 0;
            h.lastDoc = -1;
            h.offHigh = 0;
            h.offLow = 0xFFFFFFFF;
        } else {
            hvk_KeySetOffset(h, m_start);
            h.length = static_cast<int32_t>(m_desc->storePos - m_start);
            h.docCount = docs;
            h.lastDoc = m_last;
        }
        hvk_KeyWrite(m_desc, &m_b, m_rec, m_type, st);
    }
    void sectionEnd(HvkWorkArea* wa, HvkStatus* st) override {
        hvk_DocBlockFlush(m_desc, wa->block, &wa->block_fill, st);
        if (st->retcode) return;
        m_slot->postBytes = m_desc->storePos - m_slot->postStart;
        m_desc->sharedDataLength = m_slot->postBytes > 0 ? m_slot->postBytes : 1;
        hvk_MainFileCheckSize(m_desc, &m_b, st);
        m_desc->sharedDataLength = 0;
        if (st->retcode) return;
        for (const HvkKeyRec& k : m_b.specialKeys)
            if (k.lastDoc > m_b.maxPostDoc) m_b.maxPostDoc = k.lastDoc;
        hvk_BasicInfoWrite(m_desc, &m_b, st);
        if (st->retcode) return;
        m_slot->info = m_b;
        m_slot->firstDoc = m_first;
        m_slot->lowDoc = m_low;
        HvkMergeLevel& lv = wa->levels[0];
        if (m_first < lv.low) lv.low = m_first;
        if (m_b.maxPostDoc > lv.high) lv.high = m_b.maxPostDoc;
        if (lv.count >= lv.limit) hvk_MergeTree(wa, wa->target, 0, false, nullptr, st);
    }

private:
    HvkWorkArea* m_wa = nullptr;
    HvkSectionSlot* m_slot = nullptr;
    HvkIndexDesc* m_desc = nullptr;
    HvkBasicInfo m_b{};
    HvkKeyRec m_rec[HVK_KEY_MAX_RECORDS];
    uint8_t m_type = 0;
    uint8_t m_stop = 0;
    int64_t m_start = 0;
    int32_t m_last = -1;
    int32_t m_first = 0;
    int32_t m_low = 0;
};

bool levelInit(HvkMergeLevel* lv, int16_t limit, int16_t number) {
    memset(lv, 0, sizeof *lv);
    lv->limit = limit;
    lv->levelNo = number;
    lv->low = HVK_NO_DOC;
    lv->high = -1;
    lv->slots = static_cast<HvkSectionSlot*>(calloc(static_cast<size_t>(limit), sizeof(HvkSectionSlot)));
    return lv->slots != nullptr;
}

void levelClose(HvkMergeLevel* lv, HvkStatus* status) {
    if (lv->fileOpen) {
        hvk_IndexCloseFiles(&lv->desc, status);
        lv->fileOpen = 0;
    }
}

/* Notes where input record rel went: a run of keys with one shift is one
 * pair, its last record number. */
void keyMapNote(HvkKeyMap* map, int32_t rel, int32_t shift, HvkStatus* status) {
    if (map->count > 0 && map->pairs[map->count - 1][1] == shift) {
        map->pairs[map->count - 1][0] = rel;
        return;
    }
    hvk_KeyMapAdd(map, rel, shift, status);
}

/* One section of a level opened for reading, with its key cursor. */
struct Input {
    HvkIndexDesc desc;
    HvkBasicInfo info;
    const HvkSectionSlot* slot;
    int64_t storeEnd; /* bytes of the section's store file */
    CHvkSeqStore* store;
    int32_t cur;      /* record number of the current key */
    int32_t next;     /* next record number */
    int32_t fixedEnd; /* records of the fixed region */
    int32_t end;      /* records of both regions */
    bool has;         /* a current key */
    bool atNext;      /* the main file stands at record next */
    uint16_t index;   /* place among the merge's inputs */
    uint64_t order;   /* the current key's leading bytes, see keyOrder */
    HvkKeyRec key[HVK_KEY_MAX_RECORDS];
};

/* The first bytes of a key as one number that orders as the key
 * comparison does, unless two are equal: the kind and six head bytes of a
 * fixed key (which decide), or the six head bytes of a variable key and
 * the first two of its continuation (zeros when it has none). */
uint64_t keyOrder(const HvkKeyRec* k, int region) {
    uint64_t head = 0;
    for (int i = 0; i < 6; ++i) head = head << 8 | k->head[i];
    if (region == 0) return uint64_t(k->kind) << 48 | head;
    uint64_t more = 0;
    if (k->records > 1) {
        const uint8_t* c = reinterpret_cast<const uint8_t*>(k + 1);
        more = uint64_t(c[6]) << 8 | c[7];
    }
    return head << 16 | more;
}

/* The 22 key bytes of continuation record i of k, as big-endian words. */
inline void continuationWords(const HvkKeyRec* k, int i, uint64_t w[3]) {
    const uint8_t* c = reinterpret_cast<const uint8_t*>(k + i) + 6;
    uint64_t x, y, z = 0;
    memcpy(&x, c, 8);
    memcpy(&y, c + 8, 8);
    memcpy(&z, c + 16, 6);
    w[0] = __builtin_bswap64(x);
    w[1] = __builtin_bswap64(y);
    w[2] = __builtin_bswap64(z);
}

/* The merge order of two inputs' current keys: hvk_KeyCompare's, whose
 * head bytes the orders already hold when they are equal. */
int inputKeyCompare(const Input* a, const Input* b, int region) {
    if (a->order != b->order) return a->order < b->order ? -1 : 1;
    if (region == 0) return 0;
    const int ra = a->key[0].records, rb = b->key[0].records;
    const int common = ra < rb ? ra : rb;
    for (int i = 1; i < common; ++i) {
        uint64_t u[3], v[3];
        continuationWords(a->key, i, u);
        continuationWords(b->key, i, v);
        for (int j = 0; j < 3; ++j)
            if (u[j] != v[j]) return u[j] < v[j] ? -1 : 1;
    }
    return ra - rb;
}

void readNext(Input& in, HvkStatus* status) {
    in.has = false;
    in.cur = in.next;
    if (in.next >= in.end) return;
    // Keys are read in turn: the file stands at the next one once read.
    hvk_KeyRead(&in.desc, in.key, in.atNext ? -1 : in.next, status);
    if (status->retcode) return;
    in.next += hvk_KeyRecordCount(&in.key[0]);
    in.atNext = true;
    in.has = true;
    in.order = keyOrder(in.key, in.cur >= in.fixedEnd ? 1 : 0);
}

/* Fills slot with a live part: its own files, kept, its deletion list. */
void liveSlotSet(HvkSectionSlot* slot, HvkIndexDesc* part, HvkStatus* status) {
    memset(slot, 0, sizeof *slot);
    slot->part = part;
    slot->keep = 'N';
    slot->deleted = hvk_DelListGetDocs(part->delList);
    slot->deletedCount = hvk_DelListGetCount(part->delList);
    HvkIndexDesc d = *part;
    d.mainFile = d.secondFile = nullptr;
    hvk_PartInfoRead(&d, &slot->info, status);
    slot->firstDoc = slot->lowDoc = 0;
}

/* The live part in front of the level's sections; a full level grows by
 * one slot. */
void liveSlotInsert(HvkMergeLevel* lv, HvkIndexDesc* live, HvkStatus* status) {
    if (lv->count >= lv->limit) {
        auto* grown = static_cast<HvkSectionSlot*>(
            realloc(lv->slots, sizeof(HvkSectionSlot) * static_cast<size_t>(lv->limit + 1)));
        if (grown == nullptr) return (void)hvk_Fail(status, HVK_RC_MEMORY, 2233);
        lv->slots = grown;
        ++lv->limit;
    }
    memmove(lv->slots + 1, lv->slots, sizeof(HvkSectionSlot) * lv->count);
    ++lv->count;
    liveSlotSet(&lv->slots[0], live, status);
}

}  // namespace

void hvk_PartInfoRead(HvkIndexDesc* d, HvkBasicInfo* b, HvkStatus* status) {
    hvk_IndexOpenMainFile(d, "rb", status);
    if (status->retcode) return;
    hvk_BasicInfoRead(d, b, nullptr, status);
    HvkStatus s2{};
    hvk_IndexCloseMainFile(d, &s2);
    keepFirst(status, s2);
}

void hvk_MergeLevelsAlloc(HvkWorkArea* wa, HvkStatus* status) {
    wa->levels = static_cast<HvkMergeLevel*>(calloc(1, sizeof(HvkMergeLevel)));
    if (wa->levels == nullptr) return (void)hvk_Fail(status, HVK_RC_MEMORY, 525);
    if (!levelInit(&wa->levels[0], HVK_LEVEL_LIMIT, 0)) return (void)hvk_Fail(status, HVK_RC_MEMORY, 520);
    wa->levels_used = wa->levels_alloc = 1;
    hvk_EncoderInit(&wa->enc, status);
    if (status->retcode) return (void)hvk_Fail(status, HVK_RC_MEMORY, 521);
    wa->block = static_cast<uint8_t*>(malloc(HVK_DOC_BLOCK));
    if (wa->block == nullptr) return (void)hvk_Fail(status, HVK_RC_MEMORY, 7002);
    wa->own_sink = new (std::nothrow) SectionWriter();
    if (wa->own_sink == nullptr) return (void)hvk_Fail(status, HVK_RC_MEMORY, 521);
    wa->sink = wa->own_sink;
}

void hvk_MergeLevelsFree(HvkWorkArea* wa) {
    HvkStatus scratch{};
    for (int16_t i = 0; wa->levels && i < wa->levels_alloc; ++i) {
        HvkMergeLevel& lv = wa->levels[i];
        levelClose(&lv, &scratch);
        if (lv.count > 0 || lv.desc.indexName[0]) hvk_PartRemoveFiles(&lv.desc, &scratch);
        free(lv.slots);
    }
    free(wa->levels);
    wa->levels = nullptr;
    wa->levels_used = wa->levels_alloc = 0;
    hvk_EncoderFree(&wa->enc);
    free(wa->block);
    wa->block = nullptr;
    delete wa->own_sink;
    if (wa->sink == wa->own_sink) wa->sink = nullptr;
    wa->own_sink = nullptr;
}

int32_t hvk_LevelSectionOpen(HvkWorkArea* wa, int16_t level, const HvkIndexDesc* part, HvkStatus* status) {
    HvkMergeLevel& lv = wa->levels[level];
    HvkIndexDesc& d = lv.desc;
    if (lv.count > 0) {
        if (!lv.fileOpen) {
            hvk_IndexOpenFiles(&d, "rb+", status);
            if (status->retcode) return -1;
            largeBuffers(&d, false);
            lv.fileOpen = 1;
        }
        if (hvk_BufSeek(d.mainFile, 0, 2) != 0) {
            char path[HVK_IDX_PATH];
            hvk_MakeIndexPath(path, sizeof path, &d, HVK_K_MAIN);
            hvk_StatusFile(status, HVK_RC_SEEK, 2298, path, errno);
            return -1;
        }
        d.baseOffset = hvk_BufTell(d.mainFile);
        hvk_FileSeek(&d, -1, status);
        if (status->retcode) return -1;
    } else {
        memset(&d, 0, sizeof d);
        hvk_IndexDescSet(&d, part->indexName, wa->workdir, 0, part->subPart, part->letters, part->partName,
                         status);
        if (status->retcode) return -1;
        d.generation = HVK_GEN_SECTION + level;
        d.formatFlags = HVK_FMT_SECTION;
        hvk_IndexOpenFiles(&d, "wb+", status);
        if (status->retcode) return -1;
        largeBuffers(&d, false);
        lv.fileOpen = 1;
        d.baseOffset = 0;
        d.storePos = 0;
    }
    HvkSectionSlot& s = lv.slots[lv.count];
    memset(&s, 0, sizeof s);
    s.base = d.baseOffset;
    return ++lv.count;
}

void hvk_MergeDocnoCheck(HvkWorkArea* wa, int16_t level, HvkStatus* status) {
    HvkMergeLevel& lv = wa->levels[level];
    if (lv.count < 2) return;
    // Documents that arrived out of order make a section's first document
    // number no bound: the ranges [lowest, highest] are compared instead.
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (uint16_t i = 0; i < lv.count; ++i)
        ranges.push_back({lv.slots[i].lowDoc, lv.slots[i].info.maxPostDoc});
    for (size_t i = 1; i < ranges.size(); ++i)
        for (size_t j = i; j > 0 && ranges[j].first < ranges[j - 1].first; --j)
            std::swap(ranges[j], ranges[j - 1]);
    bool overlap = false;
    for (size_t i = 0; i + 1 < ranges.size(); ++i)
        if (ranges[i].second >= ranges[i + 1].first) overlap = true;
    if (!overlap) return;
    bool opened = !lv.fileOpen;
    if (opened) {
        hvk_IndexOpenFiles(&lv.desc, "rb", status);
        if (status->retcode) return;
    }
    // Every document-end list once; a number in two of them is used twice.
    std::vector<int32_t> all;
    std::vector<uint8_t> bytes;
    for (uint16_t i = 0; i < lv.count && status->retcode == 0; ++i) {
        ListIn in{&lv.desc, lv.slots[i].info.specialKeys[HVK_SPECIAL_ALL_DOCS]};
        if (in.key.length <= 0) continue;
        std::vector<Entry> ents;
        if (!readList(in, bytes, status)) break;
        if (!decodeList(bytes, ents)) {
            hvk_Fail(status, HVK_RC_UNEXPECTED, 1291);
            break;
        }
        for (const Entry& e : ents) all.push_back(e.doc);
    }
    if (status->retcode == 0) {
        hvk_SortInts(all.data(), static_cast<int32_t>(all.size()));
        for (size_t i = 1; i < all.size(); ++i)
            if (all[i] == all[i - 1]) {
                hvk_StatusSet(status, HVK_RC_DOCNO_USED, 2109, nullptr, nullptr, all[i]);
                break;
            }
    }
    if (opened) {
        HvkStatus scratch{};
        hvk_IndexCloseFiles(&lv.desc, &scratch);
        keepFirst(status, scratch);
    }
}

void hvk_SectionsMerge(HvkWorkArea* wa, HvkIndexDesc* target, int16_t level, HvkKeyMap* maps,
                       HvkStatus* status) {
    HvkMergeLevel& lv = wa->levels[level];
    uint16_t n = lv.count;
    if (n == 0) return;
    HvkWriteRun writes;  // one signal-mask change for all its writes
    if (maps != nullptr) {
        if (n != 2) return (void)hvk_Fail(status, HVK_RC_UNEXPECTED, 34);
        for (int i = 0; i < 2; ++i) maps[i].count = 0;
    }
    HvkStatus scratch{};
    levelClose(&lv, &scratch);
    keepFirst(status, scratch);
    if (status->retcode) return;
    bool toSection = (target->formatFlags & HVK_FMT_SECTION) != 0;
    bool toBlock = !toSection && hvk_BlockFormatChoose(target, lv.slots, n);

    // One section alone in its file: renamed into place.
    if (n == 1 && !toSection && lv.slots[0].base == 0 && lv.slots[0].part == nullptr) {
        HvkIndexDesc src = lv.desc;
        src.formatFlags = 0;
        hvk_PartDirsMake(target, status);
        hvk_PartRenameFiles(&src, target, status);
        if (toBlock) hvk_PartBlockFormatWrite(target, status);
        if (status->retcode) return;
        hvk_KeyBlockIndexBuild(target, status);
        if (status->retcode == 0) wa->binfo = lv.slots[0].info;
        if (toBlock) wa->binfo.formatFlags |= HVK_FMT_BLOCK;
        lv.count = 0;
        lv.low = HVK_NO_DOC;
        lv.high = -1;
        return;
    }
    char msg[96];
    snprintf(msg, sizeof msg, "%s", wa->part_name ? wa->part_name : "");
    hvk_ShowProgress(&wa->timing, msg, 5, 'T', wa->display);
    snprintf(msg, sizeof msg, " Level %d Merge start %3d sections ... \n", level + 1, n);
    hvk_ShowProgress(&wa->timing, msg, 5, 'N', wa->display);

    std::vector<Input*> ins;
    auto closeInputs = [&]() {
        for (Input* in : ins) {
            HvkStatus s2{};
            hvk_IndexCloseFiles(&in->desc, &s2);
            keepFirst(status, s2);
            delete in;
        }
        ins.clear();
    };
    for (uint16_t i = 0; i < n; ++i) {
        Input* in = new (std::nothrow) Input();
        if (in == nullptr) {
            hvk_Fail(status, HVK_RC_MEMORY, 2235);
            return closeInputs();
        }
        ins.push_back(in);
        const HvkSectionSlot& slot = lv.slots[i];
        in->slot = &slot;
        in->desc = slot.part != nullptr ? *slot.part : lv.desc;
        in->desc.mainFile = in->desc.secondFile = nullptr;
        in->desc.store = nullptr;
        in->desc.delList = nullptr;
        in->desc.baseOffset = slot.base;
        in->desc.formatFlags = slot.part != nullptr ? HVK_FMT_TAKE_INFO : 0;
        hvk_IndexOpenFiles(&in->desc, "rb", status);
        if (status->retcode) return closeInputs();
        largeBuffers(&in->desc, true);
        // Lists are read by their byte offsets: a part of the block format
        // never takes part (a run's live parts are supplementary ones).
        if (in->desc.formatFlags & HVK_FMT_BLOCK) {
            hvk_Fail(status, HVK_RC_UNEXPECTED, 2123);
            return closeInputs();
        }
        hvk_BasicInfoRead(&in->desc, &in->info, nullptr, status);
        if (status->retcode) return closeInputs();
        // Inputs do not change during the merge: their size once, not a
        // seek to the end (which drops the read buffer) for every list.
        in->storeEnd = hvk_StoreEnd(&in->desc, status);
        if (status->retcode) return closeInputs();
        in->store = dynamic_cast<CHvkSeqStore*>(in->desc.store);
        if (i > 0) {
            hvk_BasicInfoCompare(&ins[0]->info, &in->info, status);
            if (status->retcode) return closeInputs();
        }
        in->fixedEnd = in->info.fixedRecords;
        in->end = in->info.fixedRecords + in->info.varRecords;
    }
    // The output.
    if (!toSection) {
        hvk_PartDirsMake(target, status);
        target->baseOffset = 0;
        target->storePos = 0;
        hvk_IndexOpenFiles(target, "wb+", status);
        if (status->retcode) return closeInputs();
        largeBuffers(target, false);
    }
    int64_t storeStart = target->storePos;
    HvkBasicInfo out = ins[0]->info;
    clearCounters(&out);
    out.maxPostDoc = -1;
    out.docCount = 0;
    resetSpecials(&out, wa->plain_kind);
    auto finishOut = [&]() {
        if (!toSection) {
            HvkStatus s2{};
            hvk_IndexCloseFiles(target, &s2);
            keepFirst(status, s2);
        }
    };
    hvk_BasicInfoWrite(target, &out, status);
    wa->block_fill = 0;
    std::vector<ListIn> lists;
    CombineRoom room;
    auto listOf = [](Input* in, const HvkKeyRec& key) {
        ListIn l{&in->desc, key};
        l.storeEnd = in->storeEnd;
        l.store = in->store;
        l.deleted = in->slot->deleted;
        l.deletedCount = in->slot->deletedCount;
        l.live = in->slot->keep == 'N';
        return l;
    };
    // Special keys.
    for (int t = 0; t < HVK_SPECIAL_KEYS && status->retcode == 0; ++t) {
        lists.clear();
        for (Input* in : ins)
            if (in->info.specialKeys[t].length > 0) lists.push_back(listOf(in, in->info.specialKeys[t]));
        if (lists.empty()) continue;
        HvkKeyRec rec = out.specialKeys[t];
        combineLists(wa, target, lists, &rec, room, status);
        if (status->retcode) break;
        out.specialKeys[t] = rec;
        if (rec.docCount > out.docCount) out.docCount = rec.docCount;
        if (rec.lastDoc > out.maxPostDoc) out.maxPostDoc = rec.lastDoc;
    }
    int64_t total = 0;
    for (Input* in : ins) total += static_cast<int64_t>(in->info.fixedKeys) + in->info.varKeys;
    if (total < 1) total = 1;
    int64_t done = 0;
    int32_t shown = -1;
    int32_t outVar = 0;  // records written to the output's variable-key region
    // The inputs with a current key, in a heap whose top holds the lowest
    // key, and of the inputs that hold it the first.
    std::vector<Input*> heap;
    std::vector<Input*> taking;
    for (size_t i = 0; i < ins.size(); ++i) ins[i]->index = static_cast<uint16_t>(i);
    for (int region = 0; region < 2 && status->retcode == 0; ++region) {
        auto later = [region](const Input* a, const Input* b) {
            int c = inputKeyCompare(a, b, region);
            return c != 0 ? c > 0 : a->index > b->index;
        };
        // The next key of in, back into the heap when it has one.
        auto advance = [&](Input* in) {
            if (region == 0) {
                int32_t keep = in->end;
                in->end = in->fixedEnd;
                readNext(*in, status);
                in->end = keep;
            } else {
                readNext(*in, status);
            }
            if (in->has) {
                heap.push_back(in);
                std::push_heap(heap.begin(), heap.end(), later);
            }
        };
        heap.clear();
        for (Input* in : ins) {
            in->next = region == 0 ? 0 : in->fixedEnd;
            in->atNext = false;
            advance(in);
        }
        for (;;) {
            if (status->retcode || heap.empty()) break;
            // Every input that holds the lowest key, in input order.
            taking.clear();
            do {
                std::pop_heap(heap.begin(), heap.end(), later);
                taking.push_back(heap.back());
                heap.pop_back();
            } while (!heap.empty() && inputKeyCompare(heap.front(), taking[0], region) == 0);
            const Input* best = taking[0];
            HvkKeyRec recs[HVK_KEY_MAX_RECORDS];
            int nrec = region == 1 && best->key[0].records > 1 ? best->key[0].records : 1;
            memcpy(recs, best->key, sizeof(HvkKeyRec) * static_cast<size_t>(nrec));
            lists.clear();
            bool anyStop = false;
            for (Input* in : taking) {
                ++done;
                if (in->key[0].form == HVK_FORM_NO_POSTINGS)
                    anyStop = true;
                else if (in->key[0].length > 0)
                    lists.push_back(listOf(in, in->key[0]));
            }
            if (!lists.empty()) {
                combineLists(wa, target, lists, &recs[0], room, status);
                if (status->retcode) break;
            } else if (anyStop) {
                recs[0].form = HVK_FORM_NO_POSTINGS;
                recs[0].length = 0;
                recs[0].docCount = 0;
                recs[0].lastDoc = -1;
                recs[0].offHigh = 0;
                recs[0].offLow = 0xFFFFFFFF;
            } else {
                // A live part's list that its deletions emptied stays an
                // empty list: a search reads it as no document, where a stop
                // word would stand for every document of the part.
                listWritten(&recs[0], target, target->storePos, -1, 0);
            }
            hvk_KeyWrite(target, &out, recs, ')', status);
            if (region == 1 && maps != nullptr) {
                for (Input* in : taking) {
                    int32_t rel = in->cur - in->fixedEnd;
                    keyMapNote(&maps[in == ins[0] ? 0 : 1], rel, outVar - rel, status);
                }
            }
            if (region == 1) outVar += nrec;
            for (Input* in : taking) advance(in);
            if (wa->display == 'D') {
                int32_t pct = static_cast<int32_t>(done * 100 / total);
                if (pct != shown) {
                    printf("          %3ld%% \r", static_cast<long>(pct));
                    fflush(stdout);
                    shown = pct;
                }
            }
        }
    }
    if (status->retcode == 0) {
        if (wa->display == 'D') {
            printf("          100%s", "%");
            fflush(stdout);
        }
        hvk_DocBlockFlush(target, wa->block, &wa->block_fill, status);
    }
    int64_t postBytes = target->storePos - storeStart;
    if (status->retcode == 0) {
        target->sharedDataLength = toSection ? (postBytes > 0 ? postBytes : 1) : 0;
        hvk_MainFileCheckSize(target, &out, status);
        target->sharedDataLength = 0;
    }
    if (status->retcode == 0) hvk_BasicInfoWrite(target, &out, status);
    closeInputs();
    finishOut();
    if (status->retcode) return;
    wa->binfo = out;
    HvkStatus s3{};
    bool sections = false;
    for (uint16_t i = 0; i < n; ++i) sections = sections || lv.slots[i].part == nullptr;
    if (sections) hvk_PartRemoveFiles(&lv.desc, &s3);
    keepFirst(status, s3);
    lv.count = 0;
    lv.low = HVK_NO_DOC;
    lv.high = -1;
    if (toBlock) {
        hvk_PartBlockFormatWrite(target, status);
        wa->binfo.formatFlags |= HVK_FMT_BLOCK;
    }
    if (!toSection) hvk_KeyBlockIndexBuild(target, status);
}

void hvk_MergeTree(HvkWorkArea* wa, HvkIndexDesc* target, int16_t level, bool final, HvkIndexDesc* live,
                   HvkStatus* status) {
    for (;;) {
        int16_t b = static_cast<int16_t>(level + 1);
        bool top = final && b >= wa->levels_used;
        if (!top && b == wa->levels_used) {
            if (b == wa->levels_alloc) {
                auto* grown = static_cast<HvkMergeLevel*>(
                    realloc(wa->levels, sizeof(HvkMergeLevel) * static_cast<size_t>(wa->levels_alloc + 1)));
                if (grown == nullptr) return (void)hvk_Fail(status, HVK_RC_MEMORY, 2231);
                wa->levels = grown;
                if (!levelInit(&wa->levels[b], wa->levels[level].limit, b)) {
                    memset(&wa->levels[b], 0, sizeof(HvkMergeLevel));
                    return (void)hvk_Fail(status, HVK_RC_MEMORY, 2232);
                }
                ++wa->levels_alloc;
            }
            ++wa->levels_used;
        }
        HvkMergeLevel* lv = &wa->levels[level];
        levelClose(lv, status);
        if (status->retcode) return;
        hvk_MergeDocnoCheck(wa, level, status);
        if (status->retcode) return;
        if (top) {
            if (live != nullptr) {
                liveSlotInsert(lv, live, status);
                if (status->retcode) return;
            }
            hvk_SectionsMerge(wa, target, level, nullptr, status);
            lv->count = 0;
            return;
        }
        if (lv->count > 0) {
            int32_t low = lv->low;
            int32_t lowest = HVK_NO_DOC;
            for (uint16_t i = 0; i < lv->count; ++i)
                if (lv->slots[i].lowDoc < lowest) lowest = lv->slots[i].lowDoc;
            HvkMergeLevel* up = &wa->levels[b];
            if (hvk_LevelSectionOpen(wa, b, target, status) < 0) return;
            HvkSectionSlot* slot = &up->slots[up->count - 1];
            slot->postStart = up->desc.storePos;
            hvk_SectionsMerge(wa, &up->desc, level, nullptr, status);
            HvkStatus s2{};
            levelClose(up, &s2);
            keepFirst(status, s2);
            if (status->retcode) return;
            slot->info = wa->binfo;
            slot->firstDoc = low;
            slot->lowDoc = lowest;
            slot->postBytes = up->desc.storePos - slot->postStart;
            if (low < up->low) up->low = low;
            if (wa->binfo.maxPostDoc > up->high) up->high = wa->binfo.maxPostDoc;
            lv->count = 0;
            if (up->count < up->limit && !final) return;
        } else if (!final) {
            return;
        }
        level = b;
    }
}

namespace {

bool partExists(const HvkIndexDesc& d) {
    HvkIndexDesc probe = d;
    HvkStatus scratch{};
    return hvk_IndexCheckExists(&probe, nullptr, &scratch) == 'E' && scratch.retcode == 0;
}

/* The live supplementary part and the run's documents (the work-file set)
 * into the '#' supplementary part, with the maps of both inputs' variable
 * keys. */
void supplementMerge(HvkWorkArea* wa, HvkKeyMap* maps, HvkStatus* status) {
    HvkMergeLevel& lv = wa->levels[0];
    liveSlotSet(&lv.slots[0], &wa->desc[1], status);
    if (status->retcode == 0) liveSlotSet(&lv.slots[1], &wa->desc[4], status);
    if (status->retcode) return;
    lv.count = 2;
    wa->levels_used = 1;
    hvk_SectionsMerge(wa, &wa->desc[3], 0, maps, status);
    lv.count = 0;
}

/* The vocabulary index of the new part, by the basic information read back:
 * none ('D'), the live supplementary part's unchanged ('N'), or built ('R'):
 * from the new part, or, where the live part had variable keys, from the
 * run's documents alone, merged with the live part's through the key maps. */
void vocabularyFinish(HvkWorkArea* wa, const HvkBasicInfo& back, HvkKeyMap* maps, HvkStatus* status) {
    HvkIndexDesc* d = wa->desc;
    if (back.varKeys == back.classKeys) {
        wa->finish_mark = 'D';
        return;
    }
    if (back.varKeys == wa->supp_var_keys) {
        wa->finish_mark = 'N';
        return;
    }
    if (wa->supp_var_keys == 0) {
        hvk_XIndexCreate(wa->target, wa, &d[8], status);
        if (status->retcode == 0) wa->finish_mark = 'R';
        return;
    }
    HvkBasicInfo work;
    hvk_PartInfoRead(&d[4], &work, status);
    if (status->retcode) return;
    if (work.varKeys == 0) {
        wa->finish_mark = 'N';
        return;
    }
    hvk_XIndexCreate(&d[4], wa, &d[9], status);
    if (status->retcode) return;
    hvk_XIndexMerge(partExists(d[6]) ? &d[6] : nullptr, partExists(d[9]) ? &d[9] : nullptr, maps, &d[8],
                    wa->display, wa->cparm.test_mark, status);
    if (status->retcode == 0) wa->finish_mark = 'R';
}

/* The main part's deletion list goes to its '#' generation; the live
 * supplementary part's is written only when the part stays as it is (no
 * section), else the finish merged it away. The run's own deleted
 * documents are listed for the new part: the supplementary part, or the
 * main part of a new index. */
void deletionListsSave(HvkWorkArea* wa, HvkStatus* status) {
    HvkStatus s{};
    HvkIndexDesc& m = wa->desc[0];
    m.formatFlags |= HVK_FMT_TAKE_INFO;
    CHvkDelList* list = m.delList;
    m.delList = nullptr;
    hvk_DelListSave(list, &m, &s);
    list = wa->desc[1].delList;
    wa->desc[1].delList = nullptr;
    hvk_DelListSave(list, wa->sections_written == 'Y' ? nullptr : &wa->desc[1], &s);
    if (wa->sections_written == 'Y' && s.retcode == 0)
        hvk_OwnDeletedSave(wa, &wa->desc[wa->main_exists == 'E' ? 3 : 2], &s);
    keepFirst(status, s);
}

}  // namespace

void HVK_createIndexLast(HvkWorkArea* wa, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    HvkWriteRun writes;  // one signal-mask change for all its writes
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, HVK_LOC("hvk_xcre"), "HVK_createIndexLast", "", 0);
        hvk_TraceFlush();
    }
    HvkKeyMap maps[2] = {};
    auto end = [&]() {
        for (HvkKeyMap& m : maps) hvk_KeyMapFree(&m);
        if (hvk_TraceOn()) {
            hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "HVK_createIndexLast end", status,
                          12);
            hvk_TraceFlush();
        }
    };
    hvk_IntakeFinish(wa, status);
    if (status->retcode) return end();
    if (wa->doc_open >= 0) {
        hvk_PattAdd(wa, HVK_PATT_DOCEND, nullptr, wa->doc_open, wa->doc_words, 0, status);
        if (status->retcode) return end();
        hvk_DocStateSet(wa, -1, 0, 0);
    }
    hvk_PattFlush(wa, status);
    if (status->retcode) return end();
    wa->finish_mark = 'D';
    if (wa->sections_written == 'Y') {
        HvkIndexDesc* written = wa->target;
        if (wa->supp_var_keys == 0) {
            hvk_MergeTree(wa, wa->target, 0, true, wa->live_supp, status);
        } else {
            // The live part's variable keys are renumbered by the merge: the
            // run's documents are merged apart first, so that the maps tell
            // how both vocabulary indexes join.
            hvk_MergeTree(wa, &wa->desc[4], 0, true, nullptr, status);
            if (status->retcode == 0) supplementMerge(wa, maps, status);
            written = &wa->desc[3];
        }
        if (status->retcode) return end();
        HvkBasicInfo back;
        hvk_PartInfoRead(written, &back, status);
        if (status->retcode) return end();
        wa->binfo = back;
        // The part's documents' index is written: the device takes it while
        // the vocabulary index is made, and the commit's syncs wait for less.
        char dir[HVK_IDX_PATH];
        if (hvk_MakeIndexPath(dir, sizeof dir, written, HVK_K_DIR) > 0) hvk_TreeStartWriteback(dir);
        vocabularyFinish(wa, back, maps, status);
        if (status->retcode) return end();
    }
    deletionListsSave(wa, status);
    end();
}
