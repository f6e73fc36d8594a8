// The database defaults: 21 slots, each a name, its value text and, for a
// numeric default, its integer; and the map of the three index-configuration
// defaults. Reading and writing both start from the built-in values; a
// numeric slot's text is always the decimal form of its integer, except
// right after a catalog row set it (PCTFREE "007" keeps its text until the
// object is copied).
#include <cstring>
#include <new>

#include "tvxcli_fail.h"
#include "tvxixcfg.h"
#include "tvxixdef_steps.h"
#include "tvxutil.h"
#include "zol_utils.h"

using tvxcli::holdsError;
using tvxixdef::bindColumns;
using tvxixdef::bindParameters;
using tvxutil::Record;

namespace {

// Each number marks one function in trace and failure records; a new function needs a number of
// its own, or two sources of the same error can't be told apart.
constexpr uint64_t kProbeDefaultVariables = 0x1B000700;
constexpr uint64_t kProbeGetDefaults = 0x1B000701;
constexpr uint64_t kProbeSetDefaults = 0x1B000702;
constexpr uint64_t kProbeFindAndSet = 0x1B000703;
constexpr uint64_t kProbeInsertRow = 0x1B000704;
constexpr uint64_t kProbeCopy = 0x1B000705;

// The select and the insert are both built from these column names, so a renamed column is changed
// in one place.
const char* const kName = "NAME";
const char* const kValue = "VALUE";
const char* const kType = "TYPE";

// TYPE is written by the insert below but not read back, so after a read a slot's flag is still
// the one set from the built-in table.
const std::string kSelect =
    std::string("select \"") + kName + "\",\"" + kValue + "\" from XDQEXT.\"TDBDEFAULTS\" for read only";
const std::string kInsert = std::string("insert into XDQEXT.\"TDBDEFAULTS\" (\"") + kName + "\",\"" + kValue +
                            "\",\"" + kType + "\") values (?,?,?)";

// Copies at most size - 1 bytes and terminates.
void copyText(char* target, size_t size, const char* source) {
    // A null source counts as an empty text. The size must be at least 1, since size - 1 would
    // wrap at 0. With size 4, "ABCDE" has length 5, is cut to 3 and ends up as "ABC" plus the
    // terminator.
    size_t length = source == nullptr ? 0 : std::strlen(source);
    if (length >= size) length = size - 1;
    // memmove, unlike memcpy, allows source and target to be the same buffer, which happens when
    // copyDefaults is given its own object.
    if (length > 0) std::memmove(target, source, length);
    target[length] = '\0';
}

}  // namespace

// Gives every slot a terminated empty name and value, so the string functions can run on a slot
// before setDefaultVariables has filled it. The configuration map starts empty.
TvxDefaults::TvxDefaults() {
    for (Slot& slot : ivSlots) {
        slot.name[0] = '\0';
        slot.value[0] = '\0';
        slot.integerValue = 0;
        slot.valueType = TEXT_VALUE;
        slot.flag = false;
    }
}

// Delegating first puts the slots into a valid state. It also means the object counts as
// constructed before the copy begins, so its destructor runs if copyDefaults throws.
TvxDefaults::TvxDefaults(const TvxDefaults& other) : TvxDefaults() { copyDefaults(other); }

TvxDefaults::~TvxDefaults() = default;

TvxDefaults& TvxDefaults::operator=(const TvxDefaults& other) {
    if (this != &other) copyDefaults(other);
    return *this;
}

