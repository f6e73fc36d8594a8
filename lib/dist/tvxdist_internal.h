// What the files of the distribution library share: the probe identifiers
// of its operations, the number reading of the partition side and the files
// of the instance's work folder.
#ifndef LIB_DIST_TVXDIST_INTERNAL_H
#define LIB_DIST_TVXDIST_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace tvxdist {

// Component 0x1B00 in the high half, the operation's number in the low one.
constexpr uint64_t kFromCommandLine = 0x1B000358;
constexpr uint64_t kReset = 0x1B000359;
constexpr uint64_t kAddParameter = 0x1B00035A;
constexpr uint64_t kGetString = 0x1B00035B;
constexpr uint64_t kGetWord32 = 0x1B00035C;
constexpr uint64_t kSetErrorInformation = 0x1B00035D;
constexpr uint64_t kImportArgs = 0x1B00035E;
constexpr uint64_t kExportArgs = 0x1B00035F;
constexpr uint64_t kExecute = 0x1B000360;
constexpr uint64_t kStartThread = 0x1B000362;
constexpr uint64_t kDistribute = 0x1B000363;

// The size of a flat form in an error file.
constexpr size_t kErrorFileSize = 4096;

// A decimal number as the partition side and the partition list read it:
// leading white space, an optional sign, the digits up to the first other
// character (none give 0); the value modulo 2 to the 32nd, so every unsigned
// text reads back. end, when given, is set behind the digits, or to text
// when there are none.
uint32_t decimalModulo(const char* text, const char** end = nullptr);

// The host's partition number of this process; -1 counts as 0.
int32_t ownPartition();

// "<instance directory>/tmp", created owner-only when missing. False when
// there is no instance or the name is no folder of its own (a symbolic link
// is refused); failed then names what could not be used.
bool workFolder(std::string& folder, std::string& failed);

// Files the instance's processes share: 0600, or 0660 when the instance
// directory gives its group access.
mode_t sharedFileMode();

// A new file for writing, created exclusively and never through a symbolic
// link, closed on exec; -1 with errno.
int createExclusive(const std::string& path);

// Writes all bytes, resuming after interrupts; false with errno.
bool writeAll(int fd, const char* data, size_t length);

}  // namespace tvxdist

#endif
