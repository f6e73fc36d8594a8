/* Exported index maintenance entry points: move (copy, rename, move) and
 * the index information. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "hvkapi.h"
#include "hvkbtrc.h"
#include "hvkbuf.h"
#include "hvkccall.h"
#include "hvkcommit.h"
#include "hvkcp.h"
#include "hvkcrun.h"
#include "hvkddoc.h"
#include "hvkframe.h"
#include "hvkgen.h"
#include "hvkidesc.h"
#include "hvkimnt.h"
#include "hvkmerge.h"
#include "hvkpath.h"
#include "hvksnap.h"
#include "hvkstatus.h"
#include "hvktemp.h"

// Checks the arguments of each maintenance call, runs the work for the two index kinds (position 0
// is full, 1 is item) and leaves the outcome in the caller's status. The bodies run inside
// hvk_ExportGuard with an HvkFrame that traces entry and exit. Move, recovery and information are
// complete in one call. Deletion and merge are split: the opening call returns a handle, a finish
// call with 'G' or 'C' ends and frees it. Between the two, work goes on under a temporary name
// when hvk_RunCopyBegin supplies one, and the finish switches that copy in or drops it.
#define LOC HVK_LOC("hvkmcall.cpp")

namespace {

/* A kind's failure becomes the call's; the kinds done before stay marked. */
void kindFailed(HvkStatus* gsp, const HvkStatus* s) {
    // The failing kind's status knows nothing of the kinds before it, so the marks are carried
    // across the copy. With full done and item failing, gsp ends up with item's error and full's
    // mark. Both callers set the marks to 0 afterwards, when they drop the whole copy.
    uint8_t bits = gsp->processed_index;
    hvk_StatusCopy(gsp, s);
    gsp->processed_index = bits;
}

/* Copies the index into a temporary directory beside the target, which is
 * synced and renamed to the target name once whole: a crash or a failure
 * leaves no partial index under the target name (the next writer of the
 * target removes a killed copy's directory by its run marker). A move
 * writes its journal beside the source before the copy takes the name. */
void copyIndex(const char* idxname, const char* idxdir, const char* newname, const char* newdir, bool moving,
               HvkStatus* gsp) {
    char target[HVK_IDX_PATH], temp[HVK_IDX_TEXT] = "", tempPath[HVK_IDX_PATH];
    if (hvk_PathJoin(target, sizeof target, newdir, newname) != 0)
        return (void)hvk_StatusSet(gsp, HVK_RC_NAME_LENGTH, 2675, nullptr, nullptr, 0);
    // The target must not exist yet, for either a copy or a move. A successful access check sets
    // no errno, so EEXIST is passed explicitly as the system error.
    if (hvk_Access(target, 0) == 0) return hvk_StatusFile(gsp, HVK_RC_MKDIR, 2319, target, EEXIST);
    hvk_IndexCommitRecover(newdir, newname, gsp);
    hvk_RunTempMake(newdir, newname, nullptr, temp, gsp);
    if (hvk_Failed(gsp)) return;
    bool copied = false;
    for (int k = 0; k < 2 && !hvk_Failed(gsp); ++k) {
        // Each kind gets a fresh status, so that a kind the index does not have can be skipped
        // without leaving an error in gsp. An index with only a full part is copied as such; only
        // when neither kind was found does the call fail with HVK_RC_NOINDEX below.
        HvkStatus s{};
        HVK_copyIndex(idxname, idxdir, hvk_KindLetters[k], hvk_PartNames[k], temp, newdir, &s);
        if (s.retcode == HVK_RC_NOINDEX) continue;
        if (hvk_Failed(&s)) {
            kindFailed(gsp, &s);
            break;
        }
        copied = true;
        gsp->processed_index |= hvk_ProcessedBits[k];
    }
    if (!copied && !hvk_Failed(gsp)) hvk_StatusSet(gsp, HVK_RC_NOINDEX, 0, nullptr, nullptr, 0);
    hvk_PathJoin(tempPath, sizeof tempPath, newdir, temp);
    // The order matters: contents reach the disk first, then the journal is written, then the
    // rename makes the copy visible. Renaming before the sync could leave the target name on
    // incomplete data after a crash.
    if (!hvk_Failed(gsp)) hvk_TreeSync(tempPath, gsp);
    if (moving && !hvk_Failed(gsp)) hvk_MoveJournalWrite(idxdir, idxname, target, gsp);
    if (!hvk_Failed(gsp) && hvk_RenameFile(tempPath, target) != 0) {
        // errno is saved at once because the status call may run library code that changes it.
        int e = errno;
        hvk_StatusSet(gsp, HVK_RC_RENAME, 3222, tempPath, target, 0);
        gsp->system_errno = e;
        if (moving) hvk_MoveJournalRemove(idxdir, idxname);
    }
    // The rename is an entry in newdir, and on POSIX systems it survives a crash for certain only
    // once the directory itself is synced.
    if (!hvk_Failed(gsp) && hvk_SyncPath(newdir) != 0) hvk_StatusFile(gsp, HVK_RC_WRITE, 3217, newdir, errno);
    if (hvk_Failed(gsp)) {
        if (moving) hvk_MoveJournalRemove(idxdir, idxname);
        // The cleanup reports into a status of its own, so gsp keeps the error that caused it. The
        // marks are cleared because a dropped copy holds no processed kind for the caller.
        HvkStatus s{};
        hvk_RunTempDrop(newdir, newname, temp, &s);
        gsp->processed_index = 0;
    } else {
        hvk_RunMarkerRemove(newdir, newname);
    }
}

}  // namespace

