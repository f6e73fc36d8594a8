/* TvxMigration: the driver of one migration run for one database.
 *
 * It holds the run's record and the handler by value (the handler's record
 * is the record; it is destroyed first, with the steps it retained). Its
 * constructor builds both; the record connects and opens the log, and a
 * failure there leaves a non-zero status, which the caller reads before it
 * runs the driver. Slots 2 to 25 hand through to the record.
 *
 * run, once: message 922 with the log file's name (console only); the
 * product level (reportLevel); the handler's findResponsible and the
 * migrate of its answer; an empty outcome message becomes the record's
 * error text; the outcome goes into the log exactly once, also after an
 * exception (103 reason 11, status 1). Its result, the status the run ends
 * with, is the tool's exit code. run reaches the record and the handler
 * only through the virtual operations below. */
#ifndef TVXMIGDRV_H
#define TVXMIGDRV_H

#include <cstdint>
#include <string>

#include "tvxmighand.h"
#include "tvxmigrec.h"

class TvxMigration {
public:
    /* The name as the caller upper-cased it. */
    explicit TvxMigration(const std::string& databaseName);
    TvxMigration(const TvxMigration&) = delete;
    TvxMigration& operator=(const TvxMigration&) = delete;

    /* The virtual operations in slot order. */
    virtual ~TvxMigration();
    virtual uint32_t run();
    virtual bool setQuiet();
    virtual const std::string& getDatabaseName();
    virtual uint32_t getStatus();
    virtual TvxError& getError();
    virtual std::string& getMessage(const TvxError& error, std::string& text);
    virtual const std::string& getMessage();
    /* Nothing when quiet or empty. */
    virtual void printMessage(const std::string& text);
    /* The outcome message, printed the same way. */
    virtual void printMessage();
    virtual const TvxMigrationRecord& getRecord() const;
    virtual TvxMigrationRecord& getRecord();
    virtual TvxMigrationElement& getHandler();
    virtual TvxCLIConnection& getConnection();
    virtual const std::string& getLogFileName();
    virtual const std::string& getNewline();
    virtual std::string getStartBanner();
    virtual std::string getEndBanner();
    virtual std::string composeMessage(uint32_t number, const std::string* insert1,
                                       const std::string* insert2, const std::string* insert3);
    virtual void setStatus(uint32_t status);
    /* Null changes nothing. */
    virtual void setMessage(const std::string* text);
    /* The error's catalog text; null changes nothing. */
    virtual const std::string& setMessage(const TvxError* error);
    virtual void appendMessage(const std::string& text);
    virtual void setError(const TvxError& error);
    virtual uint32_t writeLog(const std::string& text, TvxError& error);
    virtual uint32_t reportLevel();

protected:
    TvxMigrationRecord ivRecord;
    TvxMigrationHandler ivHandler;
};

#endif
