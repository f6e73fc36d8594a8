/* The command base classes of libTVXADMCI.so (C++ only): TvxCommand, the
 * base of every administration command, and its two direct subclasses
 * TvxClientCommand (the half that runs in the process that received the
 * command text) and TvxServerCommand (the half that runs on the database,
 * serialized through the command lock table).
 *
 * Level: a command built from a parsed command input has command level 0;
 * one built from another command (the copy constructor) has its source's
 * level plus 1 and shares its source's connection. Above level 0 the checks
 * skip the database and table, and the server commands take no locks.
 *
 * Connection ownership: a command owns its connection only when connect
 * opened it (ivOwnConnections non-zero); the destructor then rolls it back
 * and deletes it. A connection set through setConnection, or shared by copy
 * or assignment, is never closed here. A connection that failed to connect
 * stays attached and owned, so a second connect is refused.
 *
 * Results: 0 for success, non-zero with the failure in the caller's error
 * object, which comes last. "Holds an error" is TvxError::status(): warnings
 * and informational entries are clean. Passwords reach no trace, message or
 * insert. */
#ifndef TVXCMD_H
#define TVXCMD_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "tvxadmci_export.h"
#include "tvxcli.h"
#include "tvxerror.h"

class TvxArguments;
class TvxCommandInput;
class TvxCommandLock;
class TvxTextIndexDefinition;

/* Trace function numbers of the command framework (the low half of a probe
 * id, under the component 0x1B00). */
enum TvxCommandFunction : uint16_t {
    TVX_FN_COMMAND_CONNECT = 592,
    TVX_FN_COMMAND_SET_CONNECTION = 593,
    TVX_FN_COMMAND_EXECUTE_CONNECTION = 594,
    TVX_FN_COMMAND_CHECK_DATABASE = 595,
    TVX_FN_COMMAND_CHECK_INDEX = 596,
    TVX_FN_COMMAND_CHECK_TABLE = 597,
    TVX_FN_COMMAND_CHECK_AUTHORIZATION = 598,
    TVX_FN_COMMAND_EXECUTE = 599,
    TVX_FN_COMMAND_DISTRIBUTE = 600,
    TVX_FN_COMMAND_INFORM_SCHEDULER = 601,
    TVX_FN_CLIENT_COMMAND_EXECUTE = 602,
    TVX_FN_CLIENT_CALL_PROCEDURE = 603,
    TVX_FN_CLIENT_CHECK_REQUEST = 604,
    TVX_FN_CLIENT_CHECK_CMD_AUTHORITY = 605,
    TVX_FN_COMMAND_DESTRUCTOR = 606,
    TVX_FN_CLIENT_COMMON_CHECK_CMD_AUTHORITY = 607,
    TVX_FN_SERVER_CREATE_DATABASE_LOCK = 608,
    TVX_FN_SERVER_CREATE_INDEX_LOCK = 609,
    TVX_FN_SERVER_LOCK_COMMAND = 610,
    TVX_FN_SERVER_UNLOCK_COMMAND = 611,
    TVX_FN_SERVER_LOCK_COMMAND_OBJECT = 612,
    TVX_FN_SERVER_UNLOCK_COMMAND_OBJECT = 613,
    TVX_FN_SERVER_CHECK_AUTHORIZATION = 1031,
    TVX_FN_SERVER_CHECK_PATH = 1032
};

/* Trace function numbers of the command factories (lib/admin/factory). */
enum TvxFactoryFunction : uint16_t {
    TVX_FN_FACTORY_CREATE_COMMAND = 587,
    TVX_FN_FACTORY_PARSE = 588,
    TVX_FN_CLIENT_FACTORY_CREATE_OBJECT = 589,
    TVX_FN_SERVER_FACTORY_CREATE_OBJECT = 590
};

/* The trace texts of the command framework. */
inline const std::string TvxConnectionAvailableText = "database connection already available";
inline const std::string TvxParameterMissingText = "mandatory parameter missing";
inline const std::string TvxUnknownCommandText = "unknown command identifier";

class TVXADMCI_EXPORT TvxCommand {
public:
    /* Text, CCSID, user, password, database and command identifier as the
     * input holds them; level 0, no connection. The input is not kept. */
    explicit TvxCommand(const TvxCommandInput& input);
    /* Rolls back and deletes an owned connection. */
    virtual ~TvxCommand();

