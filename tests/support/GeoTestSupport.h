#pragma once
// Scoped changes of process state for georeferencing tests: an environment variable and the
// numeric locale, both put back when the scope ends.

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

// Sets (or, for a null value, unsets) an environment variable for the scope. GDAL reads
// GDAL_DATA from the environment unless a configuration option overrides it, so tests change
// the environment and never set the option.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (m_old) {
            setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Sets LC_NUMERIC for the scope; ok() tells whether the runtime accepted the locale.
class ScopedNumericLocale {
public:
    explicit ScopedNumericLocale(const char* locale)
        : m_old(std::setlocale(LC_NUMERIC, nullptr)), m_ok(std::setlocale(LC_NUMERIC, locale) != nullptr)
    {
    }
    ~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    ScopedNumericLocale(const ScopedNumericLocale&) = delete;
    ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok;
};
