/* Index merge: the finish. */
#include "hvkmerge.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "hvkbinf.h"
#include "hvkcrun.h"
#include "hvkdel.h"
#include "hvkframe.h"
#include "hvkfset.h"
#include "hvkidesc.h"
#include "hvkkeyf.h"
#include "hvklmrg.h"
#include "hvkplrd.h"
#include "hvkprog.h"
#include "hvkpsbr.h"
#include "hvksect.h"
#include "hvkstatus.h"
#include "hvksys.h"
#include "hvkxidx.h"

#define LOC HVK_LOC("hvk_xcre")

namespace {

bool merging(const HvkWorkArea* wa) { return wa != nullptr && strcmp(wa->tag, HVK_MERGE_TAG) == 0; }

void show(HvkWorkArea* wa, const char* what) {
    hvk_ShowProgress(&wa->timing, wa->part_name ? wa->part_name : "", 5, 'T', wa->display);
    hvk_ShowProgress(&wa->timing, what, 5, 'N', wa->display);
}

/* One completed step of a commit, to be undone in reverse. */
struct Done {
    enum Kind { DIR, DEL, FILES } kind;
    HvkIndexDesc from, to;
};

/* Runs one move; a missing source changes nothing and is no step. */
bool move(Done::Kind kind, const HvkIndexDesc& from, const HvkIndexDesc& to, std::vector<Done>& done,
          HvkStatus* st) {
    HvkIndexDesc f = from, t = to;
    int32_t r = kind == Done::DIR   ? hvk_PartDirMove(&f, &t, st)
                : kind == Done::DEL ? hvk_DelListMove(&f, &t, st)
                                    : hvk_PartRenameFiles(&f, &t, st);
    if (hvk_Failed(st)) return false;
    if (r == 0) done.push_back({kind, from, to});
    return true;
}

void undo(std::vector<Done>& done) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        HvkStatus s{};
        HvkIndexDesc f = it->to, t = it->from;
        if (it->kind == Done::DIR)
            hvk_PartDirMove(&f, &t, &s);
        else if (it->kind == Done::DEL)
            hvk_DelListMove(&f, &t, &s);
        else
            hvk_PartRenameFiles(&f, &t, &s);
    }
    done.clear();
}

/* One kind's commit: the vocabulary index in place, the live parts set
 * aside, the new main part and its deletion list moved in. */
bool commitKind(HvkWorkArea* wa, std::vector<Done>& done, HvkStatus* st) {
    HvkIndexDesc* d = wa->desc;
    HvkIndexDesc m = hvk_IndexDescAside(&wa->desc[0], HVK_GEN_OLD_MAIN);
    HvkIndexDesc s = hvk_IndexDescAside(&wa->desc[1], HVK_GEN_OLD_SUPP);
    if (wa->finish_mark == 'N') {
        // The new part's keys are those of main: its vocabulary index stays.
        hvk_PartCopyFiles(&d[5], &d[7], st);
        if (hvk_Failed(st)) return false;
    } else if (wa->finish_mark == 'T') {
        if (!move(Done::FILES, d[6], d[7], done, st)) return false;
    }
    return move(Done::DIR, d[0], m, done, st) && move(Done::DIR, d[1], s, done, st) &&
           move(Done::DEL, d[0], m, done, st) && move(Done::DIR, d[2], d[0], done, st) &&
           move(Done::DEL, d[2], d[0], done, st);
}

void removeAside(HvkWorkArea* wa, HvkStatus* st) {
    HvkIndexDesc* const live[4] = {&wa->desc[0], &wa->desc[1], &wa->desc[5], &wa->desc[6]};
    hvk_PartLeftoversRemove(live, nullptr, st);
    // The block files lie beside the parts, not in them: the merged main
    // part is sequential, so those of the old one are nobody's now.
    if (!hvk_Failed(st) && (wa->desc[0].formatFlags & HVK_FMT_BLOCK)) hvk_IndexFilesDelete(&wa->desc[0], st);
}

void removeNew(HvkWorkArea* wa) {
    for (int n : {2, 3, 7, 8}) {
        HvkStatus s{};
        hvk_PartRemoveFiles(&wa->desc[n], &s);
    }
    HvkStatus s{};
    hvk_DelListsRemove(&wa->desc[2], &wa->desc[3], &s);
}

}  // namespace

