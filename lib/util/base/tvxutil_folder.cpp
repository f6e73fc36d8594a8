// Folders that hold index data: whether the instance owner may keep an
// index's files in a folder that a command names, and in the folders the
// workers make there.
//
// The workers write below a named folder with the instance owner's rights,
// and the searches read what they find there. A folder that another
// account owns, may write or may swap (through a writable folder above it
// without the sticky bit) could hand the owner files of that account's
// making, or take the index's files away; a folder of a database server's
// data directory holds the server's own files, which no command may touch.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tvxutil.h"
#include "win/win_user.h"

namespace {

std::string accountOf(uid_t uid) {
    char text[300];
    winAccountText(uid, text, sizeof text);
    return text;
}

std::string modeOf(const struct stat& st) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// Whether accounts other than this process's may create, rename or remove
// entries of the folder: write for others or for a group not its own,
// without the sticky bit that keeps each entry to its owner.
bool othersMayReplaceEntries(const struct stat& st) {
    if ((st.st_mode & S_ISVTX) != 0) return false;
    if ((st.st_mode & S_IWOTH) != 0) return true;
    return (st.st_mode & S_IWGRP) != 0 && st.st_gid != getegid();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string TvxUtilities::resolvedPath(const std::string& path) {
    std::string head = path;
    std::string tail;
    while (!head.empty()) {
        char buffer[PATH_MAX];
        if (::realpath(head.c_str(), buffer) != nullptr) return std::string(buffer) + tail;
        const size_t slash = head.find_last_of('/');
        if (slash == std::string::npos) break;
        tail = head.substr(slash) + tail;
        head.erase(slash);
    }
    return "/" + tail;
}

std::string TvxUtilities::namedDirectoryRefusal(const std::string& directory) {
    const std::string path = resolvedPath(directory);
    for (std::string folder = path;;) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0) {
            if (exists(folder + "/PG_VERSION") && exists(folder + "/global/pg_control"))
                return "The folder " + directory + " lies in the data directory " + folder +
                       " of a database server.";
            if (S_ISDIR(st.st_mode) && othersMayReplaceEntries(st))
                return "The folder " + directory + " lies below " + (folder.empty() ? "/" : folder) + " of " +
                       accountOf(st.st_uid) + " (mode " + modeOf(st) +
                       "), where other accounts may replace folders: only a sticky bit keeps them out.";
        }
        if (folder.empty() || folder == "/") break;
        const size_t slash = folder.find_last_of('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
    return std::string();
}

std::string TvxUtilities::ownFolderRefusal(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return "The folder " + folder + " cannot be read.";
    if (S_ISLNK(st.st_mode))
        return "The folder " + folder + " is a symbolic link of " + accountOf(st.st_uid) + ".";
    if (!S_ISDIR(st.st_mode))
        return "The path " + folder + " is no folder; it belongs to " + accountOf(st.st_uid) + ".";
    if (st.st_uid != geteuid())
        return "The folder " + folder + " belongs to " + accountOf(st.st_uid) +
               ", not to the instance owner " + accountOf(geteuid()) + ".";
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return "The folder " + folder + " is open to other accounts (mode " + modeOf(st) +
               "); an index folder is the instance owner's alone (0700).";
    return std::string();
}
