/* The command transport of libTVXADMCI.so (C++ only): the data items that
 * carry a request and its reply, and the administration stored procedure
 * XDQEXT.TVXSRVSP (specific name ADMINISTRATION) with its client end.
 *
 * A message is a pair of buffers. The binary buffer holds items, each
 *
 *   offset 0  2 bytes  total length, these 5 header bytes included
 *   offset 2  2 bytes  code point
 *   offset 4  1 byte   kind: 0xE2 start, 0xC5 end, 0xC1 atomic, 0xD9 reference
 *   offset 5           payload: none (start, end), n >= 1 data bytes
 *                      (atomic; a ulong is 4), or the first-string index and
 *                      the number of strings (reference, total length 13)
 *
 * with every number big-endian. The character buffer holds the strings of
 * the reference items in item order, each closed by a NUL; strings are
 * numbered from 0 over the whole buffer, and a reference's first-string
 * index is the number of strings before its own, so a reader consumes them
 * strictly in item order and trusts no index that breaks the sequence.
 *
 * The item classes answer a status code instead of a result: 1 while every
 * operation succeeded, 0 from the first failure on, and sticky (a later
 * operation does nothing and answers 0). They touch no error object except
 * when a buffer cannot be allocated. Only the stored-procedure classes reach
 * the cursors and the reference writer. */
#ifndef TVXTRANS_H
#define TVXTRANS_H

#include <cstdint>
#include <string>

#include "tvxadmci_export.h"
#include "tvxerror.h"

class TvxCLIConnection;
class TvxStoredProcedure;

/* Code points of requests and replies. */
enum TvxCodePoint : uint16_t {
    TVX_CP_REPLY_BINARY_SIZE = 16170,    /* ulong: the client's binary reply buffer */
    TVX_CP_REPLY_CHARACTER_SIZE = 16180, /* ulong: the client's character reply buffer */
    TVX_CP_ENVIRONMENT_HANDLE = 17710,   /* ulong: the caller's environment handle, low 32 bits */
    TVX_CP_CONNECTION_HANDLE = 17720,    /* ulong: the caller's connection handle, low 32 bits */
    TVX_CP_DATABASE_ALIAS = 17900,       /* reference, one string */
    TVX_CP_USER_NAME = 18100,            /* reference, one string */
    TVX_CP_COMMAND_TEXT = 17600,         /* reference, one string */
    TVX_CP_RESULT_CODE = 17420,          /* ulong: the command's result on the server */
    TVX_CP_ERROR_GROUP = 17400,          /* start and end around the error */
    TVX_CP_ERROR_OBJECT = 17450,         /* reference: the error's flat form */
    TVX_CP_REASON_OVERRIDE = 17430       /* ulong: non-zero replaces the current reason */
};

/* Item kinds: the EBCDIC letters S, E, A and R. */
enum TvxItemKind : uint8_t {
    TVX_ITEM_START = 0xE2,
    TVX_ITEM_END = 0xC5,
    TVX_ITEM_ATOMIC = 0xC1,
    TVX_ITEM_REFERENCE = 0xD9
};

/* Trace function numbers of the transport (the low half of a probe id). */
enum TvxTransportFunction : uint16_t {
    TVX_FN_READ_ITEMS = 0x0207,
    TVX_FN_READ_ITEMS_END = 0x0208,
    TVX_FN_WRITE_ITEMS_SIZES = 0x0209,
    TVX_FN_WRITE_ITEMS_BUFFERS = 0x020A,
    TVX_FN_WRITE_ITEMS_END = 0x020B,
    TVX_FN_PROCEDURE_END = 0x020D,
    TVX_FN_READ_CLIENT_ITEMS = 0x020E,
    TVX_FN_WRITE_CLIENT_ITEMS = 0x020F,
    TVX_FN_READ_SERVER_ITEMS = 0x0210,
    TVX_FN_WRITE_SERVER_ITEMS = 0x0211,
    TVX_FN_CHECK_PROCEDURE = 0x0212,
    TVX_FN_CREATE_PROCEDURE = 0x0213,
    TVX_FN_DROP_PROCEDURE = 0x0214,
    TVX_FN_CLIENT_PROCEDURE = 0x0215,
    TVX_FN_CLIENT_PROCEDURE_END = 0x0216,
    TVX_FN_CLIENT_EXECUTE = 0x0217
};

/* A pair of buffers and the cursors over them. Objects are deleted through
 * their own class. */
class TVXADMCI_EXPORT TvxDataItems {
public:
    TvxDataItems(const TvxDataItems&) = delete;
    TvxDataItems& operator=(const TvxDataItems&) = delete;
    virtual uint32_t getStatusCode() const = 0;

protected:
    TvxDataItems();
    ~TvxDataItems() = default;
    /* Frees the buffers this object owns and clears every field. */
    void release();

    unsigned char* ivOwnedBinary;
    char* ivOwnedCharacter;
    uint32_t ivBinarySize;
    unsigned char* ivBinaryStart;
    uint32_t ivCharacterSize;
    char* ivCharacterStart;
    unsigned char* ivBinaryCursor;
    char* ivCharacterCursor;
    uint32_t ivStringCounter;
    uint32_t ivStatusCode;

