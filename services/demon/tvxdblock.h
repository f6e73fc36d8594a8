/* The command block of a daemon command channel: 6430 bytes of shared
 * memory, all zero when created.
 *
 *   offset  width  field            written by        holds
 *        0    129  channelName      client            the channel name as the client gave it
 *      129      9  command          client, service   "change"; the service's "notset"
 *      138    129  databaseName     client            database name
 *      267     19  indexIdentifier  client            index identifier
 *      286   2048  updateFrequency  client            update frequency text or "NONE"
 *     2334   2048  commandLine      client            command line to schedule
 *     4382   2048  errorArea        service           the service's error object, exported
 *
 * Every text is single-byte and ends with a NUL inside its width, with one
 * exception: a command line of the full 2048 characters puts its NUL into
 * the first byte of the error area, which the service overwrites only after
 * reading the command line. Readers therefore take a field with its width as
 * bound (demonText) and never read past it; writers of a field fill it
 * through the block's bytes (putDemonText), never through the neighbouring
 * member. */
#ifndef SERVICES_DEMON_TVXDBLOCK_H
#define SERVICES_DEMON_TVXDBLOCK_H

#include <stddef.h>
#include <string.h>

#include <string>

struct DemonCommandBlock {
    char channelName[129];
    char command[9];
    char databaseName[129];
    char indexIdentifier[19];
    char updateFrequency[2048];
    char commandLine[2048];
    char errorArea[2048];
};
static_assert(sizeof(DemonCommandBlock) == 6430, "command block layout");
static_assert(offsetof(DemonCommandBlock, command) == 129, "command block layout");
static_assert(offsetof(DemonCommandBlock, databaseName) == 138, "command block layout");
static_assert(offsetof(DemonCommandBlock, indexIdentifier) == 267, "command block layout");
static_assert(offsetof(DemonCommandBlock, updateFrequency) == 286, "command block layout");
static_assert(offsetof(DemonCommandBlock, commandLine) == 2334, "command block layout");
static_assert(offsetof(DemonCommandBlock, errorArea) == 4382, "command block layout");

inline constexpr unsigned kDemonBlockSize = sizeof(DemonCommandBlock);

/* The text of a field, at most its width. */
template <size_t Width>
std::string demonText(const char (&field)[Width]) {
    return std::string(field, strnlen(field, Width));
}

/* Writes text and its NUL at the field's offset in the block; the caller
 * has checked that they fit (the command line's NUL may reach the error
 * area). */
inline void putDemonText(DemonCommandBlock& block, size_t offset, const std::string& text) {
    memcpy(reinterpret_cast<unsigned char*>(&block) + offset, text.c_str(), text.size() + 1);
}

#endif
