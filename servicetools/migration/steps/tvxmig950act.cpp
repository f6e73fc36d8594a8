// The catalog actions of the 9.5 step: the text index catalog update, the
// repair of the product routines with the tolerant drop of one function,
// and the defaults repair with the target label. None commits or rolls
// back.
#include "tvxcli.h"
#include "tvxmig950.h"
#include "tvxmigalt.h"
#include "tvxmigdflt.h"
#include "tvxmigfail.h"
#include "tvxmigstep.h"
#include "tvxutil.h"

namespace {

using namespace tvxmigstep;

constexpr uint64_t kRecreateReason = 33;
constexpr uint64_t kWriteReason = 95;

const char* const kTextIndexesView = "TEXTINDEXES";
const char* const kViewScript = "/xdqext/ddl/tvxcview.ddl";

}  // namespace

uint32_t TvxMigrationVersion950::dropSpecificFunction(const std::string* schema, const std::string* name,
                                                      TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kDropSpecificFunction950), rc);
    rc = TvxMigrationElement::dropSpecificFunction(schema, name, error);
    // A function that a user's view or routine stands on stays; the
    // function script then finds it there.
    std::string message;
    if (rc != 0 && error != nullptr && tolerate(*this, *error, {"42893"}, {-478}, message)) rc = 0;
    return rc;
}

uint32_t TvxMigrationVersion950::updateTextIndexesCatalog(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kUpdateTextIndexesCatalog), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    TvxCLIConnection& connection = *getConnection();
    std::string local = getEmptyText();
    // What an earlier, partly finished run added stays; each column is
    // judged on its own.
    rc = TvxCatalogAlteration::executeAddAuxLogColumns(connection, *error, [&](TvxError& failed) {
        return tolerate(*this, failed, {"42710"}, {-601, -612}, local);
    });
    if (rc == 0) {
        rc = TvxUtilities::dropView(getSchema(), kTextIndexesView, connection, *error);
        if (rc != 0 && tolerate(*this, *error, {"42704"}, {-204}, local)) rc = 0;
    }
    std::string installation = getEmptyText();
    if (rc == 0) rc = TvxUtilities::getDBMInstallationPath(installation, *error);
    if (rc == 0) rc = TvxUtilities::executeDDL(installation + kViewScript, false, connection, *error);
    // A failure's own message, not that of a state passed over before it,
    // tells the user why the step failed.
    if (local.empty() || rc != 0) getMessage(*error, local);
    *text = local;
    return rc;
}

uint32_t TvxMigrationVersion950::recreateFunctionsAndViews(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kRecreateFunctionsAndViews950), rc);
    if (text == nullptr || error == nullptr || !connected(*this))
        return rc = refuse(error, kRecreateFunctionsAndViews950, kRecreateReason);
    uint64_t missing = 0, toChange = 0;
    rc = countRoutinesToRepair(&missing, &toChange, error);
    if (rc == 0 && missing != 0)
        rc = recreateAllFunctionsAndViews(text, error);
    else if (rc == 0 && toChange != 0)
        rc = alterRoutinesThreadsafe(text, error);
    getMessage(*error, *text);
    return rc;
}

uint32_t TvxMigrationVersion950::recreateAllFunctionsAndViews(std::string* text, TvxError* error) {
    uint32_t rc = TvxMigrationElement::recreateFunctionsAndViews(text, error);
    if (rc != 0) return rc;
    // The drop took every function of the schema, the catalog's own
    // (CONFLICTINDEXES) too, which only the catalog tables' script makes.
    std::string installation = getEmptyText();
    rc = TvxUtilities::getDBMInstallationPath(installation, *error);
    if (rc == 0)
        rc = TvxUtilities::executeDDL(installation + catalogTableScript(), false, *getConnection(), *error);
    if (rc != 0) {
        getMessage(*error, *text);
        return rc;
    }
    // A function kept by the drop keeps its old attributes.
    uint64_t missing = 0, toChange = 0;
    rc = countRoutinesToRepair(&missing, &toChange, error);
    // A routine still missing after the re-creation fails the ALTER, which
    // the host refuses for it.
    if (rc == 0 && (missing != 0 || toChange != 0)) rc = alterRoutinesThreadsafe(text, error);
    getMessage(*error, *text);
    return rc;
}

uint32_t TvxMigrationVersion950::writeInstalledVersion(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kWriteInstalledVersion950), rc);
    if (text == nullptr || error == nullptr || !connected(*this))
        return rc = refuse(error, kWriteInstalledVersion950, kWriteReason, false);
    std::string local = getEmptyText();
    {
        TvxMigrationDefaults950 defaults;
        rc = defaults.migrateDefaults(*getConnection(), *error);
    }
    getMessage(*error, local);
    if (rc == 0) rc = TvxMigrationElement::writeInstalledVersion(&local, error);
    *text = local;
    return rc;
}
