#pragma once
// Status codes and the exception that carries one out of places that cannot return it.

#include <cstdint>
#include <exception>

// Every operation of the engine reports its outcome as an unsigned 32-bit status code:
// 0 is success, anything else names one failure (see SCStatusStrings.h for the texts).
using SCStatus = uint32_t;

constexpr SCStatus SC_STATUS_SUCCESS = 0;
constexpr SCStatus SC_STATUS_FAILURE = 1;
// A magnification, index, data type or mode outside the range an operation supports.
constexpr SCStatus SC_STATUS_OUT_OF_RANGE = 3;
constexpr SCStatus SC_STATUS_NO_MEMORY = 8;

// Thrown by value where a constructor, a copy or a deep loop cannot return a status; every
// reader, decoder and read step catches it and returns the code it carries.
class SCUtilException : public std::exception {
public:
    explicit SCUtilException(SCStatus status) noexcept : m_status(status) {}
    SCUtilException(const SCUtilException& other) noexcept = default;
    SCUtilException& operator=(const SCUtilException& other) noexcept = default;
    ~SCUtilException() override;

    SCStatus getStatus() const noexcept { return m_status; }
    const char* what() const noexcept override;

private:
    SCStatus m_status;
};
