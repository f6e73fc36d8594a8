/* The host-database services, all in one include. */
#ifndef PLATFORM_HOST_HOST_H
#define PLATFORM_HOST_HOST_H

#include "host/host_codepage.h"
#include "host/host_config.h"
#include "host/host_defs.h"
#include "host/host_diaglog.h"
#include "host/host_file.h"
#include "host/host_format.h"
#include "host/host_mem.h"
#include "host/host_message.h"
#include "host/host_paths.h"
#include "host/host_process.h"
#include "host/host_trace.h"

#endif
