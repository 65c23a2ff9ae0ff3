#pragma once
// The image stage through which the rest of the system reads a SID file of either generation.

#include <cstdint>

#include "core/SCIImageFilter.h"
#include "sid/SIDImageReaderInterface.h"

class SCFileSpec;
class SCIMosaicFilter;
class SCIOStreamInf;
class SIDImageStageManager;

// Owns a SIDImageStageManager over the file. A file with one image reads through that image's
// stage; a file with several reads through an SCIMosaicFilter over all of them (later images
// cover earlier ones, no-data pixels let the earlier ones show, tiles are opened only while a
// read needs them). Every stage operation is forwarded to that input; reads go in strips of 64
// rows.
class SIDImageReader : public SCIImageFilter, public SIDImageReaderInterface {
public:
    // A new reader holding one reference, with nothing open; null when memory is short.
    static SIDImageReader* create() noexcept;

    // Opens the file (once, right after create). With useWorldFile, a world file beside the
    // image (see SCIGeoCoord::getWorldFileExtension) replaces the position from the file; one
    // that cannot be read is ignored. Statuses: those of SIDImageStageManager, of the image
    // readers and of the mosaic, 8 for memory. A reader whose initialize failed is only
    // released.
    [[nodiscard]] SCStatus initialize(const SCFileSpec& file, bool useWorldFile,
                                      SIDMemoryUsage memoryUsage, SIDStreamUsage streamUsage) noexcept;
    // The same over a stream that the caller keeps open and that outlives the reader; no
    // world file.
    [[nodiscard]] SCStatus initialize(SCIOStreamInf& stream, SIDMemoryUsage memoryUsage,
                                      SIDStreamUsage streamUsage) noexcept;

    // The largest number of levels over the file's images.
    uint8_t getNumLevels() const override { return m_numLevels; }
    // The four bytes after "msid"; the outputs stay untouched before a manager exists.
    void getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const override;

    // The image's world file opened for reading (the caller closes and deletes it), or null
    // when useWorldFile is false, the image has no usable extension or no such regular file
    // opens (a FIFO or device of that name is none).
    static SCIOStreamInf* openWorldFile(const SCFileSpec& image, bool useWorldFile);

    // The mosaic of a several-image file, else null; the manager (null before initialize).
    SCIMosaicFilter* getMosaic() const noexcept { return m_mosaic; }
    SIDImageStageManager* getManager() const noexcept { return m_manager; }

protected:
    SIDImageReader() noexcept = default;
    ~SIDImageReader() override;

private:
    // Makes the manager (once per reader); 8 for memory, 1 when there is one already.
    SCStatus createManager();
    SCStatus setupFromManager(SCIOStreamInf* worldFile);

    SIDImageStageManager* m_manager = nullptr;
    SCIMosaicFilter* m_mosaic = nullptr;
    SCIImageStage* m_stage0 = nullptr;
    uint8_t m_numLevels = 0;
};
