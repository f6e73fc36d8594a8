/* The exported entry points of index creation and index deletion. */
#include "hvkccall.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include "hvkbtrc.h"
#include "hvkbuf.h"
#include "hvkcommit.h"
#include "hvkcp.h"
#include "hvkcrun.h"
#include "hvkdocin.h"
#include "hvkframe.h"
#include "hvkfset.h"
#include "hvkgen.h"
#include "hvklmrg.h"
#include "hvkpath.h"
#include "hvksnap.h"
#include "hvkstatus.h"
#include "hvkstop.h"
#include "hvktemp.h"
#include "hvktok.h"
#include "hvkwnorm.h"

namespace {

#define LOC HVK_LOC("hvkccall")

bool allZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Null for a null pointer or a record without the creation tag; the entry points answer that with
// HVK_RC_HANDLE and leave the record alone.
HvkCreateHandle* handleOf(void* h) {
    auto* c = static_cast<HvkCreateHandle*>(h);
    if (c == nullptr || strncmp(c->tag, HVK_CREATE_TAG, sizeof c->tag) != 0) return nullptr;
    return c;
}

HvkWorkArea* work(void* p) { return static_cast<HvkWorkArea*>(p); }

bool exists(const char* path) { return access(path, F_OK) == 0; }

/* Removes the engine files of both kinds of index name in dir: main and
 * supplementary, documents and vocabulary. 20 when no part is there. */
int32_t deleteKind(const char* name, const char* dir, int kind, HvkStatus* status) {
    HvkIndexDesc d[4];
    for (int i = 0; i < 4; ++i) {
        memset(&d[i], 0, sizeof d[i]);
        // The index i codes two choices: its low bit picks main or supplementary, its high bit the
        // first or second subpart. So d[0] and d[1] are one pair, d[2] and d[3] the other.
        hvk_IndexDescSet(&d[i], name, dir, static_cast<uint8_t>(i % 2), static_cast<uint8_t>(i / 2),
                         hvk_KindLetters[kind], hvk_PartNames[kind], status);
        if (status->retcode) return status->retcode;
    }
    // The main file tells the storage form: a block-format part has block
    // files where others have a second file.
    d[0].formatFlags |= HVK_FMT_TAKE_INFO;
    char e = hvk_IndexCheckExists(&d[0], nullptr, status);
    if (status->retcode) return status->retcode;
    // Existence is judged by d[0] alone; the other three descriptors are not probed.
    if (e != 'E') {
        hvk_Fail(status, HVK_RC_NOINDEX, 476);
        return HVK_RC_NOINDEX;
    }
    // The pair with d[0] goes last. If deleting the first pair fails, the main file that the
    // existence check looks for is still there, so the deletion can be called again.
    hvk_IndexDeleteFiles(&d[2], &d[3], status);
    if (status->retcode == 0) hvk_IndexDeleteFiles(&d[0], &d[1], status);
    return status->retcode;
}

// Looks at the main file of the first subpart only. A descriptor that cannot be built also answers
// false, so a caller that must tell this from an absent kind has to look at status.
bool kindExists(const char* name, const char* dir, int kind, HvkStatus* status) {
    HvkIndexDesc d;
    memset(&d, 0, sizeof d);
    hvk_IndexDescSet(&d, name, dir, 0, 0, hvk_KindLetters[kind], hvk_PartNames[kind], status);
    if (status->retcode) return false;
    d.formatFlags |= HVK_FMT_TAKE_INFO;
    return hvk_IndexCheckExists(&d, nullptr, status) == 'E';
}

bool deleteWholeIndex(const char* name, const char* dir, uint8_t function, HvkStatus* status);

/* Loads the caller's stop-word file into list 0 of the full-text run. */
void loadStopWords(HvkWorkArea* wa, const HvkCreateParm* p, HvkStatus* status) {
    if (p->stop_word_list_num == 0) return;
    if (p->paStopWordList == nullptr || p->paStopWordList[0].pszStopWordList == nullptr)
        return (void)hvk_Fail(status, HVK_RC_PARAM, 2548);
    const char* fname = p->paStopWordList[0].pszStopWordList;
    hvk_StopListsAlloc(wa, 1, status);
    if (status->retcode) return;
    FILE* f = fopen(fname, "rb");
    if (f == nullptr) return (void)hvk_FailFiles(status, HVK_RC_OPEN, 2549, fname, nullptr);
    HvkCpDesc d{};
    hvk_CpDescDefaults(&d);
    // The file is read with the run's own code page, special characters and word rule, not with
    // settings of its own.
    d.cp_number = d.codepage = wa->cparm.codepage;
    HvkSpecialAlpha sab;
    const HvkSpecialAlpha* sa = hvk_SpecialAlphaOf(&wa->cparm, &sab);
    HvkWordCellScanner scan = hvk_WordCellScanners[wa->cparm.word_rule ? 1 : 0];
    char line[256];
    int32_t lineno = 0;
    HvkCellBuf cells{};
    while (status->retcode == 0 && fgets(line, sizeof line, f) != nullptr) {
        ++lineno;
        char* cur = nullptr;
        char* tok = hvk_StrTok(line, " \n\r", &cur);
        // Blank lines are skipped but counted, so the line number reported in errvalue matches the
        // file: a bad word after one good line and one blank line is reported as 3.
        if (tok == nullptr || *tok == '\0') continue;
        hvk_DocToCells(&d, reinterpret_cast<const uint8_t*>(tok), static_cast<int32_t>(strlen(tok)), sa,
                       wa->cparm.word_rule, nullptr, &cells, status);
        if (status->retcode) break;
        uint8_t *a = nullptr, *z = nullptr, *next = nullptr;
        int cs = wa->cell_size;
        int w = cells.len > 0 ? scan(cells.cells, cells.cells + cells.len, cs, &a, &z, &next) : 0;
        // The scanner has to find one word that covers the token from its first cell to its last.
        // A token that yields no cells, begins with something outside a word or holds more than
        // one word is refused.
        if (!w || a != cells.cells || z != cells.cells + cells.len) {
            hvk_FailFiles(status, HVK_RC_STOPWORD_FILE, 2550, fname, nullptr);
            status->errvalue = lineno;
            break;
        }
        // Folding comes after the scan and before the add, so the list holds the folded form of
        // the word.
        hvk_FoldCells(wa, cells.cells, cells.len);
        hvk_StopWordAdd(wa, 0, cells.cells, static_cast<uint32_t>(cells.len), status);
        if (status->retcode) {
            hvk_StatusName(status->errfname1, fname);
            status->errvalue = lineno;
            break;
        }
        // One word per line: a second token is an error, found after the first word has already
        // been added to the list.
        char* more = hvk_StrTok(nullptr, " \n\r", &cur);
        if (more != nullptr && *more != '\0') {
            hvk_FailFiles(status, HVK_RC_STOPWORD_FILE, 2551, fname, nullptr);
            status->errvalue = lineno;
            break;
        }
    }
    // Errors inside the loop use break, not return, so that the cell buffer and the file are
    // released on those paths too. The list is sorted once, after the last word, and not at all
    // after an error.
    hvk_CellBufFree(&cells);
    fclose(f);
    if (status->retcode == 0) hvk_StopListsSort(wa, wa->cell_size, status);
}

/* Ends every open part of the handle with proc, into scratch records. */
void endParts(HvkCreateHandle* h, uint8_t proc) {
    // The loop goes over the addresses of the two slots so that each can be set to null once its
    // part has ended; a slot that is already null is skipped. Errors go into a local record, which
    // keeps the error that led to the cancel.
    for (void** w : {&h->full_work, &h->item_work}) {
        if (*w == nullptr) continue;
        HvkStatus st{};
        HVK_createIndexTerm(work(*w), proc, &st);
        *w = nullptr;
    }
}

/* The cancel path: nothing of the run remains; the handle is freed. */
void cancelRun(HvkCreateHandle* h) {
    // The parts end before their directory is dropped, as they still work in it. Operations other
    // than 'N' and 'A' work under the index's own name and have no temporary index to drop. The
    // caller's pointer is dead afterwards.
    endParts(h, 'C');
    if ((h->operation == 'N' || h->operation == 'A') && h->temp_name[0]) {
        HvkStatus st{};
        hvk_RunTempDrop(h->out_dir, h->index_name, h->temp_name, &st);
    }
    memset(h->tag, 0, sizeof h->tag);
    free(h);
}

void stopFilePath(HvkWorkArea* wa, char* path) {
    hvk_MakeIndexPath(path, HVK_IDX_PATH, &wa->desc[0], HVK_K_STOP);
}

/* Copies the part of kind that this run did not build from the live index
 * into the new one, so that the commit keeps it. */
void carryOtherKind(const char* outdir, const char* from, const char* to, int kind, HvkStatus* status) {
    // Up to four part directories make up one kind, numbered as in deleteKind. Those that the live
    // index lacks are skipped; an error ends the loop through its condition.
    for (int i = 0; i < 4 && status->retcode == 0; ++i) {
        HvkIndexDesc s, t;
        memset(&s, 0, sizeof s);
        memset(&t, 0, sizeof t);
        uint8_t supp = static_cast<uint8_t>(i % 2), sub = static_cast<uint8_t>(i / 2);
        hvk_IndexDescSet(&s, from, outdir, supp, sub, hvk_KindLetters[kind], hvk_PartNames[kind], status);
        hvk_IndexDescSet(&t, to, outdir, supp, sub, hvk_KindLetters[kind], hvk_PartNames[kind], status);
        if (status->retcode) return;
        char e = hvk_IndexCheckExists(&s, nullptr, status);
        if (status->retcode || e != 'E') continue;
        // The directories are made only once the source is known to exist, so an absent part
        // leaves no empty directory in the new index.
        hvk_PartDirsMake(&t, status);
        if (status->retcode == 0) hvk_PartCopyFiles(&s, &t, status);
    }
}

}  // namespace

