/*
 * Recognises a SID file by its header, lists the images in it and builds a reader stage for each
 * one on request. Set-up runs from initializeStream through buildImageTable to finishSetup, which
 * may lower the memory usage; createImageStage works only from the table this leaves behind.
 * Whether m_container is set separates the two layouts: with it, images come from a version 3
 * container, without it the whole file is a single MG2 image. The container and the readers use
 * the manager's stream without owning it, so the stream has to be closed last.
 */
#include "sid/SIDImageStageManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/SCIImageStage.h"
#include "core/SCStatusBoundary.h"
#include "core/SCStatusStrings.h"
#include "io/SCFileSpec.h"
#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "sid/SIDStatus.h"
#include "sid/mg2/MG2ImageReader.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3FileSimpleContainer.h"
#include "sid/mg3/MG3SingleImageReader.h"

namespace {
// Above this sum of the MG3 images' estimated plane stores, a default memory usage becomes low.
constexpr uint64_t SID_LOW_MEMORY_THRESHOLD = 0x10000000;
}  // namespace

SIDImageStageManager::SIDImageStageManager() noexcept = default;

SIDImageStageManager* SIDImageStageManager::create() noexcept {
    return new (std::nothrow) SIDImageStageManager();
}

// The container was given a pointer to the stream, so it is destroyed before the stream is closed.
// A stream passed in by the caller is left open; only one opened from a file specification is
// closed here.
SIDImageStageManager::~SIDImageStageManager() {
    m_images.clear();
    m_container.reset();
    if (m_ownsStream && m_stream != nullptr) {
        (void)closeAndDeleteStream(m_stream);
    }
}

void SIDImageStageManager::getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const noexcept {
    b0 = m_version[0];
    b1 = m_version[1];
    b2 = m_version[2];
    b3 = m_version[3];
}

// Call this after the stages have been created, since createImageStage is what fills in numLevels.
// An empty table gives 0.
uint8_t SIDImageStageManager::getMaxNumLevels() const noexcept {
    uint8_t levels = 0;
    for (const ImageEntry& entry : m_images) {
        levels = std::max(levels, entry.numLevels);
    }
    return levels;
}

// Checks the first eight bytes, four of magic and four of version, and rewinds so that the next
// reader starts at byte 0. A short read counts as a format error: a six-byte file beginning with
// "msid" passes the first test and fails the second. The version array may have been partly
// written by then.
SCStatus SIDImageStageManager::readFileHeader(SCIOStreamInf& stream, uint8_t version[4]) {
    SCStatus status = stream.seek(0, SCIOSeekDir::Begin);
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    uint8_t magic[4] = {0, 0, 0, 0};
    if (stream.read(magic, 4) != 4 || std::memcmp(magic, "msid", 4) != 0) {
        return SID_STATUS_INVALID_FILE_FORMAT;
    }
    if (stream.read(version, 4) != 4) {
        return SID_STATUS_INVALID_FILE_FORMAT;
    }
    return stream.seek(0, SCIOSeekDir::Begin);
}

SCStatus SIDImageStageManager::initialize(const SCFileSpec& file, SIDMemoryUsage memoryUsage,
                                          SIDStreamUsage streamUsage) noexcept {
    return statusBoundary([&]() -> SCStatus {
        SCIOStreamInf* stream = openFileStreamForRead(file);
        if (stream == nullptr) {
            beginStatusData(SID_STATUS_CANNOT_OPEN_FILE);
            pushStatusDataFileSpec(file);
            commitStatusData();
            return SID_STATUS_CANNOT_OPEN_FILE;
        }
        // This inner boundary brings the outcome back as a status while the stream pointer is
        // still at hand, so the clean-up below runs before the outer boundary returns.
        const SCStatus status = statusBoundary([&] {
            return initializeStream(*stream, memoryUsage, streamUsage);
        });
        if (status != SC_STATUS_SUCCESS) {
            // Nothing made over the stream may outlive it: the container and the image table
            // go with it, so a later createImageStage finds no image instead of a freed stream.
            m_images.clear();
            setNumImages(0);
            m_container.reset();
            (void)closeAndDeleteStream(stream);
            m_stream = nullptr;
            return status;
        }
        // Ownership is taken only once everything has succeeded. Until then the failure branch
        // above is the one place that closes the stream, which keeps it from being closed twice.
        m_ownsStream = true;
        return SC_STATUS_SUCCESS;
    });
}

