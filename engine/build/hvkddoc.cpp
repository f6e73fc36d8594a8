/* Document deletion runs. */
#include "hvkddoc.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "hvkcrun.h"
#include "hvkdel.h"
#include "hvkidesc.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

namespace {

std::string pathOf(const HvkIndexDesc& d, uint8_t code) {
    char p[HVK_IDX_PATH];
    hvk_MakeIndexPath(p, sizeof p, &d, code);
    return p;
}

}  // namespace

// *cwpp ends null when the work area can't be allocated. Leftovers are looked for once the
// descriptors are filled, as a failed setup leaves nothing reliable to find them by.
void hvk_DelDocOpen(HvkWorkArea** cwpp, const char* idxname, const char* idxdir, const char* letters,
                    const char* partName, HvkStatus* gsp) {
    *cwpp = nullptr;
    HvkWorkArea* wa = hvk_WorkAreaNew("");
    if (wa == nullptr) {
        hvk_Fail(gsp, HVK_RC_MEMORY, 1810);
        return;
    }
    wa->part_name = partName;
    hvk_WorkPartDescsSet(wa, idxname, idxdir, letters, partName, gsp);
    if (!hvk_Failed(gsp)) hvk_WorkLeftoversRemove(wa, gsp);
    *cwpp = wa;
}

// The test for n == 0 comes first, so an empty batch succeeds even with a null work area. A
// negative n adds no numbers but still opens both lists.
void hvk_DelDocMark(HvkWorkArea* wa, int32_t n, const int32_t* docs, HvkStatus* gsp) {
    if (n == 0) return;
    if (wa == nullptr) return (void)hvk_Fail(gsp, HVK_RC_HANDLE, 3402);
    if (docs == nullptr) return (void)hvk_Fail(gsp, HVK_RC_PARAM, 3403);
    std::vector<uint32_t> numbers(docs, docs + (n < 0 ? 0 : n));
    for (int i = 0; i < 2; ++i) {
        HvkIndexDesc& d = wa->desc[i];
        if (d.delList == nullptr) {
            // A status of its own keeps the outcome of this open apart from whatever gsp holds
            // already.
            HvkStatus s{};
            d.delList = hvk_DelListOpen(&d, 1, &s);
            if (hvk_Failed(&s) || d.delList == nullptr) {
                if (d.delList != nullptr) hvk_DelListSave(d.delList, nullptr, &s);
                d.delList = nullptr;
                hvk_StatusCopy(gsp, &s);
                // A null list without a failure code would look like success to the caller, so it
                // is reported as out of memory.
                if (!hvk_Failed(gsp)) hvk_Fail(gsp, HVK_RC_MEMORY, 3410);
                return;
            }
        }
        try {
            d.delList->addDocs(numbers.data(), static_cast<uint32_t>(numbers.size()));
        } catch (const CHvkException& e) {
            hvk_StatusCopy(gsp, e);
            return;
        }
    }
}

void hvk_DelDocSaveLists(HvkWorkArea* wa, HvkStatus* gsp) {
    if (wa == nullptr) return;
    for (int i = 0; i < 2; ++i) {
        HvkIndexDesc& d = wa->desc[i];
        if (d.delList == nullptr) continue;
        d.formatFlags |= HVK_FMT_TAKE_INFO;
        CHvkDelList* list = d.delList;
        // The descriptor lets go of the list before the save, so hvk_DelDocFree doesn't meet it a
        // second time, whether the save succeeds or not.
        d.delList = nullptr;
        hvk_DelListSave(list, &d, gsp);
        if (hvk_Failed(gsp)) return;
    }
}

void hvk_DelDocFinishFiles(HvkWorkArea* full, HvkWorkArea* item, char letter, HvkStatus* gsp) {
    std::vector<std::string> paths;
    // Two areas give at most six paths. Growth beyond the reserve would move the strings, and a
    // short string keeps its characters inside itself, so its c_str() pointer would dangle.
    paths.reserve(16);
    std::vector<HvkDelSwitch> parts;
    for (HvkWorkArea* wa : {full, item}) {
        if (wa == nullptr) continue;
        // A copy, so that the change of generation doesn't reach the work area.
        HvkIndexDesc old = wa->desc[0];
        old.generation = HVK_GEN_OLD_MAIN;
        // Main and supplementary lists of a kind share their directories.
        paths.push_back(pathOf(wa->desc[0], HVK_K_DELDIR));
        paths.push_back(pathOf(wa->desc[2], HVK_K_DELDIR));
        paths.push_back(pathOf(old, HVK_K_DELDIR));
        size_t b = paths.size() - 3;
        parts.push_back({paths[b].c_str(), paths[b + 1].c_str(), paths[b + 2].c_str(), "Main.DEL"});
        parts.push_back({paths[b].c_str(), paths[b + 1].c_str(), paths[b + 2].c_str(), "Supp.DEL"});
    }
    // The strings were reserved, so the pointers above stay valid.
    hvk_DelDirsSwitch(parts.data(), static_cast<int32_t>(parts.size()), letter == 'C' ? 'C' : 'G', gsp);
}

void hvk_DelDocFree(HvkWorkArea* wa) {
    if (wa == nullptr) return;
    hvk_WorkAreaFree(wa);  // drops the deletion lists unwritten
}
