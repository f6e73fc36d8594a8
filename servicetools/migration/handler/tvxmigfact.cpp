// The factory of the candidate version steps: each step of the build joins
// the list at its place in the handler's order, 8.1, 8.2, 8.2.2, 8.2.7,
// 9.1, 9.5, through a maker of its class.
#include "tvxmigfact.h"

const TvxMigrationStepList& tvxMigrationVersionSteps() {
    static const TvxMigrationStepList* const steps = new TvxMigrationStepList{};
    return *steps;
}

const TvxMigrationStepList& (*tvxMigrationStepFactory)() = &tvxMigrationVersionSteps;
