#pragma once
// The stage manager of a SID file of either generation: opens the file, recognises it by its
// first eight bytes and makes one image stage per image the file holds.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCIImageStageManager.h"
#include "core/SCUtilException.h"
#include "sid/SIDImageReaderInterface.h"

class MG3FileSimpleContainer;
class SCFileSpec;
class SCIOStreamInf;

// A SID file begins with "msid" and four version bytes. A first version byte of 1 or 2 makes
// the file one MG2 image; 3 makes it an MG3 container whose image list names the images (MG3
// images, and MG2 images embedded whole in a packet); any other value is no SID file (50607).
//
// Images are numbered in the order of the container's image list (an MG2 file has image 0
// only). createImageStage makes a new reader for the image each time it is called; the reader
// holds what it needs of the manager's stream and container, so the manager must outlive it.
//
// Statuses: 50613 "can't open file: %F" when the file does not open (the status data holds the
// file specification), 50607 for no "msid", fewer than eight bytes or an unknown first version
// byte, 50612 for an image-list entry of an unknown kind, 3 for an image index out of range,
// 8 for memory; the statuses of the container and the readers pass up unchanged.
class SIDImageStageManager : public SCIImageStageManager {
public:
    // Kinds of image-table entries.
    static constexpr int32_t KindMG2 = 1;
    static constexpr int32_t KindMG3 = 2;

    struct ImageEntry {
        // The image's id in the container's image list; 0 for an MG2 file.
        int32_t imageId = 0;
        int32_t kind = 0;
        // 0 until a stage of the image was made, then that stage's number of levels.
        uint8_t numLevels = 0;
    };

    // A new manager holding one reference; null when memory is short.
    static SIDImageStageManager* create() noexcept;

    // Opens the file for reading and sets the manager up over it; the manager owns the stream
    // from then on. On failure the stream is closed again.
    [[nodiscard]] SCStatus initialize(const SCFileSpec& file, SIDMemoryUsage memoryUsage,
                                      SIDStreamUsage streamUsage) noexcept;
    // Sets the manager up over a stream that the caller keeps and that outlives the manager.
    [[nodiscard]] SCStatus initialize(SCIOStreamInf& stream, SIDMemoryUsage memoryUsage,
                                      SIDStreamUsage streamUsage) noexcept;

    // 3 for an index not below getNumImages(); else the image's new reader (one reference,
    // passed to the caller) or the reader's failure with stage null.
    [[nodiscard]] SCStatus createImageStage(uint32_t index, SCIImageStage*& stage) override;

    // Memory usage after set-up: the default (1) becomes low (2) when the MG3 images' plane
    // stores are estimated above 0x10000000 bytes together.
    SIDMemoryUsage getMemoryUsage() const noexcept { return m_memoryUsage; }
    SIDStreamUsage getStreamUsage() const noexcept { return m_streamUsage; }
    // The four bytes after "msid"; zeros before initialize.
    void getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const noexcept;
    // The image table, one entry per image.
    const std::vector<ImageEntry>& getImageTable() const noexcept { return m_images; }
    // The largest number of levels over the images whose stages were made.
    uint8_t getMaxNumLevels() const noexcept;
    // The MG3 container of an MG3 file (owned by the manager), else null.
    MG3FileSimpleContainer* getContainer() const noexcept { return m_container.get(); }

    // Checks that the stream begins with "msid" and four more bytes and returns those four in
    // version; the stream is left at offset 0. 50607 for anything else, or a failed seek's
    // status.
    [[nodiscard]] static SCStatus readFileHeader(SCIOStreamInf& stream, uint8_t version[4]);

protected:
    SIDImageStageManager() noexcept;
    ~SIDImageStageManager() override;

    // Work after the image table exists: the memory-usage switch of MG3 files.
    [[nodiscard]] virtual SCStatus finishSetup();
    // The reader of an MG2 image: the file itself, or the image embedded in the container
    // under imageId.
    [[nodiscard]] virtual SCStatus createMG2Reader(int32_t imageId, SCIImageStage*& stage);
    // The reader of the container's MG3 image imageId.
    [[nodiscard]] virtual SCStatus createMG3Reader(int32_t imageId, SCIImageStage*& stage);

private:
    SCStatus initializeStream(SCIOStreamInf& stream, SIDMemoryUsage memoryUsage,
                              SIDStreamUsage streamUsage);
    SCStatus buildImageTable(uint32_t count, SIDMemoryUsage memoryUsage, SIDStreamUsage streamUsage);

    SCIOStreamInf* m_stream = nullptr;
    bool m_ownsStream = false;
    SIDMemoryUsage m_memoryUsage = SIDMemoryUsageUnset;
    SIDStreamUsage m_streamUsage = SIDStreamUsageUnset;
    uint8_t m_version[4] = {0, 0, 0, 0};
    std::unique_ptr<MG3FileSimpleContainer> m_container;
    std::vector<ImageEntry> m_images;
};
