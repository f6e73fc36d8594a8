/*
 * Sorts term occurrences that may outgrow memory by quicksorting runs and merging them through
 * files, while a copy in input order is written alongside. Calls go Init, Open 'W', one Add per
 * occurrence, Close, then Open 'S' or 'R' with its Next function, and Remove at the end. Close has
 * to come before 'R', because a file's written count, which openPairRead tests, is set only on
 * closing. The memory run outlives Close, since sorted reading still takes from it the records
 * that never reached the run file.
 */
#include "cnet_sorter.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "cnet_deffile.h"
#include "cnet_lock.h"
#include "cnet_seams.h"

namespace {

constexpr int32_t kStackStart = 128;
constexpr int32_t kStackStep = 128;

enum { kRun = 0, kTarget = 1, kLog = 2 };

// The term id breaks ties between equal terms. Quicksort is not stable, so without it equal terms
// would come out in no fixed order.
int compareTerms(const uint8_t* a, const CnetOccurrence& x, const uint8_t* b, const CnetOccurrence& y) {
    const int c = cnet_CompareTerms(a, x.length, b, y.length);
    if (c != 0) return c;
    return x.termId < y.termId ? -1 : x.termId > y.termId ? 1 : 0;
}

bool openWrite(CnetSortFile* f, HvkCNETStatus* st) {
    const int fd = open(f->path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    f->fp = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (f->fp == nullptr) {
        // fdopen takes over the descriptor only when it succeeds; after its failure fd is still
        // ours to close.
        if (fd >= 0) close(fd);
        cnet_FailFile(st, HVK_CNET_RC_OPEN, 4350, f->path);
        return false;
    }
    f->pos = 0;
    f->written = 0;
    f->writing = true;
    return true;
}

bool openRead(CnetSortFile* f, HvkCNETStatus* st) {
    f->fp = fopen(f->path, "rb");
    if (f->fp == nullptr) {
        cnet_FailFile(st, HVK_CNET_RC_OPEN, 4350, f->path);
        return false;
    }
    f->pos = 0;
    f->writing = false;
    return true;
}

void closeFile(CnetSortFile* f, HvkCNETStatus* st) {
    // A file that is not open is skipped, so a pair of which only one file could be opened can
    // still be closed as a whole.
    if (f->fp == nullptr) return;
    if (fclose(f->fp) != 0 && st != nullptr) cnet_FailFile(st, HVK_CNET_RC_CLOSE, 4351, f->path);
    f->fp = nullptr;
    // Closing after reading keeps the old count, so the same file can be opened for reading again.
    if (f->writing) f->written = f->pos;
    f->writing = false;
}

void closePair(CnetSortPair* p, HvkCNETStatus* st) {
    closeFile(&p->rec, st);
    closeFile(&p->data, st);
}

bool openPairWrite(CnetSortPair* p, HvkCNETStatus* st) {
    p->end = false;
    return openWrite(&p->rec, st) && openWrite(&p->data, st);
}

// Loads the next record into cur and its bytes into term. Each failure also sets end, so that a
// merge stops asking this pair.
void readNext(CnetSortPair* p, HvkCNETStatus* st) {
    if (p->end) return;
    const size_t n = fread(&p->cur, 1, sizeof p->cur, p->rec.fp);
    // Zero bytes at end of file is the regular end; part of a record, or zero bytes from a read
    // error, is a failure.
    if (n == 0 && feof(p->rec.fp)) {
        p->end = true;
        return;
    }
    if (n != sizeof p->cur) {
        p->end = true;
        return cnet_FailFile(st, HVK_CNET_RC_READ, 4354, p->rec.path);
    }
    p->rec.pos += static_cast<int64_t>(n);
    // Terms must follow one another without gaps: after terms of 3 and 5 bytes the next offset has
    // to be 8. The length is checked before it becomes the read size, because term holds only
    // CNET_TERM_MAX bytes.
    if (p->cur.offset != p->data.pos || p->cur.length < 1 || p->cur.length > CNET_TERM_MAX) {
        p->end = true;
        return cnet_FailFile(st, HVK_CNET_RC_INTERNAL, 4301, p->rec.path);
    }
    if (fread(p->term, 1, static_cast<size_t>(p->cur.length), p->data.fp) !=
        static_cast<size_t>(p->cur.length)) {
        p->end = true;
        return cnet_FailFile(st, HVK_CNET_RC_READ, 4355, p->data.path);
    }
    p->data.pos += p->cur.length;
}

// Opens a pair for reading and reads its first record; a pair written
// empty is at its end at once.
void openPairRead(CnetSortPair* p, HvkCNETStatus* st) {
    // end stays true until both files are open, so after a failed open no reader touches a null
    // stream.
    p->end = true;
    if (p->rec.written == 0) return;
    if (!openRead(&p->rec, st) || !openRead(&p->data, st)) return;
    p->end = false;
    readNext(p, st);
}

// Appends a record and its term. The copy written gets the data file's position as its offset; the
// caller's record keeps its own, which counts in the memory area or in the file it was read from.
void writeOcc(CnetSortPair* p, const CnetOccurrence& occ, const uint8_t* term, HvkCNETStatus* st) {
    // Checked before either file is touched, because the position has to fit the 32-bit offset.
    if (p->data.pos + occ.length > CNET_FILE_LIMIT)
        return cnet_FailFile(st, HVK_CNET_RC_WRITE, 4352, p->data.path);
    CnetOccurrence rec = occ;
    rec.offset = static_cast<int32_t>(p->data.pos);
    if (fwrite(&rec, 1, sizeof rec, p->rec.fp) != sizeof rec)
        return cnet_FailFile(st, HVK_CNET_RC_WRITE, 4352, p->rec.path);
    p->rec.pos += sizeof rec;
    if (fwrite(term, 1, static_cast<size_t>(occ.length), p->data.fp) != static_cast<size_t>(occ.length))
        return cnet_FailFile(st, HVK_CNET_RC_WRITE, 4353, p->data.path);
    p->data.pos += occ.length;
}

// In-place quicksort of the memory run, the ranges still to sort on an
// explicit stack; the middle record of a range is the pivot.
void sortRun(HvkCNETSorter* s, HvkCNETStatus* st) {
    if (s->runCount < 2) {
        s->sorted = true;
        return;
    }
    int32_t cap = kStackStart;
    int32_t* stack = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(cap)));
    if (stack == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4302);
    int32_t top = 0;
    // A range takes two entries, low then high, and is popped in reverse.
    stack[top++] = 0;
    stack[top++] = s->runCount - 1;
    CnetOccurrence* a = s->run;
    const uint8_t* d = s->data;
    while (top > 0) {
        const int32_t hi = stack[--top];
        const int32_t lo = stack[--top];
        if (lo >= hi) continue;
        // The pivot is a copy because the swaps may move the record it came from. Its offset stays
        // good, as sorting moves records only and never the bytes in data.
        const CnetOccurrence pivot = a[lo + (hi - lo) / 2];
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (compareTerms(d + a[i].offset, a[i], d + pivot.offset, pivot) < 0) ++i;
            while (compareTerms(d + a[j].offset, a[j], d + pivot.offset, pivot) > 0) --j;
            // Afterwards lo..j holds nothing above the pivot and i..hi nothing below it. With
            // terms c, a, b the pivot is a: c and a swap, i becomes 1 and j 0, which leaves the
            // ranges 0..0 and 1..2.
            if (i <= j) std::swap(a[i++], a[j--]);
        }
        // Both ranges are pushed even when one is empty or a single record, so four free entries
        // are needed; the lo >= hi test drops such ranges when they are popped.
        if (cap - top < 4) {
            int32_t* grown = static_cast<int32_t*>(
                realloc(stack, sizeof(int32_t) * static_cast<size_t>(cap + kStackStep)));
            if (grown == nullptr) {
                // A failed realloc leaves the old block allocated.
                free(stack);
                return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4303);
            }
            stack = grown;
            cap += kStackStep;
        }
        // The larger range first, so the smaller is taken next and the stack stays shallow.
        if (j - lo > hi - i) {
            stack[top++] = lo, stack[top++] = j;
            stack[top++] = i, stack[top++] = hi;
        } else {
            stack[top++] = i, stack[top++] = hi;
            stack[top++] = lo, stack[top++] = j;
        }
    }
    free(stack);
    s->sorted = true;
}

