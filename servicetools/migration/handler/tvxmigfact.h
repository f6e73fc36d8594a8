/* The factory of the candidate version steps that the handler tries.
 *
 * The list holds one maker per version step of this build, in the order
 * the handler tries them: 8.1, 8.2, 8.2.2, 8.2.7, 9.1, 9.5. A maker creates
 * its step on the heap with the run's record and its successor (the
 * no-action element); the handler owns what it returns. A failed
 * allocation throws std::bad_alloc, which the handler turns into error 105.
 * A release whose step the build lacks has no maker, so its label reaches
 * the no-action element like any label that no step claims. */
#ifndef TVXMIGFACT_H
#define TVXMIGFACT_H

#include <vector>

class TvxMigrationElement;
class TvxMigrationRecord;

using TvxMigrationStepMaker = TvxMigrationElement* (*)(TvxMigrationRecord* record,
                                                       TvxMigrationElement* successor);
using TvxMigrationStepList = std::vector<TvxMigrationStepMaker>;

/* The version steps of this build, in the handler's order. */
const TvxMigrationStepList& tvxMigrationVersionSteps();

/* Test seam: the list the handler asks for; tvxMigrationVersionSteps
 * unless a test puts another function here. */
extern const TvxMigrationStepList& (*tvxMigrationStepFactory)();

#endif