HVK_CAPI void HVK_moveIndex(char function, const char* idxname, const char* idxdir, const char* targetname,
                            HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKmoveIndex start", "HVKmoveIndex end", gsp);
        // The arguments are traced as they came in, before any check, so the pointers may still be
        // null here. The status is cleared only after the trace records; the hvk_Failed(gsp) tests
        // further down rely on that.
        f.start(LOC);
        HvkFrame::argU8(LOC, "function", static_cast<uint8_t>(function));
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxdir", idxdir);
        HvkFrame::argText(LOC, "targetname", targetname);
        f.started();
        if (f.btrc() == 'Y')
            hvk_BtrcMoveIndex(static_cast<uint8_t>(function), idxname, idxdir, targetname, gsp);
        f.clearStatus();

        if (idxname == nullptr || idxdir == nullptr || targetname == nullptr) {
            hvk_StatusSet(gsp, HVK_RC_PARAM, 2674, nullptr, nullptr, 0);
        } else if (strlen(idxname) + strlen(idxdir) >= 2047 ||
                   strlen(targetname) + (function == 'R' ? strlen(idxdir) : strlen(idxname)) >= 2047) {
            // Which length is paired with targetname depends on the function: for 'R' it is a new
            // name inside idxdir, otherwise a directory that takes idxname. The two together may
            // reach 2046 characters: an 'R' with an idxdir of 2000 accepts a new name of 46 and
            // refuses one of 47. The null test has to come first because of strlen.
            hvk_StatusSet(gsp, HVK_RC_NAME_LENGTH, 2675, nullptr, nullptr, 0);
        } else if (function != 'C' && function != 'R' && function != 'M') {
            hvk_StatusSet(gsp, HVK_RC_PARAM, 2676, nullptr, nullptr, 0);
        } else if (function == 'C') {
            copyIndex(idxname, idxdir, idxname, targetname, false, gsp);
        } else {
            // Once the target stands, the source is no index to its readers.
            HvkIndexChange change(idxdir, idxname);
            // 'R' changes the name and keeps the directory, 'M' the reverse. For index a in /x,
            // 'R' with target b gives /x/b, while 'M' with target /y gives /y/a.
            const char* newname = function == 'R' ? targetname : idxname;
            const char* newdir = function == 'R' ? idxdir : targetname;
            // The whole index directory moves in one rename: it either happens
            // or leaves both places as they were.
            HvkStatus s{};
            HVK_renameIndex(idxname, idxdir, hvk_KindLetters, hvk_PartNames, newname, newdir, 3, &s);
            // Every result but HVK_RC_RENAME is final, success included. The failed rename stays
            // in s, so gsp is still clear when copyIndex starts; copyIndex tests gsp before each
            // step and would otherwise do nothing.
            if (s.retcode != HVK_RC_RENAME) {
                hvk_StatusCopy(gsp, &s);
            } else {
                // Another volume: copy, and only a complete copy lets the source go.
                copyIndex(idxname, idxdir, newname, newdir, true, gsp);
                if (!hvk_Failed(gsp)) {
                    // The journal stays while the source does: its readers
                    // find no index and its next writer removes it.
                    HvkStatus del{};
                    // The result of the delete is not passed on: the target is already complete,
                    // so the move counts as successful even when the source could not be removed.
                    HVK_deleteIndex(3, idxname, idxdir, &del);
                    if (del.retcode == 0) hvk_MoveJournalRemove(idxdir, idxname);
                }
            }
        }

        if (f.btrc() == 'Y') hvk_BtrcStatus(nullptr, 0, gsp);
        f.end(LOC);
        f.endStatus(LOC);
    });
}