// Fills the slots and the configuration map with the built-in values. The two lookups that can
// fail come first, so when one of them fails no slot has been touched yet. Later catalog rows are
// matched against the names set here, which is why getDefaults and setDefaults both begin with
// this call.
unsigned TvxDefaults::setDefaultVariables(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDefaultVariables, rc);
    try {
        uint32_t ccsid = 0;
        if ((rc = TvxUtilities::getDatabaseCcsid(connection.getDatabaseAlias(), ccsid, error)) != 0)
            return rc;
        std::string directory;
        if ((rc = TvxUtilities::getXDQInstancePath(directory, error)) != 0) return rc;
        directory += "/xdqext/indexes";
        const int32_t databaseCcsid = static_cast<int32_t>(ccsid);
        // Points into directory, which must not change from here on. The slots copy the text, so
        // they don't depend on it after the return.
        const char* const dir = directory.c_str();
        // A numeric slot passes no text, because setSingleDefault makes the text from the integer.
        // The database's CCSID serves both this slot and MODELCCSID.
        setSingleDefault(CCSID, "CCSID", nullptr, databaseCcsid, NUMERIC_VALUE, true);
        setSingleDefault(LANGUAGE, "LANGUAGE", "EN_US", 0, TEXT_VALUE, true);
        setSingleDefault(FORMAT, "FORMAT", "TEXT", 0, TEXT_VALUE, true);
        setSingleDefault(MODELCCSID, "MODELCCSID", nullptr, databaseCcsid, NUMERIC_VALUE, true);
        setSingleDefault(UPDATEFREQUENCY, "UPDATEFREQUENCY", "NONE", 0, TEXT_VALUE, true);
        setSingleDefault(UPDATEMINIMUM, "UPDATEMINIMUM", nullptr, 1, NUMERIC_VALUE, true);
        setSingleDefault(INDEXDIRECTORY, "INDEXDIRECTORY", dir, 0, TEXT_VALUE, true);
        setSingleDefault(WORKDIRECTORY, "WORKDIRECTORY", dir, 0, TEXT_VALUE, true);
        setSingleDefault(UPDATECOMMITCOUNT, "UPDATECOMMITCOUNT", nullptr, 0, NUMERIC_VALUE, true);
        setSingleDefault(CLEARCOMMITCOUNT, "CLEARCOMMITCOUNT", nullptr, 0, NUMERIC_VALUE, true);
        setSingleDefault(CACHEDIRECTORY, "CACHEDIRECTORY", dir, 0, TEXT_VALUE, true);
        setSingleDefault(PCTFREE, "PCTFREE", nullptr, 50, NUMERIC_VALUE, true);
        setSingleDefault(USEPERSISTENTCACHE, "USEPERSISTENTCACHE", nullptr, 1, NUMERIC_VALUE, true);
        setSingleDefault(AUTOMATICREORG, "AUTOMATICREORG", nullptr, 1, NUMERIC_VALUE, true);
        // Declared as text although the value is a digit, so a catalog row for it is stored as it
        // comes and not parsed. The integer of such a slot says nothing: INDEXSTOPWORDS below has
        // the text "1" and the integer 0.
        setSingleDefault(TREATNUMBERSASWORDS, TvxIndexConfiguration::cvTREATNUMBERSASWORDS, "0", 0,
                         TEXT_VALUE, true);
        setSingleDefault(INDEXSTOPWORDS, TvxIndexConfiguration::cvINDEXSTOPWORDS, "1", 0, TEXT_VALUE, true);
        setSingleDefault(UPDATEDELAY, TvxIndexConfiguration::cvUPDATEDELAY, nullptr, 0, NUMERIC_VALUE, true);
        setSingleDefault(AUXLOGPART, TvxIndexConfiguration::cvAUXLOGSELECTIONPARTITIONED, "ON", 0, TEXT_VALUE,
                         true);
        setSingleDefault(AUXLOGNORM, TvxIndexConfiguration::cvAUXLOGSELECTIONNONPARTITIONED, "OFF", 0,
                         TEXT_VALUE, true);
        setSingleDefault(LOCKSCHEDULERFILE, "LOCKSCHEDULERFILE", nullptr, 0, NUMERIC_VALUE, true);
        setSingleDefault(VERSION, "VERSION", "KQV V9.7.0", 0, TEXT_VALUE, true);
        // emplace leaves a key that is already there alone, so a second call on the same object
        // adds no duplicates.
        ivIndexConfigurationDefaults.emplace(TvxIndexConfiguration::cvTREATNUMBERSASWORDS, "0");
        ivIndexConfigurationDefaults.emplace(TvxIndexConfiguration::cvINDEXSTOPWORDS, "1");
        ivIndexConfigurationDefaults.emplace(TvxIndexConfiguration::cvUPDATEDELAY, "0");
    } catch (...) {
        // Building the directory text or the map entries can throw; the caller gets a return code
        // and a filled error instead of an exception.
        rc = tvxcli::failInternal(error, 103, kProbeDefaultVariables, 1);
    }
    return rc;
}

// Overwrites one slot completely. For a numeric slot the value argument is ignored and may be
// null: PCTFREE with 50 gets the integer 50 and the text "50". The slot number indexes the array
// unchecked, so it must be below NUMBER_OF_DEFAULTS.
void TvxDefaults::setSingleDefault(AttributeIndexType slot, const char* name, const char* value,
                                   int integerValue, ValueBaseType valueType, bool flag) {
    Slot& target = ivSlots[slot];
    copyText(target.name, sizeof target.name, name);
    if (valueType == NUMERIC_VALUE) {
        // Wide enough for any int: "-2147483648" takes 11 characters and the terminator.
        char digits[24];
        zolLtoa(integerValue, digits);
        copyText(target.value, sizeof target.value, digits);
    } else {
        copyText(target.value, sizeof target.value, value);
    }
    target.integerValue = integerValue;
    target.valueType = valueType;
    target.flag = flag;
}