void hvk_DoMergeIndexFinish(HvkWorkArea* cwp1, HvkWorkArea* cwp2, int32_t started1, int32_t started2,
                            char proc, HvkStatus* gsp) {
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, LOC, "HVK_mergeIndexFinish start", "", 0);
        HvkFrame::argPtr(LOC, "cwp1", cwp1);
        HvkFrame::argPtr(LOC, "cwp2", cwp2);
        HvkFrame::argU8(LOC, "proc", static_cast<uint8_t>(proc));
        hvk_TraceFlush();
    }
    memset(gsp, 0, sizeof *gsp);
    HvkWorkArea* areas[2] = {started1 ? cwp1 : nullptr, started2 ? cwp2 : nullptr};

    bool ok = (merging(cwp1) || merging(cwp2)) && (!areas[0] || merging(areas[0])) &&
              (!areas[1] || merging(areas[1]));
    if (!ok) {
        hvk_Fail(gsp, HVK_RC_HANDLE, 29);
        for (HvkWorkArea*& a : areas)
            if (!merging(a)) a = nullptr;  // an area of another kind is not ours to free
    } else if (proc != 'C' && proc != 'G') {
        hvk_Fail(gsp, HVK_RC_PARAM, 30);
        for (HvkWorkArea* a : areas)
            if (a) removeNew(a);
    } else {
        bool commit = proc == 'G';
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
            std::vector<Done> done;
            for (HvkWorkArea* a : areas) {
                if (a == nullptr || a->merge_inputs <= 0) continue;
                if (!commitKind(a, done, gsp)) {
                    undo(done);
                    break;
                }
            }
            if (!hvk_Failed(gsp)) {
                for (HvkWorkArea* a : areas)
                    if (a && a->merge_inputs > 0 && !hvk_Failed(gsp)) removeAside(a, gsp);
            }
            if (!hvk_Failed(gsp) && proc == 'C') {
                // The live block files were written directly: the merge can
                // only be completed, never undone.
                hvk_Fail(gsp, HVK_RC_PARAM, 2023);
                for (HvkWorkArea* a : areas)
                    if (a) show(a, "Cancel denied");
            }
        }
    }
    // The release drops the deletion lists unwritten.
    for (HvkWorkArea* a : areas) {
        if (a == nullptr) continue;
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

/* ---- Merging one index kind -------------------------------------------- */

namespace {

/* One input part: its keys (head and continuations) in file order. */
struct Input {
    HvkIndexDesc* desc = nullptr;
    HvkBasicInfo info{};
    std::vector<std::vector<HvkKeyRec>> keys;
    const uint32_t* deleted = nullptr;
    uint32_t deletedCount = 0;
    bool isDeleted(int32_t doc) const {
        return deletedCount > 0 && std::binary_search(deleted, deleted + deletedCount, (uint32_t)doc);
    }
};

int region(const HvkKeyRec& k) { return k.kind == 'D' ? 0 : k.kind == 'F' ? 1 : 2; }

int keyOrder(const std::vector<HvkKeyRec>& a, const std::vector<HvkKeyRec>& b) {
    int ra = region(a[0]), rb = region(b[0]);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra < 2) return memcmp(a[0].head, b[0].head, 6);
    return hvk_KeyCompare(a.data(), b.data());
}

void readKeys(Input& in, HvkStatus* st) {
    std::vector<HvkKeyRec> buf(255);
    int32_t rec = 0;
    const int32_t total = in.info.fixedKeys + in.info.varKeys;
    for (int32_t n = 0; n < total && !hvk_Failed(st); ++n) {
        hvk_KeyRead(in.desc, buf.data(), rec, st);
        if (hvk_Failed(st)) return;
        int32_t r = hvk_KeyRecordCount(&buf[0]);
        in.keys.emplace_back(buf.begin(), buf.begin() + r);
        rec += r;
    }
}

/* Writer of the new part: postings through the encoder, keys in order. */
struct Output {
    HvkIndexDesc* d;
    HvkBasicInfo b{};
    HvkPostEncoder enc{};
    std::vector<uint8_t> block = std::vector<uint8_t>(HVK_DOC_BLOCK);
    int32_t fill = 0;
    int32_t maxDoc = -1;

    /* The postings of one key from each contributing input, main first:
     * documents of the supplementary part lie above those of main. */
    int32_t postings(HvkKeyRec& out, const std::vector<std::pair<Input*, const HvkKeyRec*>>& from,
                     HvkStatus* st) {
        int64_t start = d->storePos;
        int32_t prev = -1, count = 0;
        for (const auto& [in, key] : from) {
            if (key->length <= 0 || key->form == HVK_FORM_NO_POSTINGS) continue;
            HvkListReader r;
            memset(&r, 0, sizeof r);
            hvk_ListReaderInit(&r, key, 0);
            for (;;) {
                hvk_ListReaderNextDoc(in->desc, &r, r.doc < 0 ? 0 : r.doc + 1, st);
                if (hvk_Failed(st) || r.docEnd == 'Y') break;
                const int32_t doc = r.doc;
                if (doc <= prev) {
                    hvk_Fail(st, HVK_RC_DOCNO_ORDER, 2235);  // parts whose documents overlap
                    break;
                }
                bool keep = !in->isDeleted(doc);
                if (keep) hvk_EncoderReset(&enc);
                // Every position, 0 included: the document end of an item
                // document without items lies there.
                for (;;) {
                    hvk_ListReaderNextPos(in->desc, &r, 0, st);
                    if (hvk_Failed(st) || r.posEnd == 'Y') break;
                    if (keep) hvk_EncodePosition(&enc, r.pos, st);
                }
                if (hvk_Failed(st)) break;
                if (!keep) continue;
                hvk_DocEntryEmit(d, &enc, (uint32_t)(doc - prev), block.data(), &fill, st);
                if (hvk_Failed(st)) break;
                prev = doc;
                ++count;
            }
            HvkStatus s{};
            hvk_ListReaderClose(&r, &s);
            hvk_StatusKeepFirst(st, &s);
            if (hvk_Failed(st)) return 0;
        }
        hvk_KeySetOffset(out, start);
        out.form = 0;
        out.length = (int32_t)(d->storePos - start);
        out.lastDoc = count > 0 ? prev : -1;
        out.docCount = count;
        if (count == 0) {
            hvk_KeySetOffset(out, 0);
            out.length = 0;
        }
        if (prev > maxDoc) maxDoc = prev;
        return count;
    }
};

/* The new main part keeps main's key format and create parameters (key
 * characters, cell size, head units, block settings, special characters),
 * which later runs on the index check and rely on; its counts, document
 * numbers and special keys are the merge's own, and it is written in the
 * plain format. */
void mergedInfoShape(const HvkBasicInfo& src, HvkBasicInfo* b) {
    *b = src;
    memset(b->rsv1, 0, sizeof b->rsv1);
    memset(b->rsv2, 0, sizeof b->rsv2);
    b->maxPostDoc = b->maxDoc = -1;
    b->groupFill = b->groupSize = 0;
    b->fixedKeys = b->fixedRecords = b->varKeys = b->varRecords = 0;
    b->blockEntries = b->postingMB = b->docCount = b->classKeys = b->charKeys = b->table24 = 0;
    b->writeTime = 0;
    b->keyUnit = 2;
    b->formatFlags = 0;
}

/* Merges the inputs into the target part, dropping deleted documents.
 * sameAs receives 0 when the merged variable keys are those of input 0, 1
 * when those of input 1, else -1; only for an input with a vocabulary
 * index. */
void partsMerge(HvkWorkArea* wa, Input* in, int nIn, HvkIndexDesc* target, int* sameAs, HvkStatus* st) {
    for (int i = 0; i < nIn && !hvk_Failed(st); ++i) {
        // The main part may be of the block format: its lists are read
        // through the store its basic information names.
        in[i].desc->formatFlags |= HVK_FMT_TAKE_INFO;
        hvk_IndexOpenFiles(in[i].desc, "rb", st);
        if (!hvk_Failed(st)) readKeys(in[i], st);
    }
    Output out;
    out.d = target;
    if (!hvk_Failed(st)) {
        hvk_PartDirsMake(target, st);
        hvk_IndexOpenFiles(target, "wb+", st);
    }
    if (!hvk_Failed(st)) hvk_EncoderInit(&out.enc, st);
    if (!hvk_Failed(st)) {
        HvkBasicInfo& b = out.b;
        mergedInfoShape(in[0].info, &b);
        for (HvkKeyRec& k : b.specialKeys) {
            memset(&k, 0, sizeof k);
            k.kind = 'D';
            k.lastDoc = -1;
        }
        hvk_BasicInfoWrite(target, &b, st);
    }
    // Special keys.
    for (int t = 0; t < HVK_SPECIAL_KEYS && !hvk_Failed(st); ++t) {
        std::vector<std::pair<Input*, const HvkKeyRec*>> from;
        for (int i = 0; i < nIn; ++i) from.push_back({&in[i], &in[i].info.specialKeys[t]});
        HvkKeyRec k = in[0].info.specialKeys[t];
        int32_t docs = out.postings(k, from, st);
        if (t == HVK_SPECIAL_ALL_DOCS) out.b.docCount = docs;
        hvk_KeyWrite(target, &out.b, &k, (uint8_t)t, st);
    }
    // Keys: a two-way merge in key order.
    size_t pos[2] = {0, 0};
    bool varFrom[2] = {true, true};  // every merged variable key is one of input i's, and all of them
    size_t varSeen[2] = {0, 0};
    while (!hvk_Failed(st)) {
        const std::vector<HvkKeyRec>* next = nullptr;
        for (int i = 0; i < nIn; ++i)
            if (pos[i] < in[i].keys.size() && (next == nullptr || keyOrder(in[i].keys[pos[i]], *next) < 0))
                next = &in[i].keys[pos[i]];
        if (next == nullptr) break;
        std::vector<HvkKeyRec> key = *next;
        std::vector<std::pair<Input*, const HvkKeyRec*>> from;
        bool had[2] = {false, false}, stop = true;
        for (int i = 0; i < nIn; ++i) {
            if (pos[i] < in[i].keys.size() && keyOrder(in[i].keys[pos[i]], key) == 0) {
                from.push_back({&in[i], &in[i].keys[pos[i]][0]});
                if (in[i].keys[pos[i]][0].form != HVK_FORM_NO_POSTINGS) stop = false;
                had[i] = true;
                ++pos[i];
            }
        }
        HvkKeyRec& head = key[0];
        bool write;
        if (stop) {  // a stop word stays a key without postings
            hvk_KeySetOffset(head, 0xFFFFFFFF);
            head.length = 0;
            head.lastDoc = -1;
            head.docCount = 0;
            write = true;
        } else {
            write = out.postings(head, from, st) > 0;
        }
        if (hvk_Failed(st)) break;
        if (region(head) == 2) {
            for (int i = 0; i < 2; ++i) {
                if (had[i] && write) ++varSeen[i];
                if (write && !had[i]) varFrom[i] = false;
            }
            if (!write) varFrom[0] = varFrom[1] = false;
            // No key counts as passing the class test, as in creation: the
            // vocabulary index holds every variable key, numeric item keys
            // included, and the open looks for it whenever there are any.
        }
        if (write) hvk_KeyWrite(target, &out.b, key.data(), ')', st);
    }
    if (!hvk_Failed(st)) {
        hvk_DocBlockFlush(target, out.block.data(), &out.fill, st);
        out.b.maxPostDoc = out.maxDoc;
        if (!hvk_Failed(st)) hvk_BasicInfoWrite(target, &out.b, st);
    }
    hvk_EncoderFree(&out.enc);
    HvkStatus s{};
    hvk_IndexCloseFiles(target, &s);
    for (int i = 0; i < nIn; ++i) hvk_IndexCloseFiles(in[i].desc, &s);
    hvk_StatusKeepFirst(st, &s);
    if (!hvk_Failed(st)) hvk_KeyBlockIndexBuild(target, st);
    *sameAs = -1;
    // Only an input with a vocabulary index can hand it on: a part merged
    // by an earlier engine may count all its keys as passing the class test
    // and have none.
    for (int i = 0; i < nIn; ++i)
        if (varFrom[i] && varSeen[i] == (size_t)in[i].info.varKeys &&
            in[i].info.varKeys > in[i].info.classKeys)
            *sameAs = i;
}

}  // namespace

