/* Exported index maintenance entry points: move (copy, rename, move) and
 * the index information. */
#include <string.h>

#include "hvkapi.h"
#include "hvkbtrc.h"
#include "hvkframe.h"
#include "hvkidesc.h"
#include "hvkimnt.h"
#include "hvkstatus.h"

#define LOC HVK_LOC("hvkmcall.cpp")

namespace {

bool failed(const HvkStatus* st) { return st->retcode != 0; }

/* Removes both kinds of an index, each into its own status; the first
 * failure other than a missing kind lands in *st. */
void deleteBothKinds(const char* name, const char* dir, HvkStatus* st)
{
    // A missing kind is skipped, since an index may consist of one kind. Any other failure ends
    // the loop, and the second kind is then not tried.
    for (int k = 0; k < 2; ++k) {
        HvkStatus s{};
        int32_t rc = hvk_DoDeleteIndex(0, name, dir, hvk_KindLetters[k], hvk_PartNames[k], &s);
        if (rc != 0 && rc != HVK_RC_NOINDEX) {
            // A failure that st already carries is not overwritten.
            if (!failed(st)) hvk_StatusCopy(st, &s);
            return;
        }
        if (rc == 0) st->processed_index |= hvk_ProcessedBits[k];
    }
}

/* Copies both kinds of idxname in idxdir to newname in newdir. The copy
 * goes into a new index directory only; when it fails after creating that
 * directory and dropPartial is set, the partial copy is removed again, so
 * that the source stays the only index. */
void copyIndex(const char* idxname, const char* idxdir, const char* newname, const char* newdir,
               bool dropPartial, HvkStatus* gsp)
{
    // Leaves before the cleanup below: if the directory could not be made, whatever stands at the
    // target is not this call's copy and must not be deleted.
    if (hvk_IndexDirMake(newname, newdir, gsp) != 0) return;
    bool copied = false;
    for (int k = 0; k < 2; ++k) {
        // A status per kind keeps the "no index" answer of one kind out of gsp while the other can
        // still be copied.
        HvkStatus s{};
        HVK_copyIndex(idxname, idxdir, hvk_KindLetters[k], hvk_PartNames[k], newname, newdir, &s);
        if (s.retcode == HVK_RC_NOINDEX) continue;
        if (failed(&s)) {
            // Carried across the status copy, so that gsp still names the kinds copied before the
            // failure.
            uint8_t bits = gsp->processed_index;
            hvk_StatusCopy(gsp, &s);
            gsp->processed_index = bits;
            break;
        }
        copied = true;
        gsp->processed_index |= hvk_ProcessedBits[k];
    }
    // Neither kind existed: an empty copy counts as a missing index, not as success.
    if (!copied && !failed(gsp)) hvk_StatusSet(gsp, HVK_RC_NOINDEX, 0, nullptr, nullptr, 0);
    if (failed(gsp) && dropPartial) {
        // The cleanup reports into its own status, so gsp keeps the failure that caused it.
        HvkStatus s{};
        deleteBothKinds(newname, newdir, &s);
    }
}

}  // namespace

