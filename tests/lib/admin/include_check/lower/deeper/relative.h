// A path relative to this file, which no include path stops.
#include "../../factory/tvxcmdfac.h"
