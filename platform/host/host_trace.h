/* Host trace: the trace-class mask, entry/exit/data records and the flight
 * recorder.
 *
 * The mask is a 32-bit word in the instance's control file "trace.ctl"
 * (64 bytes: "XDQTRCTL", version 1, the mask at byte 12), mapped into every
 * process, so reading it costs one memory load. Without an instance the mask
 * is 0. Records go to "xdqtrace.<pid>.trc" (mode 0600, never through a
 * link) in the instance's trace folder: its "trace" directory when it has
 * one (the instance owner's, where the instance directory is another
 * account's), else the instance directory; one text line per record. The
 * flight recorder is a ring of the last HOST_FLIGHT_RECORDS exits of the
 * process, dumped on request and, once it is in use, when the process dies
 * of a crash signal (to "xdqflight.<pid>.dmp" of the dying process in the
 * trace folder of the instance of its latest records). */
#ifndef PLATFORM_HOST_TRACE_H
#define PLATFORM_HOST_TRACE_H

#include "host/host_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_TRACE_ENTRY 0x00020001u
#define HOST_TRACE_EXIT 0x00020002u
#define HOST_TRACE_STAMP 0x00020004u
#define HOST_TRACE_FLIGHT 0x00000080u
#define HOST_FLIGHT_RECORDS 1024

/* The current mask (read on every call). */
uint32_t hostTraceMask(void);
/* Sets the instance's mask for every process of the instance; creates the
 * control file when missing. 0 or a host code. */
int32_t hostTraceSetMask(uint32_t mask);

int32_t hostTraceEntry(uint64_t probe);
int32_t hostTraceExit(uint64_t probe, uint64_t result);
/* A data point of a function: one or two items (itemCount 1 or 2). */
int32_t hostTraceData(uint64_t probe, uint32_t point, uint32_t itemCount, size_t length1, const void* pData1,
                      size_t length2, const void* pData2);

int32_t hostFlightRecord(uint32_t probe, uint64_t result, uint64_t value1, uint64_t value2);
/* Writes the ring, oldest first, to the file (null: "xdqflight.<pid>.dmp" in
 * the trace folder). 0 or a host code. */
int32_t hostFlightDump(const char* pszPath);

/* Path of this process's trace file; empty when there is none. */
int32_t hostTraceFilePath(char* pBuffer, uint32_t cbBuffer);

#ifdef __cplusplus
}
#endif

#endif
