/* The administration entry points of libTVXADMCI.so: the plain functions
 * TVXEXECUTECOMMAND and tvxcccommand (C linkage, compile as C) and, under
 * C++, the class TvxAdministration that both wrap.
 *
 * Each entry point runs one command text in the calling process: a client
 * command factory parses it into a client command, which runs through its
 * executeCommand (in place, or through the stored procedure). While the
 * text is parsed the calling thread works in the environment's default
 * locale; the process locale is never changed.
 *
 * Results: 0 for success, 1 (or the command's code) for a failure, whose
 * reason the error object keeps. */
#ifndef TVXADMIN_H
#define TVXADMIN_H

#include <stdint.h>

#include "tvxadmci_export.h"

/* The modes of tvxcccommand. */
#define TVX_CCCOMMAND_MESSAGE 810 /* the output text (UTF-8 from then on) */
#define TVX_CCCOMMAND_RESULT 811  /* result and no-error flag only */
#define TVX_CCCOMMAND_EXPORT 812  /* the error object's flat form */

/* Runs the command text; nothing is printed. The reason (may be null)
 * receives the reason of the error object's current entry: 1 after a
 * success that recorded nothing, 151 for a null text (result 1). */
TVXADMCI_CAPI uint32_t TVXEXECUTECOMMAND(const char* command, int32_t* reason);

/* Runs the command text and stores its result and whether the error
 * object's current entry holds no error (1) or an error (0). In modes 810
 * and 812 *length gives the buffer's capacity on entry and receives the
 * bytes written (the output text without a NUL, or the flat form); an
 * output longer than the capacity is not copied and *length receives the
 * size needed. A null text gives result 1 and flag 0 (reason 151); a null
 * result or flag pointer runs nothing. Mode 810 switches the whole process
 * to UTF-8 message texts for good. Always 0. */
TVXADMCI_CAPI int32_t tvxcccommand(const char* command, int32_t mode, int32_t* result, int32_t* noError,
                                   char* buffer, int32_t* length);

#ifdef __cplusplus

#include <list>
#include <string>

class TvxCommand;
class TvxError;

/* One command text, parsed at construction into a client command that the
 * object owns; executeCommand runs it, and the outcome stays for the getters
 * or printResult. Used by one thread. Calling order: construct, execute,
 * print or get, destroy.
 *
 * The output: a command's message list (lines that carry their own line
 * ends), or, when it has none or the command failed, the message text of
 * the error object ("tvxadm.mo"). A visual command printed its output while
 * it ran: then nothing is printed or returned again. */
class TVXADMCI_EXPORT TvxAdministration {
public:
    /* CCSID 0: the process's application CCSID. A text that does not parse
     * leaves result 1 and the reason in the error object. */
    TvxAdministration(uint32_t ccsid, const std::string& command);
    ~TvxAdministration();
    TvxAdministration(const TvxAdministration&) = delete;
    TvxAdministration& operator=(const TvxAdministration&) = delete;

    /* Runs the command (again) when it was made and nothing failed before;
     * the output is emptied first. The result code. */
    uint32_t executeCommand();
    /* Standard output: the message text after a failure; the output lines
     * and a line end after a success, then the error object's texts when
     * the command left any entries there beside its list; nothing after a
     * visual command. */
    void printResult();
    /* The error object's message text; empty after a visual command. */
    const std::string& getMessage();
    /* The output lines joined with nothing between them. */
    void getMessage(std::string& text);
    /* The command's lines, or a list holding the message text alone. */
    const std::list<std::string>& getMessageList();
    /* The current entry's reason (1 when clean); 103 without an error
     * object. */
    uint32_t getReason() const;
    void getError(TvxError& error) const;

    /* The message texts of any error object, in the order it carries. */
    static void getMessage(const TvxError& error, std::string& text);
    /* A non-empty text and a line end. */
    static void printMessage(const std::string& text);
    /* Every non-empty line as it is, then a line end; nothing for no lines. */
    static void printMessageList(const std::list<std::string>& lines);

protected:
    static void printText(const std::string& text);
    static void printNewLine();
    void clearResult();

    uint32_t ivResult;
    TvxCommand* ivCommand; /* owned; null when none was made */
    TvxError* ivError;     /* owned; null only when it could not be made */
    std::string ivMessage;
    std::list<std::string> ivMessageList;
};

#endif /* __cplusplus */

#endif
