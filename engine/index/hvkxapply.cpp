#include "hvkxapply.h"

#include <errno.h>
#include <string.h>

#include "hvkblkf.h"
#include "hvkbuf.h"
#include "hvkidesc.h"
#include "hvkstatus.h"

namespace {

struct MapKind {
    uint8_t data; /* path kind of the data file */
    uint8_t map;  /* path kind of its live map */
    int geometry; /* index into the block geometry */
    bool slotMap; /* SC (slot map) or NC/LC (free list) */
};

const MapKind kMaps[] = {
    {HVK_K_SB, HVK_K_SC, 0, true},
    {HVK_K_ND, HVK_K_NC, 1, false},
    {HVK_K_LF, HVK_K_LC, 2, false},
};

void path(char* out, const HvkIndexDesc* d, uint8_t code) {
    if (hvk_MakeIndexPath(out, HVK_IDX_PATH, d, code) < 0) throw CHvkException(HVK_RC_NAME_LENGTH, 238);
}

// 'E' present, 'N' absent; any other failure of the test (access denied
// among them) is an error, never "absent".
char present(const char* p) {
    errno = 0;
    if (hvk_Access(p, 0) == 0) return 'E';
    int e = errno;
    if (e == ENOENT || e == ENOTDIR) return 'N';
    throw CHvkException(HVK_RC_OPEN, 3130, p, nullptr, e);
}

// Loads the map at from (checked against the block size) and writes it to
// to: beside the target first, then moved into place, so a failed write
// never leaves the target damaged.
void rollMap(const MapKind& k, uint32_t blockSize, const char* from, const char* to) {
    char tmp[HVK_IDX_PATH + 2];
    if (strlen(to) + 2 > sizeof tmp) throw CHvkException(HVK_RC_NAME_LENGTH, 238);
    strcpy(tmp, to);
    strcat(tmp, "~");
    if (k.slotMap) {
        CHvkSlotMapFile m;
        m.load(from);
        if (m.blockSize() != blockSize) throw CHvkException(HVK_RC_INTEGRITY, HVK_EC_SLOTMAP_DAMAGED, from);
        m.save(tmp);
    } else {
        CHvkFreeListFile m;
        m.load(from, blockSize);
        m.save(tmp);
    }
    hvk_BlockFileReplace(tmp, to);
}

}  // namespace

void hvk_XIndexApplyUpdateLogs(HvkIndexDesc* d) {
    char data[HVK_IDX_PATH], live[HVK_IDX_PATH], pending[HVK_IDX_PATH], dir[HVK_IDX_PATH];
    for (const MapKind& k : kMaps) {
        uint32_t blockSize = (uint32_t)d->blockGeometry[k.geometry] * 1024;
        path(data, d, k.data);
        path(live, d, k.map);
        path(pending, d, (uint8_t)(k.map | HVK_K_MARK_NEW));
        if (present(pending) == 'E') {
            rollMap(k, blockSize, pending, live);
        } else if (present(live) == 'E') {
            path(dir, d, HVK_K_PARTDIR | HVK_K_MARK_NEW);
            (void)hvk_MakeDirs(dir);
            rollMap(k, blockSize, live, pending);
        } else if (present(data) == 'E') {
            // Without any map every block of the file would count as free.
            throw CHvkException(HVK_RC_INTEGRITY,
                                k.slotMap ? HVK_EC_SLOTMAP_DAMAGED : HVK_EC_FREELIST_DAMAGED, live);
        }
    }
}

void hvk_BlockFilesApplyUpdates(HvkIndexDesc* d, HvkStatus* status) {
    d->formatFlags |= HVK_FMT_APPLY_UPD;
    try {
        hvk_XIndexApplyUpdateLogs(d);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
}
