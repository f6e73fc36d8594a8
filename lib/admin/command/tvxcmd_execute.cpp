// Running a command: with a connection of its own when it needs one, or on
// the caller's. Neither form ends a transaction.
#include "command_fail.h"
#include "tvxcmd.h"

using namespace tvxcmd;

uint32_t TvxCommand::executeCommand(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_EXECUTE), result);
    if (clientConnection() && getConnection() == nullptr && (result = connect(error)) != 0) return result;
    return result = execute(error);
}

uint32_t TvxCommand::executeCommand(TvxCLIConnection* connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_EXECUTE_CONNECTION), result);
    if (getConnection() != nullptr)
        return result = fail(error, 103, TVX_FN_COMMAND_EXECUTE_CONNECTION, 5, Record::TraceAndLog,
                             TvxConnectionAvailableText.c_str());
    if ((result = setConnection(connection, error)) == 0) result = execute(error);
    return result;
}
