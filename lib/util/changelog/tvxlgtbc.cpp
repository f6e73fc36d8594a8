// The capture log base: the subscriber key, the settings check, the
// connection for remote changes, pass-through mode, the initial values and
// bounds, and the range bound as text.
#include "tvxlgtbc.h"

#include <new>

#include "tvxcat.h"
#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxlgsql.h"

using tvxcli::delimitedIdentifier;
using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeConstructInformation = 0x1B0000A8;  // 168
constexpr uint64_t kProbeConstructDefinition = 0x1B0000A9;   // 169
constexpr uint64_t kProbeDestruct = 0x1B0000AA;              // 170
constexpr uint64_t kProbeCreateTable = 0x1B0000AB;           // 171
constexpr uint64_t kProbeDropTable = 0x1B0000AC;             // 172
constexpr uint64_t kProbeSetPassthru = 0x1B0000AD;           // 173
constexpr uint64_t kProbeResetPassthru = 0x1B0000AE;         // 174
constexpr uint64_t kProbeRemoteConnection = 0x1B0000AF;      // 175
constexpr uint64_t kProbeCheckSettings = 0x1B0000B0;         // 176
constexpr uint64_t kProbeTablesToCheck = 0x1B0000B1;         // 177

constexpr size_t kHexValueLength = 20;
const char* const kNullValue = "NULL";

// The record's remote flag and replication server, which it keeps to
// itself.
struct Replication : TvxTextIndexDefinition {
    static bool remote(const TvxTextIndexDefinition& record) {
        return record.*(&Replication::ivRemoteSource);
    }
    static std::string serverName(const TvxTextIndexDefinition& record) {
        const unsigned char* name = (record.*(&Replication::SERVERNAME)).getValue();
        return name == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(name));
    }
};

std::string upToBlank(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string hexText(const TvxCLIBinary& value) {
    static const char* const digits = "0123456789ABCDEF";
    void* data = nullptr;
    int length = 0;
    if (!value.getRawValue(&data, &length)) return kNullValue;
    std::string text;
    for (int i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<const unsigned char*>(data)[i];
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One value of a bound text at `at`: "NULL" (`isNull`) or 20 digits into
// `bytes`; false for anything else.
bool parseValue(const std::string& text, size_t& at, bool& isNull, unsigned char (&bytes)[10]) {
    if (text.compare(at, 4, kNullValue) == 0) {
        isNull = true;
        at += 4;
        return true;
    }
    if (text.size() - at < kHexValueLength) return false;
    for (size_t i = 0; i < 10; ++i) {
        const int high = hexDigit(text[at + 2 * i]);
        const int low = hexDigit(text[at + 2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    isNull = false;
    at += kHexValueLength;
    return true;
}

}  // namespace

TvxLogTableCapture::TvxLogTableCapture(const TvxTextIndexExtendedInformation& information,
                                       int32_t commitCount, TvxCLIConnection& connection, TvxError& error)
    : TvxLogTable(information, connection, error),
      ivIsRemote(Replication::remote(information)),
      ivApplyQualifier("KQV" + upToBlank(connection.getInstanceName())),
      ivTargetServer(connection.getDatabaseAlias()),
      ivSetName(information.getIndexIdentifier()),
      ivCLIApplyQualifier(cvCLIApplyQualLength, error),
      ivCLITargetServer(cvCLITargetServerLength, error),
      ivCLISetName(cvCLISetNameLength, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructInformation, rc);
    ivCommitCount = commitCount;
    setSubscriberKey(error);
}

TvxLogTableCapture::TvxLogTableCapture(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                                       TvxError& error)
    : TvxLogTable(definition, connection, error),
      ivIsRemote(Replication::remote(definition)),
      ivApplyQualifier("KQV" + upToBlank(connection.getInstanceName())),
      ivTargetServer(connection.getDatabaseAlias()),
      ivSetName(definition.getIndexIdentifier()),
      ivCLIApplyQualifier(cvCLIApplyQualLength, error),
      ivCLITargetServer(cvCLITargetServerLength, error),
      ivCLISetName(cvCLISetNameLength, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructDefinition, rc);
    setSubscriberKey(error);
}

TvxLogTableCapture::~TvxLogTableCapture() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestruct, rc);
}

void TvxLogTableCapture::setSubscriberKey(TvxError& error) {
    const std::pair<TvxCLIVarchar*, const std::string*> parts[] = {{&ivCLIApplyQualifier, &ivApplyQualifier},
                                                                   {&ivCLITargetServer, &ivTargetServer},
                                                                   {&ivCLISetName, &ivSetName}};
    for (const auto& [value, text] : parts) {
        if (holdsError(error)) return;
        if (value->setValue(text->data(), static_cast<int>(text->size()), error) != 0) return;
    }
}

unsigned TvxLogTableCapture::createTable(const std::string&, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCreateTable, rc);
    return rc = checkState(ivState == 0, kProbeCreateTable, error);
}

