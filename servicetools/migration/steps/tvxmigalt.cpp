// The text index catalog alterations of tvxmigalt.h.
#include "tvxmigalt.h"

#include <cstddef>

#include "tvxcli.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxmigstep.h"

namespace {

using namespace tvxmigstep;

struct AuxLogColumn {
    const char* name;
    uint32_t width;
};
constexpr AuxLogColumn kAuxLogColumns[] = {{"AUXLOGTABLESCHEMA", 16},
                                           {"AUXLOGTABLENAME", 48},
                                           {"AUXLOGVIEWSCHEMA", 16},
                                           {"AUXLOGVIEWNAME", 48},
                                           {"MQTTABLENAME", 32}};

// Prepared always; executed only on a clean error object. `executed` tells
// a failing statement from one that never ran.
uint32_t runStatement(TvxCLIConnection& connection, const std::string& text, TvxError& error,
                      bool* executed = nullptr) {
    if (executed != nullptr) *executed = false;
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) {
        error.trace(false);
        return 1;
    }
    if (executed != nullptr) *executed = true;
    return statement.execute(error);
}

}  // namespace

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

const std::string& TvxCatalogAlteration::cvVarchar() {
    static const std::string* const name = new std::string("VARCHAR");
    return *name;
}

uint32_t TvxCatalogAlteration::executeAddAuxLogColumns(TvxCLIConnection& connection, TvxError& error,
                                                       const AcceptFailure& accept) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kExecuteAddAuxLogColumns), rc);
    for (const AuxLogColumn& column : kAuxLogColumns) {
        bool executed = false;
        rc = runStatement(connection,
                          "ALTER TABLE " + qualified(cvSchema(), cvTextIndexesTable()) + " ADD COLUMN " +
                              delimited(column.name) + " " + cvVarchar() + "(" +
                              stringOfNumber(column.width) + ") NOT NULL DEFAULT ''",
                          error, &executed);
        if (rc == 0) continue;
        // A statement that never ran is no answer of the host to judge.
        if (!executed || !accept || !accept(error)) return rc;
        rc = 0;
    }
    return rc;
}

uint32_t TvxCatalogAlteration::executeDropForeignKey(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kExecuteDropForeignKey), rc);
    return rc = runStatement(connection,
                             "ALTER TABLE " + qualified(cvSchema(), cvTextColumnsTable()) +
                                 " DROP FOREIGN KEY TEXTCOLUMNSIX0",
                             error);
}

uint32_t TvxCatalogAlteration::executeCreateDeleteTrigger(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kExecuteCreateDeleteTrigger), rc);
    const std::string key = delimited("INDEXIDENTIFIER");
    return rc = runStatement(connection,
                             "CREATE TRIGGER " + qualified(cvSchema(), cvDeleteTrigger()) +
                                 " AFTER DELETE ON " + qualified(cvSchema(), cvTextIndexesTable()) +
                                 " REFERENCING OLD AS O FOR EACH ROW MODE XDQSQL DELETE FROM " +
                                 qualified(cvSchema(), cvTextColumnsTable()) + " TC WHERE O." + key +
                                 " = TC." + key,
                             error);
}