// Which comes next of the memory run and pair 0: true for the memory run.
bool memoryFirst(const HvkCNETSorter* s) {
    // Callers check first that a record is left on either side, since false is also the answer
    // when both are used up.
    const CnetSortPair& run = s->pair[kRun];
    if (s->readIndex >= s->runCount) return false;
    if (run.end) return true;
    const CnetOccurrence& m = s->run[s->readIndex];
    return compareTerms(s->data + m.offset, m, run.term, run.cur) < 0;
}

// Merges the memory run with the run file into pair 1, which becomes pair 0.
void flushRun(HvkCNETSorter* s, HvkCNETStatus* st) {
    sortRun(s, st);
    if (cnet_HasError(st)) return;
    // Before the first merge pair 0 has nothing written and opens at its end, so the loop below
    // just copies the memory run.
    openPairRead(&s->pair[kRun], st);
    if (!cnet_HasError(st)) openPairWrite(&s->pair[kTarget], st);
    s->readIndex = 0;
    while (!cnet_HasError(st) && (s->readIndex < s->runCount || !s->pair[kRun].end)) {
        if (memoryFirst(s)) {
            const CnetOccurrence& m = s->run[s->readIndex++];
            writeOcc(&s->pair[kTarget], m, s->data + m.offset, st);
        } else {
            CnetSortPair& run = s->pair[kRun];
            writeOcc(&s->pair[kTarget], run.cur, run.term, st);
            readNext(&run, st);
        }
    }
    // Closing sets the target's written count, without which the next reading would take the
    // merged run as empty.
    closePair(&s->pair[kTarget], st);
    closePair(&s->pair[kRun], st);
    // The swap exchanges paths and counts too: pair 0 now names the merged file, and the next
    // merge truncates the old run file.
    std::swap(s->pair[kRun], s->pair[kTarget]);
    s->readIndex = 0;
    ++s->flushes;
}

