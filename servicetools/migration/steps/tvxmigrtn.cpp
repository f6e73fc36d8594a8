// The routine attributes of the 9.5 step: the look-up of one routine in the
// host's routines view, its ALTER to not fenced and threadsafe, and the
// counting and altering passes over the sixteen product routines. Nothing
// here commits or rolls back.
#include "tvxcli.h"
#include "tvxmig950.h"
#include "tvxmigfail.h"
#include "tvxmigstep.h"

namespace {

using namespace tvxmigstep;

constexpr int32_t kNameWidth = 128;
constexpr int32_t kFlagWidth = 1;

// These reasons go to refuse, one for each method, so a refused call can be told apart by its
// number.
constexpr uint64_t kQueryReason = 77;
constexpr uint64_t kAlterReason = 22;
constexpr uint64_t kCountReason = 55;
constexpr uint64_t kAlterPassReason = 44;

// SELECT "ROUTINENAME", "FENCED", "THREADSAFE" FROM "SYSCAT"."ROUTINES"
// WHERE "ROUTINESCHEMA" = ? AND "SPECIFICNAME" = ? FOR READ ONLY
std::string routineQuery() {
    // The two markers take the schema, then the specific name. The binds in queryRoutineAttributes
    // must keep this order, and the order of the three selected columns.
    return "SELECT " + delimited("ROUTINENAME") + ", " + delimited("FENCED") + ", " +
           delimited("THREADSAFE") + " FROM " + qualified("SYSCAT", "ROUTINES") + " WHERE " +
           delimited("ROUTINESCHEMA") + " = ? AND " + delimited("SPECIFICNAME") + " = ? FOR READ ONLY";
}

// Looks at the first character only; every value other than 'Y' counts as no.
bool startsWithYes(const TvxCLIChar& flag) { return flag.getValue()[0] == 'Y'; }

unsigned setText(TvxCLIVarchar& value, const std::string& text, TvxError& error) {
    return value.setRawValue(text.data(), static_cast<int32_t>(text.size()), error);
}

// A routine that isn't found is never repaired, whatever its flags say. Found, not fenced and
// threadsafe is the one combination that needs no ALTER.
bool repaired(bool found, bool fenced, bool threadsafe) { return found && !fenced && threadsafe; }

}  // namespace

// Reads one routine's flags. A missing routine is no error: the result is 0 with *found false.
// After a failed query the outputs say not found, fenced and not threadsafe, which looks like a
// routine to repair, so callers must check the result first. A refused call leaves the outputs
// untouched.
uint32_t TvxMigrationVersion950::queryRoutineAttributes(const std::string* schema, const std::string* name,
                                                        bool* found, bool* fenced, bool* threadsafe,
                                                        TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kQueryRoutineAttributes), rc);
    if (schema == nullptr || name == nullptr || found == nullptr || fenced == nullptr ||
        threadsafe == nullptr || error == nullptr || !connected(*this))
        return rc = refuse(error, kQueryRoutineAttributes, kQueryReason);
    bool isFound = false, isFenced = true, isThreadsafe = false;
    {
        // Declared before the select so that the bound buffers outlive the statement that uses
        // them.
        TvxCLIVarchar schemaValue(kNameWidth, *error), nameValue(kNameWidth, *error),
            routineName(kNameWidth, *error);
        TvxCLIChar fencedValue(kFlagWidth, *error), threadsafeValue(kFlagWidth, *error);
        // If constructing a value failed, rc keeps its initial 1 and every later step is skipped.
        if (!holdsError(*error)) rc = setText(schemaValue, *schema, *error);
        if (rc == 0) rc = setText(nameValue, *name, *error);
        if (rc == 0) {
            TvxCLISelectRowFetch select(*getConnection(), routineQuery(), *error);
            if (holdsError(*error)) rc = 1;
            if (rc == 0) rc = schemaValue.bindInputParm(&select, *error);
            if (rc == 0) rc = nameValue.bindInputParm(&select, *error);
            if (rc == 0) rc = routineName.bindOutputColumn(&select, *error);
            if (rc == 0) rc = fencedValue.bindOutputColumn(&select, *error);
            if (rc == 0) rc = threadsafeValue.bindOutputColumn(&select, *error);
            if (rc == 0) rc = select.execute(*error);
            // Starts as true so that the flags are read only after a fetch that really delivered a
            // row.
            bool end = true;
            if (rc == 0) rc = select.fetch(&end, *error);
            if (rc == 0 && !end) {
                isFound = true;
                isFenced = startsWithYes(fencedValue);
                isThreadsafe = startsWithYes(threadsafeValue);
            }
        }
    }
    *found = isFound;
    *fenced = isFenced;
    *threadsafe = isThreadsafe;
    return rc;
}