namespace {

// True means that the index has left its live name, even when removing the renamed tree failed;
// that error is then in status. False means that the live name was not taken away and the caller
// still has to delete by kind; the reason is not reported.
bool deleteWholeIndex(const char* name, const char* dir, uint8_t function, HvkStatus* status) {
    char live[HVK_IDX_PATH], temp[HVK_IDX_TEXT] = "", tempPath[HVK_IDX_PATH];
    hvk_PathJoin(live, sizeof live, dir, name);
    // A temporary name with its run marker: the next writer removes a tree
    // that a crash left half removed.
    HvkStatus st{};
    hvk_RunTempMake(dir, name, nullptr, temp, &st);
    if (st.retcode != 0) return false;
    hvk_PathJoin(tempPath, sizeof tempPath, dir, temp);
    // The temporary path is cleared first because the rename needs that name for itself.
    if (hvk_RemoveDir(tempPath) != 0 || hvk_RenameFile(live, tempPath) != 0) {
        // Removed kind by kind instead.
        hvk_RemoveDir(tempPath);
        hvk_RunMarkerRemove(dir, name);
        return false;
    }
    // After the rename the kinds can be found only under the temporary name, and this has to
    // happen before the tree is dropped. Bit 1 of function stands for kind 0, bit 2 for kind 1.
    for (int k = 0; k < 2; ++k) {
        HvkStatus s2{};
        if ((function & (1 << k)) && kindExists(temp, dir, k, &s2))
            status->processed_index |= hvk_ProcessedBits[k];
    }
    if (hvk_SyncPath(dir) != 0) hvk_StatusFile(status, HVK_RC_WRITE, 3217, dir, errno);
    // When syncing the directory has failed, the removal still runs but reports into st, so the
    // first error stays in status.
    hvk_RunTempDrop(dir, name, temp, status->retcode == 0 ? status : &st);
    return true;
}

}  // namespace

