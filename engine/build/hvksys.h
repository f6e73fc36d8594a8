/* Settings of a creation or merge run: built-in defaults, then the tuning
 * file "HVKSYS" of the engine's configuration directory, then the caller's
 * system parameters.
 *
 * HVKSYS: up to eight lines of blank-separated tokens; batch runs read the
 * first token of a line, online runs ('O') the second.
 *   1 pool size   2 growth step   3 file limit (unused)   4 display 'D'/'N'
 *   5 "<<<<<vvglength>>>>>" n (unused)   6 switch 'Y'/'N'   7 unused
 *   8 unit of lines 1 and 2: 'N' bytes, 'M' megabytes
 * Values from the file never exceed the work-buffer limit. */
#ifndef HVKSYS_H
#define HVKSYS_H

#include <stdint.h>

#include "hvkapi.h"

struct HvkSysSettings {
    int32_t poolsize;
    int32_t growth;
    int32_t zero1;
    uint8_t display;   /* 'D' or 'N' */
    uint8_t sysswitch; /* 'Y' or 'N' */
    uint8_t zero2;
    uint8_t unit; /* always 'N' on return */
};

/* mode 'B' batch (and anything but 'O'), 'O' online. */
void hvk_SysFileRead(char mode, const HvkSysParm* sysp, HvkSysSettings* out, int32_t vvglength,
                     int32_t* blockgroup);

#endif
