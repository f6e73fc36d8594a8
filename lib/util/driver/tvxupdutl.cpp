// TvxUpdateIndexUtilities: one update run of an index on this partition
// with its outcome as 0, 1 or 4 and message 192, the disk-space check
// before it, the document count under a shared lock and the recording of
// an update error.
#include "tvxupdutl.h"

#include <cstdio>
#include <memory>

#include "host/host_defs.h"
#include "host/host_file.h"
#include "host/host_format.h"
#include "host/host_paths.h"
#include "tvxcli_fail.h"
#include "tvxevtbl.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixex.h"
#include "tvxlgtbl.h"
#include "tvxlm.h"
#include "tvxutil.h"

using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbePerform = 0x1B000E00;
constexpr uint64_t kProbeDiskSpace = 0x1B000E01;
constexpr uint64_t kProbeCount = 0x1B000E02;

constexpr const char* kLockService = "TEXT";
// The path of the disk-information request, as the host takes it.
constexpr size_t kLongestRequestPath = 260;

// Shared by the whole process; while it is null, checkDiskSpace asks hostDiskInfo.
TvxUpdateIndexUtilities::DiskInfoFunction g_diskInfo = nullptr;

// The index directory's partition sub-directory, NODE and four digits.
std::string partitionDirectory(const std::string& indexDirectory) {
    int32_t partition = hostPartitionNumber();
    if (partition == HOST_PARTITION_UNSET) {
        hostSetPartitionNumber(HOST_PARTITION_UNSET);
        partition = hostPartitionNumber();
    }
    char digits[8];
    // Numbers below 1 all give NODE0000, and 7 gives NODE0007. Four digits are the least, not the
    // most: 12345 gives NODE12345, and the buffer has room for seven digits and the terminator.
    hostSnprintf(digits, sizeof digits, "%04d", partition < 1 ? 0 : partition);
    return indexDirectory + "/NODE" + digits;
}

// To be called right after message 192 has been set, since the schema, the name and the count are
// added to what the error object then holds.
void addEventView(TvxError& error, const TvxTextIndexExtendedInformation& information, uint32_t errorCount) {
    error.addMsgParameter(information.getEventViewSchema());
    error.addMsgParameter(information.getEventViewName());
    error.addTrace(static_cast<int32_t>(errorCount));
}

}  // namespace

void TvxUpdateIndexUtilities::setDiskInfoFunction(DiskInfoFunction function) { g_diskInfo = function; }

unsigned TvxUpdateIndexUtilities::performUpdateOnSingleNode(TvxCLIConnection& connection,
                                                            uint32_t updateMinimum, uint32_t commitCount,
                                                            bool reorganize,
                                                            TvxTextIndexExtendedInformation& information,
                                                            TvxError& error) {
    return performUpdateOnSingleNode(connection, updateMinimum, commitCount, reorganize, information,
                                     std::string(), error);
}

// Yields 0 for a clean run, 1 for a failed one and 4 for a run that finished with document errors.
// Failures reach handleError, which sets the result to 1 through its reference, rolls back and
// records an event. The outer catch keeps exceptions from the work inside it from reaching the
// caller.
unsigned TvxUpdateIndexUtilities::performUpdateOnSingleNode(
    TvxCLIConnection& connection, uint32_t updateMinimum, uint32_t commitCount, bool reorganize,
    TvxTextIndexExtendedInformation& information, const std::string& rangeUpperBound, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(kProbePerform, result);
    try {
        TvxFormatTable formats(connection, error);
        // The constructor reports through the error object, so it must be looked at before formats
        // is used. This return, like the one after the driver is made, leaves with the original
        // error alone, without message 192.
        if (holdsError(error)) {
            handleError(error, result, &connection, information.getEventTableSchema(),
                        information.getEventTableName());
            return result;
        }
        uint32_t errorCount = 0;
        try {
            TvxFullTextIndex driver(connection, information, formats, false, error);
            if (holdsError(error)) {
                handleError(error, result, &connection, information.getEventTableSchema(),
                            information.getEventTableName());
                return result;
            }
            // The bound has to be in the driver before synchronizeXDQAndIndex starts, as it is not
            // among that call's arguments.
            driver.setRangeUpperBound(rangeUpperBound);
            result =
                driver.synchronizeXDQAndIndex(information, static_cast<int>(updateMinimum),
                                              static_cast<int>(commitCount), reorganize, errorCount, error);
        } catch (const TvxErrorThrowable& thrown) {
            // Never success: the thrown entries whole (reasons, SQL
            // diagnostics) in the caller's object and as an event.
            TvxErrorReset(&error.ivErrorInfo);
            TvxErrorInitialiseFromOther(&thrown.ivErrorInfo, &error.ivErrorInfo);
            // The event is written from the thrown entries before message 192 is added: result is
            // now 1, so control goes on into the branch below, which adds it for the caller.
            handleError(error, result, &connection, information.getEventTableSchema(),
                        information.getEventTableName());
        }
        // Failure outranks document errors: result 0 with 3 errors becomes 4 and a warning, while
        // result 1 with 3 errors stays 1 and gets the error form of 192, with the count in its
        // trace.
        if (result == 1) {
            error.setTvxError(192, kProbePerform, 1);
            addEventView(error, information, errorCount);
        } else if (errorCount > 0) {
            result = 4;
            TvxErrorSetTvxWarning(192, kProbePerform, 2, &error.ivErrorInfo);
            addEventView(error, information, errorCount);
        }
    } catch (...) {
        // Reached by what the inner catch does not take, such as a throw while the format table is
        // made or from handleError itself. Passing no connection limits handleError to a trace, so
        // nothing more is asked of the database here.
        error.setTvxError(103, kProbePerform, 3);
        handleError(error, result, nullptr, std::string(), std::string());
    }
    return result;
}

