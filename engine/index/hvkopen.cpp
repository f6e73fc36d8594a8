#include "hvkopen.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <new>
#include <string>

#include "hvkdel.h"
#include "hvkmemo.h"
#include "hvkparr.h"
#include "hvkpath.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"
#include "hvkwatch.h"

namespace {

// Bytes a held file keeps of what it read, per file.
constexpr uint32_t kKeptReadBytes = 1u << 20;
constexpr uint64_t kHeldListBytes = 4u << 20; /* whole lists read in place, a posting file */
constexpr uint64_t kMemoBytes = 256u << 10;   /* the vocabulary's answers, a sub-part */

bool sameText(const char* a, const char* b) { return strcmp(a, b) == 0; }

void releaseDelList(HvkOpenPart& p) {
    HvkStatus scratch{};
    hvk_DelListSave(p.desc.delList, nullptr, &scratch);
    p.desc.delList = nullptr;
}

void closeSubPart(HvkOpenPart& p, HvkKeyBlockEntry* saved) {
    HvkStatus scratch{};
    hvk_IndexCloseFiles(&p.desc, &scratch);
    hvk_PartMemoFree(p.memo);
    p.memo = nullptr;
    if (p.blockIndex != saved) free(p.blockIndex);
    p.blockIndex = nullptr;
}

// An open that failed on a missing main file answers whether the part
// exists: both storage forms test that file first.
bool mainFileMissing(const HvkIndexDesc& d, const HvkStatus* st) {
    if (d.altDir[0] != '\0' || st->retcode != HVK_RC_OPEN || st->system_errno != ENOENT) return false;
    if (st->errcode != 223 && st->errcode != 2302) return false;
    char path[HVK_IDX_PATH];
    return hvk_MakeIndexPath(path, sizeof path, &d, HVK_K_MAIN) >= 0 && strcmp(path, st->errfname1) == 0;
}

// Basic information, version and key block index of an opened sub-part;
// the saved block index is taken over when the record was reused and the
// basic information has not changed.
void readSubPart(HvkOpenPart& p, bool reuse, const HvkBasicInfo& saved, HvkKeyBlockEntry*& savedBlocks,
                 HvkStatus* status) {
    HvkBasicInfo b;
    hvk_BasicInfoRead(&p.desc, &b, nullptr, status);
    if (status->retcode != 0) return;
    if (hvk_CheckVersion(&p, &b, status) < 0) return;
    if (reuse && savedBlocks != nullptr && memcmp(&saved, &b, sizeof b) == 0) {
        p.blockIndex = savedBlocks;
        savedBlocks = nullptr;
        return;
    }
    hvk_KeyBlockIndexRead(&p.desc, &p.info, &p.blockIndex, status);
}

void stampOf(const struct stat& st, HvkOpenStamp& s) {
    s.present = 1;
    s.dev = static_cast<uint64_t>(st.st_dev);
    s.ino = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<int64_t>(st.st_size);
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.links = st.st_nlink < UINT32_MAX ? static_cast<uint32_t>(st.st_nlink) : UINT32_MAX;
}

void stampPath(const char* path, HvkOpenStamp& s) {
    memset(&s, 0, sizeof s);
    struct stat st;
    if (stat(path, &st) != 0) {
        s.present = errno == ENOENT || errno == ENOTDIR ? 0 : -1;
        return;
    }
    stampOf(st, s);
}

// A held descriptor's file as it stands; present -1 when it cannot be told.
void stampFd(int fd, HvkOpenStamp& s) {
    memset(&s, 0, sizeof s);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        s.present = -1;
        return;
    }
    stampOf(st, s);
}

}  // namespace

