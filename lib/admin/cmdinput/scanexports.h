// The names a flex scanner of the command language exports under flex's
// usual names (prefix pub: pub_create_buffer, ..., pubrestart, pubtext,
// publeng, pubin, pubout), defined over the generated scanner's own (prefix
// own), so that the library's calls stay with its own scanner whatever else
// a program defines.
//
// Expanded in a scanner's header, with C linkage:
//   TVXADM_SCANNER_BUFFER_DECLARATIONS(pub)  the ten buffer functions,
//       exported (pub_create_buffer, pub_delete_buffer, pub_flush_buffer,
//       pub_init_buffer, pub_load_buffer_state, pub_scan_buffer,
//       pub_scan_bytes, pub_scan_string, pub_switch_to_buffer, pubrestart)
//   TVXADM_SCANNER_VARIABLE_DECLARATIONS(pub) the four variables, exported
// Expanded in the rules file's user code, after any of flex's macros for
// the exported names are undefined:
//   TVXADM_SCANNER_BUFFER_EXPORTS(pub, own)  the ten buffer functions, each
//       calling the generated one
//   TVXADM_SCANNER_VARIABLE_EXPORTS(pub)     the four variables, null and 0
//   TVXADM_SCANNER_PUBLISH(pub, own)         statements copying the
//       scanner's variables into the exported ones
// The exported variables are copies, not the scanner's own: a program that
// names them holds copies of its own (copy relocations), which the library
// writes through their exported names after every token.
#ifndef LIB_ADMIN_CMDINPUT_SCANEXPORTS_H
#define LIB_ADMIN_CMDINPUT_SCANEXPORTS_H

#include <stddef.h>
#include <stdio.h>

#include "tvxadmci_export.h"

struct yy_buffer_state;

#define TVXADM_SCANNER_BUFFER_DECLARATIONS(pub)                                       \
    TVXADMCI_EXPORT yy_buffer_state* pub##_create_buffer(FILE* file, int size);       \
    TVXADMCI_EXPORT void pub##_delete_buffer(yy_buffer_state* buffer);                \
    TVXADMCI_EXPORT void pub##_flush_buffer(yy_buffer_state* buffer);                 \
    TVXADMCI_EXPORT void pub##_init_buffer(yy_buffer_state* buffer, FILE* file);      \
    TVXADMCI_EXPORT void pub##_load_buffer_state(void);                               \
    TVXADMCI_EXPORT yy_buffer_state* pub##_scan_buffer(char* base, size_t size);      \
    TVXADMCI_EXPORT yy_buffer_state* pub##_scan_bytes(const char* bytes, int length); \
    TVXADMCI_EXPORT yy_buffer_state* pub##_scan_string(const char* text);             \
    TVXADMCI_EXPORT void pub##_switch_to_buffer(yy_buffer_state* buffer);             \
    TVXADMCI_EXPORT void pub##restart(FILE* file);

#define TVXADM_SCANNER_VARIABLE_DECLARATIONS(pub) \
    TVXADMCI_EXPORT extern char* pub##text;       \
    TVXADMCI_EXPORT extern int pub##leng;         \
    TVXADMCI_EXPORT extern FILE* pub##in;         \
    TVXADMCI_EXPORT extern FILE* pub##out;

#define TVXADM_SCANNER_BUFFER_EXPORTS(pub, own)                                                           \
    YY_BUFFER_STATE pub##_create_buffer(FILE* file, int size) { return own##_create_buffer(file, size); } \
    void pub##_delete_buffer(YY_BUFFER_STATE buffer) { own##_delete_buffer(buffer); }                     \
    void pub##_flush_buffer(YY_BUFFER_STATE buffer) { own##_flush_buffer(buffer); }                       \
    void pub##_init_buffer(YY_BUFFER_STATE buffer, FILE* file) { own##_init_buffer(buffer, file); }       \
    void pub##_load_buffer_state(void) { own##_load_buffer_state(); }                                     \
    YY_BUFFER_STATE pub##_scan_buffer(char* base, size_t size) { return own##_scan_buffer(base, size); }  \
    YY_BUFFER_STATE pub##_scan_bytes(const char* bytes, int length) {                                     \
        return own##_scan_bytes(bytes, length);                                                           \
    }                                                                                                     \
    YY_BUFFER_STATE pub##_scan_string(const char* text) { return own##_scan_string(text); }               \
    void pub##_switch_to_buffer(YY_BUFFER_STATE buffer) { own##_switch_to_buffer(buffer); }               \
    void pub##restart(FILE* file) { own##restart(file); }

#define TVXADM_SCANNER_VARIABLE_EXPORTS(pub)   \
    TVXADMCI_EXPORT char* pub##text = nullptr; \
    TVXADMCI_EXPORT int pub##leng = 0;         \
    TVXADMCI_EXPORT FILE* pub##in = nullptr;   \
    TVXADMCI_EXPORT FILE* pub##out = nullptr;

#define TVXADM_SCANNER_PUBLISH(pub, own) \
    pub##text = own##text;               \
    pub##leng = own##leng;               \
    pub##in = own##in;                   \
    pub##out = own##out;

#endif