// Estimates the space an update needs from the index size, its document count and the rows waiting
// in the log, and fails with 310 if the disk has no more than that. The two names are taken by
// value because tvxGetNoOfIndexes wants writable character pointers.
unsigned TvxUpdateIndexUtilities::checkDiskSpace(TvxCLIConnection& connection,
                                                 TvxTextIndexExtendedInformation& information,
                                                 std::string databaseName, std::string instanceName,
                                                 TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDiskSpace, rc);
    std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(
        static_cast<const TvxTextIndexDefinition&>(information), connection, error));
    std::string identifier = information.getIndexIdentifier();
    std::string directory = partitionDirectory(information.getIndexDirectory());
    // Tested before any lock or handle is taken, so there is nothing to give back on this return.
    if (directory.size() > kLongestRequestPath) {
        error.setTvxError(103, kProbeDiskSpace, 1);
        error.addTrace(directory);
        error.trace(true);
        return rc = 1;
    }

    int documents = 0;
    if ((rc = tvxGetNoOfIndexes(identifier.data(), directory.data(), databaseName.data(), instanceName.data(),
                                &documents, &error.ivErrorInfo)) != 0)
        return rc;
    // The count is the divisor of the growth estimate, so an empty index must not leave it at 0.
    if (documents == 0) documents = 1;

    // Neither a failed row count nor missing disk information blocks the
    // update.
    int32_t rows = 0;
    const unsigned counted = log != nullptr ? log->getTotalNumberOfRows(&rows, error)
                                            : tvxcli::failInternal(error, 105, kProbeDiskSpace, 2);
    rc = counted;

    const HostDiskInfoRequest request{HOST_INTERFACE_VERSION, 0, directory.c_str(), 1, -1};
    HostDiskInformation disk{};
    // A function set through setDiskInfoFunction replaces the host's own and has to answer with
    // the same return codes.
    const int32_t asked = g_diskInfo != nullptr ? g_diskInfo(&request, &disk) : hostDiskInfo(&request, &disk);
    // Partial information is enough, because only one value is used and its own status is tested
    // next.
    if (asked != 0 && asked != HOST_RC_PARTIAL_INFO) return rc;
    // A free-space value the host marks invalid is unknown, as without
    // disk information.
    if (disk.values[1].status != 0) return rc;
    // The division rounds down, so 5000000 bytes count as 4882 kilobytes and the estimate errs
    // towards refusing.
    const int64_t freeKilobytes = static_cast<int64_t>(disk.values[1].value / 1024);

    int64_t indexSize = 0;
    if ((rc = TvxUtilities::getTotalIndexSpace(identifier, directory, &indexSize, error)) != 0) return rc;
    // Each log row is taken to need as much space as the average indexed document. With an index
    // size of 1000, 200 documents and 50 rows, growth is 250 and required is 3750. Multiplying
    // first matters: 50 / 200 in whole numbers would be 0.
    const int64_t growth = indexSize * static_cast<int64_t>(rows) / static_cast<int64_t>(documents);
    const int64_t required = (indexSize + growth) * 3;
    // Equality refuses as well: in the example above 3750 free kilobytes fail and 3751 pass.
    if (required >= freeKilobytes) {
        error.setTvxError(310, kProbeDiskSpace, 5);
        error.trace(true);
        return rc = 1;
    }
    return rc = 0;
}

