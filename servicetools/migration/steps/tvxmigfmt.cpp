// The formats table constants and the removal of its constraints
// (tvxmigfmt.h).
#include "tvxmigfmt.h"

#include "tvxerror.h"
#include "tvxmigalt.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxmigstep.h"

namespace tvxmigfmt {

namespace {

// The length inside the type text that functionNameType builds.
constexpr uint32_t kFunctionNameWidth = 128;

}  // namespace

const std::string& formatsSchema() {
    static const std::string* const name = new std::string("XDQEXT");
    return *name;
}

const std::string& formatsTable() {
    static const std::string* const name = new std::string("TFORMATS");
    return *name;
}

const std::string& functionNameColumn() {
    static const std::string* const name = new std::string("FUNCTIONNAME");
    return *name;
}

// Joins the shared VARCHAR name with the width. Both strings are made on first use, so the result
// doesn't depend on the order in which source files initialise their statics.
const std::string& functionNameType() {
    static const std::string* const type =
        new std::string(TvxCatalogAlteration::cvVarchar() + "(" + stringOfNumber(kFunctionNameWidth) + ")");
    return *type;
}

uint32_t dropFormatsConstraints(TvxCLIConnection& connection, TvxError& error, const AcceptFailure& accept) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(tvxmigstep::kDropFormatsConstraints), rc);
    // The mixed-case names must be delimited: the host folds an unquoted FormatsIx0 to FORMATSIX0,
    // which is a different name.
    for (const char* constraint : {"FormatsIx0", "FormatsIx1"}) {
        bool executed = false;
        rc = tvxmigstep::runPrepared(connection,
                                     "ALTER TABLE " + tvxmigstep::qualified(formatsSchema(), formatsTable()) +
                                         " DROP CONSTRAINT " + tvxmigstep::delimited(constraint),
                                     error, &executed);
        if (rc == 0) continue;
        // Only a statement that reached the host may be judged by `accept`. With no callback, a
        // missing FormatsIx0 ends the removal before FormatsIx1 is tried.
        if (!executed || !accept || !accept(error)) return rc;
        // An accepted failure counts as success, for the last constraint too.
        rc = 0;
    }
    return rc;
}

}  // namespace tvxmigfmt
