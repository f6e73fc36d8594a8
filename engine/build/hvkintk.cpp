/* The spread intake of a creation run (see hvkintk.h).
 *
 * Chunks go round: the caller fills one and queues it, a worker records it,
 * the filer files it and gives it back, its buffers kept for the next. A
 * chunk is queued once it holds kChunkText bytes of text; at most one
 * chunk a worker and two more are out, and the caller waits for one when
 * none is free.
 *
 * A worker hands its chunk's records on in parts while it records, so the
 * filer files a large document's records while the rest are made; a chunk
 * holds at most kMostParts parts not yet filed, and its worker waits for
 * the filer beyond that. A part is an eighth of the pool, between 32 and
 * 256 KB. The records out are so bounded whatever the documents' sizes:
 * at most kMostParts + 1 parts a chunk out, each at most a part and one
 * operation (5 chunks of 5 parts: about 3 MB at a pool of 1 MB, 6 MB from
 * 2 MB on). */
#include "hvkintk.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hvkdocin.h"
#include "hvkextend.h"
#include "hvkfiler.h"
#include "hvkpatt.h"
#include "hvkstatus.h"
#include "hvkthread.h"

namespace {

constexpr int32_t kMostWorkers = 3;
constexpr size_t kChunkText = 32 << 10;
constexpr size_t kLeastPart = 32 << 10;
constexpr size_t kMostPart = 256 << 10;
constexpr size_t kMostParts = 4;
// What a chunk given back keeps of its text at most.
constexpr size_t kKeptText = 8 * kChunkText;

std::atomic<int32_t> g_workers{-1};
std::atomic<size_t> g_partBytes{0};

// The delimiters and fields of a piece, their pointers as offsets into
// its text.
struct Bounds {
    int32_t delimiters = 0;
    uint8_t unitMarks = 0;
    std::vector<int16_t> numbers;
    std::vector<uint32_t> at;
    std::vector<HvkFieldBoundary> fields;
    std::vector<std::pair<uint32_t, uint32_t>> fieldAt;  // each field's start and end
};

struct Item {
    char kind;  // 'T' a text, 'E' a document's end
    int32_t docno;
    int32_t count;  // 'E': the document's positions; 'T': its next free position
    int64_t firstPos;
    uint32_t at, len;
    int32_t bounds;  // index in Chunk::bounds, -1 none
};

using Part = std::unique_ptr<HvkTextOps>;

// A large document's buffers are not kept for the records after it.
void trimmed(HvkPattBytes& b, size_t kept) {
    b.size = 0;
    if (b.cap <= kept) return;
    free(b.data);
    b.data = nullptr;
    b.cap = 0;
}

struct Chunk {
    std::vector<uint8_t> text;
    std::vector<Item> items;
    std::vector<Bounds> bounds;
    int32_t boundsUsed = 0;
    HvkTextOps ops;          // the records after the parts handed on
    std::deque<Part> parts;  // handed on, not yet filed (the intake's mutex)
    HvkStatus failure{};     // the worker's, after its records
    bool recorded = false;   // the intake's mutex
    void clear(size_t keptOps) {
        text.clear();
        items.clear();
        boundsUsed = 0;
        trimmed(ops.bytes, keptOps);
        failure = HvkStatus{};
        recorded = false;
        if (text.capacity() > kKeptText) std::vector<uint8_t>().swap(text);
    }
};

/* The piece's boundary record again, its pointers into the chunk's text. */
struct BoundsView {
    HvkBoundaryInfo info{};
    std::vector<const char*> at;
    std::vector<HvkFieldBoundary> fields;

    const HvkBoundaryInfo* of(const Bounds& b, const uint8_t* t) {
        info = HvkBoundaryInfo{};
        info.delimiter_num = b.delimiters;
        info.unit_marks_given = b.unitMarks;
        at.resize(b.at.size());
        for (size_t i = 0; i < b.at.size(); ++i) at[i] = reinterpret_cast<const char*>(t + b.at[i]);
        fields = b.fields;
        for (size_t i = 0; i < fields.size(); ++i) {
            fields[i].fld_start_ptr = reinterpret_cast<const char*>(t + b.fieldAt[i].first);
            fields[i].fld_end_ptr = reinterpret_cast<const char*>(t + b.fieldAt[i].second);
        }
        info.delimiter_NO = b.delimiters > 0 ? const_cast<int16_t*>(b.numbers.data()) : nullptr;
        info.boundary_ptr = b.delimiters > 0 ? at.data() : nullptr;
        info.fld_boundary_num = static_cast<int32_t>(fields.size());
        info.fld_boundary = fields.empty() ? nullptr : fields.data();
        return &info;
    }
};

}  // namespace

