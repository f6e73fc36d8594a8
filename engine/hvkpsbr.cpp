/* Interim posting-store bridges: the sequential store over the part's second
 * file, and the block-file set operations (see hvkpsbr.h). */
#include "hvkpsbr.h"

#include <errno.h>
#include <string.h>

#include <initializer_list>

#include <new>
#include <vector>

#include "hvkcoder.h"
#include "hvkfset.h"
#include "hvkidesc.h"
#include "hvkobj.h"
#include "hvkplrd.h"
#include "hvkpost.h"

namespace {

// What a CHvkPostStore handle really points to. With ownsFile false, the file belongs to another
// descriptor's store.
struct SeqStore {
    CHvkFile* file;
    bool ownsFile;
};

// Valid only for handles made by hvk_PostStoreCreate, since the cast checks nothing.
SeqStore* seq(CHvkPostStore* s) { return reinterpret_cast<SeqStore*>(s); }

SeqStore* storeOf(HvkIndexDesc* d, HvkStatus* status)
{
    if (d->store == nullptr) {
        // An earlier failure in status is kept; the null result tells the caller to stop either
        // way.
        if (status->retcode == 0) hvk_StatusFile(status, HVK_RC_HANDLE, 3406, d->indexName, 0);
        return nullptr;
    }
    return seq(d->store);
}

}  // namespace

// Opens the second file of the part in the given mode, or borrows the file of the descriptor it
// shares with. Returns null with a failure in status. It does not set d->store; that is left to
// the caller, who also has to release the handle.
CHvkPostStore* hvk_PostStoreCreate(HvkIndexDesc* d, const char* mode, HvkStatus* status)
{
    if (d->formatFlags & HVK_FMT_BLOCK) {
        hvk_StatusSet(status, HVK_RC_UNSUPPORTED, 3407, nullptr, nullptr, 0);
        return nullptr;
    }
    SeqStore* s = new (std::nothrow) SeqStore{nullptr, true};
    if (s == nullptr) {
        hvk_StatusSet(status, HVK_RC_MEMORY, 3409, nullptr, nullptr, 0);
        return nullptr;
    }
    // Borrows the open file, so mode has no effect here and the source's store must outlive this
    // one.
    if (d->shareStore == 1 && d->shareSource != nullptr && d->shareSource->store != nullptr) {
        s->file = seq(d->shareSource->store)->file;
        s->ownsFile = false;
        return reinterpret_cast<CHvkPostStore*>(s);
    }
    s->file = new (std::nothrow) CHvkFile();
    if (s->file == nullptr) {
        delete s;
        hvk_StatusSet(status, HVK_RC_MEMORY, 3503, nullptr, nullptr, 0);
        return nullptr;
    }
    char path[HVK_IDX_PATH];
    hvk_MakeIndexPath(path, sizeof path, d, HVK_K_SECOND);
    try {
        s->file->open(path, mode);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
        status->system_errno = errno;
        hvk_Delete(s->file);
        delete s;
        return nullptr;
    }
    return reinterpret_cast<CHvkPostStore*>(s);
}

// Accepts null. A borrowed file stays open for its owner, and only the small handle goes.
void hvk_PostStoreRelease(CHvkPostStore* store, HvkStatus* status)
{
    if (store == nullptr) return;
    SeqStore* s = seq(store);
    if (s->ownsFile) hvk_FileRelease(s->file, status);
    delete s;
}

// Returns 0 for a null store and for a failure; status tells the failure from an empty file.
int64_t hvk_FileGetSize(CHvkPostStore* store, HvkStatus* status)
{
    if (store == nullptr) return 0;
    try {
        return seq(store)->file->size();
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
        return 0;
    }
}

