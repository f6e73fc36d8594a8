/* Delete, rename, copy and basic information of an index. */
#include "hvkimnt.h"

#include <errno.h>
#include <string.h>

#include "hvkbinf.h"
#include "hvkbuf.h"
#include "hvkframe.h"
#include "hvkfset.h"
#include "hvkgen.h"
#include "hvkidesc.h"
#include "hvkstatus.h"

#define LOC HVK_LOC("hvk_xoth")

namespace {

// Counted without the terminator, for names and directories alike: 2047 characters pass and 2048
// are refused.
constexpr size_t HVK_NAME_LIMIT = 2047;

/* A descriptor of one part; the status tells whether the names were taken. */
void descSet(HvkIndexDesc* d, const char* name, const char* dir, int32_t generation, uint8_t subPart,
             const char* letters, const char* partName, HvkStatus* st) {
    hvk_IndexDescSet(d, name, dir, 0, subPart, letters, partName, st);
    // Written whether or not the call above failed, so a caller must look at st, not at the
    // generation, before using d.
    d->generation = generation;
}

/* 'E', 'N' or 'A'; the basic information is taken with the format flags. A
 * failure reading an existing part lands in *st. */
char partExists(HvkIndexDesc* d, void* info, HvkStatus* st) {
    // The flag stays set in d after the return. A caller that needs the descriptor afterwards
    // therefore probes a copy, or clears the flag before handing d to the calls that move or copy
    // files.
    d->formatFlags |= HVK_FMT_TAKE_INFO;
    return hvk_IndexCheckExists(d, info, st);
}

// The null test has to come first, since the other two read the string. An empty name counts as
// not given.
bool nameGiven(const char* n) { return n != nullptr && n[0] != '\0' && strlen(n) <= HVK_NAME_LIMIT; }

void pathOf(char* out, const HvkIndexDesc* d, uint8_t code) { hvk_MakeIndexPath(out, HVK_IDX_PATH, d, code); }

/* d[0..3] sub-part 0 generations 0..3, d[4..7] the same for sub-part 1. */
void leftoversRemove(HvkIndexDesc d[8], HvkStatus* st) {
    // The array index is sub-part * 4 + generation, so live takes generations 0 and 1 of both
    // sub-parts and fresh takes generations 2 and 3. Both callers' arrays and these picks must
    // keep that layout.
    HvkIndexDesc* const live[4] = {&d[0], &d[1], &d[4], &d[5]};
    HvkIndexDesc* const fresh[4] = {&d[2], &d[3], &d[6], &d[7]};
    hvk_PartLeftoversRemove(live, fresh, st);
}

void traceEnd(HvkFrame& f) {
    f.end(LOC);
    f.endStatus(LOC);
}

}  // namespace

// Deletes the main and supplement generations when func is 0, and the supplement alone otherwise.
// Leftovers of generations 2 and 3 are dealt with first, through leftoversRemove. The return value
// is the retcode left in gsp.
int32_t hvk_DoDeleteIndex(uint8_t func, const char* idxname, const char* idxdir, const char* letters,
                          const char* partName, HvkStatus* gsp) {
    HvkFrame f("HVK_deleteIndex start", "HVK_deleteIndex end", gsp);
    f.start(LOC);
    HvkFrame::argU8(LOC, "func", func);
    HvkFrame::argText(LOC, "idxname", idxname);
    HvkFrame::argText(LOC, "idxdir", idxdir);
    HvkFrame::argPtr(LOC, "gsp", gsp);
    f.started();

    HvkIndexDesc* d = new HvkIndexDesc[8];
    // Example: i = 6 gives generation 2 of sub-part 1. The loop stops at the first failure, which
    // leaves the later descriptors unset; the steps below are skipped then.
    for (int i = 0; i < 8 && !hvk_Failed(gsp); ++i)
        descSet(&d[i], idxname, idxdir, i % 4, static_cast<uint8_t>(i / 4), letters, partName, gsp);
    if (!hvk_Failed(gsp)) leftoversRemove(d, gsp);
    if (!hvk_Failed(gsp)) {
        // What the probe itself reports goes into a scratch status and is dropped: whatever is not
        // 'E' becomes HVK_RC_NOINDEX. The probe works on a copy, so d[0] reaches the delete
        // without the take-info flag.
        HvkStatus scratch{};
        HvkIndexDesc probe = d[0];
        if (partExists(&probe, nullptr, &scratch) != 'E') hvk_Fail(gsp, HVK_RC_NOINDEX, 0);
        if (func != 0) {
            HvkStatus s2{};
            HvkIndexDesc sp = d[1];
            if (partExists(&sp, nullptr, &s2) != 'E') hvk_Fail(gsp, HVK_RC_NOINDEX, 0);
        }
        // Each pair holds sub-part 0 and sub-part 1 of one generation: {0, 4} is the main, {1, 5}
        // the supplement.
        struct {
            int a, b;
        } parts[2] = {{0, 4}, {1, 5}};
        // A nonzero func starts at p = 1 and so passes over the main pair. Each pair gets a fresh
        // status, and the first failure is copied to gsp and ends the loop, so a failure at the
        // main leaves the supplement's files alone.
        for (int p = func != 0 ? 1 : 0; p < 2; ++p) {
            HvkStatus s{};
            hvk_IndexDeleteFiles(&d[parts[p].a], &d[parts[p].b], &s);
            if (hvk_Failed(&s)) {
                hvk_StatusCopy(gsp, &s);
                break;
            }
        }
    }
    delete[] d;
    traceEnd(f);
    return gsp->retcode;
}

