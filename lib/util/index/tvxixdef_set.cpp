// The setters of change tracking, the update settings, the cache and the
// column function. Each one first checks the state its setting belongs to:
// update settings need change tracking (not recreate-on-update), cache
// settings a cache, the column function a new definition; a refusal is
// 103 and stores nothing.
#include <utility>

#include "tvxcli_fail.h"
#include "tvxixdef.h"
#include "tvxixdef_steps.h"

using tvxixdef::setText;

namespace {

// The methods that go through setNumber open no trace of their own; their probe travels with the
// call and marks both the trace and a refusal.
constexpr uint64_t kProbeRecreate = 0x1B000210;
constexpr uint64_t kProbeIncremental = 0x1B000211;
constexpr uint64_t kProbeUpdateMinimum = 0x1B000212;
constexpr uint64_t kProbeCommitCount = 0x1B000213;
constexpr uint64_t kProbeReorganization = 0x1B000214;
constexpr uint64_t kProbeCacheSize = 0x1B000215;
constexpr uint64_t kProbeCacheFree = 0x1B000216;
constexpr uint64_t kProbeCacheDirectory = 0x1B000217;
constexpr uint64_t kProbeCacheTemporary = 0x1B000218;
constexpr uint64_t kProbeColumnFunction = 0x1B000219;

// An integer setting, stored only in the state it belongs to.
unsigned setNumber(bool accepted, uint64_t probe, TvxCLIInteger& value, int32_t number, TvxError& error) {
    // The state is tested by the caller and arrives as accepted. If it is false, refuseUnless
    // supplies the non-zero code and the old value stays.
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    rc = tvxixdef::refuseUnless(accepted, probe, error);
    if (rc == 0) rc = value.setValue(number, error);
    return rc;
}

}  // namespace

// Needs no particular state. Afterwards setUpdateMinimum, setCommitCount and setReorganizationMode
// are refused until setIncrementalUpdate has succeeded; values they stored earlier are not touched
// here.
unsigned TvxTextIndexDefinition::setRecreateOnUpdate(TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeRecreate, rc);
    for (TvxCLIDataType* value :
         {&LOGTABLESCHEMA, &LOGTABLENAME, &LOGVIEWSCHEMA, &LOGVIEWNAME, &AUXLOGTABLESCHEMA, &AUXLOGTABLENAME,
          &AUXLOGVIEWSCHEMA, &AUXLOGVIEWNAME, &MQTTABLENAME})
        value->setToNull();
    rc = UPDATEMODE.setValue(0, error);
    ivRecreateOnUpdate = true;
    return rc;
}

// All nine names are plain strings, so two swapped arguments compile without complaint. The order
// is schema before name for log table, log view, auxiliary log table and auxiliary log view, then
// the MQT name alone.
unsigned TvxTextIndexDefinition::setIncrementalUpdate(
    const std::string& logTableSchema, const std::string& logTableName, const std::string& logViewSchema,
    const std::string& logViewName, const std::string& auxLogTableSchema, const std::string& auxLogTableName,
    const std::string& auxLogViewSchema, const std::string& auxLogViewName, const std::string& mqtTableName,
    TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeIncremental, rc);
    // Ties each column to its argument. The pointers refer to the caller's strings and are used
    // only during this call.
    const std::pair<TvxCLIUchar*, const std::string*> names[] = {{&LOGTABLESCHEMA, &logTableSchema},
                                                                 {&LOGTABLENAME, &logTableName},
                                                                 {&LOGVIEWSCHEMA, &logViewSchema},
                                                                 {&LOGVIEWNAME, &logViewName},
                                                                 {&AUXLOGTABLESCHEMA, &auxLogTableSchema},
                                                                 {&AUXLOGTABLENAME, &auxLogTableName},
                                                                 {&AUXLOGVIEWSCHEMA, &auxLogViewSchema},
                                                                 {&AUXLOGVIEWNAME, &auxLogViewName},
                                                                 {&MQTTABLENAME, &mqtTableName}};
    // Stops at the first name that cannot be stored. If that is LOGVIEWNAME, the fourth, the three
    // before it already have their new values and the five after it keep the old ones.
    for (const auto& [value, name] : names)
        if ((rc = setText(*value, *name, error)) != 0) return rc;
    // Cleared last, so that the update settings open up only once all nine names are stored.
    ivRecreateOnUpdate = false;
    return rc;
}

unsigned TvxTextIndexDefinition::setUpdateMinimum(int updateMinimum, TvxError& error) {
    return setNumber(!ivRecreateOnUpdate, kProbeUpdateMinimum, UPDATEMINIMUM, updateMinimum, error);
}

unsigned TvxTextIndexDefinition::setCommitCount(int commitCount, TvxError& error) {
    return setNumber(!ivRecreateOnUpdate, kProbeCommitCount, COMMITCOUNT, commitCount, error);
}

unsigned TvxTextIndexDefinition::setReorganizationMode(bool reorganize, TvxError& error) {
    // The column is an integer, so the flag is stored as 1 or 0.
    return setNumber(!ivRecreateOnUpdate, kProbeReorganization, REORGANIZATIONMODE, reorganize ? 1 : 0,
                     error);
}

// Call it after setCacheColumns, which turns ivCacheable on but also sets CACHEMAXIMUM to null: a
// size set before a further call of setCacheColumns is lost. The same holds for CACHEFREE and
// CACHEDIRECTORY.
unsigned TvxTextIndexDefinition::setMaximumCacheSize(int maximumCacheSize, TvxError& error) {
    return setNumber(ivCacheable, kProbeCacheSize, CACHEMAXIMUM, maximumCacheSize, error);
}

unsigned TvxTextIndexDefinition::setCachePctFree(int cachePctFree, TvxError& error) {
    return setNumber(ivCacheable, kProbeCacheFree, CACHEFREE, cachePctFree, error);
}

unsigned TvxTextIndexDefinition::setCacheDirectory(const std::string& directory, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCacheDirectory, rc);
    rc = tvxixdef::refuseUnless(ivCacheable, kProbeCacheDirectory, error);
    if (rc == 0) rc = setText(CACHEDIRECTORY, directory, error);
    // A directory and a temporary cache exclude each other. The flag changes only when the
    // directory was stored, so a refused or failed call leaves a temporary cache temporary.
    if (rc == 0) ivCacheTemporary = false;
    return rc;
}

unsigned TvxTextIndexDefinition::setCacheTemporary(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCacheTemporary, rc);
    rc = tvxixdef::refuseUnless(ivCacheable, kProbeCacheTemporary, error);
    // The steps below do not test rc, so a refusal has to leave here, or it would still wipe the
    // directory.
    if (rc != 0) return rc;
    CACHEDIRECTORY.setToNull();
    ivCacheTemporary = true;
    return rc;
}

// Schema and name belong together; the name is attempted only after the schema was stored. The
// order of calls relative to the other setters does not matter, as only ivNewDefinition is tested.
unsigned TvxTextIndexDefinition::setColumnFunction(const std::string& functionSchema,
                                                   const std::string& functionName, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeColumnFunction, rc);
    rc = tvxixdef::refuseUnless(ivNewDefinition, kProbeColumnFunction, error);
    if (rc == 0) rc = setText(FUNCTIONSCHEMA, functionSchema, error);
    if (rc == 0) rc = setText(FUNCTIONNAME, functionName, error);
    return rc;
}