// 'C' copies and 'M' moves the index to the directory targetname under its old name; 'R' gives it
// the name targetname in its old directory. For index A in D1 with target X, 'C' and 'M' lead to A
// in X, and 'R' leads to X in D1. The outcome is in gsp alone.
HVK_CAPI void HVK_moveIndex(char function, const char* idxname, const char* idxdir, const char* targetname,
                            HvkStatus* gsp)
{
    HvkFrame f("HVKmoveIndex start", "HVKmoveIndex end", gsp);
    f.start(LOC);
    HvkFrame::argU8(LOC, "function", static_cast<uint8_t>(function));
    HvkFrame::argText(LOC, "idxname", idxname);
    HvkFrame::argText(LOC, "idxdir", idxdir);
    HvkFrame::argText(LOC, "targetname", targetname);
    f.started();
    if (f.btrc() == 'Y') hvk_BtrcMoveIndex(static_cast<uint8_t>(function), idxname, idxdir, targetname, gsp);
    f.clearStatus();

    // The order matters: the null check must precede the strlen calls, and too long names are
    // reported before an unknown function letter. Directory and name together must stay below 2047
    // characters on both sides, so 1000 + 1046 passes and 1000 + 1047 is refused. For 'R' the
    // target is measured with idxdir, otherwise with idxname.
    if (idxname == nullptr || idxdir == nullptr || targetname == nullptr) {
        hvk_StatusSet(gsp, HVK_RC_PARAM, 2674, nullptr, nullptr, 0);
    } else if (strlen(idxname) + strlen(idxdir) >= 2047 ||
               strlen(targetname) + (function == 'R' ? strlen(idxdir) : strlen(idxname)) >= 2047) {
        hvk_StatusSet(gsp, HVK_RC_NAME_LENGTH, 2675, nullptr, nullptr, 0);
    } else if (function != 'C' && function != 'R' && function != 'M') {
        hvk_StatusSet(gsp, HVK_RC_PARAM, 2676, nullptr, nullptr, 0);
    } else if (function == 'C') {
        // dropPartial is false, so after a failure the kinds already copied stay in the target;
        // the source is untouched either way.
        copyIndex(idxname, idxdir, idxname, targetname, false, gsp);
    } else {
        const char* newname = function == 'R' ? targetname : idxname;
        const char* newdir = function == 'R' ? idxdir : targetname;
        // The whole index directory moves in one rename: it either happens
        // or leaves both places as they were.
        HvkStatus s{};
        HVK_renameIndex(idxname, idxdir, hvk_KindLetters, hvk_PartNames, newname, newdir, 3, &s);
        // Only HVK_RC_RENAME leads to the copy; success and every other failure of the rename are
        // final and replace gsp.
        if (s.retcode != HVK_RC_RENAME) {
            hvk_StatusCopy(gsp, &s);
        } else {
            // Another volume: copy, and only a complete copy lets the source go.
            copyIndex(idxname, idxdir, newname, newdir, true, gsp);
            if (!failed(gsp)) {
                // The status of this delete is not passed on: gsp tells how the copy went, and the
                // target is complete by now.
                HvkStatus del{};
                HVK_deleteIndex(3, idxname, idxdir, &del);
            }
        }
    }

    if (f.btrc() == 'Y') hvk_BtrcStatus(nullptr, 0, gsp);
    f.end(LOC);
    f.endStatus(LOC);
}

// Returns the result of HVK_getIndexBasicInfo, or -1 when the kind selector is invalid. hparmp,
// docnum and gip may be null; docnum otherwise needs room for two values.
HVK_CAPI int32_t HVKgetIndexInfo(const char* idxname, const char* idxdir, HvkCreateParm* hparmp,
                                 int32_t* docnum, const uint8_t* gip, HvkStatus* gsp)
{
    HvkFrame f("HVKgetIndexInfo start", "HVKgetIndexInfo end", gsp);
    f.start(LOC);
    HvkFrame::argText(LOC, "idxname", idxname);
    HvkFrame::argText(LOC, "idxdir", idxdir);
    HvkFrame::argPtr(LOC, "hparmp", hparmp);
    HvkFrame::argPtr(LOC, "docnum", docnum);
    HvkFrame::argPtr(LOC, "gip", gip);
    f.started();
    f.clearStatus();
    // Cleared before anything can fail, so after a failure the caller reads zeros instead of old
    // values.
    if (hparmp != nullptr) memset(hparmp, 0, sizeof *hparmp);
    if (docnum != nullptr) docnum[0] = docnum[1] = 0;

    int32_t result = -1;
    // A null gip or the value 1 selects the first kind, 2 the second; any other value, such as 3,
    // gives -1 and a parameter error.
    int k = gip == nullptr || *gip == 1 ? 0 : *gip == 2 ? 1 : -1;
    if (k < 0) {
        hvk_StatusSet(gsp, HVK_RC_PARAM, 2661, nullptr, nullptr, 0);
    } else {
        HvkIndexInfo info;
        // Filled locally and handed over only on success, which keeps the zeros in docnum after a
        // failure.
        int32_t counts[2] = {0, 0};
        result = HVK_getIndexBasicInfo(idxname, idxdir, hvk_KindLetters[k], hvk_PartNames[k], &info, counts,
                                       gsp);
        // Set whatever the outcome, so gsp also names the kind when reading it failed.
        gsp->processed_index |= hvk_ProcessedBits[k];
        if (!failed(gsp)) {
            if (hparmp != nullptr) {
                hparmp->index_type = static_cast<uint8_t>(info.ngram_len);
                hparmp->codepage = info.codepage;
                hparmp->index_purpose = info.purpose;
                hparmp->disable = info.disable;
                hparmp->vvglength = info.vvglength;
                hparmp->word_rule = info.word_rule;
                // A stored length of 0 is reported as 3.
                hparmp->aux_length = static_cast<uint8_t>(info.aux_len == 0 ? 3 : info.aux_len);
                hparmp->block_threshold = info.block_threshold;
                hparmp->block_size = info.block_size;
                hparmp->stop_word_list_num = info.stopword;
                hparmp->special_alpha_num = info.special_alpha_num;
                // Without entries the list keeps the zeros of the memset above.
                if (info.special_alpha_num != 0)
                    memcpy(hparmp->special_alpha_list, info.special_alpha_list, sizeof hparmp->special_alpha_list);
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
}