// Null outputs are skipped, except length, which must be given.
void deliver(const CnetOccurrence& o, const uint8_t* t, int32_t* termId, uint8_t* term, int32_t* length,
             uint8_t* strength, HvkCNETRelation* rel) {
    if (termId != nullptr) *termId = o.termId;
    if (term != nullptr) memcpy(term, t, static_cast<size_t>(o.length));
    *length = o.length;
    if (strength != nullptr) *strength = o.strength;
    if (rel != nullptr) *rel = o.rel;
}

}  // namespace

bool cnet_SorterInit(HvkCNETSorter* s, const char* name, const char* dir) {
    // Overwrites the memory pointers without freeing them, so a sorter that was opened has to go
    // through cnet_SorterRemove before it is initialised again.
    memset(s, 0, sizeof *s);
    const char* ext[3][2] = {{".$00", ".$01"}, {".$10", ".$11"}, {".$20", ".$21"}};
    for (int p = 0; p < 3; ++p) {
        if (!cnet_LockPath(name, dir, ext[p][0], s->pair[p].rec.path) ||
            !cnet_LockPath(name, dir, ext[p][1], s->pair[p].data.path))
            return false;
        // A pair that was never opened counts as empty for the readers.
        s->pair[p].end = true;
    }
    return true;
}

void cnet_SorterOpen(HvkCNETSorter* s, char mode, HvkCNETStatus* st) {
    switch (mode) {
        case 'W': {
            const CnetSorterLimits lim = cnet_SorterLimits();
            s->maxRecords = lim.maxRecords;
            s->maxBytes = lim.maxBytes;
            s->run = static_cast<CnetOccurrence*>(
                malloc(sizeof(CnetOccurrence) * static_cast<size_t>(lim.records)));
            s->data = static_cast<uint8_t*>(malloc(static_cast<size_t>(lim.bytes)));
            if (s->run == nullptr || s->data == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4300);
            s->runCap = lim.records;
            s->dataSize = lim.bytes;
            s->runCount = s->dataUsed = 0;
            s->sorted = false;
            openPairWrite(&s->pair[kLog], st);
            return;
        }
        case 'S':
            // What the last Add left in memory is sorted there and not flushed;
            // cnet_SorterNextSorted merges it with pair 0 while reading.
            if (!s->sorted) sortRun(s, st);
            if (cnet_HasError(st)) return;
            openPairRead(&s->pair[kRun], st);
            s->readIndex = 0;
            return;
        case 'R':
            openPairRead(&s->pair[kLog], st);
            return;
        default:
            return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4301);
    }
}