// m_ownsStream is not set on this path, so the destructor leaves the caller's stream open.
SCStatus SIDImageStageManager::initialize(SCIOStreamInf& stream, SIDMemoryUsage memoryUsage,
                                          SIDStreamUsage streamUsage) noexcept {
    return statusBoundary([&] { return initializeStream(stream, memoryUsage, streamUsage); });
}

SCStatus SIDImageStageManager::initializeStream(SCIOStreamInf& stream, SIDMemoryUsage memoryUsage,
                                                SIDStreamUsage streamUsage) {
    // One file per manager: a second set-up would orphan the first file's stream.
    if (m_stream != nullptr) {
        return SC_STATUS_FAILURE;
    }
    SCStatus status = readFileHeader(stream, m_version);
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    m_stream = &stream;
    uint32_t count = 0;
    // The first version byte selects the layout: 1 and 2 mean that the file is one MG2 image, 3
    // means a container of images. Any other value, such as 0 or 4, is refused.
    switch (m_version[0]) {
        case 1:
        case 2:
            count = 1;
            break;
        case 3: {
            // The container reads the packets; it keeps the stream open between accesses only
            // when asked to.
            std::unique_ptr<MG3FileSimpleContainer> container(new (std::nothrow) MG3FileSimpleContainer(
                &stream, streamUsage == SIDStreamUsageKeepOpen));
            if (!container) {
                return SC_STATUS_NO_MEMORY;
            }
            status = container->initialize();
            if (status != SC_STATUS_SUCCESS) {
                return status;
            }
            const size_t images = container->getImageList().size();
            // Guards the narrowing below: where size_t has 64 bits, a list of 4294967296 images
            // would otherwise be cut to a count of 0.
            if (images > UINT32_MAX) {
                return SC_STATUS_NO_MEMORY;
            }
            count = static_cast<uint32_t>(images);
            // Stored only after its initialize has succeeded, because later steps take a non-null
            // m_container as proof of a readable container.
            m_container = std::move(container);
            break;
        }
        default:
            return SID_STATUS_INVALID_FILE_FORMAT;
    }
    return buildImageTable(count, memoryUsage, streamUsage);
}

// Fills one entry per image in the container's list order. The index callers use is the position
// in that list, while imageId keeps the container's own id, which is what the readers are given.
// One image of unknown kind fails the whole file.
SCStatus SIDImageStageManager::buildImageTable(uint32_t count, SIDMemoryUsage memoryUsage,
                                               SIDStreamUsage streamUsage) {
    setNumImages(count);
    m_memoryUsage = memoryUsage;
    m_streamUsage = streamUsage;
    m_images.assign(count, ImageEntry());
    if (m_container) {
        size_t i = 0;
        for (const MG3ImageDesc& desc : m_container->getImageList()) {
            ImageEntry& entry = m_images[i++];
            entry.imageId = static_cast<int32_t>(desc.id);
            switch (desc.kind) {
                case MG3ImageDesc::kKindMG3:
                    entry.kind = KindMG3;
                    break;
                case MG3ImageDesc::kKindMG2:
                    entry.kind = KindMG2;
                    break;
                default:
                    return SID_STATUS_UNKNOWN_TILE_FORMAT;
            }
        }
    } else if (count > 0) {
        m_images[0].imageId = 0;
        m_images[0].kind = KindMG2;
    }
    return finishSetup();
}

// Settles the memory usage for container files; a plain MG2 file keeps what was asked for. Only
// Default is ever changed: two MG3 images estimated at 150 MiB each add up to 300 MiB, above the
// threshold, and give Low, while a sum of exactly 256 MiB stays Default. This has to happen before
// any stage is created, since the readers receive m_memoryUsage when they are initialized.
SCStatus SIDImageStageManager::finishSetup() {
    if (!m_container) {
        return SC_STATUS_SUCCESS;
    }
    SCStatus status = m_container->openStream();
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    uint64_t sum = 0;
    // An explicit usage skips the estimates. Embedded MG2 images add nothing to the sum.
    if (m_memoryUsage == SIDMemoryUsageDefault) {
        for (const MG3ImageDesc& desc : m_container->getImageList()) {
            if (desc.kind == MG3ImageDesc::kKindMG3) {
                uint64_t size = 0;
                status = estimateMG3StoreSize(*m_container, desc.id, size);
                // Saturating: many huge estimates must not wrap round to a small sum.
                sum = size > UINT64_MAX - sum ? UINT64_MAX : sum + size;
            } else if (desc.kind != MG3ImageDesc::kKindMG2) {
                status = SID_STATUS_UNKNOWN_TILE_FORMAT;
            }
            if (status != SC_STATUS_SUCCESS) {
                break;
            }
        }
    }
    // The file is not left open behind a failed estimate.
    const SCStatus closeStatus = m_container->closeStream();
    // A failed estimate is reported ahead of a failed close, as it came first.
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    if (closeStatus != SC_STATUS_SUCCESS) {
        return closeStatus;
    }
    if (m_memoryUsage == SIDMemoryUsageDefault && sum > SID_LOW_MEMORY_THRESHOLD) {
        m_memoryUsage = SIDMemoryUsageLow;
    }
    return SC_STATUS_SUCCESS;
}