// The paths an open stamps, in order: every path whose change means a
// changed index. Learnt once for the index a handle holds; only the stamps
// are taken again at each search. The first is the index directory; a path
// that lies in no other stamped directory lies directly in it.
struct HvkStampPlan {
    /* dir: the index's directory as the paths are made from it (absolute
     * where it could be made so); asked: as the caller names it. */
    std::string name, dir, asked, letters[2], parts[2];
    const char* lettersAt[2] = {nullptr, nullptr}; /* where the letters and part names were planned from */
    const char* partsAt[2] = {nullptr, nullptr};
    int32_t flags = 0;
    int32_t count = 0; /* 0: the index cannot be stamped */
    char paths[HVK_OPEN_STAMPS][HVK_IDX_PATH];
    bool built[HVK_OPEN_STAMPS];    /* false: the path did not fit (never tested) */
    int32_t under[HVK_OPEN_STAMPS]; /* the stamp of the directory it lies in, or -1 */
    /* The held open's watch of what its stamps test; where it cannot be
     * had, descriptors (O_PATH) of the files inside the part and deletion
     * directories, -1 where none is held. */
    HvkHeldWatch watch;
    int fds[HVK_OPEN_STAMPS];

    HvkStampPlan() {
        for (int& fd : fds) fd = -1;
    }
    ~HvkStampPlan() { dropHeld(); }
    HvkStampPlan(const HvkStampPlan&) = delete;
    HvkStampPlan& operator=(const HvkStampPlan&) = delete;
    void dropHeld() {
        watch.drop();
        for (int& fd : fds)
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
    }
};