// Checks the caller's parameters and derives from them the settings both kinds of index start
// with. A null p means the defaults in def. Each refusal has its own error code, and info stays
// zeroed then, since it is filled only after the last check.
void hvk_IndexInfoBuild(HvkCreateParm* p, HvkIndexInfo* info, HvkStatus* status) {
    memset(info, 0, sizeof *info);
    HvkCreateParm def{};
    def.index_type = 2;
    def.aux_length = 3;
    def.codepage = 1;
    def.index_purpose = 1;
    def.block_threshold = -1;
    def.block_size = -1;
    HvkCreateParm* c = p ? p : &def;
    if (c->index_purpose < 1 || c->index_purpose > 3) return (void)hvk_Fail(status, HVK_RC_PARAM, 2514);
    // Out-of-range lengths are replaced, not refused: an index_type of 0 or 4 becomes 2, an
    // aux_length of 0 or 4 becomes 3.
    uint8_t n = c->index_type >= 1 && c->index_type <= 3 ? c->index_type : 2;
    uint8_t aux = c->aux_length >= 1 && c->aux_length <= 3 ? c->aux_length : 3;
    if (c->codepage < 1 || c->codepage > 37) return (void)hvk_Fail(status, HVK_RC_CODEPAGE, 2505);
    // Only the two lowest bits may be set: 3 passes, 4 is refused.
    if (c->disable & ~3) return (void)hvk_Fail(status, HVK_RC_PARAM, 2506);
    if (c->word_rule > 1) return (void)hvk_Fail(status, HVK_RC_PARAM, 2507);
    // This changes the caller's own record: 255 counts as no list, and loadStopWords later reads
    // the same field and must find 0 there.
    if (c->stop_word_list_num == 255) c->stop_word_list_num = 0;
    if (c->stop_word_list_num > 1) return (void)hvk_Fail(status, HVK_RC_PARAM, 2728);
    if (c->special_alpha_num > 16) return (void)hvk_Fail(status, HVK_RC_PARAM, 2508);
    // What passes is printable ASCII other than blank, digits and letters. For example '_' (0x5F)
    // and '#' (0x23) pass, while 0x20 stops at the first test and 0x80 at the last.
    for (int i = 0; i < c->special_alpha_num; ++i) {
        uint8_t ch = c->special_alpha_list[i];
        if (ch < 0x21) return (void)hvk_Fail(status, HVK_RC_PARAM, 2509);
        if (ch >= '0' && ch <= '9') return (void)hvk_Fail(status, HVK_RC_PARAM, 2510);
        if (ch >= 'A' && ch <= 'Z') return (void)hvk_Fail(status, HVK_RC_PARAM, 2511);
        if (ch >= 'a' && ch <= 'z') return (void)hvk_Fail(status, HVK_RC_PARAM, 2512);
        if (ch >= 0x7F) return (void)hvk_Fail(status, HVK_RC_PARAM, 2513);
    }
    info->ngram_len = n;
    info->aux_len = aux;
    info->cell_size = c->codepage == 34 || c->codepage == 37 ? 3 : 2;
    info->unit_size = 2;
    info->format[0] = 17;
    info->format[1] = 18;
    info->format[2] = 8;
    info->format[3] = 0;
    info->codepage = c->codepage;
    info->purpose = c->index_purpose;
    info->disable = c->disable;
    info->word_rule = c->word_rule;
    info->cell_mark = (c->disable & 1) ? nullptr : hvk_MarkRoutineFor(c->codepage);
    info->set_mark = hvk_CellSetMark;
    info->test_mark = hvk_CellTestMark;
    info->block_threshold = c->block_threshold;
    info->block_rsv1 = -1;
    info->block_rsv2 = -1;
    info->block_size = c->block_size;
    info->stopword = c->stop_word_list_num == 1 ? 1 : 0;
    info->special_alpha_num = c->special_alpha_num;
    // The whole array is copied whatever the count; special_alpha_num tells how many of its
    // entries were checked and are meant.
    memcpy(info->special_alpha_list, c->special_alpha_list, 16);
}

