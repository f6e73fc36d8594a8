// The configuration parameters of one index. The map is ordered by plain
// byte order of the names, which fixes the order of the rows written and of
// the values in the signature: AUXLOG, AUXLOGNORM, AUXLOGPART,
// IGNOREEMPTYDOCS, INDEXSTOPWORDS, TREATNUMBERSASWORDS, UPDATEDELAY (the
// last left out of the signature, so that changing the delay never makes
// two indexes look configured differently).
#include "tvxcli_fail.h"
#include "tvxixcfg.h"
#include "tvxixdef.h"
#include "tvxixdef_steps.h"
#include "tvxutil.h"

using tvxcli::holdsError;
using tvxixdef::bindColumns;
using tvxixdef::bindParameters;
using tvxixdef::setText;
using tvxutil::Record;

// These spellings are stored in the catalog and also decide the order of the map, so changing one
// orphans existing rows and may reorder the signature.
const char* const TvxIndexConfiguration::cvTREATNUMBERSASWORDS = "TREATNUMBERSASWORDS";
const char* const TvxIndexConfiguration::cvINDEXSTOPWORDS = "INDEXSTOPWORDS";
const char* const TvxIndexConfiguration::cvUPDATEDELAY = "UPDATEDELAY";
const char* const TvxIndexConfiguration::cvIGNOREEMPTYDOCS = "IGNOREEMPTYDOCS";
const char* const TvxIndexConfiguration::cvAUXLOGSELECTION = "AUXLOG";
const char* const TvxIndexConfiguration::cvAUXLOGSELECTIONPARTITIONED = "AUXLOGPART";
const char* const TvxIndexConfiguration::cvAUXLOGSELECTIONNONPARTITIONED = "AUXLOGNORM";

namespace {

constexpr uint64_t kProbeFromDefaults = 0x1B000800;
constexpr uint64_t kProbeFromCatalog = 0x1B000801;
constexpr uint64_t kProbeSetValue = 0x1B000802;
constexpr uint64_t kProbeGetValue = 0x1B000803;
constexpr uint64_t kProbeInsertEntries = 0x1B000804;
constexpr uint64_t kProbeSignature = 0x1B000805;

// The bind list in insertEntries follows this column order.
const char* const kInsert =
    "INSERT INTO XDQEXT.\"TCONFIGURATION\"(\"INDEXIDENTIFIER\",\"PARAMETER\",\"VALUE\") VALUES(?,?,?)";

// Compares text, not numbers: "01" and an empty value are refused.
bool isZeroOrOne(const std::string& value) { return value == "0" || value == "1"; }

// The texts fill the message in the order value, name, allowed values. The probe is fixed to that
// of setValue, so a call from elsewhere would be reported under the wrong function.
unsigned refuseValue(TvxError& error, uint64_t reason, const std::string& value, const std::string& name,
                     const char* allowed) {
    return tvxutil::fail(error, 210, kProbeSetValue, reason, Record::Trace, {value, name, allowed});
}

}  // namespace

// Passes every default through setValue, so defaults are checked like any other value. The three
// entries of the defaults' map and the two auxiliary log choices make five parameters. When a
// value is refused the object exists with the parameters stored so far, so the caller must check
// error.
TvxIndexConfiguration::TvxIndexConfiguration(const TvxDefaults& defaults, TvxError& error)
    : ivIndexIdentifier(18, error), ivParameterName(30, error), ivParameterValue(512, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFromDefaults, rc);
    if (holdsError(error)) return;
    try {
        for (const auto& [name, value] : defaults.getIndexConfigurationDefaults())
            if ((rc = setValue(name, value, error)) != 0) return;
        rc = setValue(cvAUXLOGSELECTIONPARTITIONED, defaults.getAuxLogSelectionPartitioned(), error);
        if (rc == 0)
            rc =
                setValue(cvAUXLOGSELECTIONNONPARTITIONED, defaults.getAuxLogSelectionNonPartitioned(), error);
    } catch (...) {
        rc = tvxcli::failInternal(error, 103, kProbeFromDefaults, 1);
        // The failure is recorded and the exception still leaves the constructor, so no
        // half-filled object comes into being.
        throw;
    }
}