unsigned TvxLogTableCapture::dropTable(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDropTable, rc);
    if ((rc = checkState(ivState == 0 || ivState == 3, kProbeDropTable, error)) != 0) return rc;
    return rc = stopTrackChanges(error);
}

unsigned TvxLogTableCapture::deleteRows(const TvxKeyColumns*, TvxError&) { return 0; }

std::string TvxLogTableCapture::controlTable(const char* table) const {
    return delimitedIdentifier(ivTextIndexDefinition->getLocalControlSchema()) + "." + table;
}

std::string TvxLogTableCapture::startSignalDelete() const {
    return "DELETE FROM " + controlTable("TARQSNAP_SIGNAL") +
           " WHERE SIGNAL_TYPE='CMD' AND SIGNAL_SUBTYPE='CAPSTART' AND SIGNAL_INPUT_IN= (SELECT MAP_ID "
           "FROM " +
           controlTable("TARQSNAP_PRUNCNTL") + " WHERE " + tvxlgsql::kSubscriber + ")";
}

unsigned TvxLogTableCapture::runForSubscriber(TvxCLIConnection& connection, const std::string& text,
                                              TvxError& error, const TvxCLIDataType* first) {
    if (first == nullptr)
        return tvxlgsql::run(connection, text, {&ivCLIApplyQualifier, &ivCLISetName, &ivCLITargetServer},
                             error);
    return tvxlgsql::run(connection, text, {first, &ivCLIApplyQualifier, &ivCLISetName, &ivCLITargetServer},
                         error);
}

unsigned TvxLogTableCapture::runAllForSubscriber(TvxCLIConnection& connection,
                                                 std::initializer_list<std::string> texts, TvxError& error) {
    for (const std::string& text : texts)
        if (runForSubscriber(connection, text, error) != 0) return 1;
    return 0;
}

unsigned TvxLogTableCapture::readLowerBound(TvxCLIConnection& connection, const std::string& columns,
                                            const std::string& tail, TvxError& error) {
    const tvxlgsql::BindOutputs intoFirst = [&](TvxCLISelectAbstractStmt& select) {
        return ivFirstId->bindOutputColumn(select, error);
    };
    const std::string where = " WHERE " + std::string(tvxlgsql::kSubscriber);
    bool found = false;
    unsigned rc = tvxlgsql::fetchOne(connection,
                                     "SELECT " + columns + " FROM " + controlTable("TARQSNAP_PRUNE_SET") +
                                         where + " AND SYNCHPOINT <> " + getPruneSetInitialValue() + tail,
                                     {&ivCLIApplyQualifier, &ivCLISetName, &ivCLITargetServer}, intoFirst,
                                     found, error);
    if (rc == 0 && !found)
        rc = tvxlgsql::fetchOne(
            connection, "SELECT " + columns + " FROM " + controlTable("TARQSNAP_PRUNCNTL") + where + tail,
            {&ivCLIApplyQualifier, &ivCLISetName, &ivCLITargetServer}, intoFirst, found, error);
    return rc;
}

unsigned TvxLogTableCapture::readUpperBound(TvxCLIConnection& connection, const std::string& columns,
                                            const std::string& sourceOwner, const std::string& sourceTable,
                                            const std::string& tail, TvxError& error) {
    tvxlgsql::Name owner(cvSourceSchemaLength, error);
    tvxlgsql::Name table(cvSourceNameLength, error);
    if (holdsError(error) || owner.set(sourceOwner, error) != 0 || table.set(sourceTable, error) != 0)
        return 1;
    bool found = false;
    const unsigned rc = tvxlgsql::fetchOne(
        connection,
        "SELECT " + columns + " FROM " + controlTable("TARQSNAP_REGISTER") +
            " WHERE SOURCE_OWNER=? AND SOURCE_TABLE=? AND SOURCE_VIEW_QUAL=0" + tail,
        {&owner, &table},
        [&](TvxCLISelectAbstractStmt& select) { return ivLastId->bindOutputColumn(select, error); }, found,
        error);
    if (rc != 0) return rc;
    if (found) return 0;
    error.setTvxError(103, getRangeProbe(), 1);
    error.trace(true);
    return 1;
}

