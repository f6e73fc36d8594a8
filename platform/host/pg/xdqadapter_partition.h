/* The session's partition, the setting xdqhost.partition
 * (xdqadapter_partition.c). */
#ifndef XDQADAPTER_PARTITION_H
#define XDQADAPTER_PARTITION_H

#include "postgres.h"

/* Defines the setting as the module's own (called when the module loads):
 * every assignment then reaches the module, which reads it per call
 * without a look-up by name. Unset, it is empty. */
void xdq_partition_define(void);

/* The setting as a number, 0 when empty: read as strtol reads it, or
 * (strict) as int4in does, raising its error for text that is no
 * integer. */
int32 xdq_session_partition(bool strict);

#endif
