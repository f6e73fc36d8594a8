// The stamp of an index's files (tvxudf_stamp.h).
#include "tvxudf_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "tvxudf_watch.h"

namespace {

// A change this recent may share its clock tick with a later change of the
// same file, which its times would then not tell.
std::atomic<int64_t> unsureNanoseconds{100000000};

int64_t nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool listEntries(int directoryFd, const std::string& indexName, std::vector<TvxEntryStamp>* out) {
    const int listFd = dup(directoryFd);
    DIR* list = listFd < 0 ? nullptr : fdopendir(listFd);
    if (list == nullptr) {
        if (listFd >= 0) close(listFd);
        return false;
    }
    bool done = true;
    while (const dirent* e = readdir(list)) {
        if (!TvxEntryBelongsTo(e->d_name, strlen(e->d_name), indexName)) continue;
        struct stat st;
        if (fstatat(directoryFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            done = false;
            break;
        }
        out->emplace_back(e->d_name, st);
    }
    closedir(list);
    std::sort(out->begin(), out->end(),
              [](const TvxEntryStamp& a, const TvxEntryStamp& b) { return a.name < b.name; });
    return done;
}

}  // namespace

TvxEntryStamp::TvxEntryStamp(const char* entryName, const struct stat& st)
    : name(entryName),
      device(st.st_dev),
      inode(st.st_ino),
      size(st.st_size),
      modified(nanoseconds(st.st_mtim)),
      changed(nanoseconds(st.st_ctim)) {}

bool TvxEntryStamp::operator==(const TvxEntryStamp& o) const {
    return name == o.name && device == o.device && inode == o.inode && size == o.size &&
           modified == o.modified && changed == o.changed;
}

bool TvxIndexStamp::operator==(const TvxIndexStamp& o) const {
    return taken && o.taken && directory == o.directory && entries == o.entries;
}

TvxIndexStamp TvxStampIndex(const std::string& directory, const std::string& indexName,
                            const TvxIndexStamp* known, bool watch) {
    TvxIndexStamp out;
    // Begun before the files are looked at, so that a change after the look
    // is queued.
    const uint64_t watched = watch ? TvxWatchIndex(directory, indexName) : 0;
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st;
    bool done = fstat(fd, &st) == 0;
    if (done) {
        out.directory = TvxEntryStamp("", st);
        if (known != nullptr && known->sure && known->directory == out.directory) {
            for (const TvxEntryStamp& e : known->entries) {
                done = fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (!done) break;
                out.entries.emplace_back(e.name.c_str(), st);
            }
        } else {
            done = listEntries(fd, indexName, &out.entries);
        }
    }
    close(fd);
    if (!done) return TvxIndexStamp{};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t limit = nanoseconds(now) - unsureNanoseconds.load(std::memory_order_relaxed);
    out.sure = out.directory.modified < limit && out.directory.changed < limit;
    for (const TvxEntryStamp& e : out.entries) out.sure = out.sure && e.modified < limit && e.changed < limit;
    out.taken = true;
    out.watched = watched;
    return out;
}

int64_t TvxMonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return nanoseconds(now);
}

bool TvxStampStands(std::string_view directory, std::string_view indexName, const TvxIndexStamp& known) {
    return known.taken && known.watched != 0 && TvxWatchStands(directory, indexName, known.watched);
}

void TvxSetIndexStampUnsureWindow(int64_t window) {
    unsureNanoseconds.store(window, std::memory_order_relaxed);
}
