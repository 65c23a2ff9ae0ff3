/*
 * Turns pixel planes into an MG3 image and records what a decoder should get back from it. Each
 * band goes through the forward wavelet, the colour transform is applied to the coefficients, and
 * each subblock is coded; the coder's reconstruction then overwrites the coefficients in place.
 * Undoing the colour transform on that result gives the decoded subbands from which expected
 * pixels are synthesised. Packets are added to the assembler only after the coding, and a lossless
 * image is finally compared with its source.
 */
#include "support/MG3FileWriter.h"

#include <algorithm>
#include <stdexcept>

#include "support/MG3PacketWriter.h"
#include "support/MG3SubblockEncoder.h"
#include "support/MG3TestColor.h"

namespace {

struct SampleRange {
    int64_t min;
    int64_t max;
};

// Maps the header's precision byte to the inclusive range of its sample type. A value other than
// the four throws, so the writer rejects it before looking at any pixel.
SampleRange rangeOfPrecision(uint8_t precision)
{
    switch (precision) {
    case 8:
        return {0, 255};
    case 7:
        return {-128, 127};
    case 16:
        return {0, 65535};
    case 15:
        return {-32768, 32767};
    default:
        throw std::logic_error("MG3 file writer: precision must be 7, 8, 15 or 16");
    }
}

// The colour transform of `code` over every coefficient triple of every subband.
void transformSubbands(uint8_t code, std::vector<std::vector<MG3TestSubband>>& sb)
{
    // Code 1 must return before the loops: they index bands 0, 1 and 2, and an image with this
    // code may have fewer. With more than three bands, those after the third are left alone.
    if (code == 1)
        return;
    for (size_t s = 0; s < sb[0].size(); ++s)
        for (size_t i = 0; i < sb[0][s].data.size(); ++i)
            mg3TestColorTransform(code, sb[0][s].data[i], sb[1][s].data[i], sb[2][s].data[i]);
}

// The codes form pairs that undo each other, 4 with 10 and 7 with 13. Code 1 maps to itself, which
// makes the inverse pass return at once too.
uint8_t inverseColorCode(uint8_t code)
{
    switch (code) {
    case 4:
        return 10;
    case 7:
        return 13;
    case 10:
        return 4;
    case 13:
        return 7;
    default:
        return code;
    }
}

// The coefficients of one dimension of a subband that a crop window lo..hi of an image `size`
// wide needs, for a subband `shift` levels below full resolution, high-pass or not; hi < lo when
// none. A high-pass coefficient k sits at position 2k + 1 of its level, so its range starts one
// earlier and ends half a step sooner.
void neededRange(int shift, bool high, int64_t size, int64_t lo, int64_t hi, int64_t& outLo, int64_t& outHi)
{
    // With no halving between the subband and the window, the window is used unchanged.
    if (shift == 0) {
        outLo = lo;
        outHi = hi;
        return;
    }
    // With shift 1 and a window starting at pixel 6, the low-pass range starts at 3 and the
    // high-pass range at 2, since coefficient 2 sits at position 5, right beside pixel 6. The
    // result is kept from going below 0.
    outLo = std::max<int64_t>((lo >> shift) - (high ? 1 : 0), 0);
    // A window that ends at pixel 0 needs coefficient 0 and no further one.
    if (hi == 0) {
        outHi = 0;
        return;
    }
    // The limit is the last coefficient the subband has. For size 5 and shift 1, low-pass ends at
    // (5 - 1) >> 1 = 2 and high-pass at (4 - 1) >> 1 = 1, matching positions 0, 2, 4 and 1, 3.
    const int64_t limit = high ? size - (int64_t(1) << (shift - 1)) : size;
    // One coefficient past the window's last position is included because the synthesis also uses
    // the neighbour on the right: hi = 13 at shift 1 gives (12 >> 1) + 1 = 7.
    outHi = std::min<int64_t>(((hi - 1) >> shift) + 1, (limit - 1) >> shift);
}

}  // namespace

