/* Deletion lists; see hvkdel.h. */
#include "hvkdel.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "hvkbuf.h"
#include "hvkcoder.h"

namespace {
/* Engine files may be chunked: a directory of numbered chunks. */
bool fileExists(const char* path) {
    // A null path counts as missing, so load does nothing when it is given one. The type is not
    // tested: a directory passes as well as a plain file.
    struct stat st;
    return path != nullptr && ::stat(path, &st) == 0;
}

bool dirExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const char* dir, const char* name) { return std::string(dir) + "/" + name; }
}  // namespace

CHvkDelList::CHvkDelList() { memset(m_header, 0, sizeof m_header); }

CHvkDelList::~CHvkDelList() {
    free(m_docs);
    if (isOpen()) {
        // The close may throw, and an exception leaving a destructor would end the program, so it
        // is swallowed here. Callers that need to know of a failed close get it from load and
        // save, which close the file themselves.
        try {
            close();
        } catch (const CHvkException&) {
        }
    }
}

void CHvkDelList::load(const char* path) {
    if (!fileExists(path)) return;
    open(path, "rb");
    bool failed = false;
    // Holds the first error while the file is still closed below. A read error therefore wins over
    // a close error that follows it.
    CHvkException first(0, 0);
    try {
        int64_t size = this->size();
        read(m_header, HVK_DEL_HEADER);
        // The count must fit the file: a count of 10 needs 40 bytes after the 32-byte header, so a
        // file of 60 bytes is refused with 3353 before anything is allocated.
        uint32_t n = hvk_GetBE32(m_header);
        m_count = m_capacity = n;
        // A count the file cannot hold is a short file, not an allocation.
        if ((uint64_t)n * 4 > (uint64_t)(size - HVK_DEL_HEADER)) fail(HVK_RC_READ, 3353);
        // An empty list still asks for 4 bytes, because malloc(0) may return null and would then
        // be taken for a lack of memory.
        uint32_t* docs = static_cast<uint32_t*>(malloc(n ? (size_t)n * 4 : 4));
        if (docs == nullptr) throw CHvkException(HVK_RC_MEMORY, 3451);
        // The new numbers replace the old ones, they are not merged. The old array goes only once
        // the new one is there.
        free(m_docs);
        m_docs = docs;
        read(m_docs, n * 4);
        for (uint32_t i = 0; i < n; ++i)
            m_docs[i] = hvk_GetBE32(reinterpret_cast<const uint8_t*>(m_docs + i));
    } catch (const CHvkException& e) {
        first = e;
        failed = true;
    }
    try {
        close();
    } catch (const CHvkException& e) {
        if (!failed) first = e;
        failed = true;
    }
    if (failed) throw first;
}

void CHvkDelList::save(const char* path) {
    // Returns before the open, so a file already at path is neither truncated nor removed when the
    // list is empty.
    if (m_count == 0) return;
    open(path, "wb");
    bool failed = false;
    CHvkException first(0, 0);
    try {
        hvk_PutBE32(m_header, m_count);
        write(m_header, HVK_DEL_HEADER);
        for (uint32_t i = 0; i < m_count; ++i) hvk_PutBE32(reinterpret_cast<uint8_t*>(m_docs + i), m_docs[i]);
        write(m_docs, m_count * 4);
    } catch (const CHvkException& e) {
        first = e;
        failed = true;
    }
    // Back to host order, so the list stays usable after saving.
    for (uint32_t i = 0; i < m_count; ++i)
        m_docs[i] = hvk_GetBE32(reinterpret_cast<const uint8_t*>(m_docs + i));
    try {
        close();
    } catch (const CHvkException& e) {
        if (!failed) first = e;
        failed = true;
    }
    if (failed) throw first;
}

void CHvkDelList::addDocs(const uint32_t* docs, uint32_t n) {
    if (n == 0) return;
    // The new numbers are first placed behind the list, in the spare room from m_count on, so
    // there must be space for all n, duplicates included.
    if ((uint64_t)m_capacity < (uint64_t)m_count + n) {
        // Grows by at least 256 entries: from capacity 0, adding 10 gives 256; from 256, adding
        // 300 gives 556. As m_count never exceeds m_capacity here, the sum always has room for n
        // more.
        uint64_t cap = (uint64_t)m_capacity + std::max<uint32_t>(n, 256);
        // Keeps the byte size, four times the capacity, within 32 bits, which save needs for its
        // m_count * 4.
        if (cap > UINT32_MAX / 4) throw CHvkException(HVK_RC_MEMORY, 3452);
        // The result goes into p first: when realloc fails the old array is still valid and still
        // owned by m_docs.
        void* p = realloc(m_docs, (size_t)cap * 4);
        if (p == nullptr) throw CHvkException(HVK_RC_MEMORY, 3452);
        m_docs = static_cast<uint32_t*>(p);
        m_capacity = (uint32_t)cap;
    }
    uint32_t* run = m_docs + m_count;
    memcpy(run, docs, (size_t)n * 4);
    std::sort(run, run + n);
    // After the sort the last number is the largest, so one test covers the run. m_count has not
    // moved yet, so the list is unchanged when this throws.
    if (run[n - 1] >= HVK_DEL_DOC_LIMIT) throw CHvkException(HVK_RC_DOCNO_RANGE, (int32_t)run[n - 1]);
    uint32_t k = (uint32_t)(std::unique(run, run + n) - run);
    if (m_count == 0) {
        m_count = k;
        return;
    }
    // Drop what is already present, then merge from the back in place.
    uint32_t kept = 0;
    const uint32_t* present = m_docs;
    const uint32_t* pend = m_docs + m_count;
    const uint32_t* from = present;
    for (uint32_t i = 0; i < k; ++i) {
        // Both sequences ascend, so each search starts where the previous one ended. With 3, 7, 9
        // in the list and a run of 7, 8, the 7 is found and dropped and only 8 is kept.
        from = std::lower_bound(from, pend, run[i]);
        if (from != pend && *from == run[i]) continue;
        run[kept++] = run[i];
    }
    if (kept == 0) return;
    // The merge writes into the very slots the run occupies, so the kept numbers must be moved out
    // first.
    uint32_t* add = static_cast<uint32_t*>(malloc((size_t)kept * 4));
    if (add == nullptr) throw CHvkException(HVK_RC_MEMORY, 3452);
    memcpy(add, run, (size_t)kept * 4);
    // Signed, because a and b run down to -1. For 3, 7, 9 plus 8: 9 moves to slot 3, 8 goes to
    // slot 2, and 3 and 7 already lie where they belong when b runs out.
    int64_t a = (int64_t)m_count - 1, b = (int64_t)kept - 1, out = (int64_t)m_count + kept - 1;
    while (b >= 0) {
        if (a >= 0 && m_docs[a] > add[b])
            m_docs[out--] = m_docs[a--];
        else
            m_docs[out--] = add[b--];
    }
    free(add);
    m_count += kept;
}