void cnet_SorterAdd(HvkCNETSorter* s, int32_t termId, const uint8_t* term, int32_t length, uint8_t strength,
                    HvkCNETRelation rel, HvkCNETStatus* st) {
    // Growth doubles up to the limit. A failed realloc is no error here: the old block stays in
    // use and the full run is flushed instead.
    if (s->runCount == s->runCap && s->runCap < s->maxRecords) {
        const int32_t cap = std::min(2 * s->runCap, s->maxRecords);
        if (auto* grown = static_cast<CnetOccurrence*>(
                realloc(s->run, sizeof(CnetOccurrence) * static_cast<size_t>(cap)))) {
            s->run = grown;
            s->runCap = cap;
        }
    }
    // With 65536 bytes, 65530 of them used and a term of 10 bytes, size becomes 131072.
    if (s->dataUsed + length > s->dataSize && s->dataSize < s->maxBytes) {
        int32_t size = s->dataSize;
        while (size < s->maxBytes && s->dataUsed + length > size) size = std::min(2 * size, s->maxBytes);
        if (auto* grown = static_cast<uint8_t*>(realloc(s->data, static_cast<size_t>(size)))) {
            s->data = grown;
            s->dataSize = size;
        }
    }
    if (s->runCount == s->runCap || s->dataUsed + length > s->dataSize) {
        flushRun(s, st);
        if (cnet_HasError(st)) return;
        // The flushed records are in the run file now, so the new term starts again at offset 0.
        // After a failed merge the function has already returned without storing it.
        s->runCount = s->dataUsed = 0;
    }
    CnetOccurrence o{termId, s->dataUsed, length, strength, 0, rel};
    memcpy(s->data + s->dataUsed, term, static_cast<size_t>(length));
    s->run[s->runCount++] = o;
    s->dataUsed += length;
    // flushRun may have left this true; the new record goes at the end, so the run has to be
    // sorted again.
    s->sorted = false;
    writeOcc(&s->pair[kLog], o, term, st);
}

void cnet_SorterNextSorted(HvkCNETSorter* s, int32_t* termId, uint8_t* term, int32_t* length,
                           uint8_t* strength, HvkCNETRelation* rel, HvkCNETStatus* st) {
    *length = 0;
    CnetSortPair& run = s->pair[kRun];
    if (s->readIndex >= s->runCount && run.end) return;
    if (memoryFirst(s)) {
        const CnetOccurrence& m = s->run[s->readIndex++];
        return deliver(m, s->data + m.offset, termId, term, length, strength, rel);
    }
    deliver(run.cur, run.term, termId, term, length, strength, rel);
    // Comes after deliver because it overwrites cur and term. A failure in reading the following
    // record thus reaches st together with a valid record, so callers have to test st as well as
    // length.
    readNext(&run, st);
}

void cnet_SorterNextLogged(HvkCNETSorter* s, int32_t* termId, uint8_t* term, int32_t* length,
                           uint8_t* strength, HvkCNETRelation* rel, HvkCNETStatus* st) {
    *length = 0;
    CnetSortPair& log = s->pair[kLog];
    // After a close in mid-log end is still false, hence the test of the stream as well.
    if (log.end || log.rec.fp == nullptr) return;
    // The record and its term are copied first, since readNext fills both with the following one.
    const CnetOccurrence o = log.cur;
    uint8_t t[CNET_TERM_MAX];
    memcpy(t, log.term, static_cast<size_t>(o.length));
    readNext(&log, st);
    deliver(o, t, termId, term, length, strength, rel);
}

void cnet_SorterClose(HvkCNETSorter* s, HvkCNETStatus* st) {
    for (CnetSortPair& p : s->pair) closePair(&p, st);
}

void cnet_SorterRemove(HvkCNETSorter* s, HvkCNETStatus* st) {
    // Close errors are dropped, as the files are deleted next.
    cnet_SorterClose(s, nullptr);
    for (CnetSortPair& p : s->pair) {
        for (CnetSortFile* f : {&p.rec, &p.data}) {
            // A work file that does not exist is no error, so Remove may follow Init directly,
            // which is how leftovers of an earlier run are cleared.
            if (unlink(f->path) != 0 && errno != ENOENT && st != nullptr)
                cnet_FailFile(st, HVK_CNET_RC_DELETE, 4356, f->path);
        }
    }
    free(s->run);
    free(s->data);
    s->run = nullptr;
    s->data = nullptr;
    s->runCap = s->runCount = s->dataSize = s->dataUsed = 0;
}
