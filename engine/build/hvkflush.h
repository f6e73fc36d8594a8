/* The flusher thread of a spread creation run (hvkflush.cpp): the work
 * area owns it (wa->flusher) from the run's first flush that can go to it
 * until the key table goes. */
#ifndef HVKFLUSH_H
#define HVKFLUSH_H

struct HvkFlusher;

/* Settles the flush out, ends the thread and frees both of its tables;
 * null is ignored. */
void hvk_FlusherFree(HvkFlusher* f);

#endif
