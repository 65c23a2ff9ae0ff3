#include "j2k/J2KCodecMessages.h"

#include <openjpeg.h>

#include <cctype>

#include "core/SCStatusStrings.h"
#include "j2k/J2KStatus.h"

J2KCodecMessages::J2KCodecMessages() : m_errorText("E"), m_warningText("W") {}

void J2KCodecMessages::attach(opj_codec_t* codec) {
    opj_set_error_handler(codec, &J2KCodecMessages::onError, this);
    opj_set_warning_handler(codec, &J2KCodecMessages::onWarning, this);
    opj_set_info_handler(codec, &J2KCodecMessages::onInfo, this);
}

SCStatus J2KCodecMessages::raise() const {
    beginStatusData(SC_STATUS_JP2_CODEC);
    pushStatusDataString(m_errorText.c_str());
    commitStatusData();
    return SC_STATUS_JP2_CODEC;
}

void J2KCodecMessages::append(std::string& to, const char* text) noexcept {
    if (text == nullptr) return;
    // One message: its line breaks become spaces and its trailing white space goes, so that the
    // collected text stays on one line, messages apart by "; " (the text holds its one-letter
    // prefix before the first message).
    size_t n = 0;
    while (n < kMaxTextLength && text[n] != '\0') ++n;
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) --n;
    if (n == 0 || to.size() >= kMaxTextLength) return;
    try {
        std::string message = to.size() > 1 ? "; " : "";
        message.append(text, n);
        for (char& ch : message)
            if (ch == '\n' || ch == '\r') ch = ' ';
        to.append(message, 0, kMaxTextLength - to.size());
    } catch (...) {
        // Out of memory inside a C callback: the text is dropped, the failure itself is still
        // reported by the call's result.
    }
}

void J2KCodecMessages::onError(const char* text, void* user) noexcept {
    auto* self = static_cast<J2KCodecMessages*>(user);
    if (self == nullptr) return;
    ++self->m_errorCount;
    append(self->m_errorText, text);
}

void J2KCodecMessages::onWarning(const char* text, void* user) noexcept {
    auto* self = static_cast<J2KCodecMessages*>(user);
    if (self == nullptr) return;
    append(self->m_warningText, text);
}

void J2KCodecMessages::onInfo(const char*, void*) noexcept {}
