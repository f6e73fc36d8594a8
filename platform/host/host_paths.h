/* Instance, installation and partition of the process; host profile variables.
 *
 * An instance lives in the directory $XDQ_ROOT/<instance name>. The instance
 * name is the one given to hostSetInstanceName, else the environment variable
 * XDQINSTANCE. The installation path is the instance's INSTALLPATH setting,
 * else XDQ_INSTALL. */
#ifndef PLATFORM_HOST_PATHS_H
#define PLATFORM_HOST_PATHS_H

#include "host/host_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the process work for the named instance (null or empty: back to
 * XDQINSTANCE). Returns 0, or HOST_RC_BAD_ARGUMENT for a name that is too long
 * or not a plain file name. */
int32_t hostSetInstanceName(const char* pszInstance);
/* Copies the current instance name; HOST_RC_NO_INSTANCE when there is none. */
int32_t hostInstanceName(char* pBuffer, uint32_t cbBuffer);

/* Directory of the current instance (partition: -1 for the process's own;
 * all partitions share one directory here). Returns 0, HOST_RC_NO_INSTANCE,
 * HOST_RC_NO_INSTANCE_DIR, or HOST_RC_BAD_ARGUMENT when the buffer is too small
 * (the buffer then holds an empty text). */
int32_t hostInstancePath(int32_t partition, char* pBuffer, uint32_t cbBuffer);
/* Installation directory of the instance's host software; the same codes. */
int32_t hostInstallPath(int32_t partition, char* pBuffer, uint32_t cbBuffer);

/* Partition number of the process; HOST_PARTITION_UNSET until it is set. */
int32_t hostPartitionNumber(void);
/* Sets the partition; HOST_PARTITION_UNSET means "take it from XDQNODE"
 * (0 when XDQNODE is not set or not a number from 0 to 999). */
int32_t hostSetPartitionNumber(int32_t partition);

/* Host profile variables: the variables the host knows (XDQINSTANCE, XDQNODE,
 * XDQCODEPAGE, XDQDBDFT, XDQ_ROOT, XDQ_INSTALL). hostGetEnv returns null for a
 * name the host does not know. */
typedef struct HostEnvVariable HostEnvVariable;
HostEnvVariable* hostGetEnv(const char* pszName);
/* Sets the variable in the process environment (visible to later children).
 * Returns 0 or HOST_RC_FAILED. Not to be called while other threads read the
 * environment. */
int32_t hostEnvPut(HostEnvVariable* pVariable, const char* pszValue);
/* Current value, or null when not set. Valid until the next put. */
const char* hostEnvValue(const HostEnvVariable* pVariable);
const char* hostEnvName(const HostEnvVariable* pVariable);

#ifdef __cplusplus
}
#endif

#endif