// Lays one catalog row over the slot of the same name and keeps the slot's type and flag. The
// comparison is exact and respects case. A name that no slot has is passed over with return code
// 0, so an extra row in the table doesn't stop the read.
unsigned TvxDefaults::findAndSetSingleDefaultValue(const char* name, const char* value, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFindAndSet, rc);
    for (Slot& slot : ivSlots) {
        if (std::strcmp(slot.name, name) != 0) continue;
        copyText(slot.value, sizeof slot.value, value);
        if (slot.valueType == NUMERIC_VALUE) {
            const int32_t number = TvxUtilities::toLong(value);
            // -1 stands for a text that is not a number, so a numeric slot can't take -1 from a
            // row.
            if (number == -1) return rc = tvxutil::fail(error, 103, kProbeFindAndSet, 1, Record::TraceAndLog);
            slot.integerValue = number;
        }
        return rc;
    }
    return rc;
}

// Sets the built-in values first and then lays the table's rows over them, so a default without a
// row keeps its built-in value. The order can't be turned round: the rows find their slots by the
// names the first step sets.
unsigned TvxDefaults::getDefaults(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGetDefaults, rc);
    rc = setDefaultVariables(connection, error);
    TvxCLISelectRowFetch select(connection, kSelect, error);
    TvxCLIVarchar name(30, error), value(512, error);
    // One test covers the built-in values, the statement and both host variables. The code
    // returned is 1 whichever of them failed; the detail is in error.
    if (rc != 0 || holdsError(error)) return rc = 1;
    rc = bindColumns(select, {&name, &value}, error);
    if (rc == 0)
        rc = tvxixdef::forEachTextPair(select, name, value, error,
                                       [&](const char* rowName, const char* rowValue) {
                                           return findAndSetSingleDefaultValue(rowName, rowValue, error);
                                       });
    return rc;
}

// Writes one row per slot, in slot order, and stops at the first failure. Because the built-in
// values are set again first, they are what gets written, whatever the object held before. There
// is no commit here, so rows inserted before a failure are left to the caller's transaction.
unsigned TvxDefaults::setDefaults(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSetDefaults, rc);
    rc = setDefaultVariables(connection, error);
    for (const Slot& slot : ivSlots) {
        if (rc != 0) break;
        rc = insertRow(slot.name, slot.value, slot.flag ? 1 : 0, connection, error);
    }
    return rc;
}

// Runs one insert with its own statement and host variables. The return code starts at 1 so that
// the early return after a failed preparation reports a failure.
unsigned TvxDefaults::insertRow(const char* name, const char* value, int type, TvxCLIConnection& connection,
                                TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeInsertRow, rc);
    TvxCLIVarchar nameValue(30, error), textValue(512, error);
    TvxCLIInteger typeValue(error);
    TvxCLIOtherStmt insert(connection, kInsert, error);
    if (holdsError(error)) return rc;
    // setRawValue takes an address and a byte count, so the integer needs a variable of exactly
    // the width of the column's type.
    const int32_t type32 = type;
    // The length leaves out the terminator: "EN_US" is passed as 5 bytes.
    rc = nameValue.setRawValue(name, static_cast<int32_t>(std::strlen(name)), error);
    if (rc == 0) rc = textValue.setRawValue(value, static_cast<int32_t>(std::strlen(value)), error);
    if (rc == 0) rc = typeValue.setRawValue(&type32, sizeof type32, error);
    if (rc == 0) rc = bindParameters(insert, {&nameValue, &textValue, &typeValue}, error);
    if (rc == 0) rc = insert.execute(error);
    return rc;
}

// Sends every slot through setSingleDefault, so the text of a numeric slot is made again from its
// integer: "007" with the integer 7 arrives as "7".
void TvxDefaults::copyDefaults(const TvxDefaults& other) {
    try {
        for (int slot = 0; slot < NUMBER_OF_DEFAULTS; ++slot) {
            const Slot& source = other.ivSlots[slot];
            setSingleDefault(static_cast<AttributeIndexType>(slot), source.name, source.value,
                             source.integerValue, source.valueType, source.flag);
        }
        if (this != &other) ivIndexConfigurationDefaults = other.ivIndexConfigurationDefaults;
    } catch (...) {
        // Neither the copy constructor nor the assignment has an error argument, so the failure is
        // recorded through a local one and the exception goes on to tell the caller.
        TvxError local;
        tvxcli::failInternal(local, 103, kProbeCopy, 1);
        throw;
    }
}