struct HvkIntake {
    HvkWorkArea* wa = nullptr;
    std::vector<std::thread> workers;
    std::thread filer;

    std::mutex mutex;  // what follows
    std::condition_variable changed;
    std::deque<Chunk*> toRecord;   // for the workers
    std::deque<Chunk*> toFile;     // every chunk out, in order, for the filer
    bool filing = false;           // the filer holds a chunk taken from toFile
    std::vector<Chunk*> idle;      // given back, for the caller
    std::vector<Part> spareParts;  // filed, for the workers
    std::vector<std::unique_ptr<Chunk>> chunks;
    size_t mostChunks = 0;
    size_t partBytes = kMostPart;  // a worker hands on its records from 7/8 of this on
    bool ending = false;           // the caller queues nothing more
    bool aborted = false;          // nothing more is filed
    HvkFailureLatch failure;       // the filer's first failure, in order

    // The caller's.
    Chunk* current = nullptr;
    bool serialLast = false;  // the last call took the run's own road
    bool listBuilt = false;   // the run's number list stands built

    ~HvkIntake() { stop(true); }

    /* Hands what the worker of c recorded so far to the filer; waits while
     * c holds the most parts. false when the run ends. */
    bool handOn(Chunk& c) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return aborted || c.parts.size() < kMostParts; });
        if (aborted) return false;
        Part p;
        if (!spareParts.empty()) {
            p = std::move(spareParts.back());
            spareParts.pop_back();
        } else {
            p.reset(new (std::nothrow) HvkTextOps);
            if (p == nullptr) return false;
        }
        std::swap(p->bytes.data, c.ops.bytes.data);
        std::swap(p->bytes.cap, c.ops.bytes.cap);
        p->bytes.size = c.ops.bytes.size;
        c.ops.bytes.size = 0;
        try {
            c.parts.push_back(std::move(p));
        } catch (const std::bad_alloc&) {
            return false;
        }
        changed.notify_all();
        return true;
    }

    void record(Chunk& c) {
        c.ops.spillAt = partBytes - partBytes / 8;
        c.ops.spill = [](HvkTextOps*, void* with) {
            auto* w = static_cast<std::pair<HvkIntake*, Chunk*>*>(with);
            return w->first->handOn(*w->second);
        };
        std::pair<HvkIntake*, Chunk*> with{this, &c};
        c.ops.spillWith = &with;
        recordItems(c);
        c.ops.spill = nullptr;
        c.ops.spillWith = nullptr;
    }

    void recordItems(Chunk& c) {
        BoundsView view;
        for (const Item& it : c.items) {
            HvkStatus st{};
            try {
                if (it.kind == 'E') {
                    hvk_TextOpsDocEnd(&c.ops, it.docno, it.count, &st);
                } else {
                    const uint8_t* t = c.text.data() + it.at;
                    const HvkBoundaryInfo* beip =
                        it.bounds >= 0 ? view.of(c.bounds[static_cast<size_t>(it.bounds)], t) : nullptr;
                    const int32_t next = hvk_TextDocRecord(wa, t, static_cast<int32_t>(it.len), it.docno,
                                                           it.firstPos, beip, &c.ops, &st);
                    // The positions the caller gave back are those filed.
                    if (st.retcode == 0 && next != it.count) hvk_Fail(&st, HVK_RC_UNEXPECTED, 2533);
                }
            } catch (...) {
                hvk_StatusFromCaught(&st);
            }
            if (st.retcode != 0) {
                c.failure = st;
                return;
            }
        }
    }

    void work() {
        for (;;) {
            Chunk* c;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return aborted || ending || !toRecord.empty(); });
                if (aborted || toRecord.empty()) return;
                c = toRecord.front();
                toRecord.pop_front();
            }
            record(*c);
            std::lock_guard<std::mutex> lock(mutex);
            c->recorded = true;
            changed.notify_all();
        }
    }

    // Files the chunks in order, each part as soon as it is handed on and
    // the chunk's rest once its worker is done.
    void file() {
        for (;;) {
            Chunk* c;
            Part part;  // null: the chunk's rest
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] {
                    return aborted || (ending && toFile.empty()) ||
                           (!toFile.empty() && (toFile.front()->recorded || !toFile.front()->parts.empty()));
                });
                if (aborted || toFile.empty()) return;
                c = toFile.front();
                if (!c->parts.empty()) {
                    part = std::move(c->parts.front());
                    c->parts.pop_front();
                    changed.notify_all();
                } else {
                    toFile.pop_front();
                }
                filing = true;
            }
            // After a failure nothing more is filed; a chunk's rest brings
            // its worker's failure.
            failure.attempt([&](HvkStatus* st) {
                hvk_TextOpsFile(wa, part != nullptr ? part.get() : &c->ops, st);
                if (st->retcode == 0 && part == nullptr) *st = c->failure;
            });
            if (part != nullptr)
                trimmed(part->bytes, 2 * partBytes);
            else
                c->clear(2 * partBytes);
            std::lock_guard<std::mutex> lock(mutex);
            if (part == nullptr) {
                idle.push_back(c);
            } else {
                try {
                    spareParts.push_back(std::move(part));
                } catch (const std::bad_alloc&) {
                    // The part goes; the next hand-on makes another.
                }
            }
            filing = false;
            changed.notify_all();
        }
    }

    // A chunk for the caller to fill: a given-back one, or a new one while
    // fewer are out than the most; else the next one given back.
    bool take(HvkStatus* st) {
        std::unique_lock<std::mutex> lock(mutex);
        if (idle.empty() && chunks.size() < mostChunks) {
            try {
                chunks.push_back(std::make_unique<Chunk>());
            } catch (const std::bad_alloc&) {
                hvk_Fail(st, HVK_RC_MEMORY, 19);
                return false;
            }
            current = chunks.back().get();
            return true;
        }
        changed.wait(lock, [&] { return !idle.empty(); });
        current = idle.back();
        idle.pop_back();
        return true;
    }

    void queueCurrent() {
        if (current == nullptr) return;
        std::lock_guard<std::mutex> lock(mutex);
        if (current->items.empty()) {
            idle.push_back(current);
        } else {
            toRecord.push_back(current);
            toFile.push_back(current);
        }
        current = nullptr;
        changed.notify_all();
    }

    void settle() {
        queueCurrent();
        std::unique_lock<std::mutex> lock(mutex);
        // The chunk the filer holds is out of toFile but not yet filed.
        changed.wait(lock, [&] { return toFile.empty() && !filing; });
    }

    bool failedInto(HvkStatus* st) {
        std::lock_guard<std::mutex> lock(mutex);
        return failure.reportInto(st);
    }

    void stop(bool abort) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending = true;
            if (abort) aborted = true;
            changed.notify_all();
        }
        for (std::thread& t : workers)
            if (t.joinable()) t.join();
        workers.clear();
        if (filer.joinable()) filer.join();
    }

    // Room in the current chunk, taking one where there is none.
    Chunk* chunk(HvkStatus* st) {
        if (current == nullptr && !take(st)) return nullptr;
        return current;
    }
};

