/* The buffered engine file class and its release bridge. */
#include "hvkobj.h"

#include <string.h>

CHvkFile::CHvkFile() {
    memset(m_buffer, 0, sizeof m_buffer);
    memset(m_path, 0, sizeof m_path);
}

void CHvkFile::fail(int32_t retcode, int32_t errcode) const { throw CHvkException(retcode, errcode, m_path); }

void CHvkFile::open(const char* path, const char* mode) {
    // A path that the name field cannot hold whole would name another file.
    size_t n = path != nullptr ? strlen(path) : 0;
    m_file = nullptr;
    if (path == nullptr || n >= HVK_FILE_PATH_MAX) throw CHvkException(HVK_RC_OPEN, 3351, path);
    m_file = hvk_BufOpen(path, mode);
    if (m_file == nullptr) throw CHvkException(HVK_RC_OPEN, 3351, path);
    hvk_BufReaderInit(m_file, m_buffer, sizeof m_buffer);
    memcpy(m_path, path, n + 1);
}

void CHvkFile::close() {
    if (m_file == nullptr) return;
    int rc = hvk_BufClose(m_file);
    m_file = nullptr;
    if (rc != 0) fail(HVK_RC_CLOSE, 3352);
}

int CHvkFile::read(void* buf, uint32_t len) {
    if (len == 0) return 1;
    if (m_file == nullptr || hvk_BufRead(buf, len, 1, m_file) != 1) fail(HVK_RC_READ, 3353);
    return 1;
}

void CHvkFile::write(const void* data, uint32_t len) {
    if (len == 0) return;
    if (m_file == nullptr || hvk_BufWrite(data, len, 1, m_file) != 1) fail(HVK_RC_WRITE, 3354);
}

void CHvkFile::seek(int64_t offset, int origin) {
    if (m_file == nullptr || hvk_BufSeek(m_file, offset, origin) != 0) fail(HVK_RC_SEEK, 3355);
}

int64_t CHvkFile::tell() {
    m_lastPosition = m_file != nullptr ? hvk_BufTell(m_file) : -1;
    if (m_lastPosition == -1) fail(HVK_RC_TELL, 3356);
    return m_lastPosition;
}

int CHvkFile::flush() { return m_file != nullptr ? hvk_BufFlush(m_file) : 0; }

int64_t CHvkFile::size() {
    // Pending output counts; read-ahead stays where it is.
    if (m_file == nullptr || (m_file->mode == 'W' && hvk_BufFlush(m_file) != 0)) fail(HVK_RC_TELL, 3356);
    int64_t n = hvk_BufSize(m_file);
    if (n < 0) fail(HVK_RC_TELL, 3356);
    return n;
}

void hvk_FileRelease(CHvkFile* file, HvkStatus* status) {
    if (file == nullptr) return;
    bool failed = false;
    if (file->flush() != 0) {
        // A buffered write that never reached the file is a write failure.
        failed = true;
        if (status != nullptr) hvk_StatusSet(status, HVK_RC_WRITE, 3354, file->path(), nullptr, 0);
    }
    try {
        file->close();
    } catch (const CHvkException& e) {
        if (!failed && status != nullptr) hvk_StatusCopy(status, e);
    }
    hvk_Delete(file);
}
