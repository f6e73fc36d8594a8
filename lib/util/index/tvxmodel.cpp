// The document models: one row of XDQEXT.TMODELS, and the rows of one index
// read forward through the table's own model. The index identifier is the
// select's marker, not a selected column, so every model fetched reports
// the identifier the table was opened with.
#include <new>

#include "tvxcli_fail.h"
#include "tvxformats.h"
#include "tvxixdef_steps.h"

using tvxcli::holdsError;
using tvxixdef::bindColumns;
using tvxixdef::bindParameters;
using tvxixdef::setText;

namespace {

// Stores one model as a table row and reads the rows of one index back through a select bound to a
// single model object. TvxModelTable binds and executes the select in its constructor, and fetch
// then hands out a pointer to the same ivModel for each row. Constructors return no code, so their
// callers look for a failure in the TvxError they passed. Each chain of steps runs only while rc
// is 0, so the first failure ends the work.
constexpr uint64_t kProbeModelValues = 0x1B000B00;
constexpr uint64_t kProbeModelInsert = 0x1B000B01;
constexpr uint64_t kProbeTableOpen = 0x1B000B02;
constexpr uint64_t kProbeTableFetch = 0x1B000B03;

const std::string kTable = "TMODELS";
const std::string kModelName = "MODELNAME";
const std::string kFormatIdentifier = "FORMATIDENTIFIER";
const std::string kIndexIdentifier = "INDEXIDENTIFIER";
const std::string kModelNumber = "MODELNUMBER";
const std::string kCcsid = "CCSID";
const std::string kModelFile = "MODELFILE";

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The six markers are filled by position, so the column order here and the list in insertRow must
// change together.
const std::string kInsert = "INSERT INTO XDQEXT." + quoted(kTable) + "(" + quoted(kModelName) + "," +
                            quoted(kFormatIdentifier) + "," + quoted(kIndexIdentifier) + "," +
                            quoted(kModelNumber) + "," + quoted(kCcsid) + "," + quoted(kModelFile) +
                            ") VALUES(?,?,?,?,?,?)";
// The five selected columns stand in the order in which the TvxModelTable constructor passes its
// fields to bindColumns; a column moved in one place only would land in the wrong field.
const std::string kSelect = "SELECT " + quoted(kModelName) + "," + quoted(kFormatIdentifier) + "," +
                            quoted(kModelNumber) + "," + quoted(kCcsid) + "," + quoted(kModelFile) +
                            " from XDQEXT." + quoted(kTable) + " where " + quoted(kIndexIdentifier) +
                            "=? for read only";

}  // namespace

// Builds the fields without giving them values; the value constructor delegates here first, and
// TvxModelTable uses it for the model its rows are read into.
TvxModel::TvxModel(TvxError& error)
    : MODELNAME(30, error),
      FORMATIDENTIFIER(error),
      INDEXIDENTIFIER(18, error),
      MODELNUMBER(error),
      CCSID(error),
      MODELFILE(256, error) {}

TvxModel::TvxModel(const std::string& modelName, int formatIdentifier, const std::string& indexIdentifier,
                   int modelNumber, int ccsid, const std::string& modelFile, TvxError& error)
    : TvxModel(error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeModelValues, rc);
    // The delegated constructor may already have left an error from building a field; no value is
    // set then.
    if (holdsError(error)) return;
    // After a failed step the later fields keep no value, yet the object still exists, so error
    // must be checked before insertRow.
    rc = setText(MODELNAME, modelName, error);
    if (rc == 0) rc = FORMATIDENTIFIER.setValue(formatIdentifier, error);
    if (rc == 0) rc = setText(INDEXIDENTIFIER, indexIdentifier, error);
    if (rc == 0) rc = MODELNUMBER.setValue(modelNumber, error);
    if (rc == 0) rc = CCSID.setValue(ccsid, error);
    if (rc == 0) rc = setText(MODELFILE, modelFile, error);
}

TvxModel::~TvxModel() = default;

// Returns 1 when the statement could not be built, otherwise the code of the bind or of the
// execute, whichever came last.
unsigned TvxModel::insertRow(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeModelInsert, rc);
    TvxCLIOtherStmt insert(connection, kInsert, error);
    if (holdsError(error)) return rc;
    rc = bindParameters(
        insert, {&MODELNAME, &FORMATIDENTIFIER, &INDEXIDENTIFIER, &MODELNUMBER, &CCSID, &MODELFILE}, error);
    if (rc == 0) rc = insert.execute(error);
    return rc;
}

TvxModelTable::TvxModelTable(const std::string& indexIdentifier, TvxCLIConnection& connection,
                             TvxError& error)
    : ivModel(error), ivSelect(nullptr) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeTableOpen, rc);
    // Leaves ivSelect null, which fetch turns into an internal failure instead of using it.
    if (holdsError(error)) return;
    // The nothrow form makes a failed allocation a null pointer, reported through error as
    // failInternal.
    ivSelect = new (std::nothrow) TvxCLISelectRowFetch(connection, kSelect, error);
    if (ivSelect == nullptr) {
        tvxcli::failInternal(error, 105, kProbeTableOpen, 1);
        return;
    }
    // Leaving by return completes the construction, so the destructor still runs and deletes the
    // statement.
    if (holdsError(error)) return;
    // The marker is bound to a field of ivModel, so the identifier is set before execute and stays
    // there for the fetched rows.
    rc = setText(ivModel.INDEXIDENTIFIER, indexIdentifier, error);
    if (rc == 0) rc = bindParameters(*ivSelect, {&ivModel.INDEXIDENTIFIER}, error);
    if (rc == 0)
        rc = bindColumns(*ivSelect,
                         {&ivModel.MODELNAME, &ivModel.FORMATIDENTIFIER, &ivModel.MODELNUMBER, &ivModel.CCSID,
                          &ivModel.MODELFILE},
                         error);
    if (rc == 0) rc = ivSelect->execute(error);
}

TvxModelTable::~TvxModelTable() { delete ivSelect; }

unsigned TvxModelTable::fetch(const TvxModel*& model, bool* endOfData, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeTableFetch, rc);
    // Cleared first, so an early or failed return leaves the caller with a null model.
    model = nullptr;
    if (endOfData == nullptr) return rc;
    if (ivSelect == nullptr) return rc = tvxcli::failInternal(error, 103, kProbeTableFetch, 1);
    rc = ivSelect->fetch(endOfData, error);
    // Points into this table: the row is good until the next fetch or the table's end, and the
    // caller looks at endOfData before using it.
    if (rc == 0) model = &ivModel;
    return rc;
}
