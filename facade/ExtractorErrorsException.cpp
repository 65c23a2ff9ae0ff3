/*
 * Builds the facade's exception from a default text, a given message, or a message with its cause.
 */
#include "facade/ExtractorErrorsException.h"

#include <utility>

namespace SarvoCompressedImage {

ExtractorErrorsException::ExtractorErrorsException()
    : m_message("An error occured in Extractor object") {}

ExtractorErrorsException::ExtractorErrorsException(std::string message)
    : m_message(std::move(message)) {}

// Extractor passes std::current_exception() here, which keeps the original failure alive after its
// handler ends.
ExtractorErrorsException::ExtractorErrorsException(std::string message,
                                                   std::exception_ptr innerException)
    : m_message(std::move(message)), m_inner(std::move(innerException)) {}

}  // namespace SarvoCompressedImage
