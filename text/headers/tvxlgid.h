/* The operation and the position of a change log row (C++ only).
 *
 * Three kinds of log differ in these two columns:
 *
 *   kind                 operation column       encoding        sequence columns
 *   trigger-fed          "OPERATION" INTEGER    0, 1, 2         "TIME" TIMESTAMP
 *   host capture         "TARQSNAP_OPERATION"   'I', 'U', 'D'   "TARQSNAP_COMMITSEQ",
 *                        CHAR(1)                                "TARQSNAP_INTENTSEQ" (10 bytes each)
 *   other captures       as the host capture                    "TARQSNAP_COMMITSEQ"
 *
 * No identifier compares values in memory: the database evaluates ranges
 * and order through the fragments below, and values move only by binding
 * and by the log rows' assignment, and the capture logs read and set
 * their range bounds (rows and capture logs are friends). Fragments name
 * every column as a delimited identifier and end in one blank; an operator
 * or a suffix stands directly behind the closing quote:
 *
 *   getColumnList(s)      "C"s ,"C2"s  (each column, "," between, one blank at the end)
 *   getWhereCondition(o)  "C"o ? AND "C2"o ?  (markers bound in that order)
 *
 * An identifier must outlive every statement it is bound to. */
#ifndef TVXLGID_H
#define TVXLGID_H

#include <cstdint>
#include <string>

#include "tvxcli.h"

class TvxLogTableRow;
class TvxLogTableRowClassic;
class TvxLogTableRowCapture;
class TvxLogTableRowCaptureXDQ;
class TvxLogTableRowCaptureNonXDQ;
class TvxLogTableCaptureXDQ;
class TvxLogTableCaptureNonXDQ;

class TVXUTIL_EXPORT TvxLogOperationId {
public:
    enum TvxLogOperation : int { TvxLogInsert = 0, TvxLogUpdate = 1, TvxLogDelete = 2, TvxLogInvalid = 3 };

    TvxLogOperationId(const TvxLogOperationId&) = delete;
    TvxLogOperationId& operator=(const TvxLogOperationId&) = delete;

    /* TvxLogInvalid for a value outside the encoding, NULL included. */
    virtual TvxLogOperation getValue() const = 0;
    /* The stored value as the error messages quote it. */
    virtual std::string getValueAsString() const = 0;
    virtual unsigned bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) = 0;
    /* Whether the column sorts ascending to put an insert before a delete
     * of the same sequence. */
    virtual bool isInsertEncodingLowerThanDeleteEncoding() const = 0;

    std::string getColumnList(std::string suffix) const;

protected:
    explicit TvxLogOperationId(TvxError& error);
    virtual ~TvxLogOperationId();

    std::string ivColumnName;
};

class TVXUTIL_EXPORT TvxLogOperationIdClassic : public TvxLogOperationId {
public:
    static const char* const cvColumnNameOperation; /* "OPERATION" */
    static const char* const cvColumnTypeOperation; /* "INTEGER" */
    static constexpr int32_t cvLogInsert = 0;
    static constexpr int32_t cvLogUpdate = 1;
    static constexpr int32_t cvLogDelete = 2;
    /* The codes as SQL literals. */
    static const char* const cvLogInsertQ; /* "0" */
    static const char* const cvLogUpdateQ; /* "1" */
    static const char* const cvLogDeleteQ; /* "2" */

    explicit TvxLogOperationIdClassic(TvxError& error);
    ~TvxLogOperationIdClassic() override;

    TvxLogOperation getValue() const override;
    std::string getValueAsString() const override;
    unsigned bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) override;
    bool isInsertEncodingLowerThanDeleteEncoding() const override { return true; }

protected:
    TvxCLIInteger ivValue;

    friend class TvxLogTableRowClassic;
};

class TVXUTIL_EXPORT TvxLogOperationIdCapture : public TvxLogOperationId {
public:
    static constexpr char cvLogInsert = 'I';
    static constexpr char cvLogUpdate = 'U';
    static constexpr char cvLogDelete = 'D';

    explicit TvxLogOperationIdCapture(TvxError& error);
    ~TvxLogOperationIdCapture() override;

    TvxLogOperation getValue() const override;
    std::string getValueAsString() const override;
    unsigned bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) override;
    bool isInsertEncodingLowerThanDeleteEncoding() const override { return false; }

protected:
    TvxCLIChar ivValue;

    friend class TvxLogTableRowCapture;
};

class TVXUTIL_EXPORT TvxLogSequenceId {
public:
    TvxLogSequenceId(const TvxLogSequenceId&) = delete;
    TvxLogSequenceId& operator=(const TvxLogSequenceId&) = delete;
    virtual ~TvxLogSequenceId();

    /* The values in field order as the next output columns or input
     * parameters; the first failure ends the binding. */
    virtual unsigned bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) = 0;
    virtual unsigned bindInputParm(TvxCLIAbstractStmt& statement, TvxError& error) const = 0;
    virtual std::string getWhereCondition(std::string op) const = 0;
    virtual std::string getColumnList(std::string suffix) const = 0;

protected:
    explicit TvxLogSequenceId(TvxError& error);
};

class TVXUTIL_EXPORT TvxLogSequenceIdClassic : public TvxLogSequenceId {
public:
    static const char* const cvColumnNameTime; /* "TIME" */
    static const char* const cvColumnTypeTime; /* "TIMESTAMP" */

    explicit TvxLogSequenceIdClassic(TvxError& error);
    ~TvxLogSequenceIdClassic() override;

    unsigned bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) override;
    unsigned bindInputParm(TvxCLIAbstractStmt& statement, TvxError& error) const override;
    std::string getWhereCondition(std::string op) const override;
    std::string getColumnList(std::string suffix) const override;

protected:
    TvxCLITimeStamp ivValue;
    std::string ivColumnName;

    friend class TvxLogTableRowClassic;
};

class TVXUTIL_EXPORT TvxLogSequenceIdCaptureXDQ : public TvxLogSequenceId {
public:
    explicit TvxLogSequenceIdCaptureXDQ(TvxError& error);
    ~TvxLogSequenceIdCaptureXDQ() override;

    unsigned bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) override;
    unsigned bindInputParm(TvxCLIAbstractStmt& statement, TvxError& error) const override;
    std::string getWhereCondition(std::string op) const override;
    std::string getColumnList(std::string suffix) const override;

protected:
    TvxCLIBinary ivCommitSeq;
    TvxCLIBinary ivIntentSeq;
    std::string ivCommitSeqColumnName;
    std::string ivIntentSeqColumnName;

    friend class TvxLogTableRowCaptureXDQ;
    friend class TvxLogTableCaptureXDQ;
};

class TVXUTIL_EXPORT TvxLogSequenceIdCaptureNonXDQ : public TvxLogSequenceId {
public:
    explicit TvxLogSequenceIdCaptureNonXDQ(TvxError& error);
    ~TvxLogSequenceIdCaptureNonXDQ() override;

    unsigned bindOutputColumn(TvxCLISelectAbstractStmt& statement, TvxError& error) override;
    unsigned bindInputParm(TvxCLIAbstractStmt& statement, TvxError& error) const override;
    std::string getWhereCondition(std::string op) const override;
    std::string getColumnList(std::string suffix) const override;

protected:
    TvxCLIBinary ivValue;
    std::string ivColumnName;

    friend class TvxLogTableRowCaptureNonXDQ;
    friend class TvxLogTableCaptureNonXDQ;
};

#endif
