// TvxKeyColumns, TvxPrimaryKey and TvxViewKey: the values of a row's key,
// made from its description, with the row's packed document key beside
// them.
#include <cstring>

#include "tvxcli_fail.h"
#include "tvxkeys.h"

namespace {

constexpr uint64_t kProbeKeyColumns = 0x1B000110;
constexpr uint64_t kProbeAssign = 0x1B000112;
constexpr uint64_t kProbeLowerEqual = 0x1B000113;
constexpr uint64_t kProbePrimaryKey = 0x1B000114;
constexpr uint64_t kProbePrimaryAssign = 0x1B000116;
constexpr uint64_t kProbeViewKey = 0x1B000117;
constexpr uint64_t kProbeViewAssign = 0x1B000119;

}  // namespace

// The packed key first: when it cannot be made, no value is.
TvxKeyColumns::TvxKeyColumns(const TvxKeyDescription* description, TvxCLIConnection& connection,
                             TvxError& error)
    : ivDescription(description), ivPackedKey(kPackedKeyLength, error) {
    // rc is declared ahead of trace, so it is destroyed after it, and the final code is still
    // there when the trace ends.
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeKeyColumns, rc);
    // A constructor returns nothing, so error is the only sign of failure. An error already held
    // on entry stops the work here too, and leaves an object without values.
    if (tvxcli::holdsError(error)) {
        rc = 1;
        return;
    }
    rc = makeValues(ivDescription, connection, kProbeKeyColumns, error);
}

TvxKeyColumns::~TvxKeyColumns() = default;

TvxKeyColumns& TvxKeyColumns::operator=(const TvxKeyColumns& other) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAssign, rc);
    if (this == &other) return *this;
    TvxColumnList::operator=(other);
    // Only the pointer is copied: both keys then refer to one description, which has to outlive
    // them both.
    ivDescription = other.ivDescription;
    ivPackedKey = other.ivPackedKey;
    return *this;
}

// The lowerEqual text of TvxKeyDescription has two markers for each column but the last. Three
// columns A, B, C therefore need five values, in the order A, A, B, B, C.
unsigned TvxKeyColumns::bindInputParmsLowerEqual(TvxCLIAbstractStmt& statement, TvxError& error) const {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeLowerEqual, rc);
    return rc = ivValues.bindInputParmsLowerEqual(statement, error);
}

void TvxKeyColumns::setToNull() {
    // The packed key is left alone, so samePackedKey still compares the one from before.
    for (TvxCLIDataType* value : ivValues.getDataTypes()) value->setToNull();
}

bool TvxKeyColumns::samePackedKey(const TvxKeyColumns& other) const {
    void* data = nullptr;
    void* otherData = nullptr;
    int length = 0;
    int otherLength = 0;
    // A packed key without a value counts as length 0. Two such keys are the same, and memcmp is
    // not reached with their null pointers; one with a value and one without differ by length.
    if (!ivPackedKey.getRawValue(&data, &length)) length = 0;
    if (!other.ivPackedKey.getRawValue(&otherData, &otherLength)) otherLength = 0;
    return length == otherLength &&
           (length == 0 || std::memcmp(data, otherData, static_cast<size_t>(length)) == 0);
}

TvxPrimaryKey::TvxPrimaryKey(const TvxPrimaryKeyDescription* description, TvxCLIConnection& connection,
                             TvxError& error)
    : TvxKeyColumns(description, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePrimaryKey, rc);
}

TvxPrimaryKey::~TvxPrimaryKey() = default;

TvxPrimaryKey& TvxPrimaryKey::operator=(const TvxPrimaryKey& other) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePrimaryAssign, rc);
    // The base handles self-assignment and copies values, description and packed key; nothing is
    // added at this level.
    TvxKeyColumns::operator=(other);
    return *this;
}

TvxViewKey::TvxViewKey(const TvxViewKeyDescription* description, TvxCLIConnection& connection,
                       TvxError& error)
    : TvxKeyColumns(description, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeViewKey, rc);
}

TvxViewKey::~TvxViewKey() = default;

TvxViewKey& TvxViewKey::operator=(const TvxViewKey& other) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeViewAssign, rc);
    TvxKeyColumns::operator=(other);
    return *this;
}
