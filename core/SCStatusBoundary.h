#pragma once
// The one way exceptions become statuses at a boundary: readers, decoders and read steps run
// their work through statusBoundary so that no exception leaves them.

#include <new>

#include "core/SCUtilException.h"

// Runs body() and returns its status. An SCUtilException becomes the status it carries,
// std::bad_alloc becomes 8, and any other exception becomes `otherStatus` (1 unless the
// component has its own code for an internal error).
template <class Body>
SCStatus statusBoundary(Body&& body, SCStatus otherStatus = SC_STATUS_FAILURE) noexcept
{
    try {
        return body();
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    } catch (...) {
        return otherStatus;
    }
}
