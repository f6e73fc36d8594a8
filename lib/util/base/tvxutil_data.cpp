// The static data of TvxUtilities, defined in the order the library
// constructs it when it is loaded: the shared texts of tvxutil.h (included
// first, so constructed first), the empty identifier and the enablement
// cache's database and instance, the four environment variables (bound to their names,
// reading and setting nothing), then the authority names. The variables'
// objects are trivially destroyed; the strings go in the reverse order.
#include <type_traits>

#include "tvxutil.h"
#include "zol_envvar.h"

const std::string TvxUtilities::cvEmptyIdentifier;
std::string TvxUtilities::cvEnablementForDatabase;
std::string TvxUtilities::cvEnablementForInstance;
ZolClEnvironmentVariable TvxUtilities::cvXDQINSTANCE("XDQINSTANCE");
ZolClEnvironmentVariable TvxUtilities::cvXDQDBDFT("XDQDBDFT");
ZolClEnvironmentVariable TvxUtilities::cvXDQCODEPAGE("XDQCODEPAGE");
ZolClEnvironmentVariable TvxUtilities::cvXDQNODE("XDQNODE");
const std::string TvxUtilities::cvDBADMAuthority = "DBADM";
const std::string TvxUtilities::cvDATAACCESSAuthority = "DATAACCESS";

TvxUtilities::EnablementStatus TvxUtilities::cvEnablementStatus = TvxUtilities::ENABLED;
bool TvxUtilities::cvTextSearchIsEnabled = false;
std::atomic<bool> TvxUtilities::cvSignalReceived{false};
std::atomic<bool> TvxUtilities::cvReturnOnSignal{false};

static_assert(std::is_trivially_destructible_v<ZolClEnvironmentVariable>,
              "the environment variables are never destroyed");
