// The option reader and the work of the create-index worker (tvxcrx.h).
#include <memory>

#include "tvxcrx.h"
#include "tvxdist.h"
#include "tvxerror.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixdef.h"
#include "tvxixopt.h"
#include "tvxnodedir.h"

namespace {

constexpr uint64_t kProbeArguments = 0x1B0001D7;
constexpr uint64_t kProbeCreate = 0x1B0001DB;

bool failed(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

unsigned traced(TvxError& error) {
    error.trace(false);
    return 1;
}

// Every model of the index, in the order of the model table, into the new engine
// index. 0, or the failing step's code with its error.
unsigned addModels(const std::string& indexIdentifier, TvxCLIConnection& connection, TvxFullTextIndex& index,
                   TvxError& error) {
    TvxModelTable models(indexIdentifier, connection, error);
    if (failed(error)) return traced(error);
    for (;;) {
        const TvxModel* model = nullptr;
        bool end = false;
        if (const unsigned rc = models.fetch(model, &end, error); rc != 0) return rc;
        if (end || model == nullptr) return 0;
        const unsigned rc =
            addDocumentModelFile(model->getModelName(), model->getModelFile(),
                                 ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(model->getCCSID())),
                                 model->getFormatIdentifier(), model->getModelNumber(), index, error);
        if (rc != 0) return rc;
    }
}

}  // namespace

unsigned readCreateArguments(TvxArguments& arguments, std::string& indexIdentifier, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeArguments, rc);
    std::string text = "'tvxprcrx' (non-standard) argument(s):";
    if ((rc = arguments.getParameter("-x", indexIdentifier, error)) != 0) return rc;
    text += " -x " + indexIdentifier;
    return rc = endIndexArguments(kProbeArguments, indexIdentifier, text, error);
}

unsigned createTextIndexOnNode(unsigned partition, const std::string& indexIdentifier,
                               TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCreate, rc);
    const TvxTextIndexDefinition definition(indexIdentifier, connection, error);
    if (failed(error)) return rc = traced(error);
    if ((rc = createIndexDirectories(partition, definition.getIndexDirectory(), error)) != 0) return rc;
    if ((rc = createIndexDirectories(partition, definition.getWorkDirectory(), error)) != 0) return rc;
    // A temporary cache (no directory) and an index without cache have no
    // cache directory to make.
    const std::string cacheDirectory = definition.getCacheDirectory();
    if (definition.isCacheable() && !cacheDirectory.empty() &&
        (rc = createIndexDirectories(partition, cacheDirectory, error)) != 0)
        return rc;

    TvxFormatTable formats(connection, error);
    if (failed(error)) return rc = traced(error);
    const auto index = std::make_unique<TvxFullTextIndex>(connection, definition, formats, false, error);
    if (failed(error)) return rc = traced(error);
    // The identifier may have named an index before (it recurs every day):
    // what a killed run of that one left goes before the new index is made.
    if ((rc = index->removeLeftovers(error)) != 0) return rc;
    if ((rc = index->engineCreateIndex(error)) != 0) return rc;
    if ((rc = addModels(indexIdentifier, connection, *index, error)) != 0) {
        // The first failure stays the one reported.
        TvxError undo;
        index->engineDestroyIndex(undo);
    }
    return rc;
}
