/* The database access layer of libTVXUTIL.so (C++ only): connections,
 * statements and values over the host's call-level interface, and the error
 * object thrown where no error can be returned.
 *
 * Conventions: operations return 0 for success and 1 for failure and take
 * the caller's TvxError last; constructors report only through it, so the
 * caller tests it (status()) before using the object. A call into the
 * interface succeeds only when it returns 0: success with information is a
 * failure, except where an operation says otherwise.
 *
 * Ownership: a connection owns its dependent connections and its catalog
 * access object. Statements and
 * LOB locators belong to whoever made them and must be destroyed before
 * their connection, which keeps their addresses only to tell them of
 * commits and rollbacks. A value bound to a statement keeps its buffer and
 * indicator in place for as long as the statement may read or write them;
 * a value list owns its values and binds them in list order. */
#ifndef TVXCLI_H
#define TVXCLI_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "host/hostcli_api.h"
#include "tvxerror.h"
#include "tvxtypeinfo.h"

class TvxCLIAbstractStmt;
class TvxCLICallStmt;
class TvxCLISelectAbstractStmt;
class TvxCLIDataType;
class TvxCLILobLocator;
class TvxXDQCatalog;

/* An error object thrown by value. Unlike a TvxError copy, which carries
 * only the flat form, a copy carries the whole record: function ids,
 * reasons, trace texts and the host's diagnostics. */
class TVXUTIL_EXPORT TvxErrorThrowable : public TvxError {
public:
    TvxErrorThrowable() = default;
    TvxErrorThrowable(const TvxErrorThrowable& other);
    TvxErrorThrowable& operator=(const TvxErrorThrowable& other);
    ~TvxErrorThrowable() override;
};

/* One connection to a database of the host: opened here (autocommit off,
 * isolation 1) or wrapping the handles of an open one. Commit and rollback
 * run the host's end of transaction, then the dependent connections in
 * registration order, then tell the registered statements, then put every
 * registered LOB locator back to state 1. */
class TVXUTIL_EXPORT TvxCLIConnection {
public:
    /* The password goes to the connect call only. */
    TvxCLIConnection(const std::string& databaseAlias, const std::string& userIdentifier,
                     const std::string& password, TvxError& error);
    /* Wraps open handles; they stay open after this object. */
    TvxCLIConnection(void* environmentHandle, void* connectionHandle, TvxError& error);
    TvxCLIConnection(const TvxCLIConnection&) = delete;
    TvxCLIConnection& operator=(const TvxCLIConnection&) = delete;
    virtual ~TvxCLIConnection();

    virtual unsigned setTxnisolation(int isolationLevel, TvxError& error);
    /* From then on this connection owns the dependent. */
    virtual unsigned registerDependentConnection(TvxCLIConnection* dependent, TvxError& error);
    virtual unsigned commit(TvxError& error);
    virtual unsigned rollback(TvxError& error);

    void* getConnectionHandle() const { return ivConnectionHandle; }
    void* getEnvironmentHandle() const { return ivEnvironmentHandle; }
    const std::string& getDatabaseAlias() const { return ivDatabaseAlias; }
    const std::string& getUserIdentifier() const { return ivUserIdentifier; }
    const std::string& getInstanceName() const { return ivInstanceName; }
    int getCoordinatorNode() const { return ivCoordinatorNode; }
    /* The statement handle that every LOB locator of this connection asks
     * its length and substring requests on. */
    void* getLocatorStmtHandle() const { return ivLocatorStmtHandle; }
    /* The catalog access object of the server's kind (tvxcat.h), made on
     * first use and owned by the connection: a workstation server, the
     * mainframe (a DBMS name beginning with "KDX"), else 274 with the DBMS
     * name and no object. Defined with the catalog object. */
    unsigned getXDQCatalog(TvxXDQCatalog*& catalog, TvxError& error);

protected:
    unsigned addStatement(TvxCLIAbstractStmt* statement, TvxError& error);
    unsigned removeStatement(TvxCLIAbstractStmt* statement, TvxError& error);
    unsigned addLobLocator(TvxCLILobLocator* locator, TvxError& error);
    unsigned removeLobLocator(TvxCLILobLocator* locator, TvxError& error);
    unsigned closeConnection(TvxError& error);
    unsigned retrieveInfo(TvxError& error);
    /* "values current dbpartitionnum" into ivCoordinatorNode. */
    unsigned determineCoordinatorNode(TvxError& error);

