/*
 * Presents one MG3 image as an image stage that decodes scenes strip by strip. initialize
 * publishes the image's properties; decodeBegin then maps the scene to a rectangle of one
 * resolution level and builds a wavelet decoder for it. Each decodeStrip call takes the next strip
 * by a running counter and writes its rows into the caller's buffer, and decodeEnd drops the
 * decoder and the cached data. Three coordinate systems meet here: the scene, the level image, and
 * the strip's window in the buffer.
 */
#include "sid/mg3/MG3DecoderTool.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/SCIGeoCoord.h"
#include "core/SCIImageStage.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "core/SCLevelMath.h"
#include "core/SCStatusBoundary.h"
#include "sid/SIDDataTypes.h"
#include "sid/mg3/DecodeBase.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3LevelScaling.h"
#include "sid/mg3/MG3PlaneStoreClient.h"
#include "sid/mg3/MG3Status.h"
#include "sid/mg3/PipelinedWaveletDecoder.h"

namespace {

constexpr SCStatus kUnsupportedColorSpace = 50019;
// The most bands whose planes a strip is written into directly (the pointers live on the stack);
// images with more bands take the interleaved path.
constexpr uint16_t kMaxDirectBands = 16;

// A pixel of `props` whose samples all hold value, in the sample type of the data type.
bool fillPixel(SCIPixel& pixel, SCIDataType type, int32_t value)
{
    // Clamping keeps a value outside the sample type from wrapping: -5 becomes 0 in an unsigned
    // 8-bit sample. A type outside the four cases gives false, which initImageProperties reports
    // as an unsupported data type.
    for (uint16_t b = 0; b < pixel.getNumBands(); ++b) {
        switch (type) {
        case SCI_DATATYPE_UINT8: {
            const uint8_t v = uint8_t(std::clamp(value, 0, 255));
            pixel.getSample(b).setValue(&v);
            break;
        }
        case SCI_DATATYPE_SINT8: {
            const int8_t v = int8_t(std::clamp(value, -128, 127));
            pixel.getSample(b).setValue(&v);
            break;
        }
        case SCI_DATATYPE_UINT16: {
            const uint16_t v = uint16_t(std::clamp(value, 0, 65535));
            pixel.getSample(b).setValue(&v);
            break;
        }
        case SCI_DATATYPE_SINT16: {
            const int16_t v = int16_t(std::clamp(value, -32768, 32767));
            pixel.getSample(b).setValue(&v);
            break;
        }
        default: return false;
        }
    }
    return true;
}

}  // namespace

// Picks the output type code from signedness and maximum. The limits are inclusive: for an
// unsigned type a maximum of 254 keeps dataType, 255 gives 7 and 65535 gives 9. The larger limit
// has to be tested first, since 65535 passes the smaller test too.
uint32_t widenDataTypeForRange(uint32_t dataType, int32_t maximum) noexcept
{
    if (sidIsSigned(dataType)) {
        if (maximum >= 32767)
            return 10;
        if (maximum >= 127)
            return 8;
    } else {
        if (maximum >= 65535)
            return 9;
        if (maximum >= 255)
            return 7;
    }
    return dataType;
}

MG3DecoderTool* MG3DecoderTool::create() { return new (std::nothrow) MG3DecoderTool(); }

MG3DecoderTool::MG3DecoderTool() = default;

MG3DecoderTool::~MG3DecoderTool()
{
    // The decoder was made with a pointer to m_base, and m_base with one to the client, so they
    // are taken down in the reverse order.
    if (m_decoder)
        (void)m_decoder->release();
    m_decoder.reset();
    m_base.reset();
    m_client.reset();
}

SCStatus MG3DecoderTool::initialize(const MG3ImageInfo* info, MG3PlaneStoreClient* client,
                                    const MG3DecoderToolSource& source)
{
    // Ownership is taken before the arguments are checked, so the client belongs to the tool even
    // when this call fails.
    m_client.reset(client);
    if (!info || !client)
        return MG3_STATUS_BAD_ARGUMENT;
    m_info = info;
    return statusBoundary([&]() -> SCStatus {
        SCStatus st = initFromImage(nullptr);
        if (st != SC_STATUS_SUCCESS)
            return st;
        st = initImageProperties(source);
        if (st != SC_STATUS_SUCCESS)
            return st;
        m_crop = info->getCropRect();
        m_widenDataType = source.widenDataType;
        m_numLevels = info->getNumLevels();
        return SC_STATUS_SUCCESS;
    });
}

