/* Console output of the thesaurus engine: time-stamped messages and the
 * progress line on standard output (options bit 2), warnings on standard
 * error (bit 4). Without an options record both are on. Time stamps use
 * the C locale's day and month names whatever the process locale. */
#ifndef CNET_CONSOLE_H
#define CNET_CONSOLE_H

#include <stdint.h>

#include "hvkcnetapi.h"

bool cnet_ProgressOn(const HvkCNETOptions* opt);
bool cnet_WarningsOn(const HvkCNETOptions* opt);

/* "          %ld%%\r" with done * 100 / total, when progress is on and
 * total is not 0. */
void cnet_Progress(const HvkCNETOptions* opt, int32_t done, int32_t total);

/* The local time as "%a %b %d %X %Y: ", "<prefix>: " for a non-empty
 * prefix, then the message, on standard output when progress is on. */
void cnet_PrintMessage(const HvkCNETOptions* opt, const char* prefix, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

/* "<prefix>: " for a non-empty prefix, then the message, on standard error
 * when warnings are on. */
void cnet_LogMessage(const HvkCNETOptions* opt, const char* prefix, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#endif
