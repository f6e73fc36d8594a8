// Helpers shared by the host services; not for product code.
#ifndef PLATFORM_HOST_INTERNAL_H
#define PLATFORM_HOST_INTERNAL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hostint {

// Current instance name; 0 or HOST_RC_NO_INSTANCE.
int32_t currentInstance(std::string& name);
// Existing instance directory; 0, HOST_RC_NO_INSTANCE or HOST_RC_NO_INSTANCE_DIR.
int32_t instanceDirectory(std::string& dir);
// Changes whenever the instance of the process may have changed.
uint32_t instanceGeneration();

// NAME = value settings of a file; names upper-cased; false when unreadable.
bool readSettings(const std::string& path, std::map<std::string, std::string>& out);
// One setting of instance.cfg of the current instance; empty when absent.
std::string instanceSetting(const std::string& name);
// Lines of a text file without their line ends (CRLF or LF).
bool readLines(const std::string& path, std::vector<std::string>& lines);
// Writes a file beside the target and moves it into place.
bool writeFileAtomic(const std::string& path, const std::string& data, unsigned mode);

// "2026-12-16-23.05.18.123456" in local time.
std::string timestampText();
// Process name (from /proc/self/comm).
const std::string& processName();
uint32_t threadId();

// Diagnostic level of the instance (3 without one).
int32_t diagLevel();
// Files of one catalogued database (db/<ALIAS>); empty when not catalogued.
std::string databaseDirectory(const std::string& alias);

}  // namespace hostint

#endif
