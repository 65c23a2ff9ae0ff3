#pragma once
// Test-side writer of whole MG3 files from known pixels, and the oracle of the MG3 decoder: it
// gives the file's bytes together with the pixels a correct decoder must produce from them at any
// decode level, for lossy files too. It shares no transform, coding or colour code with the
// library: pixels go through the test's forward 5/3 wavelet (support/MG3Wavelet53, optionally with
// data in the residual subbands), the image's colour transform on the first three bands'
// coefficients (support/MG3TestColor), the test bit-plane coder with its own MQ encoder, raw and
// truncated planes (support/MG3SubblockEncoder), the plane data in any layout, header form and
// order (support/MG3PlaneWriter) and the packet writer (support/MG3PacketWriter): the file head,
// a header packet, optional metadata packets and the planeset packet of the image.
//
// Expected pixels: the writer keeps what the planes give a decoder (the kept magnitude bits with
// the half-step reconstruction, then the inverse colour transform), synthesises them with the
// residual subbands added (inverseMG353) and clamps to the header's sample range. For a lossless
// file that is the source itself (inside the crop window, when there is one), which the writer
// checks before it returns.

#include <cstdint>
#include <optional>
#include <vector>

#include "sid/mg3/MG3PlanesetLayout.h"
#include "support/MG3PacketWriter.h"
#include "support/MG3PlaneWriter.h"
#include "support/MG3Wavelet53.h"

struct MG3FileWriterOptions {
    uint8_t levels = 2;
    uint16_t subblockSize = 16;
    uint8_t colorTransform = 1; // 1 none, 4, 7, 10 or 13 (three bands at least)
    // The header's precision byte: 8 unsigned 8-bit, 7 signed 8-bit, 16 unsigned 16-bit, 15
    // signed 16-bit samples.
    uint8_t precision = 8;
    MG3PlaneWriterOptions planes; // layout, header form, 16-bit values, ordering, skips, blocks
    std::vector<int> rawPlanes;   // plane numbers stored raw in every subblock
    int lastPlane = 31;           // planes after it are left out (a truncated, lossy file)
    // The header's sample range; when maxValue < minValue (the default) the sample type's range.
    int32_t minValue = 0;
    int32_t maxValue = -1;
    // Leave data in every level's residual subband (4n - 3) instead of zeros.
    bool residuals = false;
    // Code every band from plane 1, its leading all-zero planes included.
    bool fromPlaneOne = false;
    // When 2..31: plane gapPlane is left out of every band whose planes start before it. A
    // decoder stops at the gap, so the planes stored after it go unused (the file is lossy).
    int gapPlane = 0;
    // Store a present record in plane 0 (the sign bit, never a coded plane) of every band with
    // planes; a decoder ignores it.
    bool planeZeroRecords = false;
    uint32_t imageId = 1;
    // SID colour code; 0: 1 (grey) for one band, 10 (RGB) for three, else 5 (multispectral).
    uint8_t colorCode = 0;
    // A crop window (inclusive, in pixels of the image at the window's level, 0 being full
    // resolution): the header announces it and the planes code only the coefficients that the
    // window needs, so pixels outside it decode from zeros there (expectedAt shows that too).
    std::optional<MG3TestCrop> crop;
    // Metadata packets of the image when not empty: classical records (key1 1) and the image
    // record (key1 3), both before the planeset packet.
    std::vector<uint8_t> classicalMetadata;
    std::vector<uint8_t> imageRecord;
};

struct MG3WrittenFile {
    std::vector<uint8_t> bytes;
    MG3TestGeometry geometry;
    bool lossless = true;         // every plane of every subblock kept
    int32_t minValue = 0;         // the header's sample range
    int32_t maxValue = 0;
    MG3TestPlaneMap planes;       // the coded planes by (subband, subblock)
    MG3PlanesetLayout planeset;   // the planeset packet's fields and positions in `bytes`
    // What the planes give a decoder after its inverse colour transform: per band, subbands 0..4L.
    std::vector<std::vector<MG3TestSubband>> decoded;

    // The pixels a decoder gives for the whole image at decode level d, per band (row by row):
    // 0 full resolution, d > 0 reduced (ceil(size / 2^d)), d < 0 enlarged through zero-detail
    // levels; at d = levels subband 0 plus subband 1. The size comes back in width and height.
    std::vector<std::vector<int64_t>> expectedAt(int level, uint32_t& width, uint32_t& height) const;
};

// bandPixels[b][y * width + x]; 1 band is grey, 3 RGB, 4 or more multispectral. A source or
// option the format cannot hold (samples outside the precision's range, a colour transform with
// fewer than three bands, an odd subblock size) is a test bug and throws std::logic_error.
MG3WrittenFile writeMG3File(const std::vector<std::vector<int64_t>>& bandPixels, uint32_t width, uint32_t height,
                            const MG3FileWriterOptions& options);

// The same image appended to a file being assembled, so that one file holds several images (give
// each its own image id). The returned bytes are the file up to this image; the planeset
// positions count in the whole file.
MG3WrittenFile appendMG3Image(MG3FileAssembler& file, const std::vector<std::vector<int64_t>>& bandPixels,
                              uint32_t width, uint32_t height, const MG3FileWriterOptions& options);
