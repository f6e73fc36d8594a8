/* The spread intake of a full-text run's text documents.
 *
 * A document call checks its document and counts its positions on the
 * caller's thread, as the run's own filing would (hvk_TextDocCount), and
 * copies the text into a chunk: a run of document pieces and document ends
 * in their order of arrival. Workers take the chunks and record what each
 * piece files (hvk_TextDocRecord), the keys made and hashed; one filer
 * thread files the records into the run's key table, chunk by chunk in the
 * order of arrival. The key table is the run's one table, filled by the
 * same calls in the same order as on the caller's thread alone, so every
 * flush falls where it falls without the intake and the files are the
 * same at every pool and block setting.
 *
 * A document call takes this road when the run is a full-text run (of a
 * new index or an extension) without stop words, the machine gives the
 * process more than one processor, the document is new or replacing and
 * its number answers the number test without the key table (above or below
 * every number the run took, or the open document's). Any other call first
 * waits until the filer has filed everything handed, then files on the
 * caller's thread as the run always does. A deletion marks its documents
 * while the intake goes on.
 *
 * A worker hands a chunk's records on in parts while it records them, and
 * waits while the chunk holds four parts the filer has not filed: the
 * records out follow the pool (a part is an eighth of it, between 32 and
 * 256 KB) however large a document is.
 *
 * What the filer meets (memory, a write of a section) is reported by the
 * next document call, or by the run's finish, and the run is cancelled
 * then; the document calls after it file nothing. */
#ifndef HVKINTK_H
#define HVKINTK_H

#include <stddef.h>
#include <stdint.h>

#include "hvkapi.h"
#include "hvkcrun.h"

struct HvkIntake;

/* Whether the document call of docno (its type doctype) takes the spread
 * road. Starts the intake at the run's first call where the run takes one.
 * A failure the filer met lands in status (false). Else, for the run's own
 * road, every document handed is filed first. */
bool hvk_IntakeRoad(HvkWorkArea* wa, int32_t docno, int16_t doctype, HvkStatus* status);
/* The end of document docno, count its positions, in order. */
void hvk_IntakeDocEnd(HvkIntake* in, int32_t docno, int32_t count, HvkStatus* status);
/* A text document or piece counted on the caller's thread, from position
 * firstPos on, its next free position next: copied, with its delimiters
 * and fields, for the workers. A worker whose filing ends elsewhere fails
 * the run (17/2533). */
void hvk_IntakeText(HvkIntake* in, const uint8_t* text, int32_t len, int32_t docno, int64_t firstPos,
                    int32_t next, const HvkBoundaryInfo* beip, HvkStatus* status);
/* Everything handed filed and the threads ended, the first failure in
 * status; the intake is then gone (wa->intake null). */
void hvk_IntakeFinish(HvkWorkArea* wa, HvkStatus* status);
/* Ends the threads at once, filing nothing more (a cancel); null is
 * ignored. */
void hvk_IntakeFree(HvkIntake* in);

/* Test seam: the workers of the runs that start from now on (-1: by the
 * machine's processors; 0: no spread intake). */
void hvk_IntakeSetWorkers(int32_t n);
/* Test seam: the part of the records a worker hands on at a time in the
 * runs that start from now on (0: by the pool). */
void hvk_IntakeSetPartBytes(size_t n);
/* Test seam: waits until everything handed is filed and its flushes
 * written, so that the run's work area can be looked at; a failure stays
 * for the next road or finish. */
void hvk_IntakeSettle(HvkWorkArea* wa);

#endif