namespace {

// The index directory, and per kind opened the part directories, the
// deletion-list directory and lists, and the sub-parts' main files; none
// when a descriptor cannot be made, or the index has an alternative
// directory (its files lie in two trees).
void planStamps(HvkStampPlan& plan, const char* name, const char* dir, const char* asked, int32_t partFlags,
                const char* const letters[2], const char* const parts[2]) {
    plan.dropHeld();
    plan.name = name;
    plan.dir = dir;
    plan.asked = asked;
    plan.flags = partFlags;
    for (int k = 0; k < 2; ++k) {
        plan.letters[k].assign(letters[k], letters[k] != nullptr ? strnlen(letters[k], 4) : 0);
        plan.parts[k] = parts[k] != nullptr ? parts[k] : "";
        plan.lettersAt[k] = letters[k];
        plan.partsAt[k] = parts[k];
    }
    plan.count = 0;
    if (strchr(dir, '\t') != nullptr) return;
    int32_t n = 0;
    auto add = [&](const HvkIndexDesc& d, uint8_t code, int32_t under) {
        if (n == HVK_OPEN_STAMPS) return false;
        plan.built[n] = hvk_MakeIndexPath(plan.paths[n], HVK_IDX_PATH, &d, code) >= 0;
        plan.under[n++] = under;
        return true;
    };
    for (int k = 0; k < 2; ++k) {
        if (!(partFlags & (1 << k))) continue;
        int32_t delDir = -1;
        for (int j = 0; j < 2; ++j) {
            HvkIndexDesc d{};
            HvkStatus st{};
            hvk_IndexDescSet(&d, name, dir, (uint8_t)j, 0, letters[k], parts[k], &st);
            if (st.retcode != 0) return;
            if (n == 0 && !add(d, HVK_K_INDEXDIR, -1)) return;
            if (j == 0) {
                if (!add(d, HVK_K_DELDIR, -1)) return;
                delDir = n - 1;
            }
            if (!add(d, HVK_K_PARTDIR, -1)) return;
            const int32_t partDir = n - 1;
            if (!add(d, HVK_K_DEL, delDir) || !add(d, HVK_K_MAIN, partDir)) return;
            d.subPart = 1;
            if (!add(d, HVK_K_MAIN, partDir)) return;
        }
    }
    plan.count = n;
}

// dir, the directory the paths would be made from, is compared where it
// is known (not null).
bool samePlan(const HvkStampPlan& plan, const char* name, const char* asked, const char* dir,
              int32_t partFlags, const char* const letters[2], const char* const parts[2]) {
    if (plan.flags != partFlags || !sameText(plan.name.c_str(), name) ||
        !sameText(plan.asked.c_str(), asked) || (dir != nullptr && !sameText(plan.dir.c_str(), dir)))
        return false;
    for (int k = 0; k < 2; ++k) {
        // The kinds' letters and part names are mostly the engine's own.
        if (letters[k] == plan.lettersAt[k] && parts[k] == plan.partsAt[k]) continue;
        if (plan.letters[k].compare(0, std::string::npos, letters[k] != nullptr ? letters[k] : "",
                                    letters[k] != nullptr ? strnlen(letters[k], 4) : 0) != 0 ||
            plan.parts[k] != (parts[k] != nullptr ? parts[k] : ""))
            return false;
    }
    return true;
}

// The stamps of the planned paths; 0 when a path could not be tested. A
// path inside a directory stamped absent is absent too and needs no test of
// its own. known: the stamp of the path knownPath taken just before, or null.
int32_t stampIndex(const HvkStampPlan& plan, HvkOpenStamp* out, const char* knownPath,
                   const HvkOpenStamp* known) {
    for (int32_t i = 0; i < plan.count; ++i) {
        const int32_t u = plan.under[i];
        if (u >= 0 && out[u].present == 0) {
            memset(&out[i], 0, sizeof out[i]);
            continue;
        }
        if (!plan.built[i]) return 0;
        if (known != nullptr && strcmp(plan.paths[i], knownPath) == 0)
            out[i] = *known;
        else
            stampPath(plan.paths[i], out[i]);
        if (out[i].present < 0) return 0;
    }
    return plan.count;
}

// Whether the held stamp i still holds: a file inside a part or deletion
// directory tested through its held descriptor where it has one.
bool stampHolds(const HvkStampPlan& plan, const HvkOpenStamp* held, int32_t i) {
    if (!plan.built[i]) return false;
    HvkOpenStamp now;
    if (plan.under[i] >= 0 && plan.fds[i] >= 0)
        stampFd(plan.fds[i], now);
    else
        stampPath(plan.paths[i], now);
    return memcmp(&now, &held[i], sizeof now) == 0;
}

// Whether the held open still stands for index name in dir, tested at the
// least cost the writers allow (see hvkopen.h). The first part or deletion
// directory that was present stands for the index directory; the index is
// then read under its own name unless a move's journal says otherwise.
// Then each other directory that was present, by path, and the files in
// them. A directory absent at the held open is not tested, nor a file
// inside a directory absent then.
bool heldStands(const HvkStampPlan& plan, const HvkOpenStamp* held, const char* dir, const char* name) {
    int32_t first = 1;
    while (first < plan.count && (plan.under[first] >= 0 || held[first].present != 1)) ++first;
    if (first == plan.count || !stampHolds(plan, held, first)) return false;
    char readName[HVK_IDX_TEXT + 8];
    if (hvk_IndexReadNameKnown(dir, name, readName, sizeof readName, 1) != name) return false;
    for (int32_t i = 1; i < plan.count; ++i) {
        const int32_t u = plan.under[i];
        if (i == first || held[u >= 0 ? u : i].present == 0) continue;
        if (!stampHolds(plan, held, i)) return false;
    }
    return true;
}

// The held open's descriptors of the files its stamps found inside the part
// and deletion directories. Taken after the open: should a path have
// changed since its stamp, the descriptor's file differs from the stamp and
// the next search opens afresh. A descriptor that cannot be had leaves its
// path to be tested by path.
void holdFds(HvkStampPlan& plan, const HvkOpenStamp* stamps, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (plan.under[i] >= 0 && stamps[i].present == 1 && plan.fds[i] < 0 && plan.built[i])
            plan.fds[i] = open(plan.paths[i], O_PATH | O_CLOEXEC);
}

// The held open's watch, started after the open, when the journal of a
// move is absent (its target lies elsewhere, where no watch looks). The
// stamps, taken before the open, are then tested once more by path: a
// change between them and the watch shows there, any later one in the
// watch. 1 watched; 0 no watch, the descriptors' road; -1 the index
// changed since its stamps.
int32_t watchHeld(HvkStampPlan& plan, const HvkOpenStamp* stamps, int32_t count, const char* dir,
                  const char* name) {
    const char* paths[HVK_OPEN_STAMPS];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (stamps[i].present == 1) paths[n++] = plan.paths[i];
    // The first stamp is the index directory's: its word tells of the
    // engine's writers.
    const bool known = count > 0 && stamps[0].present == 1;
    if (!plan.watch.start(dir, name, paths, n, known ? stamps[0].dev : 0, known ? stamps[0].ino : 0))
        return 0;
    char journal[HVK_IDX_PATH + 8];
    hvk_MoveJournalPath(dir, name, journal, sizeof journal);
    if (access(journal, F_OK) == 0 || errno != ENOENT) {
        plan.watch.drop();
        return 0;
    }
    if (!heldStands(plan, stamps, dir, name)) {
        plan.watch.drop();
        return -1;
    }
    return 1;
}

}  // namespace

