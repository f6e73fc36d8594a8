// TvxMigrationVersion820: construction, label, migrate, and the foreign
// key of the text columns replaced by the delete trigger.
#include "tvxmig820.h"

#include <initializer_list>

#include "tvxmigalt.h"
#include "tvxmigfail.h"
#include "tvxmigstep.h"

namespace {

using namespace tvxmigstep;

using Alteration = uint32_t (*)(TvxCLIConnection& connection, TvxError& error);

// One catalog alteration on the step's connection, the failures that mean
// it is done already passed over.
uint32_t alterPassingOver(TvxMigrationVersion820& step, Alteration alteration,
                          std::initializer_list<const char*> states, std::initializer_list<int32_t> codes,
                          std::string* text, TvxError* error) {
    // Checked before the alteration is called, so a missing argument or connection changes neither
    // the catalog nor the caller's text.
    if (text == nullptr || error == nullptr || !connected(step)) return 1;
    std::string local = step.getEmptyText();
    uint32_t rc = alteration(*step.getConnection(), *error);
    if (rc != 0 && tolerate(step, *error, states, codes, local)) rc = 0;
    // The text is still empty unless a failure was passed over. If the foreign key is already
    // gone, 42704 turns rc into 0 and its message stays as the text instead of being replaced by
    // that of the reset error object.
    if (local.empty()) step.getMessage(*error, local);
    *text = local;
    return rc;
}

}  // namespace

// The string is allocated once and never deleted, so references to it stay valid even while other
// static objects are destroyed at exit.
const std::string& TvxMigrationVersion820::cvVersionLabel() {
    static const std::string* const label = new std::string("KQV V8.2");
    return *label;
}

TvxMigrationVersion820::TvxMigrationVersion820(TvxMigrationRecord* record, TvxMigrationElement* successor)
    : TvxMigrationVersion822(record, successor) {}

TvxMigrationVersion820::~TvxMigrationVersion820() = default;

const std::string& TvxMigrationVersion820::getLabel() { return cvVersionLabel(); }

// The order matters: the trigger takes the foreign key's place, and a drop that fails for another
// reason than a missing key ends the list before the trigger is made. The last action names the
// full re-creation directly instead of going through the virtual recreateFunctionsAndViews.
uint32_t TvxMigrationVersion820::migrate() {
    return runMigration(
        {[this](std::string* text, TvxError* error) { return dropTextColumnsForeignKey(text, error); },
         [this](std::string* text, TvxError* error) { return createTextColumnsDeleteTrigger(text, error); },
         [this](std::string* text, TvxError* error) { return widenFunctionNameColumns(text, error); },
         [this](std::string* text, TvxError* error) { return updateTextIndexesCatalog(text, error); },
         [this](std::string* text, TvxError* error) { return recreateAllFunctionsAndViews(text, error); }},
        kMigrate820);
}

// Takes only the failures of a missing key as done, so a repeated run passes here.
uint32_t TvxMigrationVersion820::dropTextColumnsForeignKey(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kDropTextColumnsForeignKey), rc);
    return rc = alterPassingOver(*this, &TvxCatalogAlteration::executeDropForeignKey, {"42704"}, {-204}, text,
                                 error);
}

// An existing object of that name counts as done by its name alone; its definition is not
// compared.
uint32_t TvxMigrationVersion820::createTextColumnsDeleteTrigger(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kCreateTextColumnsDeleteTrigger), rc);
    return rc = alterPassingOver(*this, &TvxCatalogAlteration::executeCreateDeleteTrigger, {"42710"},
                                 {-601, -612}, text, error);
}
