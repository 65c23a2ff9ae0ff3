#pragma once
// Changes one locale category of the C runtime for the lifetime of a scope.

#include "core/SCUtilException.h"

constexpr SCStatus SC_STATUS_LOCALE_NOT_SET = 3100;  // "locale could not be set"

// Usage: SCLocaleScope scope; status = scope.setLocale(LC_NUMERIC, "C"); ... The destructor
// puts the category back to the name it had before setLocale(), also when setLocale() failed.
// The locale is process-wide: hold the scope only while holding coordSysMutex (core/SCMutex.h),
// so two scopes never interleave their changes.
class SCLocaleScope {
public:
    SCLocaleScope() noexcept = default;
    ~SCLocaleScope();
    SCLocaleScope(const SCLocaleScope&) = delete;
    SCLocaleScope& operator=(const SCLocaleScope&) = delete;

    // Saves the category's current locale name, then sets it to locale. 8 when the saved copy
    // cannot be allocated (the locale is then not changed), 3100 when the runtime refuses the
    // locale, else 0. A second call first restores what the first one changed.
    [[nodiscard]] SCStatus setLocale(int category, const char* locale) noexcept;

private:
    void restore() noexcept;

    int m_category = 0;
    char* m_savedLocale = nullptr;
};
