#pragma once
// Status codes of the MG3 container, packets and decoder (texts in the status table, all
// beginning "mg3 ").

#include "core/SCUtilException.h"

constexpr SCStatus MG3_STATUS_READ_ERROR = 2001;          // "mg3 read error"
constexpr SCStatus MG3_STATUS_WRITE_ERROR = 2002;         // "mg3 write error"
constexpr SCStatus MG3_STATUS_OPEN_ERROR = 2003;          // "mg3 open error"
constexpr SCStatus MG3_STATUS_IO_ERROR = 2004;            // "mg3 IO error"
constexpr SCStatus MG3_STATUS_FORMAT_ERROR = 2005;        // "mg3 format error"
constexpr SCStatus MG3_STATUS_BAD_VERSION = 2006;         // "mg3 bad version"
constexpr SCStatus MG3_STATUS_INTERRUPT = 2007;           // "mg3 interrupt"
constexpr SCStatus MG3_STATUS_BAD_ARGUMENT = 2009;        // "mg3 bad argument"
constexpr SCStatus MG3_STATUS_BAD_CONTEXT = 2010;         // "mg3 bad context"
constexpr SCStatus MG3_STATUS_OUT_OF_MEMORY = 2012;       // "mg3 out of memory"
constexpr SCStatus MG3_STATUS_UNHANDLED_EXCEPTION = 2013; // "mg3 unhandled exception"
constexpr SCStatus MG3_STATUS_NOTREACHED = 2014;          // "mg3 NOTREACHED"
constexpr SCStatus MG3_STATUS_INVALID = 2015;             // "mg3 status invalid"
constexpr SCStatus MG3_STATUS_INTEGER_OVERFLOW = 2020;    // "mg3 integer overflow"
// The container's lock could not be set up or was used before it was.
constexpr SCStatus MG3_STATUS_CRITICAL_SECTION = 3010;    // "critical section initialization failure"
