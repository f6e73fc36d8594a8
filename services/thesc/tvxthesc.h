// xdqextth: compiles one thesaurus definition file into a dictionary
// through the thesaurus engine's register function.
//
//   xdqextth -f <definition file> -ccsid <n> [-t | -targetDirectory <dir>]
//            [-v] [-quiet] [-copyright] [-h | -H | -? | -help]
//
// Every outcome is one numbered message of the run's error object, printed
// from "tvxadm.mo" at the end. The dictionary is named after the file's
// base name and written to "-t" (else "-targetDirectory", else the file's
// directory, else "."); a dictionary of that name is compiled anew.
//
// Linux names: the directory part ends at the last "/" and keeps it ("\"
// is an ordinary character of a name); lengths count bytes.
//
// Exit status: 0 when the last entry holds no error, else the low 8 bits
// of its message number, and 255 when those are 0 (a status of 0 would
// read as success): 841 exits 73, 847 exits 79, 112 exits 112.
#ifndef SERVICES_THESC_TVXTHESC_H
#define SERVICES_THESC_TVXTHESC_H

#include <cstdint>

#include "hvkcnetapi.h"
#include "tvxerror.h"

// The register call; the program passes hvkCNETregist.
using TvxRegistFunction = void (*)(const char* name, const char* dir, const HvkCNETRegistParams* params,
                                   const HvkCNETCodePage* codePage, const HvkCNETOptions* options,
                                   void* reserved, HvkCNETStatus* status);

// Buffers of the dictionary directory and name (259 and 255 bytes of text).
constexpr uint32_t TVX_THESC_NAME_BUFFER = 260;

// The whole run: the exit status.
int tvxThesaurusCompile(int argc, const char* const* argv, TvxRegistFunction regist);

// The engine code page of a CCSID; 0, or 1 with error 145 recorded.
uint32_t getDictionaryCodePage(int32_t ccsid, uint8_t& codePage, TvxError& error);
// Checks the definition file name and fills the dictionary directory and
// name (buffers of TVX_THESC_NAME_BUFFER); 0, or 1 with 844 to 847 recorded.
uint32_t checkDefinitionFile(const char* pFileName, char* pDirectory, char* pName, TvxError& error);
// Records the one error that a failed register call's status stands for.
void setRegistError(const HvkCNETStatus& status, TvxError& error);
// The status's codes, line and file names to the host trace.
void traceRegistStatus(const HvkCNETStatus& status);
// The exit status of an error object's last entry.
int tvxThescExitStatus(const TvxError& error);

#endif