HVK_CAPI void HVK_removeLeftovers(const char* idxname, const char* idxdir, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVK_removeLeftovers start", "HVK_removeLeftovers end", gsp);
        f.start(LOC);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxdir", idxdir);
        f.started();
        f.clearStatus();
        if (idxname == nullptr || idxdir == nullptr) {
            // The checks build on each other: null before strlen, length before the name check.
            // What remains is the same recovery that copyIndex runs on its target, here offered as
            // a call of its own.
            hvk_StatusSet(gsp, HVK_RC_PARAM, 2677, nullptr, nullptr, 0);
        } else if (strlen(idxname) + strlen(idxdir) >= 2047) {
            hvk_StatusSet(gsp, HVK_RC_NAME_LENGTH, 2678, nullptr, nullptr, 0);
        } else if (hvk_IndexNameCheck(idxname) != 0) {
            hvk_StatusSet(gsp, HVK_RC_INDEXNAME, 2679, idxname, nullptr, 0);
        } else {
            hvk_IndexCommitRecover(idxdir, idxname, gsp);
        }
        f.end(LOC);
        f.endStatus(LOC);
    });
}

HVK_CAPI int32_t HVKgetIndexInfo(const char* idxname, const char* idxdir, HvkCreateParm* hparmp,
                                 int32_t* docnum, const uint8_t* gip, HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        HvkFrame f("HVKgetIndexInfo start", "HVKgetIndexInfo end", gsp);
        f.start(LOC);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxdir", idxdir);
        HvkFrame::argPtr(LOC, "hparmp", hparmp);
        HvkFrame::argPtr(LOC, "docnum", docnum);
        HvkFrame::argPtr(LOC, "gip", gip);
        f.started();
        f.clearStatus();
        // Both outputs are zeroed before anything can fail, so a failed call leaves zeros and no
        // stale values. docnum must have room for two numbers.
        if (hparmp != nullptr) memset(hparmp, 0, sizeof *hparmp);
        if (docnum != nullptr) docnum[0] = docnum[1] = 0;

        int32_t result = -1;
        // A null gip or the value 1 selects the full kind and 2 the item kind. Any other value
        // becomes -1 and is refused before it can index the kind tables; the call then returns -1.
        int k = gip == nullptr || *gip == 1 ? 0 : *gip == 2 ? 1 : -1;
        if (k < 0) {
            hvk_StatusSet(gsp, HVK_RC_PARAM, 2661, nullptr, nullptr, 0);
        } else {
            HvkIndexInfo info;
            int32_t counts[2] = {0, 0};
            char readName[HVK_IDX_TEXT + 8];
            result = HVK_getIndexBasicInfo(hvk_IndexReadName(idxdir, idxname, readName, sizeof readName),
                                           idxdir, hvk_KindLetters[k], hvk_PartNames[k], &info, counts, gsp);
            // The mark is set before the failure test, so a failed call also tells which kind it
            // was about.
            gsp->processed_index |= hvk_ProcessedBits[k];
            if (!hvk_Failed(gsp)) {
                if (hparmp != nullptr) {
                    hparmp->index_type = static_cast<uint8_t>(info.ngram_len);
                    hparmp->codepage = info.codepage;
                    hparmp->index_purpose = info.purpose;
                    hparmp->disable = info.disable;
                    hparmp->vvglength = info.vvglength;
                    hparmp->word_rule = info.word_rule;
                    // A stored length of 0 is reported as 3; other values pass through, cut to one
                    // byte.
                    hparmp->aux_length = static_cast<uint8_t>(info.aux_len == 0 ? 3 : info.aux_len);
                    hparmp->block_threshold = info.block_threshold;
                    hparmp->block_size = info.block_size;
                    hparmp->stop_word_list_num = info.stopword;
                    hparmp->special_alpha_num = info.special_alpha_num;
                    // With a count of 0 the list is left as the zeros from the memset above.
                    // Otherwise the whole list is copied, whatever the count.
                    if (info.special_alpha_num != 0)
                        memcpy(hparmp->special_alpha_list, info.special_alpha_list,
                               sizeof hparmp->special_alpha_list);
                }
                if (docnum != nullptr) {
                    docnum[0] = counts[0];
                    docnum[1] = counts[1];
                }
            }
        }

        f.end(LOC);
        HvkFrame::argRecord(LOC, "*hparmp", hparmp, sizeof(HvkCreateParm));
        if (docnum != nullptr) {
            HvkFrame::argI32(LOC, "docnum[0]", docnum[0]);
            HvkFrame::argI32(LOC, "docnum[1]", docnum[1]);
        }
        f.endStatus(LOC);
        return result;
    });
}