namespace {

int32_t workersFor(const HvkWorkArea* wa) {
    const int32_t asked = g_workers.load();
    if (asked == 0 || wa->cparm.purpose != 1 || wa->stop_lists != nullptr || wa->target_xindex == 'Y' ||
        wa->sink == nullptr || wa->sink != wa->own_sink)
        return 0;
    if (asked > 0) return asked;
    const int32_t cpus = hvk_Processors();
    return cpus < 2 ? 0 : std::min(std::max(cpus - 2, 1), kMostWorkers);
}

HvkIntake* begin(HvkWorkArea* wa) {
    const int32_t n = workersFor(wa);
    if (n <= 0) return nullptr;
    auto in = std::unique_ptr<HvkIntake>(new (std::nothrow) HvkIntake);
    if (in == nullptr) return nullptr;
    in->wa = wa;
    in->mostChunks = static_cast<size_t>(n + 2);
    const size_t part = g_partBytes.load();
    in->partBytes =
        part > 0 ? part : std::clamp(static_cast<size_t>(wa->patt_size) / 8, kLeastPart, kMostPart);
    HvkIntake* const at = in.get();
    try {
        in->workers.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        in->workers.emplace_back();
        if (!hvk_ThreadStart(in->workers.back(), [at] { at->work(); }))
            return nullptr;  // the threads started are ended
    }
    if (!hvk_ThreadStart(in->filer, [at] { at->file(); })) return nullptr;
    return in.release();
}

}  // namespace

