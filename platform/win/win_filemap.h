/* File mappings (shared memory) on POSIX: backed by memory ("the paging
 * file") or by a file, named in the instance namespace or unnamed. */
#ifndef PLATFORM_WIN_FILEMAP_H
#define PLATFORM_WIN_FILEMAP_H

#include <stddef.h>
#include <stdint.h>

#include "win/win_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

/* Creates a mapping of `size` bytes (high and low 32 bits) backed by memory
 * (file INVALID_HANDLE_VALUE; size must not be 0) or by the file (size 0: the
 * file's size; a larger size extends the file). When a live mapping of that
 * name exists, returns a handle to it with the last error
 * ERROR_ALREADY_EXISTS (its own size and backing count, the arguments do
 * not); another kind of object of that name gives null and
 * ERROR_INVALID_HANDLE. Otherwise the last error is 0 after success. */
HANDLE CreateFileMapping(HANDLE file, SECURITY_ATTRIBUTES* security, uint32_t protect, uint32_t sizeHigh,
                         uint32_t sizeLow, const char* name);

/* Opens a live named mapping; null with ERROR_FILE_NOT_FOUND when there is
 * none. */
HANDLE OpenFileMapping(uint32_t desiredAccess, BOOL inheritHandle, const char* name);

/* Maps a view from a 64 KiB aligned offset; bytes 0 maps to the end. A view
 * keeps its mapping alive after the mapping's handle is closed. Null with
 * ERROR_ACCESS_DENIED when the view reaches past the mapping or needs access
 * the handle lacks, ERROR_MAPPED_ALIGNMENT for an unaligned offset and
 * ERROR_FILE_INVALID when the file behind it has been cut short. */
void* MapViewOfFile(HANDLE mapping, uint32_t desiredAccess, uint32_t offsetHigh, uint32_t offsetLow,
                    size_t bytes);

BOOL UnmapViewOfFile(const void* baseAddress);

/* The size in bytes of the mapping behind the handle (what a whole view
 * maps); FALSE with ERROR_INVALID_HANDLE for no mapping. */
BOOL winMappingSize(HANDLE mapping, uint64_t* size);

#ifdef __cplusplus
}

#include <sys/types.h>

namespace tvxwin {
// True when a file mapping of this process covers the file beyond `size`.
bool fileMappedBeyond(dev_t dev, ino_t ino, uint64_t size);
}  // namespace tvxwin
#endif

#endif