    void* ivConnectionHandle;
    void* ivEnvironmentHandle;
    bool ivOwnsHandles;
    std::string ivDatabaseAlias;
    std::string ivUserIdentifier;
    std::string ivInstanceName;
    std::string ivDBMSName;
    int ivCoordinatorNode;
    std::vector<TvxCLIAbstractStmt*> ivStatements;
    std::vector<TvxCLIConnection*> ivDependentConnections;
    std::vector<TvxCLILobLocator*> ivLobLocators;
    void* ivLocatorStmtHandle;
    TvxXDQCatalog* ivCatalog;

    friend class TvxCLIAbstractStmt;
    friend class TvxCLILobLocator;

private:
    /* Deletes the catalog object; defined with it. */
    void deleteXDQCatalog();
    unsigned allocateLocatorStmtHandle(uint64_t probe, TvxError& error);
    void freeLocatorStmtHandle(uint64_t probe, TvxError& error);
    void endTransaction(int16_t completion, TvxError& error, unsigned& result);
};

/* One SQL text prepared once and executed as often as needed.
 * States: 0 nothing usable, 1 handle allocated and attributes set, 2
 * prepared, 3 executed. Parameter numbers run from 1 in binding order,
 * input and output alike, and are never reset: bind before the first
 * execution. */
class TVXUTIL_EXPORT TvxCLIAbstractStmt {
public:
    TvxCLIAbstractStmt(TvxCLIConnection& connection, const std::string& sqlText, TvxError& error);
    TvxCLIAbstractStmt(const TvxCLIAbstractStmt&) = delete;
    TvxCLIAbstractStmt& operator=(const TvxCLIAbstractStmt&) = delete;
    virtual ~TvxCLIAbstractStmt();

    /* Closes the cursor of an earlier execution first. No data (100) and
     * native error 437 count as success. */
    virtual unsigned execute(TvxError& error);
    virtual TvxCLIConnection& getConnection();

protected:
    /* Called by the connection after a successful commit or rollback. */
    virtual void notifyCommit();
    virtual void notifyRollback();
    virtual void* getConnectionHandle();
    virtual unsigned bindInputParm(int16_t cType, int16_t sqlType, uint32_t columnSize, int16_t decimalDigits,
                                   void* buffer, int32_t bufferLength, const int32_t* indicator,
                                   TvxError& error);

    /* The next parameter number, bound as input (1) or output (4). */
    unsigned bindParameter(int16_t ioType, uint64_t probe, int16_t cType, int16_t sqlType,
                           uint32_t columnSize, int16_t decimalDigits, void* buffer, int32_t bufferLength,
                           int32_t* indicator, TvxError& error);
    /* Product error 103 unless the state is one of `allowed` (bit n for
     * state n); the state goes to the trace. */
    bool inState(unsigned allowed, uint64_t probe, uint64_t point, TvxError& error) const;

    TvxCLIConnection& ivConnection;
    void* ivConnectionHandle;
    void* ivStmtHandle;
    bool ivKeepStatement;
    int ivState;
    int ivParameterNumber;
    std::string ivSQLText;
    bool ivCursorHold;

    friend class TvxCLIConnection;
    friend class TvxCLIDataType;
};

/* DDL, INSERT, UPDATE, DELETE. */
class TVXUTIL_EXPORT TvxCLIOtherStmt : public TvxCLIAbstractStmt {
public:
    TvxCLIOtherStmt(TvxCLIConnection& connection, const std::string& sqlText, TvxError& error);
    /* Rows the last execution touched; only after an execution. */
    virtual unsigned getRowCount(int& count, TvxError& error);
};

/* CALL of a stored procedure, with output parameters. */
class TVXUTIL_EXPORT TvxCLICallStmt : public TvxCLIAbstractStmt {
public:
    TvxCLICallStmt(TvxCLIConnection& connection, const std::string& callText, TvxError& error);

protected:
    virtual unsigned bindOutputParm(int16_t cType, int16_t sqlType, uint32_t columnSize,
                                    int16_t decimalDigits, void* buffer, int32_t bufferLength,
                                    int32_t* indicator, TvxError& error);

    friend class TvxCLIDataType;
};

/* An XML column of a row-fetch select, read after each fetch. */
struct XMLTypeFetchInfo {
    int32_t columnNumber;
    TvxCLIDataType* dataType; /* not owned */
};

