#pragma once
// The one exception type the facade throws: every failure reaches the caller as this, with the
// status text of the engine or one of the facade's own messages.

#include <exception>
#include <string>

namespace SarvoCompressedImage {

class ExtractorErrorsException : public std::exception {
public:
    // Message "An error occured in Extractor object".
    ExtractorErrorsException();
    explicit ExtractorErrorsException(std::string message);
    // Keeps the exception that caused this one (for example the bitmap's own failure).
    ExtractorErrorsException(std::string message, std::exception_ptr innerException);

    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& Message() const noexcept { return m_message; }
    // Null when there is no inner exception.
    std::exception_ptr InnerException() const noexcept { return m_inner; }

private:
    std::string m_message;
    std::exception_ptr m_inner;
};

}  // namespace SarvoCompressedImage
