/* The per-partition directories of a text index: every index, work and
 * persistent cache directory holds one sub-directory per partition,
 * "NODE" followed by the partition number with at least four digits
 * ("/ix" and partition 3 give "/ix/NODE0003", 12345 gives
 * "/ix/NODE12345"). A base directory given with a trailing "/" gets no
 * second one. The index driver appends the same name when it binds an
 * index, so the directories made here are the ones the engine uses.
 *
 * The functions are linked into the create-index and the alter-index
 * worker; their errors carry the probe identifiers of the program, which
 * its main routine sets before the work. */
#ifndef TVXNODEDIR_H
#define TVXNODEDIR_H

#include <cstdint>
#include <string>

class TvxError;

/* The probe identifiers of getNodeDirectoryName and createIndexDirectories
 * in the program (those of the create-index worker until set). */
void setNodeDirectoryProbes(uint64_t nameProbe, uint64_t createProbe);

/* Replaces output with the directory's per-partition name; always 0. */
unsigned getNodeDirectoryName(unsigned partition, const std::string& directory, std::string& output,
                              TvxError& error);

/* 0 when the directory exists and its per-partition sub-directory exists or
 * was made (mode 0700); an existing one is reused as it is. 1 with 107
 * (reason 7) when the directory does not exist, with 227 (reason 9) when
 * the sub-directory cannot be made; both carry the directory as given. */
unsigned createIndexDirectories(unsigned partition, const std::string& directory, TvxError& error);

#endif