/* ---- Document deletion ------------------------------------------------- */

namespace {

bool deletionHandle(const HvkCreateHandle* h) {
    // Creation runs carry the same tag, so this accepts both sorts of handle. The operation field
    // tells them apart: it is 0 for a deletion handle.
    return h != nullptr && memcmp(h->tag, HVK_CREATE_TAG, sizeof HVK_CREATE_TAG) == 0;
}

/* Whether HVKcreateIndexLast has finished a kind of the creation run. */
bool creationFinished(const HvkCreateHandle* h) {
    for (void* w : {h->full_work, h->item_work}) {
        const auto* wa = static_cast<const HvkWorkArea*>(w);
        if (wa != nullptr && wa->finish_mark != 0) return true;
    }
    return false;
}

/* Ends a deletion handle: drops or switches in the new lists and frees. */
void deleteDocEnd(HvkCreateHandle* h, char letter, HvkStatus* gsp) {
    // The handle is freed here whatever the outcome, so callers must not touch h afterwards.
    // Either area may be null when an open failed early.
    auto* full = static_cast<HvkWorkArea*>(h->full_work);
    auto* item = static_cast<HvkWorkArea*>(h->item_work);
    if (letter == 'G') {
        hvk_DelDocFinishFiles(full, item, 'G', gsp);
        if (hvk_Failed(gsp)) {
            // A failed commit is followed by a cancel to clear up the new lists. Its status goes
            // to s, so the commit's error remains the one reported.
            HvkStatus s{};
            hvk_DelDocFinishFiles(full, item, 'C', &s);
        }
    } else {
        HvkStatus s{};
        hvk_DelDocFinishFiles(full, item, 'C', &s);
        // gsp may already hold the reason for the cancel, such as error 30 for a wrong letter. The
        // first failure is kept, and a failure of the cancel shows only when there was none
        // before.
        hvk_StatusKeepFirst(gsp, &s);
    }
    hvk_DelDocFree(full);
    hvk_DelDocFree(item);
    // The lists were switched in the copy; the copy replaces the index whole.
    if (h->operation == 0) hvk_RunCopyEnd(h->out_dir, h->index_name, h->temp_name, letter == 'G', gsp);
    memset(h->tag, 0, sizeof h->tag);
    free(h);
}

}  // namespace

HVK_CAPI void HVKdeleteDocFinish(void* pvoidcwh, char go_or_cancel, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKdeleteDocFinish start", "HVKdeleteDocFinish end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "pvoidcwh", pvoidcwh);
        HvkFrame::argU8(LOC, "go_or_cancel", static_cast<uint8_t>(go_or_cancel));
        f.started();
        if (f.btrc() == 'Y') hvk_BtrcDeleteDocFinish(pvoidcwh, static_cast<uint8_t>(go_or_cancel), gsp);
        f.clearStatus();
        auto* h = static_cast<HvkCreateHandle*>(pvoidcwh);
        if (!deletionHandle(h)) {
            // A refused handle is neither ended nor freed, unlike a refused letter, which ends the
            // run as a cancel.
            hvk_StatusSet(gsp, HVK_RC_HANDLE, 2670, nullptr, nullptr, 0);
        } else if (go_or_cancel != 'G' && go_or_cancel != 'C') {
            // Only 'G' commits; anything else is refused and cancels.
            hvk_StatusSet(gsp, HVK_RC_PARAM, 30, nullptr, nullptr, 0);
            deleteDocEnd(h, 'C', gsp);
        } else {
            deleteDocEnd(h, go_or_cancel, gsp);
        }
        if (f.btrc() == 'Y') hvk_BtrcStatus(pvoidcwh, 0, gsp);
        f.end(LOC);
        f.endStatus(LOC);
    });
}

