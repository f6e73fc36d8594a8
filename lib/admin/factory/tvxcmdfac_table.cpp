// The command table of both factories: one row per command identifier with
// a class, and the hook through which the code below the factories makes
// server commands. This is the only file of the folder that includes the
// command folders' headers; an identifier without a row has no class.
#include <new>

#include "command_fail.h"
#include "tvxcmdfac.h"
#include "tvxcmdin.h"
#include "tvxctlcmd.h"
#include "tvxdbcmd.h"
#include "tvxhelp.h"
#include "tvxixcmd.h"
#include "tvxstart.h"
#include "tvxstop.h"

namespace {

using tvxcmd::fail;
using tvxcmd::Record;

struct Row {
    int32_t identifier;
    TvxCommand* (*client)(const TvxCommandInput& input);
    TvxCommand* (*server)(const TvxCommandInput& input, const std::string& databaseIdentifier,
                          const std::string& userIdentifier, TvxError& error);
};

// Both factories build a command run only by the caller from the input
// alone.
template <class Command>
TvxCommand* callerOnly(const TvxCommandInput& input) {
    return new (std::nothrow) Command(input);
}

template <class Command>
TvxCommand* callerOnly(const TvxCommandInput& input, const std::string&, const std::string&, TvxError&) {
    return new (std::nothrow) Command(input);
}

// The client half of a command sent to the server, and its server half
// for the request's database and user.
template <class Command>
TvxCommand* clientHalf(const TvxCommandInput& input) {
    return new (std::nothrow) Command(input);
}

template <class Command>
TvxCommand* serverHalf(const TvxCommandInput& input, const std::string& databaseIdentifier,
                       const std::string& userIdentifier, TvxError& error) {
    return new (std::nothrow) Command(input, databaseIdentifier, userIdentifier, error);
}

// The rows, in identifier order. A command without a server class (START,
// STOP and CONTROL run only where they were issued) makes nothing on the
// server: the server factory refuses it as unknown; one without a client
// class the client factory likewise.
constexpr Row kRows[] = {
    {TVX_CMD_ENABLE_DATABASE, clientHalf<TvxClientEnableCommand>, serverHalf<TvxEnableCommand>},
    {TVX_CMD_DISABLE_DATABASE, clientHalf<TvxClientDisableCommand>, serverHalf<TvxDisableCommand>},
    {TVX_CMD_CREATE_INDEX, clientHalf<TvxClientCreateCommand>, serverHalf<TvxCreateCommand>},
    {TVX_CMD_DROP_INDEX, clientHalf<TvxClientDropCommand>, serverHalf<TvxDropCommand>},
    {TVX_CMD_UPDATE_INDEX, clientHalf<TvxClientUpdateCommand>, serverHalf<TvxUpdateCommand>},
    {TVX_CMD_ALTER_INDEX, clientHalf<TvxClientAlterCommand>, serverHalf<TvxAlterCommand>},
    {TVX_CMD_CLEAR_EVENTS, clientHalf<TvxClientClearCommand>, serverHalf<TvxClearCommand>},
    {TVX_CMD_RESET_PENDING, clientHalf<TvxClientResetPendingCommand>, serverHalf<TvxResetPendingCommand>},
    {TVX_CMD_ACTIVATE_CACHE, clientHalf<TvxClientActivateCommand>, serverHalf<TvxActivateCommand>},
    {TVX_CMD_DEACTIVATE_CACHE, clientHalf<TvxClientDeactivateCommand>, serverHalf<TvxDeactivateCommand>},
    {TVX_CMD_START, callerOnly<TvxStartCommand>, nullptr},
    {TVX_CMD_STOP, callerOnly<TvxStopCommand>, nullptr},
    {TVX_CMD_CONTROL, callerOnly<TvxControlCommand>, nullptr},
    {TVX_CMD_HELP, callerOnly<TvxHelpCommand>, callerOnly<TvxHelpCommand>},
};

const Row* findRow(int32_t identifier) {
    for (const Row& row : kRows)
        if (row.identifier == identifier) return &row;
    return nullptr;
}

TvxCommand* unknown(TvxError& error, uint16_t function) {
    fail(error, 103, function, 3, Record::TraceAndLog, TvxUnknownCommandText.c_str());
    return nullptr;
}

TvxCommand* noMemory(TvxError& error, uint16_t function) {
    fail(error, 105, function, 5, Record::TraceAndLog);
    return nullptr;
}

TvxCommand* createServerCommand(const std::string& databaseIdentifier, const std::string& userIdentifier,
                                uint32_t commandCcsid, const std::string& command, uint32_t& result,
                                TvxError& error) {
    TvxServerCommandFactory factory(databaseIdentifier, userIdentifier);
    return factory.createCommand(commandCcsid, command, result, error);
}

// The code below the factories reaches the server factory through the hook,
// set as the library is loaded.
struct Registration {
    Registration() { tvxCreateServerCommand = createServerCommand; }
} registration;

}  // namespace

TvxClientCommandFactory::TvxClientCommandFactory() = default;

TvxClientCommandFactory::~TvxClientCommandFactory() = default;

TvxClientCommand* TvxClientCommandFactory::getCommand() const {
    return dynamic_cast<TvxClientCommand*>(TvxCommandFactory::getCommand());
}

const TvxClientCommand* TvxClientCommandFactory::resetCommand() {
    TvxCommandFactory::resetCommand();
    return nullptr;
}

TvxCommand* TvxClientCommandFactory::createObject(const TvxCommandInput& input, TvxError& error) {
    const Row* row = findRow(input.ivCommandIdentifier);
    if (row == nullptr || row->client == nullptr) return unknown(error, TVX_FN_CLIENT_FACTORY_CREATE_OBJECT);
    TvxCommand* command = row->client(input);
    if (command == nullptr) return noMemory(error, TVX_FN_CLIENT_FACTORY_CREATE_OBJECT);
    return command;
}

TvxServerCommandFactory::TvxServerCommandFactory(const std::string& databaseIdentifier,
                                                 const std::string& userIdentifier)
    : ivDatabaseIdentifier(databaseIdentifier), ivUserIdentifier(userIdentifier) {}

TvxServerCommandFactory::~TvxServerCommandFactory() = default;

TvxServerCommand* TvxServerCommandFactory::getCommand() const {
    return dynamic_cast<TvxServerCommand*>(TvxCommandFactory::getCommand());
}

const TvxServerCommand* TvxServerCommandFactory::resetCommand() {
    TvxCommandFactory::resetCommand();
    return nullptr;
}

TvxCommand* TvxServerCommandFactory::createObject(const TvxCommandInput& input, TvxError& error) {
    const Row* row = findRow(input.ivCommandIdentifier);
    if (row == nullptr || row->server == nullptr) return unknown(error, TVX_FN_SERVER_FACTORY_CREATE_OBJECT);
    TvxCommand* command = row->server(input, ivDatabaseIdentifier, ivUserIdentifier, error);
    if (command == nullptr) return noMemory(error, TVX_FN_SERVER_FACTORY_CREATE_OBJECT);
    return command;
}
