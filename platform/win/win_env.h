/* The run-time library's process environment, on POSIX.
 * Updates copy their text; nothing keeps a caller's buffer. */
#ifndef PLATFORM_WIN_ENV_H
#define PLATFORM_WIN_ENV_H

#ifdef __cplusplus
extern "C" {
#endif

/* The value of a variable, or null when it is not set (also for a null or
 * empty name). Valid until the environment changes. */
const char* winGetEnv(const char* pszName);
/* Sets a variable from an entry "NAME=value" (the value may be empty).
 * Returns 0 on success, -1 when the entry is refused: no "=", an empty
 * name, or no memory. */
int winPutEnv(const char* pszSetting);
/* Removes a variable; 0 on success (also when it was not set), -1 for a
 * null, empty or malformed name. */
int winUnsetEnv(const char* pszName);

#ifdef __cplusplus
}
#endif

#endif
