/* The run of xdqextsupport: the collector made from the command line, the
 * collection steps in their fixed order with "done.\n" after each, then the
 * closing texts.
 *
 * Exit codes: 0 after a complete run; 1 after an early end (usage, report
 * file, connection and checks) and after a run in which a write to the
 * report failed, which ends with "\nError: The output file could not be
 * written completely.\n" in place of the closing texts. */
#ifndef SUPMAIN_H
#define SUPMAIN_H

#include "suprunner.h"

int supportMain(int argc, char** argv, SupportCommandRunner& runner);

#endif