int32_t hvk_SearchIndexOpen(HvkOpenIndex* oi, const char* name, const char* dir, const char* letters,
                            const char* partName, HvkOpenKind* kind, HvkStatus* status, int32_t keyOnly) {
    bool reuse = sameText(name, oi->lastName) && sameText(dir, oi->lastDir) &&
                 memcmp(letters, oi->lastLetters, 4) == 0;
    hvk_TextCat(oi->indexName, sizeof oi->indexName, name);
    hvk_TextCat(oi->indexDir, sizeof oi->indexDir, dir);
    memcpy(oi->letters, letters, 4);
    memset(kind->docs, 0, sizeof kind->docs);
    memset(kind->vocab, 0, sizeof kind->vocab);
    oi->partPresent[0] = oi->partPresent[1] = 0;

    bool failed = false;
    for (int j = 0; j < 2 && !failed; ++j) {
        HvkOpenPart& docs = kind->docs[j];
        HvkOpenPart& vocab = kind->vocab[j];
        hvk_IndexDescSet(&docs.desc, name, dir, (uint8_t)j, 0, letters, partName, status);
        if (status->retcode == 0)
            hvk_IndexDescSet(&vocab.desc, name, dir, (uint8_t)j, 1, letters, partName, status);
        if (status->retcode != 0) {
            failed = true;
            break;
        }
        docs.desc.formatFlags |= HVK_FMT_TAKE_INFO;
        vocab.desc.formatFlags |= HVK_FMT_TAKE_INFO;
        if (keyOnly)
            hvk_IndexOpenMainFile(&docs.desc, "rb", status);
        else
            hvk_IndexOpenFiles(&docs.desc, "rb", status);
        if (status->retcode != 0) {
            HvkStatus scratch{};
            hvk_IndexCloseFiles(&docs.desc, &scratch);
            // Whether the part exists, in either storage form: the open may
            // have failed before it learnt the part's format.
            char answer = 'N';
            if (!mainFileMissing(docs.desc, status)) {
                HvkIndexDesc probe = docs.desc;
                probe.formatFlags = 0;
                answer = hvk_IndexCheckExists(&probe, nullptr, &scratch);
                if (answer == 'N') {
                    probe.formatFlags = HVK_FMT_BLOCK;
                    answer = hvk_IndexCheckExists(&probe, nullptr, &scratch);
                }
            }
            if (answer == 'N' && j == 0) {
                hvk_StatusSet(status, HVK_RC_NOINDEX, 264, nullptr, nullptr, 0);
                failed = true;
            } else if (answer == 'N') {
                memset(status, 0, sizeof *status);
            } else {
                failed = true;
            }
            break;
        }
        oi->partPresent[j] = 1;
        docs.runTag = hvk_KeyRunTagNext();
        vocab.runTag = hvk_KeyRunTagNext();
        readSubPart(docs, reuse, kind->docsSaved[j], kind->docsBlocksSaved[j], status);
        if (status->retcode != 0) {
            failed = true;
            break;
        }
        if (!keyOnly && hvk_IndexCheckUpdateFiles(&docs.desc, HVK_K_DEL) == 0) {
            docs.desc.delList = hvk_DelListOpen(&docs.desc, 0, status);
            if (status->retcode != 0) {
                failed = true;
                break;
            }
        }
        if (docs.info.varKeys > docs.info.classKeys) {
            hvk_IndexOpenFiles(&vocab.desc, "rb", status);
            if (status->retcode == 0)
                readSubPart(vocab, reuse, kind->vocabSaved[j], kind->vocabBlocksSaved[j], status);
            if (status->retcode != 0) failed = true;
        }
    }

    if (failed) {
        for (int j = 0; j < 2; ++j) {
            // Arrays read by this open are dropped; saved ones go below.
            closeSubPart(kind->docs[j], kind->docsBlocksSaved[j]);
            closeSubPart(kind->vocab[j], kind->vocabBlocksSaved[j]);
            if (!keyOnly) releaseDelList(kind->docs[j]);
        }
    }
    oi->lastName[0] = oi->lastDir[0] = '\0';
    memset(oi->lastLetters, 0, 4);
    for (int j = 0; j < 2; ++j) {
        if (kind->docsBlocksSaved[j] != kind->docs[j].blockIndex) free(kind->docsBlocksSaved[j]);
        if (kind->vocabBlocksSaved[j] != kind->vocab[j].blockIndex) free(kind->vocabBlocksSaved[j]);
        kind->docsBlocksSaved[j] = kind->vocabBlocksSaved[j] = nullptr;
    }
    if (failed) return status->retcode;
    for (int j = 0; j < 2; ++j) {
        kind->docsSaved[j] = kind->docs[j].info;
        kind->vocabSaved[j] = kind->vocab[j].info;
        kind->docsBlocksSaved[j] = kind->docs[j].blockIndex;
        kind->vocabBlocksSaved[j] = kind->vocab[j].blockIndex;
    }
    hvk_TextCat(oi->lastName, sizeof oi->lastName, name);
    hvk_TextCat(oi->lastDir, sizeof oi->lastDir, dir);
    memcpy(oi->lastLetters, letters, 4);
    return 0;
}

