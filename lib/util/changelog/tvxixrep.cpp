// The definition's change tracking through a replication capture: the
// capture table looked up and resolved with the base table, then the
// capture's settings checked through its log object. It lies with the
// change log, which the index folder below cannot include.
#include <memory>
#include <new>

#include "tvxcat.h"
#include "tvxcli_fail.h"
#include "tvxixdef.h"
#include "tvxixdef_steps.h"
#include "tvxlgtbc.h"

using tvxcli::holdsError;
using tvxixdef::setText;

namespace {

constexpr uint64_t kProbeReplication = 0x1B00021A;
const char* const kLocal = "LOCAL";

std::string textOf(const TvxCLIUchar& value) {
    const unsigned char* data = value.getValue();
    return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data));
}

}  // namespace

unsigned TvxTextIndexDefinition::setIncrementalUpdateReplication(const std::string& localControlSchema,
                                                                 const std::string& captureTableSchema,
                                                                 const std::string& captureTableName,
                                                                 TvxCLIConnection& connection,
                                                                 TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeReplication, rc);
    if ((rc = tvxixdef::refuseUnless(ivNewDefinition, kProbeReplication, error)) != 0) return rc;
    if ((rc = setText(LOCALCONTROLSCHEMA, localControlSchema, error)) != 0 ||
        (rc = setText(LOGTABLESCHEMA, captureTableSchema, error)) != 0 ||
        (rc = setText(LOGTABLENAME, captureTableName, error)) != 0)
        return rc;
    TvxXDQCatalog* catalog = nullptr;
    if ((rc = connection.getXDQCatalog(catalog, error)) != 0) return rc;

    bool exists = false;
    unsigned char type = 0;
    if ((rc = catalog->checkTable(textOf(LOGTABLESCHEMA), textOf(LOGTABLENAME), exists, type, error)) != 0)
        return rc;
    if (!exists) {
        error.setTvxError(135, kProbeReplication, 2);
        error.addMsgParameter(textOf(LOGTABLESCHEMA));
        error.addMsgParameter(textOf(LOGTABLENAME));
        error.trace(false);
        return rc = 1;
    }
    if (type == 'A') {
        error.setTvxError(290, kProbeReplication, 3);
        error.addMsgParameter(textOf(LOGTABLESCHEMA));
        error.addMsgParameter(textOf(LOGTABLENAME));
        return rc = 1;
    }
    if (type == 'V') {
        error.setTvxError(307, kProbeReplication, 4);
        return rc = 1;
    }

    // Each lookup overwrites the server values: after the second they
    // describe the base table.
    std::string captureServer = kLocal;
    std::string baseServer = kLocal;
    if ((rc = catalog->getRemoteTableInfo(LOGTABLESCHEMA, LOGTABLENAME, ivRemoteSource, REMOTECAPTABLESCHEMA,
                                          REMOTECAPTABLENAME, SERVERNAME, SERVERTYPE, SERVERVERSION,
                                          error)) != 0)
        return rc;
    if (ivRemoteSource) captureServer = textOf(SERVERNAME);
    if ((rc = catalog->getRemoteTableInfo(TABLESCHEMA, TABLENAME, ivRemoteSource, REMOTESOURCETABLESCHEMA,
                                          REMOTESOURCETABLENAME, SERVERNAME, SERVERTYPE, SERVERVERSION,
                                          error)) != 0)
        return rc;
    if (ivRemoteSource) baseServer = textOf(SERVERNAME);
    if (captureServer != baseServer) {
        error.setTvxError(288, kProbeReplication, 5);
        for (const std::string& insert : {textOf(TABLESCHEMA), textOf(TABLENAME), captureTableSchema,
                                          captureTableName, baseServer, captureServer})
            error.addMsgParameter(insert);
        error.trace(false);
        return rc = 1;
    }
    ivReplicationCapture = true;
    ivRecreateOnUpdate = false;

    std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*this, connection, error));
    if (!log) {
        error.setTvxError(105, kProbeReplication, 1);
        error.trace(true);
        return rc = 1;
    }
    // A log whose construction failed is not asked: its error stands.
    if (holdsError(error)) return rc = 1;
    return rc = static_cast<TvxLogTableCapture&>(*log).checkReplicationSettings(error);
}