HVK_CAPI void HVKdeleteDocs(void* pvoidcwh, int32_t numdoc, const int32_t* docNO, void* rsv, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKdeleteDocs", "HVKdeleteDocs", gsp);
        if (f.btrc() == 'Y') hvk_BtrcDeleteDocs(pvoidcwh, numdoc, docNO, rsv, gsp);
        memset(gsp, 0, sizeof *gsp);
        auto* h = static_cast<HvkCreateHandle*>(pvoidcwh);
        if (rsv != nullptr || !deletionHandle(h)) {
            hvk_StatusSet(gsp, HVK_RC_PARAM, 2518, nullptr, nullptr, 0);
        } else if (h->operation != 0 && creationFinished(h)) {
            // The finish has written the run's deletion lists: marks made now
            // would never reach the index.
            hvk_StatusSet(gsp, HVK_RC_CALLSEQ, 2125, nullptr, nullptr, 0);
        } else {
            // The marks go to the live parts' deletion lists and the run's
            // own list, which neither the filer nor the flusher reads: a
            // spread intake goes on meanwhile.
            hvk_DelDocMark(static_cast<HvkWorkArea*>(h->full_work), h->full_work ? numdoc : 0, docNO, gsp);
            // The same document numbers are marked in both kinds. A failure in one stops the rest,
            // and the cancel below then drops the run, so that the kinds do not end up with
            // different deletions.
            if (!hvk_Failed(gsp) && h->item_work != nullptr)
                hvk_DelDocMark(static_cast<HvkWorkArea*>(h->item_work), numdoc, docNO, gsp);
            // The run's own documents go to its new part, which the lists of
            // the live parts do not reach.
            for (void* w : {h->full_work, h->item_work})
                if (h->operation != 0 && !hvk_Failed(gsp))
                    hvk_OwnDocsDelete(static_cast<HvkWorkArea*>(w), numdoc, docNO, gsp);
        }
        // Any failure with a recognized handle ends its run, including a call refused only because
        // rsv was not null or because the creation was already finished. The caller must not use
        // the handle again after an error. The ending reports into s, which leaves the cause in
        // gsp.
        if (hvk_Failed(gsp) && deletionHandle(h)) {
            // The handle's run ends: a deletion handle (operation 0) is dropped,
            // a creation run cancelled.
            HvkStatus s{};
            if (h->operation == 0)
                deleteDocEnd(h, 'C', &s);
            else
                HVKcreateIndexTerm(h, 'C', &s);
        }
        if (f.btrc() == 'Y') hvk_BtrcStatus(pvoidcwh, 0, gsp);
    });
}