// Starts a run and gives out its handle. After the argument checks it settles an interrupted
// commit, picks the name to build under, starts the full-text part, the item part or both, and
// loads the stop words. *cwpp receives the handle as the last step, so a failed start leaves no
// handle to end.
HVK_CAPI void HVKcreateIndexInit(void** cwpp, const char* idxname, const char* outdir, const char* wrkdir,
                                 uint8_t operation, uint8_t batchonline, HvkCreateParm* hcparmp,
                                 const HvkSysParm* sysp, int32_t* currmaxdoc, HvkStatus* gsp) {
    // Without a status record no outcome can be told: nothing is touched.
    if (gsp == nullptr) return;
    hvk_ExportGuard(gsp, [&] {
        HvkFrame fr("HVKcreateIndexInit start", "HVKcreateIndexInit end", gsp);
        fr.start(LOC);
        fr.argText(LOC, "idxname", idxname);
        fr.argText(LOC, "outdir", outdir);
        fr.argText(LOC, "wrkdir", wrkdir);
        fr.argU8(LOC, "operation", operation);
        fr.argU8(LOC, "batchonline", batchonline);
        fr.argRecord(LOC, "*hcparmp", hcparmp, sizeof(HvkCreateParm));
        fr.argRecord(LOC, "*sysp", sysp, sizeof(HvkSysParm));
        fr.started();
        if (fr.btrc() == 'Y')
            hvk_BtrcCreateIndexInit(cwpp, idxname, outdir, wrkdir, operation, batchonline, hcparmp, sysp,
                                    currmaxdoc, gsp);
        fr.clearStatus();
        // The closing trace for exits of this body. It tests cwpp and currmaxdoc because the exit
        // for null arguments comes through here as well.
        auto done = [&]() {
            if (fr.btrc() == 'Y') hvk_BtrcStatus(cwpp ? *cwpp : nullptr, currmaxdoc ? *currmaxdoc : 0, gsp);
            fr.end(LOC);
            fr.endStatus(LOC);
        };
        if (cwpp == nullptr || idxname == nullptr || outdir == nullptr || wrkdir == nullptr ||
            currmaxdoc == nullptr) {
            hvk_Fail(gsp, HVK_RC_PARAM, 2501);
            return done();
        }
        *cwpp = nullptr;
        // The limit is on the sum: a name of 7 bytes with a directory of 2040 is refused, with one
        // of 2039 it passes. An empty name gets the same error.
        if (strlen(idxname) + strlen(outdir) >= 2047 || idxname[0] == '\0') {
            hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 2502);
            return done();
        }
        if (strlen(wrkdir) >= 2048) {
            hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 2503);
            return done();
        }
        if (hcparmp && (!allZero(hcparmp->rsv, sizeof hcparmp->rsv)))
            return (void)hvk_Fail(gsp, HVK_RC_RSV_FIELD, 1704);
        if (sysp && !allZero(sysp->rsv, sizeof sysp->rsv)) return (void)hvk_Fail(gsp, HVK_RC_RSV_FIELD, 1707);
        HvkIndexInfo info;
        hvk_IndexInfoBuild(hcparmp, &info, gsp);
        if (gsp->retcode) return done();
        if (hvk_IndexNameCheck(idxname) != 0) {
            hvk_Fail(gsp, HVK_RC_INDEXNAME, 1402);
            return done();
        }
        // A commit that a crash interrupted is finished or undone first.
        hvk_IndexCommitRecover(outdir, idxname, gsp);
        if (gsp->retcode) return done();
        // The zeroed handle matters to cancelRun, which takes null work pointers and an empty
        // temp_name as nothing to undo.
        auto* h = static_cast<HvkCreateHandle*>(calloc(1, sizeof(HvkCreateHandle)));
        if (h == nullptr) {
            hvk_Fail(gsp, HVK_RC_MEMORY, 2515);
            return done();
        }
        memcpy(h->tag, HVK_CREATE_TAG, sizeof HVK_CREATE_TAG);
        h->operation = operation;
        snprintf(h->index_name, sizeof h->index_name, "%s", idxname);
        snprintf(h->out_dir, sizeof h->out_dir, "%s", outdir);
        // Operations other than 'N' and 'A' build directly under the given name; these two switch
        // to the temporary name below.
        const char* name = idxname;
        if (operation == 'N' || operation == 'A') {
            // The next run removes the temporary index and the work files
            // of a run that never reaches its commit.
            hvk_RunTempMake(outdir, idxname, wrkdir, h->temp_name, gsp);
            if (gsp->retcode) {
                free(h);
                return done();
            }
            name = h->temp_name;
        }
        if (operation == 'A') {
            // Documents are added to a linked copy of the index, which the
            // commit puts in its place: the live index never changes before.
            char live[HVK_IDX_PATH], temp[HVK_IDX_PATH];
            hvk_PathJoin(live, sizeof live, outdir, idxname);
            hvk_PathJoin(temp, sizeof temp, outdir, h->temp_name);
            // Adding to an index that does not exist yet is no error: the copy is left out and the
            // run starts without one.
            if (exists(live)) hvk_TreeLinkCopy(live, temp, gsp);
            if (gsp->retcode) {
                hvk_TreeRemove(temp);
                free(h);
                return done();
            }
        }
        uint8_t purpose = info.purpose;
        // The purpose is a pair of bits: 1 asks for the full-text part, 2 for the item part, 3 for
        // both.
        bool both = purpose == 3;
        if (purpose & 1) {
            // Each kind gets its own copy of the settings, so that the item part's changes, such
            // as word_rule 0, cannot reach the full-text part.
            HvkIndexInfo fi = info;
            fi.purpose = 1;
            fi.parts = both ? 2 : 1;
            HvkWorkArea* wa = nullptr;
            HVK_createIndexInit(&wa, name, outdir, "KPLQ", "Full", wrkdir, operation, batchonline, &fi, sysp,
                                currmaxdoc, gsp);
            // Stored before the status is looked at, so that cancelRun can also end a part whose
            // start failed after it had made a work area.
            h->full_work = wa;
        }
        if (gsp->retcode == 0 && (purpose & 2)) {
            HvkIndexInfo ii = info;
            ii.format[3] = 31;
            ii.purpose = 2;
            ii.word_rule = 0;
            ii.parts = both ? 4 : 1;
            HvkWorkArea* wa = nullptr;
            // With both kinds the caller gets the larger document number: 120 from full text and
            // 150 from items give 150, while 90 from items leaves 120. An item-only run writes to
            // currmaxdoc directly.
            int32_t cur2 = -1;
            HVK_createIndexInit(&wa, name, outdir, "MRNS", "Item", wrkdir, operation, batchonline, &ii, sysp,
                                (purpose & 1) ? &cur2 : currmaxdoc, gsp);
            if ((purpose & 1) && cur2 > *currmaxdoc) *currmaxdoc = cur2;
            h->item_work = wa;
        }
        // Runs after the part was started because the lists are kept in its work area and use its
        // settings. A null hcparmp means no stop words.
        if (gsp->retcode == 0 && hcparmp != nullptr && h->full_work != nullptr)
            loadStopWords(work(h->full_work), hcparmp, gsp);
        if (gsp->retcode) {
            cancelRun(h);
            *cwpp = nullptr;
            return done();
        }
        *cwpp = h;
        done();
    });
}