void hvk_SearchIndexClose(HvkOpenIndex* oi, int32_t keep) {
    for (int k = 0; k < 2; ++k) {
        if (!(oi->openParts & (k == 0 ? HVK_PART_FULL : HVK_PART_ITEM))) continue;
        HvkOpenKind& kind = k == 0 ? oi->full : oi->item;
        for (int j = 0; j < 2; ++j) {
            closeSubPart(kind.docs[j], kind.docsBlocksSaved[j]);
            if (k == 1 || !keep) releaseDelList(kind.docs[j]);
            closeSubPart(kind.vocab[j], kind.vocabBlocksSaved[j]);
        }
    }
}

namespace {

void fillInfo(HvkIndexInfo* out, const HvkBasicInfo& b, bool specials) {
    if (out == nullptr) return;
    memset(out, 0, sizeof *out);
    hvk_IndexInfoFromBasic(&b, out);
    if (specials) {
        out->special_alpha_num = b.specialNum;
        memcpy(out->special_alpha_list, b.special, sizeof out->special_alpha_list);
    }
}

}  // namespace

void hvk_IndexOpenForSearch(HvkOpenIndex** pp, const char* name, const char* dir, const char* fullLetters,
                            const char* itemLetters, const char* fullPart, const char* itemPart,
                            const char* workDir, HvkIndexInfo* fullInfo, HvkIndexInfo* itemInfo,
                            int32_t partFlags, HvkStatus* status, int32_t keyOnly) {
    memset(status, 0, sizeof *status);
    if (fullInfo != nullptr) memset(fullInfo, 0, sizeof *fullInfo);
    if (itemInfo != nullptr) memset(itemInfo, 0, sizeof *itemInfo);
    HvkOpenIndex* oi = *pp;
    if (oi == nullptr) {
        oi = static_cast<HvkOpenIndex*>(calloc(1, sizeof(HvkOpenIndex)));
        if (oi == nullptr) {
            hvk_StatusSet(status, HVK_RC_MEMORY, 1401, nullptr, nullptr, 0);
            *pp = nullptr;
            return;
        }
    }
    *pp = oi;
    size_t nameLen = name != nullptr ? strlen(name) : 0;
    if (nameLen == 0 || nameLen > 2047) {
        hvk_StatusSet(status, HVK_RC_INDEXNAME, 1402, nullptr, nullptr, 0);
        return;
    }
    if (workDir != nullptr && strlen(workDir) > 2047) {
        hvk_StatusSet(status, HVK_RC_NAME_LENGTH, 1403, nullptr, nullptr, 0);
        return;
    }
    hvk_TextCat(oi->workDir, sizeof oi->workDir, workDir != nullptr ? workDir : "");
    const char* const letters[2] = {fullLetters, itemLetters};
    const char* const parts[2] = {fullPart, itemPart};
    if (oi->stampPlan == nullptr) oi->stampPlan = new (std::nothrow) HvkStampPlan;
    HvkStampPlan* const plan = dir != nullptr ? oi->stampPlan : nullptr;
    if (oi->held) {
        oi->held = 0;
        if (plan != nullptr && plan->count > 0 && plan->count == oi->stampCount &&
            oi->heldFlags == (partFlags & 3) && oi->heldKeyOnly == keyOnly && sameText(name, oi->heldName) &&
            sameText(dir, oi->heldDir) &&
            samePlan(*plan, name, dir, nullptr, partFlags & 3, letters, parts) &&
            (plan->watch.active() ? plan->watch.stands()
                                  : heldStands(*plan, oi->stamps, plan->dir.c_str(), name))) {
            oi->takenOver = 1;
            if (oi->openParts & HVK_PART_FULL) fillInfo(fullInfo, oi->full.docs[0].info, true);
            if (oi->openParts & HVK_PART_ITEM) fillInfo(itemInfo, oi->item.docs[0].info, false);
            return;
        }
    }
    // The watch and the descriptors belong to the held open, which ends here.
    if (plan != nullptr) plan->dropHeld();
    oi->takenOver = 0;
    // A relative directory is made absolute once, here: every path of the
    // open, its stamps and its watch are made from that, so that a held
    // open of it can be watched. The caller's text still names it.
    char absDir[HVK_IDX_TEXT];
    const char* const asked = dir;
    if (dir != nullptr && hvk_PathAbsolute(absDir, sizeof absDir, dir) == 0) dir = absDir;
    // After a crash in a commit, the whole index that the commit set aside.
    // The index directory's stamp answers the read name's test of it too.
    char readName[HVK_IDX_TEXT + 8];
    char live[HVK_IDX_PATH];
    HvkOpenStamp liveStamp{};
    const bool liveKnown = dir != nullptr && hvk_PathJoin(live, sizeof live, dir, name) == 0;
    if (liveKnown) stampPath(live, liveStamp);
    const char* const askedName = name;
    name = hvk_IndexReadNameKnown(dir, name, readName, sizeof readName, liveKnown ? liveStamp.present : -1);
    const bool liveStands = liveKnown && name == askedName;
    if (plan != nullptr && !samePlan(*plan, name, asked, dir, partFlags & 3, letters, parts))
        planStamps(*plan, name, dir, asked, partFlags & 3, letters, parts);
    const char* const knownPath = liveStands ? live : nullptr;
    const HvkOpenStamp* const known = liveStands ? &liveStamp : nullptr;
    HvkOpenStamp stamps[HVK_OPEN_STAMPS];
    const int32_t stampCount = plan != nullptr ? stampIndex(*plan, stamps, knownPath, known) : 0;
    // A record reopened without a close in between would lose its open files.
    if (oi->openParts != 0) hvk_SearchIndexClose(oi, 0);
    oi->openParts = 0;
    oi->stampCount = 0;
    bool fullHadNoSupp = false;
    if (partFlags & 1) {
        hvk_SearchIndexOpen(oi, name, dir, fullLetters, fullPart, &oi->full, status, keyOnly);
        if (status->retcode != 0) return;
        fillInfo(fullInfo, oi->full.docs[0].info, true);
        oi->openParts |= HVK_PART_FULL;
        fullHadNoSupp = oi->partPresent[1] == 0;
    }
    if (partFlags & 2) {
        hvk_SearchIndexOpen(oi, name, dir, itemLetters, itemPart, &oi->item, status, keyOnly);
        if (status->retcode != 0) return;
        fillInfo(itemInfo, oi->item.docs[0].info, false);
        oi->openParts |= HVK_PART_ITEM;
        if ((partFlags & 1) && fullHadNoSupp) oi->partPresent[1] = 0;
    }
    // Stamped before the open: a change during it shows at the next one.
    oi->stampCount = stampCount;
    memcpy(oi->stamps, stamps, sizeof stamps[0] * static_cast<size_t>(stampCount));
    oi->heldFlags = partFlags & 3;
    oi->heldKeyOnly = keyOnly;
    hvk_TextCat(oi->heldName, sizeof oi->heldName, name);
    hvk_TextCat(oi->heldDir, sizeof oi->heldDir, asked);
}