SCStatus MG3DecoderTool::initImageProperties(const MG3DecoderToolSource& source)
{
    SCStatus st = setDimensions(m_info->getWidth(), m_info->getHeight());
    if (st != SC_STATUS_SUCCESS)
        return st;
    const SCIColorSpace colorSpace = sidToSCIColorSpace(m_info->getColorCode());
    if (colorSpace == SCI_COLORSPACE_INVALID)
        return kUnsupportedColorSpace;
    const SCIDataType dataType = sidToSCIDataType(m_info->getDataType());
    if (dataType == SCI_DATATYPE_INVALID)
        return SCI_STATUS_UNSUPPORTED_DATATYPE;
    const SCIPixel pixel(colorSpace, m_info->getNumBands(), dataType, nullptr);
    st = setPixelProps(pixel);
    if (st != SC_STATUS_SUCCESS)
        return st;
    if (source.backgroundPixel && (st = SCIOverrideBackgroundPixelData::setBackgroundPixel(source.backgroundPixel)) != 0)
        return st;
    if (source.noDataPixel && (st = SCIOverrideBackgroundPixelData::setNoDataPixel(source.noDataPixel)) != 0)
        return st;
    if (source.hasGeo) {
        // A positive row resolution is negated and a negative one kept: 0.5 and -0.5 both end as
        // -0.5, so that rows run downwards.
        const double yRes = source.yRes > 0 ? -std::fabs(source.yRes) : source.yRes;
        st = SCIOverrideGeoCoordData::setGeoCoord(SCIGeoCoord(source.x, source.y, source.xRes, yRes, 0, 0, nullptr));
    } else {
        st = setDefaultGeoCoord(*this);
    }
    if (st != SC_STATUS_SUCCESS)
        return st;
    SCIPixel minimum(pixel), maximum(pixel);
    if (!fillPixel(minimum, dataType, m_info->getMinValue()) || !fillPixel(maximum, dataType, m_info->getMaxValue()))
        return SCI_STATUS_UNSUPPORTED_DATATYPE;
    st = SCIOverridePixelPropsData::setDynamicRange(minimum, maximum);
    if (st != SC_STATUS_SUCCESS)
        return st;
    // The lower limit comes from the level count given in source, not from the image's own; the
    // upper limit is 2 to the power 127.
    st = setMagnification(levelToMagnification(source.numLevels), std::ldexp(1.0, 127));
    if (st != SC_STATUS_SUCCESS)
        return st;
    return setStripHeight(16);
}

SCStatus MG3DecoderTool::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const
{
    width = height = 0;
    if (!m_info)
        return MG3_STATUS_BAD_CONTEXT;
    SCIRect r;
    const SCStatus st = m_info->getLevelRect(magnificationToLevel(mag), false, true, r);
    if (st != SC_STATUS_SUCCESS)
        return st;
    // The counts are signed, and without the lower bound of 0 a negative one would turn into a
    // huge unsigned size.
    width = uint32_t(std::max<int64_t>(r.getNumCols(), 0));
    height = uint32_t(std::max<int64_t>(r.getNumRows(), 0));
    return SC_STATUS_SUCCESS;
}

