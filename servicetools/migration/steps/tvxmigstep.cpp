// The names and refusals of tvxmigstep.h.
#include "tvxmigstep.h"

#include "tvxerror.h"
#include "tvxmigelem.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"

namespace tvxmigstep {

bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

bool connected(TvxMigrationElement& element) {
    return element.getRecord() != nullptr && element.getConnection() != nullptr;
}

uint32_t refuse(TvxError* error, uint32_t functionNumber, uint64_t reason, bool withTraceText) {
    if (error == nullptr) return 1;
    error->setTvxError(103, tvxmig::probe(functionNumber), reason);
    if (withTraceText) error->addTrace(cvNotResponsibleText());
    error->trace(false);
    return 1;
}

}  // namespace tvxmigstep
