// The installed version label: reading it, the responsibility test by
// label, and writing the target label.
#include "tvxcli.h"
#include "tvxmigdflt.h"
#include "tvxmigelem.h"
#include "tvxmigfail.h"
#include "tvxutil.h"

namespace {

constexpr uint32_t kCheckResponsibility = 0x431;
constexpr uint32_t kReadInstalledVersion = 0x432;
constexpr uint32_t kWriteVersionLabel = 0x433;

const std::string& versionKey() {
    static const std::string* const key = new std::string("VERSION");
    return *key;
}

}  // namespace

uint32_t TvxMigrationElement::readInstalledVersion(std::string& label, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kReadInstalledVersion), rc);
    rc = selectVersionValue(&versionKey(), getConnection(), &label, &error);
    if (rc == 0 && label.empty()) label = getPredecessorLabel();
    return rc;
}

bool TvxMigrationElement::checkResponsibility() {
    bool answer = false;
    try {
        if (ivRecord == nullptr) return answer;
        uint32_t rc = getStatus();
        TvxCLIConnection* const connection = getConnection();
        if (rc != 0 || connection == nullptr) return answer;
        TvxError local;
        TvxUtilities::EnablementStatus status = TvxUtilities::NOT_ENABLED;
        bool textSearch = false;
        rc = TvxUtilities::getEnablementStatus(*connection, status, textSearch, local);
        if (rc == 0 && status != TvxUtilities::NOT_ENABLED) {
            std::string label;
            rc = readInstalledVersion(label, local);
            answer = rc == 0 && label == getLabel();
        }
        endResponsibilityTest(*connection, rc, local);
    } catch (...) {
        recordException(kCheckResponsibility, 11);
    }
    return answer;
}

uint32_t TvxMigrationElement::endResponsibilityTest(TvxCLIConnection& connection, uint32_t rc,
                                                    TvxError& local) {
    if (rc == 0) {
        rc = connection.commit(local);
    } else {
        TvxError scratch;
        connection.commit(scratch);
        scratch.reset();
    }
    if (rc != 0) {
        setStatus(rc);
        setError(local);
        setMessage(&local);
    }
    local.reset();
    return rc;
}

uint32_t writeVersionLabel(const std::string& label, TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kWriteVersionLabel), rc);
    int rows = 0;
    rc = updateVersionRows(&versionKey(), &label, &connection, &rows, &error);
    // Without a VERSION row the update changes nothing, and the next run
    // would migrate the database again.
    if (rc == 0 && rows == 0) rc = insertVersionRow(label, connection, error);
    return rc;
}
