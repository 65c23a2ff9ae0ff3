/*
 * Decodes scenes from an in-memory MG3 file and checks the samples against reference planes.
 * Opening builds one object on top of another (packets, image info, layout, plane store, client,
 * tool) and stops at the first nonzero status. Reading goes through the tool that opening leaves
 * behind, so it needs an open that returned 0. The comparison and crop helpers keep no state and
 * work only on their arguments.
 */
#include "support/MG3DecodeChain.h"

#include "core/SCIPixel.h"
#include "core/SCLevelMath.h"
#include "core/SCISceneBuffer.h"
#include "io/SCIOStreamHelpers.h"
#include "sid/mg3/MG3FilePlaneStoreClient.h"
#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3PacketType.h"
#include "sid/mg3/MG3PlanesetPacket.h"
#include "sid/mg3/MG3Status.h"
#include "support/MG3OpenedPacketDB.h"

MG3DecodeChain::~MG3DecodeChain()
{
    // The tool is still null when open failed before creating it. This body runs before the
    // members are destroyed, so the tool goes while the image info and plane store it was set up
    // with still exist.
    if (tool)
        tool->release();
}

SCStatus MG3DecodeChain::open(const std::vector<uint8_t>& bytes, int model, uint32_t stripHeight, uint32_t imageId)
{
    SCStatus st = readMG3PacketDB(bytes, stream, db);
    if (st != 0)
        return st;
    MG3Packet* header = nullptr;
    MG3Packet* planeset = nullptr;
    st = db.findPacket(MG3PacketType(1, MG3_KEY_ANY, MG3_KEY_ANY, imageId, 255, 255), nullptr, header);
    if (st == 0)
        st = db.findPacket(MG3PacketType(4, MG3_KEY_ANY, MG3_KEY_ANY, imageId, 255, 255), nullptr, planeset);
    if (st != 0)
        return st;
    // A zero status is not taken as proof of a packet: both pointers are dereferenced below, so a
    // null one ends the open here.
    if (!header || !planeset)
        return MG3_STATUS_BAD_CONTEXT;
    auto* hp = static_cast<MG3HeaderPacket*>(header);
    auto* pp = static_cast<MG3PlanesetPacket*>(planeset);
    // The chain takes its own copy of the packet's image info, so the two setters below change the
    // copy and leave the packet in the database as it was.
    info.reset(new MG3ImageInfo(*hp->getImageInfo()));
    layout.ordering = pp->getOrdering();
    layout.layout = pp->getPlaneLayout();
    layout.sizeFigure = pp->getPlanesetValue();
    layout.dataStart = uint64_t(pp->getDataPosition());
    // The packet's data length also counts the 10 bytes ahead of the data position, so they come
    // off before the length is added. With position 210 and length 100 the data ends at 300, not
    // 310.
    layout.dataEnd = uint64_t(pp->getDataPosition() - 10 + pp->getDataLength());
    layout.majorVersion = pp->getMajorVersion();
    layout.minorVersion = pp->getMinorVersion();
    layout.keyHeaderSize = uint32_t(pp->getType().getHeaderSize());
    // Ordering and plane layout come from the planeset packet, not the header packet, and are set
    // before the info is handed to the store and the tool.
    info->setPlanesetOrdering(layout.ordering);
    info->setPlaneLayout(layout.layout);
    // The store and the client below each get their own duplicate of the stream, while the chain
    // keeps the original.
    st = MG3FilePlaneStore::create(info.get(), layout, model, duplicateStream(*stream), true, store);
    if (st != 0)
        return st;
    MG3FilePlaneStoreClient* client = MG3FilePlaneStoreClient::create(*store, duplicateStream(*stream), true);
    if (!client)
        return SC_STATUS_NO_MEMORY;
    tool = MG3DecoderTool::create();
    MG3DecoderToolSource source;
    source.numLevels = info->getNumLevels();
    st = tool->initialize(info.get(), client, source);
    if (st == 0)
        st = tool->setStripHeight(stripHeight);
    return st;
}

