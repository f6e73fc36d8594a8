/* The flush of a creation run's key table (hvkpatt.h): making room, the
 * flush itself and the flusher thread of a spread run.
 *
 * Making room: the documents before the current one are flushed while the
 * table holds any, the current one kept; with the current document alone
 * the pool grows by its step while twice the pool and the step stay below
 * the work-buffer limit, else the document goes on in the next section
 * (296 when one occurrence does not fit an empty table).
 *
 * A flush that keeps the current document writes the table without it
 * (hvkpsect.h), copies that document's occurrences (the last epoch) out,
 * empties the table and files them again, under epoch ids that go on from
 * the table's; so the table after a flush is what one filled with that
 * document alone would be, and where flushes fall never changes the files.
 *
 * The flusher: a spread run (hvkintk.h, or the vocabulary index's filer,
 * hvkfiler.h) hands a full table to a thread of its own, one of the
 * engine's workers (hvkthread.h), and fills a spare table meanwhile. The
 * spare takes the shape the full one grew to (its slots and key list, which
 * the pool counts) and the kept document, so the flushes fall where they
 * fall on one thread. One flush is out at a time: the next flush, or the
 * run waiting for it, settles it first, and its first failure comes then;
 * no flush is written after a failure. A run that shows its progress
 * flushes on its own thread, the progress's clock being the caller's. */
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "hvkflush.h"
#include "hvkktab.h"
#include "hvkpatt.h"
#include "hvkpsect.h"
#include "hvkstatus.h"
#include "hvkthread.h"
#include "hvktrace.h"
#include "hvkwbuf.h"

using namespace hvkkt;

namespace {

constexpr int32_t kLimit = HVK_WORKBUF_LIMIT;

}  // namespace

struct HvkFlusher {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    HvkWorkArea* wa = nullptr;
    HvkKeyTable* spare = nullptr;    // empty, for the next flush
    HvkKeyTable* writing = nullptr;  // the flush out
    HvkFlushJob job{};
    bool stop = false;
    HvkFailureLatch failure;  // the first flush's failure: no flush is written after it

    void run() {
        for (;;) {
            HvkKeyTable* t;
            HvkFlushJob j;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || writing != nullptr; });
                if (writing == nullptr) return;
                t = writing;
                j = job;
            }
            failure.attempt([&](HvkStatus* st) { hvk_PattWriteSection(wa, t, j, st); });
            t->clear();
            std::lock_guard<std::mutex> lock(mutex);
            spare = t;
            writing = nullptr;
            changed.notify_all();
        }
    }
    /* The flush out written; its failure (kept) into status. */
    void settle(HvkStatus* status) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return writing == nullptr; });
        failure.reportInto(status);
    }
    ~HvkFlusher() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            changed.notify_all();
        }
        if (thread.joinable()) thread.join();
        delete spare;
        delete writing;
    }
};

