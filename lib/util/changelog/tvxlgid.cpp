// The operation and sequence identifiers of the three kinds of log: their
// decoding and the fragments the log readers build their statements from.
#include "tvxlgid.h"

#include "tvxcli_identifier.h"
#include "zol_utils.h"

using tvxcli::delimitedIdentifier;

const char* const TvxLogOperationIdClassic::cvColumnNameOperation = "OPERATION";
const char* const TvxLogOperationIdClassic::cvColumnTypeOperation = "INTEGER";
const char* const TvxLogOperationIdClassic::cvLogInsertQ = "0";
const char* const TvxLogOperationIdClassic::cvLogUpdateQ = "1";
const char* const TvxLogOperationIdClassic::cvLogDeleteQ = "2";
const char* const TvxLogSequenceIdClassic::cvColumnNameTime = "TIME";
const char* const TvxLogSequenceIdClassic::cvColumnTypeTime = "TIMESTAMP";

namespace {

// "C"<suffix> for one column.
std::string column(const std::string& name, const std::string& suffix) {
    return delimitedIdentifier(name) + suffix;
}

// "C"<op> ? for one column.
std::string comparison(const std::string& name, const std::string& op) {
    return delimitedIdentifier(name) + op + " ? ";
}

}  // namespace

TvxLogOperationId::TvxLogOperationId(TvxError&)
    : ivColumnName(TvxLogOperationIdClassic::cvColumnNameOperation) {}
TvxLogOperationId::~TvxLogOperationId() = default;

std::string TvxLogOperationId::getColumnList(std::string suffix) const {
    return column(ivColumnName, suffix) + " ";
}

TvxLogOperationIdClassic::TvxLogOperationIdClassic(TvxError& error)
    : TvxLogOperationId(error), ivValue(error) {}
TvxLogOperationIdClassic::~TvxLogOperationIdClassic() = default;

TvxLogOperationId::TvxLogOperation TvxLogOperationIdClassic::getValue() const {
    if (ivValue.isNull()) return TvxLogInvalid;
    switch (ivValue.getValue()) {
        case cvLogInsert:
            return TvxLogInsert;
        case cvLogUpdate:
            return TvxLogUpdate;
        case cvLogDelete:
            return TvxLogDelete;
        default:
            return TvxLogInvalid;
    }
}

std::string TvxLogOperationIdClassic::getValueAsString() const {
    if (ivValue.isNull()) return std::string();
    char text[16];
    const int length = zolLtoa(ivValue.getValue(), text);
    return std::string(text, static_cast<size_t>(length));
}

unsigned TvxLogOperationIdClassic::bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) {
    return ivValue.bindOutputColumn(&statement, error);
}

TvxLogOperationIdCapture::TvxLogOperationIdCapture(TvxError& error)
    : TvxLogOperationId(error), ivValue(1, error) {
    ivColumnName = "TARQSNAP_OPERATION";
}
TvxLogOperationIdCapture::~TvxLogOperationIdCapture() = default;

TvxLogOperationId::TvxLogOperation TvxLogOperationIdCapture::getValue() const {
    const unsigned char* value = ivValue.getValue();
    if (ivValue.isNull() || value == nullptr) return TvxLogInvalid;
    switch (static_cast<char>(value[0])) {
        case cvLogInsert:
            return TvxLogInsert;
        case cvLogUpdate:
            return TvxLogUpdate;
        case cvLogDelete:
            return TvxLogDelete;
        default:
            return TvxLogInvalid;
    }
}

std::string TvxLogOperationIdCapture::getValueAsString() const {
    const unsigned char* value = ivValue.getValue();
    if (ivValue.isNull() || value == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(value));
}

unsigned TvxLogOperationIdCapture::bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) {
    return ivValue.bindOutputColumn(&statement, error);
}

TvxLogSequenceId::TvxLogSequenceId(TvxError&) {}
TvxLogSequenceId::~TvxLogSequenceId() = default;

TvxLogSequenceIdClassic::TvxLogSequenceIdClassic(TvxError& error)
    : TvxLogSequenceId(error), ivValue(error), ivColumnName(cvColumnNameTime) {}
TvxLogSequenceIdClassic::~TvxLogSequenceIdClassic() = default;

unsigned TvxLogSequenceIdClassic::bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) {
    return ivValue.bindOutputColumn(&statement, error);
}

unsigned TvxLogSequenceIdClassic::bindInputParm(TvxCLIAbstractStmt& statement, TvxError& error) const {
    return ivValue.bindInputParm(&statement, error);
}

std::string TvxLogSequenceIdClassic::getWhereCondition(std::string op) const {
    return comparison(ivColumnName, op);
}

std::string TvxLogSequenceIdClassic::getColumnList(std::string suffix) const {
    return column(ivColumnName, suffix) + " ";
}

TvxLogSequenceIdCaptureXDQ::TvxLogSequenceIdCaptureXDQ(TvxError& error)
    : TvxLogSequenceId(error),
      ivCommitSeq(10, error),
      ivIntentSeq(10, error),
      ivCommitSeqColumnName("TARQSNAP_COMMITSEQ"),
      ivIntentSeqColumnName("TARQSNAP_INTENTSEQ") {}
TvxLogSequenceIdCaptureXDQ::~TvxLogSequenceIdCaptureXDQ() = default;

unsigned TvxLogSequenceIdCaptureXDQ::bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) {
    if (ivCommitSeq.bindOutputColumn(&statement, error) != 0) return 1;
    return ivIntentSeq.bindOutputColumn(&statement, error);
}

unsigned TvxLogSequenceIdCaptureXDQ::bindInputParm(TvxCLIAbstractStmt& statement, TvxError& error) const {
    if (ivCommitSeq.bindInputParm(&statement, error) != 0) return 1;
    return ivIntentSeq.bindInputParm(&statement, error);
}

std::string TvxLogSequenceIdCaptureXDQ::getWhereCondition(std::string op) const {
    return delimitedIdentifier(ivCommitSeqColumnName) + op + " ? AND " +
           comparison(ivIntentSeqColumnName, op);
}

std::string TvxLogSequenceIdCaptureXDQ::getColumnList(std::string suffix) const {
    return column(ivCommitSeqColumnName, suffix) + "," + column(ivIntentSeqColumnName, suffix) + " ";
}

TvxLogSequenceIdCaptureNonXDQ::TvxLogSequenceIdCaptureNonXDQ(TvxError& error)
    : TvxLogSequenceId(error), ivValue(10, error), ivColumnName("TARQSNAP_COMMITSEQ") {}
TvxLogSequenceIdCaptureNonXDQ::~TvxLogSequenceIdCaptureNonXDQ() = default;

unsigned TvxLogSequenceIdCaptureNonXDQ::bindOutputColumn(TvxCLISelectAbstractStmt& statement,
                                                         TvxError& error) {
    return ivValue.bindOutputColumn(&statement, error);
}

unsigned TvxLogSequenceIdCaptureNonXDQ::bindInputParm(TvxCLIAbstractStmt& statement, TvxError& error) const {
    return ivValue.bindInputParm(&statement, error);
}

std::string TvxLogSequenceIdCaptureNonXDQ::getWhereCondition(std::string op) const {
    return comparison(ivColumnName, op);
}

std::string TvxLogSequenceIdCaptureNonXDQ::getColumnList(std::string suffix) const {
    return column(ivColumnName, suffix) + " ";
}
