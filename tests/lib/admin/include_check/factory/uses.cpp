// Allowed: the folder the check leaves out.
#include "tvxcmdfac.h"
