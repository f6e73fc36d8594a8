/* Posting stores: the lists of one sub-part's keys, handed out per key
 * record, merged and written back into the record's list fields.
 *
 * List fields of a 28-byte key record (host order): 8 kind, 9 size bits
 * 32-39, 10-11 block offset, 12-15 address, 16-19 size bits 0-31, 20-23
 * last document, 24-27 document count. Kind 16: a key without a stored
 * list.
 *
 * The X-index store keeps a key's list in the SB file while it is small
 * (below 2048 bytes) or medium (below 0.968 of an LF block) and as a B-tree
 * list beyond; a tree list never changes kind again. */
#ifndef HVKSTORE_H
#define HVKSTORE_H

#include <stdint.h>

#include <memory>

#include "hvkbtree.h"
#include "hvkdel.h"
#include "hvkpost.h"
#include "hvksbf.h"
#include "hvktlist.h"

#define HVK_KEY_RECORD 28
#define HVK_KIND_NO_LIST 16

void hvk_KeyToDesc(const uint8_t* key, HvkListDesc* d);
/* Writes size, address, block offset, count and last document; the kind
 * and the high size byte only when asked. */
void hvk_DescToKey(const HvkListDesc& d, uint8_t* key, bool kind, bool sizeHigh);

class CHvkPostStore : public CHvkObject {
public:
    ~CHvkPostStore() override;

    virtual void close() = 0;
    virtual CHvkPostList* selectList(const uint8_t* key) = 0;
    virtual CHvkPostList* newList() = 0;
    /* A new list object for reading, owned by the caller. */
    virtual CHvkPostList* openListReader(const uint8_t* key) = 0;
    /* A failure leaves the key record unchanged. */
    virtual void writeList(uint8_t* key) = 0;
    virtual uint64_t size() = 0;
    virtual void beginUpdate() {}
    virtual void endUpdate() {}
    virtual void cancelUpdate() {}

    /* Gathers an input list for the next writeList (not owned); 11/3504. */
    void addList(CHvkPostList* list);
    int32_t listCount() const { return (int32_t)m_listCount; }
    CHvkPostList* current() const { return m_current; }
    const HvkListDesc& listDesc() const { return m_listDesc; }

protected:
    CHvkPostList** m_lists = nullptr;
    uint32_t m_listCount = 0;
    CHvkPostList* m_current = nullptr;
    HvkListDesc m_listDesc{};
    uint32_t m_listCapacity = 0;
};

/* The files of an X-index: data files, the maps read at open and the maps
 * an update writes (null in a read-only store), block sizes in KB. */
struct HvkXIndexFiles {
    const char* sb;
    const char* nd;
    const char* lf;
    const char* sbMapIn;
    const char* ndMapIn;
    const char* lfMapIn;
    const char* sbMapOut;
    const char* ndMapOut;
    const char* lfMapOut;
    uint16_t sbKB, ndKB, lfKB;
};

class CHvkXIndexStore : public CHvkPostStore {
public:
    CHvkXIndexStore();
    ~CHvkXIndexStore() override;

    /* mode "rb" or "r": read-only, the data files alone. */
    void open(const HvkXIndexFiles& files, const char* mode);
    void close() override;
    CHvkPostList* selectList(const uint8_t* key) override;
    CHvkPostList* newList() override;
    CHvkPostList* openListReader(const uint8_t* key) override;
    void writeList(uint8_t* key) override;
    uint64_t size() override { return 0; }
    void beginUpdate() override;
    void endUpdate() override;
    void cancelUpdate() override;

    uint32_t kindThreshold() const { return m_kindThreshold; }
    bool readOnly() const { return m_readOnly != 0; }
    bool updating() const { return m_updating != 0; }
    CHvkSbFile* sbFile() const { return m_sb.get(); }
    CHvkBTreeFile* ndFile() const { return m_nd.get(); }
    CHvkBTreeFile* lfFile() const { return m_lf.get(); }

private:
    CHvkPostList* listOfKind(int32_t kind);
    /* Appends the inputs to the tree list, document by document; any number of inputs. */
    void mergeTreeList(CHvkPostList** lists, int32_t count);
    void deleteLists();

