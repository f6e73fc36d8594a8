/* The engine's buffered files.
 *
 * Every engine file goes through this layer. A path that is a directory is
 * a chunked file: numbered chunk files "<dir>/0000", "<dir>/0001", ... seen
 * as one byte stream; a file created through hvk_BufOpen is always created
 * as such a directory. Logical byte p lies in chunk p / chunk size at offset
 * p % chunk size; all chunks but the last are exactly the chunk size long.
 * The chunk size is unknown (HVK_POS_MAX) while only chunk 0 exists and is
 * learnt from the file system: a write refused with EFBIG fixes it at the
 * chunk's length at that moment. Once known it never changes.
 *
 * Output is buffered: it reaches the file when the buffer fills, at a
 * flush, seek or read, and at the close, and a failure to write it is
 * reported by that call. The buffer is the read buffer unless
 * hvk_BufLargeOutput asked for more. A seek back into bytes still in the
 * read buffer is served from it.
 *
 * Failures are result values plus errno; an error, once saved in the
 * record, makes it refuse every transfer until it is closed.
 * Open, remove and rename retry while the file is in use (errno EBUSY;
 * ETXTBSY and EAGAIN are reported as EBUSY), with a numbered warning on
 * standard error before each retry; permission and not-found errors are
 * never retried. Files are created with mode 0660 (the process umask
 * applies; it is never changed here). */
#ifndef HVKBUF_H
#define HVKBUF_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "hvkapi.h"

#define HVK_BUF_SIZE 4096
#define HVK_WBUF_SIZE 65536 /* see hvk_BufLargeOutput */
#define HVK_POS_MAX INT64_C(0x7ffffffffffffffe)
#define HVK_CHUNK_MAX 0xffff
#define HVK_FILE_PERM 0660

/* Open flags, with the values the engine's records and traces use. */
enum {
    HVK_O_RDONLY = 0,
    HVK_O_WRONLY = 1,
    HVK_O_RDWR = 2,
    HVK_O_APPEND = 8,
    HVK_O_CREAT = 0x100,
    HVK_O_TRUNC = 0x200
};

struct HvkBufFile {
    int32_t fd; /* plain file, or the current chunk; -1 none */
    uint32_t capacity;
    uint8_t* buf;
    uint8_t* cursor;
    uint32_t avail; /* mode 'R': bytes not yet delivered */
    char mode;      /* 'R', 'W' or 0 */
    int64_t filepos;
    int32_t error; /* errno of the first failure; -13 short write, -14 wrong mode */
    uint8_t eof;
    char* chunkdir; /* null for a plain file */
    uint32_t flags;
    uint32_t perm;
    int64_t logpos;
    int64_t logsize;
    int64_t chunksize;
    int32_t curchunk;
    int64_t chunkoff;          /* chunk descriptor's offset, -1 unknown; reads keep it */
    uint8_t* rbuf;             /* the read buffer (own or the caller's) */
    uint32_t rcap;             /* its size */
    uint8_t* wbuf;             /* the write buffer, once output outgrew rbuf; or null */
    uint32_t wcap;             /* its size; 0: output stays in rbuf */
    uint8_t* rheap;            /* hvk_BufLargeInput's read buffer, or null */
    struct HvkKeptReads* kept; /* hvk_BufKeepReads' copies, or null */
    uint8_t own[HVK_BUF_SIZE];
};

HvkBufFile* hvk_BufOpen(const char* path, const char* mode);
HvkBufFile* hvk_BufOpenTry(const char* path, const char* mode);
/* One attempt; chunking 0 opens path as a plain file with permission perm. */
HvkBufFile* hvk_BufOpenOnce(const char* path, const char* mode, int chunking, uint32_t perm = HVK_FILE_PERM);
uint32_t hvk_BufRead(void* dst, uint32_t size, uint32_t count, HvkBufFile* f);
uint32_t hvk_BufWrite(const void* src, uint32_t size, uint32_t count, HvkBufFile* f);
int hvk_BufSeek(HvkBufFile* f, int64_t offset, int whence);
int64_t hvk_BufTell(HvkBufFile* f);
int hvk_BufFlush(HvkBufFile* f);
int hvk_BufEof(HvkBufFile* f);
int hvk_BufClose(HvkBufFile* f);
void hvk_BufCloseChecked(HvkBufFile* f, const char* name, int32_t errcode, HvkStatus* status);
int hvk_BufReaderInit(HvkBufFile* f, uint8_t* buffer, uint32_t size);
/* Output that outgrows the read buffer collects in a buffer of
 * HVK_WBUF_SIZE bytes: one write per HVK_WBUF_SIZE bytes of appends, and a
 * write failure shows at a later call or at the close. */
