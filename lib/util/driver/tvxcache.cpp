// The cache activation controller: the worker's parameters, its
// environment and connection, the index driver and its cache operations.
#include "tvxcachectl.h"

#include <cstdio>
#include <new>

#include "tvxcli_fail.h"
#include "tvxevtbl.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixdef.h"
#include "tvxixex.h"
#include "tvxutil.h"

using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeConstruct = 0x1B000D00;
constexpr uint64_t kProbeArguments = 0x1B000D01;
constexpr uint64_t kProbeCreate = 0x1B000D02;
constexpr uint64_t kProbeRun = 0x1B000D03;

// Null means that connect uses ownConnection.
TvxCache::ConnectionFactory gConnectionFactory = nullptr;

// Null only when memory runs out; a connection that could not be opened is reported through error,
// which is why connect tests both.
TvxCLIConnection* ownConnection(const std::string& database, TvxError& error) {
    return new (std::nothrow) TvxCLIConnection(database, "", "", error);
}

}  // namespace

// Has to be set before activate or deactivate, as connect reads it then. The destructor deletes
// what the factory returns, so it must come from new.
void TvxCache::setConnectionFactory(ConnectionFactory factory) { gConnectionFactory = factory; }

// Any failure leaves by an exception from fail, so a constructed object has complete arguments.
// The destructor does not run in that case; nothing is lost, as the owned pointers are still null.
// The partition -1 stands for "not given".
TvxCache::TvxCache(int argc, char* argv[])
    : ivPartition(-1),
      ivRecreate(false),
      ivIndex(nullptr),
      ivFormatTable(nullptr),
      ivIndexRecord(nullptr),
      ivConnection(nullptr),
      ivArguments(argc, argv, ivError) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstruct, rc);
    if (holdsError(ivError)) fail();
    if (TvxUtilities::setRealUID(ivError) != 0) fail();
    if (retrieveArguments() != 0) fail();
}

void TvxCache::fail() {
    // There is no connection this early, so handleError only traces and ignores the two names.
    handleError(ivError, nullptr, "", "");
    throw TvxErrorThrowable(ivError);
}

// The index was built on references to the format table, the record and the connection, so it goes
// first and the connection last. Members never reached are null, which delete accepts.
TvxCache::~TvxCache() {
    delete ivIndex;
    delete ivFormatTable;
    delete ivIndexRecord;
    delete ivConnection;
    ivError.reset();
}

unsigned TvxCache::retrieveArguments() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeArguments, rc);
    // Counts instead of stopping at the first gap, so every parameter is looked up; afterwards
    // only zero or not zero matters.
    int missing = 0;
    uint32_t codePage = 0;
    uint32_t partition = 0;
    missing += ivArguments.getParameter("-i", ivInstanceName, ivError) != 0;
    missing += ivArguments.getParameter("-d", ivDatabaseName, ivError) != 0;
    const bool hasCodePage = ivArguments.getParameter("-c", codePage, ivError) == 0;
    missing += !hasCodePage;
    missing += ivArguments.getParameter("-x", ivIndexIdentifier, ivError) != 0;
    // Read as unsigned and stored as signed: 4294967295 becomes -1 and is refused below like a
    // missing partition.
    if (ivArguments.getParameter("-n", partition, ivError) == 0)
        ivPartition = static_cast<int32_t>(partition);
    else
        ++missing;
    if (hasCodePage) ivCodePage = std::to_string(codePage);
    std::string recreate;
    // Only the success of the lookup counts; the value itself is dropped.
    ivRecreate = ivArguments.getParameter("-ro", recreate, ivError) == 0;
    // Forgets what the single lookups left behind, so an absent -ro is no error and missing
    // parameters yield the one error 103 set below.
    ivError.reset();
    if (missing == 0 && !ivInstanceName.empty() && !ivDatabaseName.empty() && !ivCodePage.empty() &&
        !ivIndexIdentifier.empty() && ivPartition != -1)
        return rc;
    ivError.setTvxError(103, kProbeArguments, 1);
    ivError.trace(true);
    return rc = 1;
}

unsigned TvxCache::setCoordinatorNode() {
    char text[16];
    // An unsigned 32-bit number has at most 10 digits, so it fits the 16 bytes with its
    // terminator.
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(ivPartition));
    return TvxUtilities::setXDQNODE(text, ivError);
}

