#include "core/SCUtilException.h"

SCUtilException::~SCUtilException() = default;

// The exception has no message of its own; the status text comes from getLastStatusString.
const char* SCUtilException::what() const noexcept { return "SCUtilException"; }