std::vector<std::vector<int64_t>> MG3WrittenFile::expectedAt(int level, uint32_t& width, uint32_t& height) const
{
    // Levels below 0 enlarge, down to -8; the upper bound is the number of wavelet levels the
    // image was written with.
    if (level > int(geometry.levels) || level < -8)
        throw std::logic_error("MG3 expected pixels: decode level out of range");
    std::vector<std::vector<int64_t>> out;
    for (const std::vector<MG3TestSubband>& sb : decoded) {
        int32_t w = 0, h = 0;
        std::vector<int64_t> px = inverseMG353(sb, int32_t(geometry.width), int32_t(geometry.height),
                                               geometry.levels, level, w, h);
        // Clamping happens on the synthesised pixels only. The stored subbands stay unclamped, so
        // every level is derived from the same coefficients.
        for (int64_t& v : px)
            v = std::min<int64_t>(std::max<int64_t>(v, minValue), maxValue);
        out.push_back(std::move(px));
        width = uint32_t(w);
        height = uint32_t(h);
    }
    return out;
}

MG3WrittenFile writeMG3File(const std::vector<std::vector<int64_t>>& bandPixels, uint32_t width, uint32_t height,
                            const MG3FileWriterOptions& o)
{
    // A fresh assembler makes this the file's only image; everything else is shared with the
    // appending form.
    MG3FileAssembler file;
    return appendMG3Image(file, bandPixels, width, height, o);
}