void hvk_BufLargeOutput(HvkBufFile* f);
/* Reads go through a buffer of size bytes (HVK_WBUF_SIZE unless given) of
 * the file's own: for files read front to back in small pieces. Without
 * memory for it the file keeps its buffer. Call before the first transfer. */
void hvk_BufLargeInput(HvkBufFile* f, uint32_t size = HVK_WBUF_SIZE);

/* Reads of a read-only chunked file keep a copy of what they read, up to
 * maxBytes in all (the oldest copies go first); a read asking again for
 * the same bytes at the same place takes the copy. For files held open
 * across searches whose content never changes in place: the copies go
 * with the file's close. 0, or -1 when the file is of another kind. */
int hvk_BufKeepReads(HvkBufFile* f, uint32_t maxBytes);

/* Low level. */
int hvk_SysOpen(const char* path, uint32_t flags, uint32_t perm);
int64_t hvk_BufSysRead(HvkBufFile* f, void* buf, int64_t n);
int64_t hvk_BufSysWrite(HvkBufFile* f, const void* data, int64_t n);
int64_t hvk_BufSysSeek(HvkBufFile* f, int64_t offset, int origin);
/* "<path>/<n as %04x>", malloc'd (the caller frees it); null on failure. */
char* hvk_ChunkName(const char* path, int32_t n);
int hvk_ChunkOpen(HvkBufFile* f, int32_t n);
int hvk_ChunkFillGap(HvkBufFile* f);
/* Logical size of an open file (plain: its length). */
int64_t hvk_BufSize(HvkBufFile* f);

/* File-system helpers. */
int hvk_RemoveFile(const char* path);
int hvk_RemoveOnce(const char* path);
int hvk_RenameFile(const char* from, const char* to);
int hvk_MakeDirs(const char* path);
int hvk_Access(const char* path, int mode);
/* One directory made or removed, through the test seams. */
int hvk_MakeDir(const char* path, mode_t mode);
int hvk_RemoveDir(const char* path);
/* Removes the tree at path, every file and directory through the seams; a
 * missing path is no failure. 0, else errno. */
int hvk_TreeRemove(const char* path);
/* Makes a file's or a directory's contents durable (a chunked file: each
 * chunk, then its directory). 0, else -1 with errno. */
int hvk_SyncPath(const char* path);
/* Starts writing a regular file's pages back without waiting for them, so
 * that the syncs after it overlap; a hint: a failure does nothing. */
void hvk_StartWriteback(const char* path);

/* A run of writes (a flush, a merge, a buffer written out) that changes the
 * thread's signal mask once instead of around every write: SIGXFSZ stays
 * blocked while the outermost run lives, and a signal raised by a write
 * that hit the file-size limit is consumed right after that write.
 * Runs nest; a write outside any run blocks the signal around itself. */
class HvkWriteRun {
public:
    HvkWriteRun();
    ~HvkWriteRun();
    HvkWriteRun(const HvkWriteRun&) = delete;
    HvkWriteRun& operator=(const HvkWriteRun&) = delete;
};

/* Test seams: the system calls behind the layer, the retry count and the
 * sleep between retries. Null fields keep the real call. */
struct HvkFsHooks {
    int (*open)(const char* path, int oflags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t n);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    void (*sleep_ms)(uint32_t ms);
    int (*access)(const char* path, int mode);
    int (*fsync)(int fd);
    int (*mkdir)(const char* path, mode_t mode);
    int (*rmdir)(const char* path);
};
void hvk_FsSetHooks(const HvkFsHooks* hooks);
void hvk_FsSetRetry(int32_t count, uint32_t delay_ms); /* defaults 360, 5000 */

#endif
