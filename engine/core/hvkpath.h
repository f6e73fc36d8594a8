/* Paths the engine builds: '/' separated, joined in one place. */
#ifndef HVKPATH_H
#define HVKPATH_H

#include <stddef.h>

/* Bytes of a path buffer for a file in a work directory, NUL included. */
#define HVK_WORKPATH 2076

/* Writes dir '/' name into out (cap bytes). An empty dir gives name alone;
 * a dir that ends in '/' gets no second one. Returns 0, or -1 (out empty)
 * when the result does not fit. */
int hvk_PathJoin(char* out, size_t cap, const char* dir, const char* name);

/* The texts a, b and c one after the other into out (cap bytes), cut to
 * fit and NUL-terminated as snprintf(out, cap, "%s%s%s", a, b, c) would
 * write them; returns the length they take whole. Null b or c: none. No
 * format is parsed: paths are made so for every search. */
size_t hvk_TextCat(char* out, size_t cap, const char* a, const char* b = nullptr, const char* c = nullptr);

/* dir made absolute against the working directory, once: a relative dir
 * (empty: the working directory itself) joined onto it, its "." components
 * and repeated '/' left out. Returns 0 with out filled, or -1 when dir is
 * absolute already, names an alternative directory (a tab in it), or the
 * working directory cannot be had or the result does not fit. */
int hvk_PathAbsolute(char* out, size_t cap, const char* dir);

/* A bare file name: not empty, no directory part, not "." or "..". */
bool hvk_PathIsBareName(const char* name);

/* The directory in which the engine looks for its tuning file and its
 * binary-trace switch: the one set by hvk_SetConfigDir, else the
 * environment variable TVX_HVK_CONFIG_DIR, else "" (the current directory). */
void hvk_SetConfigDir(const char* dir); /* null or "" clears the setting */
/* Joins name onto the configuration directory; same result as hvk_PathJoin. */
int hvk_ConfigPath(char* out, size_t cap, const char* name);

#endif
