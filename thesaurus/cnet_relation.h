/* Relations of a dictionary (kind, number) as the lookup interface sees
 * them: relation types with user relation numbers, relation sets (one
 * 256-bit mask per kind 3, 1, 2; number r is bit 0x80 >> ((r-1) % 8) of
 * byte (r-1) / 8), and the validity rule. */
#ifndef CNET_RELATION_H
#define CNET_RELATION_H

#include "cnet_format.h"
#include "hvkcnetapi.h"

enum { CNET_MASK_BYTES = 32 };

struct HvkCNETRelationSet {
    uint8_t symmetric[CNET_MASK_BYTES]; /* kind 3 */
    uint8_t higher[CNET_MASK_BYTES];    /* kind 1 */
    uint8_t lower[CNET_MASK_BYTES];     /* kind 2 */
};
static_assert(sizeof(HvkCNETRelationSet) == 96, "HvkCNETRelationSet size");

/* Relation types of the lookup interface. */
enum {
    CNET_TYPE_NONE = 0,
    CNET_TYPE_SYNONYM = 1,
    CNET_TYPE_RELATED = 2,
    CNET_TYPE_HIGHER = 3,
    CNET_TYPE_LOWER = 4,
    CNET_TYPE_USER_SYMMETRIC = 5,
    CNET_TYPE_USER_HIGHER = 6,
    CNET_TYPE_USER_LOWER = 7
};

/* Clears the 16-byte area and sets its type and user relation number. */
void cnet_RelationToType(uint8_t* area, HvkCNETRelation rel);

/* The set of relations a lookup follows; 503/4309 for a list entry's
 * number outside 1..128, 503/4310 for its class other than 5..7. */
void cnet_BuildRelationSet(uint8_t relations, uint8_t userRelations, int32_t relationCount,
                           const HvkCNETUserRelation* relationList, HvkCNETRelationSet* set,
                           HvkCNETStatus* st);

/* Nonzero when rel's bit is set (kind 3 and 1 their masks, others kind 2's). */
int cnet_TestRelation(const HvkCNETRelationSet* set, HvkCNETRelation rel);
void cnet_SetRelationBit(uint8_t* mask, int number);
int cnet_IsValidRelation(HvkCNETRelation rel);

inline uint8_t cnet_RelationKind(HvkCNETRelation rel) { return rel.kind; }
inline uint8_t cnet_RelationNumber(HvkCNETRelation rel) { return rel.number; }
inline void cnet_CopyRelation(HvkCNETRelation* to, const HvkCNETRelation* from) { *to = *from; }
inline void cnet_SetRelation(HvkCNETRelation* rel, uint8_t kind, uint8_t number) { *rel = {kind, number}; }

#endif
