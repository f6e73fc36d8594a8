/* Index merge: the finish. */
#include "hvkmerge.h"

#include <string.h>

#include <vector>

#include "hvkcrun.h"
#include "hvkfset.h"
#include "hvkframe.h"
#include "hvkidesc.h"
#include "hvkstatus.h"
#include "hvkwork.h"

#define LOC HVK_LOC("hvk_xcre")

namespace {

bool failed(const HvkStatus* st) { return st->retcode != 0; }
void fail(HvkStatus* st, int32_t rc, int32_t ec) { hvk_StatusSet(st, rc, ec, nullptr, nullptr, 0); }

// Tells a merge area by its tag; null is simply not one, so callers need no check of their own.
bool merging(const HvkWorkArea* wa) { return wa != nullptr && strcmp(wa->tag, HVK_MERGE_TAG) == 0; }

void show(HvkWorkArea* wa, const char* what)
{
    hvk_ShowProgress(&wa->timing, wa->part_name ? wa->part_name : "", 5, 'T', wa->display);
    hvk_ShowProgress(&wa->timing, what, 5, 'N', wa->display);
}

// Copies part descriptor n under another generation, so that it names the place where an old part
// is set aside. The open files, store and deletion list are cleared in the copy, because they
// belong to the original and must not be used or closed through both.
HvkIndexDesc aside(const HvkWorkArea* wa, int n, int32_t gen)
{
    HvkIndexDesc d = wa->desc[n];
    d.generation = gen;
    d.mainFile = d.secondFile = nullptr;
    d.store = nullptr;
    d.delList = nullptr;
    return d;
}

/* One completed step of a commit, to be undone in reverse. */
struct Done {
    // Selects the function that makes the move, and the same one with from and to swapped to take
    // it back.
    enum Kind { DIR, DEL, FILES } kind;
    HvkIndexDesc from, to;
};

/* Runs one move; a missing source changes nothing and is no step. */
bool move(Done::Kind kind, const HvkIndexDesc& from, const HvkIndexDesc& to, std::vector<Done>& done, HvkStatus* st)
{
    // The move functions take writable descriptors, so they get copies, and the step is recorded
    // with the caller's values.
    HvkIndexDesc f = from, t = to;
    int32_t r = kind == Done::DIR ? hvk_PartDirMove(&f, &t, st)
                : kind == Done::DEL ? hvk_DelListMove(&f, &t, st)
                                    : hvk_PartRenameFiles(&f, &t, st);
    if (failed(st)) return false;
    if (r == 0) done.push_back({kind, from, to});
    return true;
}

// Runs backwards because later steps fill places that earlier ones emptied: the new part must
// leave the main place before the old main can return. Failures go to a scratch status, so the
// caller keeps the one that led here.
void undo(std::vector<Done>& done)
{
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        HvkStatus s{};
        HvkIndexDesc f = it->to, t = it->from;
        if (it->kind == Done::DIR) hvk_PartDirMove(&f, &t, &s);
        else if (it->kind == Done::DEL) hvk_DelListMove(&f, &t, &s);
        else hvk_PartRenameFiles(&f, &t, &s);
    }
    done.clear();
}

/* Steps 1 and 2 of one kind's commit. */
bool commitKind(HvkWorkArea* wa, std::vector<Done>& done, HvkStatus* st)
{
    HvkIndexDesc* d = wa->desc;
    // The old main and supplement parts are renamed aside, not deleted, which is what makes the
    // commit reversible.
    HvkIndexDesc m = aside(wa, 0, HVK_GEN_OLD_MAIN), s = aside(wa, 1, HVK_GEN_OLD_SUPP);
    if (wa->finish_mark == 'N') {
        // The new part's keys are those of main: its vocabulary index stays.
        hvk_PartCopyFiles(&d[5], &d[7], st);
        if (failed(st)) return false;
    } else if (wa->finish_mark == 'T') {
        if (!move(Done::FILES, d[6], d[7], done, st)) return false;
    }
    // The order is fixed: the old directories and the main deletion list leave first, and only
    // then does the new part take the main place. The chain stops at the first failure, with the
    // steps done so far recorded for undo.
    return move(Done::DIR, d[0], m, done, st) && move(Done::DIR, d[1], s, done, st) &&
           move(Done::DEL, d[0], m, done, st) && move(Done::DIR, d[2], d[0], done, st) &&
           move(Done::DEL, d[2], d[0], done, st);
}

