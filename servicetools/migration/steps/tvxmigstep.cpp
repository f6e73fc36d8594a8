// The names and refusals of tvxmigstep.h.
#include "tvxmigstep.h"

#include <cstring>

#include "tvxcli.h"
#include "tvxerror.h"
#include "tvxmigelem.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"

namespace tvxmigstep {

bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

const char* catalogTableScript() { return "/xdqext/ddl/tvxctbl.ddl"; }

// The flag is cleared before anything can fail, so on the early return the caller reads false. The
// check looks at what the error object holds once the statement has been constructed.
uint32_t runPrepared(TvxCLIConnection& connection, const std::string& text, TvxError& error, bool* executed) {
    if (executed != nullptr) *executed = false;
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) {
        error.trace(false);
        return 1;
    }
    if (executed != nullptr) *executed = true;
    return statement.execute(error);
}

bool tolerate(TvxMigrationElement& step, TvxError& error, std::initializer_list<const char*> states,
              std::initializer_list<int32_t> codes, std::string& text) {
    // The state is compared as a zero-terminated string, so a listed state matches in full or not
    // at all.
    const char* const state = reinterpret_cast<const char*>(error.XDQCLISQLState());
    bool known = false;
    for (const char* listed : states) known = known || std::strcmp(state, listed) == 0;
    for (const int32_t code : codes) known = known || error.XDQCLINativeError() == code;
    if (!known) return false;
    // The message must be taken while the error is still held; the reset two lines below ends
    // that.
    step.getMessage(error, text);
    logQuietly(step, text);
    error.reset();
    return true;
}

// The scratch object keeps a failed log write out of the caller's error, which tolerate still
// needs at that moment.
void logQuietly(TvxMigrationElement& step, const std::string& text) {
    TvxError scratch;
    step.writeLog(text, scratch);
}

bool connected(TvxMigrationElement& element) {
    return element.getRecord() != nullptr && element.getConnection() != nullptr;
}

uint32_t refuse(TvxError* error, uint32_t functionNumber, uint64_t reason, bool withTraceText) {
    // Without an error object nothing is recorded or traced; the caller learns of the refusal from
    // the 1 alone.
    if (error == nullptr) return 1;
    error->setTvxError(103, tvxmig::probe(functionNumber), reason);
    if (withTraceText) error->addTrace(cvNotResponsibleText());
    error->trace(false);
    return 1;
}

}  // namespace tvxmigstep
