#pragma once
// Status texts: the message table, the process-wide status data in which a failing operation
// records values for the placeholders of its message, and the expansion of a template into the
// text that the facade puts into its exception.
//
// A report is always recorded as beginStatusData (with the report's code), zero or more pushes,
// then commitStatusData. The next getLastStatusString whose template holds a value placeholder
// takes the committed values over and consumes them, so a recorded report is expanded once;
// a second request for the same code gives "error retrieving status string (3070)".
//
// Nothing here locks: one thread at a time may report or read, and the text returned by
// getLastStatusString is overwritten by the next call.

#include <cstddef>
#include <cstdint>

#include "core/SCUtilException.h"

class SCFileSpec;

// The status data is missing (or exists already, for initializeStatusStrings), or nothing is
// committed to read.
constexpr SCStatus SC_STATUS_STATUSDATA_INIT = 3070;
// The front record of the consumed values is not of the kind a pop expects, or there is none.
constexpr SCStatus SC_STATUS_STATUSDATA_TYPE = 3071;

// Size in bytes, terminating NUL included, of the template and result buffers of
// getLastStatusString; every text it returns is at most this size minus one characters long.
constexpr size_t SC_STATUS_TEXT_BUFFER_SIZE = 4096;

// One row of the message table. Templates may hold "%d" (signed 32-bit), "%u" (unsigned 32-bit),
// "%f" (double), "%s" (string), "%F" (file specification) and "%%" (a percent sign).
struct SCStatusStringEntry {
    int32_t code;
    const char* text;
};

// The message table, constant data in its fixed order (637 rows; three codes stand twice and
// the first of the two rows is the one looked up), and its row count.
extern const SCStatusStringEntry SCStatusStringTable[];
extern const int32_t SCStatusStringTableCount;

// Life of the status data.
// Creates the status data: 0, 3070 when it exists already (the existing one stays), 8 when it
// cannot be allocated.
[[nodiscard]] SCStatus initializeStatusStrings();
// Frees the status data with every value it still holds: 0, or 3070 when there is none.
[[nodiscard]] SCStatus terminateStatusStrings();
bool isStatusDataInitialized();

// Recording. Each is a no-op while the status data does not exist, and a push or commit without
// a begun report does nothing. They throw SCUtilException with 8 when memory runs out.
// Starts a report for the status: frees the committed values of the last report and any
// uncommitted one.
void beginStatusData(SCStatus status);
// Records a copy of the text; null records no text, which prints as empty.
void pushStatusDataString(const char* text);
// Records a copy of the file specification (its path only); "%F" prints its ANSI form.
void pushStatusDataFileSpec(const SCFileSpec& spec);
// Makes the report's values the committed ones.
void commitStatusData();

// Reading, for the expansion. Each returns 3070 when the status data does not exist.
// Takes the committed values over as the consumed ones (freeing any left by an earlier
// expansion) and pops the report's code: 0, 3070 when nothing is committed, 3071 when the front
// value is not a code.
[[nodiscard]] SCStatus popStatusDataStatus(uint32_t& out);
// Each pops the front consumed value: 0 with the value when it is of the expected kind, else
// 3071 (the value is dropped); an exhausted or missing consumed list also gives 3071.
[[nodiscard]] SCStatus popStatusDataUInt32(uint32_t& out);
[[nodiscard]] SCStatus popStatusDataInt32(int32_t& out);
[[nodiscard]] SCStatus popStatusDataDouble(double& out);
// out becomes a new[] copy of the text that the caller delete[]s, or null for a null record.
[[nodiscard]] SCStatus popStatusDataString(char*& out);
[[nodiscard]] SCStatus popStatusDataFileSpec(SCFileSpec& out);
// Frees the consumed values: 0, or 3070 without status data.
[[nodiscard]] SCStatus resetStatusDataConsumed();

// Texts.
// The template of the code: the first table row with that code, else "unknown status".
const char* lookupStatusString(SCStatus code);
// Expands the template for the code into out, which has room for outSize bytes (at least 1);
// the text is truncated to outSize - 1 characters and always NUL-terminated. Value placeholders
// consume the committed values of a report of the same code. Returns 0; 3070 or 3071 when the
// report's code cannot be popped; 1 when the committed values belong to another code; or the
// failure of the final reset. A template without value placeholders touches no status data.
[[nodiscard]] SCStatus expandStatusString(const char* tmpl, char* out, SCStatus code,
                                          size_t outSize = SC_STATUS_TEXT_BUFFER_SIZE);
// The message text of the code followed by " [code]" (signed decimal). Without status data the
// template comes back unexpanded; a failed expansion gives "error retrieving status string (r)".
// The text lives in a static buffer that the next call overwrites.
const char* getLastStatusString(SCStatus code);

// Placeholder formatters: each pops one value of its kind and prints it into buf (room for size
// bytes; truncated and NUL-terminated when size is at least 1, nothing written when it is 0),
// "?" when the pop fails. Like snprintf, each returns the length of the whole text, so a result
// of size or more means the text was cut. d and u print decimal, f six decimals, s the text,
// F the file specification's ANSI path.
size_t formatStatusInt32(char* buf, size_t size);
size_t formatStatusUInt32(char* buf, size_t size);
size_t formatStatusDouble(char* buf, size_t size);
size_t formatStatusString(char* buf, size_t size);
size_t formatStatusFileSpec(char* buf, size_t size);
