#pragma once
// The file structure of a JP2 or JPX file (ISO/IEC 15444-1 Annex I, ISO/IEC 15444-2 Annex M):
// signature, file type, the codestream of every top-level "jp2c" box and the colour and
// channel description of compositing layer 0.
//
// Compositing layer 0 is described by the first "jplh" box of a JPX file and, for what that
// box leaves out (or in a JP2 file), by the "jp2h" header box: the first "colr" box gives the
// colour space, "cdef" the channel roles, "cmap"/"pclr" the channel-to-component mapping.
// Layer 0 is drawn from codestream 0.
//
// Fragmented codestreams (JPX fragment tables) are not read: only "jp2c" boxes count as
// codestreams.

#include <cstdint>
#include <vector>

#include "core/SCUtilException.h"
#include "j2k/J2KBox.h"
#include "j2k/J2KByteWindowSource.h"

class SCIOStreamInf;

// Colour-space codes of layer 0. For the enumerated method (METH 1) the code is the EnumCS
// value of the "colr" box (16 sRGB, 17 greyscale, 18 sYCC, 11 CMY, 12 CMYK, 20 e-sRGB,
// 21 ROMM-RGB, ...). An ICC-described space (METH 2 or 3) gets one of the codes below, from the
// colour space signature of the profile header; any other method gets J2K_COLOUR_VENDOR.
constexpr uint32_t J2K_COLOUR_ICC_GREY = 100;
constexpr uint32_t J2K_COLOUR_ICC_RGB = 101;
constexpr uint32_t J2K_COLOUR_ICC_OTHER = 102;
constexpr uint32_t J2K_COLOUR_VENDOR = 200;

// Where the samples of one channel come from.
struct J2KChannelSource {
    bool present = false;
    uint32_t codestream = 0;
    uint32_t component = 0;
    int32_t lut = -1;  // palette column ("pclr") or -1 for the component's samples directly
};

struct J2KColourDescription {
    bool present = false;       // a "colr" box describes layer 0
    uint32_t method = 0;        // METH of that box
    uint32_t space = 0;         // see the codes above
    uint32_t numColours = 0;    // colour channels of the space
    bool hasChannelDefinitions = false;  // "cdef" present
    // Per colour (numColours entries): its sample source and its opacity sources ("cdef"
    // types 0, 1 and 2; an association of 0 gives the opacity of every colour).
    std::vector<J2KChannelSource> colour;
    std::vector<J2KChannelSource> opacity;
    std::vector<J2KChannelSource> premultipliedOpacity;
};

struct J2KImageHeader {
    bool present = false;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t numComponents = 0;
    uint8_t bitsPerComponent = 0;  // BPC byte; 255 when a "bpcc" box gives them
    uint8_t compression = 0;
    uint8_t colourUnknown = 0;
    uint8_t ipr = 0;
};

struct J2KFileStructure {
    uint32_t brand = 0;
    uint32_t minorVersion = 0;
    std::vector<uint32_t> compatibility;
    bool isJPX = false;  // "jpx " is the brand or among the compatible brands

    std::vector<J2KByteWindow> codestreams;    // contents of each "jp2c", in file order
    J2KImageHeader imageHeader;                // "ihdr" of "jp2h"
    J2KColourDescription layer0;
};

// Reads the structure of the file in stream (open, length fileLength). 0; 50952 when the file
// is not of the JP2 family (no signature box first, no "ftyp" box second, neither the JP2 nor
// the JPX brand, a top-level box or a header box that does not read), also when the file holds
// no codestream: without one it is no JPEG 2000 image.
[[nodiscard]] SCStatus readJ2KFileStructure(SCIOStreamInf& stream, int64_t fileLength,
                                            J2KFileStructure& out);