// An offset of -1 means the end of the file, where the real position has to be asked for. storePos
// follows the file so that callers can leave out needless seeks; a failed seek leaves it
// unchanged.
void hvk_FileSeek(HvkIndexDesc* d, int64_t offset, HvkStatus* status)
{
    SeqStore* s = storeOf(d, status);
    if (s == nullptr) return;
    try {
        if (offset == -1) {
            s->file->seek(0, 2);
            d->storePos = s->file->tell();
        } else {
            s->file->seek(offset, 0);
            d->storePos = offset;
        }
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
}

void hvk_FileRead(void* buf, int32_t len, HvkIndexDesc* d, HvkStatus* status)
{
    SeqStore* s = storeOf(d, status);
    if (s == nullptr) return;
    try {
        s->file->read(buf, (uint32_t)len);
        // Reached only when the whole call succeeded, so a failed read does not advance the
        // tracked position.
        d->storePos += len;
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
}

int32_t hvk_FileWrite(const void* data, int32_t len, HvkIndexDesc* d, HvkStatus* status)
{
    SeqStore* s = storeOf(d, status);
    if (s == nullptr) return len;
    try {
        s->file->write(data, (uint32_t)len);
        d->storePos += len;
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
    // Returns len on failure too, so callers must judge the write by status and not by this value.
    return len;
}

// Asks the file itself instead of trusting storePos.
int64_t hvk_FileTell(HvkIndexDesc* d, HvkStatus* status)
{
    SeqStore* s = storeOf(d, status);
    if (s == nullptr) return 0;
    try {
        return s->file->tell();
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
        return 0;
    }
}

namespace {
// The kinds of file that deleting, renaming and copying treat as one set.
const uint8_t kBlockKinds[3] = {HVK_K_SB, HVK_K_ND, HVK_K_LF};
}

void hvk_IndexFilesDelete(HvkIndexDesc* d, HvkStatus* status)
{
    char path[HVK_IDX_PATH];
    for (uint8_t k : kBlockKinds) {
        hvk_MakeIndexPath(path, sizeof path, d, k);
        // A missing file is no error, so deleting again after a partial failure picks up what is
        // left.
        if (hvk_Access(path, 0) != 0) continue;
        if (hvk_RemoveFile(path) != 0) {
            hvk_StatusFile(status, HVK_RC_DELETE, 3520, path, errno);
            return;
        }
    }
}

void hvk_IndexFilesRename(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status)
{
    char src[HVK_IDX_PATH], dst[HVK_IDX_PATH];
    for (uint8_t k : kBlockKinds) {
        hvk_MakeIndexPath(src, sizeof src, from, k);
        hvk_MakeIndexPath(dst, sizeof dst, to, k);
        if (hvk_Access(src, 0) != 0) continue;
        // Where a plain rename fails, the file is copied, and the source is removed only once the
        // copy has succeeded. Files handled in earlier rounds are not moved back when a later one
        // fails.
        if (hvk_RenameFile(src, dst) == 0) continue;
        hvk_CopyFile(src, dst, status);
        if (status->retcode != 0) return;
        if (hvk_RemoveFile(src) != 0) {
            hvk_StatusFile(status, HVK_RC_DELETE, 3521, src, errno);
            return;
        }
    }
}

void hvk_IndexFilesCopy(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status)
{
    char src[HVK_IDX_PATH], dst[HVK_IDX_PATH];
    for (uint8_t k : kBlockKinds) {
        hvk_MakeIndexPath(src, sizeof src, from, k);
        hvk_MakeIndexPath(dst, sizeof dst, to, k);
        // Unlike the rename, this does not skip a missing source; the result of the copy call
        // decides.
        hvk_CopyFile(src, dst, status);
        if (status->retcode != 0) return;
    }
}

void hvk_BlockReaderRelease(CHvkPostList* list, HvkStatus* status)
{
    (void)status;
    hvk_Delete(list);
}

// Opens the list on the first call and moves to the next document from target on. At the end doc
// becomes the largest int32_t, so a search for the lowest document passes over this reader. Each
// step also resets the position state, so positions must be started anew for every document.
void hvk_ListReaderNextDoc(HvkIndexDesc* d, HvkListReader* r, int32_t target, HvkStatus* status)
{
    if (r->docEnd == 'Y') return;
    try {
        if (r->blockReader == nullptr) {
            // A key without postings ends at once, without needing a store.
            if (r->key.form == HVK_FORM_NO_POSTINGS) {
                r->docEnd = 'Y';
                r->doc = 0x7fffffff;
                return;
            }
            SeqStore* s = storeOf(d, status);
            if (s == nullptr) return;
            auto* list = new (std::nothrow) CHvkSeqList(s->file);
            if (list == nullptr) {
                hvk_StatusSet(status, HVK_RC_MEMORY, 3513, nullptr, nullptr, 0);
                return;
            }
            HvkListDesc desc{};
            desc.kind = HVK_LIST_SEQ;
            desc.blkOffset = r->key.offHigh;
            desc.address = r->key.offLow;
            desc.size = (uint32_t)r->key.length;
            desc.lastDoc = r->key.lastDoc;
            desc.docCount = r->key.docCount;
            // The reader does not own the list yet, so it has to be deleted here before the outer
            // handler turns the exception into a status.
            try {
                list->open(desc);
            } catch (...) {
                hvk_Delete(list);
                throw;
            }
            r->blockReader = list;
        }
        int32_t doc = 0;
        if (r->blockReader->nextDoc(target < 0 ? 0 : target, &doc) == 0) {
            r->doc = doc;
        } else {
            r->docEnd = 'Y';
            // The list is given up as soon as it ends; hvk_ListReaderNextPos then finds no block
            // reader and reports the end.
            hvk_BlockReaderRelease(r->blockReader, status);
            r->blockReader = nullptr;
            r->doc = 0x7fffffff;
        }
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
    r->posEnd = 'N';
    r->pos = 0;
}

void hvk_ListReaderNextPos(HvkIndexDesc* d, HvkListReader* r, int32_t target, HvkStatus* status)
{
    (void)d;
    if (r->blockReader == nullptr) {
        r->posEnd = 'Y';
        return;
    }
    try {
        int32_t pos = 0, ordinal = 0;
        // The list holds positions without the reader's offset, so it is subtracted from the
        // target and added to the result. With posOffset 2 and target 10 the list is asked for 8;
        // if it answers 9, pos becomes 11.
        if (r->blockReader->nextPos(target - r->posOffset, &pos, &ordinal) == 0) {
            r->pos = pos + r->posOffset;
            ++r->pairs;
        } else {
            r->posEnd = 'Y';
        }
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
}

namespace {

// The list in memory. docs holds host-order numbers while it is in use; in the file the header
// begins with the count, and both count and documents are big-endian.
struct DelList {
    uint8_t header[32];
    std::vector<uint32_t> docs;
};

DelList* del(CHvkDelList* l) { return reinterpret_cast<DelList*>(l); }

void loadDelList(DelList* l, const char* path)
{
    // No file means nothing has been deleted: the list stays empty and no failure is raised.
    if (hvk_Access(path, 0) != 0) return;
    CHvkFile f;
    f.open(path, "rb");
    try {
        f.read(l->header, sizeof l->header);
        uint32_t n = hvk_GetBE32(l->header);
        l->docs.resize(n);
        if (n) f.read(l->docs.data(), n * 4);
        // Converts in place: each element still holds the bytes as read and is replaced by its
        // value.
        for (uint32_t& v : l->docs) v = hvk_GetBE32(reinterpret_cast<const uint8_t*>(&v));
    } catch (...) {
        // Closes the file for any exception, including a failed allocation in resize. A second
        // failure while closing is swallowed so that the first one reaches the caller.
        try {
            f.close();
        } catch (...) {
        }
        throw;
    }
    f.close();
}

}  // namespace

CHvkDelList* hvk_DelListOpen(HvkIndexDesc* d, int32_t create, HvkStatus* status)
{
    DelList* l = new (std::nothrow) DelList{};
    if (l == nullptr) {
        hvk_StatusSet(status, HVK_RC_MEMORY, 3410, nullptr, nullptr, 0);
        return nullptr;
    }
    // Without a descriptor the caller gets an empty list that is tied to no file.
    if (d == nullptr) return reinterpret_cast<CHvkDelList*>(l);
    try {
        char path[HVK_IDX_PATH];
        hvk_MakeIndexPath(path, sizeof path, d, HVK_K_DEL);
        loadDelList(l, path);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
        delete l;
        return nullptr;
    } catch (const std::bad_alloc&) {
        hvk_StatusSet(status, HVK_RC_MEMORY, 3451, nullptr, nullptr, 0);
        delete l;
        return nullptr;
    }
    // With create 0 an empty list is returned as null without a failure, so null alone does not
    // mean an error; status has to be checked.
    if (create == 0 && l->docs.empty()) {
        delete l;
        return nullptr;
    }
    return reinterpret_cast<CHvkDelList*>(l);
}

// Takes over the list and frees it on every path, written or not, so the caller must not use it
// afterwards. An empty list, a null descriptor or an index check other than 'E' writes nothing.
void hvk_DelListSave(CHvkDelList* list, HvkIndexDesc* d, HvkStatus* status)
{
    if (list == nullptr) return;
    DelList* l = del(list);
    HvkStatus scratch{};
    if (d != nullptr && !l->docs.empty() && hvk_IndexCheckExists(d, nullptr, &scratch) == 'E') {
        char path[HVK_IDX_PATH];
        // The directory has to exist first, since opening a file for writing does not create it.
        hvk_MakeIndexPath(path, sizeof path, d, HVK_K_DELDIR | HVK_K_MARK_NEW);
        hvk_MakeDirs(path);
        hvk_MakeIndexPath(path, sizeof path, d, HVK_K_DEL | HVK_K_MARK_NEW);
        CHvkFile f;
        try {
            f.open(path, "wb");
            hvk_PutBE32(l->header, (uint32_t)l->docs.size());
            f.write(l->header, sizeof l->header);
            // Turns the numbers into file order inside the list itself, which is acceptable
            // because the list is deleted below.
            for (uint32_t& v : l->docs) hvk_PutBE32(reinterpret_cast<uint8_t*>(&v), v);
            f.write(l->docs.data(), (uint32_t)(l->docs.size() * 4));
            f.close();
        } catch (const CHvkException& e) {
            hvk_StatusCopy(status, e);
            // The file may still be open after a failed write; a failure while closing is ignored,
            // so status keeps the first one.
            try {
                f.close();
            } catch (...) {
            }
        }
    }
    delete l;
}

// Null for an empty list as well as for no list. The pointer leads into the list's own storage and
// is valid only until hvk_DelListSave frees it.
const uint32_t* hvk_DelListGetDocs(CHvkDelList* list)
{
    return list != nullptr && !del(list)->docs.empty() ? del(list)->docs.data() : nullptr;
}

uint32_t hvk_DelListGetCount(CHvkDelList* list)
{
    return list != nullptr ? (uint32_t)del(list)->docs.size() : 0;
}
