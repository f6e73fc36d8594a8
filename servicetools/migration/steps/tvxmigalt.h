/* TvxCatalogAlteration: the fixed DDL alterations of the text index catalog
 * tables that the version steps make, on the run's connection.
 *
 * Each operation builds its statement from the constants below, creates it
 * (which prepares it) and executes it only when the error object then holds
 * no error; otherwise the result is 1 and the error goes to the trace only.
 * None commits or rolls back, reads the catalog first, or decides what
 * counts as done: the calling step looks at the host's SQLSTATE and SQL
 * code in the error object. Each call issues its statements again.
 *
 * The five auxiliary-log columns are added by five statements, one column
 * each, in their order, so that a catalog that has some of them gets the
 * others: a failing addition ends the operation unless the caller's
 * `accept` takes the failure as done (it then resets the error object) and
 * the next column follows. The column LOCALCONTROLSCHEMA and the removal of
 * the constraint TEXTINDEXESIX1 are two statements in the same way, each
 * with its own `accept`. */
#ifndef TVXMIGALT_H
#define TVXMIGALT_H

#include <cstdint>
#include <functional>
#include <string>

class TvxCLIConnection;
class TvxError;

class TvxCatalogAlteration {
public:
    TvxCatalogAlteration() = delete;

    /* After a failed column addition: true when the failure counts as
     * done, the error object then reset. */
    using AcceptFailure = std::function<bool(TvxError& error)>;

    /* ALTER TABLE "XDQEXT"."TTEXTINDEXES" ADD COLUMN "<column>"
     * VARCHAR(<width>) NOT NULL DEFAULT '' for AUXLOGTABLESCHEMA (16),
     * AUXLOGTABLENAME (48), AUXLOGVIEWSCHEMA (16), AUXLOGVIEWNAME (48) and
     * MQTTABLENAME (32). */
    static uint32_t executeAddAuxLogColumns(TvxCLIConnection& connection, TvxError& error,
                                            const AcceptFailure& accept = {});
    /* ALTER TABLE "XDQEXT"."TTEXTCOLUMNS" DROP FOREIGN KEY TEXTCOLUMNSIX0 */
    static uint32_t executeDropForeignKey(TvxCLIConnection& connection, TvxError& error);
    /* The trigger "XDQEXT"."TTCFKEYDEL", which deletes the TTEXTCOLUMNS rows
     * of a deleted TTEXTINDEXES row. */
    static uint32_t executeCreateDeleteTrigger(TvxCLIConnection& connection, TvxError& error);
    /* ALTER TABLE "XDQEXT"."TTEXTINDEXES" ADD COLUMN LOCALCONTROLSCHEMA
     * VARCHAR(128), then ALTER TABLE "XDQEXT"."TTEXTINDEXES" DROP CONSTRAINT
     * TEXTINDEXESIX1 (both names without quotes). */
    static uint32_t executeAddLocalControlSchema(TvxCLIConnection& connection, TvxError& error,
                                                 const AcceptFailure& acceptColumn = {},
                                                 const AcceptFailure& acceptConstraint = {});

    /* The names the statements use, made on first use: "XDQEXT",
     * "TTEXTINDEXES", "TTEXTCOLUMNS", "TTCFKEYDEL", "LOCALCONTROLSCHEMA",
     * "VARCHAR". */
    static const std::string& cvSchema();
    static const std::string& cvTextIndexesTable();
    static const std::string& cvTextColumnsTable();
    static const std::string& cvDeleteTrigger();
    static const std::string& cvLocalControlSchemaColumn();
    static const std::string& cvVarchar();
};

#endif