    friend class TvxStoredProcedure;
};

/* Builds a message. An item that does not fit is not written, the items
 * before it stay, and the status code drops to 0. */
class TVXADMCI_EXPORT TvxWriteItems final : public TvxDataItems {
public:
    /* Owns buffers of these sizes (not cleared); 105 when one cannot be
     * allocated (probe 3 the character buffer, 5 the binary buffer). */
    TvxWriteItems(uint32_t binarySize, uint32_t characterSize, TvxError& error);
    /* Writes into the caller's buffers; the error object is not used. */
    TvxWriteItems(uint32_t binarySize, unsigned char* binaryBuffer, uint32_t characterSize,
                  char* characterBuffer, TvxError& error);
    ~TvxWriteItems();

    uint32_t writeStartItem(uint16_t codePoint);
    uint32_t writeEndItem(uint16_t codePoint);
    uint32_t writeUlongItem(uint16_t codePoint, uint32_t value);
    /* 1 to 65530 data bytes. */
    uint32_t writeAtomicItem(uint16_t codePoint, uint16_t length, const void* data);
    /* The group 17400: start, the error's flat form as reference 17450
     * (exported in place into the character room left), end. */
    uint32_t writeErrorInformation(const TvxError& error);
    uint32_t getStatusCode() const override;

private:
    /* The bytes (a missing closing NUL is appended) as one reference item
     * with one string per NUL. */
    uint32_t writeReferenceItem(uint16_t codePoint, uint32_t length, const char* data);
    uint32_t writeHeader(uint16_t length, uint16_t codePoint, uint8_t kind);
    uint32_t failed();

    friend class TvxStoredProcedure;
};

/* Walks a received message over copies of its buffers. A read of the wrong
 * kind or length, a reference out of string order or strings that run past
 * the character buffer drop the status code to 0; the outputs are cleared
 * first in every case. */
class TVXADMCI_EXPORT TvxReadItems final : public TvxDataItems {
public:
    /* Copies of the bytes (null bytes: an empty buffer); 105 as the
     * writer's constructor. */
    TvxReadItems(uint32_t binarySize, const unsigned char* binaryData, uint32_t characterSize,
                 const char* characterData, TvxError& error);
    ~TvxReadItems();

    uint32_t readUlongItem(uint32_t& value);
    /* A pointer into the reader's copy, valid while the reader lives. */
    uint32_t readAtomicItem(uint32_t& length, const unsigned char*& data);
    /* The item's strings: the bytes passed over, NULs included, and a
     * pointer to the first one. */
    uint32_t readReferenceItem(uint32_t& length, const char*& data);
    /* The item's first string; the others are passed over. */
    uint32_t readReferenceItem(std::string& text);
    uint32_t skipDataItem();
    /* From the next start item of 17400 or of any code point to the end
     * item of 17400: the flat form imported into the error object, whose
     * content it replaces, then a non-zero 17430 as the current reason. */
    uint32_t readErrorInformation(TvxError& error);
    uint32_t getStatusCode() const override;

private:
    uint32_t checkDataItem();
    /* Moves past `count` strings; the bytes passed over. */
    uint32_t passStrings(uint32_t first, uint32_t count, uint32_t& length);
    uint32_t binaryLeft() const;
    uint16_t nextCodePoint() const;
    uint8_t nextKind() const;
    uint32_t failed();

    friend class TvxStoredProcedure;
};

/* The administration stored procedure: its names and sizes, its creation,
 * check and drop in a database, and the request and the reply as data
 * items (the client writes the request and reads the reply, the server end
 * reads the request and writes the reply). The result code changes only
 * from 0 to the first non-zero result. */
class TVXADMCI_EXPORT TvxStoredProcedure {
public:
    static const std::string cvProcedureSchema; /* "XDQEXT" */
    static const std::string cvProcedureName;   /* "TVXSRVSP" */
    static const std::string cvSpecificName;    /* "ADMINISTRATION" */
    static const std::string cvLibraryName;     /* "tvxadm" */
    static const std::string cvExternalName;    /* "TVXSRVSP" */
    static const std::string cvParameterList;   /* "(?,?,?,?)" */
    static constexpr uint32_t cvMinimumCharacterSize = 512;
    static constexpr uint32_t cvMinimumBinarySize = 1024;
    static constexpr uint32_t cvBinaryInputSize = 4096;
    static constexpr uint32_t cvCharacterInputSize = 32000;
    static constexpr uint32_t cvBinaryOutputSize = 4096;
    static constexpr uint32_t cvCharacterOutputSize = 32000;
    static constexpr uint32_t cvMaximumBinarySize = 4096;
    static constexpr uint32_t cvMaximumCharacterSize = 32000;
    /* A reply code not received. */
    static constexpr uint32_t cvNoReplyCode = 0xFFFFFFFFu;