// Returns 0 only when the directory was absent before and stands afterwards. Every other outcome
// returns -1, with the reason in gsp.
int32_t hvk_IndexDirMake(const char* idxname, const char* idxdir, HvkStatus* gsp) {
    HvkIndexDesc* d = new HvkIndexDesc;
    descSet(d, idxname, idxdir, HVK_GEN_MAIN, 0, "\0\0\0\0", "", gsp);
    int32_t rc = -1;
    if (!hvk_Failed(gsp)) {
        char path[HVK_IDX_PATH];
        pathOf(path, d, HVK_K_INDEXDIR);
        if (hvk_Access(path, 0) != 0) {
            hvk_MakeDirs(path);
            // Success is judged by looking for the directory again, not by what hvk_MakeDirs
            // returns.
            if (hvk_Access(path, 0) == 0)
                rc = 0;
            else
                hvk_StatusFile(gsp, HVK_RC_MKDIR, 2319, path, errno);
        } else {
            // A copy never goes into an existing index directory.
            hvk_StatusFile(gsp, HVK_RC_MKDIR, 2319, path, EEXIST);
        }
    }
    delete d;
    return rc;
}

// Works in two ways. With which 3 the whole index directory is renamed, and newdir may differ from
// idxdir. With which 1 or 2 just the files of that kind move to newname inside idxdir, and newdir
// is checked for length but not otherwise used. letters and parts hold one entry per kind, at
// which - 1.
void HVK_renameIndex(const char* idxname, const char* idxdir, const char* const letters[2],
                     const char* const parts[2], const char* newname, const char* newdir, uint8_t which,
                     HvkStatus* gsp) {
    HvkFrame f("HVK_renameIndex start", "HVK_renameIndex end", gsp);
    f.start(LOC);
    HvkFrame::argText(LOC, "idxname", idxname);
    HvkFrame::argText(LOC, "idxdir", idxdir);
    HvkFrame::argText(LOC, "newname", newname);
    HvkFrame::argText(LOC, "newdir", newdir);
    f.started();
    f.clearStatus();

    // The null and length tests on the names come before hvk_IndexNameCheck reads newname. A null
    // newdir is refused for which 3 alone, as the other values do not need it.
    if (!nameGiven(idxname) || !nameGiven(newname) || idxdir == nullptr || hvk_IndexNameCheck(newname) != 0 ||
        (which == 3 && newdir == nullptr)) {
        hvk_Fail(gsp, HVK_RC_INDEXNAME, 423);
    } else if (strlen(idxdir) > HVK_NAME_LIMIT) {
        hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 424);
    } else if (newdir != nullptr && strlen(newdir) > HVK_NAME_LIMIT) {
        hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 2311);
    } else if (which == 3) {
        // Declared ahead of the probes and alive to the end of the branch, so its scope spans both
        // the checks and the rename.
        HvkIndexChange change(idxdir, idxname);
        uint8_t bits = 0;
        HvkIndexDesc* d = new HvkIndexDesc[2];
        // One kind with a main part is enough for the rename, as the directory moves as a whole.
        // d[0] is reused for both kinds, and bits collects the ones found.
        for (int k = 0; k < 2 && !hvk_Failed(gsp); ++k) {
            descSet(&d[0], idxname, idxdir, HVK_GEN_MAIN, 0, letters[k], parts[k], gsp);
            HvkStatus scratch{};
            if (!hvk_Failed(gsp) && partExists(&d[0], nullptr, &scratch) == 'E') bits |= hvk_ProcessedBits[k];
        }
        if (!hvk_Failed(gsp)) descSet(&d[1], newname, newdir, HVK_GEN_MAIN, 0, letters[0], parts[0], gsp);
        // Nothing to do here: the failure is already in gsp, and the empty branch keeps the later
        // ones from replacing it.
        if (hvk_Failed(gsp)) {
        } else if (bits == 0) {
            hvk_Fail(gsp, HVK_RC_NOINDEX, 2312);
        } else {
            char from[HVK_IDX_PATH], to[HVK_IDX_PATH];
            pathOf(from, &d[0], HVK_K_INDEXDIR);
            pathOf(to, &d[1], HVK_K_INDEXDIR);
            if (hvk_Access(to, 0) == 0) {
                hvk_StatusFile(gsp, HVK_RC_MKDIR, 2313, to, EEXIST);
            } else if (hvk_RenameFile(from, to) != 0) {
                // Saved before hvk_StatusSet, because library calls made in there may change
                // errno.
                int e = errno;
                hvk_StatusSet(gsp, HVK_RC_RENAME, 2314, from, to, 0);
                gsp->system_errno = e;
            } else {
                // Tells the caller which kinds moved with the directory; it is set on success
                // alone.
                gsp->processed_index = bits;
            }
        }
        delete[] d;
    } else if (which == 1 || which == 2) {
        // The kind leaves one index and joins another that may stand.
        HvkIndexChange change(idxdir, idxname, idxdir, newname);
        // which 1 or 2 becomes index 0 or 1 into letters and parts.
        const int k = which - 1;
        // Order: sub-part 0 main, sub-part 1 main, sub-part 0 supp, sub-part 1 supp.
        static const struct {
            int32_t gen;
            uint8_t sub;
        } order[4] = {{HVK_GEN_MAIN, 0}, {HVK_GEN_MAIN, 1}, {HVK_GEN_SUPP, 0}, {HVK_GEN_SUPP, 1}};
        HvkIndexDesc* from = new HvkIndexDesc[4];
        HvkIndexDesc* to = new HvkIndexDesc[4];
        for (int i = 0; i < 4 && !hvk_Failed(gsp); ++i) {
            descSet(&from[i], idxname, idxdir, order[i].gen, order[i].sub, letters[k], parts[k], gsp);
            if (!hvk_Failed(gsp))
                descSet(&to[i], newname, idxdir, order[i].gen, order[i].sub, letters[k], parts[k], gsp);
        }
        // Filled for all four parts before a file moves, and indexed as order is: 2 is sub-part 0
        // of the supplement.
        bool exists[4] = {};
        if (!hvk_Failed(gsp)) {
            HvkStatus scratch{};
            HvkIndexDesc probe = from[0];
            if (partExists(&probe, nullptr, &scratch) != 'E') {
                hvk_Fail(gsp, HVK_RC_NOINDEX, 0);
            } else {
                // Checks every source and every target before the first rename, so a clash at the
                // last part still leaves all files where they were. A target part that stands is a
                // clash even when its source part does not exist.
                for (int i = 0; i < 4 && !hvk_Failed(gsp); ++i) {
                    HvkStatus s{};
                    exists[i] = partExists(&from[i], nullptr, &s) == 'E';
                    // partExists has just set this flag on from[i]. It is cleared before the flags
                    // are copied, so that source and target go to the rename with equal flags and
                    // without it.
                    from[i].formatFlags &= static_cast<uint8_t>(~HVK_FMT_TAKE_INFO);
                    to[i].formatFlags = from[i].formatFlags;
                    // A copy again, since the probe would set the take-info flag on to[i] itself.
                    HvkIndexDesc pn = to[i];
                    HvkStatus s2{};
                    if (partExists(&pn, nullptr, &s2) == 'E')
                        hvk_StatusSet(gsp, HVK_RC_RENAME, 459, idxname, newname, 0);
                }
                // The supplement's sub-part 1 moves only along with its sub-part 0. Example: with
                // parts 0, 1 and 3 found, exists[3] is cleared and just the two main parts move.
                if (!exists[2]) exists[3] = false;
                // The first failure ends the loop; parts earlier in the order have been renamed by
                // then.
                for (int i = 0; i < 4 && !hvk_Failed(gsp); ++i)
                    if (exists[i] && hvk_PartRenameFiles(&from[i], &to[i], gsp) != 0) break;
            }
        }
        delete[] from;
        delete[] to;
    } else {
        hvk_Fail(gsp, HVK_RC_PARAM, 423);
    }
    traceEnd(f);
}

