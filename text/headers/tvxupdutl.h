/* The update of one text index on the partition where the caller runs
 * (libTVXUTIL.so, C++ only): what the UPDATE INDEX command of a
 * single-partition instance and the update-index worker call, on an open
 * connection, with the index's extended catalog information.
 *
 * Results: 0 success, 1 error, and from performUpdateOnSingleNode also 4
 * (a warning, or another code of the update road). Sizes are kilobytes.
 *
 *   performUpdateOnSingleNode  the format table, a driver on the stack and
 *                              one update run; a run that failed is error
 *                              192, one that wrote events above
 *                              informational warning 192 (result 4), both
 *                              with the event view's schema and name and the
 *                              error count as trace datum. A thrown error
 *                              object is result 1, its entries copied whole
 *                              into the caller's object and written as an
 *                              event.
 *   checkDiskSpace             (index size + index size x pending log rows
 *                              / documents) x 3 must stay below the free
 *                              space of the partition directory's file
 *                              system (310 otherwise); no documents count as
 *                              one; no disk information, or a free-space
 *                              value the host marks invalid, passes.
 *   tvxGetNoOfIndexes          the index's document count, read under a
 *                              shared index lock.
 *   handleError                result 1; with a connection the error as an
 *                              event row (rollback before, commit after),
 *                              else traced. */
#ifndef TVXUPDUTL_H
#define TVXUPDUTL_H

#include <cstdint>
#include <string>

#include "tvxcli.h"

struct HostDiskInfoRequest;
struct HostDiskInformation;
class TvxTextIndexExtendedInformation;

class TVXUTIL_EXPORT TvxUpdateIndexUtilities {
public:
    TvxUpdateIndexUtilities() = delete;

    /* The worker's -um, -cc and -mx, unchanged to the update road. */
    static unsigned performUpdateOnSingleNode(TvxCLIConnection& connection, uint32_t updateMinimum,
                                              uint32_t commitCount, bool reorganize,
                                              TvxTextIndexExtendedInformation& information, TvxError& error);
    /* With the upper bound of a capture log's range, which the caller
     * acknowledges once every partition has succeeded: the run reads up to
     * it and acknowledges nothing. An empty bound is the form above. */
    static unsigned performUpdateOnSingleNode(TvxCLIConnection& connection, uint32_t updateMinimum,
                                              uint32_t commitCount, bool reorganize,
                                              TvxTextIndexExtendedInformation& information,
                                              const std::string& rangeUpperBound, TvxError& error);
    /* A partition directory path of more than 260 characters is 103,
     * reason 1. */
    static unsigned checkDiskSpace(TvxCLIConnection& connection, TvxTextIndexExtendedInformation& information,
                                   std::string databaseName, std::string instanceName, TvxError& error);
    static unsigned tvxGetNoOfIndexes(char* indexIdentifier, char* partitionDirectory, char* databaseName,
                                      char* instanceName, int* documentCount, TvxErrorInfo* error);
    static void handleError(TvxError& error, unsigned& result, TvxCLIConnection* connection,
                            std::string eventTableSchema, std::string eventTableName);

    /* Test seam: the host's disk information (null restores hostDiskInfo). */
    using DiskInfoFunction = int32_t (*)(const HostDiskInfoRequest*, HostDiskInformation*);
    static void setDiskInfoFunction(DiskInfoFunction function);
};

#endif