    /* No objects, reply sizes 0, result code 0, no command text. */
    TvxStoredProcedure();
    TvxStoredProcedure(const TvxStoredProcedure&) = delete;
    TvxStoredProcedure& operator=(const TvxStoredProcedure&) = delete;
    virtual ~TvxStoredProcedure();
    /* Defined here to answer 0. */
    virtual uint32_t execute(TvxError& error) = 0;

    static const std::string& getProcedureName();
    static const std::string& getProcedureSchema();
    static const std::string& getSpecificSchema();
    static const std::string& getSpecificName();
    static const std::string& getExternalName();
    static const std::string& getLibraryName();

    /* 0 when exactly one procedure of the schema and specific name is
     * registered; non-zero without an error entry when there is none. */
    static uint32_t checkProcedure(TvxCLIConnection& connection, TvxError& error);
    /* CREATE PROCEDURE (an existing one, 42723, counts as created; any other
     * failure is 247 over the host's error and nothing is granted), then
     * GRANT EXECUTE ... TO PUBLIC. */
    static uint32_t createProcedure(TvxCLIConnection& connection, TvxError& error);
    /* DROP SPECIFIC PROCEDURE; no SQLSTATE is tolerated. */
    static uint32_t dropProcedure(TvxCLIConnection& connection, TvxError& error);

protected:
    /* Reply sizes 1024 and 32000, the text copied. */
    explicit TvxStoredProcedure(const std::string& commandText);

    virtual uint32_t getEnvironmentHandle();
    virtual uint32_t getConnectionHandle();
    virtual uint32_t setConnection(uint32_t environmentHandle, uint32_t connectionHandle, TvxError& error);
    virtual uint32_t setDatabaseIdentifier(const std::string& databaseAlias, TvxError& error);
    virtual uint32_t setUserIdentifier(const std::string& userName, TvxError& error);
    virtual uint32_t readClientItems(TvxError& error);
    virtual uint32_t writeClientItems(TvxError& error);
    virtual uint32_t readServerItems(TvxError& error);
    virtual uint32_t writeServerItems(TvxError& error);
    virtual TvxCLIConnection* getConnection();

    static std::string stringOf(uint32_t value);
    static std::string stringOf(uint64_t value);

    /* What the subclasses see of the items: the bytes a writer used, the
     * code point of a reader's next item (0 without a cursor) and the
     * binary bytes it has left. */
    static uint32_t binaryBytesUsed(const TvxWriteItems& writer);
    static uint32_t characterBytesUsed(const TvxWriteItems& writer);
    static const unsigned char* binaryBytes(const TvxWriteItems& writer);
    static const char* characterBytes(const TvxWriteItems& writer);
    static uint16_t nextCodePoint(const TvxReadItems& reader);
    static uint32_t binaryBytesLeft(const TvxReadItems& reader);
    /* The bytes a reader has passed over, from the start of its copies. */
    static uint32_t binaryBytesRead(const TvxReadItems& reader);
    static uint32_t characterBytesRead(const TvxReadItems& reader);
    static const unsigned char* binaryBytes(const TvxReadItems& reader);
    static const char* characterBytes(const TvxReadItems& reader);
    static uint32_t writeReferenceItem(TvxWriteItems& writer, uint16_t codePoint, uint32_t length,
                                       const char* data);

    /* Deletes the writer and the reader, rolls the connection back (the
     * outcome dropped) and deletes it. */
    void releaseObjects();
    /* The first non-zero result becomes the result code. */
    uint32_t keepResult(uint32_t result);

    static const char* const cvMandatoryPointerIsNull;
    static const char* const cvReadDataItemError;
    static const char* const cvWriteDataItemError;
    static const char* const cvMandatoryParameterIsZero;
    static const char* const cvConnectionNotAvailable;
    static const char* const cvExceptionCaught;
    static const char* const cvServerProgram; /* "tvxadmsv" */

    TvxCLIConnection* ivConnection;
    TvxReadItems* ivReader;
    TvxWriteItems* ivWriter;
    uint32_t ivReplyBinarySize;
    uint32_t ivReplyCharacterSize;
    uint32_t ivResultCode;
    std::string ivCommandText;
};

/* The client end: one CALL of the procedure on the caller's connection, the
 * request in the two input parameters, the reply in the two outputs.
 * Construct, execute when the error object holds no error, end the
 * caller's transaction, destroy (the destructor rolls back the connection
 * it shares with the caller). */
class TVXADMCI_EXPORT TvxClientProcedure : public TvxStoredProcedure {
public:
    /* Writes the request; failures only in the error object. */
    TvxClientProcedure(const std::string& commandText, TvxCLIConnection& connection, TvxError& error);
    ~TvxClientProcedure() override;
    /* 0, the server's result code with the server's error current, or 1
     * for a failure on the client's side. */
    uint32_t execute(TvxError& error) override;

protected:
    uint32_t getEnvironmentHandle() override;
    uint32_t getConnectionHandle() override;

    uint32_t ivEnvironmentHandleValue;
    uint32_t ivConnectionHandleValue;
};

#endif