void hvk_DoMergeIndex(HvkWorkArea** cwpp, const char* idxname, const char* outdir, const char* letters,
                      const char* partName, const char* wrkdir, const HvkSysParm* sysp,
                      HvkCellSetMarkFn setMark, HvkCellTestMarkFn testMark, int32_t cStatus,
                      HvkWorkArea* reuse, HvkStatus* gsp) {
    (void)reuse;
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, LOC, "HVK_mergeIndex start", "", 0);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "outdir", outdir);
        HvkFrame::argText(LOC, "wrkdir", wrkdir);
        HvkFrame::argI32(LOC, "cStatus", cStatus);
        hvk_TraceFlush();
    }
    memset(gsp, 0, sizeof *gsp);
    *cwpp = nullptr;
    HvkWorkArea* wa = hvk_WorkAreaNew(HVK_MERGE_TAG);
    if (wa == nullptr) return (void)hvk_Fail(gsp, HVK_RC_MEMORY, 24);
    if (cStatus != 1) {
        hvk_WorkAreaFree(wa);
        return (void)hvk_Fail(gsp, HVK_RC_PARAM, 2102);
    }
    *cwpp = wa;
    wa->cparm.set_mark = setMark;
    wa->cparm.test_mark = testMark;
    wa->part_name = partName;
    auto failEnd = [&] {
        HvkStatus s{};
        hvk_ReleaseAll(wa, &s);
        *cwpp = nullptr;
    };
    if (idxname == nullptr || outdir == nullptr || strlen(idxname) + strlen(outdir) > 2046) {
        hvk_Fail(gsp, HVK_RC_INDEXNAME, 25);
        return failEnd();
    }
    if (wrkdir == nullptr || strlen(wrkdir) > 2047) {
        hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 27);
        return failEnd();
    }
    HvkSysSettings set{};
    int32_t group = 0;
    hvk_SysFileRead('B', sysp, &set, 0, &group);
    wa->display = static_cast<char>(set.display);
    // The merge writes only the '#' generation, never the live block files,
    // so it stays cancellable whatever the switch says.
    wa->line6 = 'N';
    show(wa, " Start...");
    snprintf(wa->workdir, sizeof wa->workdir, "%s", wrkdir);
    hvk_WorkPartDescsSet(wa, idxname, outdir, letters, partName, gsp);
    if (hvk_Failed(gsp)) return failEnd();
    hvk_WorkLeftoversRemove(wa, gsp);
    if (hvk_Failed(gsp)) return failEnd();
    for (int i : {0, 1}) {
        wa->desc[i].delList = hvk_DelListOpen(&wa->desc[i], 0, gsp);
        if (hvk_Failed(gsp)) return failEnd();
    }
    Input in[2];
    HvkIndexDesc probe = wa->desc[0];
    probe.formatFlags |= HVK_FMT_TAKE_INFO;
    char e = hvk_IndexCheckExists(&probe, &in[0].info, gsp);
    // A part that cannot be accessed is a failure (3/2302), never an absent part.
    if (hvk_Failed(gsp)) return failEnd();
    if (e != 'E') {
        wa->merge_inputs = 0;
        failEnd();
        hvk_StatusSet(gsp, HVK_RC_NOINDEX, 0, nullptr, nullptr, 0);
        return;
    }
    probe = wa->desc[1];
    probe.formatFlags |= HVK_FMT_TAKE_INFO;
    char es = hvk_IndexCheckExists(&probe, &in[1].info, gsp);
    if (hvk_Failed(gsp)) return failEnd();
    int nIn = es == 'E' ? 2 : 1;
    if (nIn == 1 && hvk_DelListGetCount(wa->desc[0].delList) == 0) {
        wa->merge_inputs = 0;
        return;
    }
    wa->merge_inputs = nIn;
    for (int i = 0; i < nIn; ++i) {
        in[i].desc = &wa->desc[i];
        in[i].deleted = hvk_DelListGetDocs(wa->desc[i].delList);
        in[i].deletedCount = hvk_DelListGetCount(wa->desc[i].delList);
        in[i].info.keyUnit = 2;
    }
    // The rebuilt vocabulary folds its words as the part's creation did.
    wa->cparm.cell_mark = hvk_XIndexFolderFor(&in[0].info);
    wa->key_chars = in[0].info.keyChars;
    wa->cell_size = in[0].info.cellSize;
    wa->head_units = in[0].info.headUnits == 0 ? 3 : in[0].info.headUnits;
    wa->fixed_len = static_cast<int16_t>(wa->key_chars * wa->cell_size);
    memcpy(wa->format, in[0].info.format, 4);
    wa->target = &wa->desc[2];
    int sameAs = -1;
    partsMerge(wa, in, nIn, wa->target, &sameAs, gsp);
    if (hvk_Failed(gsp)) return failEnd();

    HvkBasicInfo fresh;
    hvk_PartInfoRead(wa->target, &fresh, gsp);
    if (hvk_Failed(gsp)) return failEnd();
    wa->binfo = fresh;
    if (fresh.varKeys == fresh.classKeys) {
        wa->finish_mark = 'D';
    } else if (sameAs == 0) {
        wa->finish_mark = 'N';  // main's vocabulary index serves unchanged
    } else if (sameAs == 1) {
        wa->finish_mark = 'T';
    } else {
        wa->finish_mark = 'R';
        hvk_CreateBuffersAlloc(wa, 0x300000, 0, gsp);
        if (!hvk_Failed(gsp)) hvk_MergeLevelsAlloc(wa, gsp);
        if (!hvk_Failed(gsp)) {
            // The vocabulary build runs on the pattern buffer and merge tree
            // of a creation run; the area is one for that time.
            strcpy(wa->tag, HVK_CREATE_TAG);
            hvk_XIndexCreate(wa->target, wa, &wa->desc[7], gsp);
            strcpy(wa->tag, HVK_MERGE_TAG);
        }
        if (hvk_Failed(gsp)) return failEnd();
    }
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, LOC, "HVK_mergeIndex end", cwpp, sizeof *cwpp);
        hvk_TraceFlush();
    }
}
