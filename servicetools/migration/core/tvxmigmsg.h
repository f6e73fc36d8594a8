/* The migration tool's catalog messages and the constants its classes share.
 *
 * A TvxMigrationMessage turns a message number of "tvxadm.mo" and up to three
 * optional inserts into the finished text at construction; it prints and logs
 * nothing. A missing insert moves the later ones up one place. A number that
 * the catalog lacks gives the host's not-found text, which counts as
 * retrieved; only an exception while composing gives the fallback
 * "TVX0800 Message "<number>" could not be retrieved.", never retrieved.
 *
 * The constants are made on their first use, never during static
 * initialisation, so that no text depends on the order in which the error
 * and message libraries are set up; each lives until the process ends. */
#ifndef TVXMIGMSG_H
#define TVXMIGMSG_H

#include <cstdint>
#include <string>

class TvxError;

class TvxMigrationMessage {
public:
    /* Each insert may be null; an empty one is an insert all the same. */
    TvxMigrationMessage(uint32_t number, const std::string* insert1, const std::string* insert2,
                        const std::string* insert3);
    virtual ~TvxMigrationMessage();

    /* True when the catalog gave a non-empty text. */
    virtual bool isRetrieved() const;
    virtual uint32_t getNumber() const;
    virtual const std::string& getText() const;
    virtual const std::string& getEmptyText() const;

private:
    uint32_t ivNumber;
    bool ivRetrieved;
    std::string ivText;
};

/* Decimal digits, no sign, no leading zeros. */
std::string stringOfNumber(uint32_t number);
std::string stringOfNumber(uint64_t number);

/* The shared constants. */
const std::string& cvEmptyText();
const std::string& cvNewline();             /* "\n" */
const std::string& cvStartBanner();         /* 9 '>', 54 '=', 9 '>'; no line end */
const std::string& cvEndBanner();           /* 9 '<', 54 '=', 9 '<'; no line end */
const std::string& cvExceptionCaughtText(); /* "exception has been caught" */
const std::string& cvMissingElementText();  /* "mandatory parameter missing" */
const std::string& cvNotResponsibleText();  /* "this object is not responsible" */
const std::string& cvTargetLabel();         /* "KQV V9.7.0" */
const std::string& cvPredecessorLabel();    /* "Korvane V7.2.0" */
const std::string& cvProductSchema();       /* "XDQEXT" */
/* An error object in its initial state, for an element without record. */
const TvxError& cvDefaultError();

/* Case mapping by ASCII rules, whatever the locale: one database name gives
 * one log file in every locale. */
std::string asciiUpper(std::string text);
std::string asciiLower(std::string text);

/* Test seam: builds the text of an error object; TvxAdministration's static
 * getMessage unless a test puts another function here. */
extern void (*tvxMigrationMessageBuilder)(const TvxError& error, std::string& text);

#endif