// Doesn't check whether the routine exists or already has the attributes; alterRoutinesThreadsafe
// makes that choice.
uint32_t TvxMigrationVersion950::alterSpecificFunction(const std::string* schema, const std::string* name,
                                                       TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kAlterSpecificFunction), rc);
    if (schema == nullptr || name == nullptr || error == nullptr || !connected(*this))
        return rc = refuse(error, kAlterSpecificFunction, kAlterReason);
    TvxCLIOtherStmt statement(
        *getConnection(), "ALTER SPECIFIC FUNCTION " + qualified(*schema, *name) + " NOT FENCED THREADSAFE",
        *error);
    // The constructor has no result, so a failure there shows only in the error object. rc is
    // still 1 at this point.
    if (holdsError(*error)) {
        error->trace(false);
        return rc;
    }
    return rc = statement.execute(*error);
}

// Puts each routine in at most one count: with one of the sixteen absent and two still fenced,
// missing is 1 and toChange is 2. recreateFunctionsAndViews uses the split to choose between
// re-creating everything and altering only.
uint32_t TvxMigrationVersion950::countRoutinesToRepair(uint64_t* missing, uint64_t* toChange,
                                                       TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kCountRoutinesToRepair), rc);
    if (missing == nullptr || toChange == nullptr || error == nullptr || !connected(*this))
        return rc = refuse(error, kCountRoutinesToRepair, kCountReason);
    *missing = 0;
    *toChange = 0;
    const std::string schema = getSchema();
    for (const char* specificName : cvRoutineSpecificNames) {
        const std::string name = specificName;
        bool found = false, fenced = true, threadsafe = false;
        rc = queryRoutineAttributes(&schema, &name, &found, &fenced, &threadsafe, error);
        // Stops at the first failed query, so the counts then cover only the routines before it.
        if (rc != 0) return rc;
        if (!found)
            ++*missing;
        else if (!repaired(found, fenced, threadsafe))
            ++*toChange;
    }
    return rc = 0;
}

uint32_t TvxMigrationVersion950::routinesNeedRepair(bool* needed, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kRoutinesNeedRepair), rc);
    uint64_t missing = 0, toChange = 0;
    rc = countRoutinesToRepair(&missing, &toChange, error);
    // Set after a failure as well, from partial counts or from zeros, so false means no repair is
    // needed only when the result is 0.
    if (needed != nullptr) *needed = missing != 0 || toChange != 0;
    return rc;
}

// Queries each routine again instead of relying on earlier counts, so those already repaired are
// skipped and a second run issues no ALTER for them.
uint32_t TvxMigrationVersion950::alterRoutinesThreadsafe(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kAlterRoutinesThreadsafe), rc);
    if (text == nullptr || error == nullptr || !connected(*this))
        return rc = refuse(error, kAlterRoutinesThreadsafe, kAlterPassReason);
    const std::string schema = getSchema();
    rc = 0;
    for (const char* specificName : cvRoutineSpecificNames) {
        const std::string name = specificName;
        bool found = false, fenced = true, threadsafe = false;
        rc = queryRoutineAttributes(&schema, &name, &found, &fenced, &threadsafe, error);
        // A missing routine also gets here, since repaired is false for it, and its ALTER then
        // ends the pass with an error.
        if (rc == 0 && !repaired(found, fenced, threadsafe))
            rc = alterSpecificFunction(&schema, &name, error);
        // Routines altered before the failure stay altered in the open transaction; the caller
        // decides whether to commit or roll back.
        if (rc != 0) break;
    }
    // Runs after success and failure alike, so the caller's text is set in both cases.
    getMessage(*error, *text);
    return rc;
}