namespace {

/* What a flush keeps of one key: the current document's occurrences. */
struct KeptKey {
    uint8_t group, kind, type, records, stop;
    uint16_t len;
    std::vector<uint8_t> bytes; /* zero-padded to eight */
    std::vector<int32_t> pos;
};

/* The occurrences of k's last epoch, as positions. */
void epochPositions(const KeyEnt* k, std::vector<int32_t>& out, std::vector<uint8_t>& rest) {
    rest.clear();
    bool at = k->epochBlk == nullptr;
    for (const Block* b = k->head; b != nullptr; b = b->next) {
        const uint8_t* p = const_cast<Block*>(b)->bytes();
        const uint8_t* e = p + k->fill(b);
        if (!at && b == k->epochBlk) {
            at = true;
            p = k->epochAt;
        }
        if (at) rest.insert(rest.end(), p, e);
    }
    const uint8_t* c = rest.data();
    uint32_t len = static_cast<uint32_t>(rest.size());
    if (k->epochEntry && len > 0) {
        // Past the mark and its document.
        uint32_t skip = 5;
        if (c[0] == kMark) {
            skip = 1;
            while (c[skip++] & 0x80) {
            }
        }
        c += skip;
        len -= skip;
    }
    decodeCodes(c, len, k->epochPos, out);
}

/* The run's flusher, started at its first flush where the run spreads; null
 * where it flushes on its own thread. */
HvkFlusher* flusherOf(HvkWorkArea* wa) {
    if (wa->flusher != nullptr) return wa->flusher;
    if (wa->intake == nullptr && wa->filer == nullptr) return nullptr;
    // The progress shown keeps one clock, the caller's thread's.
    if (wa->display == 'D') return nullptr;
    auto* f = new (std::nothrow) HvkFlusher;
    if (f == nullptr) return nullptr;
    f->wa = wa;
    f->spare = new (std::nothrow) HvkKeyTable();
    if (f->spare == nullptr || !f->spare->ready()) {
        delete f;
        return nullptr;
    }
    if (!hvk_ThreadStart(f->thread, [f] { f->run(); })) {
        delete f;
        return nullptr;
    }
    wa->flusher = f;
    return f;
}

/* What stays of the table's last epoch, to be filed again. */
struct Kept {
    std::vector<KeptKey> keys;
    std::vector<int32_t> ends;
    int32_t records, heads, docEnds, doc;
};

bool keptOf(const HvkKeyTable* t, Kept* kept) {
    kept->records = t->epochRecords;
    kept->heads = t->epochHeads;
    kept->docEnds = t->epochDocEnds;
    kept->doc = t->epochDoc;
    std::vector<uint8_t> codes;
    try {
        for (const KeyEnt* k : t->keys) {
            if (k->epoch != t->epoch) continue;
            KeptKey kk{k->group, k->kind, k->type, k->records, k->stop, k->len, {}, {}};
            kk.bytes.assign(k->bytes(), k->bytes() + ((k->len + 7) & ~7u));
            if (!k->stop) epochPositions(k, kk.pos, codes);
            kept->keys.push_back(std::move(kk));
        }
        if (kept->docEnds > 0) kept->ends.assign(t->docEnds.end() - kept->docEnds, t->docEnds.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

/* Files the kept epoch again into the empty table t, which takes the epoch
 * ids on from epochId. */
bool refile(HvkWorkArea* wa, HvkKeyTable* t, Kept& kept, uint32_t epochId) {
    t->epoch = epochId - 1;
    epochFor(t, kept.doc);
    for (KeptKey& kk : kept.keys) {
        // The table is empty: each is new, at its first epoch.
        kk.bytes.resize(kk.bytes.size() + 8, 0);
        const uint32_t len = kk.len;
        KeyEnt* k = t->find(kk.group, kk.kind, kk.type, kk.records, kk.stop, kk.bytes.data(), len);
        bool ok = k != nullptr;
        if (ok && kk.stop) ok = t->file<false>(k, kept.doc, 1) == kFiled;
        for (size_t j = 0; ok && j < kk.pos.size(); ++j)
            ok = t->file<false>(k, kept.doc, kk.pos[j]) == kFiled;
        if (!ok) return false;
    }
    t->docEnds = kept.ends;
    t->epochRecords = kept.records;
    t->epochHeads = kept.heads;
    t->heads = kept.heads;
    t->epochDocEnds = kept.docEnds;
    wa->patt_used = kept.records * HVK_PATT_SIZE;
    return true;
}

/* Hands the buffer to the sink; keep: the last epoch stays out of it. A
 * spread run may hand it to its flusher (async), which writes it while the
 * next table fills. */
void flushBuffer(HvkWorkArea* wa, bool keep, HvkStatus* status, bool async = false) {
    HvkKeyTable* t = wa->keys;
    HvkFlusher* f = async ? flusherOf(wa) : wa->flusher;
    if (f != nullptr) {
        f->settle(status);
        if (status->retcode != 0) return;
    }
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, HVK_LOC("hvk_xcre"), "hvk_PattFlush start", "", 0);
        hvk_TraceFlush();
    }
    wa->sections_written = 'Y';

    const int32_t flushedEpochs = t->epochs - (keep ? 1 : 0);
    HvkFlushJob job{};
    HvkSectionInfo& info = job.info;
    info.xindex = wa->target_xindex == 'Y' ? 'Y' : 'N';
    info.first_doc = t->firstDoc;
    info.high_doc = keep ? t->prevEpochDoc : t->epochDoc;
    info.low_doc = wa->buf_low;
    info.docs = flushedEpochs - (t->firstDoc == wa->prev_flush_doc ? 1 : 0);
    info.heads = t->heads - (keep ? t->epochHeads : 0);
    job.keep = keep;
    // The memory the pool bounds, as the flush finds it.
    job.usedMb = static_cast<int32_t>((t->bytes() + 0xFFFFF) / 0x100000);
    job.runDocs = wa->run_docs;

    Kept kept;
    const uint32_t epochId = t->epoch;
    if (async && f != nullptr) {
        // The next table takes the shape this one grew to (its slots and
        // key list, which the pool counts), and the kept epoch; this one
        // goes to the flusher.
        if (keep && !keptOf(t, &kept)) {
            hvk_Fail(status, HVK_RC_MEMORY, 19);
            return;
        }
        HvkKeyTable* next = f->spare;
        try {
            next->slots.assign(t->slots.size(), 0);
            next->keys.reserve(t->keys.capacity());
        } catch (const std::bad_alloc&) {
            hvk_Fail(status, HVK_RC_MEMORY, 19);
            return;
        }
        next->slotMask = t->slotMask;
        next->epoch = t->epoch;
        next->boundBy(wa->patt_size);
        wa->prev_flush_doc = info.high_doc;
        {
            std::lock_guard<std::mutex> lock(f->mutex);
            f->spare = nullptr;
            f->writing = t;
            f->job = job;
            f->changed.notify_all();
        }
        wa->keys = next;
        emptyBooks(wa);
    } else {
        hvk_PattWriteSection(wa, t, job, status);
        if (status->retcode != 0) {
            if (hvk_TraceOn()) {
                hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "hvk_PattFlush error end",
                              status, 12);
                hvk_TraceFlush();
            }
            return;
        }
        wa->prev_flush_doc = info.high_doc;
        // What stays: the current document's occurrences, filed again.
        if (keep && !keptOf(t, &kept)) {
            hvk_Fail(status, HVK_RC_MEMORY, 19);
            return;
        }
        emptyBuffer(wa);
    }
    if (keep && !refile(wa, wa->keys, kept, epochId)) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return;
    }
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "hvk_PattFlush end", status, 12);
        hvk_TraceFlush();
    }
}

}  // namespace

