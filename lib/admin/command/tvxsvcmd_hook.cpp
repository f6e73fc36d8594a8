// The hook to the server command factory. Its unset value is constant
// initialized, so it holds before any initializer runs; the factory's table
// replaces it while the library is loaded.
#include "command_fail.h"
#include "tvxcmd.h"

namespace {

TvxCommand* noServerFactory(const std::string&, const std::string&, uint32_t, const std::string&,
                            uint32_t& result, TvxError& error) {
    result = tvxcmd::fail(error, 103, TVX_FN_SERVER_FACTORY_CREATE_OBJECT, 3, tvxcmd::Record::TraceAndLog,
                          TvxUnknownCommandText.c_str());
    return nullptr;
}

}  // namespace

constinit TvxCreateServerCommandFunction tvxCreateServerCommand = noServerFactory;