// Builds a new reader on each call and hands it to the caller, who releases it. On failure the
// stage is null, so there is nothing to release.
SCStatus SIDImageStageManager::createImageStage(uint32_t index, SCIImageStage*& stage) {
    stage = nullptr;
    if (index >= getNumImages() || index >= m_images.size()) {
        return SC_STATUS_OUT_OF_RANGE;
    }
    ImageEntry& entry = m_images[index];
    const SCStatus status = statusBoundary([&]() -> SCStatus {
        switch (entry.kind) {
            case KindMG3:
                return createMG3Reader(entry.imageId, stage);
            case KindMG2:
                return createMG2Reader(entry.imageId, stage);
            default:
                return SID_STATUS_UNKNOWN_TILE_FORMAT;
        }
    });
    if (status != SC_STATUS_SUCCESS) {
        if (stage != nullptr) {
            stage->release();
            stage = nullptr;
        }
        return status;
    }
    // The level count is not reached through SCIImageStage, so the stage is asked for its SID
    // interface. The count is kept in the table for getMaxNumLevels.
    if (const auto* sid = dynamic_cast<const SIDImageReaderInterface*>(stage)) {
        entry.numLevels = sid->getNumLevels();
    }
    return SC_STATUS_SUCCESS;
}

// Serves both layouts, which differ in the stream handed to the reader and in who closes it.
// imageId matters only with a container.
SCStatus SIDImageStageManager::createMG2Reader(int32_t imageId, SCIImageStage*& stage) {
    stage = nullptr;
    MG2ImageReader* reader = MG2ImageReader::create();
    if (reader == nullptr) {
        return SC_STATUS_NO_MEMORY;
    }
    SCStatus status = SC_STATUS_SUCCESS;
    SCIOStreamInf* window = nullptr;
    if (m_container) {
        // An embedded MG2 image is a whole MG2 file inside its packet: the reader reads it
        // through a window whose byte 0 is the packet data's first byte, and owns the window.
        SCIOSubStream* substream = nullptr;
        status = m_container->openMG2Substream(static_cast<uint32_t>(imageId), substream);
        window = substream;
        if (status == SC_STATUS_SUCCESS) {
            status = reader->initialize(window, nullptr, m_memoryUsage, m_streamUsage);
        }
        if (status == SC_STATUS_SUCCESS) {
            // Ownership of the window passes only after initialize has succeeded. Up to that point
            // the failure path below closes it, so it has one owner at any time.
            reader->setOwnsStream(true);
        }
    } else {
        // The file is the MG2 image; the reader reads it through the manager's stream, which
        // it does not own.
        status = reader->initialize(m_stream, nullptr, m_memoryUsage, m_streamUsage);
    }
    if (status != SC_STATUS_SUCCESS) {
        // The reader goes first because it may have been given the window, which is closed next.
        // For a plain MG2 file window is still null here, and the manager's stream is not touched.
        reader->release();
        (void)closeAndDeleteStream(window);
        return status;
    }
    stage = reader;
    return SC_STATUS_SUCCESS;
}

// The reader gets the container by reference and no ownership passes; the container stays with the
// manager. An MG3 image cannot be read without one, hence the test before the reader is created.
SCStatus SIDImageStageManager::createMG3Reader(int32_t imageId, SCIImageStage*& stage) {
    stage = nullptr;
    if (!m_container) {
        return SID_STATUS_UNKNOWN_TILE_FORMAT;
    }
    MG3SingleImageReader* reader = MG3SingleImageReader::create();
    if (reader == nullptr) {
        return SC_STATUS_NO_MEMORY;
    }
    const SCStatus status = reader->initialize(*m_container, static_cast<uint32_t>(imageId), nullptr,
                                               m_memoryUsage, m_streamUsage);
    if (status != SC_STATUS_SUCCESS) {
        reader->release();
        return status;
    }
    stage = reader;
    return SC_STATUS_SUCCESS;
}
