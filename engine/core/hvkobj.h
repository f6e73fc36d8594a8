/* Roots of the engine's index-structure classes.
 *
 * Every class of the index structures derives from CHvkObject and reports
 * failures by throwing CHvkException. Objects belong to whoever made them
 * and are deleted through the virtual destructor (hvk_Delete). */
#ifndef HVKOBJ_H
#define HVKOBJ_H

#include <stdint.h>

#include "hvkbuf.h"
#include "hvkstatus.h"

class CHvkObject {
public:
    CHvkObject() = default;
    CHvkObject(const CHvkObject&) = delete;
    CHvkObject& operator=(const CHvkObject&) = delete;
    virtual ~CHvkObject() = default;
};

/* Destroys and frees an engine object; null is accepted. */
inline void hvk_Delete(CHvkObject* obj) { delete obj; }

/* A buffered engine file. Every failure throws CHvkException naming the
 * file (open: the path that failed). Destroying the object does not close
 * the file: the owner closes it first (hvk_FileRelease does both). */
#define HVK_FILE_PATH_MAX 2075

class CHvkFile : public CHvkObject {
public:
    CHvkFile();
    ~CHvkFile() override = default;

    virtual void open(const char* path, const char* mode);
    virtual void close();
    virtual void readBlock(void* block) { (void)block; }
    /* One record of len bytes, whole; returns non-zero. */
    virtual int read(void* buf, uint32_t len);
    virtual void writeBlock(void* block) { (void)block; }
    virtual void write(const void* data, uint32_t len);
    virtual void seek(int64_t offset, int origin);
    virtual int64_t tell();
    /* 0, or -1 when the file holds an earlier failure; never throws. */
    virtual int flush();

    bool isOpen() const { return m_file != nullptr; }
    /* hvk_BufLargeOutput and hvk_BufLargeInput on the open file. */
    void largeOutput() {
        if (m_file != nullptr) hvk_BufLargeOutput(m_file);
    }
    void largeInput(uint32_t size) {
        if (m_file != nullptr) hvk_BufLargeInput(m_file, size);
    }
    /* hvk_BufKeepReads on the open file; false when it cannot keep them. */
    bool keepReads(uint32_t maxBytes) { return m_file != nullptr && hvk_BufKeepReads(m_file, maxBytes) == 0; }
    const char* path() const { return m_path; }
    int64_t lastPosition() const { return m_lastPosition; }
    /* Logical size of the open file (throws 7/3356 like tell). */
    int64_t size();

protected:
    [[noreturn]] void fail(int32_t retcode, int32_t errcode) const;

    HvkBufFile* m_file = nullptr;
    uint8_t m_buffer[HVK_BUF_SIZE];
    int64_t m_lastPosition = 0;
    char m_path[HVK_FILE_PATH_MAX];
};

/* flush, close, destroy; the first failure goes into status. Null: nothing. */
void hvk_FileRelease(CHvkFile* file, HvkStatus* status);

#endif
