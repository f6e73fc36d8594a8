/*
 * Decides whether a new part gets block files and, if so, moves its postings there.
 * hvk_BlockFormatChoose gives the answer for the final merge; hvk_PartBlockFormatWrite then works
 * on the finished, closed part. It opens the part through two descriptors made from target, one
 * reading the sequential store and one writing the block store, and passes each list through
 * moveList: first the special keys held in the basic information, then the key records in the main
 * file. The basic information is rewritten after the block store was released without error, and
 * target itself changes last.
 */
#include "hvkblkfmt.h"

#include <errno.h>
#include <string.h>

#include <vector>

#include "hvkbuf.h"
#include "hvkidesc.h"
#include "hvklmrg.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"
#include "hvkstore.h"

namespace {

constexpr int32_t kChunk = 4096; /* key records read and rewritten at a time */

/* The block files of d and the pending update files (maps) that a new
 * part's store reads and writes: those of its own part directory. */
struct BlockPaths {
    HvkBlockFilePaths p;
    HvkXIndexFiles files;

    explicit BlockPaths(const HvkIndexDesc* d) {
        // Maps are read and written in the new generation alone.
        hvk_MakeBlockFilePaths(&p, d, HVK_K_MARK_NEW);
        files = hvk_BlockFiles(&p, d, false);
    }
    BlockPaths(const BlockPaths&) = delete;
};

/* One key's list from the sequential store into the block store; the key's
 * list fields take the new list's. Keys without a list stay as they are. */
void moveList(CHvkPostStore* from, CHvkPostStore* to, HvkKeyRec* rec, HvkStatus* status) {
    // Not an error: the record keeps its list fields and neither store is touched.
    if (rec->form == HVK_FORM_NO_POSTINGS || rec->length <= 0 || rec->docCount <= 0) return;
    HvkSectionCursor in{};
    in.store = from;
    memcpy(in.key, rec, HVK_KEY_RECORD);
    in.docCount = rec->docCount;
    in.holds = 'Y';
    HvkSectionCursor out{};
    out.store = to;
    out.holds = 'N';
    uint8_t key[HVK_KEY_RECORD];
    memcpy(key, rec, HVK_KEY_RECORD);
    int32_t counter = 0;
    // A merge with a single input section, which makes it a move of one list. The merge works on a
    // copy of the key, so rec keeps its old list fields when it fails.
    hvk_MergeKeyPostings(&out, &in, 1, key, &counter, status);
    if (status->retcode == 0) memcpy(rec, key, HVK_KEY_RECORD);
}

/* Every record of the key regions: heads get their new list fields. */
void moveKeys(HvkIndexDesc* src, CHvkPostStore* to, const HvkBasicInfo& b, HvkStatus* status) {
    int64_t records = static_cast<int64_t>(b.fixedRecords) + b.varRecords;
    int64_t at = src->baseOffset + HVK_BINF_SIZE;
    std::vector<HvkKeyRec> buf(kChunk);
    for (int64_t done = 0; done < records && status->retcode == 0;) {
        // With 10000 records the pieces are 4096, 4096 and 1808.
        int32_t n = records - done < kChunk ? static_cast<int32_t>(records - done) : kChunk;
        int64_t pos = at + done * HVK_KEYREC;
        if (hvk_BufSeek(src->mainFile, pos, 0) != 0)
            return hvk_StatusMainFileFirst(status, HVK_RC_SEEK, 2237, src);
        if (hvk_BufRead(buf.data(), HVK_KEYREC, static_cast<uint32_t>(n), src->mainFile) !=
            static_cast<uint32_t>(n))
            return hvk_StatusMainFileFirst(status, HVK_RC_READ, 2239, src);
        // A variable key's continuation records follow its head; only heads
        // carry a list.
        for (int32_t i = 0; i < n && status->retcode == 0; ++i) {
            HvkKeyRec& r = buf[static_cast<size_t>(i)];
            if (r.kind == 'C') continue;
            // The two swaps are a pair: moveList needs the converted fields, and the buffer must
            // be back in its stored form before it is written over the same records.
            hvk_KeyRecSwap(&r);
            moveList(src->store, to, &r, status);
            hvk_KeyRecSwap(&r);
        }
        // Leaving before the write keeps this piece's records in the file unchanged; earlier
        // pieces are already rewritten.
        if (status->retcode) return;
        if (hvk_BufSeek(src->mainFile, pos, 0) != 0)
            return hvk_StatusMainFileFirst(status, HVK_RC_SEEK, 2237, src);
        if (hvk_BufWrite(buf.data(), HVK_KEYREC, static_cast<uint32_t>(n), src->mainFile) !=
            static_cast<uint32_t>(n))
            return hvk_StatusMainFileFirst(status, HVK_RC_WRITE, 2118, src);
        done += n;
    }
}

}  // namespace