unsigned TvxLogTableCapture::getTablesToCheck(std::list<std::string>& tables, TvxError& error) const {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeTablesToCheck, rc);
    try {
        for (const char* table :
             {"TARQSNAP_PRUNE_SET", "TARQSNAP_PRUNCNTL", "TARQSNAP_REGISTER", "TARQSNAP_SIGNAL"})
            tables.emplace_back(table);
    } catch (const std::bad_alloc&) {
        error.setTvxError(103, kProbeTablesToCheck, 1);
        error.trace(true);
        rc = 1;
    }
    return rc;
}

void TvxLogTableCapture::getControlTableValues(std::string& sourceOwner, std::string& sourceTable,
                                               std::string& physChangeOwner,
                                               std::string& physChangeTable) const {
    const TvxTextIndexDefinition& record = *ivTextIndexDefinition;
    if (ivIsRemote) {
        sourceOwner = record.getRemoteSourceTableSchema();
        sourceTable = record.getRemoteSourceTableName();
        physChangeOwner = record.getRemoteCapTableSchema();
        physChangeTable = record.getRemoteCapTableName();
    } else {
        sourceOwner = record.getBaseSchema();
        sourceTable = record.getBaseName();
        physChangeOwner = record.getLogTableSchema();
        physChangeTable = record.getLogTableName();
    }
}

unsigned TvxLogTableCapture::checkReplicationSettings(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCheckSettings, rc);
    const std::string schema = ivTextIndexDefinition->getLocalControlSchema();
    TvxXDQCatalog* catalog = nullptr;
    if (ivConnection->getXDQCatalog(catalog, error) != 0 || catalog == nullptr) return rc = 1;
    std::list<std::string> tables;
    if (getTablesToCheck(tables, error) != 0) return rc = 1;
    try {
        for (const std::string& table : tables) {
            bool exists = false;
            unsigned char type = 0;
            if (catalog->checkTable(schema, table, exists, type, error) != 0) return rc = 1;
            if (!exists) {
                error.setTvxError(135, kProbeCheckSettings, 1);
                error.addMsgParameter(schema);
                error.addMsgParameter(table);
                error.trace(false);
                return rc = 1;
            }
        }
    } catch (const std::bad_alloc&) {
        error.setTvxError(103, kProbeCheckSettings, 2);
        error.trace(true);
        return rc = 1;
    }

    std::string names[4];
    getControlTableValues(names[0], names[1], names[2], names[3]);
    tvxlgsql::Name sourceOwner(cvSourceSchemaLength, error);
    tvxlgsql::Name sourceTable(cvSourceNameLength, error);
    tvxlgsql::Name physChangeOwner(cvPhysChangeOwnerLength, error);
    tvxlgsql::Name physChangeTable(cvPhysChangeNameLength, error);
    TvxCLIChar updateToDeleteInsert(cvUpd2DelInsLength, error);
    TvxCLIChar condensed(cvCondensedLength, error);
    const std::string text =
        "SELECT  CHG_UPD_TO_DEL_INS, CCD_CONDENSED FROM " + controlTable("TARQSNAP_REGISTER") +
        " WHERE SOURCE_OWNER=? AND SOURCE_TABLE=? AND SOURCE_VIEW_QUAL=0 AND PHYS_CHANGE_OWNER=? AND "
        "PHYS_CHANGE_TABLE=?";
    if (holdsError(error)) return rc = 1;
    if (sourceOwner.set(names[0], error) != 0 || sourceTable.set(names[1], error) != 0 ||
        physChangeOwner.set(names[2], error) != 0 || physChangeTable.set(names[3], error) != 0)
        return rc = 1;
    bool found = false;
    rc = tvxlgsql::fetchOne(
        *ivConnection, text, {&sourceOwner, &sourceTable, &physChangeOwner, &physChangeTable},
        [&](TvxCLISelectAbstractStmt& select) {
            unsigned bound = updateToDeleteInsert.bindOutputColumn(&select, error);
            return bound != 0 ? bound : condensed.bindOutputColumn(&select, error);
        },
        found, error);
    if (rc != 0) return rc;

    const auto refuse = [&](int code, uint64_t reason, const std::string& value, const char* column) {
        error.setTvxError(code, kProbeCheckSettings, reason);
        if (column != nullptr) {
            error.addMsgParameter(value);
            error.addMsgParameter(column);
        }
        error.addMsgParameter(schema);
        for (const std::string& name : names) error.addMsgParameter(name);
        error.trace(false);
        return 1u;
    };
    const auto character = [](const TvxCLIChar& value) {
        return std::string(1, static_cast<char>(value.getValue()[0]));
    };
    if (!found) return rc = refuse(286, 3, std::string(), nullptr);
    if (!updateToDeleteInsert.isNull() && updateToDeleteInsert.getValue()[0] != 'Y')
        return rc = refuse(287, 4, character(updateToDeleteInsert), "CHG_UPD_TO_DEL_INS");
    if (!condensed.isNull() && condensed.getValue()[0] == 'Y')
        return rc = refuse(287, 5, character(condensed), "CCD_CONDENSED");
    return rc = 0;
}

