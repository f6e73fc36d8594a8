// The value access and the duplicate repair of the database defaults table.
#include "tvxmigdflt.h"

#include <cstring>

#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxmigname.h"

namespace {

constexpr uint32_t kSelectVersionValue = 0x440;
constexpr uint32_t kUpdateVersionValue = 0x441;
constexpr uint32_t kInsertRow = 0x442;
constexpr uint32_t kMigrateDefaults = 0x443;
constexpr uint32_t kAddUniqueConstraint = 0x444;
constexpr uint32_t kRemoveUniqueConstraint = 0x445;
constexpr uint32_t kDeleteDuplicateRows = 0x446;
constexpr uint32_t kInsertVersionRow = 0x447;

constexpr uint64_t kMissingSelectArgument = 110;
constexpr uint64_t kMissingUpdateArgument = 120;
constexpr uint64_t kMissingDefaultsArgument = 150;

constexpr int32_t kNameWidth = 30;
constexpr int32_t kValueWidth = 512;

using Defaults = TvxMigrationDefaults950;
using tvxmig::delimited;
using tvxmig::qualified;

bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

bool failedWith(const TvxError& error, const char* sqlState) {
    return std::strcmp(reinterpret_cast<const char*>(error.XDQCLISQLState()), sqlState) == 0;
}

// An assignment carries the entries without the host's diagnostic; the
// caller of the repair reads the drop's SQLSTATE and message from it.
void carryDiagnostic(const TvxError& from, TvxError& to) {
    TvxErrorDiagRecord& target = to.ivErrorInfo.entries[to.ivErrorInfo.current].diag;
    TvxErrorDiagRecord* const later = target.next;
    target = from.currentEntry().diag;
    target.next = later;
}

unsigned missingArgument(TvxError* error, uint32_t functionNumber, uint64_t reason) {
    if (error == nullptr) return 1;
    error->setTvxError(103, tvxmig::probe(functionNumber), reason);
    error->addTrace(cvNotResponsibleText());
    error->trace(true);
    return 1;
}

unsigned setText(TvxCLIDataType& target, const std::string& text, TvxError& error) {
    return target.setRawValue(text.data(), static_cast<int32_t>(text.size()), error);
}

// One statement without parameters: a failed prepare goes to the trace only.
unsigned runStatement(const std::string& text, uint32_t functionNumber, TvxCLIConnection& connection,
                      TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(functionNumber), rc);
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) {
        error.trace(false);
        return rc;
    }
    rc = statement.execute(error);
    return rc;
}

}  // namespace

unsigned selectVersionValue(const std::string* name, TvxCLIConnection* connection, std::string* value,
                            TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kSelectVersionValue), rc);
    if (name == nullptr || connection == nullptr || value == nullptr || error == nullptr)
        return rc = missingArgument(error, kSelectVersionValue, kMissingSelectArgument);
    const std::string text = "SELECT " + delimited(Defaults::cvValueColumn) + " FROM " +
                             qualified(Defaults::cvSchema, Defaults::cvTable) + " WHERE " +
                             delimited(Defaults::cvKeyColumn) + " = ? FOR READ ONLY";
    std::string result;
    {
        TvxCLIVarchar key(kNameWidth, *error), found(kValueWidth, *error);
        if (holdsError(*error)) {
            *value = result;
            return rc = 1;
        }
        rc = setText(key, *name, *error);
        if (rc == 0) {
            TvxCLISelectRowFetch select(*connection, text, *error);
            if (holdsError(*error)) rc = 1;
            bool end = true;
            if (rc == 0) rc = key.bindInputParm(&select, *error);
            if (rc == 0) rc = found.bindOutputColumn(&select, *error);
            if (rc == 0) rc = select.execute(*error);
            if (rc == 0) rc = select.fetch(&end, *error);
            if (rc == 0 && !end && !found.isNull()) result = reinterpret_cast<const char*>(found.getValue());
        }
    }
    *value = result;
    return rc;
}

unsigned updateVersionValue(const std::string* name, const std::string* value, TvxCLIConnection* connection,
                            TvxError* error) {
    return updateVersionRows(name, value, connection, nullptr, error);
}

unsigned updateVersionRows(const std::string* name, const std::string* value, TvxCLIConnection* connection,
                           int* rows, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kUpdateVersionValue), rc);
    if (name == nullptr || value == nullptr || connection == nullptr || error == nullptr)
        return rc = missingArgument(error, kUpdateVersionValue, kMissingUpdateArgument);
    const std::string text = "UPDATE " + qualified(Defaults::cvSchema, Defaults::cvTable) + " SET " +
                             delimited(Defaults::cvValueColumn) + " = ? WHERE " +
                             delimited(Defaults::cvKeyColumn) + " = ?";
    TvxCLIVarchar key(kNameWidth, *error), newValue(kValueWidth, *error);
    if (holdsError(*error)) return rc = 1;
    rc = setText(key, *name, *error);
    if (rc == 0) rc = setText(newValue, *value, *error);
    if (rc != 0) return rc;
    TvxCLIOtherStmt update(*connection, text, *error);
    if (holdsError(*error)) return rc = 1;
    rc = newValue.bindInputParm(&update, *error);
    if (rc == 0) rc = key.bindInputParm(&update, *error);
    if (rc == 0) rc = update.execute(*error);
    if (rc == 0 && rows != nullptr) rc = update.getRowCount(*rows, *error);
    return rc;
}

