// CLEAR EVENTS: the client half (the default request check) and the server
// half, which settles the commit count and deletes the index's event rows
// over its own connection.
#include "ixframe.h"
#include "tvxcmdin.h"
#include "tvxevtbl.h"
#include "tvxixcfg.h"
#include "tvxixcmd.h"

using namespace tvxixcmd;

// The schema is kept just as the request gave it, possibly empty; getIndexSchema supplies the
// fallback.
TvxClientClearCommand::TvxClientClearCommand(const TvxCommandInput& input)
    : TvxClientCommand(input),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivCommitCount(input.ivCommitCount) {}

TvxClientClearCommand::~TvxClientClearCommand() = default;

// Without a schema in the request the user's name stands in: user ANNA clearing index IX gets
// schema ANNA. The member itself stays empty.
const std::string& TvxClientClearCommand::getIndexSchema() const {
    return ivIndexSchema.empty() ? getUserIdentifier() : ivIndexSchema;
}

const std::string& TvxClientClearCommand::getIndexName() const { return ivIndexName; }

// The index definition starts out null and is filled by createIndexObject; the getters below that
// read it depend on that step.
TvxClearCommand::TvxClearCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                                 const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivCommitCount(input.ivCommitCount),
      ivIndexDefinition(nullptr) {}

TvxClearCommand::~TvxClearCommand() { deleteIndexObject(); }

// A CLEAR request names just the index, so its table is taken from the loaded definition.
std::string TvxClearCommand::getTableSchema() const { return tableSchemaOf(ivIndexDefinition); }
std::string TvxClearCommand::getTableName() const { return tableNameOf(ivIndexDefinition); }
std::string TvxClearCommand::getIndexIdentifier() const { return indexIdentifierOf(ivIndexDefinition); }
TvxTextIndexDefinition* TvxClearCommand::getIndexDefinition() const { return ivIndexDefinition; }
const TvxTextIndexDefinition* TvxClearCommand::getIndexObject() const { return ivIndexDefinition; }

// The namespace qualifier is needed: inside the class the bare name would find this member
// function instead of the shared helper.
uint32_t TvxClearCommand::createIndexObject(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CLEAR_CREATE_INDEX_OBJECT;
    TvxFunctionTrace trace(probeId(fn), result);
    return result = tvxixcmd::createIndexObject(getConnection(), getUserIdentifier(), ivIndexSchema,
                                                ivIndexName, ivIndexDefinition, nullptr, fn, error);
}

void TvxClearCommand::deleteIndexObject() { tvxixcmd::deleteIndexObject(ivIndexDefinition, nullptr); }

uint32_t TvxClearCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CLEAR_EXECUTE), result);
    // The definition comes first because the lock further down is taken on the identifier read
    // from it. Each later step runs only while result is still 0.
    result = createIndexObject(error);
    // The client's check does not bind the server: the request's own user
    // must hold the authority.
    if (result == 0 && getCommandLevel() == 0) result = checkAuthorization(error);
    // A count of -1 means that the request gave none. With a configured default of 500, -1 becomes
    // 500, while a given 200 is left alone.
    if (result == 0 && ivCommitCount == -1) {
        TvxDefaults defaults;
        if ((result = defaults.getDefaults(*getConnection(), error)) == 0)
            ivCommitCount = defaults.getIntegerValue(TvxDefaults::CLEARCOMMITCOUNT);
    }
    // The lock must be held before any event row is deleted, and a failure to get it skips the
    // deletion.
    if (result == 0) result = lockCommand(getIndexIdentifier(), error);
    if (result == 0) result = clearEvents(error);
    // finishRun is reached after failures too, and receives the unlocking as a callback.
    return result = finishRun(result, error, [this](TvxError& e) { return unlockCommand(e); });
}

uint32_t TvxClearCommand::clearEvents(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CLEAR_CLEAR_EVENTS), result);
    TvxCLIConnection* connection = getConnection();
    const TvxTextIndexDefinition* index = getIndexDefinition();
    // Without a connection or a definition there is nothing to clear, and the answer is 0.
    if (connection == nullptr || index == nullptr) return result;
    result = TvxEventTable::clearEvents(index->getEventTableSchema(), index->getEventTableName(),
                                        ivCommitCount, *connection, error);
    if (result != 0) {
        // The rows deleted before the failure stay deleted.
        TvxError scratch;
        // The commit reports into an error object of its own, so that the caller still sees why
        // the clearing failed; result is not changed by the commit either.
        connection->commit(scratch);
        scratch.reset();
    }
    return result;
}
