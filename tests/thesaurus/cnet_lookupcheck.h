/* Reading a thesaurus term list the way an application does: through an
 * iterator and duvThesaurusEntryObtainData. */
#ifndef TESTS_THESAURUS_CNET_LOOKUPCHECK_H
#define TESTS_THESAURUS_CNET_LOOKUPCHECK_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hvkcnetapi.h"

struct TermEntry {
    std::string term;
    int depth, strength, type, user;
    bool operator==(const TermEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TermEntry& e) {
    return os << "{" << e.term << " d" << e.depth << " s" << e.strength << " t" << e.type << " u" << e.user
              << "}";
}

// The entry at the iterator.
inline TermEntry readEntry(DuvTyIteratorHandle it) {
    char buf[192];
    uint64_t len = 0;
    uint8_t strength = 0;
    uint16_t depth = 0, user = 0;
    int32_t type = 0;
    EXPECT_EQ(0, duvThesaurusEntryObtainData(it, buf, &len, &strength, &depth, &type, &user));
    return {std::string(buf, len), depth, strength, type, user};
}

// Every entry of list, read through a new iterator.
inline std::vector<TermEntry> listEntries(DuvTyListHandle list) {
    DuvTyIteratorHandle it = nullptr;
    EXPECT_EQ(0, duvHandleNewIterator(list, &it));
    std::vector<TermEntry> out;
    for (bool on = duvListIteratorSetToFirst(it) != 0; on; on = duvListIteratorSetToNext(it, 1) != 0)
        out.push_back(readEntry(it));
    duvHandleDeleteIterator(&it);
    return out;
}

#endif
