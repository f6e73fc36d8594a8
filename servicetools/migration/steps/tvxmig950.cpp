// TvxMigrationVersion950: construction, label, the responsibility test and
// migrate through the frame.
#include "tvxmig950.h"

#include "tvxcli.h"
#include "tvxmigfail.h"
#include "tvxmigstep.h"
#include "tvxutil.h"

namespace {

using namespace tvxmigstep;

}  // namespace

const std::string& TvxMigrationVersion950::cvVersionLabel() {
    static const std::string* const label = new std::string("KQV V9.5.0");
    return *label;
}

TvxMigrationVersion950::TvxMigrationVersion950(TvxMigrationRecord* record, TvxMigrationElement* successor)
    : TvxMigrationElement(record, successor) {}

TvxMigrationVersion950::~TvxMigrationVersion950() = default;

const std::string& TvxMigrationVersion950::getLabel() { return cvVersionLabel(); }

uint32_t TvxMigrationVersion950::beginMigration(std::string* text, TvxError* error) {
    return TvxMigrationElement::beginMigration(text, error);
}

// Three outcomes for an installed label: the step's own gives true, the target label gives true
// only if a routine needs repair, any other gives false. The answer starts as false, so a failed
// query before the comparison does not claim the database.
bool TvxMigrationVersion950::isResponsible() {
    bool answer = false;
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kIsResponsible950), rc);
    try {
        if (getRecord() == nullptr) return answer;
        TvxCLIConnection* const connection = getConnection();
        // Leaves without a commit, as no statement has been run yet.
        if (getStatus() != 0 || connection == nullptr) return answer;
        TvxError local;
        TvxUtilities::EnablementStatus status = TvxUtilities::NOT_ENABLED;
        bool textSearch = false;
        rc = TvxUtilities::getEnablementStatus(*connection, status, textSearch, local);
        if (rc == 0 && status != TvxUtilities::NOT_ENABLED) {
            std::string label = getEmptyText();
            rc = readInstalledVersion(label, local);
            // The step's own label is tested first, so the routines are looked up only for a
            // database that is already at the target.
            if (rc == 0 && label == getLabel()) {
                answer = true;
            } else if (rc == 0 && label == getTargetLabel()) {
                // A run that left a routine fenced, not threadsafe or
                // missing is repaired by this step; a failed check answers
                // from the routines counted before it.
                rc = routinesNeedRepair(&answer, &local);
            }
        }
        // Reached after failed queries too, with their rc and error, so that the test's unit of
        // work is ended on those paths as well.
        rc = endResponsibilityTest(*connection, rc, local);
    } catch (...) {
        // The exception goes no further than this test; it is recorded with reason 11 and the
        // caller gets the answer reached so far.
        rc = 1;
        recordException(kIsResponsible950, 11);
    }
    return answer;
}

// The catalog update runs first, and its failure keeps the routines from being touched. Both
// actions are virtual calls made on this step.
uint32_t TvxMigrationVersion950::migrate() {
    return runMigration(
        {[this](std::string* text, TvxError* error) { return updateTextIndexesCatalog(text, error); },
         [this](std::string* text, TvxError* error) { return recreateFunctionsAndViews(text, error); }},
        kMigrate950);
}
