// The server types that select the two foreign capture variants: the one
// place that spells them. Included by tvxlgtbl.cpp alone, which thereby
// defines the two constants.
#pragma once

#include "tvxlgtbl.h"

const char* const TvxLogTable::cvServerTypeFerrow = "FERROW";
const char* const TvxLogTable::cvServerTypeGRefresh = "ORACLE";