/* ---- plain functions ---- */

CHvkDelList* hvk_DelListOpenPath(const char* path, int32_t create, HvkStatus* status) {
    CHvkDelList* l = new (std::nothrow) CHvkDelList;
    if (l == nullptr) {
        hvk_StatusSet(status, HVK_RC_MEMORY, 3410, nullptr, nullptr, 0);
        return nullptr;
    }
    try {
        if (path != nullptr) l->load(path);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
        delete l;
        return nullptr;
    }
    // This null comes with status untouched, so a caller tells an empty list from a failure by
    // status, not by the pointer.
    if (path != nullptr && !create && l->count() == 0) {
        delete l;
        return nullptr;
    }
    return l;
}

void hvk_DelListSavePath(CHvkDelList* list, const char* dir, const char* path, HvkStatus* status) {
    if (list == nullptr) return;
    try {
        if (dir != nullptr && hvk_MakeDirs(dir) != 0) throw CHvkException(HVK_RC_OPEN, 3351, dir);
        // An empty list leaves the directory made but no file in it, the case hvk_DelDirsSwitch
        // handles by carrying the current list over.
        if (path != nullptr) list->save(path);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
    delete list;
}

const uint32_t* hvk_DelListGetDocs(const CHvkDelList* list) { return list ? list->docs() : nullptr; }
uint32_t hvk_DelListGetCount(const CHvkDelList* list) { return list ? list->count() : 0; }

void hvk_DelDirsSwitch(const HvkDelSwitch* parts, int32_t count, char letter, HvkStatus* status) {
    if (parts == nullptr || count <= 0) return;
    if (letter == 'C') {
        for (int32_t i = 0; i < count; ++i) hvk_TreeRemove(parts[i].newDir);
        return;
    }
    try {
        // A sub-part whose run saved nothing keeps its current list.
        for (int32_t i = 0; i < count; ++i) {
            std::string cur = join(parts[i].curDir, parts[i].fileName);
            std::string fresh = join(parts[i].newDir, parts[i].fileName);
            if (fileExists(fresh.c_str()) || !fileExists(cur.c_str())) continue;
            CHvkDelList keep;
            keep.load(cur.c_str());
            // The run may not have made this directory when it saved nothing.
            if (hvk_MakeDirs(parts[i].newDir) != 0) throw CHvkException(HVK_RC_OPEN, 3351, parts[i].newDir);
            keep.save(fresh.c_str());
        }
        // A '%' directory beside a current one is left over from a finished switch.
        for (int32_t i = 0; i < count; ++i)
            if (dirExists(parts[i].curDir) && dirExists(parts[i].oldDir)) hvk_TreeRemove(parts[i].oldDir);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
        return;
    }
    struct Move {
        const char* from;
        const char* to;
    };
    Move moves[2 * 64];
    int32_t n = 0;
    int32_t parts2 = std::min<int32_t>(count, 64);
    // All current directories move away before any new one moves in. Sub-parts may share a
    // directory: done one sub-part at a time, the second would move the freshly placed lists to
    // the '%' name.
    for (int32_t i = 0; i < parts2; ++i) moves[n++] = {parts[i].curDir, parts[i].oldDir};
    for (int32_t i = 0; i < parts2; ++i) moves[n++] = {parts[i].newDir, parts[i].curDir};
    bool done[2 * 64] = {};
    for (int32_t k = 0; k < n; ++k) {
        if (!dirExists(moves[k].from)) continue;  // shared with an earlier sub-part, or never made
        if (hvk_RenameFile(moves[k].from, moves[k].to) == 0) {
            done[k] = true;
            continue;
        }
        // Recorded before the moves back, which could change errno.
        hvk_StatusFile(status, HVK_RC_RENAME, 1807, moves[k].from, errno);
        // Undone in reverse, since a current name must be free again before the '%' directory can
        // return to it. Only moves marked in done are undone, not skipped ones.
        for (int32_t j = k - 1; j >= 0; --j)
            if (done[j]) hvk_RenameFile(moves[j].to, moves[j].from);
        return;
    }
    // Reached only when no move failed; until here the '%' directories are what a failed switch
    // returns to.
    for (int32_t i = 0; i < parts2; ++i) hvk_TreeRemove(parts[i].oldDir);
}
