// The server index command frame, shared by every server index command:
// reading the index object, the partition list of the index's event table,
// the release of the index object, the check that accepts a dropped table,
// and the end of a run under a command lock. Every error set here is also
// written to the diagnostic log at once.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "command_fail.h"
#include "tvxcli.h"
#include "tvxcmd.h"
#include "tvxerror.h"
#include "tvxixdef.h"
#include "tvxutil.h"

namespace tvxixcmd {

using tvxcmd::fail;
using tvxcmd::holdsError;
using tvxcmd::probeId;
using tvxcmd::Record;
using tvxcmd::refuse;

// Reads the index object of `Object` (the definition or the extended
// information) by schema and name, once: a held object is not read again.
// An empty schema becomes the user identifier in `schema` itself. The
// object stays held also when its constructor reported an error; `owns`,
// where the command keeps that flag, becomes 1 with it.
template <class Object>
uint32_t createIndexObject(TvxCLIConnection* connection, const std::string& userIdentifier,
                           std::string& schema, const std::string& name, Object*& object, int32_t* owns,
                           uint16_t function, TvxError& error) {
    if (object != nullptr) return 0;
    if (connection == nullptr)
        return fail(error, 103, function, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    if (schema.empty()) schema = userIdentifier;
    if (name.empty())
        return fail(error, 103, function, 5, Record::TraceAndLog, TvxParameterMissingText.c_str());
    object = new (std::nothrow) Object(schema, name, *connection, error);
    if (object == nullptr) return fail(error, 105, function, 9, Record::TraceAndLog);
    if (owns != nullptr) *owns = 1;
    return holdsError(error) ? 1 : 0;
}

// The connection's catalog object; a connection without one is 103 with
// `reason`.
uint32_t catalogOf(TvxCLIConnection& connection, TvxXDQCatalog*& catalog, uint16_t function, uint64_t reason,
                   TvxError& error);

// Fills an empty partition list with the partitions of the index's event
// table (ascending, without duplicates); a filled one is kept. `missing`
// is the trace text for a command without its index object.
uint32_t createNodeList(TvxCLIConnection* connection, const TvxTextIndexDefinition* index,
                        std::vector<int32_t>& partitions, uint16_t function, const std::string& missing,
                        TvxError& error);

// Releases the index object: always when the command keeps no owns flag,
// else only when the flag is 1, which then becomes 0.
template <class Object>
void deleteIndexObject(Object*& object, int32_t* owns) {
    if (object != nullptr && (owns == nullptr || *owns == 1)) delete object;
    if (owns != nullptr) *owns = 0;
    object = nullptr;
}

// The table schema, table name and index identifier of the index object;
// "" without one. The catalog is never read.
std::string tableSchemaOf(const TvxTextIndexDefinition* index);
std::string tableNameOf(const TvxTextIndexDefinition* index);
std::string indexIdentifierOf(const TvxTextIndexDefinition* index);

// The index check of the commands that accept an index whose table was
// dropped: a failure with error 135 becomes success with a clean error
// object; any other result stays.
uint32_t toleratingMissingTable(uint32_t result, TvxError& error);

// An index whose catalog row holds the drop mark (a DROP INDEX began to
// remove its files and did not end) is for DROP INDEX alone: 313 naming the
// identifier, written to the diagnostic log. 0 for an index without it.
uint32_t refuseUnfinishedDrop(TvxCLIConnection* connection, const TvxTextIndexDefinition* index,
                              uint16_t function, TvxError& error);

// The end of a run that may hold a command lock: after a success the
// release reports into the caller's error object; after a failure (or a
// warning result) it runs with a scratch error object, so that the first
// failure stays the one reported.
template <class Release>
uint32_t finishRun(uint32_t result, TvxError& error, Release release) {
    if (result == 0) return release(error);
    TvxError scratch;
    release(scratch);
    scratch.reset();
    return result;
}

}  // namespace tvxixcmd
