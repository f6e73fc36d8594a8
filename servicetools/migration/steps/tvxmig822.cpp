// TvxMigrationVersion822: construction, label, migrate and the full
// re-creation of the functions and views.
#include "tvxmig822.h"

#include "tvxmigfail.h"
#include "tvxmigstep.h"

namespace {

using namespace tvxmigstep;

}  // namespace

const std::string& TvxMigrationVersion822::cvVersionLabel() {
    static const std::string* const label = new std::string("KQV V8.2.2");
    return *label;
}

TvxMigrationVersion822::TvxMigrationVersion822(TvxMigrationRecord* record, TvxMigrationElement* successor)
    : TvxMigrationVersion910(record, successor) {}

TvxMigrationVersion822::~TvxMigrationVersion822() = default;

const std::string& TvxMigrationVersion822::getLabel() { return cvVersionLabel(); }

// The columns are widened and the catalog updated before the functions and views are made again.
// The last action is a virtual call, so a derived step that overrides recreateFunctionsAndViews
// changes what this list does.
uint32_t TvxMigrationVersion822::migrate() {
    return runMigration(
        {[this](std::string* text, TvxError* error) { return widenFunctionNameColumns(text, error); },
         [this](std::string* text, TvxError* error) { return updateTextIndexesCatalog(text, error); },
         [this](std::string* text, TvxError* error) { return recreateFunctionsAndViews(text, error); }},
        kMigrate822);
}

// Replaces the 9.5 step's repair, which first counts the routines and may only alter them. The
// arguments go on unchecked, since the called method tests them itself.
uint32_t TvxMigrationVersion822::recreateFunctionsAndViews(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kRecreateFunctionsAndViews822), rc);
    return rc = recreateAllFunctionsAndViews(text, error);
}
