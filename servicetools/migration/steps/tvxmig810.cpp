// TvxMigrationVersion810: construction, label, migrate, and the renewal of
// one index's change tracking under an exclusive lock of its base table.
#include "tvxmig810.h"

#include <memory>

#include "tvxcli.h"
#include "tvxixex.h"
#include "tvxlgtbl.h"
#include "tvxmigfail.h"
#include "tvxmigstep.h"

namespace {

using namespace tvxmigstep;

// Brings a database with the 8.1 label up to date through an ordered list of steps handed to
// runMigration, and renews the change tracking of single indexes. Each step takes a text and an
// error and returns a code, 0 for success. restartTrackChanges relies on lockTableExclusive for
// its lock; both work on the run's connection and write the caller's text only at the end. Neither
// commits, so the lock outlasts both calls.
constexpr uint64_t kNoLogTableReason = 33;

// The record's own capture flag (set when it names local control tables),
// which it keeps to itself.
struct CaptureFlag : TvxTextIndexDefinition {
    // The flag is protected, so naming it through a plain reference to the base would not compile.
    // Naming it through the derived class is allowed and yields a pointer to a member of the base,
    // which applies to any definition record without a cast.
    static bool of(const TvxTextIndexDefinition& record) {
        return record.*(&CaptureFlag::ivReplicationCapture);
    }
};

}  // namespace

const std::string& TvxMigrationVersion810::cvVersionLabel() {
    // Never deleted, so the returned reference stays valid until the process ends.
    static const std::string* const label = new std::string("KQV V8.1.0");
    return *label;
}

TvxMigrationVersion810::TvxMigrationVersion810(TvxMigrationRecord* record, TvxMigrationElement* successor)
    : TvxMigrationVersion820(record, successor) {}

TvxMigrationVersion810::~TvxMigrationVersion810() = default;

const std::string& TvxMigrationVersion810::getLabel() { return cvVersionLabel(); }

uint32_t TvxMigrationVersion810::migrate() {
    const auto commit = [this](TvxError* error) { return getConnection()->commit(*error); };
    // The order matters. The administration procedure is recreated and committed on its own, so a
    // later rollback cannot undo it. The catalog changes and the new functions and views follow,
    // and a second commit closes them before the index information is updated.
    return runMigration(
        {[this](std::string* text, TvxError* error) { return recreateAdministrationProcedure(text, error); },
         [commit](std::string*, TvxError* error) { return commit(error); },
         [this](std::string* text, TvxError*) {
             // Whatever comes of the logging, the step returns 0, so a log problem is not reported
             // as a failed migration step.
             logQuietly(*this, *text);
             return 0u;
         },
         [this](std::string* text, TvxError* error) { return addLocalControlSchemaColumn(text, error); },
         [this](std::string* text, TvxError* error) { return dropDefaultsUniqueConstraint(text, error); },
         [this](std::string* text, TvxError* error) { return alterFormatsTable(text, error); },
         [this](std::string* text, TvxError* error) { return createCatalogTables(text, error); },
         [this](std::string* text, TvxError* error) { return dropTextColumnsForeignKey(text, error); },
         [this](std::string* text, TvxError* error) { return createTextColumnsDeleteTrigger(text, error); },
         [this](std::string* text, TvxError* error) { return widenFunctionNameColumns(text, error); },
         [this](std::string* text, TvxError* error) { return updateTextIndexesCatalog(text, error); },
         [this](std::string* text, TvxError* error) { return recreateAllFunctionsAndViews(text, error); },
         [this, commit](std::string* text, TvxError* error) {
             // After this commit a failure in the index work can no longer roll back the catalog
             // changes. The code is kept first, and the text is then taken from the same error.
             const uint32_t rc = commit(error);
             getMessage(*error, *text);
             return rc;
         },
         [this](std::string* text, TvxError* error) { return updateIndexInformation(text, error); },
         [this](std::string* text, TvxError*) {
             printMessage(*text);
             return 0u;
         }},
        kMigrate810);
}

uint32_t TvxMigrationVersion810::restartTrackChanges(const TvxTextIndexExtendedInformation* information,
                                                     std::string* text, TvxError* error) {
    // A null argument or a missing connection returns this 1 with the caller's text and error
    // untouched.
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kRestartTrackChanges), rc);
    if (information == nullptr || text == nullptr || error == nullptr || !connected(*this)) return rc;
    rc = 0;
    std::string local = getEmptyText();
    // An index that fails one of the three tests is left alone with code 0. One with the capture
    // flag and update mode 1 that is recreated on update, for instance, takes no lock and keeps
    // its tracking.
    if ((information->indexOnBaseTable() || CaptureFlag::of(*information)) &&
        !information->recreateOnUpdate() && information->getUpdateMode() == 1) {
        // No row of the base table changes between the old tracking's end
        // and the new one's start: the lock holds to the index's commit.
        const std::string schema = information->getBaseSchema(), table = information->getBaseName();
        rc = lockTableExclusive(&schema, &table, &local, error);
        if (rc == 0) {
            std::unique_ptr<TvxLogTable> log(
                TvxLogTable::newTvxLogTable(*information, 0, *getConnection(), *error));
            if (log == nullptr) {
                rc = 1;
                // An error that the factory already set names the real cause and is kept; reason
                // 33 is used only when it returned null without one.
                if (!holdsError(*error)) {
                    error->setTvxError(103, tvxmig::probe(kRestartTrackChanges), kNoLogTableReason);
                    error->trace(true);
                }
            } else if (holdsError(*error)) {
                // An object came back, but with an error set, so its tracking is not touched.
                rc = 1;
            } else {
                // The old tracking has to end before the new one starts, and a failed stop means
                // start is not called.
                rc = log->stopTrackChanges(*error);
                if (rc == 0) rc = log->startTrackChanges(*error);
            }
        }
    }
    // Reached on each path past the guard, so the text reflects the error left by the lock, the
    // factory or the tracking calls.
    getMessage(*error, local);
    *text = local;
    return rc;
}

uint32_t TvxMigrationVersion810::lockTableExclusive(const std::string* schema, const std::string* table,
                                                    std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kLockTableExclusive), rc);
    if (schema == nullptr || table == nullptr || text == nullptr || error == nullptr || !connected(*this))
        return rc;
    std::string local = getEmptyText();
    {
        // The inner block destroys the statement before the error's text is fetched. This does not
        // release the lock, which belongs to the transaction and not to the statement.
        TvxCLIOtherStmt lock(*getConnection(),
                             "LOCK TABLE " + qualified(*schema, *table) + " IN EXCLUSIVE MODE", *error);
        // A statement that could not be prepared locked nothing: the change
        // tracking must not be touched.
        rc = holdsError(*error) ? 1 : lock.execute(*error);
    }
    getMessage(*error, local);
    *text = local;
    return rc;
}
