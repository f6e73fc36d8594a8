// The text index catalog alterations of tvxmigalt.h.
#include "tvxmigalt.h"

#include <cstddef>

#include "tvxcli.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxmigstep.h"

namespace {

using namespace tvxmigstep;

// Becomes the text 128 in VARCHAR(128) of the LOCALCONTROLSCHEMA column, through stringOfNumber.
constexpr uint32_t kLocalControlSchemaWidth = 128;

// One added column: its name, which goes into the statement in delimited form, and the length of
// its VARCHAR type.
struct AuxLogColumn {
    const char* name;
    uint32_t width;
};
// The order here is the order of the ALTER statements, so a failure that is not accepted at
// AUXLOGVIEWSCHEMA leaves the first two columns added and the last two untried.
constexpr AuxLogColumn kAuxLogColumns[] = {{"AUXLOGTABLESCHEMA", 16},
                                           {"AUXLOGTABLENAME", 48},
                                           {"AUXLOGVIEWSCHEMA", 16},
                                           {"AUXLOGVIEWNAME", 48},
                                           {"MQTTABLENAME", 32}};

}  // namespace

// The string is made on the first call and never deleted, so the reference stays valid even while
// other static objects are destroyed. The other name functions below work the same way.
const std::string& TvxCatalogAlteration::cvSchema() {
    static const std::string* const name = new std::string("XDQEXT");
    return *name;
}

const std::string& TvxCatalogAlteration::cvTextIndexesTable() {
    static const std::string* const name = new std::string("TTEXTINDEXES");
    return *name;
}

const std::string& TvxCatalogAlteration::cvTextColumnsTable() {
    static const std::string* const name = new std::string("TTEXTCOLUMNS");
    return *name;
}

const std::string& TvxCatalogAlteration::cvDeleteTrigger() {
    static const std::string* const name = new std::string("TTCFKEYDEL");
    return *name;
}

const std::string& TvxCatalogAlteration::cvLocalControlSchemaColumn() {
    static const std::string* const name = new std::string("LOCALCONTROLSCHEMA");
    return *name;
}

const std::string& TvxCatalogAlteration::cvVarchar() {
    static const std::string* const name = new std::string("VARCHAR");
    return *name;
}

// Runs one ALTER for each table row. An empty `accept`, the default, makes the first failure
// final. A callback that returns true must also have reset the error object, because runPrepared
// executes a statement only on a clean one.
uint32_t TvxCatalogAlteration::executeAddAuxLogColumns(TvxCLIConnection& connection, TvxError& error,
                                                       const AcceptFailure& accept) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kExecuteAddAuxLogColumns), rc);
    for (const AuxLogColumn& column : kAuxLogColumns) {
        // Declared inside the loop so that an earlier column's execution can't vouch for a
        // statement that failed before it ran.
        bool executed = false;
        // The default is what lets a NOT NULL column be added to a table that already holds rows.
        rc = runPrepared(connection,
                         "ALTER TABLE " + qualified(cvSchema(), cvTextIndexesTable()) + " ADD COLUMN " +
                             delimited(column.name) + " " + cvVarchar() + "(" + stringOfNumber(column.width) +
                             ") NOT NULL DEFAULT ''",
                         error, &executed);
        if (rc == 0) continue;
        // A statement that never ran is no answer of the host to judge.
        if (!executed || !accept || !accept(error)) return rc;
        // Clears the accepted failure. Without this, a last column that already exists would make
        // the whole operation return an error.
        rc = 0;
    }
    return rc;
}

// There is no `accept` here: a repeated run fails because the key is already gone, and the caller
// has to judge that from the error object.
uint32_t TvxCatalogAlteration::executeDropForeignKey(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kExecuteDropForeignKey), rc);
    return rc = runPrepared(connection,
                            "ALTER TABLE " + qualified(cvSchema(), cvTextColumnsTable()) +
                                " DROP FOREIGN KEY TEXTCOLUMNSIX0",
                            error);
}

// The trigger fires once for each deleted row: a DELETE that removes three rows of TTEXTINDEXES
// runs the inner DELETE three times, each time for the identifier in O.
uint32_t TvxCatalogAlteration::executeCreateDeleteTrigger(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kExecuteCreateDeleteTrigger), rc);
    const std::string key = delimited("INDEXIDENTIFIER");
    return rc = runPrepared(connection,
                            "CREATE TRIGGER " + qualified(cvSchema(), cvDeleteTrigger()) +
                                " AFTER DELETE ON " + qualified(cvSchema(), cvTextIndexesTable()) +
                                " REFERENCING OLD AS O FOR EACH ROW MODE XDQSQL DELETE FROM " +
                                qualified(cvSchema(), cvTextColumnsTable()) + " TC WHERE O." + key +
                                " = TC." + key,
                            error);
}

// Adds the column first, then drops the constraint. A column failure that acceptColumn doesn't
// take returns at once, and the constraint stays in place.
uint32_t TvxCatalogAlteration::executeAddLocalControlSchema(TvxCLIConnection& connection, TvxError& error,
                                                            const AcceptFailure& acceptColumn,
                                                            const AcceptFailure& acceptConstraint) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kExecuteAddLocalControlSchema), rc);
    const std::string table = "ALTER TABLE " + qualified(cvSchema(), cvTextIndexesTable());
    // Two statements: a catalog that lost one half still gets the other.
    const struct {
        std::string text;
        // A reference is enough, since the caller's callbacks, and the empty defaults too, live
        // until the call ends. The array must not outlive this function.
        const AcceptFailure& accept;
    } statements[] = {
        {table + " ADD COLUMN " + cvLocalControlSchemaColumn() + " " + cvVarchar() + "(" +
             stringOfNumber(kLocalControlSchemaWidth) + ")",
         acceptColumn},
        {table + " DROP CONSTRAINT TEXTINDEXESIX1", acceptConstraint},
    };
    for (const auto& statement : statements) {
        bool executed = false;
        rc = runPrepared(connection, statement.text, error, &executed);
        if (rc == 0) continue;
        if (!executed || !statement.accept || !statement.accept(error)) return rc;
        rc = 0;
    }
    return rc;
}
