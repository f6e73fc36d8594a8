/* The administration server program's side of the command transport and
 * the start-up frame of the worker programs, in libTVXADMCI.so (C++ only).
 *
 * TvxServerProcess runs in tvxadmsv, once per CALL of the administration
 * stored procedure: it opens the procedure memory block by the key of the
 * program's "-m" option, reads the request, connects to the "-d" database
 * under the program's own identity, makes the server command through
 * tvxCreateServerCommand with the request's database and user identifiers,
 * runs it and writes the reply (result code and error object) over the
 * request in the block. Calling order: construct with the set-up's error
 * object; execute only when that object then holds no error; destroy. Any
 * failure once the block is open leaves an error reply in the block, a
 * failure of the program's own set-up included.
 *
 * TvxProcess holds the static start-up steps of those programs: the traced
 * command line, the standard arguments "-i", "-d", "-c", "-n" of an
 * argument list, and the environment variables XDQINSTANCE, XDQCODEPAGE and
 * XDQNODE that the process's connections then work under. */
#ifndef TVXPROC_H
#define TVXPROC_H

#include <cstdint>
#include <string>

#include "tvxtrans.h"

class TvxArguments;
class TvxProcedureMemory;

/* Trace function numbers of the server process. */
enum TvxServerProcessFunction : uint16_t {
    TVX_FN_SERVER_PROCESS = 0x021F,
    TVX_FN_SERVER_PROCESS_END = 0x0220,
    TVX_FN_SERVER_PROCESS_EXECUTE = 0x0221,
    TVX_FN_SERVER_PROCESS_READ_ITEMS = 0x0222,
    TVX_FN_SERVER_PROCESS_RETURN_ITEMS = 0x0223
};

class TVXADMCI_EXPORT TvxServerProcess : public TvxStoredProcedure {
public:
    /* An error already in the error object (the program's set-up) is kept:
     * the request is read without connecting and the reply carries that
     * error, which is back in the error object afterwards. */
    TvxServerProcess(const std::string& memoryKey, const std::string& databaseName, TvxError& error);
    /* Rolls back and deletes the connection; closes the block. */
    ~TvxServerProcess() override;

    /* The command's result (also the program's exit code), with the reply
     * in the block. */
    uint32_t execute(TvxError& error) override;

protected:
    uint32_t setDatabaseIdentifier(const std::string& databaseIdentifier, TvxError& error) override;
    uint32_t setUserIdentifier(const std::string& userIdentifier, TvxError& error) override;
    virtual uint32_t readItems(TvxError& error);
    virtual uint32_t returnItems(TvxError& error);

    std::string ivUserIdentifier;
    std::string ivDatabaseIdentifier;
    std::string ivDatabaseName;
    std::string ivMemoryKey;
    TvxProcedureMemory* ivProcedureMemory;

private:
    uint32_t openRequest(TvxError& error);
    uint32_t writeErrorReply(uint32_t failure, TvxError& error);
};

/* The start-up frame of the worker programs and tvxadmsv. Results: 0, or 1
 * with the failure in the error object. */
class TVXADMCI_EXPORT TvxProcess {
public:
    /* The first argc entries of argv up to a null one, each followed by a
     * blank, as data item 1 of the probe; nothing for a null argv. */
    static void traceCommandLine(uint64_t probeId, int argc, char* argv[]);
    /* "-i", "-d", "-c", "-n" in this order, up to the first missing one
     * (252 naming it); an empty instance or database is 103. The text read
     * is data item 11 of the probe. */
    static uint32_t getArgumentList(uint64_t probeId, TvxArguments& arguments, std::string& instance,
                                    std::string& database, uint32_t& ccsid, uint32_t& partition,
                                    TvxError& error);
    /* The standard arguments, then the three variables; the database and
     * partition read stay in the caller's variables. */
    static uint32_t prepareExecution(uint64_t probeId, TvxArguments& arguments, std::string& database,
                                     uint32_t& partition, TvxError& error);
    static uint32_t prepareExecution(uint64_t probeId, const std::string& instance, uint32_t ccsid,
                                     uint32_t partition, TvxError& error);
    /* The strings unchanged. */
    static uint32_t prepareExecution(uint64_t probeId, const std::string& instance, const std::string& ccsid,
                                     const std::string& partition, TvxError& error);
    static uint32_t setCoordinatorNode(uint32_t partition, TvxError& error);
    static uint32_t setDatabaseCcsid(uint32_t ccsid, TvxError& error);
};

#endif