    uint32_t m_kindThreshold = 0;
    std::unique_ptr<CHvkSbFile> m_sb;
    std::unique_ptr<CHvkBTreeFile> m_nd;
    std::unique_ptr<CHvkBTreeFile> m_lf;
    std::unique_ptr<CHvkSmallList> m_small;
    std::unique_ptr<CHvkMediumList> m_medium;
    std::unique_ptr<CHvkTreeList> m_tree;
    uint8_t m_readOnly = 0;
    uint8_t m_updating = 0;
    /* Merge scratch, grown as needed. */
    CHvkBufferedList** m_mIn = nullptr;
    CHvkPostBuffer** m_mBuf = nullptr;
    int32_t* m_mDoc = nullptr;
    int32_t* m_mOrder = nullptr;
    CHvkPostBuffer** m_mTake = nullptr;
    int32_t m_mCap = 0;
    std::unique_ptr<CHvkPostBuffer> m_mOut;
};

/* The sequential store: lists one after another in one plain file (the
 * section files of creation and merge). */
class CHvkSharedSeqStore;
class CHvkSeqStore : public CHvkPostStore {
public:
    /* ownsFile 1: the store makes its own file object (11/3503). */
    explicit CHvkSeqStore(int32_t ownsFile);
    ~CHvkSeqStore() override;

    /* The list reads through a window of windowSize bytes at window (none: 0, null). */
    virtual void open(const char* path, const char* mode, uint32_t windowSize, uint8_t* window);
    void close() override;
    CHvkPostList* selectList(const uint8_t* key) override;
    CHvkPostList* newList() override;
    CHvkPostList* openListReader(const uint8_t* key) override;
    void writeList(uint8_t* key) override;
    uint64_t size() override;

    virtual int read(void* buf, uint32_t len) { return m_file->read(buf, len); }
    virtual void write(const void* data, uint32_t len) { m_file->write(data, len); }
    virtual void seek(int64_t offset, int origin) { m_file->seek(offset, origin); }
    virtual int64_t tell() { return m_file->tell(); }

    /* A shared store over this store's file (11/3510). */
    CHvkSharedSeqStore* clone();
    CHvkFile* file() const { return m_file; }
    /* List readers read whole lists of up to a quarter of limit bytes in
     * place, from copies the store keeps, up to limit bytes (the oldest
     * copies go first); 0 keeps none. */
    void holdLists(uint64_t limit);

protected:
    virtual CHvkWindowSeqList* activeList() const { return m_list.get(); }
    void writeListInto(CHvkWindowSeqList* list, uint8_t* key);

    std::unique_ptr<CHvkWindowSeqList> m_list;
    CHvkFile* m_file = nullptr; /* a shared store owns it only when m_ownsFile */

private:
    struct HeldLists;
    /* The reader of a held list, or null when the list is not held. */
    CHvkPostList* heldReader(const HvkListDesc& d);
    std::unique_ptr<HeldLists> m_held;
};

/* A sequential store that reads the file of another one (or its own). */
class CHvkSharedSeqStore : public CHvkSeqStore {
public:
    CHvkSharedSeqStore() : CHvkSeqStore(0) {}
    ~CHvkSharedSeqStore() override;

    /* With a file from clone, path and mode are not used; dataLength is the readable length. */
    void openShared(const char* path, const char* mode, uint64_t dataLength, uint32_t windowSize,
                    uint8_t* window);
    void close() override;
    CHvkPostList* selectList(const uint8_t* key) override;
    CHvkPostList* newList() override;
    void writeList(uint8_t* key) override;

private:
    friend class CHvkSeqStore;
    CHvkWindowSeqList* activeList() const override { return m_shared.get(); }
    std::unique_ptr<CHvkWindowSeqList> m_shared;
    uint8_t m_ownsFile = 0;
};

/* X-index file operations (they throw CHvkException). Create: empty data
 * files with empty maps at the map-out paths. Move and copy: for each data
 * file that exists its map (map-in path) must load, then the data file
 * replaces the target's; maps are not moved. Delete: the data files that
 * exist. */
void hvk_XIndexCreateFiles(const HvkXIndexFiles& files);
void hvk_XIndexMoveFiles(const HvkXIndexFiles& from, const HvkXIndexFiles& to);
void hvk_XIndexCopyFiles(const HvkXIndexFiles& from, const HvkXIndexFiles& to);
void hvk_XIndexDeleteFiles(const HvkXIndexFiles& files);

/* One input section of a section merge. */
struct HvkSectionCursor {
    CHvkPostStore* store;
    CHvkDelList* deletions; /* may be null */
    uint8_t key[HVK_KEY_RECORD];
    int32_t docCount;
    char holds; /* 'Y' when the section holds the key being merged */
};

/* Merges one key's postings of the inputs into the target's list and fills
 * the list fields of key; counter gets one per list taking part. */
void hvk_MergeKeyPostings(HvkSectionCursor* target, HvkSectionCursor* inputs, int32_t count, uint8_t* key,
                          int32_t* counter, HvkStatus* status);

#endif
