/*
 * Keeps a relation set as three bit masks (symmetric, higher, lower) and converts relation numbers
 * to type codes. cnet_BuildRelationSet fills the masks through cnet_SetRelationBit, and
 * cnet_TestRelation reads them with the same layout: number n is bit n - 1, counted from the high
 * end of the first byte.
 */
#include "cnet_relation.h"

#include <string.h>

#include "cnet_status.h"

namespace {

constexpr int kUserBase = 127;  // user relation n is number 127 + n

void setUserRange(uint8_t* mask) {
    for (int r = kUserBase + 1; r <= 255; ++r) cnet_SetRelationBit(mask, r);
}

}  // namespace

// Clears and fills 16 bytes, so area must have that many. A built-in number without a type of its
// own yields CNET_TYPE_NONE.
void cnet_RelationToType(uint8_t* area, HvkCNETRelation rel) {
    memset(area, 0, 16);
    const bool user = rel.number > kUserBase;
    uint8_t type = CNET_TYPE_NONE;
    switch (rel.kind) {
        case CNET_KIND_SYMMETRIC:
            type = user              ? CNET_TYPE_USER_SYMMETRIC
                   : rel.number == 1 ? CNET_TYPE_SYNONYM
                   : rel.number == 2 ? CNET_TYPE_RELATED
                                     : CNET_TYPE_NONE;
            break;
        case CNET_KIND_HIGHER:
            type = user ? CNET_TYPE_USER_HIGHER : rel.number == 1 ? CNET_TYPE_HIGHER : CNET_TYPE_NONE;
            break;
        case CNET_KIND_LOWER:
            type = user ? CNET_TYPE_USER_LOWER : rel.number == 1 ? CNET_TYPE_LOWER : CNET_TYPE_NONE;
            break;
        default:
            break;
    }
    area[0] = type;
    // User relations are given by their own number: 130 becomes 3.
    area[1] = type >= CNET_TYPE_USER_SYMMETRIC ? static_cast<uint8_t>(rel.number - kUserBase) : 0;
}

void cnet_BuildRelationSet(uint8_t relations, uint8_t userRelations, int32_t relationCount,
                           const HvkCNETUserRelation* relationList, HvkCNETRelationSet* set,
                           HvkCNETStatus* st) {
    memset(set, 0, sizeof *set);
    if (relations & 0x80) cnet_SetRelationBit(set->symmetric, 1);
    if (relations & 0x40) cnet_SetRelationBit(set->symmetric, 2);
    if (relations & 0x20) cnet_SetRelationBit(set->higher, 1);
    if (relations & 0x10) cnet_SetRelationBit(set->lower, 1);
    if (userRelations & 0x40) setUserRange(set->symmetric);
    if (userRelations & 0x20) setUserRange(set->higher);
    if (userRelations & 0x10) setUserRange(set->lower);
    // A null list counts as empty. A bad entry ends the loop with the earlier bits already set, so
    // the set is usable only when st holds no error.
    for (int32_t i = 0; relationList != nullptr && i < relationCount; ++i) {
        const HvkCNETUserRelation& u = relationList[i];
        if (u.relNumber < 1 || u.relNumber > 128) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4309);
        uint8_t* mask = u.relClass == 5   ? set->symmetric
                        : u.relClass == 6 ? set->higher
                        : u.relClass == 7 ? set->lower
                                          : nullptr;
        if (mask == nullptr) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4310);
        // User relation 128 becomes 255, the highest number a mask takes.
        cnet_SetRelationBit(mask, u.relNumber + kUserBase);
    }
}

int cnet_TestRelation(const HvkCNETRelationSet* set, HvkCNETRelation rel) {
    // Number 0 matches nothing; without this test it would give the index -1.
    if (rel.number == 0) return 0;
    const uint8_t* mask = rel.kind == CNET_KIND_SYMMETRIC ? set->symmetric
                          : rel.kind == CNET_KIND_HIGHER  ? set->higher
                                                          : set->lower;
    const int r = rel.number - 1;
    // Nonzero means present, not necessarily 1: number 10 tests 0x40 in byte 1.
    return mask[r / 8] & (0x80 >> (r % 8));
}

void cnet_SetRelationBit(uint8_t* mask, int number) {
    // Numbers outside the mask are ignored without an error.
    if (number < 1 || number > 255) return;
    const int r = number - 1;
    mask[r / 8] |= static_cast<uint8_t>(0x80 >> (r % 8));
}

int cnet_IsValidRelation(HvkCNETRelation rel) {
    const bool kind = rel.kind <= CNET_KIND_SYMMETRIC || rel.kind == CNET_KIND_PLAIN;
    // Numbers 3 to 127 are refused; 0 is accepted here, although no relation set matches it.
    const bool number = rel.number <= 2 || rel.number >= 128;
    return kind && number ? 1 : 0;
}