void hvk_IntakeSetWorkers(int32_t n) { g_workers.store(n < 0 ? -1 : n); }

void hvk_IntakeSetPartBytes(size_t n) { g_partBytes.store(n); }

bool hvk_IntakeRoad(HvkWorkArea* wa, int32_t docno, int16_t doctype, HvkStatus* status) {
    HvkIntake* in = wa->intake;
    if (in == nullptr) {
        if (wa->intake_none) return false;
        in = wa->intake = begin(wa);
        if (in == nullptr) {
            wa->intake_none = 1;
            return false;
        }
    }
    if (in->failedInto(status)) return false;
    // After the run's own road the filer is idle: the number list is read
    // safely. While it stands built, a number goes into it, the key table's
    // business.
    if (in->serialLast) in->listBuilt = wa->doclist_built != 0;
    // A replacing document's mark goes to the live parts' deletion lists,
    // which the filer never reads.
    const bool spread = !in->listBuilt && (doctype == HVK_DOC_NEW || doctype == HVK_DOC_REPLACED) &&
                        (docno == wa->doc_open || docno > wa->run_high || docno < wa->run_low);
    in->serialLast = !spread;
    if (!spread) {
        in->settle();
        in->failedInto(status);
    }
    return spread;
}

void hvk_IntakeDocEnd(HvkIntake* in, int32_t docno, int32_t count, HvkStatus* status) {
    Chunk* c = in->chunk(status);
    if (c == nullptr) return;
    try {
        c->items.push_back(Item{'E', docno, count, 0, 0, 0, -1});
    } catch (const std::bad_alloc&) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
    }
}

void hvk_IntakeText(HvkIntake* in, const uint8_t* text, int32_t len, int32_t docno, int64_t firstPos,
                    int32_t next, const HvkBoundaryInfo* beip, HvkStatus* status) {
    Chunk* c = in->chunk(status);
    if (c == nullptr) return;
    try {
        const auto at = static_cast<uint32_t>(c->text.size());
        if (len > 0) c->text.insert(c->text.end(), text, text + len);
        int32_t b = -1;
        if (beip != nullptr && (beip->delimiter_num > 0 || beip->fld_boundary_num > 0)) {
            if (c->boundsUsed == static_cast<int32_t>(c->bounds.size())) c->bounds.emplace_back();
            b = c->boundsUsed++;
            Bounds& d = c->bounds[static_cast<size_t>(b)];
            const auto* base = reinterpret_cast<const char*>(text);
            d.delimiters = beip->delimiter_num > 0 ? beip->delimiter_num : 0;
            d.unitMarks = beip->unit_marks_given;
            d.numbers.assign(beip->delimiter_NO, beip->delimiter_NO + d.delimiters);
            d.at.resize(static_cast<size_t>(d.delimiters));
            for (int32_t i = 0; i < d.delimiters; ++i)
                d.at[static_cast<size_t>(i)] = static_cast<uint32_t>(beip->boundary_ptr[i] - base);
            const int32_t nf = beip->fld_boundary_num > 0 ? beip->fld_boundary_num : 0;
            d.fields.assign(beip->fld_boundary, beip->fld_boundary + nf);
            d.fieldAt.resize(d.fields.size());
            for (size_t i = 0; i < d.fields.size(); ++i)
                d.fieldAt[i] = {static_cast<uint32_t>(d.fields[i].fld_start_ptr - base),
                                static_cast<uint32_t>(d.fields[i].fld_end_ptr - base)};
        }
        c->items.push_back(Item{'T', docno, next, firstPos, at, static_cast<uint32_t>(len), b});
    } catch (const std::bad_alloc&) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return;
    }
    if (c->text.size() >= kChunkText) in->queueCurrent();
}

void hvk_IntakeSettle(HvkWorkArea* wa) {
    if (wa->intake != nullptr) wa->intake->settle();
    hvk_PattSettle(wa, nullptr);
}

void hvk_IntakeFinish(HvkWorkArea* wa, HvkStatus* status) {
    HvkIntake* in = wa->intake;
    if (in == nullptr) return;
    in->queueCurrent();
    in->stop(false);
    in->failedInto(status);
    wa->intake = nullptr;
    delete in;
}

void hvk_IntakeFree(HvkIntake* in) { delete in; }