// Adds one text document to the full-text part. An error with a valid handle ends the whole run,
// not just this document: the handle is freed and must not be passed to any further call.
HVK_CAPI void HVKcreateIndexOneDocExt(void* cwh, const char* docmp, int32_t len, int32_t docno,
                                      int32_t* startpos, const HvkBoundaryInfo* beip,
                                      const HvkDocInfo* pHVKDocInfo, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame fr("HVKcreateIndexOneDoc start", "HVKcreateIndexOneDoc end", gsp);
        fr.start(LOC);
        fr.argPtr(LOC, "cwh", cwh);
        // Document text only at the detail level of data, and at most 800 bytes.
        if (docmp != nullptr && len > 0)
            fr.argText(LOC, "docmp", docmp, static_cast<uint32_t>(len < 800 ? len : 800), HVK_TRC_HIGH);
        fr.argI32(LOC, "docno", docno);
        if (startpos) fr.argI32(LOC, "*startpos", *startpos);
        fr.argRecord(LOC, "*beip", beip, sizeof(HvkBoundaryInfo));
        fr.argRecord(LOC, "*pHVKDocInfo", pHVKDocInfo, sizeof(HvkDocInfo));
        fr.started();
        if (fr.btrc() == 'Y')
            hvk_BtrcCreateIndexOneDoc(cwh, docmp, len, docno, startpos, beip, pHVKDocInfo, gsp);
        fr.clearStatus();
        HvkCreateHandle* h = handleOf(cwh);
        if (h == nullptr) {
            hvk_Fail(gsp, HVK_RC_HANDLE, 2519);
        } else if (h->full_work == nullptr) {
            hvk_Fail(gsp, HVK_RC_CALLSEQ, 2521);
        } else {
            hvk_TextDocAdd(work(h->full_work), reinterpret_cast<const uint8_t*>(docmp), len, docno, startpos,
                           beip, pHVKDocInfo, gsp);
        }
        // This includes calls out of sequence: offering text to a run that was started for items
        // alone gives error 2521 and cancels that run. A refused handle leaves h null and nothing
        // is cancelled.
        if (h != nullptr && gsp->retcode != 0) cancelRun(h);
        if (fr.btrc() == 'Y') hvk_BtrcStatus(cwh, startpos ? *startpos : 0, gsp);
        fr.end(LOC);
        // Traced a second time because the call takes startpos by pointer; the two records show
        // the value before and after.
        if (startpos) fr.argI32(LOC, "*startpos", *startpos, HVK_TRC_HIGH);
        fr.endStatus(LOC);
    });
}