HVK_CAPI void HVKdeleteDoc(void** cwp, const char* idxname, const char* idxdir, const char* wrkdir,
                           const int32_t* docNO, int32_t numdoc, const HvkSysParm* sysp, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKdeleteDoc start", "HVKdeleteDoc end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "cwp", cwp);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxdir", idxdir);
        HvkFrame::argText(LOC, "wrkdir", wrkdir);
        HvkFrame::argI32(LOC, "numdoc", numdoc);
        for (int32_t i = 0; docNO != nullptr && i < numdoc; ++i) HvkFrame::argI32(LOC, "docNO[ix]", docNO[i]);
        HvkFrame::argRecord(LOC, "*sysp", sysp, sizeof(HvkSysParm));
        f.started();
        if (f.btrc() == 'Y') hvk_BtrcDeleteDoc(cwp, idxname, idxdir, wrkdir, numdoc, docNO, sysp, gsp);
        f.clearStatus();
        // The caller's pointer is nulled first and set only on full success, so after a failure
        // there is no handle to finish.
        if (cwp != nullptr) *cwp = nullptr;

        // The zeroed memory matters: operation 0 makes this a deletion handle, and null areas and
        // an empty temp_name are what the cancel finds when a check fails before anything is
        // opened.
        auto* h = static_cast<HvkCreateHandle*>(calloc(1, sizeof(HvkCreateHandle)));
        if (h == nullptr) {
            hvk_StatusSet(gsp, HVK_RC_MEMORY, 2666, nullptr, nullptr, 0);
        } else {
            // The tag is set before the argument checks because the failure path ends in
            // HVKdeleteDocFinish, which refuses a handle without it and would then not free it.
            memcpy(h->tag, HVK_CREATE_TAG, sizeof HVK_CREATE_TAG);
            // Tells the two failure paths apart: HVKdeleteDocs ends the handle itself when it
            // fails, and a second finish would work on freed memory.
            bool ended = false;
            if (cwp == nullptr || idxname == nullptr || idxdir == nullptr || wrkdir == nullptr) {
                hvk_StatusSet(gsp, HVK_RC_PARAM, 2667, nullptr, nullptr, 0);
            } else if (strlen(idxname) + strlen(idxdir) > 2046 || idxname[0] == '\0') {
                hvk_StatusSet(gsp, HVK_RC_INDEXNAME, 2668, nullptr, nullptr, 0);
            } else if (strlen(wrkdir) > 2047) {
                hvk_StatusSet(gsp, HVK_RC_NAME_LENGTH, 2669, nullptr, nullptr, 0);
            } else {
                HvkWorkArea* wa = nullptr;
                // Directory and name are copied into the handle because the finish needs them in a
                // later call, when the caller's strings may be gone.
                snprintf(h->out_dir, sizeof h->out_dir, "%s", idxdir);
                snprintf(h->index_name, sizeof h->index_name, "%s", idxname);
                hvk_RunCopyBegin(idxdir, idxname, wrkdir, h->temp_name, gsp);
                // An empty temp_name means there is no copy, and the lists are then opened on the
                // index under its own name.
                const char* runName = h->temp_name[0] ? h->temp_name : idxname;
                if (!hvk_Failed(gsp))
                    hvk_DelDocOpen(&wa, runName, idxdir, hvk_KindLetters[0], hvk_PartNames[0], gsp);
                // Stored even after a failure, so that the cancel can release what the open left
                // behind; it is null when the copy already failed.
                h->full_work = wa;
                if (!hvk_Failed(gsp)) {
                    hvk_DelDocOpen(&wa, runName, idxdir, hvk_KindLetters[1], hvk_PartNames[1], gsp);
                    h->item_work = wa;
                }
                if (!hvk_Failed(gsp)) {
                    HVKdeleteDocs(h, numdoc, docNO, nullptr, gsp);
                    ended = hvk_Failed(gsp);  // it has ended and freed the handle
                }
                // The new lists are written now but take effect only with the finish call's 'G'. A
                // failure here leaves ended false, so the cancel below still has to free the
                // handle.
                if (!hvk_Failed(gsp)) hvk_DelDocSaveLists(static_cast<HvkWorkArea*>(h->full_work), gsp);
                if (!hvk_Failed(gsp)) hvk_DelDocSaveLists(static_cast<HvkWorkArea*>(h->item_work), gsp);
            }
            if (!hvk_Failed(gsp)) {
                *cwp = h;
            } else if (!ended) {
                // HVKdeleteDocFinish clears the status it is given, so passing gsp would wipe out
                // the error to be reported.
                HvkStatus s{};
                HVKdeleteDocFinish(h, 'C', &s);
            }
        }
        if (f.btrc() == 'Y') hvk_BtrcStatus(cwp ? *cwp : nullptr, 0, gsp);
        f.end(LOC);
        f.endStatus(LOC);
    });
}

/* ---- Index merge ------------------------------------------------------- */

