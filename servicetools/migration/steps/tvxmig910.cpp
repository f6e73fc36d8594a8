// TvxMigrationVersion910: construction, label, responsibility, migrate and
// the widening of the function-name columns.
#include "tvxmig910.h"

#include "tvxmigalt.h"
#include "tvxmigfail.h"
#include "tvxmigfmt.h"
#include "tvxmigmsg.h"
#include "tvxmigstep.h"

namespace {

using namespace tvxmigstep;

}  // namespace

const std::string& TvxMigrationVersion910::cvVersionLabel() {
    static const std::string* const label = new std::string("KQV V9.1.0");
    return *label;
}

TvxMigrationVersion910::TvxMigrationVersion910(TvxMigrationRecord* record, TvxMigrationElement* successor)
    : TvxMigrationVersion950(record, successor) {}

TvxMigrationVersion910::~TvxMigrationVersion910() = default;

const std::string& TvxMigrationVersion910::getLabel() { return cvVersionLabel(); }

// Narrower than the 9.5 step's test: a database already at the target label is not claimed here,
// so repairing its routines is left to the 9.5 step. Older steps inherit this and differ by their
// getLabel.
bool TvxMigrationVersion910::isResponsible() { return checkResponsibility(); }

uint32_t TvxMigrationVersion910::migrate() {
    return runMigration(
        {[this](std::string* text, TvxError* error) { return widenFunctionNameColumns(text, error); },
         [this](std::string* text, TvxError* error) { return updateTextIndexesCatalog(text, error); },
         [this](std::string* text, TvxError* error) {
             // The qualified name switches off virtual dispatch: even for an object of a derived
             // class that overrides recreateFunctionsAndViews, this list runs the 9.5 step's
             // repair.
             return TvxMigrationVersion950::recreateFunctionsAndViews(text, error);
         }},
        kMigrate910);
}

// Alters two tables in turn with the same column name and type. If the first fails, the second is
// left alone and the first one's result is returned; nothing is undone here, that is the frame's
// part.
uint32_t TvxMigrationVersion910::widenFunctionNameColumns(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kWidenFunctionNameColumns), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    std::string local = getEmptyText();
    using tvxmigfmt::functionNameColumn;
    using tvxmigfmt::functionNameType;
    rc = alterColumnType(&tvxmigfmt::formatsSchema(), &tvxmigfmt::formatsTable(), &functionNameColumn(),
                         &functionNameType(), &local, error);
    if (rc == 0)
        rc = alterColumnType(&TvxCatalogAlteration::cvSchema(), &TvxCatalogAlteration::cvTextColumnsTable(),
                             &functionNameColumn(), &functionNameType(), &local, error);
    // A fallback for when alterColumnType left no text of its own.
    if (local.empty()) getMessage(*error, local);
    *text = local;
    return rc;
}
