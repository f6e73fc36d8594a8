/* Internal side of the creation and deletion entry points (the commit that
 * moves a new index into place: hvkcommit.h). */
#ifndef HVKCCALL_H
#define HVKCCALL_H

#include "hvkapi.h"

/* Builds the per-part record from the caller's create parameters (null:
 * defaults), checking the fields in the order of the entry point. */
void hvk_IndexInfoBuild(HvkCreateParm* hcparmp, HvkIndexInfo* info, HvkStatus* status);

#endif
