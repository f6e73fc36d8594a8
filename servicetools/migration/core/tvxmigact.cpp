// The catalog change actions of the element: one statement each for a
// column and a function, the drop of every function of the product schema,
// the re-creation of the functions and views from the installation's
// scripts, and the target label. None commits or rolls back.
#include "tvxcli.h"
#include "tvxmigelem.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxmigname.h"
#include "tvxutil.h"

namespace {

using tvxmig::delimited;
using tvxmig::qualified;

constexpr uint32_t kRecreateFunctionsAndViews = 0x450;
constexpr uint32_t kDropSchemaFunctions = 0x451;
constexpr uint32_t kDropSpecificFunction = 0x452;
constexpr uint32_t kAlterColumnType = 0x453;
constexpr uint32_t kAddColumn = 0x454;
constexpr uint32_t kWriteInstalledVersion = 0x455;

constexpr uint32_t kFunctionDropped = 931;
constexpr int32_t kNameWidth = 128;

const char* const kFunctionList =
    "SELECT \"SPECIFICNAME\" FROM \"SYSCAT\".\"FUNCTIONS\" WHERE \"FUNCSCHEMA\" = ? ORDER BY \"CREATE_TIME\" "
    "DESC FOR READ ONLY";
const char* const kViewDropScript = "/xdqext/ddl/tvxdview.ddl";
const char* const kFunctionScript = "/xdqext/ddl/tvxcudf.ddl";
const char* const kViewScript = "/xdqext/ddl/tvxcview.ddl";

bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

// The actions work on the record's connection.
bool connected(TvxMigrationElement& element) {
    return element.getRecord() != nullptr && element.getConnection() != nullptr;
}

// An error held on entry is traced and nothing is prepared, so that a
// failing preparation cannot pile onto it.
uint32_t runStatement(TvxCLIConnection& connection, const std::string& text, TvxError& error) {
    if (holdsError(error)) {
        error.trace(false);
        return 1;
    }
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) {
        error.trace(false);
        return 1;
    }
    return statement.execute(error);
}

}  // namespace

uint32_t TvxMigrationElement::recreateFunctionsAndViews(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kRecreateFunctionsAndViews), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    TvxCLIConnection& connection = *getConnection();
    std::string directory;
    rc = TvxUtilities::getDBMInstallationPath(directory, *error);
    // The views may be gone already: a failure of their drop is no failure
    // here, unless the connection is gone with it.
    if (rc == 0) rc = TvxUtilities::executeDDLWhileConnected(directory + kViewDropScript, connection, *error);
    if (rc == 0) {
        std::string dropped;
        rc = dropSchemaFunctions(&dropped, error);
    }
    if (rc == 0) rc = TvxUtilities::executeDDL(directory + kFunctionScript, false, connection, *error);
    if (rc == 0) rc = TvxUtilities::executeDDL(directory + kViewScript, false, connection, *error);
    getMessage(*error, *text);
    return rc;
}

uint32_t TvxMigrationElement::dropSchemaFunctions(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kDropSchemaFunctions), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    const std::string schema = getSchema();
    {
        TvxCLIVarchar schemaValue(kNameWidth, *error), specificName(kNameWidth, *error);
        if (!holdsError(*error))
            rc = schemaValue.setRawValue(schema.data(), static_cast<int32_t>(schema.size()), *error);
        if (rc == 0) {
            TvxCLISelectRowFetch functions(*getConnection(), kFunctionList, *error);
            if (holdsError(*error)) rc = 1;
            if (rc == 0) rc = schemaValue.bindInputParm(&functions, *error);
            if (rc == 0) rc = specificName.bindOutputColumn(&functions, *error);
            if (rc == 0) rc = functions.execute(*error);
            if (rc == 0) {
                // A failing log write changes neither the result nor the
                // caller's error object.
                TvxError logError;
                bool end = true;
                rc = functions.fetch(&end, *error);
                // The drops run while the list's cursor stays open.
                while (rc == 0 && !end) {
                    const std::string name = reinterpret_cast<const char*>(specificName.getValue());
                    rc = dropSpecificFunction(&schema, &name, error);
                    if (rc != 0) break;
                    const uint32_t fetched = functions.fetch(&end, *error);
                    writeLog(composeMessage(kFunctionDropped, &schema, &name, nullptr), logError);
                    rc = fetched;
                }
                logError.reset();
            }
        }
    }
    getMessage(*error, *text);
    return rc;
}

uint32_t TvxMigrationElement::dropSpecificFunction(const std::string* schema, const std::string* name,
                                                   TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kDropSpecificFunction), rc);
    if (schema == nullptr || name == nullptr || error == nullptr || !connected(*this)) return rc;
    return rc = runStatement(*getConnection(), "DROP SPECIFIC FUNCTION " + qualified(*schema, *name), *error);
}

uint32_t TvxMigrationElement::alterColumnType(const std::string* schema, const std::string* table,
                                              const std::string* column, const std::string* type,
                                              std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kAlterColumnType), rc);
    if (schema != nullptr && table != nullptr && column != nullptr && type != nullptr && text != nullptr &&
        error != nullptr && connected(*this))
        rc = runStatement(*getConnection(),
                          "ALTER TABLE " + qualified(*schema, *table) + " ALTER COLUMN " +
                              delimited(*column) + " SET DATA TYPE " + *type,
                          *error);
    if (text != nullptr) getMessage(error != nullptr ? *error : getDefaultError(), *text);
    return rc;
}

uint32_t TvxMigrationElement::addColumn(const std::string* schema, const std::string* table,
                                        const std::string* column, const std::string* definition,
                                        std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kAddColumn), rc);
    if (schema != nullptr && table != nullptr && column != nullptr && definition != nullptr &&
        text != nullptr && error != nullptr && connected(*this))
        rc = runStatement(*getConnection(),
                          "ALTER TABLE " + qualified(*schema, *table) + " ADD COLUMN " + delimited(*column) +
                              " " + *definition,
                          *error);
    if (text != nullptr) getMessage(error != nullptr ? *error : getDefaultError(), *text);
    return rc;
}

uint32_t TvxMigrationElement::writeInstalledVersion(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kWriteInstalledVersion), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    rc = writeVersionLabel(getTargetLabel(), *getConnection(), *error);
    getMessage(*error, *text);
    return rc;
}
