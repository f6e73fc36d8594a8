// TvxCLIDataTypeList: owned values bound in list order, as output columns,
// as input parameters once each or doubled for a lower-than-or-equal key
// condition, and assigned value by value.
//
// Null entries are skipped by the bindings and the destructor and refused
// by the assignment; nothing here adds one.
#include "tvxcli.h"
#include "tvxcli_fail.h"

using tvxcli::failInternal;

namespace {

constexpr uint64_t kProbeConstruct = 0x1B000030;
constexpr uint64_t kProbeAssign = 0x1B000031;
constexpr uint64_t kProbeDestroy = 0x1B000032;
constexpr uint64_t kProbeAdd = 0x1B000033;
constexpr uint64_t kProbeBindOutput = 0x1B000034;
constexpr uint64_t kProbeBindInput = 0x1B000035;
constexpr uint64_t kProbeBindLowerEqual = 0x1B000036;

// A refused pair of an assignment; the handler adds 103 and throws.
struct Refusal {};

const void* bufferOf(const TvxCLIDataType& value) {
    void* data = nullptr;
    int length = 0;
    value.getRawValue(&data, &length);
    return data;
}

// Each value binds itself, so that the statement numbers it; the first
// non-zero answer stops the walk.
template <class Bind>
unsigned bindEach(const std::list<TvxCLIDataType*>& values, uint64_t probe, TvxError& error, Bind bind) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    try {
        for (TvxCLIDataType* value : values)
            if (value != nullptr && (rc = bind(*value)) != 0) return rc;
    } catch (...) {
        rc = failInternal(error, 103, probe, 1);
    }
    return rc;
}

}  // namespace

TvxCLIDataTypeList::TvxCLIDataTypeList() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstruct, rc);
}

TvxCLIDataTypeList::~TvxCLIDataTypeList() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestroy, rc);
    try {
        for (TvxCLIDataType* value : ivDataTypes) delete value;
    } catch (...) {
        TvxError local;
        rc = failInternal(local, 103, kProbeDestroy, 1);
    }
    ivDataTypes.clear();
}

unsigned TvxCLIDataTypeList::add(TvxCLIDataType* value, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAdd, rc);
    try {
        ivDataTypes.push_back(value);
    } catch (...) {
        rc = failInternal(error, 103, kProbeAdd, 1);
    }
    return rc;
}

unsigned TvxCLIDataTypeList::bindOutputColumns(TvxCLISelectAbstractStmt& statement, TvxError& error) {
    return bindEach(ivDataTypes, kProbeBindOutput, error,
                    [&](TvxCLIDataType& value) { return value.bindOutputColumn(&statement, error); });
}

unsigned TvxCLIDataTypeList::bindInputParms(TvxCLIAbstractStmt& statement, TvxError& error) const {
    return bindEach(ivDataTypes, kProbeBindInput, error,
                    [&](TvxCLIDataType& value) { return value.bindInputParm(&statement, error); });
}

unsigned TvxCLIDataTypeList::bindInputParmsLowerEqual(TvxCLIAbstractStmt& statement, TvxError& error) const {
    const size_t last = ivDataTypes.size();
    size_t count = 0;
    return bindEach(ivDataTypes, kProbeBindLowerEqual, error, [&](TvxCLIDataType& value) {
        unsigned rc = value.bindInputParm(&statement, error);
        if (rc == 0 && ++count != last) rc = value.bindInputParm(&statement, error);
        return rc;
    });
}

// A value whose buffer moved was bound with the old one, so the move is a
// failure even though the value itself was assigned.
TvxCLIDataTypeList& TvxCLIDataTypeList::operator=(const TvxCLIDataTypeList& other) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAssign, rc);
    if (this == &other) return *this;
    TvxErrorThrowable error;
    try {
        auto target = ivDataTypes.begin();
        auto source = other.ivDataTypes.begin();
        for (; target != ivDataTypes.end() && source != other.ivDataTypes.end(); ++target, ++source) {
            if (*target == nullptr || *source == nullptr) {
                failInternal(error, 103, kProbeAssign, 1);
                throw Refusal();
            }
            const void* const before = bufferOf(**target);
            **target = **source;
            if (bufferOf(**target) != before) {
                failInternal(error, 103, kProbeAssign, 2);
                throw Refusal();
            }
        }
        if (target != ivDataTypes.end() || source != other.ivDataTypes.end()) {
            failInternal(error, 105, kProbeAssign, 3);
            throw Refusal();
        }
    } catch (...) {
        rc = failInternal(error, 103, kProbeAssign, 4);
        throw error;
    }
    return *this;
}
