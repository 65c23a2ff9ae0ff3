#pragma once
// Collection of the messages that OpenJPEG reports for one codec.
//
// OpenJPEG reports errors and warnings through per-codec C callbacks, often several lines for
// one failure, and then returns false from the call that failed. Nothing may be thrown through
// its C frames, so the callbacks only append text here (they never throw; text that does not
// fit the bound below or cannot be allocated is dropped), and the caller turns a failed call
// into a status after it has returned: raise() records status 50905 "JP2: internal error (%s)"
// in the process-wide status data with the collected error text as its value, and returns 50905.
//
// The error text begins with the letter "E" followed by every error message received since the
// object was made, on one line: each message without its trailing newline (a line break inside
// one becomes a space), "; " between messages. The warning text likewise begins with "W".
// Warnings never fail a read. Informational messages are discarded.

#include <cstddef>
#include <string>

#include "core/SCUtilException.h"

typedef void* opj_codec_t;

class J2KCodecMessages {
public:
    // Upper bound on each collected text, so that a hostile codestream that makes the codec
    // warn for every marker cannot grow memory without limit.
    static constexpr size_t kMaxTextLength = 16384;

    J2KCodecMessages();

    J2KCodecMessages(const J2KCodecMessages&) = delete;
    J2KCodecMessages& operator=(const J2KCodecMessages&) = delete;

    // Installs this object as the error, warning and information sink of the codec. The object
    // must outlive the codec (or at least every call made on it).
    void attach(opj_codec_t* codec);

    bool hasError() const { return m_errorCount > 0; }
    // "E" followed by the error messages; just "E" when none came.
    const std::string& getErrorText() const { return m_errorText; }
    // "W" followed by the warning lines; just "W" when none came.
    const std::string& getWarningText() const { return m_warningText; }

    // Records 50905 with getErrorText() as the string value of the status data and returns
    // 50905. Throws SCUtilException(8) only when the status data cannot take the text.
    [[nodiscard]] SCStatus raise() const;

    // The callbacks OpenJPEG calls; user data is the J2KCodecMessages. Never throw.
    static void onError(const char* text, void* user) noexcept;
    static void onWarning(const char* text, void* user) noexcept;
    static void onInfo(const char* text, void* user) noexcept;

private:
    static void append(std::string& to, const char* text) noexcept;

    std::string m_errorText;
    std::string m_warningText;
    size_t m_errorCount = 0;
};
