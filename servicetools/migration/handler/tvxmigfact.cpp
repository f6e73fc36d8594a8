// The factory of the candidate version steps: each step of the build joins
// the list at its place in the handler's order, 8.1, 8.2, 8.2.2, 8.2.7,
// 9.1, 9.5, through a maker of its class.
#include "tvxmigfact.h"

#include "tvxmig810.h"
#include "tvxmig820.h"
#include "tvxmig822.h"
#include "tvxmig827.h"
#include "tvxmig910.h"
#include "tvxmig950.h"

namespace {

template <class Step>
TvxMigrationElement* make(TvxMigrationRecord* record, TvxMigrationElement* successor) {
    return new Step(record, successor);
}

}  // namespace

const TvxMigrationStepList& tvxMigrationVersionSteps() {
    static const TvxMigrationStepList* const steps = new TvxMigrationStepList{
        &make<TvxMigrationVersion810>, &make<TvxMigrationVersion820>, &make<TvxMigrationVersion822>,
        &make<TvxMigrationVersion827>, &make<TvxMigrationVersion910>, &make<TvxMigrationVersion950>};
    return *steps;
}

const TvxMigrationStepList& (*tvxMigrationStepFactory)() = &tvxMigrationVersionSteps;