/* What every query has: result columns and their types, the cursor's name,
 * cursor hold and the statement's isolation. Output columns are bound in
 * state 2, before the first execution. */
class TVXUTIL_EXPORT TvxCLISelectAbstractStmt : public TvxCLIAbstractStmt {
public:
    TvxCLISelectAbstractStmt(TvxCLIConnection& connection, const std::string& sqlText, TvxError& error);
    ~TvxCLISelectAbstractStmt() override;

    virtual unsigned fetch(bool* endOfData, TvxError& error) = 0;
    virtual unsigned fetchXML(TvxError& error) = 0;
    virtual bool isDeferredBinding() = 0;
    /* At most 30 characters. */
    virtual unsigned getCursorName(std::string& name, TvxError& error);
    virtual unsigned setCursorHoldOn(TvxError& error);
    virtual unsigned setTxnisolation(int isolationLevel, TvxError& error);
    virtual unsigned getNumberOfColumns(int* count, TvxError& error);
    /* Describes result column `column` (from 1) into `info`. */
    virtual unsigned getTypeInfo(int column, TvxSQLTypeInfo& info, TvxError& error);
    /* Cursor hold on, and the destructor leaves the handle (and with it the
     * held cursor) allocated. */
    virtual unsigned keepStatementAfterDtor(TvxError& error);

protected:
    virtual unsigned bindOutputColumn(TvxCLIDataType* value, int16_t sqlType, int16_t cType, void* buffer,
                                      int32_t bufferLength, int32_t* indicator, TvxError& error) = 0;

    int ivColumnNumber;
    std::vector<XMLTypeFetchInfo> ivXMLFetchInfos;
    bool ivDeferredBinding;

    friend class TvxCLIDataType;
};

/* One row per fetch, straight into the bound values. XML columns are not
 * bound: fetchXML reads them whole after a fetch that found a row. */
class TVXUTIL_EXPORT TvxCLISelectRowFetch : public TvxCLISelectAbstractStmt {
public:
    TvxCLISelectRowFetch(TvxCLIConnection& connection, const std::string& sqlText, TvxError& error);

    unsigned fetch(bool* endOfData, TvxError& error) override;
    unsigned fetchXML(TvxError& error) override;
    bool isDeferredBinding() override;

protected:
    unsigned bindOutputColumn(TvxCLIDataType* value, int16_t sqlType, int16_t cType, void* buffer,
                              int32_t bufferLength, int32_t* indicator, TvxError& error) override;
};

/* A block of rows per call of the interface into column-wise buffers of its
 * own, handed out one row per fetch by copying each column into its value.
 * An execution and a rollback drop the rows still buffered; a commit keeps
 * them (a held cursor reads on). */
class TVXUTIL_EXPORT TvxCLISelectBlockFetch : public TvxCLISelectAbstractStmt {
public:
    /* One bound column's buffers: rowsToFetch elements of valueLength bytes
     * and as many indicators. */
    struct TvxBlockFetchData {
        TvxCLIDataType* dataType; /* not owned */
        unsigned char* values;
        int32_t* lengthIndicators;
        int32_t valueLength;
    };

    TvxCLISelectBlockFetch(TvxCLIConnection& connection, const std::string& sqlText, TvxError& error,
                           uint16_t rowsToFetch);
    ~TvxCLISelectBlockFetch() override;

    unsigned execute(TvxError& error) override;
    unsigned fetch(bool* endOfData, TvxError& error) override;
    /* Nothing is deferred here: always 1. */
    unsigned fetchXML(TvxError& error) override;
    bool isDeferredBinding() override;

protected:
    void notifyRollback() override;
    unsigned bindOutputColumn(TvxCLIDataType* value, int16_t sqlType, int16_t cType, void* buffer,
                              int32_t bufferLength, int32_t* indicator, TvxError& error) override;
    virtual unsigned allocBuffers(TvxCLIDataType* value, int32_t valueLength, TvxBlockFetchData*& data,
                                  TvxError& error);

    int ivIndexPointer; /* the row to hand out next; -1 when none is left */
    uint32_t ivRowsFetched;
    std::vector<TvxBlockFetchData*> ivBlockFetchData;
    int ivRowsToFetch;

private:
    void dropBufferedRows();
};

