/* The database defaults table "XDQEXT"."TDBDEFAULTS" as the migration uses
 * it: the value of one name read and written (the installed release label
 * is the value of "VERSION"), and the repair that leaves one row per name
 * and a row for every built-in default. Nothing here commits or rolls back:
 * the caller owns the unit of work. */
#ifndef TVXMIGDFLT_H
#define TVXMIGDFLT_H

#include <string>

#include "tvxcli.h"
#include "tvxerror.h"
#include "tvxixcfg.h"

/* The value of the row named `name` into `value`: empty when no row has
 * the name or its value is NULL, and after every failure. Without one of
 * the four 1, and 103 reason 110 when there is an error object. */
unsigned selectVersionValue(const std::string* name, TvxCLIConnection* connection, std::string* value,
                            TvxError* error);

/* `value` into every row named `name`; no such row changes nothing and is
 * success. Without one of the four 1, and 103 reason 120 when there is an
 * error object. */
unsigned updateVersionValue(const std::string* name, const std::string* value, TvxCLIConnection* connection,
                            TvxError* error);
/* The same, and the number of rows it changed into `rows` (may be null). */
unsigned updateVersionRows(const std::string* name, const std::string* value, TvxCLIConnection* connection,
                           int* rows, TvxError* error);

/* Inserts the row "VERSION" with the label and the TYPE the built-in
 * defaults give that row. */
unsigned insertVersionRow(const std::string& label, TvxCLIConnection& connection, TvxError& error);

/* The repair: the rows that repeat a name deleted (which row of a group
 * stays is the host's choice), then every built-in default inserted under
 * the unique constraint "DbDefaultsIx0" on "NAME", which refuses the names
 * that have a row, and the constraint dropped again. Where the host keeps
 * an equal constraint of the table instead (01543), nothing is dropped. */
class TvxMigrationDefaults950 : public TvxDefaults {
public:
    static const char* const cvSchema;          /* "XDQEXT" */
    static const char* const cvTable;           /* "TDBDEFAULTS" */
    static const char* const cvKeyColumn;       /* "NAME" */
    static const char* const cvValueColumn;     /* "VALUE" */
    static const char* const cvConstraint;      /* "DbDefaultsIx0" */
    static const char* const cvEmptyIdentifier; /* "" */

    TvxMigrationDefaults950() = default;
    TvxMigrationDefaults950(const TvxMigrationDefaults950& other);
    TvxMigrationDefaults950& operator=(const TvxMigrationDefaults950& other);

protected:
    /* The base's insert; a name that has a row (23505) counts as done. */
    unsigned insertRow(const char* name, const char* value, int type, TvxCLIConnection& connection,
                       TvxError& error) override;

public:
    virtual ~TvxMigrationDefaults950();
    virtual const std::string getTableSchema();
    virtual const std::string getTableName();
    virtual const std::string getEmptyIdentifier();
    /* The first failure of delete, addition, inserts and drop, in that
     * order; a failing drop after a failed insert is not reported. */
    virtual unsigned migrateDefaults(TvxCLIConnection& connection, TvxError& error);
    virtual unsigned addUniqueConstraint(TvxCLIConnection& connection, TvxError& error);
    virtual unsigned dropUniqueConstraint(TvxCLIConnection& connection, TvxError& error);
    /* No row found (02000) is success. */
    virtual unsigned deleteDuplicateRows(TvxCLIConnection& connection, TvxError& error);

    /* Drops "DbDefaultsIx0"; a missing constraint is the host's 42704. */
    static unsigned removeUniqueConstraint(TvxCLIConnection& connection, TvxError& error);
};

#endif
