// The catalog actions of the 9.5 step: the text index catalog update, the
// repair of the product routines and the defaults repair with the target
// label. None commits or rolls back.
#include "tvxcli.h"
#include "tvxmig950.h"
#include "tvxmigdflt.h"
#include "tvxmigfail.h"
#include "tvxmigstep.h"

namespace {

using namespace tvxmigstep;

constexpr uint64_t kRecreateReason = 33;
constexpr uint64_t kWriteReason = 95;
constexpr uint64_t kCatalogUpdateMissing = 66;

const char* const kCatalogUpdateMissingText =
    "the text index catalog alterations are missing from this build";

}  // namespace

uint32_t TvxMigrationVersion950::updateTextIndexesCatalog(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kUpdateTextIndexesCatalog), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    // Without the alterations the step must not write the target label: it
    // fails, and the frame rolls the unit of work back.
    error->setTvxError(103, tvxmig::probe(kUpdateTextIndexesCatalog), kCatalogUpdateMissing);
    error->addTrace(kCatalogUpdateMissingText);
    error->trace(false);
    getMessage(*error, *text);
    return rc;
}

uint32_t TvxMigrationVersion950::recreateFunctionsAndViews(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kRecreateFunctionsAndViews950), rc);
    if (text == nullptr || error == nullptr || !connected(*this))
        return rc = refuse(error, kRecreateFunctionsAndViews950, kRecreateReason);
    uint64_t missing = 0, toChange = 0;
    rc = countRoutinesToRepair(&missing, &toChange, error);
    if (rc == 0) {
        if (missing != 0)
            rc = TvxMigrationElement::recreateFunctionsAndViews(text, error);
        else if (toChange != 0)
            rc = alterRoutinesThreadsafe(text, error);
    }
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
