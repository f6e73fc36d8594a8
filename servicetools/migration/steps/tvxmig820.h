/* TvxMigrationVersion820: the version step from release "KQV V8.2" (two
 * numbers only), and the base of the 8.1 step.
 *
 * Responsible only for its own label, byte for byte (the 9.1 step's test).
 * Its own actions, in the frame of the 9.5 step: the foreign key
 * TEXTCOLUMNSIX0 of "TTEXTCOLUMNS" replaced by the delete trigger
 * "TTCFKEYDEL" (dropTextColumnsForeignKey, createTextColumnsDeleteTrigger),
 * then the 8.2.2 sequence: the widening of the function-name columns, the
 * text index catalog update and the full re-creation of the functions and
 * views (recreateAllFunctionsAndViews, called directly).
 *
 * The two catalog changes take the step's text (replaced) and error
 * object. A failure that means the change is there already is logged
 * with a scratch error object, the error object is reset and the answer is
 * 0; the text is then the failure's message, else the error object's.
 * Without their arguments, a record or a connection: 1, nothing run. */
#ifndef TVXMIG820_H
#define TVXMIG820_H

#include <cstdint>
#include <string>

#include "tvxmig822.h"

class TvxMigrationVersion820 : public TvxMigrationVersion822 {
public:
    /* "KQV V8.2", made on first use. */
    static const std::string& cvVersionLabel();

    /* The record may be null. */
    TvxMigrationVersion820(TvxMigrationRecord* record, TvxMigrationElement* successor);

    ~TvxMigrationVersion820() override;
    uint32_t migrate() override;
    const std::string& getLabel() override;

    /* The foreign key's drop (TvxCatalogAlteration::executeDropForeignKey);
     * one that is not there (42704, -204) is passed over. */
    virtual uint32_t dropTextColumnsForeignKey(std::string* text, TvxError* error);
    /* The delete trigger's creation
     * (TvxCatalogAlteration::executeCreateDeleteTrigger); a trigger of that
     * name there already (42710, -601, -612) is passed over. */
    virtual uint32_t createTextColumnsDeleteTrigger(std::string* text, TvxError* error);
};

#endif
