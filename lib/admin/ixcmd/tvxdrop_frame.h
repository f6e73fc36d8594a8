// What DROP INDEX and DEACTIVATE CACHE share beyond the frame: the server's
// authority check that lets an index whose table is gone through, the run
// of a worker with the five common parameters (CREATE INDEX's too), and the
// end of a run nested in another command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ixframe.h"
#include "tvxcat.h"
#include "tvxdist.h"
#include "tvxixcmd.h"

namespace tvxixcmd {

// Every user may drop an index whose table was dropped, or remove its cache
// (as the client check lets them); on an existing table the request's user
// must pass the command's own check.
template <class Check>
uint32_t authorizeOnExistingTable(TvxCLIConnection* connection, const TvxTextIndexDefinition& index,
                                  uint16_t function, TvxError& error, Check check) {
    if (connection == nullptr) return check(error);
    TvxXDQCatalog* catalog = nullptr;
    if (const uint32_t result = connection->getXDQCatalog(catalog, error); result != 0) return result;
    if (catalog == nullptr)
        return fail(error, 103, function, 13, Record::TraceAndLog, TvxParameterMissingText.c_str());
    bool exists = false;
    unsigned char type = 0;
    if (const uint32_t result =
            catalog->checkTable(index.getTableSchema(), index.getTableName(), exists, type, error);
        result != 0)
        return result;
    return exists ? check(error) : 0;
}

// The worker on every partition of the list with the parameters "-i", "-d",
// "-c", "-n" and "-x", through `distribute` (the command's own). An error
// on entry gives 1; an empty list is 103/9 and starts no worker.
template <class Distribute>
uint32_t runIndexWorker(const std::string& instance, const std::string& database, uint32_t ccsid,
                        const std::string& indexIdentifier, const std::vector<int32_t>& partitions,
                        uint16_t function, TvxError& error, Distribute distribute) {
    uint32_t result = 0;
    try {
        TvxArguments arguments(error);
        if (holdsError(error)) return 1;
        if ((result = arguments.addParameter("-i", instance, error)) != 0) return result;
        if ((result = arguments.addParameter("-d", database, error)) != 0) return result;
        if ((result = arguments.addParameter("-c", ccsid, error)) != 0) return result;
        if ((result = arguments.addNodeParameter("-n", error)) != 0) return result;
        if ((result = arguments.addParameter("-x", indexIdentifier, error)) != 0) return result;
        if (partitions.empty())
            return fail(error, 103, function, 9, Record::TraceAndLog, TvxEmptyNodeListText.c_str());
        result = distribute(arguments);
    } catch (...) {
        result = fail(error, 103, function, 11, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
    return result;
}

// The end of a nested run on the creating command's connection: a failure
// rolls back (a scratch error object keeps the first failure the one
// reported), a success commits.
inline uint32_t finishNestedRun(TvxCLIConnection* connection, uint32_t result, TvxError& error) {
    if (connection == nullptr) return result;
    if (result == 0) return connection->commit(error);
    TvxError scratch;
    connection->rollback(scratch);
    return result;
}

}  // namespace tvxixcmd
