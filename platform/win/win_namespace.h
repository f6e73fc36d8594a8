// The instance namespace of named kernel objects (mappings, events,
// mutexes), for the platform layers that implement them.
//
// A name ("Global\" or "Local\" prefix dropped: all processes of an instance
// share one namespace, as the services of one session do) is escaped
// injectively into a file name inside a directory of its own per instance
// (XDQINSTANCE) under /dev/shm. Each object is one file: a header with the
// object's type, its full name and its shared state, followed by the data of
// a memory-backed mapping.
//
// Lifetime: every process that has the object open holds a shared flock on
// its file. The last process to let go, or the next create or open after the
// last holder died, finds no other holder and removes the file, so an object
// lives exactly while some process holds it, and a crashed owner's object
// never looks alive. A process that ends lets go of what it still holds (at
// exit: the files it alone holds go), and the first create or open a
// process makes in a namespace removes every object there that nobody
// holds, so the objects of killed processes go too, whatever their names.
// A namespace directory that a process made goes with that process's last
// object when nothing else is left in it; one made otherwise (the kit makes
// an instance's, in the owner's group) stays. Creates, opens and releases
// are serialized by an exclusive flock on the namespace's lock file; a
// process that gets the lock of a directory or lock file removed meanwhile
// starts again, a bounded number of times. A process with a cancel test
// (win_wait.h) ends its waits for these flocks when the test answers.
//
// Trust: the directory, its lock file and every object file are used only
// while each is what its name says (no symbolic link), belongs to root,
// this process's account or the instance owner, and is not writable by
// every account; anything else is refused, never attached or removed.
#ifndef PLATFORM_WIN_NAMESPACE_H
#define PLATFORM_WIN_NAMESPACE_H

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

namespace tvxwin {

enum class NamedType : uint16_t { Mapping = 1, Event = 2, Mutex = 3 };

// Common head of every object file (its first 64 bytes).
struct EntryHeader {
    uint32_t magic;
    uint16_t version;
    uint16_t type;
    uint32_t headerSize;  // bytes before a mapping's data; a page multiple
    uint32_t nameOffset;
    uint32_t nameLength;
    uint32_t extraOffset;  // type-specific text (a mapping's backing file path)
    uint32_t extraLength;
    uint32_t ready;
    uint8_t reserved[32];
};
static_assert(sizeof(EntryHeader) == 64, "entry header layout");

constexpr uint32_t kTypeAreaOffset = 64;
constexpr uint32_t kTypeAreaSize = 192;
constexpr uint32_t kTextOffset = 256;

// One named object as this process holds it. Destroying the last reference
// releases the process's hold and removes the object when nobody else holds
// it.
class NamedEntry {
public:
    ~NamedEntry();
    NamedEntry(const NamedEntry&) = delete;
    NamedEntry& operator=(const NamedEntry&) = delete;

    NamedType type() const { return type_; }
    int fd() const { return fd_; }
    uint32_t headerSize() const { return header()->headerSize; }
    EntryHeader* header() const { return static_cast<EntryHeader*>(base_); }
    void* typeArea() const { return static_cast<char*>(base_) + kTypeAreaOffset; }
    std::string extraText() const;
    const std::string& name() const { return name_; }
    bool writable() const { return writable_; }
    // Keep the header mapped after release (a robust mutex that a thread of
    // this process still owns stays on that thread's robust list).
    void keepMappedAfterRelease() { keepMapped_ = true; }

private:
    friend struct NamespaceAccess;
    NamedEntry() = default;
    NamedType type_{};
    std::string name_;
    std::string dirPath_;
    std::string leaf_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    void* base_ = nullptr;
    size_t baseSize_ = 0;
    bool writable_ = true;
    bool keepMapped_ = false;
};

// Filled by the creator while the namespace is locked: the header is mapped
// (typeArea ready to initialise); dataSize bytes behind the header exist.
struct CreateSpec {
    NamedType type = NamedType::Mapping;
    uint32_t mode = 0600;                       // file mode: 0600 or 0660
    uint64_t dataSize = 0;                      // bytes of data behind the header (mappings)
    std::string extra;                          // type-specific text stored after the name
    std::function<uint32_t(NamedEntry&)> init;  // 0, or a Windows error code
};

struct NamedResult {
    std::shared_ptr<NamedEntry> entry;  // null on failure
    bool existed = false;
    uint32_t error = 0;  // Windows error code on failure
};

// Creates the named object or, when a live one of that name exists, opens it
// (existed = true; ERROR_INVALID_HANDLE when it is of another type).
NamedResult createNamed(const char* name, const CreateSpec& spec);

// Opens a live named object; ERROR_FILE_NOT_FOUND when there is none (or
// only a dead one, which is removed), ERROR_INVALID_HANDLE for another type.
// A read-only open is tried when write access is refused and not needed.
NamedResult openNamed(const char* name, NamedType type, bool needWrite);

// The escaped file name of an object name and the namespace directory of the
// current instance (for tests and diagnostics). Empty when the name is
// invalid or no instance is set.
std::string namedObjectLeaf(const char* name);
std::string namespaceDirectory();

// Why the current instance's named objects are refused, empty when they
// are not: its namespace directory, or a file in it, is a symbolic link,
// not a directory or file, belongs to an account other than root, this
// process's and the instance owner's, or may be written by every account.
// Creates and opens refuse such a directory, lock file or object with
// ERROR_ACCESS_DENIED; this names the file and its owner.
std::string namespaceRefusal();

// Removes the objects of a namespace directory that nobody holds and, when
// none is left, the directory itself: for a program that ends with a
// namespace of its own (a test's). False when something in it is still held.
bool removeNamespaceIfUnused(const std::string& directory);

}  // namespace tvxwin

#endif