bool hvk_BlockFormatChoose(HvkIndexDesc* target, const HvkSectionSlot* slots, uint16_t n) {
    if (!(target->formatFlags & HVK_FMT_NEW_BLOCK) || n == 0)
        return (target->formatFlags & HVK_FMT_BLOCK) != 0;
    target->formatFlags &= static_cast<uint8_t>(~HVK_FMT_NEW_BLOCK);
    const HvkBasicInfo& first = slots[0].info;
    if (first.formatFlags & HVK_FMT_BLOCK) return true;
    if (first.blockThreshold <= 0) return false;
    int64_t mb = 0;
    for (uint16_t i = 0; i < n; ++i) mb += slots[i].info.postingMB;
    // For a threshold of 100, sections of 60 and 39 MB reach 99 and choose the block format; 60
    // and 38 do not.
    return mb >= first.blockThreshold - 1;
}

void hvk_PartBlockFormatWrite(HvkIndexDesc* target, HvkStatus* status) {
    if (status->retcode) return;
    HvkIndexDesc src = *target;
    // The copy is opened as a plain sequential part starting at offset 0, whatever format target
    // asks for.
    src.formatFlags = 0;
    src.baseOffset = 0;
    hvk_IndexOpenFiles(&src, "rb+", status);
    if (status->retcode) {
        HvkStatus scratch{};
        hvk_IndexCloseFiles(&src, &scratch);
        return;
    }
    HvkBasicInfo b;
    hvk_BasicInfoRead(&src, &b, nullptr, status);

    HvkIndexDesc blk = *target;
    blk.formatFlags = HVK_FMT_BLOCK;
    blk.storeOption = 0;
    blk.blockGeometry[0] = static_cast<uint16_t>(b.blockLength);
    blk.blockGeometry[1] = static_cast<uint16_t>(b.blockParam2);
    blk.blockGeometry[2] = static_cast<uint16_t>(b.blockSize);
    BlockPaths paths(&blk);
    CHvkPostStore* store = nullptr;
    if (status->retcode == 0) {
        try {
            hvk_XIndexCreateFiles(paths.files);
        } catch (const CHvkException& e) {
            hvk_StatusCopy(status, e);
        }
    }
    if (status->retcode == 0) store = hvk_PostStoreCreate(&blk, "rb+", status);
    if (status->retcode == 0) {
        // These entries change in memory only; hvk_BasicInfoWrite below brings them to the file.
        for (HvkKeyRec& k : b.specialKeys) {
            moveList(src.store, store, &k, status);
            if (status->retcode) break;
        }
    }
    if (status->retcode == 0) moveKeys(&src, store, b, status);
    // The maps are written when the update ends.
    hvk_PostStoreRelease(store, status);
    if (status->retcode == 0) {
        b.formatFlags |= HVK_FMT_BLOCK;
        hvk_BasicInfoWrite(&src, &b, status);
    }
    HvkStatus scratch{};
    hvk_IndexCloseFiles(&src, &scratch);
    if (status->retcode == 0 && scratch.retcode != 0) *status = scratch;
    if (status->retcode) {
        // Key records may already carry block list fields here, so the part cannot go on as a
        // sequential one even though its second file still exists.
        HvkStatus s2{};
        hvk_IndexFilesDelete(&blk, &s2);
        return;
    }
    char second[HVK_IDX_PATH];
    hvk_MakeIndexPath(second, sizeof second, &src, HVK_K_SECOND);
    // A second file that is already missing is fine. Any other failure returns with target's
    // format flags still unchanged.
    if (hvk_RemoveFile(second) != 0 && errno != ENOENT) {
        hvk_StatusFile(status, HVK_RC_DELETE, 2305, second, errno);
        return;
    }
    target->formatFlags = static_cast<uint8_t>((target->formatFlags | HVK_FMT_BLOCK) & ~HVK_FMT_NEW_BLOCK);
    memcpy(target->blockGeometry, blk.blockGeometry, sizeof blk.blockGeometry);
}
