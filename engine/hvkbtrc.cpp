#include "hvkbtrc.h"

#include <unistd.h>

#include "hvkpath.h"

char hvk_BtrcEnabled()
{
    char path[4096];
    if (hvk_ConfigPath(path, sizeof path, "HVKbtrc") != 0) return 'N';
    return access(path, F_OK) == 0 ? 'Y' : 'N';
}
