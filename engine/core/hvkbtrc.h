/* Binary operation trace: every call of an index-changing export, with its
 * arguments, the data they point to and the status record, appended to a
 * per-process file "HVKbtrc<pid %.6x>000000" (owner-only) in the engine's
 * configuration directory, while a switch file "HVKbtrc" exists there.
 *
 * Each record opens the file, appends and closes it again:
 *   head (17 bytes): be32 3, byte 1, be64 time, be32 pid
 *   be16 operation code 1..14, the operation's fields, mostly the status
 *   record (1064 bytes; retcode, errcode, system_errno, errvalue big-endian)
 *   and the end marker EE EE.
 * Integers are big-endian; "addresses" are the 8 bytes of a pointer as the
 * process holds it. Texts: their be16 lengths (terminator counted) first,
 * then the texts with their terminators. A record that cannot be written
 * whole ends where the write failed, without end marker; nothing is
 * reported to the caller. */
#ifndef HVKBTRC_H
#define HVKBTRC_H

#include <stdio.h>

#include "hvkapi.h"
#include "hvkbuf.h"

char hvk_BtrcEnabled();
HvkBufFile* hvk_BtrcOpen(const char* mode);
void hvk_BtrcClose(HvkBufFile* f);

/* Pieces; 0 on success (also when the address is null), 1 on a failure. */
int hvk_BtrcPutStatus(HvkBufFile* f, const HvkStatus* gsp);
int hvk_BtrcPutCreateParm(HvkBufFile* f, const HvkCreateParm* p);
int hvk_BtrcPutStopFiles(HvkBufFile* f, const HvkCreateParm* p);
int hvk_BtrcAppendSysFile(HvkBufFile* f, const HvkSysParm* sysp);
int hvk_BtrcPutDocInfo(HvkBufFile* f, const HvkDocInfo* d);
int hvk_BtrcPutFields(HvkBufFile* f, const HvkBoundaryInfo* b, const char* text);
int hvk_BtrcPutItems(HvkBufFile* f, int32_t n, const HvkItemValue* items);

/* One writer per operation. */
void hvk_BtrcCreateIndexInit(void** cwpp, const char* idxname, const char* outdir, const char* wrkdir,
                             uint8_t operation, uint8_t batchonline, const HvkCreateParm* hcparmp,
                             const HvkSysParm* sysp, const int32_t* currmaxdoc, const HvkStatus* gsp);
void hvk_BtrcCreateIndexOneDoc(void* cwh, const char* text, int32_t len, int32_t docno,
                               const int32_t* startpos, const HvkBoundaryInfo* beip,
                               const HvkDocInfo* docinfo, const HvkStatus* gsp);
void hvk_BtrcCreateItemIndexOneDoc(void* voidcwp, int32_t docno, int32_t item_num, const HvkItemValue* item,
                                   const HvkDocInfo* docinfo, const HvkStatus* gsp);
void hvk_BtrcCreateIndexLast(void* cwh, const HvkStatus* gsp);
void hvk_BtrcSimple(void* addr, uint8_t value, const HvkStatus* gsp, uint16_t code);
void hvk_BtrcCreateIndexTerm(void* pvoidcwh, uint8_t go_or_cancel, const HvkStatus* gsp);
void hvk_BtrcDeleteDocs(void* cwh, int32_t n, const int32_t* docs, const void* rsv, const HvkStatus* gsp);
void hvk_BtrcMergeIndex(void** voidmwpp, const char* idxname, const char* idxdir, const char* wrkdir,
                        const HvkSysParm* sysp, const HvkStatus* gsp);
void hvk_BtrcMergeIndexFinish(void* voidmwp, uint8_t go_or_cancel, const HvkStatus* gsp);
void hvk_BtrcDeleteDoc(void** cwp, const char* idxname, const char* idxdir, const char* wrkdir,
                       int32_t numdoc, const int32_t* docNO, const HvkSysParm* sysp, const HvkStatus* gsp);
void hvk_BtrcDeleteDocFinish(void* cwp, uint8_t go_or_cancel, const HvkStatus* gsp);
void hvk_BtrcVerifyIndex(const char* idxname, const char* idxdir, const char* outfn, uint32_t flags,
                         const void* docip, const HvkStatus* gsp);
void hvk_BtrcMoveIndex(uint8_t function, const char* idxname, const char* idxdir, const char* targetname,
                       const HvkStatus* gsp);
void hvk_BtrcDeleteIndex(uint8_t function, const char* idxname, const char* idxdir, const HvkStatus* gsp);
void hvk_BtrcStatus(const void* handle, int32_t value, const HvkStatus* gsp);

/* Diagnostic formatter: 81-character lines of label, offset, 16 bytes in
 * hexadecimal (four groups) and as characters. */
void hvk_HexDump(FILE* out, const char* label, const void* bytes, int32_t len);
void hvk_HexNibbles(char* out, uint8_t byte);

#endif
