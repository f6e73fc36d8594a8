/* TvxMigrationVersion810: the version step from release "KQV V8.1.0".
 *
 * Responsible only for its own label, byte for byte (the 9.1 step's test).
 * Unlike the newer steps it commits on the way: its migrate runs, in the
 * frame of the 9.5 step,
 *    the administration procedure made again, committed, its text logged;
 *    the column LOCALCONTROLSCHEMA, the defaults' and the formats table's
 *    old constraints, the catalog tables' script, then the 8.2 sequence
 *    (the foreign key replaced by the delete trigger, the function-name
 *    columns widened, the text index catalog update, every function and
 *    view made again), committed, the text the commit's message;
 *    every text index's catalog rows and change tracking renewed, one
 *    commit per index, its persistent cache files removed after it;
 *    the text shown, the defaults repair with the target label, commit.
 * A failure rolls back only the work since the last commit; the label is
 * written last, so a later run finds "KQV V8.1.0" again and starts over.
 *
 * The catalog actions take the step's text (assigned, never appended to)
 * and error object and answer 0 for success. Without an argument, a record
 * or a connection they answer 1 and run, log and set nothing. A failure
 * that means the change is there already is logged with a scratch error
 * object, the error object is reset and the action goes on; its text is
 * then the failure's message, else the error object's. Only the index
 * pass commits or rolls back. */
#ifndef TVXMIG810_H
#define TVXMIG810_H

#include <cstdint>
#include <string>

#include "tvxmig820.h"

class TvxMigrationIndexInformation;
class TvxTextIndexExtendedInformation;

class TvxMigrationVersion810 : public TvxMigrationVersion820 {
public:
    /* "KQV V8.1.0", made on first use. */
    static const std::string& cvVersionLabel();

    /* The record may be null. */
    TvxMigrationVersion810(TvxMigrationRecord* record, TvxMigrationElement* successor);

    ~TvxMigrationVersion810() override;
    uint32_t migrate() override;
    const std::string& getLabel() override;

    /* The administration procedure "XDQEXT"."TVXSRVSP" dropped (one that is
     * not there, 42704 or -204, passed over) and created again; the text
     * message 931, a line end and message 930 with "XDQEXT" and "TVXSRVSP". */
    virtual uint32_t recreateAdministrationProcedure(std::string* text, TvxError* error);
    /* The column LOCALCONTROLSCHEMA VARCHAR(128) added to TTEXTINDEXES (one
     * there already, 42711 or -612, passed over), then its constraint
     * TEXTINDEXESIX1 dropped (one that is not there, 42704 or -204, passed
     * over). */
    virtual uint32_t addLocalControlSchemaColumn(std::string* text, TvxError* error);
    /* The defaults table's constraint "DbDefaultsIx0" dropped; one that is
     * not there (-204) is passed over. */
    virtual uint32_t dropDefaultsUniqueConstraint(std::string* text, TvxError* error);
    /* The constraints "FormatsIx0" and "FormatsIx1" of TFORMATS dropped one
     * by one (one that is not there, 42704 or -204, passed over), then its
     * FUNCTIONNAME widened to VARCHAR(128), nothing passed over. */
    virtual uint32_t alterFormatsTable(std::string* text, TvxError* error);
    /* The installation's catalog-table script (tvxctbl.ddl) with only the
     * script runner's own SQLSTATEs passed over; the text is always the
     * error object's message. */
    virtual uint32_t createCatalogTables(std::string* text, TvxError* error);
    /* For every text index in the order the catalog gives them: its record
     * read with its partitions (TvxMigrationIndexInformation), its catalog
     * rows rewritten (updateEntries), its change tracking renewed
     * (restartTrackChanges), then a commit, or a rollback of that index's
     * work after a failure, and message 934 or the failure logged; after a
     * commit a persistent cache's files are removed. The first failure ends
     * the pass, the indexes committed before it stay so. Message 926 with
     * the count is logged first and is the text of a pass that succeeded;
     * else the failure's message, logged once more. */
    virtual uint32_t updateIndexInformation(std::string* text, TvxError* error);
    /* For an index on a base table or fed by a replication capture, with a
     * log table and update mode 1: its base table locked in exclusive mode,
     * then its change tracking stopped and started again through its log
     * table object (103 reason 33 when none can be made). Any other index
     * is left alone (0). The text is the error object's message. */
    virtual uint32_t restartTrackChanges(const TvxTextIndexExtendedInformation* information,
                                         std::string* text, TvxError* error);
    /* LOCK TABLE "<schema>"."<table>" IN EXCLUSIVE MODE, held to the end of
     * the unit of work; 1 when the statement cannot be prepared. The text
     * is the error object's message. */
    virtual uint32_t lockTableExclusive(const std::string* schema, const std::string* table,
                                        std::string* text, TvxError* error);

    /* The files of a persistent cache on every partition of the index
     * (a file that is not there is no failure); nothing for any other
     * index. The text is the error object's message. */
    uint32_t removeCacheFiles(const TvxMigrationIndexInformation* information, std::string* text,
                              TvxError* error);
};

#endif
