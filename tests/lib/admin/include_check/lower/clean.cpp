// Near misses the check does not report.
#include "tvxcmdfac.hh"
#include "xtvxcmdfac.h"
// #include "tvxcmdfac.h" in a comment