/* One value of one SQL type in the interface's layout: a buffer of its own
 * and a 32-bit length/null indicator (-1 NULL, else the data's length in
 * bytes without the terminator). Byte strings end in one zero byte,
 * double-byte strings in one zero character; fixed-size types have none.
 * Every constructor leaves the value NULL with a cleared buffer; a failed
 * allocation is product error 105 and leaves an unusable value. Copies and
 * assignments that cannot allocate throw a TvxErrorThrowable. */
class TVXUTIL_EXPORT TvxCLIDataType {
public:
    TvxCLIDataType(int32_t bufferLength, int32_t terminatorLength, int16_t cType, int16_t sqlType,
                   uint32_t columnSize, int16_t decimalDigits, TvxError& error);
    TvxCLIDataType(const TvxCLIDataType& other);
    /* A new buffer only when the buffer lengths differ. */
    TvxCLIDataType& operator=(const TvxCLIDataType& other);
    virtual ~TvxCLIDataType();

    virtual bool isNull() const { return ivIndicator == -1; }
    virtual void setToNull();
    virtual bool isLocator() const { return false; }
    virtual bool isXML() const { return false; }
    /* The buffer and the indicator; false for NULL. */
    virtual bool getRawValue(void** data, int* length) const;
    /* `length` bytes and the terminator; null data makes the value NULL.
     * Product error 103 when they do not fit (the value is unchanged). */
    virtual unsigned setRawValue(const void* data, int32_t length, TvxError& error);
    /* The next output column, input parameter or output parameter. */
    virtual unsigned bindOutputColumn(TvxCLISelectAbstractStmt* statement, TvxError& error);
    virtual unsigned bindInputParm(TvxCLIAbstractStmt* statement, TvxError& error) const;
    virtual unsigned bindOutputParm(TvxCLICallStmt* statement, TvxError& error);
    /* 0 for NULL, else the indicator. */
    virtual int getLength() const { return ivIndicator == -1 ? 0 : ivIndicator; }

    /* The value for a described column (SQL type code, octet length, column
     * size, digits): CLOB, BLOB and DBCLOB as LOB locators on the connection
     * when `locators` is set, else as values holding the data; XML always
     * holds its data. Null, with 251 and the code as insert, for a type
     * outside the table, or with 105. The caller owns the value and tests
     * the error object, in which its constructor reports. */
    static TvxCLIDataType* newCLIDataType(const TvxCLITypeInfo& type, TvxCLIConnection& connection,
                                          bool locators, TvxError& error);

protected:
    virtual void setNullIndicatorAndLength(int indicator) { ivIndicator = indicator; }
    /* Clears the terminator (the whole buffer of a fixed-size type) of an
     * empty or NULL value; true when it cleared something. */
    virtual bool resetData();

    int32_t ivBufferLength;
    int32_t ivTerminatorLength; /* also the width of one character */
    int16_t ivCType;
    int16_t ivSQLType;
    uint32_t ivColumnSize;
    int16_t ivDecimalDigits;
    unsigned char* ivBuffer;
    int32_t ivIndicator;

    friend class TvxCLISelectRowFetch;
    friend class TvxCLILobLocator;

private:
    bool allocateBuffer();
    void copyDataFrom(const TvxCLIDataType& other);
};

/* Byte strings: n bytes and a zero byte. */
class TVXUTIL_EXPORT TvxCLIUchar : public TvxCLIDataType {
public:
    TvxCLIUchar(uint32_t length, int16_t cType, int16_t sqlType, TvxError& error);
    virtual const unsigned char* getValue() const;
    virtual unsigned setValue(const void* data, int length, TvxError& error);
};

