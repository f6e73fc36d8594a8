/* The server end of the administration stored procedure in libTVXADMCI.so
 * (C++ only): TvxServerProcedure, which the stored-procedure library
 * libtvxadm.so builds for each CALL of XDQEXT.TVXSRVSP inside the database
 * server.
 *
 * One call: construct over the two input parameters, execute, returnItems
 * into the two outputs, destroy. The constructor reads the request,
 * connects to the calling database, checks that the instance owner holds
 * DBADM and DATAACCESS there and copies the request into a procedure memory
 * block (owner and group only) of max(request, reply size) bytes per part;
 * execute starts the administration server program "tvxadmsv" from the
 * installation's bin folder with "-i" instance "-d" database "-c" CCSID "-n"
 * partition "-m" key, waits for its end and reads its reply from the block;
 * the destructor removes the block.
 *
 * The user identifier (18100) that reaches the server program is never the
 * one the client wrote: the form with the caller's alias and authorization
 * id (from the host's database information) writes those into the block,
 * the other forms an empty one, which no server authority check passes.
 *
 * A failure anywhere leaves an error reply of the object's own (result code
 * and error object), which the virtual returnItems hands out like the
 * program's reply; the static returnItems answers without an object. */
#ifndef TVXSRVSP_H
#define TVXSRVSP_H

#include <cstdint>
#include <string>
#include <vector>

#include "tvxtrans.h"

class TvxProcedureMemory;

/* Trace function numbers of the server procedure. */
enum TvxServerProcedureFunction : uint16_t {
    TVX_FN_SERVER_PROCEDURE = 0x0218,
    TVX_FN_SERVER_PROCEDURE_END = 0x0219,
    TVX_FN_SERVER_PROCEDURE_EXECUTE = 0x021A,
    TVX_FN_SERVER_PROCEDURE_READ_ITEMS = 0x021B,
    TVX_FN_SERVER_PROCEDURE_READ_SERVER_ITEMS = 0x021C,
    TVX_FN_SERVER_PROCEDURE_RETURN_ITEMS = 0x021D,
    TVX_FN_SERVER_PROCEDURE_SET_CONNECTION = 0x021E,
    TVX_FN_SERVER_PROCEDURE_START_PROCESS = 0x0224
};

class TVXADMCI_EXPORT TvxServerProcedure : public TvxStoredProcedure {
public:
    /* The request as the client wrote it; the CCSID is looked up. */
    TvxServerProcedure(uint32_t binaryLength, const unsigned char* binaryInput, uint32_t characterLength,
                       const unsigned char* characterInput, TvxError& error);
    /* A database CCSID of 0 is looked up. */
    TvxServerProcedure(uint32_t binaryLength, const unsigned char* binaryInput, uint32_t characterLength,
                       const unsigned char* characterInput, uint32_t databaseCcsid, TvxError& error);
    /* The caller as the host names it: the connection goes to that alias
     * (under the server's identity) and the request travels on with that
     * alias and authorization id. */
    TvxServerProcedure(uint32_t binaryLength, const unsigned char* binaryInput, uint32_t characterLength,
                       const unsigned char* characterInput, uint32_t databaseCcsid,
                       const std::string& callerAlias, const std::string& callerAuthorizationId,
                       TvxError& error);
    /* Deletes the connection (neither commit nor rollback) and removes the
     * block. */
    ~TvxServerProcedure() override;

    /* The program's result, or the first failure; an object whose
     * construction wrote an error reply answers that reply's result and
     * does nothing more. */
    uint32_t execute(TvxError& error) override;
    /* Copies the reply (the object's own error reply, else the program's)
     * into buffers of the output parameters' sizes; a reply larger than
     * those is refused (103/3) and the static reply of result 1 written
     * instead. 1 with empty outputs when there is no reply at all. */
    virtual uint32_t returnItems(uint32_t& binaryLength, unsigned char* binaryOutput,
                                 uint32_t& characterLength, unsigned char* characterOutput, TvxError& error);
    /* A reply of the result code and the reported error, in at most the
     * given sizes (binary up to 1024 bytes, characters up to 512 or the
     * error's exported size); nothing when a size is 0. */
    static uint32_t returnItems(uint32_t resultCode, const TvxError& reportedError, uint32_t binarySize,
                                uint32_t characterSize, uint32_t& binaryLength, unsigned char* binaryOutput,
                                uint32_t& characterLength, unsigned char* characterOutput, TvxError& error);

    /* The name of the administration server program. */
    static const std::string& getServerProgram();

protected:
    uint32_t setConnection(uint32_t environmentHandle, uint32_t connectionHandle, TvxError& error) override;
    uint32_t readServerItems(TvxError& error) override;
    virtual uint32_t readItems(TvxError& error);
    /* An absolute path that exists, or a plain name found in the
     * installation's bin folder (never through PATH or the current
     * directory); waits for the program's end. The exit code is 128 + the
     * signal for a killed program. */
    uint32_t startProcess(const std::string& program, const std::vector<std::string>& arguments,
                          uint32_t& exitCode, TvxError& error);

    std::string ivInstanceName;
    std::string ivDatabaseName;
    uint32_t ivDatabaseCcsid = 0;
    uint32_t ivPartitionNumber = 0;
    std::string ivMemoryKey;
    TvxProcedureMemory* ivProcedureMemory = nullptr;

private:
    void construct(uint32_t binaryLength, const unsigned char* binaryInput, uint32_t characterLength,
                   const unsigned char* characterInput, uint64_t nullProbe, TvxError& error);
    /* The request as it goes to the program. */
    uint32_t placeRequest(TvxError& error);
    uint32_t writeErrorReply(TvxError& error);

    bool ivVerifiedCaller = false;
    std::string ivCallerAlias;
    std::string ivCallerAuthorizationId;
    uint32_t ivEnvironmentHandleValue = 0;
    uint32_t ivConnectionHandleValue = 0;
    /* The construction ended in an error reply of its own. */
    bool ivConstructionReplied = false;
};

#endif
