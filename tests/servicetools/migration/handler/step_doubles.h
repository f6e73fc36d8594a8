// Test-double version steps for the handler's factory: six steps named and
// labelled after the releases the handler tries, in its order (8.1, 8.2,
// 8.2.2, 8.2.7, 9.1, 9.5). Each appends "create <name>", "migrate <name>"
// and "delete <name>" to the script's notes as it lives; each claims the
// database by the label test, and the 9.5 double also claims the target
// label while the script leaves it work. A claimed double migrates as a
// version step does: the step frame's begin, print and stop, the target
// label written, commit, message 936 in the record; with
// failAfterChanges it records a failure of its own after the label was
// written and rolls back.
#pragma once

#include <string>
#include <vector>

#include "tvxmigfact.h"

namespace migtest {

struct StepScript {
    std::string notes;  // the file the doubles append to; none when empty
    bool workLeft = false;
    bool failAfterChanges = false;
};
inline StepScript stepScript;

// The status, error (227 with the double's name) and message of a double
// that failed after its changes.
constexpr uint32_t kOwnFailureStatus = 7;
constexpr int32_t kOwnFailureError = 227;
inline const char kOwnFailureText[] = "the step's own account of its failure";

const TvxMigrationStepList& stepDoubles();

// The lines of a notes file, which is removed.
std::vector<std::string> takeNotes(const std::string& file);

}  // namespace migtest
