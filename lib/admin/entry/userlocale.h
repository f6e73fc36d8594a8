// The calling thread in the environment's default locale (LANG, LC_ALL and
// the other LC_ variables) for as long as the object lives, and back in the
// locale it had before. The process locale is never touched: other threads
// keep theirs. An environment naming no usable locale leaves the thread as
// it is.
#pragma once

#include <locale.h>

namespace tvxentry {

class UserLocale {
public:
    UserLocale() : ivLocale(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0))) {
        if (ivLocale != static_cast<locale_t>(0)) ivPrevious = uselocale(ivLocale);
    }
    ~UserLocale() {
        if (ivLocale == static_cast<locale_t>(0)) return;
        uselocale(ivPrevious);
        freelocale(ivLocale);
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

private:
    locale_t ivLocale;
    locale_t ivPrevious = static_cast<locale_t>(0);
};

}  // namespace tvxentry