    virtual bool visualExecution() const;
    virtual uint32_t getCommandIdentifier() const;
    virtual uint32_t getCommandLevel() const;
    /* On the caller's connection: 103/5 when one is set already. */
    virtual uint32_t executeCommand(TvxCLIConnection* connection, TvxError& error);
    /* Connects first when clientConnection() and no connection is set. */
    virtual uint32_t executeCommand(TvxError& error);
    virtual const std::list<std::string>& getMessageList() const;

protected:
    /* The command's work. */
    virtual uint32_t execute(TvxError& error) = 0;
    /* Whether the command needs a connection where it was issued: not for
     * no command, HELP, STOP, START, nor CONTROL without a database. */
    virtual bool clientConnection() const;
    virtual TvxCLIConnection* getConnection() const;
    virtual uint32_t getCommandCcsid() const;
    virtual const std::string& getCommandString() const;
    virtual const std::string& getInstanceName() const;
    virtual const std::string& getDatabaseName() const;
    virtual const std::string& getDatabaseIdentifier() const;
    virtual const std::string& getUserIdentifier() const;
    virtual const std::string& getPassword() const;
    virtual const std::string& getInstallationDirectory() const;
    virtual uint32_t getDatabaseCcsid() const;
    /* Opens the command's own connection to the database named, or to the
     * upper-cased value of XDQDBDFT. */
    virtual uint32_t connect(TvxError& error);
    /* Called by connect once the database name is known. */
    virtual uint32_t prepareConnection(TvxError& error);
    virtual uint32_t setDatabaseIdentifier(const std::string& databaseIdentifier, TvxError& error);
    virtual uint32_t setUserIdentifier(const std::string& userIdentifier, TvxError& error);
    virtual uint32_t setInstallationDirectory(TvxError& error);
    /* Attaches a connection it does not own and takes its names; null, or
     * another connection while one is set, changes nothing. Always 0. */
    virtual uint32_t setConnection(TvxCLIConnection* connection, TvxError& error);
    /* The product catalog complete and the host's own text search absent. */
    virtual uint32_t checkDatabase(TvxError& error) const;
    virtual std::string getTableSchema() const;
    virtual std::string getTableName() const;
    virtual const std::string& getEmptyIdentifier() const;
    virtual uint32_t createIndexObject(TvxError& error);
    virtual uint32_t checkInstance(TvxError& error) const;
    /* At level 0 database, index object and table; above only the object. */
    virtual uint32_t checkIndex(TvxError& error);
    /* The table exists and the connected user holds CONTROL on it. */
    virtual uint32_t checkTable(TvxError& error) const;
    /* DBADM with a connection; instance ownership without one. */
    virtual uint32_t checkAuthorization(TvxError& error) const;
    /* Runs the program on the partitions; 0, or the code of the partition
     * chosen by the walk (the first failing one, or the first with 1) with
     * its error object. */
    virtual uint32_t distributeCommand(const std::string& program, const TvxArguments& arguments,
                                       const std::vector<int32_t>& partitions, TvxError& error) const;
    /* Tells the scheduler of the index's update schedule ("tvxcsdem"). */
    virtual uint32_t informScheduler(const TvxTextIndexDefinition& index, TvxError& error) const;

    /* A command on behalf of `other`: its level plus 1, its connection
     * shared; text, CCSID and messages not taken over. */
    TvxCommand(const TvxCommand& other);
    /* As the copy, with text and CCSID; an owned connection is first rolled
     * back and closed. Self-assignment changes nothing. */
    TvxCommand& operator=(const TvxCommand& other);

    uint32_t ivCommandCcsid;
    std::string ivCommandString;
    std::string ivUserIdentifier;
    std::string ivPassword;
    std::string ivDatabaseIdentifier;
    std::string ivDatabaseName;
    std::string ivInstanceName;
    std::string ivInstallationDirectory;
    uint32_t ivDatabaseCcsid;
    uint32_t ivCommandIdentifier;
    uint32_t ivCommandLevel;
    uint32_t ivOwnConnections;
    TvxCLIConnection* ivConnection;
    std::list<std::string> ivMessageList;

private:
    /* Takes over the ten members a derived command inherits. */
    void takeOver(const TvxCommand& other);
    /* Rolls back and deletes an owned connection; the reference cleared. */
    void releaseConnection();

    static const std::string cvIndexIdentifier; /* "" */
};

class TVXADMCI_EXPORT TvxClientCommand : public TvxCommand {
public:
    explicit TvxClientCommand(const TvxCommandInput& input);
    ~TvxClientCommand() override;

protected:
    TvxClientCommand(const TvxCommand& other);
    TvxClientCommand& operator=(const TvxClientCommand& other);

