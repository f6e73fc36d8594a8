/* TvxMigrationHandler: the head of the migration chain, embedded in the
 * driver. While the run's status is 0 it answers findResponsible with
 * itself, and its migrate builds the real chain:
 *
 *   1. the no-action element, at the front of ivElements;
 *   2. the candidates of the factory (tvxmigfact.h), one at a time, each
 *      with the no-action element as successor, put at the front of the
 *      list and asked for findResponsible: the first that answers itself is
 *      retained, every other one is deleted at once and leaves the list;
 *      the walk stops at a retained candidate, a non-zero status or a
 *      failed allocation;
 *   3. one commit of the connection, whatever the walk found;
 *   4. migrate of the answer: the retained candidate, the no-action element
 *      when none claimed the database (also when the build has none), and
 *      nothing when a responsibility test recorded a failure.
 *
 * A non-zero result of its own (allocation: 105 reason 5; the commit) goes
 * into the record, unless the record already holds a non-zero status with
 * a non-empty outcome message: a step's own account of its failure stands.
 * migrate returns the record's status; an exception in it is the element's
 * catch-all (103 reason 11).
 *
 * The handler owns exactly what ivElements holds, the retained candidate
 * (at the front) and the no-action element, and deletes them in list order
 * when it is destroyed. */
#ifndef TVXMIGHAND_H
#define TVXMIGHAND_H

#include <cstdint>
#include <list>

#include "tvxmigelem.h"

class TvxMigrationHandler : public TvxMigrationElement {
public:
    explicit TvxMigrationHandler(TvxMigrationRecord* record);
    ~TvxMigrationHandler() override;

    uint32_t migrate() override;
    /* Always true. */
    bool isResponsible() override;

protected:
    /* The retained candidate and the no-action element, or the no-action
     * element alone. */
    std::list<TvxMigrationElement*> ivElements;

private:
    /* Step 2: the answer of the walk; allocationFailed on a failed
     * allocation. */
    TvxMigrationElement* tryCandidates(TvxMigrationElement* noAction, bool& allocationFailed);
    /* Creates with the maker and puts the element at the front of the list;
     * null when memory could not be had. */
    TvxMigrationElement* adopt(TvxMigrationElement* (*make)(TvxMigrationRecord*, TvxMigrationElement*),
                               TvxMigrationElement* successor);
};

#endif