// Despite its name it counts the documents of one index. It gets the locking service, then the
// error, context and index handles, then a shared lock for the count itself, and gives them back
// lock first, service last. It returns 0 or 1, and documentCount is written only once the lock is
// held.
unsigned TvxUpdateIndexUtilities::tvxGetNoOfIndexes(char* indexIdentifier, char* partitionDirectory,
                                                    char* databaseName, char* instanceName,
                                                    int* documentCount, TvxErrorInfo* error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCount, rc);
    void* service = nullptr;
    TVXLM_LOCK_ERROR lockError{0, 0};
    if (TvxGetLockingService(instanceName, kLockService, &service, &lockError) != TVXLM_RC_OK) {
        TvxErrorSetLockMgrError(&lockError, kProbeCount, 1, error);
        TvxErrorTrace(error, false);
        // A refused service object is the caller's to discard all the same.
        TVXLM_LOCK_ERROR discardError{0, 0};
        if (service != nullptr) TvxDiscardLockingService(&service, &discardError);
        return rc = 1;
    }
    DuvTyErrorInfoHandle errorInfo = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyIndexHandle index = nullptr;
    // Serves the exits after the service was obtained: handles not yet made are null and skipped,
    // and the index goes before the context it was made from. It does not release the index lock,
    // which needs the service and so has to be released earlier. A failed discard is only traced,
    // leaving the caller's error as it was.
    const auto release = [&] {
        if (index != nullptr) duvHandleDeleteIndex(&index);
        if (context != nullptr) duvHandleDeleteContext(&context);
        if (errorInfo != nullptr) duvHandleDeleteErrorInfo(&errorInfo);
        TVXLM_LOCK_ERROR discardError{0, 0};
        if (TvxDiscardLockingService(&service, &discardError) != TVXLM_RC_OK) {
            TvxError local;
            TvxErrorSetLockMgrError(&discardError, kProbeCount, 6, &local.ivErrorInfo);
            local.trace(false);
        }
    };

    DuvEnReturnCode code = duvHandleNewErrorInfo(&errorInfo);
    if (code != DuvEnReturnCode_Success) {
        TvxErrorSetTvxError(104, kProbeCount, 2, error);
        TvxErrorTrace(error, false);
        // A warning that still gave a handle lets the count go on; without the handle, the steps
        // below could not report their errors.
        if (code != DuvEnReturnCode_Warning || errorInfo == nullptr) {
            release();
            return rc = 1;
        }
    }
    // Step 0 makes the context and step 1 the index handle that needs it, recorded as failure
    // points 3 and 4. A warning is traced and the loop continues; other codes give everything back
    // and fail.
    for (int step = 0; step < 2; ++step) {
        code = step == 0 ? duvHandleNewContext(&context, errorInfo)
                         : duvHandleNewIndex(context, indexIdentifier, partitionDirectory, &index);
        if (code == DuvEnReturnCode_Success) continue;
        TvxErrorSetPX5Error(errorInfo, kProbeCount, static_cast<uint64_t>(3 + step), error);
        TvxErrorTrace(error, false);
        if (code != DuvEnReturnCode_Warning) {
            release();
            return rc = 1;
        }
    }

    TVXLM_LOCK_ID lock{};
    // Taken last, so that the lock is held only around the count and not while handles are being
    // made.
    if (TvxGetIndexLockFastSwitch(service, databaseName, indexIdentifier, TVXLM_LOCK_S, false, "", &lock,
                                  &lockError) != TVXLM_RC_OK) {
        TvxErrorSetLockMgrError(&lockError, kProbeCount, 5, error);
        TvxErrorTrace(error, false);
        release();
        return rc = 1;
    }
    DuvTyDocumentCount count = 0;
    code = duvIndexObtainNumberOfDocuments(index, &count);
    *documentCount = static_cast<int>(count);
    // No return here, even on an error: the lock and the handles must be given back first, and the
    // code is judged after that.
    if (code != DuvEnReturnCode_Success) {
        TvxErrorSetPX5Error(errorInfo, kProbeCount, 7, error);
        TvxErrorTrace(error, false);
    }
    TVXLM_LOCK_ERROR releaseError{0, 0};
    // A lock that cannot be released does not spoil a count already read, so this failure goes to
    // a local error and the trace only.
    if (TvxReleaseLock(service, &lock, &releaseError) != TVXLM_RC_OK) {
        TvxError local;
        TvxErrorSetLockMgrError(&releaseError, kProbeCount, 8, &local.ivErrorInfo);
        local.trace(false);
    }
    release();
    if (code == DuvEnReturnCode_Error || code == DuvEnReturnCode_Error_Handle) return rc = 1;
    // A count that came with a warning is a success, so the error object is emptied lest the
    // caller take the recorded warning for a failure.
    if (code == DuvEnReturnCode_Warning) TvxErrorReset(error);
    return rc;
}

// Sets result to 1 in every case. With a connection it also ends the current unit of work and
// commits the event in one of its own, so callers must have no work pending there that they want
// to keep.
void TvxUpdateIndexUtilities::handleError(TvxError& error, unsigned& result, TvxCLIConnection* connection,
                                          std::string eventTableSchema, std::string eventTableName) {
    result = 1;
    if (connection == nullptr) {
        error.trace(true);
        return;
    }
    // Takes the outcome of the rollback and the commit, so that neither can overwrite the error
    // that the event is to record.
    TvxError local;
    // The rollback must come before the event is written: it undoes the failed update's open
    // changes, and the commit below then makes only the event lasting.
    connection->rollback(local);
    local.reset();
    TvxEventTable::createEvent(eventTableSchema, eventTableName, *connection, error);
    connection->commit(local);
    local.reset();
}