// Copies the parts of one kind, given by letters and partName, to newname in newdir. Main sub-part
// 0 must exist; any of the other three that is not found is passed over without a failure.
void HVK_copyIndex(const char* idxname, const char* idxdir, const char* letters, const char* partName,
                   const char* newname, const char* newdir, HvkStatus* gsp) {
    HvkFrame f("HVK_copyIndex start", "HVK_copyIndex end", gsp);
    f.start(LOC);
    HvkFrame::argText(LOC, "idxname", idxname);
    HvkFrame::argText(LOC, "idxdir", idxdir);
    HvkFrame::argText(LOC, "newname", newname);
    HvkFrame::argText(LOC, "newdir", newdir);
    f.started();
    f.clearStatus();

    if (!nameGiven(idxname) || !nameGiven(newname) || idxdir == nullptr || newdir == nullptr) {
        hvk_Fail(gsp, HVK_RC_INDEXNAME, 2315);
    } else if (strlen(idxdir) > HVK_NAME_LIMIT) {
        hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 2316);
    } else if (strlen(newdir) > HVK_NAME_LIMIT) {
        hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 2317);
    } else {
        static const struct {
            int32_t gen;
            uint8_t sub;
        } order[4] = {{HVK_GEN_MAIN, 0}, {HVK_GEN_MAIN, 1}, {HVK_GEN_SUPP, 0}, {HVK_GEN_SUPP, 1}};
        HvkIndexDesc* from = new HvkIndexDesc[4];
        HvkIndexDesc* to = new HvkIndexDesc[4];
        for (int i = 0; i < 4 && !hvk_Failed(gsp); ++i) {
            descSet(&from[i], idxname, idxdir, order[i].gen, order[i].sub, letters, partName, gsp);
            if (!hvk_Failed(gsp))
                descSet(&to[i], newname, newdir, order[i].gen, order[i].sub, letters, partName, gsp);
        }
        if (!hvk_Failed(gsp)) {
            HvkStatus scratch{};
            HvkIndexDesc probe = from[0];
            if (partExists(&probe, nullptr, &scratch) != 'E') hvk_Fail(gsp, HVK_RC_NOINDEX, 2318);
        }
        for (int i = 0; i < 4 && !hvk_Failed(gsp); ++i) {
            HvkStatus s{};
            if (partExists(&from[i], nullptr, &s) != 'E') continue;
            // An existing part whose information could not be read ends the copy with that
            // failure, before anything of this part is written.
            if (hvk_Failed(&s)) {
                hvk_StatusCopy(gsp, &s);
                break;
            }
            from[i].formatFlags &= static_cast<uint8_t>(~HVK_FMT_TAKE_INFO);
            to[i].formatFlags = from[i].formatFlags;
            // Directories are made at i = 0 and i = 2. The order puts sub-part 0 ahead of sub-part
            // 1 in each generation, so reordering the table would change when they are made.
            if (order[i].sub == 0) hvk_PartDirsMake(&to[i], gsp);
            if (!hvk_Failed(gsp)) hvk_PartCopyFiles(&from[i], &to[i], gsp);
        }
        delete[] from;
        delete[] to;
    }
    traceEnd(f);
}