HVK_CAPI void HVK_mergeIndex(void** voidmwpp, const char* idxname, const char* idxdir, const char* wrkdir,
                             const HvkSysParm* sysp, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKmergeIndex start", "HVKmergeIndex end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "voidmwpp", voidmwpp);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxdir", idxdir);
        HvkFrame::argText(LOC, "wrkdir", wrkdir);
        HvkFrame::argPtr(LOC, "sysp", sysp);
        HvkFrame::argRecord(LOC, "*sysp", sysp, sizeof(HvkSysParm));
        f.started();
        if (f.btrc() == 'Y') hvk_BtrcMergeIndex(voidmwpp, idxname, idxdir, wrkdir, sysp, gsp);
        f.clearStatus();
        HvkMergeHandle* h = nullptr;
        if (voidmwpp == nullptr || idxname == nullptr || idxdir == nullptr || wrkdir == nullptr) {
            hvk_StatusSet(gsp, HVK_RC_PARAM, 2662, nullptr, nullptr, 0);
        } else if ((h = static_cast<HvkMergeHandle*>(calloc(1, sizeof(HvkMergeHandle)))) == nullptr) {
            hvk_StatusSet(gsp, HVK_RC_MEMORY, 2663, nullptr, nullptr, 0);
        } else {
            snprintf(h->dir, sizeof h->dir, "%s", idxdir);
            snprintf(h->name, sizeof h->name, "%s", idxname);
            hvk_RunCopyBegin(idxdir, idxname, wrkdir, h->temp, gsp);
            const char* runName = h->temp[0] ? h->temp : idxname;
            for (int k = 0; k < 2 && !hvk_Failed(gsp); ++k) {
                // hvk_DoMergeIndex releases its area and nulls this pointer when it fails, a
                // missing kind included. Only kinds that succeeded therefore need a finish.
                HvkWorkArea* wa = nullptr;
                HvkStatus s{};
                hvk_DoMergeIndex(&wa, runName, idxdir, hvk_KindLetters[k], hvk_PartNames[k], wrkdir, sysp,
                                 hvk_CellSetMark, hvk_CellTestMark, 1, nullptr, &s);
                if (s.retcode == HVK_RC_NOINDEX) continue;
                if (hvk_Failed(&s)) {
                    kindFailed(gsp, &s);
                    break;
                }
                (k == 0 ? h->full : h->item) = wa;
                (k == 0 ? h->fullStarted : h->itemStarted) = 1;
                // A kind with no supplementary part and no deletions also counts as started: its
                // area comes back with merge_inputs 0, and the finish then moves no files for it
                // but still releases it.
                gsp->processed_index |= hvk_ProcessedBits[k];
            }
            if (hvk_Failed(gsp)) {
                HvkStatus s{};
                // The finish is called only when a kind has started, since without a merge area it
                // would just report a handle error. It releases the areas and removes their new
                // files; after that the copy itself is dropped.
                if (h->fullStarted || h->itemStarted)
                    hvk_DoMergeIndexFinish(h->full, h->item, h->fullStarted, h->itemStarted, 'C', &s);
                hvk_RunCopyEnd(h->dir, h->name, h->temp, false, &s);
                free(h);
                h = nullptr;
                gsp->processed_index = 0;
            }
        }
        if (voidmwpp != nullptr) *voidmwpp = h;
        if (f.btrc() == 'Y') hvk_BtrcStatus(h, 0, gsp);
        f.end(LOC);
        HvkFrame::argPtr(LOC, "*voidmwpp", h);
        f.endStatus(LOC);
    });
}

HVK_CAPI void HVK_mergeIndexFinish(void* voidmwp, char go_or_cancel, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKmergeIndexFinish start", "HVKmergeIndexFinish end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "voidmwp", voidmwp);
        HvkFrame::argU8(LOC, "go_or_cancel", static_cast<uint8_t>(go_or_cancel));
        f.started();
        if (f.btrc() == 'Y') hvk_BtrcMergeIndexFinish(voidmwp, static_cast<uint8_t>(go_or_cancel), gsp);
        f.clearStatus();
        auto* h = static_cast<HvkMergeHandle*>(voidmwp);
        if (h == nullptr) {
            hvk_StatusSet(gsp, HVK_RC_HANDLE, 2665, nullptr, nullptr, 0);
        } else {
            HvkStatus s{};
            // Only null is refused above; hvk_DoMergeIndexFinish checks the tags of the areas and
            // the letter. A letter other than 'G' or 'C' removes the new parts and comes back as
            // error 30, so the copy is then dropped too.
            hvk_DoMergeIndexFinish(h->full, h->item, h->fullStarted, h->itemStarted, go_or_cancel, &s);
            // The merge committed inside its copy; the copy replaces the index.
            HvkStatus c{};
            hvk_RunCopyEnd(h->dir, h->name, h->temp, go_or_cancel == 'G' && !hvk_Failed(&s), &c);
            // The status of the copy's end counts only when the merge finish succeeded; otherwise
            // the earlier error is the one reported. Success sets both marks, for a cancel as well
            // and even when just one kind was started.
            if (!hvk_Failed(&s)) s = c;
            if (hvk_Failed(&s))
                hvk_StatusCopy(gsp, &s);
            else
                gsp->processed_index = HVK_PART_FULL | HVK_PART_ITEM;
            // The handle is gone after this call, whatever its result, so a failed finish cannot
            // be repeated with it.
            free(h);
        }
        if (f.btrc() == 'Y') hvk_BtrcStatus(voidmwp, 0, gsp);
        f.end(LOC);
        f.endStatus(LOC);
    });
}
