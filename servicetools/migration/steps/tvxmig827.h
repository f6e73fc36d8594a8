/* TvxMigrationVersion827: the version step from release "KQV V8.2.7".
 *
 * The 8.2.2 step under another label: the same migrate, the same actions
 * and statements; only its responsibility (its own label, byte for byte)
 * and message 923 differ. The label is a member of the step, set by its
 * constructor. */
#ifndef TVXMIG827_H
#define TVXMIG827_H

#include <string>

#include "tvxmig822.h"

class TvxMigrationVersion827 : public TvxMigrationVersion822 {
public:
    /* The record may be null. */
    TvxMigrationVersion827(TvxMigrationRecord* record, TvxMigrationElement* successor);

    ~TvxMigrationVersion827() override;
    const std::string& getLabel() override;

private:
    std::string ivVersionLabel;
};

#endif