// Code page and node are set before the connection is made, so that it is opened under them.
unsigned TvxCache::connect() {
    unsigned rc = TvxUtilities::setXDQCODEPAGE(ivCodePage, ivError);
    if (rc != 0) return rc;
    if ((rc = setCoordinatorNode()) != 0) return rc;
    ivConnection =
        (gConnectionFactory != nullptr ? gConnectionFactory : ownConnection)(ivDatabaseName, ivError);
    // A connection that holds an error is kept in ivConnection all the same, and the destructor
    // deletes it.
    return ivConnection == nullptr || holdsError(ivError) ? 1 : 0;
}

// With a connection the error becomes an event in the given event table; without one it can only
// be traced.
void TvxCache::handleError(TvxError& error, TvxCLIConnection* connection, std::string eventSchema,
                           std::string eventName) {
    if (connection != nullptr)
        TvxEventTable::createEvent(eventSchema, eventName, *connection, error);
    else
        error.trace(true);
}

// Needs ivConnection and ivIndexRecord, which run sets first. The format table comes before the
// index, which takes a reference to it.
unsigned TvxCache::createFullTextIndex() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCreate, rc);
    const auto eventsOfTheIndex = [&] {
        // createEvent gets a copy, so a problem while writing the event cannot overwrite the error
        // that setErrorInformation later passes on.
        TvxError copy(ivError);
        handleError(copy, ivConnection, ivIndexRecord->getEventTableSchema(),
                    ivIndexRecord->getEventTableName());
        return rc = 1;
    };
    ivFormatTable = new (std::nothrow) TvxFormatTable(*ivConnection, ivError);
    if (ivFormatTable == nullptr) return rc = tvxcli::failInternal(ivError, 105, kProbeCreate, 1);
    if (holdsError(ivError)) return eventsOfTheIndex();
    ivIndex =
        new (std::nothrow) TvxFullTextIndex(*ivConnection, *ivIndexRecord, *ivFormatTable, true, ivError);
    if (ivIndex == nullptr) return rc = tvxcli::failInternal(ivError, 105, kProbeCreate, 2);
    if (holdsError(ivError)) return eventsOfTheIndex();
    return rc;
}

// Shared path of activate and deactivate. Once connected, every outcome runs down to the commit,
// so an event written for a failure is committed as well.
unsigned TvxCache::run(bool activating) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRun, rc);
    // Returns at once, as ivConnection may be null and there is nothing to commit.
    if ((rc = connect()) != 0) return rc;
    // A second, typed view of the object that ivIndexRecord owns, needed by cacheActivate. It
    // stays null when deactivating and must not be deleted on its own.
    TvxTextIndexExtendedInformation* information = nullptr;
    if (activating)
        ivIndexRecord = information =
            new (std::nothrow) TvxTextIndexExtendedInformation(ivIndexIdentifier, *ivConnection, ivError);
    else
        ivIndexRecord = new (std::nothrow) TvxTextIndexDefinition(ivIndexIdentifier, *ivConnection, ivError);
    if (ivIndexRecord == nullptr) {
        rc = tvxcli::failInternal(ivError, 105, kProbeRun, 1);
    } else if (holdsError(ivError)) {
        TvxError copy(ivError);
        handleError(copy, ivConnection, ivIndexRecord->getEventTableSchema(),
                    ivIndexRecord->getEventTableName());
        rc = 1;
    }
    // createFullTextIndex runs only while rc is 0. If it fails, rc is still 0 here, and the else
    // branch turns that into 1.
    if (rc == 0 && createFullTextIndex() == 0)
        rc = activating ? ivIndex->cacheActivate(*information, 0, ivRecreate, ivError)
                        : ivIndex->cacheRemove(ivError);
    else if (rc == 0)
        rc = 1;
    // The commit's own failure leaves the result as it is.
    ivConnection->commit(ivError);
    return rc;
}

unsigned TvxCache::activate() { return run(true); }

unsigned TvxCache::deactivate() { return run(false); }

unsigned TvxCache::setErrorInformation() { return ivArguments.setErrorInformation(ivError); }