HVK_CAPI void HVKcreateIndexOneDoc(void* cwh, const char* docmp, int32_t len, int32_t docno,
                                   int32_t* startpos, const HvkBoundaryInfo* beip, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        // The plain form is the extended one with document type 1 and every other field zero.
        HvkDocInfo di{};
        di.usDocType = 1;
        HVKcreateIndexOneDocExt(cwh, docmp, len, docno, startpos, beip, &di, gsp);
    });
}

HVK_CAPI void HVKcreateItemIndexOneDocExt(void* voidcwp, int32_t docno, int32_t item_num,
                                          const HvkItemValue* item, const HvkDocInfo* pHVKDocInfo,
                                          HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame fr("HVKcreateItemIndexOneDoc start", "HVKcreateItemIndexOneDoc end", gsp);
        fr.start(LOC);
        fr.argPtr(LOC, "voidcwp", voidcwp);
        fr.argI32(LOC, "docno", docno);
        fr.argI32(LOC, "item_num", item_num);
        // At most 1024 items are traced, though item_num is recorded in full; a null array traces
        // none.
        for (int32_t i = 0; item != nullptr && i < item_num && i < 1024; ++i)
            fr.argRecord(LOC, "item[ix]", &item[i], sizeof *item);
        fr.started();
        if (fr.btrc() == 'Y') hvk_BtrcCreateItemIndexOneDoc(voidcwp, docno, item_num, item, pHVKDocInfo, gsp);
        fr.clearStatus();
        HvkCreateHandle* h = handleOf(voidcwp);
        if (h == nullptr) {
            hvk_Fail(gsp, HVK_RC_HANDLE, 2528);
        } else if (h->item_work == nullptr) {
            hvk_Fail(gsp, HVK_RC_CALLSEQ, 2529);
        } else {
            hvk_ItemDocAdd(work(h->item_work), docno, item_num, item, pHVKDocInfo, gsp);
        }
        // As with text documents, one failed item document cancels both parts of the run.
        if (h != nullptr && gsp->retcode != 0) cancelRun(h);
        if (fr.btrc() == 'Y') hvk_BtrcStatus(voidcwp, 0, gsp);
        fr.end(LOC);
        fr.endStatus(LOC);
    });
}

HVK_CAPI void HVKcreateItemIndexOneDoc(void* voidcwp, int32_t docno, int32_t item_num,
                                       const HvkItemValue* item, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkDocInfo di{};
        di.usDocType = 1;
        HVKcreateItemIndexOneDocExt(voidcwp, docno, item_num, item, &di, gsp);
    });
}