void hvk_IndexCloseForSearch(HvkOpenIndex** pp, HvkStatus* status, int32_t keep) {
    memset(status, 0, sizeof *status);
    if (pp == nullptr || *pp == nullptr) return;
    hvk_SearchIndexClose(*pp, keep);
    // A search refused before its open leaves the held open to this close.
    (*pp)->held = 0;
}

void hvk_IndexHoldForSearch(HvkOpenIndex** pp, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (pp == nullptr || *pp == nullptr) return;
    HvkOpenIndex* oi = *pp;
    if (oi->stampCount == 0 || oi->openParts == 0) {
        hvk_SearchIndexClose(oi, 0);
        return;
    }
    oi->held = 1;
    if (oi->takenOver) return;  // held as it stands since its first hold
    if (oi->stampPlan != nullptr) {
        HvkStampPlan& plan = *oi->stampPlan;
        const int32_t watched = watchHeld(plan, oi->stamps, oi->stampCount, plan.dir.c_str(), oi->heldName);
        if (watched < 0) {
            oi->held = 0;
            hvk_SearchIndexClose(oi, 0);
            return;
        }
        if (watched == 0) holdFds(plan, oi->stamps, oi->stampCount);
    }
    // The held files keep what their next searches read (key records and
    // posting bytes): a reopen closes them, and the copies with them.
    for (int k = 0; k < 2; ++k) {
        if (!(oi->openParts & (k == 0 ? HVK_PART_FULL : HVK_PART_ITEM))) continue;
        HvkOpenKind& kind = k == 0 ? oi->full : oi->item;
        for (int j = 0; j < 2; ++j)
            for (HvkOpenPart* p : {&kind.docs[j], &kind.vocab[j]}) {
                hvk_BufKeepReads(p->desc.mainFile, kKeptReadBytes);
                hvk_PostStoreKeepReads(p->desc.store, kKeptReadBytes);
                hvk_PostStoreHoldLists(p->desc.store, kHeldListBytes);
            }
        // The vocabulary walks of words are answered from what the held
        // open learnt of them.
        for (HvkOpenPart& p : kind.vocab)
            if (p.memo == nullptr && p.desc.mainFile != nullptr) p.memo = hvk_PartMemoMake(kMemoBytes);
    }
}

void hvk_IndexFreeForSearch(HvkOpenIndex** pp, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (pp == nullptr || *pp == nullptr) return;
    HvkOpenIndex* oi = *pp;
    if (oi->openParts != 0) hvk_SearchIndexClose(oi, 0);
    for (HvkOpenKind* k : {&oi->full, &oi->item})
        for (int j = 0; j < 2; ++j) {
            free(k->docsBlocksSaved[j]);
            free(k->vocabBlocksSaved[j]);
        }
    delete oi->stampPlan;
    hvk_PagedArrayFree(&oi->wordScratch);
    free(oi->recordScratch);
    if (oi->heldCond != nullptr) oi->heldCondFree(oi->heldCond);
    free(oi);
    *pp = nullptr;
}
