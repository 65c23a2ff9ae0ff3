#pragma once
// What every SID image stage (the SID reader, the MG2 reader, the MG3 single-image reader) tells
// besides the stage interface: how it may use memory and the file stream, its number of
// resolution levels and the file's version bytes.

#include <cstdint>

#include "core/SCUtilException.h"

// How much memory a SID reader may keep. Other values are passed through as they are; the
// readers that care (the MG3 image reader) refuse what they do not know.
enum SIDMemoryUsage : int32_t {
    SIDMemoryUsageUnset = 0,
    // The stage manager lowers it to Low for MG3 files whose plane stores are estimated above
    // 256 MiB; MG2 loads block sets per use.
    SIDMemoryUsageDefault = 1,
    SIDMemoryUsageLow = 2,
    SIDMemoryUsageMedium = 3,
    // MG2 keeps every block set it has loaded for the life of the image index.
    SIDMemoryUsageHigh = 4,
};

// Whether the file stays open between accesses. Every value other than KeepOpen opens the file
// for each access (an index read, a decoded strip) and closes it afterwards.
enum SIDStreamUsage : int32_t {
    SIDStreamUsageUnset = 0,
    SIDStreamUsageKeepOpen = 2,
    SIDStreamUsageOpenClose = 3,
};

class SIDImageReaderInterface {
public:
    virtual ~SIDImageReaderInterface() = default;

    // Resolution levels of the image as presented (the MG2 reader: levels minus the region's
    // level offset).
    virtual uint8_t getNumLevels() const = 0;
    // The file's version bytes; each reader says what the four mean.
    virtual void getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const = 0;

    // Stores both; always 0.
    [[nodiscard]] SCStatus setUsage(SIDMemoryUsage memoryUsage, SIDStreamUsage streamUsage) noexcept
    {
        m_memoryUsage = memoryUsage;
        m_streamUsage = streamUsage;
        return SC_STATUS_SUCCESS;
    }
    SIDMemoryUsage getMemoryUsage() const noexcept { return m_memoryUsage; }
    SIDStreamUsage getStreamUsage() const noexcept { return m_streamUsage; }

protected:
    SIDImageReaderInterface() noexcept = default;
    SIDImageReaderInterface(const SIDImageReaderInterface&) noexcept = default;
    SIDImageReaderInterface& operator=(const SIDImageReaderInterface&) noexcept = default;

private:
    SIDMemoryUsage m_memoryUsage = SIDMemoryUsageUnset;
    SIDStreamUsage m_streamUsage = SIDStreamUsageUnset;
};
