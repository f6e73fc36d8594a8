/* Deletion lists: the sorted set of deleted document numbers of one
 * sub-part of an index part, kept in a small file.
 *
 * File (big-endian): 0 4 count | 4 28 rest of the header (zero when new,
 * carried over from the file a list was loaded from) | 32 4 x count
 * document numbers, ascending, unique. An empty list is never written; a
 * missing file reads as an empty list.
 *
 * A deletion run writes the changed lists into the '#' generation and then
 * switches the generations' deletion-list directories into place
 * (hvk_DelDirsSwitch). */
#ifndef HVKDEL_H
#define HVKDEL_H

#include <stdint.h>

#include "hvkobj.h"

#define HVK_DEL_HEADER 32
#define HVK_DEL_DOC_LIMIT UINT32_C(0x7fffffff)

class CHvkDelList : public CHvkFile {
public:
    CHvkDelList();
    ~CHvkDelList() override;

    /* Nothing when no file exists at path. 11/3451 without memory. */
    void load(const char* path);
    /* Nothing written for an empty list. */
    void save(const char* path);
    /* 30 with the number as sub-code for a number of 0x7fffffff or more
     * (nothing added); 11/3452 when the array cannot grow. */
    void addDocs(const uint32_t* docs, uint32_t n);

    uint32_t count() const { return m_count; }
    const uint32_t* docs() const { return m_docs; }
    uint32_t capacity() const { return m_capacity; }
    const uint8_t* header() const { return m_header; }

private:
    uint8_t m_header[HVK_DEL_HEADER];
    uint32_t m_count = 0;
    uint32_t* m_docs = nullptr;
    uint32_t m_capacity = 0;
};

/* The list of the file at path, or null after a failure (in status) and,
 * with create 0, when the list is empty. 11/3410 without memory. */
CHvkDelList* hvk_DelListOpenPath(const char* path, int32_t create, HvkStatus* status);
/* Makes dir (null: none) with its parents, saves the list to path (null:
 * nothing is written) and deletes the list, also after a failure. */
void hvk_DelListSavePath(CHvkDelList* list, const char* dir, const char* path, HvkStatus* status);
const uint32_t* hvk_DelListGetDocs(const CHvkDelList* list);
uint32_t hvk_DelListGetCount(const CHvkDelList* list);

/* One sub-part's deletion-list directories in a generation switch: the
 * current one, the '#' one the run wrote, the '%' one the current moves to,
 * and the list's file name inside them. */
struct HvkDelSwitch {
    const char* curDir;
    const char* newDir;
    const char* oldDir;
    const char* fileName;
};

/* letter 'C': the '#' directories are removed. Otherwise the '#' lists
 * become current: a sub-part whose run wrote no new list keeps its current
 * one (carried into the '#' directory first), the current directories move
 * to their '%' names, the '#' ones to the current names, and the '%' ones
 * are removed. A move that fails (9/1807) moves back what was moved, so
 * the current lists stay as they were. */
void hvk_DelDirsSwitch(const HvkDelSwitch* parts, int32_t count, char letter, HvkStatus* status);

#endif
