/* TvxMigrationVersion822: the version step from release "KQV V8.2.2", and
 * the base of the 8.2.7 and 8.2 steps.
 *
 * Responsible only for its own label, byte for byte (the 9.1 step's test).
 * Its own actions, in the frame of the 9.5 step: the 9.1 step's
 * widenFunctionNameColumns, the 9.5 step's updateTextIndexesCatalog and
 * recreateFunctionsAndViews, which here always makes every function and
 * view again, whatever the routines' state: the view drop script with its
 * failures passed over, every function of the product schema dropped
 * newest first (a function that other objects depend on kept, its failure
 * logged; message 931 logged after each), the function and view scripts,
 * then the ALTER of the routines a kept function left fenced or not
 * threadsafe. The 8.2.7 step runs this migrate with its own label. */
#ifndef TVXMIG822_H
#define TVXMIG822_H

#include <cstdint>
#include <string>

#include "tvxmig910.h"

class TvxMigrationVersion822 : public TvxMigrationVersion910 {
public:
    /* "KQV V8.2.2", made on first use. */
    static const std::string& cvVersionLabel();

    /* The record may be null. */
    TvxMigrationVersion822(TvxMigrationRecord* record, TvxMigrationElement* successor);

    ~TvxMigrationVersion822() override;
    uint32_t migrate() override;
    const std::string& getLabel() override;
    /* The full re-creation (recreateAllFunctionsAndViews); without its
     * arguments, a record or a connection: 1, nothing set. */
    uint32_t recreateFunctionsAndViews(std::string* text, TvxError* error) override;
};

#endif