// Finishes the input of the parts before HVKcreateIndexTerm. On success the handle stays valid and
// the run still has to be ended with 'G' or 'C'; nothing is committed here.
HVK_CAPI void HVKcreateIndexLast(void* pvoidcwh, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame fr("HVKcreateIndexLast", "HVKcreateIndexLast end", gsp);
        fr.start(LOC);
        fr.argPtr(LOC, "pvoidcwh", pvoidcwh);
        fr.started();
        if (fr.btrc() == 'Y') hvk_BtrcCreateIndexLast(pvoidcwh, gsp);
        HvkCreateHandle* h = handleOf(pvoidcwh);
        if (h == nullptr) {
            hvk_Fail(gsp, HVK_RC_HANDLE, 2516);
        } else {
            if (h->full_work) HVK_createIndexLast(work(h->full_work), gsp);
            // The item part is left alone when the full-text part failed, since the run is
            // cancelled anyway.
            if (gsp->retcode == 0 && h->item_work) HVK_createIndexLast(work(h->item_work), gsp);
            // The handle is freed in this branch, so HVKcreateIndexTerm must not follow a failed
            // call.
            if (gsp->retcode != 0) {
                if (fr.btrc() == 'Y') hvk_BtrcStatus(pvoidcwh, 0, gsp);
                cancelRun(h);
                return;
            }
        }
        if (fr.btrc() == 'Y') hvk_BtrcStatus(pvoidcwh, 0, gsp);
    });
}

// Ends the run and frees a valid handle on every path, whether it commits, cancels or fails. For
// 'G' the order is: stop-word file, full-text part, item part, carrying over a kind that was not
// built, commit.
HVK_CAPI void HVKcreateIndexTerm(void* pvoidcwh, uint8_t go_or_cancel, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame fr("HVKcreateIndexTerm", "HVKcreateIndexTerm end", gsp);
        fr.start(LOC);
        fr.argPtr(LOC, "pvoidcwh", pvoidcwh);
        fr.argU8(LOC, "go_or_cancel", go_or_cancel);
        fr.started();
        if (fr.btrc() == 'Y') hvk_BtrcCreateIndexTerm(pvoidcwh, go_or_cancel, gsp);
        HvkCreateHandle* h = handleOf(pvoidcwh);
        if (h == nullptr) {
            hvk_Fail(gsp, HVK_RC_HANDLE, 2517);
        } else if (go_or_cancel != 'G' && go_or_cancel != 'C') {
            // An unknown letter is reported as an error but still cancels, so the handle does not
            // outlive the call.
            hvk_Fail(gsp, HVK_RC_PARAM, 30);
            cancelRun(h);
        } else if (go_or_cancel == 'C') {
            cancelRun(h);
        } else {
            // Every step below runs only at return code 0, so a code left from an earlier call
            // would block them all.
            memset(gsp, 0, sizeof *gsp);
            if (h->full_work) {
                HvkWorkArea* wa = work(h->full_work);
                char path[HVK_IDX_PATH];
                stopFilePath(wa, path);
                // Written while the work area still exists, since both the path and the lists come
                // from it. If it fails, full_work stays set and cancelRun ends that part with 'C'.
                hvk_StopFileWrite(wa, path, gsp);
                if (gsp->retcode == 0) {
                    HVK_createIndexTerm(wa, 'G', gsp);
                    // Cleared even when ending the part failed; otherwise cancelRun would end the
                    // same work area a second time.
                    h->full_work = nullptr;
                }
            }
            if (gsp->retcode == 0 && h->item_work) {
                HVK_createIndexTerm(work(h->item_work), 'G', gsp);
                h->item_work = nullptr;
            }
            if (gsp->retcode == 0 && h->operation == 'N') {
                // A run that built one kind keeps the other kind of the live index.
                char live[HVK_IDX_PATH];
                hvk_PathJoin(live, sizeof live, h->out_dir, h->index_name);
                HvkStatus st{};
                if (exists(live)) {
                    HvkIndexDesc probe[2];
                    // The probes look into the new index, not the live one. After a run with
                    // purpose 1, kind 0 is found there and kind 1 is not, so the live index's item
                    // parts are copied in; without this the commit would lose them.
                    for (int k = 0; k < 2; ++k) {
                        memset(&probe[k], 0, sizeof probe[k]);
                        hvk_IndexDescSet(&probe[k], h->temp_name, h->out_dir, 0, 0, hvk_KindLetters[k],
                                         hvk_PartNames[k], &st);
                    }
                    for (int k = 0; k < 2 && gsp->retcode == 0; ++k) {
                        HvkStatus s2{};
                        if (hvk_IndexCheckExists(&probe[k], nullptr, &s2) != 'E')
                            carryOtherKind(h->out_dir, h->index_name, h->temp_name, k, gsp);
                    }
                }
                if (gsp->retcode == 0) hvk_IndexCommit(h->out_dir, h->temp_name, h->index_name, 'N', gsp);
            } else if (gsp->retcode == 0 && h->operation == 'A') {
                // Nothing has to be carried over here: the temporary index began as a copy of the
                // whole live index, with both kinds in it.
                hvk_IndexCommit(h->out_dir, h->temp_name, h->index_name, 'A', gsp);
            }
            // A failed commit takes the cancel path as well, which drops the temporary index and
            // frees the handle.
            if (gsp->retcode != 0) {
                cancelRun(h);
            } else {
                // The run marker goes after the commit. If the process dies between the two, the
                // marker is still there for the next run to clean up by.
                if (h->operation == 'N' || h->operation == 'A')
                    hvk_RunMarkerRemove(h->out_dir, h->index_name);
                memset(h->tag, 0, sizeof h->tag);
                free(h);
            }
        }
        if (fr.btrc() == 'Y') hvk_BtrcStatus(pvoidcwh, 0, gsp);
    });
}

