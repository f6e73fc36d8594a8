// The migrate frame of the version steps: one unit of work from the opening
// of the step to its commit or rollback, the outcome text and its store in
// the record, and the catch-all.
#include "tvxcli.h"
#include "tvxmig950.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxmigstep.h"

namespace {

constexpr uint32_t kMigrated = 936;

}  // namespace

uint32_t TvxMigrationVersion950::runMigration(const std::vector<Action>& ownActions,
                                              uint32_t functionNumber) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(functionNumber), rc);
    try {
        std::string text = getEmptyText();
        TvxError error;
        TvxCLIConnection* const connection = getConnection();
        if (getRecord() == nullptr || getStatus() != 0 || connection == nullptr) return rc;
        rc = beginMigration(&text, &error);
        if (rc == 0) {
            printMessage(text);
            rc = stopInstance(&text, &error);
        }
        for (const Action& action : ownActions)
            if (rc == 0) rc = action(&text, &error);
        if (rc == 0) rc = writeInstalledVersion(&text, &error);
        if (rc == 0) {
            // A failed commit is not rolled back: the record's disconnect
            // rolls back what stays open. Its text is the commit's failure,
            // not the success message the last action left.
            rc = connection->commit(error);
            if (rc != 0) getMessage(error, text);
        } else {
            TvxError scratch;
            connection->rollback(scratch);
            scratch.reset();
        }
        if (rc == 0)
            text = composeMessage(kMigrated, &getDatabaseName(), nullptr, nullptr);
        else if (text.empty())
            getMessage(error, text);
        if (getStatus() == 0 || getMessage().empty()) {
            setStatus(rc);
            setMessage(text);
            setError(error);
        }
    } catch (...) {
        // Neither commit nor rollback: the change stays open until the
        // record's disconnect undoes it.
        rc = 1;
        recordException(functionNumber, 11);
    }
    return rc;
}