MG3WrittenFile appendMG3Image(MG3FileAssembler& file, const std::vector<std::vector<int64_t>>& bandPixels,
                              uint32_t width, uint32_t height, const MG3FileWriterOptions& o)
{
    const size_t bands = bandPixels.size();
    const SampleRange type = rangeOfPrecision(o.precision);
    // The band count is stored in 16 bits, hence the upper bound.
    if (bands == 0 || bands > 0xFFFF || width == 0 || height == 0)
        throw std::logic_error("MG3 file writer: no bands or an empty image");
    if (o.subblockSize < 2 || o.subblockSize % 2 != 0 || o.levels > 31)
        throw std::logic_error("MG3 file writer: the subblock size must be even and at least 2, levels at most 31");
    // The crop window is in pixels of the image at the crop level (its size rounded up).
    const int cropLevel = o.crop ? int(o.crop->level) : 0;
    // Size divided by 2^cropLevel, rounded up: 17 pixels at level 1 give (16 >> 1) + 1 = 9.
    const int64_t levelWidth = ((int64_t(width) - 1) >> cropLevel) + 1;
    const int64_t levelHeight = ((int64_t(height) - 1) >> cropLevel) + 1;
    if (o.crop && (cropLevel > int(o.levels) || o.crop->x1 < o.crop->x0 || o.crop->y1 < o.crop->y0 ||
                   o.crop->x1 >= levelWidth || o.crop->y1 >= levelHeight))
        throw std::logic_error("MG3 file writer: the crop window must lie inside the image at its level");
    if (o.colorTransform != 1 && bands < 3)
        throw std::logic_error("MG3 file writer: a colour transform needs three bands");
    for (const auto& pixels : bandPixels) {
        // The count is checked before coding because the wavelet and the final comparison index
        // the band by width and height.
        if (pixels.size() != size_t(width) * height)
            throw std::logic_error("MG3 file writer: a band's sample count differs from the image size");
        for (int64_t v : pixels)
            if (v < type.min || v > type.max)
                throw std::logic_error("MG3 file writer: a sample lies outside the precision's range");
    }

    MG3WrittenFile out;
    // An inverted range, such as the default 0 and -1, selects the full range of the sample type.
    // The stored minimum therefore never exceeds the maximum, which the clamps rely on.
    out.minValue = o.maxValue < o.minValue ? int32_t(type.min) : o.minValue;
    out.maxValue = o.maxValue < o.minValue ? int32_t(type.max) : o.maxValue;
    // Decided from the options alone: a gap plane within 2 to 31 marks the file as lossy even if
    // no band happens to lose a plane.
    out.lossless = o.lastPlane >= 31 && (o.gapPlane < 2 || o.gapPlane > 31);
    MG3TestGeometry& g = out.geometry;
    g.width = width;
    g.height = height;
    g.levels = o.levels;
    g.S = o.subblockSize;
    g.bands = uint16_t(bands);

    std::vector<std::vector<MG3TestSubband>> coded;
    for (const auto& pixels : bandPixels)
        coded.push_back(forwardMG353(pixels, int32_t(width), int32_t(height), o.levels, o.residuals));
    transformSubbands(o.colorTransform, coded);

    // Every subblock of every subband through the bit-plane coder; what a decoder makes of a
    // subblock's planes replaces its coefficients, so the subbands become out.decoded.
    std::vector<std::vector<MG3TestSubband>>& sb = out.decoded;
    // From here sb is both source and result. A subblock reads only its own coefficients before
    // replacing them, so the order of subblocks does not matter.
    sb = std::move(coded);
    MG3SubblockCoding coding;
    coding.rawPlanes = o.rawPlanes;
    coding.lastPlane = o.lastPlane;
    coding.fromPlaneOne = o.fromPlaneOne;
    const bool gap = o.gapPlane >= 2 && o.gapPlane <= 31;
    const uint32_t S = o.subblockSize;
    const int64_t cx0 = o.crop ? o.crop->x0 : 0, cx1 = o.crop ? o.crop->x1 : int64_t(width) - 1;
    const int64_t cy0 = o.crop ? o.crop->y0 : 0, cy1 = o.crop ? o.crop->y1 : int64_t(height) - 1;
    // What a lossless file must give inside the window: the source at the crop level.
    std::vector<std::vector<int64_t>> atCropLevel;
    if (cropLevel != 0)
        for (const auto& pixels : bandPixels) {
            int32_t rw = 0, rh = 0;
            // The wavelet is run again from the pixels because the coefficients made above have
            // already been through the colour transform.
            atCropLevel.push_back(inverseMG353(forwardMG353(pixels, int32_t(width), int32_t(height), o.levels, o.residuals),
                                               int32_t(width), int32_t(height), o.levels, cropLevel, rw, rh));
        }
    for (size_t s = 0; s < sb[0].size(); ++s) {
        const uint32_t sw = uint32_t(sb[0][s].width), sh = uint32_t(sb[0][s].height);
        // Rounded up, so partial subblocks count: a subband 33 wide with S = 16 has 3 columns, the
        // last of them 1 coefficient wide.
        const uint32_t cols = (sw + S - 1) / S, rows = (sh + S - 1) / S;
        // The subband's coefficients that the crop window needs.
        // A subband of level n has the resolution of image level L - n + 1, so it lies
        // L - n + 1 - cropLevel halvings below the window's level; the subbands of the finer
        // levels (no halving left) keep the window as it is.
        const int shift = int(o.levels) - int(s == 0 ? 0 : (s - 1) / 4) - cropLevel;
        // Within each group of four the order is low/low (the residual), x high, y high, both
        // high. Subband 6 is high in x only, 7 in y only; subband 0 is low in both.
        const bool xHigh = s >= 1 && s % 2 == 0, yHigh = s >= 1 && ((s - 1) & 2) != 0;
        int64_t xLo = 0, xHi = 0, yLo = 0, yHi = 0;
        neededRange(std::max(shift, 0), xHigh, levelWidth, cx0, cx1, xLo, xHi);
        neededRange(std::max(shift, 0), yHigh, levelHeight, cy0, cy1, yLo, yHi);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < cols; ++c) {
                const uint32_t w = std::min(S, sw - c * S), h = std::min(S, sh - r * S);
                // The needed range becomes relative to the subblock and is cut to it. With S = 16
                // and columns 10 to 20 needed, subblock 0 keeps 10 to 15, subblock 1 keeps 0 to 4,
                // and subblock 2 ends up with its end before its start, which marks it empty.
                coding.windowX0 = int(std::max<int64_t>(xLo - int64_t(c) * S, 0));
                coding.windowX1 = int(std::min<int64_t>(xHi - int64_t(c) * S, w - 1));
                coding.windowY0 = int(std::max<int64_t>(yLo - int64_t(r) * S, 0));
                coding.windowY1 = int(std::min<int64_t>(yHi - int64_t(r) * S, h - 1));
                const bool empty = coding.windowX1 < coding.windowX0 || coding.windowY1 < coding.windowY0;
                std::vector<std::vector<int32_t>> coef(bands, std::vector<int32_t>(size_t(w) * h));
                bool any = false;
                for (size_t b = 0; b < bands; ++b)
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x) {
                            const int64_t v = sb[b][s].at(int32_t(c * S + x), int32_t(r * S + y));
                            // Checked in 64 bits before the cast to int32_t below, which would
                            // otherwise change an oversized coefficient silently.
                            if (v <= -(int64_t(1) << 30) || v >= (int64_t(1) << 30))
                                throw std::logic_error("MG3 file writer: a coefficient beyond 30 bits");
                            coef[b][size_t(y) * w + x] = int32_t(v);
                            any = any || v != 0;
                        }
                // Starts as zeros, so a subblock that is skipped, being all zero or outside the
                // crop window, is written back as zeros, just as a decoder sees a subblock without
                // planes.
                std::vector<std::vector<int32_t>> back(bands, std::vector<int32_t>(size_t(w) * h, 0));
                if (any && !empty) {
                    MG3TestSubblockPlanes planes = encodeMG3Subblock(coef, int(w), int(h), int(s), coding, &back);
                    if (gap) {
                        // The planes up to the gap are those of a file truncated before it.
                        MG3SubblockCoding before = coding;
                        before.lastPlane = o.gapPlane - 1;
                        std::vector<std::vector<int32_t>> backBefore;
                        encodeMG3Subblock(coef, int(w), int(h), int(s), before, &backBefore);
                        for (size_t b = 0; b < bands; ++b) {
                            // Planes lie in one flat array with 32 slots per band, so plane 5 of
                            // band 2 is entry 69.
                            MG3TestPlane* band = &planes[b * 32];
                            int first = 0;
                            while (first < 32 && !band[first].present)
                                ++first;
                            // Only a band that starts before the gap loses the plane and takes the
                            // shortened reconstruction. With gapPlane 6, a band starting at plane
                            // 4 keeps the values of planes 4 and 5, while one starting at 6 is
                            // unchanged. A band with no planes has first = 32 and never qualifies.
                            if (first < o.gapPlane && band[o.gapPlane].present) {
                                band[o.gapPlane] = MG3TestPlane();
                                back[b] = backBefore[b];
                            }
                        }
                    }
                    // Must follow the gap step: a present plane 0 would end its search for the
                    // first plane at 0 in every such band. The reconstruction in back is already
                    // fixed and does not depend on this record.
                    if (o.planeZeroRecords)
                        for (size_t b = 0; b < bands; ++b)
                            for (int p = 1; p < 32; ++p)
                                if (planes[b * 32 + size_t(p)].present) {
                                    planes[b * 32].present = true;
                                    planes[b * 32].bytes = {0xA5, 0x5A, 0xFF};
                                    break;
                                }
                    // Set after every change to the planes, so that the value also matches a
                    // record just added in plane 0.
                    for (auto& p : planes)
                        p.shortValue = uint16_t(p.bytes.size());
                    bool present = false;
                    for (const MG3TestPlane& p : planes)
                        present = present || p.present;
                    // Only subblocks with a present plane get an entry, and truncation can leave
                    // none. Subblocks are numbered row by row: with 3 columns, row 1 column 2 is
                    // number 5.
                    if (present)
                        out.planes[{uint8_t(s), r * cols + c}] = std::move(planes);
                }
                for (size_t b = 0; b < bands; ++b)
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x)
                            sb[b][s].at(int32_t(c * S + x), int32_t(r * S + y)) = back[b][size_t(y) * w + x];
            }
    }
    // Runs only after all subblocks are replaced, because each triple needs the reconstructed
    // values of all three bands.
    transformSubbands(inverseColorCode(o.colorTransform), sb);

    MG3TestImageInfo info;
    info.width = width;
    info.height = height;
    info.levels = o.levels;
    info.bands = uint16_t(bands);
    info.subblockSize = o.subblockSize;
    info.precision = o.precision;
    info.minValue = out.minValue;
    info.maxValue = out.maxValue;
    info.colorCode = o.colorCode != 0 ? o.colorCode : bands == 1 ? 1 : bands == 3 ? 10 : 5;
    info.colorTransform = o.colorTransform;

    // The crop bit is set exactly when a crop is passed to the header body, so the two agree.
    const uint64_t flags = (o.planes.shortValues ? 0x4 : 0) | (o.crop ? 0x8000 : 0);
    file.addPacket(MG3HeaderSpec::make(1, 0, 0, o.imageId), encodeMG3HeaderBody(flags, info, o.crop));
    if (!o.classicalMetadata.empty())
        file.addPacket(MG3HeaderSpec::make(2, 1, 0, o.imageId), encodeMG3MetadataBody(o.classicalMetadata));
    if (!o.imageRecord.empty())
        file.addPacket(MG3HeaderSpec::make(2, 3, 0, o.imageId), encodeMG3MetadataBody(o.imageRecord));

    // The planeset packet, its header written canonically with an 8-byte length, which the
    // data-first offsets of the 32-bit form count from.
    MG3HeaderSpec key = MG3HeaderSpec::make(4, 0, 0, o.imageId);
    key.minorVersion = o.planes.wide ? 1 : 0;
    key.lengthWidth = 8;
    // Encoding the header with length 0 is enough to measure it: the length field's width is fixed
    // at 8 bytes, so the real length will not change the size. The plane data needs this figure
    // before the packet exists.
    const uint32_t keyHeaderSize = uint32_t(encodeMG3PacketHeader(key, 0).size());
    const std::vector<uint8_t> planeData = encodeMG3PlaneData(g, out.planes, o.planes, keyHeaderSize);
    // A nonzero option overrides the size written in the planeset body; the plane data itself is
    // unaffected.
    const int64_t sizeFigure = o.planes.sizeFigure != 0 ? o.planes.sizeFigure : int64_t(planeData.size());
    const size_t index = file.addPacket(
        key, encodeMG3PlanesetBody(o.planes.ordering, o.planes.layout, uint64_t(sizeFigure), planeData));

    MG3PlanesetLayout& p = out.planeset;
    p.ordering = o.planes.ordering;
    p.layout = o.planes.layout;
    p.sizeFigure = sizeFigure;
    // The plane data starts 10 bytes into the packet's body. A body spanning 200 to 300 has its
    // planes from 210 to 300.
    p.dataStart = file.positions()[index].dataStart + 10;
    p.dataEnd = file.positions()[index].dataEnd;
    p.majorVersion = 0;
    p.minorVersion = key.minorVersion;
    p.keyHeaderSize = keyHeaderSize;
    out.bytes = file.bytes();

    if (out.lossless) {
        uint32_t w = 0, h = 0;
        // Needs the finished decoded subbands and the sample range, both set above. The size it
        // returns is that of the crop level and supplies the row stride below.
        const std::vector<std::vector<int64_t>> back = out.expectedAt(cropLevel, w, h);
        const std::vector<std::vector<int64_t>>& source = cropLevel != 0 ? atCropLevel : bandPixels;
        for (size_t b = 0; b < bands; ++b)
            for (int64_t y = cy0; y <= cy1; ++y)
                for (int64_t x = cx0; x <= cx1; ++x) {
                    const size_t i = size_t(y) * w + size_t(x);
                    // The source is clamped as well because the expected pixels are: with maxValue
                    // 235, a sample of 250 must come back as 235.
                    if (back[b][i] != std::clamp<int64_t>(source[b][i], out.minValue, out.maxValue))
                        throw std::logic_error("MG3 file writer: its own reconstruction differs from the source");
                }
    }
    return out;
}
