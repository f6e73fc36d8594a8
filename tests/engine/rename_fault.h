/* A rename that fails with EIO while its source path contains a chosen
 * text, for the tests of commits and merges that must roll back. */
#ifndef TESTS_ENGINE_RENAME_FAULT_H
#define TESTS_ENGINE_RENAME_FAULT_H

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/core/hvkbuf.h"

// Renames whose source contains this text fail; empty: none do.
inline std::string g_failRenameOf;

inline int failingRename(const char* from, const char* to) {
    if (!g_failRenameOf.empty() && strstr(from, g_failRenameOf.c_str()) != nullptr) {
        errno = EIO;
        return -1;
    }
    return ::rename(from, to);
}

inline const HvkFsHooks kFailingRenameHooks = {nullptr, nullptr, nullptr, failingRename, nullptr,
                                               nullptr, nullptr, nullptr, nullptr};

#endif
