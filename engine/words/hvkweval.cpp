/*
 * Supplies the hits of a search word from several sources: an earlier result file, exact key
 * pieces, a key prefix, whole documents or approximate windows. An open function first marks the
 * word as ended, then builds a private state and installs a next function, so an early return
 * leaves a word without hits. The caller drives next with a negative document for the following
 * hit, or with a target to reach, and finds the hit in cur_doc, cur_pos and cur_val. When the hits
 * run out or something fails, a release function frees the state and marks the word ended again.
 */
#include "hvkweval.h"
#include "hvkarena.h"
#include "hvkqsort.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "hvkkeyf.h"
#include "hvkpath.h"
#include "hvkpcur.h"
#include "hvkplrd.h"
#include "hvkpsbr.h"
#include "hvksort.h"
#include "hvkstatus.h"
#include "hvkwbuf.h"
#include "hvkwfile.h"
#include "hvkwin.h"

namespace {

// The buffer keeps only entries inside low..high; next and inbuf index it, while left counts what
// the file still holds. prev survives from one fill to the next, so order is checked across buffer
// borders too. The state is allocated zeroed, which makes a file without a header count as
// unsorted.
struct BackrefState {
    HvkWorkFile wf;
    uint8_t* buf;
    int32_t entsize;
    int32_t cap;    // entries the buffer holds
    int32_t next;   // next unread entry in the buffer
    int32_t inbuf;  // entries in the buffer
    int32_t left;   // entries not yet read from the file
    uint8_t sorted;
    int32_t low, high;  // document range of the part
    bool havePrev;
    HvkResultEntry prev;
};

// Gives both record sizes one shape. A 4-byte record is a bare document number and becomes a hit
// at position 1 with length 0 and weight 100.
HvkResultEntry entryAt(const BackrefState* s, int32_t i) {
    HvkResultEntry e = {};
    if (s->entsize == 16) {
        memcpy(&e, s->buf + 16 * i, 16);
    } else {
        memcpy(&e.doc, s->buf + 4 * i, 4);
        e.pos = 1;
        e.len = 0;
        e.weight = 100;
    }
    return e;
}

// A document-only entry ignores pos and satisfies a target anywhere in its document, whereas a
// 16-byte entry at (5, 3) is below (5, 4).
bool below(const HvkResultEntry& e, int32_t doc, int32_t pos, int32_t entsize) {
    if (e.doc != doc) return e.doc < doc;
    return entsize == 16 && e.pos < pos;
}

// May be called again: state is nulled, so a second call only marks the end. Closing reports into
// a scratch status so that it does not write over a failure already held in status.
void backrefRelease(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<BackrefState*>(w->state);
    if (s != nullptr) {
        HvkStatus scratch = {};
        if (hvk_WorkFileIsOpen(&s->wf)) hvk_WorkFileClose(&s->wf, s->entsize == 16 ? 815 : 819, &scratch);
        hvk_StatusKeepFirst(status, &scratch);
        hvk_SearchFree(s->buf);
        hvk_SearchFree(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// Reads the next entries of the file into the buffer, keeping those in the
// part's document range and checking them. False at the end or on failure.
bool backrefFill(BackrefState* s, HvkStatus* status) {
    s->next = 0;
    s->inbuf = 0;
    const int32_t ec = s->entsize == 16 ? 813 : 816;
    // A stretch with no entry in the document range leaves inbuf at 0 and the loop reads on, so
    // false means the end or a failure, not a gap in the middle.
    while (s->inbuf == 0 && s->left > 0) {
        // A sorted file is read a buffer at a time, any other whole.
        int32_t want = s->sorted ? (s->left < s->cap ? s->left : s->cap) : s->left;
        // A 4096-byte buffer holds 256 entries of 16 bytes, so 1000 sorted ones come as 256, 256,
        // 256 and 232. An unsorted file must be in memory at once, since its lowest document may
        // stand last, and the buffer grows for it.
        if (want > s->cap) {
            auto* nb =
                static_cast<uint8_t*>(hvk_SearchRealloc(s->buf, static_cast<size_t>(want) * s->entsize));
            if (nb == nullptr) {
                hvk_FailFirstCodes(status, HVK_RC_MEMORY, s->entsize == 16 ? 157 : 822);
                return false;
            }
            s->buf = nb;
            s->cap = want;
        }
        if (hvk_WorkFileReadAt(&s->wf, -1, s->buf, want * s->entsize, ec, status) < 0) return false;
        s->left -= want;
        bool unordered = false;
        for (int32_t i = 0; i < want; ++i) {
            HvkResultEntry e = entryAt(s, i);
            // The range test comes first, so the checks below and prev concern only entries that
            // are kept.
            if (e.doc < s->low || e.doc > s->high) continue;
            if (s->entsize == 16) {
                if (e.doc < 0 || e.doc == HVK_DOC_END || e.pos < 1 || e.pos > HVK_POS_ANY) {
                    hvk_FailFirstCodes(status, HVK_RC_BACKREF_CONTENT, 153);
                    return false;
                }
                // Inside one document the position may not fall, nor the length at one position,
                // even in an unsorted file; equal entries pass. Only a return to a lower document
                // is allowed, and only without the sorted flag.
                if (s->havePrev && e.doc == s->prev.doc &&
                    (e.pos < s->prev.pos || (e.pos == s->prev.pos && e.len < s->prev.len))) {
                    hvk_FailFirstCodes(status, HVK_RC_BACKREF_CONTENT, 154);
                    return false;
                }
            } else if (e.doc < 0 || e.doc == HVK_DOC_END) {
                hvk_FailFirstCodes(status, HVK_RC_BACKREF_CONTENT, 817);
                return false;
            }
            if (s->havePrev && e.doc < s->prev.doc) {
                if (s->sorted) {
                    hvk_FailFirstCodes(status, HVK_RC_BACKREF_NAME, s->entsize == 16 ? 814 : 818);
                    return false;
                }
                unordered = true;
            }
            s->prev = e;
            s->havePrev = true;
            // Kept entries close the gaps left by dropped ones. inbuf never exceeds i, so the move
            // cannot overwrite an entry still to be examined.
            memmove(s->buf + static_cast<size_t>(s->inbuf) * s->entsize,
                    s->buf + static_cast<size_t>(i) * s->entsize, static_cast<size_t>(s->entsize));
            ++s->inbuf;
        }
        // Reached only for unsorted files, which were read whole, so one sort puts all their hits
        // in order.
        if (unordered) {
            if (s->entsize == 16) {
                hvk_BackrefSort16(reinterpret_cast<HvkResultEntry*>(s->buf), s->inbuf, status);
            } else {
                hvk_SortInts(reinterpret_cast<int32_t*>(s->buf), s->inbuf);
            }
        }
    }
    return s->inbuf > 0;
}

// Stays put when the current hit already reaches the target, otherwise drops entries until one
// does. Dropped entries do not come back, so targets have to rise.
void backrefNext(HvkWordResult* w, HvkOpenPart* part, void* arg2, HvkResultOut* out, int32_t doc, int32_t pos,
                 HvkStatus* status) {
    auto* s = static_cast<BackrefState*>(w->state);
    if (s == nullptr || doc == HVK_DOC_END) {
        backrefRelease(w, status);
        return;
    }
    bool after = doc < 0;
    if (!after && w->cur_doc >= 0 &&
        (w->cur_doc > doc || (w->cur_doc == doc && (s->entsize == 4 || w->cur_pos >= pos))))
        return;
    for (;;) {
        if (s->next >= s->inbuf && !backrefFill(s, status)) {
            backrefRelease(w, status);
            return;
        }
        HvkResultEntry e = entryAt(s, s->next);
        if (!after && below(e, doc, pos, s->entsize)) {
            ++s->next;
            continue;
        }
        ++s->next;
        w->cur_doc = e.doc;
        w->cur_pos = e.pos;
        w->cur_val.len = e.len;
        w->cur_val.sim = e.weight;
        w->cur_val.tag = e.kind;
        memcpy(w->cur_val.spare, &e.word, 4);
        // resume names the hit itself, not the place behind it: a plain step here takes the next
        // buffered entry and does not consult resume.
        w->resume_doc = e.doc;
        w->resume_pos = e.pos;
        return;
    }
}

// Only bare names: the file must lie in the engine's own directory.
bool bareName(const char* name, int32_t len) {
    // The length must leave room for the terminator the caller adds. An embedded zero byte would
    // cut the copied name short, and two dots in a row are refused anywhere, so a..b fails just as
    // .. does.
    if (len < 1 || len >= HVK_WORKPATH) return false;
    if (memchr(name, '\0', static_cast<size_t>(len)) != nullptr) return false;
    if (memchr(name, '/', static_cast<size_t>(len)) != nullptr) return false;
    for (int32_t i = 0; i + 1 < len; ++i)
        if (name[i] == '.' && name[i + 1] == '.') return false;
    return !(len == 1 && name[0] == '.');
}

}  // namespace

// state is zeroed without being released, so a word that still owns one has to be ended first.
// cur_doc -1 means no hit yet, and resume (-1, 1) makes hvk_WordTarget begin at document 0,
// position 1.
void hvk_WordResultClear(HvkWordResult* w) {
    memset(w, 0, sizeof *w);
    w->cur_doc = -1;
    w->cur_pos = 1;
    w->resume_doc = -1;
    w->resume_pos = 1;
    w->factor = 1.0f;
}

// Leaves state and doc_count alone: release functions free the state before they come here, and a
// count set earlier outlives the end.
void hvk_EndOfHits(HvkWordResult* w) {
    w->cur_doc = HVK_DOC_END;
    w->view_doc = HVK_DOC_END;
    w->view_pos = 0;
    memset(&w->view_val, 0, sizeof w->view_val);
    w->end_flag = 'Y';
    w->next = &hvk_EndOfHitsNext;
}

void hvk_EndOfHitsNext(HvkWordResult* w, HvkOpenPart*, void*, HvkResultOut*, int32_t, int32_t, HvkStatus*) {
    hvk_EndOfHits(w);
}

// Turns a request into an absolute target and returns false when the current hit already satisfies
// it. With the hit at (5, 10) and resume at (5, 11), a negative document becomes (5, 11), target
// (5, 12) is searched for, and (5, 8) leaves the word where it is.
bool hvk_WordTarget(const HvkWordResult* w, int32_t* doc, int32_t* pos) {
    if (*doc < 0) {
        *doc = w->resume_doc < 0 ? 0 : w->resume_doc;
        *pos = w->resume_pos;
        return true;
    }
    return !(w->cur_doc >= 0 && (w->cur_doc > *doc || (w->cur_doc == *doc && w->cur_pos >= *pos)));
}

void hvk_BackrefOpen(const char* name, int32_t name_len, HvkWordResult* w, HvkResultOut* ctx,
                     HvkStatus* status) {
    hvk_EndOfHits(w);
    w->cur_doc = -1;
    if (!bareName(name, name_len) || ctx == nullptr || ctx->workdir[0] == '\0') {
        hvk_FailFirstCodes(status, HVK_RC_BACKREF_NAME, 804);
        hvk_EndOfHits(w);
        return;
    }
    char bare[HVK_WORKPATH];
    memcpy(bare, name, static_cast<size_t>(name_len));
    bare[name_len] = '\0';
    auto* s = static_cast<BackrefState*>(hvk_SearchCalloc(1, sizeof(BackrefState)));
    if (s == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 802);
        hvk_EndOfHits(w);
        return;
    }
    w->state = s;
    s->low = ctx->low_doc;
    s->high = ctx->high_doc;
    if (hvk_PathJoin(s->wf.path, sizeof s->wf.path, ctx->workdir, bare) != 0) {
        hvk_FailFirstCodes(status, HVK_RC_NAME_LENGTH, 804);
        backrefRelease(w, status);
        return;
    }
    HvkStatus local = {};
    if (hvk_WorkFileOpen(&s->wf, "rb", 804, &local) != 0) {
        hvk_StatusKeepFirst(status, &local);
        backrefRelease(w, status);
        return;
    }
    // Asking for the end without a buffer yields the file's size. An empty file is a word without
    // hits, not a failure.
    int32_t size = hvk_WorkFileReadAt(&s->wf, HVK_WORK_END, nullptr, 0, 826, &local);
    if (size < 0) {
        hvk_StatusKeepFirst(status, &local);
        backrefRelease(w, status);
        return;
    }
    if (size == 0) {
        backrefRelease(w, status);
        return;
    }
    int32_t marker = 0;
    int32_t start = 0;
    bool ok = size >= 4 && hvk_WorkFileReadAt(&s->wf, 0, &marker, 4, 805, &local) >= 0;
    // -1 announces a header; it cannot be confused with an acceptable entry, whose document number
    // is not negative. Without it the four bytes belong to the first entry, so the file is put
    // back to 0 and read as 16-byte entries.
    if (ok && marker == -1) {
        uint8_t hdr[HVK_RES_HEADER - 4];
        ok = size >= HVK_RES_HEADER && hvk_WorkFileReadAt(&s->wf, -1, hdr, sizeof hdr, 806, &local) >= 0;
        if (ok) size = hvk_WorkFileReadAt(&s->wf, HVK_WORK_END, nullptr, 0, 807, &local);
        ok = ok && size >= 0;
        if (ok) {
            // The 4-byte marker was read separately, so hdr[8] is byte 12 of the file.
            s->sorted = (hdr[8] & HVK_RES_HDR_SORTED) ? 1 : 0;
            s->entsize = (hdr[8] & HVK_RES_HDR_DOCONLY) ? 4 : 16;
            // Only whole entries are accepted: 10 bytes of 4-byte entries leave a remainder of 2
            // and fail.
            if ((size - HVK_RES_HEADER) % s->entsize != 0) {
                hvk_FailFirstCodes(status, HVK_RC_BACKREF_NAME, s->entsize == 4 ? 808 : 809);
                backrefRelease(w, status);
                return;
            }
            start = HVK_RES_HEADER;
            ok = hvk_WorkFileReadAt(&s->wf, start, nullptr, 0, 189, &local) >= 0;
        }
    } else if (ok) {
        s->entsize = 16;
        if (size % 16 != 0) {
            hvk_FailFirstCodes(status, HVK_RC_BACKREF_NAME, 810);
            backrefRelease(w, status);
            return;
        }
        ok = hvk_WorkFileReadAt(&s->wf, 0, nullptr, 0, 821, &local) >= 0;
    } else if (local.retcode == 0) {
        hvk_FailFirstCodes(status, HVK_RC_BACKREF_NAME, 810);  // shorter than one entry
        backrefRelease(w, status);
        return;
    }
    if (!ok) {
        hvk_StatusKeepFirst(status, &local);
        backrefRelease(w, status);
        return;
    }
    s->left = (size - start) / s->entsize;
    // Small files get a buffer of their own size, larger ones 4096 bytes. The minimum of one entry
    // keeps the allocation above zero for a header with nothing behind it.
    int32_t bytes = size - start < 4096 ? size - start : 4096;
    s->cap = bytes / s->entsize;
    if (s->cap < 1) s->cap = 1;
    s->buf = static_cast<uint8_t*>(hvk_SearchAlloc(static_cast<size_t>(s->cap) * s->entsize));
    if (s->buf == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, s->entsize == 4 ? 811 : 812);
        backrefRelease(w, status);
        return;
    }
    if (s->left == 0) {
        backrefRelease(w, status);
        return;
    }
    w->cur_doc = -1;
    w->end_flag = 'N';
    w->next = &backrefNext;
}

void hvk_SortDocPos(HvkDocPos* pairs, int32_t count, HvkStatus*) {
    hvk_QuickSort(pairs, count, [](const HvkDocPos& a, const HvkDocPos& b) {
        return a.doc != b.doc ? a.doc < b.doc : a.pos < b.pos;
    });
}

// The same key order that backrefFill demands of sorted input. Weight and kind take no part, so
// nothing here fixes the order of entries equal in all three fields.
void hvk_BackrefSort16(HvkResultEntry* e, int32_t count, HvkStatus*) {
    hvk_QuickSort(e, count, [](const HvkResultEntry& a, const HvkResultEntry& b) {
        if (a.doc != b.doc) return a.doc < b.doc;
        if (a.pos != b.pos) return a.pos < b.pos;
        return a.len < b.len;
    });
}

// Rounds up so that the share is never undercut: 7 characters at 80 percent are 5.6 and require 6.
int32_t hvk_WindowRequired(int32_t n, int32_t p) { return (n * p + 99) / 100; }

// Builds one chain greedily from the first usable hit at or after *from and returns its score in
// percent, or -1 when no start is left. Hits must be in the order hvk_WindowHitsOrder makes. *from
// moves just behind the start, so repeated calls try one start after another.
int32_t hvk_WindowChain(const HvkWindowHit* w, int32_t count, int32_t* from, int32_t n, int32_t k,
                        int32_t tolerance, int32_t* first_pos, int32_t* span) {
    // Sums the percent credit of a window's characters from fromChar on; without a credit table
    // each counts 100. Leaving out the first ones keeps characters shared with the preceding
    // window from counting twice.
    auto credit = [&](const HvkWindowHit& h, int32_t fromChar) {
        int32_t c = 0;
        for (int32_t i = fromChar < 0 ? 0 : fromChar; i < k; ++i) c += h.credit ? h.credit[i] : 100;
        return c;
    };
    // A window starting more than tolerance characters into the word has already missed too many
    // of them to begin a chain.
    int32_t i = *from;
    while (i < count && w[i].offset > tolerance) ++i;
    if (i >= count || n <= 0) {
        *from = count;
        return -1;
    }
    *from = i + 1;
    // Everything is kept 100 times larger: credits in percent.
    int64_t s = 6LL * credit(w[i], 0);
    int64_t g = 0;
    const HvkWindowHit* prev = &w[i];
    for (int32_t j = i + 1; j < count; ++j) {
        if (w[j].offset <= prev->offset) continue;
        // o is the overlap of both windows in the document, negative for a gap. Hits are in
        // position order, so once the gap exceeds 3 every later hit is at least as far away and
        // the chain ends.
        int32_t o = prev->pos + k - w[j].pos;
        if (-o > 3) break;
        int32_t from_char;
        if (o < 1) {
            // A skipped document character costs 200, a third of the 600 a full character earns.
            // If the windows still overlap in the word, that overlap costs 100 a character and
            // earns nothing again.
            g += 200LL * -o;
            int32_t r = prev->offset + k - w[j].offset;
            if (r > 0) g += 100LL * r;
            from_char = r > 0 ? r : 0;
        } else {
            from_char = o;
        }
        s += 6LL * credit(w[j], from_char);
        prev = &w[j];
    }
    *first_pos = w[i].pos;
    *span = prev->pos + k - w[i].pos;
    // For n = 6 and k = 3, hits at offset 0, position 10 and offset 3, position 14 give s = 3600
    // and g = 200 for the gap of one: 3400 * 100 / 3600 is 94. At position 13 there would be no
    // gap and the score would be 100.
    return static_cast<int32_t>((s - g) * 100 / (600LL * n));
}

// Sets only the plain fields; the pointers have to be null beforehand, as in a zeroed state. The
// marks -2 and -1 match no real document. For 7 characters at 80 percent, required is 6 and
// tolerance 1.
void hvk_WindowScanInit(HvkWindowScan* s, int32_t n, int32_t k, int32_t precision) {
    s->n = n;
    s->k = k;
    s->precision = precision;
    s->required = hvk_WindowRequired(n, precision);
    s->tolerance = n - s->required;
    s->elem_doc = -2;
    s->last_doc = -1;
    s->last_sim = -1;
}

// ended and dup come from the search allocator, elems and credits from new, and each must go back
// the same way.
void hvk_WindowScanFree(HvkWindowScan* s) {
    hvk_SearchFree(s->ended);
    hvk_SearchFree(s->dup);
    delete s->elems;
    delete s->credits;
    s->ended = s->dup = nullptr;
    s->elems = nullptr;
    s->credits = nullptr;
}

void hvk_WindowHitsOrder(HvkWindowScan* s) {
    auto& v = *s->elems;
    // Row j of the credits belongs to the j-th hit as collected, so the pointers must be set
    // before the sort moves the hits. Growing credits afterwards could leave them dangling.
    if (s->credits != nullptr)
        for (size_t j = 0; j < v.size(); ++j)
            v[j].credit = s->credits->data() + j * static_cast<size_t>(s->k);
    std::sort(v.begin(), v.end(), [](const HvkWindowHit& a, const HvkWindowHit& b) {
        return a.pos != b.pos ? a.pos < b.pos : a.offset < b.offset;
    });
    size_t kept = 0;
    for (size_t j = 0; j < v.size(); ++j) {
        // A repeated window reports one document position several times. In ababab with windows of
        // 2, offsets 0, 2 and 4 are all ab, so an ab at position 8 gives three hits, of which only
        // offset 0 is kept.
        if (kept > 0 && v[kept - 1].pos == v[j].pos && s->dup[v[j].offset] && s->dup[v[kept - 1].offset])
            continue;
        v[kept++] = v[j];
    }
    v.resize(kept);
}

// ---- key paths ---------------------------------------------------------------------

namespace {

// count rises only after a reader has been initialised, which tells piecesRelease how many to
// close if building stops halfway.
struct PiecesState {
    HvkListReader* readers;
    int32_t count;
    int32_t word_chars;
    uint8_t collect;
    HvkResultOut* out;
};

// All pairs are gathered when the word is opened; stepping only moves next and reads no list.
struct PrefixState {
    HvkDocPos* pairs;
    int32_t count;
    int32_t next;
    int16_t len;
};

struct WholeDocState {
    HvkListReader reader;
};

void piecesRelease(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<PiecesState*>(w->state);
    if (s != nullptr) {
        for (int32_t i = 0; i < s->count; ++i) {
            HvkStatus scratch = {};
            hvk_ListReaderClose(&s->readers[i], &scratch);
            hvk_StatusKeepFirst(status, &scratch);
        }
        hvk_SearchFree(s->readers);
        hvk_SearchFree(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// One aligned occurrence at or after (doc, pos); false at the end.
bool piecesFind(PiecesState* s, HvkOpenPart* part, int32_t doc, int32_t pos, HvkStatus* status,
                int32_t* hitDoc, int32_t* hitPos) {
    HvkIndexDesc* d = &part->desc;
    const int32_t n = s->count;
    if (pos < 1) pos = 1;
    // No hit at or beyond the end mark of a document is ever taken in it:
    // a move past a document goes to the next one by the entries' lengths
    // alone, without decoding the positions left.
    if (pos >= HVK_ANY_POS - 1) {
        doc += 1;
        pos = 1;
    }
    for (;;) {
        // Documents: every reader on the highest document any of them holds.
        int32_t high = doc;
        bool raised;
        // Raising high may leave readers checked earlier behind, so the pass repeats until none
        // raises it. With readers on 4, 7 and 5, high becomes 7, the third moves to 7 or beyond,
        // and the first follows in the next pass.
        do {
            raised = false;
            for (int32_t i = 0; i < n; ++i) {
                HvkListReader* r = &s->readers[i];
                if (r->doc < high) {
                    hvk_ListReaderNextDoc(d, r, high, status);
                    if (status->retcode != 0 || r->docEnd == 'Y') return false;
                }
                if (r->doc > high) {
                    high = r->doc;
                    raised = true;
                }
            }
        } while (raised);
        if (high != doc) {
            doc = high;
            pos = 1;
        }
        // Positions: every piece reports the word's end.
        int32_t t = pos + s->word_chars;
        bool nextDoc = false;
        for (;;) {
            // top only rises: a reader below it moves up, and one landing beyond it raises it for
            // the rest. Pieces of an 8-character word at position 20 all report 28, and 28 - 8
            // gives the hit.
            int32_t top = t;
            for (int32_t i = 0; i < n && !nextDoc; ++i) {
                HvkListReader* r = &s->readers[i];
                if (r->pos < top || r->pos == 0) {
                    hvk_ListReaderNextPos(d, r, top, status);
                    if (status->retcode != 0) return false;
                    if (r->posEnd == 'Y') nextDoc = true;
                }
                if (!nextDoc && r->pos > top) top = r->pos;
            }
            // Once one piece has no position left, no further occurrence is possible in this
            // document.
            if (nextDoc) break;
            bool aligned = true;
            for (int32_t i = 0; i < n; ++i) aligned = aligned && s->readers[i].pos == top;
            if (aligned) {
                *hitDoc = doc;
                *hitPos = top - s->word_chars;
                return true;
            }
            t = top;
        }
        doc += 1;
        pos = 1;
    }
}

// Without collect it returns after one hit. With collect the loop appends hit after hit to out and
// stops only at the end or on a failure, with the state released either way.
void piecesNext(HvkWordResult* w, HvkOpenPart* part, void*, HvkResultOut*, int32_t doc, int32_t pos,
                HvkStatus* status) {
    auto* s = static_cast<PiecesState*>(w->state);
    if (s == nullptr || doc == HVK_DOC_END) {
        piecesRelease(w, status);
        return;
    }
    if (!hvk_WordTarget(w, &doc, &pos)) return;
    for (;;) {
        int32_t hd = 0, hp = 0;
        if (!piecesFind(s, part, doc, pos, status, &hd, &hp)) {
            piecesRelease(w, status);
            return;
        }
        w->cur_doc = hd;
        w->cur_pos = hp;
        w->cur_val = HvkHitValues{static_cast<uint16_t>(s->word_chars), 100, 0, {}};
        w->resume_doc = hd;
        // Only one position on, so overlapping occurrences are found too.
        w->resume_pos = hp + 1;
        if (!s->collect) return;
        HvkResultEntry e = {hd, hp, static_cast<uint16_t>(s->word_chars), 100, 0, 0, 0};
        hvk_ResultAppend(&e, 1, s->out, status);
        if (status->retcode != 0) {
            piecesRelease(w, status);
            return;
        }
        doc = hd;
        pos = hp + 1;
    }
}

// Readers of the word's pieces; false when a piece's key is missing or on
// failure (the state is then released).
bool piecesBuild(const HvkEvalWord* word, HvkWordResult* w, HvkOpenPart* part, HvkStatus* status,
                 int32_t ecReaders, int32_t ecState) {
    const int32_t pw = part->info.cellSize;
    // The word's text may have another cell width than the part's keys. Lengths are counted in
    // characters from here on and turned into bytes with ww for the text and pw for the keys.
    const int32_t ww = word->width > 0 ? word->width : pw;
    const int32_t chars = word->len / ww;
    const int32_t keyChars = part->fixedLen / pw;
    auto* s = static_cast<PiecesState*>(hvk_SearchCalloc(1, sizeof(PiecesState)));
    if (s == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, ecState);
        return false;
    }
    w->state = s;
    s->word_chars = chars;
    int32_t n = keyChars > 0 ? (chars + keyChars - 1) / keyChars : 0;
    s->readers = static_cast<HvkListReader*>(
        hvk_SearchCalloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(HvkListReader)));
    if (s->readers == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, ecReaders);
        piecesRelease(w, status);
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t start = i * keyChars;
        // The last piece is moved back to end with the word. Eight characters with 3-character
        // keys start pieces at 0, 3 and 5 instead of 6, the last two overlapping. The word needs
        // at least keyChars characters, or start would turn negative.
        if (start + keyChars > chars) start = chars - keyChars;
        uint8_t key[6] = {};
        hvk_PieceKeyText(word->text + start * ww, keyChars * ww, ww, pw, key);
        HvkKeyRec rec = {};
        int32_t number = -1;
        int32_t found = hvk_KeySeek(key, part, &rec, &number, status);
        // A successful seek does not prove equality, so all six bytes are compared. Without one of
        // its pieces the word cannot occur, which ends it without setting a failure.
        if (status->retcode != 0 || found < 0 || memcmp(rec.head, key, 6) != 0) {
            piecesRelease(w, status);
            return false;
        }
        // The distance from the piece to the word's end, 8, 5 and 3 in the example above, lets all
        // readers report one common position for an occurrence.
        hvk_ListReaderInit(&s->readers[i], &rec, chars - start);
        s->readers[i].keyLength = static_cast<int16_t>(keyChars);
        s->count = i + 1;
    }
    return n > 0;
}

void prefixRelease(HvkWordResult* w, HvkStatus*) {
    auto* s = static_cast<PrefixState*>(w->state);
    if (s != nullptr) {
        hvk_SearchFree(s->pairs);
        hvk_SearchFree(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// next only rises, so a pair passed over on the way to a target is not offered again.
void prefixNext(HvkWordResult* w, HvkOpenPart*, void*, HvkResultOut*, int32_t doc, int32_t pos,
                HvkStatus* status) {
    auto* s = static_cast<PrefixState*>(w->state);
    if (s == nullptr || doc == HVK_DOC_END) {
        prefixRelease(w, status);
        return;
    }
    if (!hvk_WordTarget(w, &doc, &pos)) return;
    while (s->next < s->count) {
        const HvkDocPos& p = s->pairs[s->next++];
        if (p.doc < doc || (p.doc == doc && p.pos < pos)) continue;
        if (p.doc == w->cur_doc && p.pos == w->cur_pos) continue;  // collected twice
        w->cur_doc = p.doc;
        w->cur_pos = p.pos;
        w->cur_val = HvkHitValues{static_cast<uint16_t>(s->len), 100, 0, {}};
        w->resume_doc = p.doc;
        w->resume_pos = p.pos + 1;
        return;
    }
    prefixRelease(w, status);
}

void wholeDocRelease(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<WholeDocState*>(w->state);
    if (s != nullptr) {
        HvkStatus scratch = {};
        hvk_ListReaderClose(&s->reader, &scratch);
        hvk_StatusKeepFirst(status, &scratch);
        hvk_SearchFree(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// The word's state, or null once the word has ended (target 0x7fffffff
// ends it).
WholeDocState* wholeDocGoingOn(HvkWordResult* w, int32_t doc, HvkStatus* status) {
    auto* s = static_cast<WholeDocState*>(w->state);
    if (s != nullptr && doc != HVK_DOC_END) return s;
    wholeDocRelease(w, status);
    return nullptr;
}

// Hits (document, 1). A target position above 1 asks for a later document:
// the hit of the target's document lies before it.
void wholeDocNext(HvkWordResult* w, HvkOpenPart* part, void*, HvkResultOut*, int32_t doc, int32_t pos,
                  HvkStatus* status) {
    WholeDocState* s = wholeDocGoingOn(w, doc, status);
    if (s == nullptr) return;
    // A document is one hit at position 1: with the current hit in document 5, target (5, 1) keeps
    // it, while (5, 2) becomes document 6.
    if (doc < 0) {
        doc = w->resume_doc < 0 ? 0 : w->resume_doc;
    } else if (pos > 1) {
        ++doc;
    }
    if (w->cur_doc >= doc) return;
    if (s->reader.doc < doc) hvk_ListReaderNextDoc(&part->desc, &s->reader, doc, status);
    if (status->retcode != 0 || s->reader.docEnd == 'Y') {
        wholeDocRelease(w, status);
        return;
    }
    w->cur_doc = s->reader.doc;
    w->cur_pos = 1;
    w->cur_val = HvkHitValues{0, 100, 0, {}};
    w->resume_doc = s->reader.doc + 1;
    w->resume_pos = 1;
}

// With a boundary list: one hit per segment, (posting document, the
// segment's first position), in posting order. The resume walks on entry by
// entry, so that segments that start at one position each give a hit.
void wholeDocBoundaryNext(HvkWordResult* w, HvkOpenPart* part, void*, HvkResultOut*, int32_t doc, int32_t pos,
                          HvkStatus* status) {
    WholeDocState* s = wholeDocGoingOn(w, doc, status);
    if (s == nullptr) return;
    HvkIndexDesc* d = &part->desc;
    HvkListReader* r = &s->reader;
    // The entry wanted has a position (the hit's less 1) not below minPos
    // when it lies in the target's document; the reader's current entry is
    // always one already reported, so every walk starts behind it.
    int32_t minPos = INT32_MIN;
    if (doc < 0) {
        doc = w->cur_doc < 0 ? 0 : w->cur_doc;
    } else {
        if (w->cur_doc > doc || (w->cur_doc == doc && w->cur_pos >= pos)) return;
        // An entry at 40 gives the hit position 41. Target position 42 therefore asks for an entry
        // at 41 or later and passes that one. INT32_MIN is left out because subtracting 1 would
        // overflow.
        if (pos > INT32_MIN) minPos = pos - 1;
    }
    if (r->doc < doc) hvk_BoundaryNextDoc(d, r, doc, status);
    // The limit holds only inside the target's document; in a later one the first entry is wanted.
    if (r->doc != doc) minPos = INT32_MIN;
    while (status->retcode == 0 && r->docEnd != 'Y' && !hvk_BoundaryWalk(d, r, INT32_MIN, minPos, status)) {
        if (status->retcode != 0) break;
        hvk_BoundaryNextDoc(d, r, r->doc + 1, status);
        minPos = INT32_MIN;
    }
    if (status->retcode != 0 || r->docEnd == 'Y') {
        wholeDocRelease(w, status);
        return;
    }
    w->cur_doc = r->doc;
    w->cur_pos = r->pos < HVK_POS_ANY ? r->pos + 1 : HVK_POS_ANY;
    w->cur_val = HvkHitValues{0, 100, 0, {}};
    w->resume_doc = r->doc;
    w->resume_pos = w->cur_pos + 1;
}

}  // namespace

// Writes the key form of a piece and returns its length in bytes. Text is copied as it stands
// unless 3-byte cells meet 2-byte keys. key must have room for the result; the callers here pass
// six bytes.
int32_t hvk_PieceKeyText(const uint8_t* piece, int32_t len, int32_t ww, int32_t pw, uint8_t* key) {
    if (ww == pw || ww != 3 || pw != 2) {
        memcpy(key, piece, static_cast<size_t>(len));
        return len;
    }
    int32_t n = 0;
    for (int32_t i = 0; i + 3 <= len; i += 3) {
        key[n++] = piece[i];
        // Packs two bytes into one: 0x41 and 8 give 1 + 64 * 2 = 129. The cast keeps eight bits,
        // so different characters can share a key.
        key[n++] = static_cast<uint8_t>((piece[i + 1] & 0x3f) + 64 * (piece[i + 2] % 6));
    }
    return n;
}

void hvk_PiecesOpen(const HvkEvalWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut* ctx,
                    HvkStatus* status, int collect, HvkResultOut* out) {
    hvk_EndOfHits(w);
    if (!piecesBuild(word, w, part, status, 128, 800)) return;
    auto* s = static_cast<PiecesState*>(w->state);
    s->collect = collect ? 1 : 0;
    s->out = out;
    // Each reader goes to its first document now. If one has none, no document can hold all pieces
    // and the word ends at once.
    for (int32_t i = 0; i < s->count; ++i) {
        hvk_ListReaderNextDoc(&part->desc, &s->readers[i], 0, status);
        if (status->retcode != 0 || s->readers[i].docEnd == 'Y') {
            piecesRelease(w, status);
            return;
        }
    }
    w->doc_count = hvk_WordCountMin(s->readers, s->count);
    w->part = part;
    w->cur_doc = -1;
    w->resume_doc = -1;
    w->resume_pos = 1;
    w->end_flag = 'N';
    w->next = &piecesNext;
    (void)ctx;
    // The plain step drains every hit into out, so a collecting word comes back already ended.
    if (collect) piecesNext(w, part, nullptr, out, -1, -1, status);
}

void hvk_PiecesEstimateOpen(const HvkEvalWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut*,
                            HvkStatus* status) {
    hvk_EndOfHits(w);
    w->doc_count = 0;
    if (!piecesBuild(word, w, part, status, 127, 827)) return;
    auto* s = static_cast<PiecesState*>(w->state);
    w->doc_count = hvk_WordCountMin(s->readers, s->count);
    // The word stays marked as ended, since only its count is wanted, but it still owns readers.
    // piecesNext with target HVK_DOC_END frees them; hvk_EndOfHitsNext would not touch the state.
    w->next = &piecesNext;
}

void hvk_PrefixWordOpen(const HvkEvalWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut*,
                        HvkStatus* status, int collect, int count_only, HvkResultOut* out) {
    hvk_EndOfHits(w);
    const int32_t pw = part->info.cellSize;
    const int32_t ww = word->width > 0 ? word->width : pw;
    const int32_t chars = word->len / ww;
    auto* s = static_cast<PrefixState*>(hvk_SearchCalloc(1, sizeof(PrefixState)));
    if (s == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 820);
        return;
    }
    w->state = s;
    s->len = static_cast<int16_t>(chars);
    uint8_t key[6] = {};
    int32_t klen = hvk_PieceKeyText(word->text, chars * ww, ww, pw, key);
    HvkKeyRec rec = {};
    int32_t number = -1;
    int32_t found = hvk_KeySeek(key, part, &rec, &number, status);
    int32_t cap = 0;
    int32_t keys = 0;
    int32_t docs = 0;
    HvkKeyRec buf[HVK_KEY_MAX_RECORDS];
    // Keys with a common prefix stand side by side, so the walk starts at the record the seek gave
    // and stops at the first that differs within klen bytes.
    for (int32_t n = number; status->retcode == 0 && found >= 0 && n >= 0 && n < part->info.fixedRecords;
         ++n) {
        hvk_KeyRead(&part->desc, buf, n, status);
        if (status->retcode != 0) break;
        if (memcmp(buf[0].head, key, static_cast<size_t>(klen)) != 0) break;
        if (buf[0].form == HVK_FORM_NO_POSTINGS || buf[0].length <= 0) continue;
        ++keys;
        HvkListReader r;
        memset(&r, 0, sizeof r);
        hvk_ListReaderInit(&r, &buf[0], 0);
        for (;;) {
            hvk_ListReaderNextDoc(&part->desc, &r, r.doc < 0 ? 0 : r.doc + 1, status);
            if (status->retcode != 0 || r.docEnd == 'Y') break;
            ++docs;
            if (count_only) continue;
            for (;;) {
                hvk_ListReaderNextPos(&part->desc, &r, r.pos + 1, status);
                if (status->retcode != 0 || r.posEnd == 'Y') break;
                if (s->count >= cap) {
                    // Grows by 50000 pairs at a time, and the limit is tested before the memory is
                    // asked for.
                    int32_t nc = cap + 400000 / 8;
                    if (static_cast<int64_t>(nc) * 8 >= HVK_WORKBUF_LIMIT) {
                        hvk_FailFirstCodes(status, 130, 299);
                        break;
                    }
                    auto* np = static_cast<HvkDocPos*>(
                        hvk_SearchRealloc(s->pairs, sizeof(HvkDocPos) * static_cast<size_t>(nc)));
                    if (np == nullptr) {
                        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 222);
                        break;
                    }
                    s->pairs = np;
                    cap = nc;
                }
                s->pairs[s->count++] = HvkDocPos{r.doc, r.pos};
            }
            // A failure in the position loop leaves the document loop here too, so that the reader
            // is still closed below before the key loop ends.
            if (status->retcode != 0) break;
        }
        HvkStatus scratch = {};
        hvk_ListReaderClose(&r, &scratch);
        hvk_StatusKeepFirst(status, &scratch);
    }
    if (status->retcode != 0) {
        prefixRelease(w, status);
        return;
    }
    // One key's list is already in order; only lists of several keys have to be merged.
    if (keys > 1) hvk_SortDocPos(s->pairs, s->count, status);
    // Documents among the pairs.
    int32_t distinct = 0;
    for (int32_t i = 0; i < s->count; ++i)
        if (i == 0 || s->pairs[i].doc != s->pairs[i - 1].doc) ++distinct;
    // docs counts per key: documents 3, 5 under one key and 5, 9 under another make 4, while
    // distinct makes 3. A count-only call collects no pairs and so returns the higher figure.
    w->doc_count = count_only ? docs : distinct;
    if (count_only || s->count == 0) {
        // Ends the word but leaves doc_count in place for the caller.
        prefixRelease(w, status);
        return;
    }
    w->part = part;
    w->cur_doc = -1;
    w->resume_doc = 0;
    w->resume_pos = 0;
    w->end_flag = 'N';
    w->next = &prefixNext;
    if (collect) {
        for (;;) {
            prefixNext(w, part, nullptr, out, -1, 0, status);
            if (w->cur_doc == HVK_DOC_END) break;
            HvkResultEntry e = {w->cur_doc, w->cur_pos, static_cast<uint16_t>(chars), 100, 0, 0, 0};
            hvk_ResultAppend(&e, 1, out, status);
            if (status->retcode != 0) {
                prefixRelease(w, status);
                break;
            }
        }
    }
}

void hvk_WholeDocOpen(HvkWordResult* w, HvkOpenPart* part, HvkResultOut*, HvkStatus* status) {
    hvk_EndOfHits(w);
    auto* s = static_cast<WholeDocState*>(hvk_SearchCalloc(1, sizeof(WholeDocState)));
    if (s == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 801);
        return;
    }
    // With block grouping the document list gives posting documents, of
    // which the boundary list names the reported ones.
    bool grouped = hvk_PartHasBoundaryList(part);
    if (grouped)
        hvk_ListReaderInit(&s->reader, &part->info.specialKeys[HVK_SPECIAL_BOUNDARY], -1);
    else
        hvk_ListReaderInit(&s->reader, &part->info.specialKeys[HVK_SPECIAL_ALL_DOCS], 0);
    w->state = s;
    w->part = part;
    // Grouped, the part's own count is that of its reported documents.
    w->doc_count = grouped ? part->info.docCount : part->info.specialKeys[HVK_SPECIAL_ALL_DOCS].docCount;
    w->cur_doc = -1;
    w->resume_doc = 0;
    w->end_flag = 'N';
    // The choice must match the reader set up above: a boundary list can give several hits in one
    // document, the document list gives one.
    w->next = grouped ? &wholeDocBoundaryNext : &wholeDocNext;
}

// The rarest piece limits an exact word: counts of 120, 8 and 45 mean at most 8 documents. Only
// key records are read, so the readers need not have moved.
int32_t hvk_WordCountMin(const HvkListReader* readers, int32_t count) {
    if (count <= 0) return 0;
    int32_t m = readers[0].key.docCount;
    for (int32_t i = 1; i < count; ++i)
        if (readers[i].key.docCount < m) m = readers[i].key.docCount;
    return m;
}

// ---- approximate windows -------------------------------------------------------------

namespace {

struct WindowsState {
    HvkWindowScan scan;  // windows: n - K + 1, ended 2 for one that never had a key
    HvkListReader* readers;
};

void windowsRelease(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<WindowsState*>(w->state);
    if (s != nullptr) {
        // A failed allocation leaves no reader open.
        for (int32_t i = 0; s->readers != nullptr && s->scan.ended != nullptr && i < s->scan.count; ++i) {
            // A window without a key never had its reader initialised, so there is nothing to
            // close.
            if (s->scan.ended[i] == 2) continue;
            HvkStatus scratch = {};
            hvk_ListReaderClose(&s->readers[i], &scratch);
            hvk_StatusKeepFirst(status, &scratch);
        }
        hvk_SearchFree(s->readers);
        hvk_WindowScanFree(&s->scan);
        hvk_SearchFree(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// Lets hvk_WindowsNext work on list readers. Window i starts at character i of the word, so its
// index also serves as its offset.
struct ReaderWindows {
    static constexpr bool kStartTest = false;
    WindowsState* s;
    HvkOpenPart* part;
    HvkStatus* status;

    HvkListReader* cursor(int32_t i) { return &s->readers[i]; }
    void nextDoc(HvkListReader* r, int32_t doc) { hvk_ListReaderNextDoc(&part->desc, r, doc, status); }
    int32_t offset(int32_t i) const { return i; }
    // Reads all remaining positions of the reader's current document into v. False means a
    // failure; a window without further positions returns true.
    bool collect(int32_t i, std::vector<HvkWindowHit>& v) {
        HvkListReader* r = &s->readers[i];
        for (;;) {
            hvk_ListReaderNextPos(&part->desc, r, r->pos + 1, status);
            if (status->retcode != 0) return false;
            if (r->posEnd == 'Y') return true;
            v.push_back(HvkWindowHit{r->pos, i, nullptr});
        }
    }
};

void windowsNext(HvkWordResult* w, HvkOpenPart* part, void*, HvkResultOut*, int32_t D, int32_t P,
                 HvkStatus* status) {
    auto* s = static_cast<WindowsState*>(w->state);
    if (s == nullptr || D == HVK_DOC_END) {
        windowsRelease(w, status);
        return;
    }
    if (!hvk_WordTarget(w, &D, &P)) return;
    ReaderWindows ws{s, part, status};
    // False covers both the end and a failure, and either one releases the state.
    if (!hvk_WindowsNext(ws, &s->scan, w, D, P, status)) windowsRelease(w, status);
}

}  // namespace

void hvk_WindowsOpen(const HvkEvalWord* word, int16_t precision, HvkWordResult* w, HvkOpenPart* part,
                     HvkResultOut*, HvkStatus* status) {
    hvk_EndOfHits(w);
    const int32_t pw = part->info.cellSize;
    const int32_t ww = word->width > 0 ? word->width : pw;
    const int32_t n = word->len / ww;
    const int32_t k = part->fixedLen / pw;
    // A word shorter than one window has no key to look up; it stays ended, with no failure set.
    if (k < 1 || n < k) return;
    auto* s = static_cast<WindowsState*>(hvk_SearchCalloc(1, sizeof(WindowsState)));
    if (s == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 823);
        return;
    }
    w->state = s;
    HvkWindowScan& scan = s->scan;
    hvk_WindowScanInit(&scan, n, k, precision);
    // Windows start at every character: 7 characters with windows of 3 give 5, at offsets 0 to 4.
    scan.count = n - k + 1;
    s->readers =
        static_cast<HvkListReader*>(hvk_SearchCalloc(static_cast<size_t>(scan.count), sizeof(HvkListReader)));
    scan.ended = static_cast<uint8_t*>(hvk_SearchCalloc(static_cast<size_t>(scan.count), 1));
    scan.dup = static_cast<uint8_t*>(hvk_SearchCalloc(static_cast<size_t>(scan.count), 1));
    // The nothrow form turns a failed allocation into null, so it joins the check of the others
    // instead of throwing past the release.
    scan.elems = new (std::nothrow) std::vector<HvkWindowHit>();
    if (s->readers == nullptr || scan.ended == nullptr || scan.dup == nullptr || scan.elems == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 129);
        windowsRelease(w, status);
        return;
    }
    int32_t live = 0;
    int32_t minDocs = 0x7fffffff;
    for (int32_t i = 0; i < scan.count; ++i) {
        uint8_t key[6] = {};
        hvk_PieceKeyText(word->text + i * ww, k * ww, ww, pw, key);
        // Marks both members of each equal pair for hvk_WindowHitsOrder. The texts are compared
        // rather than the keys, because different texts can pack into one key.
        for (int32_t j = 0; j < i; ++j)
            if (memcmp(word->text + j * ww, word->text + i * ww, static_cast<size_t>(k * ww)) == 0)
                scan.dup[i] = scan.dup[j] = 1;
        HvkKeyRec rec = {};
        int32_t number = -1;
        int32_t found = hvk_KeySeek(key, part, &rec, &number, status);
        if (status->retcode != 0) {
            windowsRelease(w, status);
            return;
        }
        if (found < 0 || memcmp(rec.head, key, 6) != 0) {
            // Unlike a missing piece of an exact word, a missing window does not end the word,
            // since the match is approximate. Only when no window has a key are there no hits.
            scan.ended[i] = 2;
            continue;
        }
        hvk_ListReaderInit(&s->readers[i], &rec, 0);
        if (rec.docCount < minDocs) minDocs = rec.docCount;
        ++live;
    }
    if (live == 0) {
        windowsRelease(w, status);
        return;
    }
    // The smallest count among the windows that have a key; missing ones do not lower it to 0.
    w->doc_count = minDocs;
    w->part = part;
    w->cur_doc = -1;
    w->resume_doc = -1;
    w->resume_pos = 1;
    w->end_flag = 'N';
    w->next = &windowsNext;
}
