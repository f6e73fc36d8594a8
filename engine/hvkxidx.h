/* The vocabulary index (X-index) of a part: every variable key of sub-part
 * 0 is a document, numbered by its record number within the variable-key
 * region, whose text (the key between a start and an end marker unit) is
 * indexed by groups of key units. Built with the run's pattern buffer and
 * merge tree, whose state it saves and puts back. */
#ifndef HVKXIDX_H
#define HVKXIDX_H

#include "hvkcrun.h"

#define HVK_XTEXT 774

void hvk_BasicInfoShapeCopy(const HvkBasicInfo* src, HvkBasicInfo* dst);
void hvk_XIndexCreate(HvkIndexDesc* source, HvkWorkArea* wa, HvkIndexDesc* xdesc, HvkStatus* status);

#endif
