/* The command factories of libTVXADMCI.so (C++ only): TvxCommandFactory
 * turns one command text into one command object through the parse driver;
 * TvxClientCommandFactory makes the client-side classes,
 * TvxServerCommandFactory the server-side ones, handing every server
 * command the request's database and user identifiers.
 *
 * Ownership: the object made by a parse belongs to the factory until a
 * public createCommand hands it out; the factory deletes one still held at
 * its next parse or its destruction, never one it has handed out.
 *
 * Results: 0 for success; non-zero with the failure in the caller's error
 * object. */
#ifndef LIB_ADMIN_FACTORY_TVXCMDFAC_H
#define LIB_ADMIN_FACTORY_TVXCMDFAC_H

#include <cstdint>
#include <string>

#include "tvxadmci_export.h"
#include "tvxcmd.h"
#include "tvxerror.h"

class TvxCommandInput;

class TVXADMCI_EXPORT TvxCommandFactory {
public:
    TvxCommandFactory();
    virtual ~TvxCommandFactory();
    TvxCommandFactory(const TvxCommandFactory&) = delete;
    TvxCommandFactory& operator=(const TvxCommandFactory&) = delete;

protected:
    /* Deletes the held object, stores CCSID (0: the application's) and
     * text, parses. */
    virtual uint32_t createCommand(const std::string& command, TvxError& error);
    virtual uint32_t createCommand(uint32_t commandCcsid, const std::string& command, TvxError& error);

public:
    /* The parsed object, handed to the caller when the result is 0; null
     * otherwise (an object made stays in the factory). */
    virtual TvxCommand* createCommand(const std::string& command, uint32_t& result, TvxError& error);
    virtual TvxCommand* createCommand(uint32_t commandCcsid, const std::string& command, uint32_t& result,
                                      TvxError& error);
    virtual TvxCommand* getCommand() const;

protected:
    /* Drops the held object without deleting it; null. */
    virtual const TvxCommand* resetCommand();
    /* A new object for the input's command identifier, or null with the
     * failure recorded. */
    virtual TvxCommand* createObject(const TvxCommandInput& input, TvxError& error) = 0;

private:
    uint32_t parse(TvxError& error);
    uint32_t setCommand(uint32_t commandCcsid, const std::string& command);
    uint32_t setCcsid();

    uint32_t ivCommandCcsid;
    std::string ivCommandString;
    TvxCommand* ivCommand;
};

class TVXADMCI_EXPORT TvxClientCommandFactory : public TvxCommandFactory {
public:
    TvxClientCommandFactory();
    ~TvxClientCommandFactory() override;

protected:
    /* The held object typed as a client command (null when none or not
     * one). */
    TvxClientCommand* getCommand() const override;
    const TvxClientCommand* resetCommand() override;
    TvxCommand* createObject(const TvxCommandInput& input, TvxError& error) override;
};

class TVXADMCI_EXPORT TvxServerCommandFactory : public TvxCommandFactory {
public:
    TvxServerCommandFactory(const std::string& databaseIdentifier, const std::string& userIdentifier);
    ~TvxServerCommandFactory() override;

protected:
    /* The held object typed as a server command (null when none or not
     * one: the commands run only by the caller are client commands). */
    TvxServerCommand* getCommand() const override;
    const TvxServerCommand* resetCommand() override;
    TvxCommand* createObject(const TvxCommandInput& input, TvxError& error) override;

private:
    std::string ivDatabaseIdentifier;
    std::string ivUserIdentifier;
};

#endif
