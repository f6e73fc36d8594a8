// TvxMigrationVersion827: construction and label.
#include "tvxmig827.h"

TvxMigrationVersion827::TvxMigrationVersion827(TvxMigrationRecord* record, TvxMigrationElement* successor)
    : TvxMigrationVersion822(record, successor), ivVersionLabel("KQV V8.2.7") {}

TvxMigrationVersion827::~TvxMigrationVersion827() = default;

// Refers to a member, so unlike the other steps' static labels it is valid only while this step
// lives.
const std::string& TvxMigrationVersion827::getLabel() { return ivVersionLabel; }
