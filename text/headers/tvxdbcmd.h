/* The database commands of libTVXADMCI.so (C++ only): ENABLE DATABASE FOR
 * TEXT [AUTOGRANT] (command identifier 1) and DISABLE DATABASE FOR TEXT
 * [FORCE] (2), each a client half in the caller's process and a server half
 * in the administration server. */
#ifndef TEXT_HEADERS_TVXDBCMD_H
#define TEXT_HEADERS_TVXDBCMD_H

#include <cstdint>
#include <string>

#include "tvxadmci_export.h"
#include "tvxcmd.h"
#include "tvxerror.h"

/* Checks, makes the stored procedure and commits it, then sends the
 * command; a failed check rolls back and sends nothing. */
class TVXADMCI_EXPORT TvxClientEnableCommand : public TvxClientCommand {
public:
    explicit TvxClientEnableCommand(const TvxCommandInput& input);
    ~TvxClientEnableCommand() override;

protected:
    uint32_t execute(TvxError& error) override;
    /* The enablement decision; after 140 a missing procedure lets ENABLE go
     * on to make it again. */
    uint32_t checkDatabase(TvxError& error) const override;
    /* The transport's procedure on the connection, not committed; 0
     * without a connection. */
    virtual uint32_t createProcedure(TvxError& error) const;

    int ivAutogrant;
};

/* Runs the five create scripts, writes the defaults and the format rows,
 * makes the index directory and checks the instance owner, all in one unit
 * of work committed at its end. */
class TVXADMCI_EXPORT TvxEnableCommand : public TvxServerCommand {
public:
    TvxEnableCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                     const std::string& userIdentifier, TvxError& error);
    ~TvxEnableCommand() override;

protected:
    uint32_t execute(TvxError& error) override;
    /* 0 only for a database with none of the catalog tables and none of the
     * host's text search tables. */
    uint32_t checkDatabase(TvxError& error) const override;

    int ivAutogrant;
};

/* Sends the command (the procedure made again when it is missing), then
 * drops the procedure after a success, or after a failure that left the
 * database no longer fully enabled. */
class TVXADMCI_EXPORT TvxClientDisableCommand : public TvxClientCommand {
public:
    explicit TvxClientDisableCommand(const TvxCommandInput& input);
    ~TvxClientDisableCommand() override;

protected:
    uint32_t execute(TvxError& error) override;
    /* The framework's check; a partly enabled database (267) and one with
     * the host's text search tables (298) pass. */
    uint32_t checkDatabase(TvxError& error) const override;
    uint32_t callProcedure(TvxError& error) override;
    /* The transport's procedure dropped, not committed; 0 without a
     * connection. */
    virtual uint32_t dropProcedure(TvxError& error) const;

    int ivForce;
};

/* Drops every text index, runs the five drop scripts, commits and clears
 * the database's lock entries on every partition. Without FORCE a database
 * with indexes is refused (144) and a failing index list or lock ends the
 * command; with FORCE every step runs. The first failure is the result and
 * stays in the caller's error object. */
class TVXADMCI_EXPORT TvxDisableCommand : public TvxServerCommand {
public:
    TvxDisableCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                      const std::string& userIdentifier, TvxError& error);
    ~TvxDisableCommand() override;

protected:
    uint32_t execute(TvxError& error) override;
    /* The framework's check; 298 passes, and 267 under FORCE. */
    uint32_t checkDatabase(TvxError& error) const override;
    bool forcedLocking() const override;
    /* The instance service ("tvxprisc") on all partitions, then the
     * scheduler ("tvxcsdem"), both asked with "check". */
    virtual uint32_t checkService(TvxError& error) const;
    /* "tvxprddb" on all partitions; a service that does not run (184)
     * passes. */
    virtual uint32_t clearService(TvxError& error) const;

    int ivForce;

private:
    uint32_t checkMemoryHolder(TvxError& error) const;
    uint32_t checkScheduler(TvxError& error) const;
};

#endif
