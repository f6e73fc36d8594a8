// TvxSQLTypeInfo: a new description, its describing through the select
// statement, and the copy of its call-level record into a cache's record.
#include "tvxcli.h"
#include "tvxcli_fail.h"

namespace {

constexpr uint64_t kProbeDetermine = 0x1B00002E;
constexpr uint64_t kProbeAsRecord = 0x1B00002F;

}  // namespace

TvxSQLTypeInfo::TvxSQLTypeInfo()
    : ivInternalColumnName("INVALID"),
      ivIsUDT(false),
      ivIsVariableLength(false),
      ivIsGraphic(false),
      ivIsBinary(false),
      ivCLITypeInfo{} {}

TvxSQLTypeInfo::TvxSQLTypeInfo(const std::string& columnExpression) : TvxSQLTypeInfo() {
    ivColumnExpression = columnExpression;
}

TvxSQLTypeInfo::~TvxSQLTypeInfo() = default;

unsigned TvxSQLTypeInfo::determineTypeInfo(TvxCLISelectAbstractStmt& select, int position, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDetermine, rc);
    return rc = select.getTypeInfo(position, *this, error);
}

// Field by field: the target's padding lies in shared memory and stays as
// it is.
unsigned TvxSQLTypeInfo::asCLITypeInfo(TvxCLITypeInfo* target, TvxError& error) const {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAsRecord, rc);
    if (target == nullptr) return rc = tvxcli::failInternal(error, 103, kProbeAsRecord, 1);
    target->sqlType = ivCLITypeInfo.sqlType;
    target->octetLength = ivCLITypeInfo.octetLength;
    target->columnSize = ivCLITypeInfo.columnSize;
    target->decimalDigits = ivCLITypeInfo.decimalDigits;
    target->nullable = ivCLITypeInfo.nullable;
    return rc;
}
