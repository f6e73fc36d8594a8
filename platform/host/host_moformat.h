/* Layout of a compiled message file (".mo"), written by xdqmsgc at build time
 * and read by hostGetMessage. All integers little-endian.
 *
 *   0   char[8]  "XDQMSG01"
 *   8   uint32   entry count n
 *   12  uint32   code page of the texts (1208)
 *   16  n x { int32 number; uint32 offset; uint32 length }  sorted by number
 *   ..  texts, UTF-8, offsets from the start of the file, no terminators
 *
 * Texts mark inserts with %1 ... %10; "%%" is a percent sign. Numbers are
 * unique. */
#ifndef PLATFORM_HOST_MOFORMAT_H
#define PLATFORM_HOST_MOFORMAT_H

#include <stdint.h>

#define HOST_MO_MAGIC "XDQMSG01"
#define HOST_MO_HEADER_SIZE 16u
#define HOST_MO_ENTRY_SIZE 12u

#endif