void hvk_FlusherFree(HvkFlusher* f) { delete f; }

int32_t hvk_PattMakeRoom(HvkWorkArea* wa, int32_t docno, int64_t need, uint8_t newtype, HvkStatus* status) {
    HvkKeyTable* t = tableOf(wa);
    if (t == nullptr) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return status->retcode;
    }
    while (!roomFor(t, need)) {
        // Documents before the current one: flushed, the current one kept.
        bool earlier = t->epochs > 0 && (t->epochDoc != docno || t->epochs > 1);
        if (earlier) {
            bool keep = t->epochDoc == docno;
            memset(status, 0, sizeof *status);
            flushBuffer(wa, keep, status, true);
            if (status->retcode != 0) return status->retcode;
            t = wa->keys;  // a spread run's flush hands on the table
            wa->buf_high = docno;
            wa->buf_low = docno;
            wa->doc_ends = (keep ? t->epochDocEnds : 0) + (newtype == HVK_PATT_DOCEND ? 1 : 0);
            continue;
        }
        int64_t size = wa->patt_size, step = wa->patt_step;
        if (step > 0 && 2 * size < kLimit && step < kLimit && 2 * size + step < kLimit) {
            wa->patt_size = static_cast<int32_t>(size + step);
            t->boundBy(wa->patt_size);
            continue;
        }
        if (wa->patt_used == 0) {  // one pattern larger than the whole buffer
            hvk_Fail(status, HVK_RC_WORK_DATA, 296);
            return status->retcode;
        }
        // The document goes on in the next section.
        hvk_PattFlush(wa, status);
        if (status->retcode != 0) return status->retcode;
        t = wa->keys;
        wa->doc_ends = newtype == HVK_PATT_DOCEND ? 1 : 0;
    }
    return 0;
}

void hvk_PattFlush(HvkWorkArea* wa, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (wa == nullptr || strcmp(wa->tag, HVK_CREATE_TAG) != 0) {
        hvk_Fail(status, HVK_RC_HANDLE, 16);
        return;
    }
    if (wa->keys == nullptr || wa->keys->epochs == 0) return;
    flushBuffer(wa, false, status);
}

void hvk_PattEmpty(HvkWorkArea* wa) {
    hvk_PattSettle(wa, nullptr);
    emptyBuffer(wa);
}

void hvk_PattSettle(HvkWorkArea* wa, HvkStatus* status) {
    if (wa->flusher != nullptr) wa->flusher->settle(status);
}