// Turns the scene into the rectangle to decode. Scene coordinates count from the crop's corner,
// level coordinates from the corner of the level image. With a crop of columns 100..299 at this
// level, scene columns -10..59 become level columns 90..159 in m_levelScene, and the overlap
// 100..159 becomes m_decodeRect.
SCStatus MG3DecoderTool::computeLevelScene(const SCIScene& scene)
{
    m_sceneRect.x0 = scene.getUpperLeftColInt();
    m_sceneRect.y0 = scene.getUpperLeftRowInt();
    m_sceneRect.x1 = scene.getLowerRightColInt();
    m_sceneRect.y1 = scene.getLowerRightRowInt();
    m_magLevel = magnificationToLevel(scene.getMagnification());

    // The sum is formed in 64 bits so that it cannot overflow. The lower limit of -100 fits the
    // int8_t casts, and the upper one keeps m_numLevels - m_decodeLevel in beginImpl from going
    // negative.
    const int64_t d = int64_t(m_info->getLevelOffset()) + m_magLevel;
    if (d > m_numLevels || d < -100)
        return MG3_STATUS_BAD_ARGUMENT;
    m_decodeLevel = int32_t(d);
    const int32_t size[2] = {int32_t(m_info->getWidth()), int32_t(m_info->getHeight())};
    int32_t levelSize[2];
    SCStatus st = scaleSizePair(size, int8_t(m_decodeLevel), levelSize);
    if (st != SC_STATUS_SUCCESS)
        return st;
    m_levelWidth = levelSize[0];
    m_levelHeight = levelSize[1];

    SCIRect crop;
    // The earlier check covers only the sum with the level offset. An offset of 50 and a
    // magnification level of -130 give -80 and pass there, yet -130 does not fit int8_t.
    if (m_magLevel < -100 || m_magLevel > 100)
        return MG3_STATUS_BAD_ARGUMENT;
    // The crop is scaled by the magnification level alone, while the level size above uses
    // m_decodeLevel, which includes the image's level offset.
    st = scaleRectWithin(m_crop, int8_t(m_magLevel), m_info->getCropRect(), crop);
    if (st != SC_STATUS_SUCCESS)
        return st;
    // A window at a crop level that reaches an odd edge of that level's image doubles past the
    // edge of the finer image when enlarged: its last row or column there does not exist. The
    // window ends at the image's edge, so that a scene of the window's size still decodes.
    crop.x1 = std::min(crop.x1, m_levelWidth - 1);
    crop.y1 = std::min(crop.y1, m_levelHeight - 1);
    m_levelScene = m_sceneRect;
    // The shift is done in 64 bits and checked before it is narrowed, since a scene far outside
    // the image could overflow 32 bits.
    const int64_t lx0 = int64_t(m_sceneRect.x0) + crop.x0, ly0 = int64_t(m_sceneRect.y0) + crop.y0;
    const int64_t lx1 = int64_t(m_sceneRect.x1) + crop.x0, ly1 = int64_t(m_sceneRect.y1) + crop.y0;
    if (lx0 < INT32_MIN || lx1 > INT32_MAX || ly0 < INT32_MIN || ly1 > INT32_MAX)
        return MG3_STATUS_BAD_ARGUMENT;
    m_levelScene.x0 = int32_t(lx0);
    m_levelScene.y0 = int32_t(ly0);
    m_levelScene.x1 = int32_t(lx1);
    m_levelScene.y1 = int32_t(ly1);
    m_decodeRect = m_levelScene;
    // The overlap replaces m_decodeRect in place. A scene that only partly covers the crop is
    // accepted; one with no overlap is refused, and the rectangle is emptied so that no
    // half-computed one remains.
    if (!intersectRect(m_decodeRect, crop) || m_decodeRect.x0 < 0 || m_decodeRect.y0 < 0 ||
        m_decodeRect.x1 >= m_levelWidth || m_decodeRect.y1 >= m_levelHeight) {
        m_decodeRect = SCIRect();
        return MG3_STATUS_BAD_ARGUMENT;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus MG3DecoderTool::decodeBegin(const SCIScene& scene)
{
    return statusBoundary([&] { return beginImpl(scene); });
}

SCStatus MG3DecoderTool::beginImpl(const SCIScene& scene)
{
    if (!m_info)
        return MG3_STATUS_BAD_CONTEXT;
    // A begin may follow another without decodeEnd, so a decoder left from the earlier scene is
    // released first.
    if (m_decoder) {
        (void)m_decoder->release();
        m_decoder.reset();
    }
    SCStatus st = computeLevelScene(scene);
    if (st != SC_STATUS_SUCCESS)
        return st;
    // m_base outlives a single scene, so data cached from planes that may have changed must go
    // before the new decoder uses it.
    if (m_base && m_client->planesMayChange())
        m_base->dropCache();
    if (m_info->getInfoWord3() != 0 || m_info->getInfoByte2() != 0)
        return MG3_STATUS_BAD_ARGUMENT;
    if (!m_base) {
        m_base.reset(new (std::nothrow) DecodeBase(m_info, m_client.get()));
        if (!m_base)
            return MG3_STATUS_OUT_OF_MEMORY;
    }
    // The second argument is the number of levels between the decoded one and the coarsest: 5
    // levels and decode level 2 give 3. Height comes before width in this call.
    m_decoder.reset(PipelinedWaveletDecoder::create(m_decodeRect, uint8_t(m_numLevels - m_decodeLevel),
                                                     uint32_t(m_levelHeight), uint32_t(m_levelWidth),
                                                     m_info->getNumBands(), int8_t(m_decodeLevel), m_base.get()));
    if (!m_decoder)
        return MG3_STATUS_BAD_ARGUMENT;
    const uint32_t outputType = m_widenDataType ? widenDataTypeForRange(m_info->getDataType(), m_info->getMaxValue())
                                                : m_info->getDataType();
    m_decoder->setSampleRange(m_info->getMinValue(), m_info->getMaxValue(), int32_t(outputType));
    // At least 1, because the strip count below divides by it.
    m_stripHeight = int32_t(std::max<uint32_t>(getStripHeight(), 1));
    st = m_decoder->allocateRowBuffers();
    if (st == SC_STATUS_SUCCESS) {
        m_decoder->setStripHeight(m_stripHeight);
        st = m_decoder->begin();
    }
    // Clearing the decoder after a failure makes a following decodeStrip return
    // MG3_STATUS_BAD_CONTEXT instead of using a half-started one.
    if (st != SC_STATUS_SUCCESS) {
        (void)m_decoder->release();
        m_decoder.reset();
        return st;
    }
    // The decode rectangle again, now relative to the scene's upper left corner. With level scene
    // rows from 90 and decode rows 100..159 it holds rows 10..69.
    m_stripScene.x0 = m_decodeRect.x0 - m_levelScene.x0;
    m_stripScene.x1 = m_decodeRect.x1 - m_levelScene.x0;
    m_stripScene.y0 = m_decodeRect.y0 - m_levelScene.y0;
    m_stripScene.y1 = m_decodeRect.y1 - m_levelScene.y0;
    // Rounds up the rows from the scene's top to the last decoded one: y1 = 69 with strips of 16
    // gives 85 / 16 = 5 strips, the last covering rows 64..79.
    m_stripCount = int32_t((int64_t(m_stripHeight) + m_stripScene.y1) / m_stripHeight);
    m_stripCounter = 0;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3DecoderTool::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    (void)stripScene;
    // A failed strip ends the decode: with the decoder gone, later strips fail until the next
    // decodeBegin. stripScene is not consulted, so strips have to be requested in order from the
    // top.
    const SCStatus st = statusBoundary([&] { return stripImpl(buffer); });
    if (st != SC_STATUS_SUCCESS && m_decoder) {
        (void)m_decoder->release();
        m_decoder.reset();
    }
    return st;
}

SCStatus MG3DecoderTool::stripImpl(SCISceneBuffer& buffer)
{
    if (!m_decoder)
        return MG3_STATUS_BAD_CONTEXT;
    // Strip i covers scene rows i x strip height onwards, as the read driver's windows do; the
    // rows of the decode rectangle among them are decoded, in level coordinates.
    const int64_t stripTop = int64_t(m_stripCounter) * m_stripHeight;
    // Advanced before any return, so that a strip without rows to decode still counts and the next
    // call moves on.
    ++m_stripCounter;
    SCIRect rows;
    rows.x0 = m_stripScene.x0;
    rows.x1 = m_stripScene.x1;
    // Cuts the strip to the decoded rows. With rows 10..69 and a height of 16, strip 0 gives
    // 10..15, strip 4 gives 64..69, and strip 5 would give 80..69, which is empty.
    rows.y0 = int32_t(std::clamp<int64_t>(std::max<int64_t>(stripTop, m_stripScene.y0), INT32_MIN, INT32_MAX));
    rows.y1 = int32_t(std::clamp<int64_t>(std::min<int64_t>(stripTop + m_stripHeight - 1, m_stripScene.y1), INT32_MIN, INT32_MAX));
    // Success with the buffer untouched: filling the area outside the decode rectangle is not done
    // here.
    if (isRectEmpty(rows))
        return SC_STATUS_SUCCESS;
    // Kept before the shift to level coordinates, because the place in the buffer is measured in
    // scene rows.
    const int32_t sceneRow = rows.y0;
    rows.x0 += m_levelScene.x0;
    rows.x1 += m_levelScene.x0;
    rows.y0 += m_levelScene.y0;
    rows.y1 += m_levelScene.y0;
    if (!intersectRect(rows, m_decodeRect))
        return SC_STATUS_SUCCESS;
    // The rows land in the strip's window at their place in the scene.
    const int64_t colOffset = int64_t(rows.x0) - m_levelScene.x0;
    // Strip 0 of the example starts at scene row 10, so its first decoded row goes to row 10 of
    // the window.
    const int64_t rowOffset = int64_t(sceneRow) - stripTop;
    const int64_t cols = rows.getNumCols(), nrows = rows.getNumRows();
    // Must come before the direct path, which writes through raw pointers with no further check.
    if (colOffset < 0 || rowOffset < 0 || colOffset + cols > buffer.getNumCols() ||
        rowOffset + nrows > buffer.getNumRows())
        return SCI_STATUS_SCENE_BUFFER_MISMATCH;
    // Planes whose samples have the output's size are written in place, band by band; any other
    // buffer takes the interleaved rows through its import.
    const uint16_t bands = m_info->getNumBands();
    const uint32_t bps = uint32_t(m_decoder->getBytesPerSample());
    // The band limit also bounds the planes array below, and each band is checked because sample
    // sizes are asked for per band.
    bool direct = bps != 0 && buffer.getNumBands() == bands && bands <= kMaxDirectBands;
    for (uint16_t b = 0; direct && b < bands; ++b)
        direct = buffer.getBytesPerSample(b) == bps;
    if (direct) {
        void* planes[kMaxDirectBands];
        // The stride is the buffer's total width, which can exceed the window's width when the
        // buffer is a window onto a larger one. It counts samples: row 10, column 10 and a stride
        // of 70 give offset 710, or 1420 bytes at 2 bytes per sample.
        const size_t stride = buffer.getTotalNumCols();
        const size_t offset = size_t(rowOffset) * stride + size_t(colOffset);
        for (uint16_t b = 0; b < bands; ++b)
            planes[b] = static_cast<uint8_t*>(buffer.getBandData(b)) + offset * bps;
        return m_decoder->getRowsPlanar(rows, planes, stride);
    }
    uint8_t* data = nullptr;
    SCStatus st = m_decoder->getRows(rows, &data);
    if (st != SC_STATUS_SUCCESS)
        return st;
    // Rows that fill the buffer exactly are imported directly; otherwise a window over just the
    // decoded area takes them, so the samples around it stay as they are.
    if (colOffset == 0 && rowOffset == 0 && cols == buffer.getNumCols() && nrows == buffer.getNumRows())
        return buffer.importDataBIP(data);
    SCISceneBuffer window(buffer, uint32_t(colOffset), uint32_t(rowOffset), uint32_t(cols), uint32_t(nrows));
    return window.importDataBIP(data);
}

SCStatus MG3DecoderTool::decodeEnd()
{
    SCStatus st = SC_STATUS_SUCCESS;
    if (m_decoder) {
        st = m_decoder->release();
        m_decoder.reset();
    }
    // Only the cache is emptied; m_base itself stays for the next decodeBegin. The decoder goes
    // first because it works on m_base. Calling this with no decode in progress is allowed and
    // gives success.
    if (m_base)
        m_base->dropCache();
    return st;
}