// Takes just the parameters that have a row for this index and fills in no defaults for the
// others; getValue later reports those as empty. Rows are checked by setValue like new values, so
// a bad row in the catalog surfaces here as an error.
TvxIndexConfiguration::TvxIndexConfiguration(const TvxTextIndexDefinition& definition,
                                             TvxCLIConnection& connection, TvxError& error)
    : ivIndexIdentifier(18, error), ivParameterName(30, error), ivParameterValue(512, error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeFromCatalog, rc);
    TvxCLISelectRowFetch select(connection, tvxixdef::kSelectConfigurationRows, error);
    if (holdsError(error)) return;
    rc = setText(ivIndexIdentifier, definition.getIndexIdentifier(), error);
    if (rc == 0) rc = bindParameters(select, {&ivIndexIdentifier}, error);
    if (rc == 0) rc = bindColumns(select, {&ivParameterName, &ivParameterValue}, error);
    if (rc == 0)
        rc = tvxixdef::forEachTextPair(
            select, ivParameterName, ivParameterValue, error,
            [&](const char* name, const char* value) { return setValue(name, value, error); });
}

TvxIndexConfiguration::~TvxIndexConfiguration() = default;

// Checks first and stores last, so a refused value leaves the map unchanged. A new parameter needs
// a branch here, or it is refused as unknown.
unsigned TvxIndexConfiguration::setValue(const std::string& name, const std::string& value, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSetValue, rc);
    if (name == cvINDEXSTOPWORDS) {
        if (!isZeroOrOne(value)) return rc = refuseValue(error, 1, value, name, "0, 1");
    } else if (name == cvTREATNUMBERSASWORDS) {
        if (!isZeroOrOne(value)) return rc = refuseValue(error, 2, value, name, "0, 1");
    } else if (name == cvUPDATEDELAY) {
        // -1 stands for a text that is not a number, so it can't be used as a delay.
        if (TvxUtilities::toLong(value.c_str()) == -1)
            return rc = refuseValue(error, 2, value, name, "0, 1, 2, ...");
    } else if (name == cvIGNOREEMPTYDOCS) {
        if (!isZeroOrOne(value)) return rc = refuseValue(error, 3, value, name, "0, 1");
    } else if (name == cvAUXLOGSELECTION) {
        if (value != "ON" && value != "OFF") return rc = refuseValue(error, 4, value, name, "ON, OFF");
    } else if (name != cvAUXLOGSELECTIONPARTITIONED && name != cvAUXLOGSELECTIONNONPARTITIONED) {
        // Reached by names that are not known at all. AUXLOGPART and AUXLOGNORM skip this branch
        // and are stored without a check of their value.
        return rc = tvxutil::fail(error, 211, kProbeSetValue, 5, Record::Trace, {name});
    }
    // Setting a name again replaces its value, so the last one wins.
    ivParameters[name] = value;
    return rc;
}

// A parameter that isn't set gives an empty value and return code 0, so the caller can't tell it
// from one stored as empty.
unsigned TvxIndexConfiguration::getValue(const std::string& name, std::string& value, TvxError& error) const {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGetValue, rc);
    try {
        const auto found = ivParameters.find(name);
        value = found == ivParameters.end() ? std::string() : found->second;
    } catch (...) {
        rc = tvxutil::fail(error, 211, kProbeGetValue, 1, Record::Trace, {name});
        throw;
    }
    return rc;
}

// Prepares and binds once and then executes once per parameter. This works because the binding is
// to the member host variables, which the loop refills before each execution. With no parameters
// nothing is executed and the result is 0.
unsigned TvxIndexConfiguration::insertEntries(const std::string& indexIdentifier,
                                              TvxCLIConnection& connection, TvxError& error) {
    return tvxcli::guarded(kProbeInsertEntries, 1, error, [&]() -> unsigned {
        TvxCLIOtherStmt insert(connection, kInsert, error);
        if (holdsError(error)) return 1;
        unsigned rc = setText(ivIndexIdentifier, indexIdentifier, error);
        if (rc == 0)
            rc = bindParameters(insert, {&ivIndexIdentifier, &ivParameterName, &ivParameterValue}, error);
        for (auto it = ivParameters.begin(); rc == 0 && it != ivParameters.end(); ++it) {
            rc = setText(ivParameterName, it->first, error);
            if (rc == 0) rc = setText(ivParameterValue, it->second, error);
            if (rc == 0) rc = insert.execute(error);
        }
        return rc;
    });
}

// Joins the values in map order, without names or separators. With AUXLOGNORM "OFF", AUXLOGPART
// "ON", INDEXSTOPWORDS "1", TREATNUMBERSASWORDS "0" and UPDATEDELAY "5" the signature is
// "OFFON10". Two signatures are comparable only if both indexes have the same parameters set.
unsigned TvxIndexConfiguration::generateSignature(std::string& signature, TvxError& error) {
    return tvxcli::guarded(kProbeSignature, 1, error, [&]() -> unsigned {
        // The caller's string may hold an earlier signature, and the loop only appends.
        signature.clear();
        for (const auto& [name, value] : ivParameters)
            if (name != cvUPDATEDELAY) signature += value;
        return 0;
    });
}
