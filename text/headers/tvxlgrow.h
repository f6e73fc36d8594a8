/* One fetched row of a change log (C++ only): the key values with the
 * packed key, the operation and the sequence, and the parts of the fetch
 * statement that depend on the kind of log.
 *
 *   select list  "OP" ,<sequence columns>,SYSTARQ.PACK_TEXT_KEY(<keys>),"K1" ,"K2"
 *   order by      ORDER BY "K1" ,"K2" , <sequence columns each DESC>,"OP"ASC|DESC
 *
 * The select list and bindOutput match one for one. Within a key the
 * newest row comes first, and among rows of one sequence the insert before
 * the delete (ascending for the trigger-fed encoding, descending for the
 * capture one). A trigger-fed row names the key columns by their log-table
 * names (PK01, ...), a capture row by their names in the indexed table.
 * Both text operations append to the caller's string; on failure what they
 * appended must not be run.
 *
 * Assignment copies the key values and, between rows of one class, the
 * identifiers; a non-capture row assigned to a capture row throws
 * std::bad_cast. */
#ifndef TVXLGROW_H
#define TVXLGROW_H

#include <string>

#include "tvxkeys.h"
#include "tvxlgid.h"

class TVXUTIL_EXPORT TvxLogTableRow {
public:
    TvxLogTableRow(const TvxLogTableRow&) = delete;
    virtual ~TvxLogTableRow();
    virtual TvxLogTableRow& operator=(const TvxLogTableRow& other);
    virtual const TvxLogOperationId* getOperation() const = 0;
    virtual TvxLogOperationId* getOperation() = 0;
    virtual TvxLogSequenceId* getSequence() = 0;

    /* Operation, sequence, packed key, key values; the first failure ends
     * the binding. */
    unsigned bindOutput(TvxCLISelectAbstractStmt& statement, TvxError& error);
    unsigned getColumnList(std::string& list, TvxError& error);
    unsigned getOrderByClause(std::string& clause, TvxError& error);

    /* Read directly by the log readers and the update driver. */
    TvxKeyColumns ivKeyColumns;

protected:
    TvxLogTableRow(const TvxKeyDescription* keyDescription, TvxCLIConnection& connection, TvxError& error);

    bool ivUseLogKeyNames;
    /* The description the key values were made from, as assignment carries
     * it along. */
    const TvxKeyDescription* ivKeyDescription;
};

class TVXUTIL_EXPORT TvxLogTableRowClassic : public TvxLogTableRow {
public:
    TvxLogTableRowClassic(const TvxKeyDescription* keyDescription, TvxCLIConnection& connection,
                          TvxError& error);
    ~TvxLogTableRowClassic() override;
    TvxLogTableRowClassic& operator=(const TvxLogTableRow& other) override;
    TvxLogTableRowClassic& operator=(const TvxLogTableRowClassic& other) {
        return operator=(static_cast<const TvxLogTableRow&>(other));
    }
    const TvxLogOperationId* getOperation() const override { return &ivOperation; }
    TvxLogOperationId* getOperation() override { return &ivOperation; }
    TvxLogSequenceId* getSequence() override { return &ivSequence; }

protected:
    TvxLogOperationIdClassic ivOperation;
    TvxLogSequenceIdClassic ivSequence;
};

class TVXUTIL_EXPORT TvxLogTableRowCapture : public TvxLogTableRow {
public:
    TvxLogTableRowCapture(const TvxKeyDescription* keyDescription, TvxCLIConnection& connection,
                          TvxError& error);
    ~TvxLogTableRowCapture() override;
    TvxLogTableRowCapture& operator=(const TvxLogTableRow& other) override;
    const TvxLogOperationId* getOperation() const override { return &ivOperation; }
    TvxLogOperationId* getOperation() override { return &ivOperation; }

protected:
    TvxLogOperationIdCapture ivOperation;
};

class TVXUTIL_EXPORT TvxLogTableRowCaptureXDQ : public TvxLogTableRowCapture {
public:
    TvxLogTableRowCaptureXDQ(const TvxKeyDescription* keyDescription, TvxCLIConnection& connection,
                             TvxError& error);
    ~TvxLogTableRowCaptureXDQ() override;
    TvxLogTableRowCaptureXDQ& operator=(const TvxLogTableRow& other) override;
    TvxLogTableRowCaptureXDQ& operator=(const TvxLogTableRowCaptureXDQ& other) {
        return operator=(static_cast<const TvxLogTableRow&>(other));
    }
    TvxLogSequenceId* getSequence() override { return &ivSequence; }

protected:
    TvxLogSequenceIdCaptureXDQ ivSequence;
};

class TVXUTIL_EXPORT TvxLogTableRowCaptureNonXDQ : public TvxLogTableRowCapture {
public:
    TvxLogTableRowCaptureNonXDQ(const TvxKeyDescription* keyDescription, TvxCLIConnection& connection,
                                TvxError& error);
    ~TvxLogTableRowCaptureNonXDQ() override;
    TvxLogTableRowCaptureNonXDQ& operator=(const TvxLogTableRow& other) override;
    TvxLogTableRowCaptureNonXDQ& operator=(const TvxLogTableRowCaptureNonXDQ& other) {
        return operator=(static_cast<const TvxLogTableRow&>(other));
    }
    TvxLogSequenceId* getSequence() override { return &ivSequence; }

protected:
    TvxLogSequenceIdCaptureNonXDQ ivSequence;
};

#endif
