#pragma once
// The status a call reports by throwing: for constructors and other code that fails with
// SCUtilException rather than a returned code.

#include <functional>

#include "core/SCUtilException.h"

// The status of the SCUtilException f throws, or success when it returns. Any other exception
// passes through to the test.
inline SCStatus statusOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const SCUtilException& e) {
        return e.getStatus();
    }
    return SC_STATUS_SUCCESS;
}