    /* The request checks, commit, then the stored procedure; a failed
     * check rolls back and sends nothing. */
    uint32_t execute(TvxError& error) override;
    /* Without a database or user of its own: the connection's. */
    const std::string& getDatabaseIdentifier() const override;
    const std::string& getUserIdentifier() const override;

    virtual bool clientExecution() const;
    /* Sends the command text through the stored procedure; commits after a
     * successful call and rolls back after a failed one. */
    virtual uint32_t callProcedure(TvxError& error);
    /* Index named, connected, database checked, authority checked. */
    virtual uint32_t checkRequest(TvxError& error);
    /* The index exists, its table exists and the connected user holds
     * CONTROL on it. */
    virtual uint32_t commonCheckCmdAuthority(TvxError& error);
    /* The common check, where DBADM stands in for CONTROL. */
    virtual uint32_t checkCmdAuthority(TvxError& error);
    virtual const std::string& getIndexSchema() const;
    virtual const std::string& getIndexName() const;
};

class TVXADMCI_EXPORT TvxServerCommand : public TvxCommand {
public:
    /* The request's database and user identifiers replace the input's; the
     * error object is not written. */
    TvxServerCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                     const std::string& userIdentifier, TvxError& error);
    /* Deletes the lock objects (a counted one removes its row itself). */
    ~TvxServerCommand() override;

protected:
    /* Locking level: the source's plus 1. */
    TvxServerCommand(const TvxServerCommand& other);
    /* Locking level 0. */
    TvxServerCommand(const TvxClientCommand& other);
    /* Deletes its own lock objects first. */
    TvxServerCommand& operator=(const TvxServerCommand& other);

    /* The request's user U passes with DBADM; with an index object, CONTROL
     * of U on the index's table (else 142/11); without one 143/9. Without a
     * connection the base check. */
    uint32_t checkAuthorization(TvxError& error) const override;

    virtual uint32_t getLockingLevel() const;
    virtual TvxCommandLock* getCommandLock() const;
    virtual bool forcedLocking() const;
    virtual bool commandLocking() const;
    virtual const TvxTextIndexDefinition* getIndexObject() const;
    /* An absolute path without empty, "." or ".." components (a trailing
     * '/' allowed); else 195/21. */
    virtual uint32_t checkPath(const std::string& path, TvxError& error) const;
    /* A path outside the instance's own folders (its xdqext folder, where
     * the defaults put indexes and models; links resolved), named by a
     * request's user who holds neither DBADM nor the server's right to
     * write (write) or read its files (TvxUtilities::
     * checkServerFilesAuthorization): 143/25 with the user. Without a
     * connection nothing is checked. */
    uint32_t checkServerPath(const std::string& path, bool write, TvxError& error) const;
    /* A directory the command's workers write below (index, work, cache):
     * checkPath, checkServerPath for writing, then 360/27 with the reason
     * for one the instance owner may not keep index data in
     * (TvxUtilities::namedDirectoryRefusal). */
    uint32_t checkNamedDirectory(const std::string& path, TvxError& error) const;

    /* The database command lock (forced when forcedLocking()). */
    uint32_t lockCommand(TvxError& error);
    /* The index command lock. */
    uint32_t lockCommand(const std::string& indexIdentifier, TvxError& error);
    /* Unlocks and deletes the command lock, whatever the unlock gives. */
    uint32_t unlockCommand(TvxError& error);
    uint32_t lockCommandObject(const std::string& indexIdentifier, TvxError& error);
    uint32_t unlockCommandObject(TvxError& error);

    uint32_t ivLockingLevel;
    TvxCommandLock* ivCommandLock;
    TvxCommandLock* ivCommandObjectLock;

private:
    uint32_t createLockObject(TvxError& error);
    uint32_t createLockObject(const std::string& indexIdentifier, TvxError& error);
    void deleteLockObject();
    void deleteObjectLock();
};

/* The server command factory as the code below it reaches it (the server
 * process, a client command that runs its server half in its own process):
 * what the public createCommand of a TvxServerCommandFactory for the
 * request's database and user identifiers makes of the CCSID and the text,
 * with its result; the caller owns the command. The factory sets it when
 * libTVXADMCI.so is loaded. Unset, it makes no command and records 103
 * (probe 3, "unknown command identifier", function 590) with result 1. */
using TvxCreateServerCommandFunction = TvxCommand* (*)(const std::string& databaseIdentifier,
                                                       const std::string& userIdentifier,
                                                       uint32_t commandCcsid, const std::string& command,
                                                       uint32_t& result, TvxError& error);
extern TVXADMCI_EXPORT TvxCreateServerCommandFunction tvxCreateServerCommand;

#endif