void removeAside(HvkWorkArea* wa, HvkStatus* st)
{
    // The files of parts 5 and 6 take the generations of 0 and 1, so each pair is found under the
    // same set-aside generation.
    HvkIndexDesc old[4] = {aside(wa, 0, HVK_GEN_OLD_MAIN), aside(wa, 1, HVK_GEN_OLD_SUPP),
                           aside(wa, 5, HVK_GEN_OLD_MAIN), aside(wa, 6, HVK_GEN_OLD_SUPP)};
    for (HvkIndexDesc& o : old)
        if (hvk_PartRemoveFiles(&o, st) != 0 || failed(st)) return;
    hvk_DelListsRemove(&old[0], &old[1], st);
}

void removeNew(HvkWorkArea* wa)
{
    // Each removal gets its own status and nothing is reported, so one failure does not keep the
    // others from being tried.
    for (int n : {2, 3, 7, 8}) {
        HvkStatus s{};
        hvk_PartRemoveFiles(&wa->desc[n], &s);
    }
    HvkStatus s{};
    hvk_DelListsRemove(&wa->desc[2], &wa->desc[3], &s);
}

}  // namespace

// Ends a merge: proc 'G' puts the new parts in place and 'C' discards them. An area whose started
// value is 0 is neither committed nor released. Every started merge area is released at the end on
// all paths, so the caller must not use it afterwards.
void hvk_DoMergeIndexFinish(HvkWorkArea* cwp1, HvkWorkArea* cwp2, int32_t started1, int32_t started2, char proc,
                            HvkStatus* gsp)
{
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, LOC, "HVK_mergeIndexFinish start", "", 0);
        HvkFrame::argPtr(LOC, "cwp1", cwp1);
        HvkFrame::argPtr(LOC, "cwp2", cwp2);
        HvkFrame::argU8(LOC, "proc", static_cast<uint8_t>(proc));
        hvk_TraceFlush();
    }
    memset(gsp, 0, sizeof *gsp);
    HvkWorkArea* areas[2] = {started1 ? cwp1 : nullptr, started2 ? cwp2 : nullptr};

    // At least one area must be a merge area, even if not started, and every started one must be.
    // A valid cwp1 with both started values 0 thus passes and leaves nothing to do.
    bool ok = (merging(cwp1) || merging(cwp2)) && (!areas[0] || merging(areas[0])) && (!areas[1] || merging(areas[1]));
    if (!ok) {
        fail(gsp, HVK_RC_HANDLE, 29);
        for (HvkWorkArea*& a : areas)
            if (!merging(a)) a = nullptr;  // an area of another kind is not ours to free
    } else if (proc != 'C' && proc != 'G') {
        fail(gsp, HVK_RC_PARAM, 30);
        for (HvkWorkArea* a : areas)
            if (a) removeNew(a);
    } else {
        bool commit = proc == 'G';
        // One area with line6 at 'Y' turns the cancel into a commit for both.
        if (!commit) {
            for (HvkWorkArea* a : areas)
                if (a && a->line6 == 'Y') commit = true;
        }
        if (!commit) {
            for (HvkWorkArea* a : areas) {
                if (a == nullptr) continue;
                removeNew(a);
                show(a, "Canceled");
            }
        } else {
            // Shared by both areas, so a failure in the second also takes back the finished commit
            // of the first.
            std::vector<Done> done;
            for (HvkWorkArea* a : areas) {
                if (a == nullptr || a->merge_inputs <= 0) continue;
                if (!commitKind(a, done, gsp)) {
                    undo(done);
                    break;
                }
            }
            // The old parts go only after every area has been committed, because undo needs them
            // until then. A failure here is reported, but the commit stands.
            if (!failed(gsp)) {
                for (HvkWorkArea* a : areas)
                    if (a && a->merge_inputs > 0 && !failed(gsp)) removeAside(a, gsp);
            }
            if (!failed(gsp) && proc == 'C') {
                // The live block files were written directly: the merge can
                // only be completed, never undone.
                fail(gsp, HVK_RC_PARAM, 2023);
                for (HvkWorkArea* a : areas)
                    if (a) show(a, "Cancel denied");
            }
        }
    }
    for (HvkWorkArea* a : areas) {
        if (a == nullptr) continue;
        // A separate status, so that releasing cannot change the result in gsp.
        HvkStatus s{};
        hvk_ReleaseAll(a, &s);
    }
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, LOC, "HVK_mergeIndexFinish end", "", 0);
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, LOC, "(gsp)->retcode", &gsp->retcode, 4);
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, LOC, "(gsp)->errcode", &gsp->errcode, 4);
        hvk_TraceFlush();
    }
}