HVK_CAPI int32_t HVKcreateIndexPluralDoc(void*, void*, void*, void*, HvkStatus* gsp) {
    // Reads none of its four pointers and starts nothing; the result is -1 with
    // HVK_RC_UNSUPPORTED.
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        gsp->retcode = HVK_RC_UNSUPPORTED;
        gsp->errcode = 2534;
        return -1;
    });
}

HVK_CAPI int32_t HVKcreateItemIndexPluralDoc(void*, void*, void*, void*, HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        gsp->retcode = HVK_RC_UNSUPPORTED;
        gsp->errcode = 2542;
        return -1;
    });
}

HVK_CAPI void HVKcreateIndexLastMerge(void*, void*, void*, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] { hvk_Fail(gsp, HVK_RC_UNSUPPORTED, 1227); });
}
HVK_CAPI void HVKcreateIndexTermMerge(void*, void*, void*, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] { hvk_Fail(gsp, HVK_RC_UNSUPPORTED, 1228); });
}

// Deletes the kinds that function names: 1 full text, 2 items, 3 both. processed_index tells which
// of them were really there and were deleted.
HVK_CAPI void HVK_deleteIndex(uint8_t function, const char* idxname, const char* idxdir, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame fr("HVKdeleteIndex start", "HVKdeleteIndex end", gsp);
        fr.start(LOC);
        fr.argU8(LOC, "function", function);
        fr.argText(LOC, "idxname", idxname);
        fr.argText(LOC, "idxdir", idxdir);
        fr.started();
        if (fr.btrc() == 'Y') hvk_BtrcDeleteIndex(function, idxname, idxdir, gsp);
        fr.clearStatus();
        if (idxname == nullptr || idxdir == nullptr) {
            hvk_Fail(gsp, HVK_RC_PARAM, 2671);
        } else if (strlen(idxname) + strlen(idxdir) >= 2047) {
            hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 2672);
        } else if (function < 1 || function > 3) {
            hvk_Fail(gsp, HVK_RC_PARAM, 2673);
        } else {
            HvkIndexChange change(idxdir, idxname);
            // When no kind stays, the index goes whole: renamed out of the way
            // in one step, so that a crash leaves it whole or gone, then
            // removed (the next writer removes what a crash left).
            bool kept = false, any = false;
            // Both kinds are looked at, not just those to delete. With both present, function 1
            // sets kept and the item kind must survive; with full text alone present, function 1
            // leaves nothing and the index can go whole.
            for (int k = 0; k < 2; ++k) {
                HvkStatus st{};
                bool there = kindExists(idxname, idxdir, k, &st);
                any = any || there;
                if (there && !(function & (1 << k))) kept = true;
            }
            // A failed recovery is not reported; it only rules out removing the index whole, and
            // the deletion by kind is still tried.
            HvkStatus rs{};
            hvk_IndexCommitRecover(idxdir, idxname, &rs);
            // The whole removal has already set processed_index, and a function of 0 makes the
            // loop below skip both kinds.
            if (any && !kept && rs.retcode == 0 && deleteWholeIndex(idxname, idxdir, function, gsp))
                function = 0;
            for (int k = 0; k < 2; ++k) {
                if (!(function & (1 << k))) continue;
                HvkStatus st{};
                int32_t rc = deleteKind(idxname, idxdir, k, &st);
                // A kind that is not there is passed over, so deleting an absent index ends
                // without error and with no bit set in processed_index.
                if (rc == HVK_RC_NOINDEX) continue;
                if (rc != 0) {
                    *gsp = st;
                    break;
                }
                gsp->processed_index |= hvk_ProcessedBits[k];
            }
        }
        if (fr.btrc() == 'Y') hvk_BtrcStatus(nullptr, 0, gsp);
        fr.end(LOC);
        fr.endStatus(LOC);
    });
}
