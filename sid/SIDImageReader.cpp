/*
 * Presents a SID file as one image stage by putting a suitable input under the filter base class.
 * Both initialize overloads create the manager, let it open the file or stream, and then share
 * setupFromManager, which picks a single image stage or a mosaic as input. A world file, if one
 * was opened, is applied last, because it overrides the position that comes through that input.
 */
#include "sid/SIDImageReader.h"

#include <new>

#include "core/SCIGeoCoord.h"
#include "core/SCStatusBoundary.h"
#include "filters/SCIMosaicFilter.h"
#include "io/SCFileSpec.h"
#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "sid/SIDImageStageManager.h"

namespace {
// Strips of this many rows suit both decoders: MG2 tiles and MG3 subblocks are 64 rows or
// fewer at every level.
constexpr uint32_t SID_STRIP_HEIGHT = 64;
// Merge mode 1: a tile's no-data pixels let the tiles beneath show.
constexpr int32_t SID_MOSAIC_MERGE_MODE = 1;
}  // namespace

SIDImageReader* SIDImageReader::create() noexcept {
    return new (std::nothrow) SIDImageReader();
}

// The inputs go before the manager, since they read through the stream and container it holds.
// Each pointer is tested because a failed initialize can leave just some of them set.
SIDImageReader::~SIDImageReader() {
    (void)releasePreviousStage();
    if (m_mosaic != nullptr) {
        m_mosaic->release();
    }
    if (m_stage0 != nullptr) {
        m_stage0->release();
    }
    if (m_manager != nullptr) {
        m_manager->release();
    }
}

void SIDImageReader::getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const {
    if (m_manager != nullptr) {
        m_manager->getVersion(b0, b1, b2, b3);
    }
}

SCIOStreamInf* SIDImageReader::openWorldFile(const SCFileSpec& image, bool useWorldFile) {
    return useWorldFile ? SCIGeoCoord::openWorldFile(image) : nullptr;
}

SCStatus SIDImageReader::initialize(const SCFileSpec& file, bool useWorldFile,
                                    SIDMemoryUsage memoryUsage, SIDStreamUsage streamUsage) noexcept {
    SCStatus status = createManager();
    if (status == SC_STATUS_SUCCESS) {
        status = m_manager->initialize(file, memoryUsage, streamUsage);
    }
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    // The world file stays owned by this method, so it is closed below whichever way
    // setupFromManager returns.
    SCIOStreamInf* worldFile = openWorldFile(file, useWorldFile);
    status = statusBoundary([&] { return setupFromManager(worldFile); });
    if (worldFile != nullptr) {
        (void)closeAndDeleteStream(worldFile);
    }
    return status;
}

SCStatus SIDImageReader::initialize(SCIOStreamInf& stream, SIDMemoryUsage memoryUsage,
                                    SIDStreamUsage streamUsage) noexcept {
    SCStatus status = createManager();
    if (status == SC_STATUS_SUCCESS) {
        status = m_manager->initialize(stream, memoryUsage, streamUsage);
    }
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    return statusBoundary([&] { return setupFromManager(nullptr); });
}

SCStatus SIDImageReader::createManager() {
    if (m_manager != nullptr) {
        return SC_STATUS_FAILURE;  // one file per reader
    }
    m_manager = SIDImageStageManager::create();
    return m_manager != nullptr ? SC_STATUS_SUCCESS : SC_STATUS_NO_MEMORY;
}

// Needs an initialized manager. The usage is copied back from the manager and not taken from the
// caller, because the manager may have lowered Default to Low.
SCStatus SIDImageReader::setupFromManager(SCIOStreamInf* worldFile) {
    (void)setUsage(m_manager->getMemoryUsage(), m_manager->getStreamUsage());
    SCIImageStage* input = nullptr;
    SCStatus status = SC_STATUS_SUCCESS;
    // A container without images takes this branch too: createImageStage then finds index 0 not
    // below the count 0 and returns SC_STATUS_OUT_OF_RANGE.
    if (m_manager->getNumImages() < 2) {
        status = m_manager->createImageStage(0, m_stage0);
        if (status != SC_STATUS_SUCCESS) {
            return status;
        }
        input = m_stage0;
    } else {
        m_mosaic = SCIMosaicFilter::create();
        if (m_mosaic == nullptr) {
            return SC_STATUS_NO_MEMORY;
        }
        m_mosaic->setReleaseUnusedStages(true);
        status = m_mosaic->initialize(m_manager, nullptr, true, true);
        if (status != SC_STATUS_SUCCESS) {
            return status;
        }
        m_mosaic->setMergeMode(SID_MOSAIC_MERGE_MODE);
        input = m_mosaic;
    }
    status = setPreviousStage(input);
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    status = input->setStripHeight(SID_STRIP_HEIGHT);
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    // Asked for only now, because the manager records an image's level count when createImageStage
    // builds its stage.
    m_numLevels = m_manager->getMaxNumLevels();
    if (worldFile != nullptr) {
        // A working copy that starts from the file's own position. It is stored only after a
        // successful read, so a bad world file leaves that position in place and the set-up still
        // succeeds.
        SCIGeoCoord geo(getGeoCoord());
        if (geo.readWorldFile(*worldFile) == SC_STATUS_SUCCESS) {
            return setGeoCoord(geo);
        }
    }
    return SC_STATUS_SUCCESS;
}
