/* Binary operation trace: records of the index-changing exports in a
 * per-process binary file, switched on by the existence of "HVKbtrc" in
 * the engine's configuration directory. */
#ifndef HVKBTRC_H
#define HVKBTRC_H

#include "hvkapi.h"

/* 'Y' when the switch file exists, else 'N'. */
char hvk_BtrcEnabled();

#endif
