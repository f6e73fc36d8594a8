// TvxMigrationNoAction: the outcome of a run that no version step claims,
// from the enablement status of the database.
#include "tvxmignoact.h"

#include "tvxcli.h"
#include "tvxerror.h"
#include "tvxmigfail.h"
#include "tvxutil.h"

namespace {

// Settles what to report when no version step applies. migrate checks the authority, lets
// reportEnablement turn the catalog's state into a message and a code, commits, and moves a
// failure into the record. The local error carries the details between these stages, so nothing
// may overwrite it before it is recorded.
constexpr uint32_t kMigrate = 0x435;
constexpr uint32_t kNothingToMigrate = 921;
constexpr int32_t kNotEnabled = 141;
constexpr uint64_t kNotEnabledReason = 5;
constexpr int32_t kPartlyEnabled = 267;
constexpr uint64_t kPartlyEnabledReason = 7;

}  // namespace

TvxMigrationNoAction::TvxMigrationNoAction(TvxMigrationRecord* record) : TvxMigrationElement(record) {}

TvxMigrationNoAction::~TvxMigrationNoAction() = default;

bool TvxMigrationNoAction::isResponsible() { return true; }

uint32_t TvxMigrationNoAction::reportEnablement(TvxCLIConnection& connection, TvxError& error) {
    const std::string nothing = composeMessage(kNothingToMigrate, nullptr, nullptr, nullptr);
    TvxUtilities::EnablementStatus status = TvxUtilities::ENABLED;
    bool textSearch = false;
    const uint32_t rc = TvxUtilities::getEnablementStatus(connection, status, textSearch, error);
    // A failed query says nothing about the catalog: its own text stands,
    // not "nothing to migrate".
    if (rc != 0) {
        setMessage(&error);
        return rc;
    }
    switch (status) {
        case TvxUtilities::ENABLED:
            setMessage(nothing);
            return 0;
        case TvxUtilities::NOT_ENABLED:
            // Reported, not failed: the record's error stays as it is.
            error.setTvxError(kNotEnabled, tvxmig::probe(kMigrate), kNotEnabledReason);
            error.addMsgParameter(getDatabaseName());
            setMessage(&error);
            // Must follow setMessage, which sets the message anew; in the other order the
            // nothing-to-migrate text would be lost.
            appendMessage(nothing);
            return 0;
        case TvxUtilities::PARTIALLY_ENABLED:
            // Leaves the switch for the failure below, which a value outside the three enumerators
            // would reach too.
            break;
    }
    tvxmig::fail(error, kPartlyEnabled, kMigrate, kPartlyEnabledReason, getDatabaseName());
    setMessage(&error);
    return 1;
}

uint32_t TvxMigrationNoAction::migrate() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kMigrate), rc);
    try {
        TvxError error;
        if (getRecord() == nullptr || getStatus() != 0) return rc = getStatus();
        rc = prepareMigration(error);
        // With a failed authority check the query is skipped, but the commit below still takes
        // place.
        if (rc != 0) setMessage(&error);
        if (TvxCLIConnection* const connection = getConnection()) {
            if (rc == 0) rc = reportEnablement(*connection, error);
            // A separate object, so that the commit cannot disturb the error that is copied into
            // the record afterwards.
            TvxError scratch;
            connection->commit(scratch);
        }
        if (rc != 0) {
            if (getStatus() == 0) {
                setStatus(rc);
                setError(error);
            }
            // Uses the record's error, not the local one: if a status was already recorded, the
            // local error was not copied and the text has to match what the record holds.
            if (getMessage().empty()) setMessage(&getError());
        }
        error.reset();
    } catch (...) {
        recordException(kMigrate, 11);
    }
    return rc = getStatus();
}
