// The log rows: the select list and ORDER BY clause of the fetch, the
// binding of the fetched columns, and the per-class assignment.
#include "tvxlgrow.h"

#include <typeinfo>

#include "tvxcli_fail.h"

namespace {

constexpr uint64_t kProbeBindOutput = 0x1B000085;     // 133
constexpr uint64_t kProbeColumnList = 0x1B000086;     // 134
constexpr uint64_t kProbeOrderByClause = 0x1B000087;  // 135

}  // namespace

TvxLogTableRow::TvxLogTableRow(const TvxKeyDescription* keyDescription, TvxCLIConnection& connection,
                               TvxError& error)
    : ivKeyColumns(keyDescription, connection, error),
      ivUseLogKeyNames(true),
      ivKeyDescription(keyDescription) {}

TvxLogTableRow::~TvxLogTableRow() = default;

TvxLogTableRow& TvxLogTableRow::operator=(const TvxLogTableRow& other) {
    if (this == &other) return *this;
    ivKeyColumns = other.ivKeyColumns;
    ivUseLogKeyNames = other.ivUseLogKeyNames;
    ivKeyDescription = other.ivKeyDescription;
    return *this;
}

unsigned TvxLogTableRow::bindOutput(TvxCLISelectAbstractStmt& statement, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBindOutput, rc);
    rc = getOperation()->bindOutputColumn(statement, error);
    if (rc == 0) rc = getSequence()->bindOutputColumn(statement, error);
    if (rc == 0) rc = ivKeyColumns.ivPackedKey.bindOutputColumn(&statement, error);
    if (rc == 0) rc = ivKeyColumns.bindColumns(statement, error);
    return rc;
}

unsigned TvxLogTableRow::getColumnList(std::string& list, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeColumnList, rc);
    list += getOperation()->getColumnList("") + "," + getSequence()->getColumnList("") + ",";
    if (ivKeyDescription == nullptr) return rc = tvxcli::failInternal(error, 103, kProbeColumnList, 1);
    std::string arguments;
    rc = ivKeyDescription->getParametersForTVX_ENCODE(ivUseLogKeyNames, arguments, error);
    if (rc != 0) return rc;
    list += "SYSTARQ.PACK_TEXT_KEY(" + arguments + ")";
    std::string markers;
    return rc = ivKeyDescription->getColumnNameList(ivUseLogKeyNames, "", "", list, markers, error);
}

unsigned TvxLogTableRow::getOrderByClause(std::string& clause, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeOrderByClause, rc);
    const std::string direction = getOperation()->isInsertEncodingLowerThanDeleteEncoding() ? "ASC" : "DESC";
    std::string names;
    if (ivKeyDescription != nullptr) {
        std::string markers;
        rc = ivKeyDescription->getColumnNameList(ivUseLogKeyNames, "", "", names, markers, error);
    } else {
        rc = tvxcli::failInternal(error, 103, kProbeOrderByClause, 1);
    }
    // The operation's fragment with the direction as suffix: "OP"ASC and a
    // blank.
    clause += " ORDER BY " + names + ", " + getSequence()->getColumnList(" DESC") + "," +
              getOperation()->getColumnList(direction);
    return rc;
}

TvxLogTableRowClassic::TvxLogTableRowClassic(const TvxKeyDescription* keyDescription,
                                             TvxCLIConnection& connection, TvxError& error)
    : TvxLogTableRow(keyDescription, connection, error), ivOperation(error), ivSequence(error) {}

TvxLogTableRowClassic::~TvxLogTableRowClassic() = default;

TvxLogTableRowClassic& TvxLogTableRowClassic::operator=(const TvxLogTableRow& other) {
    if (this == &other) return *this;
    TvxLogTableRow::operator=(other);
    if (typeid(other) != typeid(*this)) return *this;
    const auto& same = static_cast<const TvxLogTableRowClassic&>(other);
    ivOperation.ivColumnName = same.ivOperation.ivColumnName;
    ivOperation.ivValue = same.ivOperation.ivValue;
    ivSequence.ivValue = same.ivSequence.ivValue;
    ivSequence.ivColumnName = same.ivSequence.ivColumnName;
    return *this;
}

TvxLogTableRowCapture::TvxLogTableRowCapture(const TvxKeyDescription* keyDescription,
                                             TvxCLIConnection& connection, TvxError& error)
    : TvxLogTableRow(keyDescription, connection, error), ivOperation(error) {
    ivUseLogKeyNames = false;
}

TvxLogTableRowCapture::~TvxLogTableRowCapture() = default;

TvxLogTableRowCapture& TvxLogTableRowCapture::operator=(const TvxLogTableRow& other) {
    if (this == &other) return *this;
    // Refused (std::bad_cast) before anything is copied.
    const auto& capture = dynamic_cast<const TvxLogTableRowCapture&>(other);
    TvxLogTableRow::operator=(other);
    ivOperation.ivColumnName = capture.ivOperation.ivColumnName;
    ivOperation.ivValue = capture.ivOperation.ivValue;
    return *this;
}

TvxLogTableRowCaptureXDQ::TvxLogTableRowCaptureXDQ(const TvxKeyDescription* keyDescription,
                                                   TvxCLIConnection& connection, TvxError& error)
    : TvxLogTableRowCapture(keyDescription, connection, error), ivSequence(error) {}

TvxLogTableRowCaptureXDQ::~TvxLogTableRowCaptureXDQ() = default;

TvxLogTableRowCaptureXDQ& TvxLogTableRowCaptureXDQ::operator=(const TvxLogTableRow& other) {
    if (this == &other) return *this;
    TvxLogTableRowCapture::operator=(other);
    if (typeid(other) != typeid(*this)) return *this;
    const auto& same = static_cast<const TvxLogTableRowCaptureXDQ&>(other);
    ivSequence.ivCommitSeq = same.ivSequence.ivCommitSeq;
    ivSequence.ivIntentSeq = same.ivSequence.ivIntentSeq;
    ivSequence.ivCommitSeqColumnName = same.ivSequence.ivCommitSeqColumnName;
    ivSequence.ivIntentSeqColumnName = same.ivSequence.ivIntentSeqColumnName;
    return *this;
}

TvxLogTableRowCaptureNonXDQ::TvxLogTableRowCaptureNonXDQ(const TvxKeyDescription* keyDescription,
                                                         TvxCLIConnection& connection, TvxError& error)
    : TvxLogTableRowCapture(keyDescription, connection, error), ivSequence(error) {}

TvxLogTableRowCaptureNonXDQ::~TvxLogTableRowCaptureNonXDQ() = default;

TvxLogTableRowCaptureNonXDQ& TvxLogTableRowCaptureNonXDQ::operator=(const TvxLogTableRow& other) {
    if (this == &other) return *this;
    TvxLogTableRowCapture::operator=(other);
    if (typeid(other) != typeid(*this)) return *this;
    const auto& same = static_cast<const TvxLogTableRowCaptureNonXDQ&>(other);
    ivSequence.ivValue = same.ivSequence.ivValue;
    ivSequence.ivColumnName = same.ivSequence.ivColumnName;
    return *this;
}
