// A second local account, plain and unprivileged, for the tests of what
// another account of the machine may do to an instance: "xdqplain", made
// when missing as the kit makes its instance owner (one useradd at a time,
// by the first process that finds no account). Only root makes and uses it;
// elsewhere the tests that need it skip.
#ifndef TESTS_SUPPORT_OTHER_ACCOUNT_H
#define TESTS_SUPPORT_OTHER_ACCOUNT_H

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tvxtest {

struct Account {
    std::string name;
    uid_t uid;
    gid_t gid;
};

inline constexpr const char* kOtherAccount = "xdqplain";

inline std::optional<Account> findAccount(const char* name) {
    const passwd* pw = ::getpwnam(name);
    if (pw == nullptr) return std::nullopt;
    return Account{pw->pw_name, pw->pw_uid, pw->pw_gid};
}

// The other account; none when this process is not root or it cannot be made.
inline std::optional<Account> otherAccount() {
    if (::geteuid() != 0) return std::nullopt;
    if (auto found = findAccount(kOtherAccount)) return found;
    const std::string make = std::string("(flock 8; id -u ") + kOtherAccount +
                             " >/dev/null 2>&1 || useradd --system --user-group --no-create-home "
                             "--home-dir /nonexistent --shell /usr/sbin/nologin " +
                             kOtherAccount + ") 8>/run/xdqkit-useradd.lock";
    if (std::system(make.c_str()) != 0) return std::nullopt;
    return findAccount(kOtherAccount);
}

}  // namespace tvxtest

#endif
