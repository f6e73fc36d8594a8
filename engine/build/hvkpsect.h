/* The section a flush writes of a creation run's key table (hvkktab.h):
 * the keys sorted into section order and handed to the section sink
 * (hvkpatt.h), each key's documents read from its chain.
 *
 * Section order: the groups in turn (special, character, fixed, variable
 * keys), within a group by the first eight key bytes as a big-endian
 * number, then a variable key's further bytes, a key before its
 * extensions. Past 512 keys they are sorted by those eight bytes, least
 * significant first, one pass a byte that varies among them, then by
 * group, and the runs still alike by their further bytes; below that by a
 * comparison sort of the same order. Either way equal keys cannot occur, so
 * the order is the same.
 *
 * Within a key documents ascend: a key whose documents arrived out of
 * order has its entries sorted by document, equal documents kept in
 * arrival order; a document that then comes twice, or a position that
 * went back within a document, fails the flush (22, 23). Positions keep
 * their arrival order and go to the sink as the chain holds their codes.
 * A flush that keeps the current document stops every chain where that
 * document's occurrences begin, and leaves out the keys it alone has. */
#ifndef HVKPSECT_H
#define HVKPSECT_H

#include <stdint.h>

#include "hvkpatt.h"

/* What a flush writes: the section's record, and whether the table's last
 * epoch (the current document) stays out of it. */
struct HvkFlushJob {
    HvkSectionInfo info;
    bool keep;
    int32_t usedMb;
    int32_t runDocs;
};

/* The flush's section from table t, sorted and handed to the sink; the
 * progress shown as the flush goes. Reads t alone (and its scratch), so
 * that a flusher thread can write it while the run fills another table. */
void hvk_PattWriteSection(HvkWorkArea* wa, HvkKeyTable* t, const HvkFlushJob& job, HvkStatus* status);

#endif
