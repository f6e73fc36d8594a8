// The user and process operations that have nothing to do on this
// platform: each writes only its entry and exit probes.
#include "tvxutil.h"

namespace {
constexpr uint64_t kProbeSetRealUID = 0x1B000120;
constexpr uint64_t kProbeCheckUserID = 0x1B000125;
constexpr uint64_t kProbeHomeDirectory = 0x1B000126;
}  // namespace

unsigned TvxUtilities::getHomeDirectory(const std::string&, std::string&) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeHomeDirectory, rc);
    return rc;
}

bool TvxUtilities::checkUserID(const std::string&) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeCheckUserID, rc);
    return true;
}

unsigned TvxUtilities::setRealUID(TvxError&) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSetRealUID, rc);
    return rc;
}