unsigned TvxLogTableCapture::setPassthru(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSetPassthru, rc);
    if (!ivIsRemote || ivPassthruActive) return rc;
    // The server name comes from a catalog row: never written unquoted.
    TvxCLIOtherStmt statement(
        *ivConnection, "SET PASSTHRU " + delimitedIdentifier(Replication::serverName(*ivTextIndexDefinition)),
        error);
    rc = holdsError(error) ? 1 : statement.execute(error);
    if (rc == 0) ivPassthruActive = true;
    return rc;
}

unsigned TvxLogTableCapture::resetPassthru(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeResetPassthru, rc);
    if (!ivIsRemote || !ivPassthruActive) return rc;
    TvxCLIOtherStmt statement(*ivConnection, "SET PASSTHRU RESET", error);
    rc = holdsError(error) ? 1 : statement.execute(error);
    ivPassthruActive = false;
    return rc;
}

TvxCLIConnection* TvxLogTableCapture::getConnectionForRemoteChanges(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRemoteConnection, rc);
    if (ivRemoteChangesConnection != nullptr) return ivRemoteChangesConnection;
    auto* connection = new (std::nothrow) TvxCLIConnection(ivConnection->getDatabaseAlias(), "", "", error);
    if (connection == nullptr) {
        error.setTvxError(105, kProbeRemoteConnection, 1);
        error.trace(true);
        rc = 1;
        return nullptr;
    }
    // Until it is registered nobody else owns it: a broken one is not kept.
    if (holdsError(error) || ivConnection->registerDependentConnection(connection, error) != 0) {
        delete connection;
        rc = 1;
        return nullptr;
    }
    return ivRemoteChangesConnection = connection;
}

std::string TvxLogTableCapture::getPruneSetInitialValue() const { return "X'00000000000000000000'"; }
std::string TvxLogTableCapture::getPrunCntlInitialValue() const { return "X'00000000000000000000'"; }
std::string TvxLogTableCapture::getHex10HighValue() const { return "X'FFFFFFFFFFFFFFFFFFFF'"; }
std::string TvxLogTableCapture::getHex10LowValue() const { return "X'00000000000000000000'"; }

unsigned TvxLogTableCapture::getRangeUpperBound(std::string& bound, TvxError& error) {
    if (checkState(ivState == 1 || ivState == 2, getRangeProbe(), error) != 0) return 1;
    std::string text;
    for (const TvxCLIBinary* value : getUpperBoundValues()) text += hexText(*value);
    bound = text;
    return 0;
}

unsigned TvxLogTableCapture::setRangeUpperBound(const std::string& bound, TvxError& error) {
    if (checkState(ivState <= 2, getRangeProbe(), error) != 0) return 1;
    const std::vector<TvxCLIBinary*> values = getUpperBoundValues();
    struct Parsed {
        bool isNull;
        unsigned char bytes[10];
    };
    std::vector<Parsed> parsed(values.size());
    size_t at = 0;
    bool wellFormed = true;
    for (Parsed& value : parsed) wellFormed = wellFormed && parseValue(bound, at, value.isNull, value.bytes);
    if (!wellFormed || at != bound.size()) {
        error.setTvxError(103, getRangeProbe(), 2);
        error.addTrace(bound);
        error.trace(true);
        return 1;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (parsed[i].isNull) {
            values[i]->setToNull();
        } else if (values[i]->setValue(parsed[i].bytes, 10, error) != 0) {
            return 1;
        }
    }
    ivRangeUpperBoundSet = true;
    return 0;
}