class TVXUTIL_EXPORT TvxCLIChar : public TvxCLIUchar {
public:
    TvxCLIChar(int32_t length, TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIVarchar : public TvxCLIUchar {
public:
    TvxCLIVarchar(int32_t maximumLength, TvxError& error);
};
/* 32700 bytes. */
class TVXUTIL_EXPORT TvxCLILvarchar : public TvxCLIUchar {
public:
    explicit TvxCLILvarchar(TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIBinary : public TvxCLIUchar {
public:
    TvxCLIBinary(int32_t length, TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIVarbinary : public TvxCLIUchar {
public:
    TvxCLIVarbinary(int32_t maximumLength, TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIClob : public TvxCLIUchar {
public:
    TvxCLIClob(int32_t maximumLength, TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIBlob : public TvxCLIUchar {
public:
    TvxCLIBlob(int32_t maximumLength, TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIXML : public TvxCLIUchar {
public:
    TvxCLIXML(int32_t maximumLength, TvxError& error);
    bool isXML() const override { return true; }
};

/* Double-byte strings: n UCS-2 characters and a zero character. */
class TVXUTIL_EXPORT TvxCLIWchar : public TvxCLIDataType {
public:
    TvxCLIWchar(uint32_t length, int16_t sqlType, TvxError& error);
    virtual const char16_t* getValue() const;
    /* `count` characters. */
    virtual unsigned setValue(const char16_t* data, int count, TvxError& error);
};

class TVXUTIL_EXPORT TvxCLIGraphic : public TvxCLIWchar {
public:
    TvxCLIGraphic(int32_t length, TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIVargraphic : public TvxCLIWchar {
public:
    TvxCLIVargraphic(int32_t maximumLength, TvxError& error);
};
/* 16350 characters. */
class TVXUTIL_EXPORT TvxCLILvargraphic : public TvxCLIWchar {
public:
    explicit TvxCLILvargraphic(TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIDbclob : public TvxCLIWchar {
public:
    TvxCLIDbclob(int32_t maximumLength, TvxError& error);
};

class TVXUTIL_EXPORT TvxCLISmallInteger : public TvxCLIDataType {
public:
    explicit TvxCLISmallInteger(TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIInteger : public TvxCLIDataType {
public:
    explicit TvxCLIInteger(TvxError& error);
    virtual int32_t getValue() const;
    virtual unsigned setValue(int32_t value, TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIBigInteger : public TvxCLIDataType {
public:
    explicit TvxCLIBigInteger(TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIReal : public TvxCLIDataType {
public:
    explicit TvxCLIReal(TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIFloat : public TvxCLIDataType {
public:
    explicit TvxCLIFloat(TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIDouble : public TvxCLIDataType {
public:
    explicit TvxCLIDouble(TvxError& error);
};
/* As text: room for the precision, sign, decimal point and terminator. */
class TVXUTIL_EXPORT TvxCLIDecimal : public TvxCLIDataType {
public:
    TvxCLIDecimal(uint32_t precision, int16_t scale, TvxError& error);
};
class TVXUTIL_EXPORT TvxCLIDate : public TvxCLIDataType {
public:
    explicit TvxCLIDate(TvxError& error);
};
class TVXUTIL_EXPORT TvxCLITime : public TvxCLIDataType {
public:
    explicit TvxCLITime(TvxError& error);
};
class TVXUTIL_EXPORT TvxCLITimeStamp : public TvxCLIDataType {
public:
    explicit TvxCLITimeStamp(TvxError& error);
    virtual host::cli::TIMESTAMP_STRUCT getValue() const;
    virtual unsigned setValue(const host::cli::TIMESTAMP_STRUCT* value, TvxError& error);
};

/* A LOB that a select returns as a 32-bit locator (the value's buffer): its
 * data is read on request, whole or in parts, into the LOB value, which the
 * locator owns and replaces by a larger one only when a LOB does not fit.
 *
 * States: 1 not yet examined, 2 length known, 3 reading in parts, 4 read
 * completely. A fetch does not change the state; the connection's commit
 * and rollback put it back to 1, and so does the holder that frees the
 * locator on the server: it sets ivState to 1 and executes
 * ivFreeLocatorStmt ("FREE LOCATOR ?" bound to this value's buffer, so it
 * frees whatever locator the buffer holds). No other code touches the two.
 *
 * ivLobLength counts bytes for every kind of LOB; positions and part
 * lengths count characters of the LOB's type. Both reads refuse a LOB value
 * without a buffer (or a missing one) with 105, before any request. */
class TVXUTIL_EXPORT TvxCLILobLocator : public TvxCLIDataType {
public:
    ~TvxCLILobLocator() override;

    bool isLocator() const override { return true; }
    /* State 1 to 2; a LOB of more than INT32_MAX bytes (a DBCLOB's
     * characters doubled) is 105 and stays in state 1. */
    virtual unsigned determineLobLength(TvxError& error);
    /* The whole LOB into the LOB value; state 2 to 4. */
    virtual unsigned getData(TvxError& error);
    /* The next `partLength` characters into the LOB value (which they must
     * fit), from position 1 on; past the end, *endOfData and state 4 with no
     * request. */
    virtual unsigned getNextDataPart(bool* endOfData, int partLength, TvxError& error);
    /* The LOB value's buffer and indicator; null and -1 without one. */
    virtual void getLobRawValue(void** data, int* length) const;
    /* Valid until the next getData or createNewLob. */
    virtual TvxCLIDataType* getLobValue() const { return ivLobValue; }
    /* The LOB's length in bytes, from state 2 on. */
    int32_t getLobLength() const { return ivLobLength; }

protected:
    /* Builds the 4-byte locator value, prepares and binds the FREE LOCATOR
     * statement and registers with the connection; the subclass then makes
     * the LOB value. */
    TvxCLILobLocator(TvxCLIConnection& connection, int16_t locatorCType, int16_t dataCType,
                     int16_t locatorSQLType, TvxError& error);
    /* Replaces the LOB value by one of `size` bytes (characters of a
     * DBCLOB). 1 with 105 when the object cannot be made; 0, with 105 from
     * the value, when only its buffer cannot. */
    virtual unsigned createNewLob(int32_t size, TvxError& error) = 0;

    TvxCLIDataType* ivLobValue;
    int32_t ivLobLength;
    int32_t ivPosition;
    TvxCLIConnection* ivConnection;
    int16_t ivLocatorCType;
    int16_t ivDataCType;

public:
    int32_t ivState;
    TvxCLIOtherStmt ivFreeLocatorStmt;

private:
    /* A LOB value with a buffer to read into; 105 otherwise. */
    bool hasLobBuffer(uint64_t probe, uint64_t point, TvxError& error) const;
    int32_t locator() const;
};

/* Locator C and SQL type 41, data read as characters into a TvxCLIClob. */
class TVXUTIL_EXPORT TvxCLIClobLocator : public TvxCLILobLocator {
public:
    TvxCLIClobLocator(TvxCLIConnection& connection, TvxError& error);
    ~TvxCLIClobLocator() override;

protected:
    unsigned createNewLob(int32_t size, TvxError& error) override;
};

/* Locator C and SQL type 31, data read as binary into a TvxCLIBlob. */
class TVXUTIL_EXPORT TvxCLIBlobLocator : public TvxCLILobLocator {
public:
    TvxCLIBlobLocator(TvxCLIConnection& connection, TvxError& error);
    ~TvxCLIBlobLocator() override;

protected:
    unsigned createNewLob(int32_t size, TvxError& error) override;
};

/* Locator C and SQL type -351, data read as double-byte characters into a
 * TvxCLIDbclob. */
class TVXUTIL_EXPORT TvxCLIDbclobLocator : public TvxCLILobLocator {
public:
    TvxCLIDbclobLocator(TvxCLIConnection& connection, TvxError& error);
    ~TvxCLIDbclobLocator() override;

protected:
    unsigned createNewLob(int32_t size, TvxError& error) override;
};

/* Values that belong together (a select list, the columns of a key), owned
 * and bound in list order: the n-th value becomes column or parameter n.
 * The binding operations answer 0, or the first failing value's answer. */
class TVXUTIL_EXPORT TvxCLIDataTypeList {
public:
    TvxCLIDataTypeList();
    TvxCLIDataTypeList(const TvxCLIDataTypeList&) = delete;
    virtual ~TvxCLIDataTypeList();

    /* The list owns the value from then on; on failure it stays the
     * caller's. */
    unsigned add(TvxCLIDataType* value, TvxError& error);
    virtual unsigned bindOutputColumns(TvxCLISelectAbstractStmt& statement, TvxError& error);
    virtual unsigned bindInputParms(TvxCLIAbstractStmt& statement, TvxError& error) const;
    /* Every value but the last twice in a row, the last once (a, a, b, b, c):
     * the markers of a lower-than-or-equal key condition. */
    unsigned bindInputParmsLowerEqual(TvxCLIAbstractStmt& statement, TvxError& error) const;
    /* Value by value, into buffers that must not move. A null entry, a
     * moved buffer (103) or lists of different lengths (105) throw a
     * TvxErrorThrowable holding that error and then 103; the pairs before
     * keep their new contents. */
    TvxCLIDataTypeList& operator=(const TvxCLIDataTypeList& other);

    /* The values in list order, for the classes that read them. */
    const std::list<TvxCLIDataType*>& getDataTypes() const { return ivDataTypes; }

protected:
    std::list<TvxCLIDataType*> ivDataTypes;
};

#endif