// Returns the highest document number over main and supplement, or -1 on failure. docnum, when
// given, must have room for two counts: the main's and the supplement's. Both outputs may be null.
int32_t HVK_getIndexBasicInfo(const char* idxname, const char* idxdir, const char* letters,
                              const char* partName, HvkIndexInfo* cparmp, int32_t* docnum, HvkStatus* gsp) {
    HvkFrame f("HVK_getIndexBasicInfo start", "HVKgetIndexBasicInfo end", gsp);
    f.start(LOC);
    HvkFrame::argText(LOC, "idxname", idxname);
    HvkFrame::argText(LOC, "idxdir", idxdir);
    HvkFrame::argPtr(LOC, "cparmp", cparmp);
    HvkFrame::argPtr(LOC, "docnum", docnum);
    HvkFrame::argPtr(LOC, "gsp", gsp);
    f.started();
    f.clearStatus();
    // Cleared before any check, so that an early failure hands back zeros and not the caller's old
    // contents.
    if (cparmp != nullptr) memset(cparmp, 0, sizeof *cparmp);
    if (docnum != nullptr) docnum[0] = docnum[1] = 0;

    int32_t result = -1;
    auto* d = new HvkIndexDesc;
    auto* mainInfo = new HvkBasicInfo;
    auto* suppInfo = new HvkBasicInfo;
    // Every path after this point must leave through end(), and call it once: it frees the three
    // buffers, writes the closing trace and returns result as it stands at that moment.
    auto end = [&] {
        delete d;
        delete mainInfo;
        delete suppInfo;
        f.end(LOC);
        HvkFrame::argRecord(LOC, "*cparmp", cparmp, 80);
        if (docnum != nullptr) {
            HvkFrame::argI32(LOC, "docnum[0]", docnum[0]);
            HvkFrame::argI32(LOC, "docnum[1]", docnum[1]);
        }
        f.endStatus(LOC);
        return result;
    };

    // The same length limit as nameGiven, but an empty name passes this test.
    if (idxname == nullptr || idxdir == nullptr || strlen(idxname) >= 2048) {
        hvk_Fail(gsp, HVK_RC_INDEXNAME, 473);
        return end();
    }
    hvk_IndexDescSet(d, idxname, idxdir, 0, 0, letters, partName, gsp);
    if (hvk_Failed(gsp)) return end();
    // Access denied (3/2302) and a part that cannot be read end here too.
    const char a = partExists(d, mainInfo, gsp);
    if (hvk_Failed(gsp)) return end();
    if (a != 'E') {
        hvk_Fail(gsp, HVK_RC_NOINDEX, 477);
        return end();
    }
    // Compared before any other field of mainInfo is used, so an index with another version tag
    // leaves cparmp zeroed.
    if (memcmp(mainInfo->version, HVK_VERSION_TAG, 4) != 0) {
        hvk_Fail(gsp, HVK_RC_VERSION, 474);
        return end();
    }
    if (cparmp != nullptr) {
        hvk_IndexInfoFromBasic(mainInfo, cparmp);
        // Must follow hvk_IndexInfoFromBasic, so that the 3 is what remains in aux_len.
        if (mainInfo->headUnits == 0) cparmp->aux_len = 3;
        cparmp->block_threshold = mainInfo->blockThreshold;
        cparmp->block_rsv1 = mainInfo->blockLength;
        cparmp->block_rsv2 = mainInfo->blockParam2;
        cparmp->block_size = mainInfo->blockSize;
        cparmp->stopword = mainInfo->stopList;
        // The stored count is capped so that count and copied bytes agree: a specialNum of 20
        // gives 16 in both.
        uint8_t n = mainInfo->specialNum > 16 ? 16 : mainInfo->specialNum;
        cparmp->special_alpha_num = n;
        memcpy(cparmp->special_alpha_list, mainInfo->special, n);
    }
    // d is set anew for generation 1. mainInfo is a buffer of its own and keeps the main's values
    // for the comparison below.
    hvk_IndexDescSet(d, idxname, idxdir, 1, 0, letters, partName, gsp);
    if (hvk_Failed(gsp)) return end();
    // A status of its own, because an absent supplement is no failure of the call.
    HvkStatus s{};
    if (partExists(d, suppInfo, &s) == 'E' && !hvk_Failed(&s)) {
        // Example: a main maxDoc of 900 and a supplement maxDoc of 1200 return 1200.
        result = mainInfo->maxDoc > suppInfo->maxDoc ? mainInfo->maxDoc : suppInfo->maxDoc;
        if (docnum != nullptr) {
            docnum[0] = mainInfo->docCount;
            docnum[1] = suppInfo->docCount;
        }
    } else if (hvk_Failed(&s)) {
        // result is still -1 and docnum still zero here, although cparmp already holds the main's
        // values.
        hvk_StatusCopy(gsp, &s);
    } else {
        // The main alone decides, and docnum[1] keeps the zero set at the start.
        result = mainInfo->maxDoc;
        if (docnum != nullptr) docnum[0] = mainInfo->docCount;
    }
    return end();
}