SCStatus MG3DecodeChain::read(const SCIScene& scene, std::vector<int64_t>& out, uint32_t& cols, uint32_t& rows)
{
    // Scene corners are inclusive, hence the + 1: columns 10 to 73 make 64.
    cols = uint32_t(scene.getLowerRightColInt() - scene.getUpperLeftColInt() + 1);
    rows = uint32_t(scene.getLowerRightRowInt() - scene.getUpperLeftRowInt() + 1);
    SCISceneBuffer buffer(tool->getPixelProps(), cols, rows, nullptr);
    const SCStatus st = tool->read(scene, buffer);
    if (st != 0)
        return st;
    const uint16_t bands = buffer.getNumBands();
    const SCIDataType type = tool->getPixelProps().getDataType();
    out.assign(size_t(cols) * rows * bands, 0);
    for (uint16_t b = 0; b < bands; ++b)
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < cols; ++x) {
                // The buffer's row stride is its total column count, which is kept apart from the
                // scene's cols; the output below is packed by cols alone.
                const size_t i = size_t(y) * buffer.getTotalNumCols() + x;
                const void* data = buffer.getBandData(b);
                int64_t v = 0;
                switch (type) {
                case SCI_DATATYPE_SINT8:
                    v = static_cast<const int8_t*>(data)[i];
                    break;
                case SCI_DATATYPE_UINT16:
                    v = static_cast<const uint16_t*>(data)[i];
                    break;
                case SCI_DATATYPE_SINT16:
                    v = static_cast<const int16_t*>(data)[i];
                    break;
                // Any type not listed above is read as unsigned 8-bit, so a wider type needs a
                // case of its own here.
                default:
                    v = static_cast<const uint8_t*>(data)[i];
                    break;
                }
                // Bands vary fastest. With 4 columns and 3 bands, band 1 of pixel (2, 1) lands at
                // (1 * 4 + 2) * 3 + 1 = 19.
                out[(size_t(y) * cols + x) * bands + b] = v;
            }
    return 0;
}

::testing::AssertionResult sceneMatchesWindow(const std::vector<int64_t>& got, uint32_t cols, uint32_t rows,
                                              int bands, const std::vector<std::vector<int64_t>>& reference,
                                              uint32_t refWidth, uint32_t refHeight, int32_t ox, int32_t oy,
                                              bool clipToReference)
{
    // Negative origins are refused here because the loops cast the reference position to size_t.
    // Only the number of reference planes is checked: each must hold refWidth * refHeight samples.
    if (got.size() < size_t(cols) * rows * size_t(bands) || reference.size() < size_t(bands) || ox < 0 || oy < 0)
        return ::testing::AssertionFailure() << "scene of " << got.size() << " samples for " << cols << " x " << rows
                                             << " x " << bands << ", window at " << ox << "," << oy;
    // The ends are exclusive and computed in 64 bits, so a large origin plus a large size cannot
    // wrap.
    const int64_t rightEnd = int64_t(ox) + cols, bottomEnd = int64_t(oy) + rows;
    if (!clipToReference && (rightEnd > refWidth || bottomEnd > refHeight))
        return ::testing::AssertionFailure() << "window " << cols << " x " << rows << " at " << ox << "," << oy
                                             << " runs past the reference of " << refWidth << " x " << refHeight;
    // The loop bounds do the clipping. A window of 20 columns at ox 90 over a reference 100 wide
    // compares x 0 to 9 only.
    for (uint32_t y = 0; y < rows && oy + int64_t(y) < int64_t(refHeight); ++y)
        for (uint32_t x = 0; x < cols && ox + int64_t(x) < int64_t(refWidth); ++x)
            for (int b = 0; b < bands; ++b) {
                const int64_t have = got[(size_t(y) * cols + x) * size_t(bands) + size_t(b)];
                const int64_t want = reference[size_t(b)][size_t(oy + int64_t(y)) * refWidth + size_t(ox + int64_t(x))];
                if (have != want)
                    return ::testing::AssertionFailure() << "band " << b << " at " << x << "," << y << " (reference "
                                                         << ox + int64_t(x) << "," << oy + int64_t(y) << "): " << have
                                                         << ", expected " << want;
            }
    return ::testing::AssertionSuccess();
}

MG3CropWindowAtLevel mg3CropWindowAtLevel(const MG3TestCrop& crop, int m)
{
    const int32_t cw = int32_t(crop.x1 - crop.x0 + 1), ch = int32_t(crop.y1 - crop.y0 + 1);
    MG3CropWindowAtLevel r;
    // The origin is rounded down when reducing and multiplied when enlarging. Columns 5 to 15 at m
    // = 1 give x = 5 >> 1 = 2 and, from 11 columns, a width of 6; at m = -1 x becomes 10.
    r.x = m >= 0 ? int32_t(crop.x0) >> m : int32_t(crop.x0) << -m;
    r.y = m >= 0 ? int32_t(crop.y0) >> m : int32_t(crop.y0) << -m;
    r.width = ceilShiftRight(cw, m);
    r.height = ceilShiftRight(ch, m);
    return r;
}
