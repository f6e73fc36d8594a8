/* A creation run's filer: a thread of the run's own that files the
 * prepared occurrences handed to it (hvk_PattFilePrepared) one run at a
 * time, in the order handed, while the caller's thread makes the next.
 *
 * The run's key table and everything a flush writes stay the filer's while
 * a run is out; the caller touches neither, and files anything else (a
 * stop word, a mark, a document's end) only once the filer has settled.
 * The filer files what the caller's thread alone would, in the same order,
 * so every flush falls where it falls without it and the files are the
 * same; each document call settles before it returns, so its failures are
 * its own, as they are without it.
 *
 * The run takes a filer when the machine gives the process more than one
 * processor. The filer starts at the first run handed to it and ends with
 * the work area; it is one of the engine's workers (hvkthread.h). */
#ifndef HVKFILER_H
#define HVKFILER_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkcrun.h"
#include "hvkpatt.h"

struct HvkFiler;

/* The run's filer, started when first asked for; null where the run files
 * on the caller's thread (one processor, the test seam) or no thread can be
 * had. */
HvkFiler* hvk_FilerOf(HvkWorkArea* wa);
/* Hands on the n occurrences prepared at at (hvk_PattPrepare), once the
 * run handed before is filed; they stay as they are until the next hand or
 * settle returns. Nothing is handed when status already holds a failure. */
void hvk_FilerHand(HvkFiler* f, HvkWorkArea* wa, const uint8_t* at, int32_t n, HvkStatus* status);
/* Waits until what was handed is filed. Its first failure (what the filer
 * threw as the status an export's frame makes of it) goes into status when
 * status holds none, and is forgotten. */
void hvk_FilerSettle(HvkFiler* f, HvkStatus* status);
/* Waits as settle does, keeping the filer's failure for the next settle
 * (for an unwinding caller). */
void hvk_FilerWait(HvkFiler* f);
/* The processors the process may run on (at least 1). */
int32_t hvk_Processors();
/* Ends the filer's thread; null is ignored. */
void hvk_FilerFree(HvkFiler* f);

/* Test seam: whether the runs that start from now on take a filer (0: by
 * the machine's processors; 1: never; 2: always). */
void hvk_FilerSetThreads(int32_t choice);

#endif
