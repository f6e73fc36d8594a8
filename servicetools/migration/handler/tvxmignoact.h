/* TvxMigrationNoAction: the end of the migration chain, responsible when no
 * version step claims the database. Its migrate checks the authority
 * (prepareMigration) and asks the enablement status, and leaves the
 * outcome in the record:
 *
 *   every product catalog table present   921, status 0
 *   none of them                           141 (reason 5, the database) and
 *                                          921 on the next line, status 0,
 *                                          the record's error untouched
 *   only some                              267 (reason 7, the database),
 *                                          status 1
 *   the query failed                       the query's error text, its code
 *                                          and error
 *   the authority check failed             its error text, code and error
 *
 * The connection is committed once after the query, with a scratch error
 * object whose result is ignored. A status recorded before is never
 * replaced; an empty outcome message takes the record's error text.
 * migrate returns the record's status; an exception in it is the element's
 * catch-all (103 reason 11). */
#ifndef TVXMIGNOACT_H
#define TVXMIGNOACT_H

#include <cstdint>
#include <list>

#include "tvxmigelem.h"

class TvxMigrationNoAction : public TvxMigrationElement {
public:
    explicit TvxMigrationNoAction(TvxMigrationRecord* record);
    /* Frees the list only: nothing ever fills it. */
    ~TvxMigrationNoAction() override;

    uint32_t migrate() override;
    /* Always true. */
    bool isResponsible() override;

protected:
    std::list<TvxMigrationElement*> ivElements;

private:
    /* Step 3: the enablement status and its outcome message; the code. */
    uint32_t reportEnablement(TvxCLIConnection& connection, TvxError& error);
};

#endif
