/* TvxMigrationVersion910: the version step from release "KQV V9.1.0", and
 * the base of the older steps.
 *
 * Responsible only for a database (enabled in full or in part) whose
 * installed label is its own, byte for byte (the element's
 * checkResponsibility, which the older steps inherit). Its own actions, in
 * the frame of the 9.5 step: widenFunctionNameColumns, the 9.5 step's
 * updateTextIndexesCatalog and the 9.5 step's repair of the routines. */
#ifndef TVXMIG910_H
#define TVXMIG910_H

#include <cstdint>
#include <string>

#include "tvxmig950.h"

class TvxMigrationVersion910 : public TvxMigrationVersion950 {
public:
    /* "KQV V9.1.0", made on first use. */
    static const std::string& cvVersionLabel();

    /* The record may be null. */
    TvxMigrationVersion910(TvxMigrationRecord* record, TvxMigrationElement* successor);

    ~TvxMigrationVersion910() override;
    uint32_t migrate() override;
    bool isResponsible() override;
    const std::string& getLabel() override;

    /* "FUNCTIONNAME" of "XDQEXT"."TFORMATS", then, only after that
     * succeeded, of "XDQEXT"."TTEXTCOLUMNS" to VARCHAR(128), whatever its
     * type is now (alterColumnType). The text is the error object's
     * message; the result the last statement's. Without its arguments, a
     * record or a connection: 1, no statement run. */
    virtual uint32_t widenFunctionNameColumns(std::string* text, TvxError* error);
};

#endif
