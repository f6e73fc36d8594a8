// One document model file of a new index (tvxcrx.h).
//
// The worker reads the file with the rights of the instance owner, so the
// name from the catalog is confined before anything is read: resolved with
// realpath, the result under the resolved model directory, opened with
// O_NOFOLLOW, and the opened file the resolved one (device and inode).
//
// The text buffer is the file's size plus a zero byte; the size must fit
// 32 bits with that byte, and exactly that many bytes must be read, so a
// file that grew or shrank since its size was taken is refused and no
// uninitialised byte is converted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "host/host_paths.h"
#include "tvxcrx.h"
#include "tvxerror.h"
#include "tvxftidx.h"
#include "zol_cpconv.h"
#include "zol_file.h"
#include "zol_filename.h"

namespace {

constexpr uint64_t kProbe = 0x1B0001DC;
constexpr uint64_t kLargestSize = 0xFFFFFFFEu;  // with its zero byte still 32 bits

uint64_t baseLibraryFileSize(const char* path) {
    const ZolClFilenameABase name(path);
    return ZolClFile(name).getFileSize();
}

TvxModelFileSizeFunction g_fileSize = baseLibraryFileSize;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void fail(TvxError& error, int code, uint64_t reason, const std::string& insert, bool log = false) {
    error.setTvxError(code, kProbe, reason);
    if (!insert.empty()) error.addMsgParameter(insert);
    error.trace(log);
}

void failOnRead(TvxError& error, int errNumber, const std::string& file) {
    TvxErrorSetSystemError(111, errNumber, kProbe, 9, &error.ivErrorInfo);
    error.addMsgParameter(file);
    error.trace(false);
}

// "" when the path cannot be resolved (it does not exist, among others).
std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The model file opened for reading inside the model directory with its
// resolved path, or null with the error (112 or 312, reason 3) set.
File openConfined(const std::string& modelFile, std::string& resolved, TvxError& error) {
    char instance[PATH_MAX];
    const std::string directory = hostInstancePath(-1, instance, sizeof instance) == 0
                                      ? std::string(instance) + "/xdqext/models/"
                                      : std::string();
    if (directory.empty()) {
        fail(error, 312, 3, modelFile);
        return nullptr;
    }
    const std::string named = !modelFile.empty() && modelFile[0] == '/' ? modelFile : directory + modelFile;
    resolved = realPath(named);
    if (resolved.empty()) {
        fail(error, 112, 3, modelFile);
        return nullptr;
    }
    const std::string base = realPath(directory);
    if (base.empty() || resolved.compare(0, base.size() + 1, base + "/") != 0) {
        fail(error, 312, 3, modelFile);
        return nullptr;
    }
    struct stat expected;
    if (::stat(resolved.c_str(), &expected) != 0 || !S_ISREG(expected.st_mode)) {
        fail(error, 112, 3, modelFile);
        return nullptr;
    }
    const int descriptor = ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        fail(error, errno == ELOOP ? 312 : 112, 3, modelFile);
        return nullptr;
    }
    struct stat opened;
    if (::fstat(descriptor, &opened) != 0 || opened.st_dev != expected.st_dev ||
        opened.st_ino != expected.st_ino) {
        ::close(descriptor);
        fail(error, 312, 3, modelFile);
        return nullptr;
    }
    File file(::fdopen(descriptor, "rb"));
    if (!file) {
        ::close(descriptor);
        fail(error, 112, 3, modelFile);
    }
    return file;
}

// The file's bytes followed by a zero byte, exactly `size` bytes read.
std::unique_ptr<char[]> readWhole(FILE* file, uint64_t size, const std::string& modelFile, TvxError& error) {
    if (size > kLargestSize) {
        failOnRead(error, EFBIG, modelFile);
        return nullptr;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    if (!text) {
        fail(error, 105, 7, std::string(), true);
        return nullptr;
    }
    // One byte more than the size, so that the reader reaches the end.
    errno = 0;
    const size_t read = std::fread(text.get(), 1, size + 1, file);
    if (std::ferror(file) || !std::feof(file) || read != size) {
        failOnRead(error, errno, modelFile);
        return nullptr;
    }
    text[size] = '\0';
    return text;
}

}  // namespace

void setModelFileSizeFunction(TvxModelFileSizeFunction function) {
    g_fileSize = function != nullptr ? function : baseLibraryFileSize;
}

unsigned addDocumentModelFile(const std::string& modelName, const std::string& modelFile,
                              const ZolClCCSID& codePage, int32_t formatIdentifier, int32_t modelNumber,
                              TvxFullTextIndex& index, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbe, rc);
    const bool makeDefault = modelNumber == 0;
    std::unique_ptr<char[]> text;
    uint64_t size = 0;
    {
        std::string resolved;
        File file = openConfined(modelFile, resolved, error);
        if (!file) return rc = 1;
        size = g_fileSize(resolved.c_str());
        if (size == 0) {
            fail(error, 246, 5, modelFile);
            return rc = 1;
        }
        text = readWhole(file.get(), size, modelFile, error);
        if (!text) return rc = 1;
    }

    // The base library marks a converter without a route as failed when it
    // is made, so an unsupported code page is told apart first.
    const ZolClCodePage2UTF8Converter converter(codePage);
    if (!converter.isSupported()) {
        error.setTvxError(145, kProbe, 13);
        error.addMsgParameter(static_cast<int>(codePage.getNumber()));
        error.trace(false);
        return rc = 1;
    }
    if (converter.getError().ulErrorId != 0) {
        fail(error, 113, 11, modelFile);
        return rc = 1;
    }
    const uint64_t capacity = converter.getMaximumSizeForLength(size);
    std::unique_ptr<char[]> utf8(new (std::nothrow) char[capacity]);
    if (!utf8) {
        fail(error, 105, 15, std::string(), true);
        return rc = 1;
    }
    const uint64_t length =
        converter.convertBytes(utf8.get(), capacity, static_cast<const void*>(text.get()), size);
    text.reset();
    if (converter.getError().ulErrorId != 0) {
        fail(error, 113, 17, modelFile);
        return rc = 1;
    }
    return rc = index.engineAddDocumentModel(modelName, formatIdentifier,
                                             reinterpret_cast<signed char*>(utf8.get()),
                                             static_cast<unsigned long>(length), makeDefault, error);
}