namespace {

// The built-in defaults with their slots in view: the VERSION row as the
// table is enabled with it.
class VersionDefault : public TvxDefaults {
public:
    unsigned insert(const std::string& label, TvxCLIConnection& connection, TvxError& error) {
        unsigned rc = setDefaultVariables(connection, error);
        const Slot& version = ivSlots[VERSION];
        if (rc == 0)
            rc = TvxDefaults::insertRow(version.name, label.c_str(), version.flag ? 1 : 0, connection, error);
        return rc;
    }
};

}  // namespace

unsigned insertVersionRow(const std::string& label, TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kInsertVersionRow), rc);
    VersionDefault defaults;
    return rc = defaults.insert(label, connection, error);
}

const char* const TvxMigrationDefaults950::cvSchema = "XDQEXT";
const char* const TvxMigrationDefaults950::cvTable = "TDBDEFAULTS";
const char* const TvxMigrationDefaults950::cvKeyColumn = "NAME";
const char* const TvxMigrationDefaults950::cvValueColumn = "VALUE";
const char* const TvxMigrationDefaults950::cvConstraint = "DbDefaultsIx0";
const char* const TvxMigrationDefaults950::cvEmptyIdentifier = "";

TvxMigrationDefaults950::TvxMigrationDefaults950(const TvxMigrationDefaults950& other) : TvxDefaults(other) {}

TvxMigrationDefaults950& TvxMigrationDefaults950::operator=(const TvxMigrationDefaults950& other) {
    if (this != &other) TvxDefaults::operator=(other);
    return *this;
}

TvxMigrationDefaults950::~TvxMigrationDefaults950() = default;

unsigned TvxMigrationDefaults950::insertRow(const char* name, const char* value, int type,
                                            TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kInsertRow), rc);
    if (name == nullptr || value == nullptr)
        return rc = missingArgument(&error, kInsertRow, kMissingDefaultsArgument);
    rc = TvxDefaults::insertRow(name, value, type, connection, error);
    if (rc != 0 && failedWith(error, "23505")) {
        error.reset();
        rc = 0;
    }
    return rc;
}

const std::string TvxMigrationDefaults950::getTableSchema() { return cvSchema; }

const std::string TvxMigrationDefaults950::getTableName() { return cvTable; }

const std::string TvxMigrationDefaults950::getEmptyIdentifier() { return cvEmptyIdentifier; }

unsigned TvxMigrationDefaults950::migrateDefaults(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kMigrateDefaults), rc);
    rc = deleteDuplicateRows(connection, error);
    if (rc != 0) return rc;
    rc = addUniqueConstraint(connection, error);
    if (rc != 0) {
        if (!failedWith(error, "01543")) return rc;
        error.reset();
        return rc = setDefaults(connection, error);
    }
    rc = setDefaults(connection, error);
    TvxError dropError;
    uint32_t dropped = dropUniqueConstraint(connection, dropError);
    if (dropped != 0 && failedWith(dropError, "42704")) {
        dropError.reset();
        dropped = 0;
    }
    if (rc == 0 && dropped != 0) {
        rc = dropped;
        error = dropError;
        carryDiagnostic(dropError, error);
    }
    dropError.reset();
    return rc;
}

unsigned TvxMigrationDefaults950::addUniqueConstraint(TvxCLIConnection& connection, TvxError& error) {
    const std::string text = "ALTER TABLE " + qualified(getTableSchema(), getTableName()) +
                             " ADD CONSTRAINT " + delimited(cvConstraint) + " UNIQUE (" +
                             delimited(cvKeyColumn) + ")";
    return runStatement(text, kAddUniqueConstraint, connection, error);
}

unsigned TvxMigrationDefaults950::dropUniqueConstraint(TvxCLIConnection& connection, TvxError& error) {
    return removeUniqueConstraint(connection, error);
}

unsigned TvxMigrationDefaults950::removeUniqueConstraint(TvxCLIConnection& connection, TvxError& error) {
    const std::string text =
        "ALTER TABLE " + qualified(cvSchema, cvTable) + " DROP CONSTRAINT " + delimited(cvConstraint);
    return runStatement(text, kRemoveUniqueConstraint, connection, error);
}

unsigned TvxMigrationDefaults950::deleteDuplicateRows(TvxCLIConnection& connection, TvxError& error) {
    const std::string text = "DELETE FROM (SELECT ROW_NUMBER() OVER (PARTITION BY " + delimited(cvKeyColumn) +
                             ") AS COUNT FROM " + qualified(getTableSchema(), getTableName()) +
                             ") WHERE COUNT > 1";
    unsigned rc = runStatement(text, kDeleteDuplicateRows, connection, error);
    if (rc != 0 && failedWith(error, "02000")) {
        error.reset();
        rc = 0;
    }
    return rc;
}
