/*
 * Keeps a heap copy of a locale category's name while another locale is set, and puts that name
 * back on the next change or on destruction.
 */
#include "core/SCLocaleScope.h"

#include <clocale>
#include <cstring>
#include <new>

SCLocaleScope::~SCLocaleScope() { restore(); }

void SCLocaleScope::restore() noexcept {
    if (m_savedLocale != nullptr) {
        (void)std::setlocale(m_category, m_savedLocale);
        delete[] m_savedLocale;
        // Null means nothing is saved, so a repeated restore does nothing and the copy is freed
        // once.
        m_savedLocale = nullptr;
    }
}

SCStatus SCLocaleScope::setLocale(int category, const char* locale) noexcept {
    // Must come before the query below, which would otherwise save the locale set by an earlier
    // call.
    restore();
    m_category = category;
    // setlocale's result points into the runtime's own storage, which the next setlocale
    // call may overwrite: keep a copy.
    const char* current = std::setlocale(category, nullptr);
    if (current != nullptr) {
        size_t length = std::strlen(current);
        m_savedLocale = new (std::nothrow) char[length + 1];
        if (m_savedLocale == nullptr) return SC_STATUS_NO_MEMORY;
        std::memcpy(m_savedLocale, current, length + 1);
    }
    if (std::setlocale(category, locale) == nullptr) return SC_STATUS_LOCALE_NOT_SET;
    return SC_STATUS_SUCCESS;
}
