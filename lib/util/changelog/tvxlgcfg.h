// The server types that select the two foreign capture variants. This is
// the one place that spells them.
#pragma once

#include "tvxlgtbl.h"

inline const char* const TvxLogTable::cvServerTypeFerrow = "FERROW";
inline const char* const TvxLogTable::cvServerTypeGRefresh = "ORACLE";
