// The HELP and LEVEL command: numbered texts of the product message file
// into the command's message list. It never connects and never reaches the
// server.
#ifndef LIB_ADMIN_HELP_TVXHELP_H
#define LIB_ADMIN_HELP_TVXHELP_H

#include <cstdint>
#include <string>

#include "tvxadmci_export.h"
#include "tvxcmd.h"
#include "tvxerror.h"

class TVXADMCI_EXPORT TvxHelpCommand : public TvxClientCommand {
public:
    explicit TvxHelpCommand(const TvxCommandInput& input);
    ~TvxHelpCommand() override;

protected:
    /* The texts for the reason code or the command key; always 0, the error
     * object reset. */
    uint32_t execute(TvxError& error) override;
    /* 380, then 350 with level, identifier, date, time and instance. */
    void helpLevel(TvxError& error);
    /* The error object's text as one entry of the message list. */
    void pushText(TvxError& error);
    /* pushText, then an empty line when a text was appended. */
    void pushMessage(TvxError& error);
    /* Message number through pushText, the error object reset. */
    void pushItem(int number, TvxError& error);
    /* Message number through pushMessage, the error object reset. */
    void pushLine(int number, TvxError& error);

    int32_t ivCommandKey; /* the command asked about; 40 for LEVEL */
    int32_t ivReasonCode; /* the message asked about; -1 when none */

    static const std::string cvNewLine;

private:
    bool appendText(TvxError& error);
};

#endif
