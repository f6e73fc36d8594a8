// CREATE INDEX, the client half: whether the request may be sent. It reads
// the host's catalog and the product's catalog of text indexes and writes
// nothing; every value it does not look at is checked by the server.
#include "ixframe.h"
#include "tvxcat.h"
#include "tvxcmdin.h"
#include "tvxixcmd.h"

using namespace tvxixcmd;

TvxClientCreateCommand::TvxClientCreateCommand(const TvxCommandInput& input)
    : TvxClientCommand(input),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivTableSchema(input.ivTableSchema),
      ivTableName(input.ivTableName),
      ivColumnName(input.ivColumnName) {}

TvxClientCreateCommand::~TvxClientCreateCommand() = default;

const std::string& TvxClientCreateCommand::getIndexSchema() const {
    return ivIndexSchema.empty() ? getUserIdentifier() : ivIndexSchema;
}

const std::string& TvxClientCreateCommand::getIndexName() const { return ivIndexName; }

uint32_t TvxClientCreateCommand::checkRequest(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CLIENT_CREATE_CHECK_REQUEST;
    TvxFunctionTrace trace(probeId(fn), result);
    if (getConnection() == nullptr && (result = connect(error)) != 0) return result;
    const std::string& tableSchema = ivTableSchema.empty() ? getUserIdentifier() : ivTableSchema;
    const std::string& indexSchema = getIndexSchema();
    if (indexSchema.empty() || getIndexName().empty() || tableSchema.empty() || ivTableName.empty())
        return result = fail(error, 103, fn, 5, Record::TraceAndLog, TvxParameterMissingText.c_str());
    if ((result = checkDatabase(error)) != 0) return result;
    if ((result = checkTable(error)) != 0) return result;
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    // DBADM holders need no privilege on the table; the refusal of that test
    // is never the one reported.
    if (TvxUtilities::checkDBADMAuthorization(connection->getUserIdentifier(), *connection, error) != 0) {
        error.reset();
        TvxXDQCatalog* catalog = nullptr;
        if ((result = catalogOf(*connection, catalog, fn, 11, error)) != 0) return result;
        if ((result = catalog->checkTabCreateAuthority(tableSchema, ivTableName, indexSchema, error)) != 0)
            return result;
    }
    bool exists = false;
    if ((result = TvxTextIndexDefinition::indexExists(indexSchema, getIndexName(), exists, *connection,
                                                      error)) != 0)
        return result;
    if (exists) result = refuse(error, 133, fn, 5, {indexSchema, getIndexName()});
    return result;
}

uint32_t TvxClientCreateCommand::checkTable(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CLIENT_CREATE_CHECK_TABLE;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result;
    const std::string& tableSchema = ivTableSchema.empty() ? getUserIdentifier() : ivTableSchema;
    TvxXDQCatalog* catalog = nullptr;
    if ((result = catalogOf(*connection, catalog, fn, 9, error)) != 0) return result;
    bool exists = false;
    unsigned char type = 0;
    if ((result = catalog->checkTable(tableSchema, ivTableName, exists, type, error)) != 0) return result;
    // A view, an alias or a nickname is as good as a table here.
    if (!exists) result = refuse(error, 135, fn, 7, {tableSchema, ivTableName});
    return result;
}
