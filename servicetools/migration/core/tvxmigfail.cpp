// The failure records of tvxmigfail.h.
#include "tvxmigfail.h"

#include "tvxmigmsg.h"

namespace tvxmig {

uint32_t fail(TvxError& error, int32_t code, uint32_t functionNumber, uint64_t reason,
              const std::string& insert) {
    error.setTvxError(code, probe(functionNumber), reason);
    error.addMsgParameter(insert.c_str());
    error.trace(false);
    return 1;
}

void recordCaught(TvxError& error, uint32_t functionNumber, uint64_t reason) {
    error.setTvxError(103, probe(functionNumber), reason);
    error.addTrace(cvExceptionCaughtText());
    error.trace(true);
}

}  // namespace tvxmig
