// generateIndexIdentifier: "IX" and the second, minute and hour of the
// current time in UTC ("%2.2d" each), the first one that the catalog table
// of text indexes does not hold.
//
// The same identifier recurs every day, so the catalog decides, not the
// clock. While the identifier of the current second is taken, the search
// waits for the next second rather than asking the database again within
// it; after 86400 attempts (every identifier of a day) it gives up with
// 103. Nothing is reserved: the catalog's key on the identifier refuses a
// concurrent creator's duplicate.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tvxcli.h"
#include "tvxcli_fail.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"

using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeIdentifier = 0x1B000127;
constexpr int32_t kAttempts = 86400;
constexpr int32_t kIdentifierLength = 8;

constexpr const char* kTaken =
    "SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER=? FOR READ ONLY";

int64_t systemClock() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void systemSleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::atomic<TvxUtilities::IdentifierClock> gClock{systemClock};
std::atomic<TvxUtilities::IdentifierSleep> gSleep{systemSleep};

// The identifier of the second that `milliseconds` lies in.
std::string identifierAt(int64_t milliseconds) {
    const time_t seconds = static_cast<time_t>(milliseconds / 1000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char text[16];
    std::snprintf(text, sizeof text, "IX%2.2d%2.2d%2.2d", utc.tm_sec, utc.tm_min, utc.tm_hour);
    return text;
}

}  // namespace

void TvxUtilities::setIdentifierClock(IdentifierClock clock, IdentifierSleep sleep) {
    gClock = clock != nullptr ? clock : systemClock;
    gSleep = sleep != nullptr ? sleep : systemSleep;
}

unsigned TvxUtilities::generateIndexIdentifier(std::string& identifier, TvxCLIConnection& connection,
                                               TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeIdentifier, rc);
    TvxCLIVarchar candidate(18, error);
    if (holdsError(error)) return rc = 1;
    TvxCLIInteger count(error);
    if (holdsError(error)) return rc = 1;
    if ((rc = count.setValue(1, error)) != 0) return rc;
    TvxCLISelectRowFetch select(connection, kTaken, error);
    if (holdsError(error)) return rc = 1;
    if ((rc = candidate.bindInputParm(&select, error)) != 0 ||
        (rc = count.bindOutputColumn(&select, error)) != 0)
        return rc;

    for (int32_t attempt = 1;; ++attempt) {
        const int64_t now = gClock.load()();
        const std::string text = identifierAt(now);
        if ((rc = candidate.setValue(text.data(), kIdentifierLength, error)) != 0 ||
            (rc = select.execute(error)) != 0)
            return rc;
        bool endOfData = false;
        if ((rc = select.fetch(&endOfData, error)) != 0) return rc;
        // A count always gives a row.
        if (endOfData) return rc = tvxutil::failInternal(error, kProbeIdentifier, 1, attempt);
        if (count.getValue() == 0) {
            identifier = text;
            return rc;
        }
        if (attempt == kAttempts) return rc = tvxutil::failInternal(error, kProbeIdentifier, 2, attempt);
        gSleep.load()(static_cast<uint32_t>(1000 - now % 1000));
    }
}
