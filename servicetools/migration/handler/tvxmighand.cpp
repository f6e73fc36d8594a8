// TvxMigrationHandler: the walk over the candidate version steps, the
// commit after it and the run of the responsible element.
#include "tvxmighand.h"

#include <memory>
#include <new>

#include "tvxcli.h"
#include "tvxerror.h"
#include "tvxmigfact.h"
#include "tvxmigfail.h"
#include "tvxmignoact.h"

namespace {

// Chooses the one element that will do the migration and runs it. migrate adopts the no-action
// element, lets tryCandidates adopt and discard version steps in front of it, commits, and then
// calls the answer. The raw pointers passed between these methods stay valid because ivElements
// keeps the elements until the handler goes. The record's status links the phases: a failure noted
// in one stops the next.
constexpr uint32_t kMigrate = 0x434;
constexpr uint32_t kAllocationFailed = 105;
constexpr uint64_t kAllocationReason = 5;

// The unnamed successor is there just to fit the maker type that adopt expects; the chain ends
// here.
TvxMigrationElement* makeNoAction(TvxMigrationRecord* record, TvxMigrationElement*) {
    return new TvxMigrationNoAction(record);
}

}  // namespace

TvxMigrationHandler::TvxMigrationHandler(TvxMigrationRecord* record) : TvxMigrationElement(record) {}

TvxMigrationHandler::~TvxMigrationHandler() {
    for (TvxMigrationElement* element : ivElements) delete element;
}

bool TvxMigrationHandler::isResponsible() { return true; }

TvxMigrationElement* TvxMigrationHandler::adopt(TvxMigrationElement* (*make)(TvxMigrationRecord*,
                                                                             TvxMigrationElement*),
                                                TvxMigrationElement* successor) {
    try {
        // The unique_ptr covers push_front: if the list node cannot be allocated, the element is
        // freed. Ownership is released only once the list holds the pointer.
        std::unique_ptr<TvxMigrationElement> element(make(getRecord(), successor));
        ivElements.push_front(element.get());
        return element.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TvxMigrationElement* TvxMigrationHandler::tryCandidates(TvxMigrationElement* noAction,
                                                        bool& allocationFailed) {
    // Without candidates the chain is the no-action element alone.
    TvxMigrationElement* answer = noAction;
    for (TvxMigrationStepMaker make : tvxMigrationStepFactory()) {
        // The previous candidate's responsibility test may have recorded a failure, and no further
        // one is built then.
        if (getStatus() != 0) break;
        TvxMigrationElement* const candidate = adopt(make, noAction);
        if (candidate == nullptr) {
            allocationFailed = true;
            break;
        }
        answer = candidate->findResponsible();
        if (answer == candidate) break;
        // The candidate is still at the front, where adopt put it, so pop_front removes its own
        // pointer. If the 9.1 step is the first to claim, four candidates have passed through
        // here, the list holds it and the no-action element, and the 9.5 step is never built.
        delete candidate;
        ivElements.pop_front();
    }
    return answer;
}

uint32_t TvxMigrationHandler::migrate() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kMigrate), rc);
    try {
        TvxError error;
        if (getRecord() == nullptr || getStatus() != 0) return rc = getStatus();
        TvxCLIConnection* const connection = getConnection();
        bool allocationFailed = false;
        TvxMigrationElement* answer = nullptr;
        if (TvxMigrationElement* noAction = adopt(&makeNoAction, nullptr))
            answer = tryCandidates(noAction, allocationFailed);
        else
            allocationFailed = true;
        if (allocationFailed) {
            error.setTvxError(kAllocationFailed, tvxmig::probe(kMigrate), kAllocationReason);
            error.trace(true);
            TvxError scratch;
            // The scratch object keeps the commit from touching the allocation error, which is
            // still to be recorded.
            if (connection != nullptr) connection->commit(scratch);
            rc = 1;
        } else if (connection != nullptr) {
            rc = connection->commit(error);
        }
        if (rc == 0 && getStatus() == 0 && answer != nullptr) rc = answer->migrate();
        // Writes when the status is 0 or the message is empty. A step that recorded status 1 with
        // a text is left alone.
        if (rc != 0 && !(getStatus() != 0 && !getMessage().empty())) {
            setStatus(rc);
            setError(error);
            setMessage(&getError());
        }
        error.reset();
    } catch (...) {
        recordException(kMigrate, 11);
    }
    return rc = getStatus();
}
