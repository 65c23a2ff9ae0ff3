// Example program: opens an image with the facade, prints its properties, extracts a ground
// rectangle at a magnification and writes the bitmap as a 24-bit BMP file.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "facade/Extractor.h"
#include "io/SCFileSpec.h"
#include "io/SCFileSystem.h"

using namespace SarvoCompressedImage;

namespace {

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong.
void usage(FILE* out) {
    std::fprintf(out,
                 "usage: sarvo_extract IMAGE [options]\n"
                 "\n"
                 "Opens a SID image (MG2 or MG3) or a JPEG 2000 image (JP2, JPX or a raw\n"
                 "codestream), prints its properties and writes a ground rectangle of it as a\n"
                 "24-bit BMP file. The format is told by the file's first bytes (\"msid\" for SID,\n"
                 "the JP2 signature box or the SOC marker for JPEG 2000), not by its extension.\n"
                 "\n"
                 "options:\n"
                 "  --rect ULX ULY LRX LRY  ground rectangle (default: the whole image)\n"
                 "  --mag M                 magnification, 1 = full resolution (default 1)\n"
                 "  --bands R,G,B           one-based bands shown as red, green, blue (default 1,2,3)\n"
                 "  --nir                   near-infrared false colour (bands 4,2,3)\n"
                 "  -o FILE                 output BMP (default extract.bmp)\n"
                 "  --info                  print the properties only\n"
                 "  -h, --help              this text\n");
}

enum class ImageFormat { Unknown, SID, JPEG2000 };

// The format by the first bytes of the file: "msid" opens a SID file, the 12-byte JP2 signature
// box (JP2, JPX) or the codestream's SOC marker FF 4F a JPEG 2000 file.
ImageFormat detectFormat(const unsigned char* head, size_t size) {
    // The length 12 is a big-endian number at the front of the box, so the array compares byte for
    // byte on any host.
    static const unsigned char jp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    // Each test checks size first, because a short file fills just part of head. A file of three
    // bytes can match nothing but the two-byte marker below, and an empty one ends as Unknown.
    if (size >= 4 && std::memcmp(head, "msid", 4) == 0) {
        return ImageFormat::SID;
    }
    if (size >= 12 && std::memcmp(head, jp2Signature, 12) == 0) {
        return ImageFormat::JPEG2000;
    }
    if (size >= 2 && head[0] == 0xFF && head[1] == 0x4F) {
        return ImageFormat::JPEG2000;
    }
    return ImageFormat::Unknown;
}

// Reads up to 12 bytes of the file's head; false (with errno) when it cannot be opened. Opened
// as the library opens images: regular files only, so that a FIFO or a device given as the
// image is refused at once instead of blocking the program.
bool readHead(const char* path, unsigned char head[12], size_t& size) {
    FILE* f = openFile(SCFileSpec(path), "rb");
    if (f == nullptr) {
        return false;
    }
    // A short read is no error here: size tells the caller how many bytes of head count.
    size = std::fread(head, 1, 12, f);
    // The error flag has to be read before fclose, after which the stream may no longer be used.
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool parseDouble(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    // Four checks, each for a case strtod lets through: no number at all (end stays at text),
    // trailing characters as in "1.5x", a value out of range (errno, hence cleared above), and
    // "inf" or "nan", which parse without an error. value is overwritten even when the result is
    // false.
    return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

bool parseBands(const char* text, int& r, int& g, int& b) {
    char tail = 0;
    // The %c catches trailing text: "1,2,3" converts three items and passes, "1,2,3x" converts
    // four and "1,2" two, so both fail. Band numbers are not checked against the image here, since
    // it isn't open yet.
    return std::sscanf(text, "%d,%d,%d%c", &r, &g, &b, &tail) == 3;
}

// Low byte first, as BMP requires, whatever the byte order of the host; put32 does the same for
// four bytes.
void put16(FILE* f, uint16_t v) {
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void put32(FILE* f, uint32_t v) {
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

// A BMP stores rows bottom-up in the same blue-green-red, 4-byte-padded form as the bitmap.
bool writeBMP(const Bitmap& bmp, const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        return false;
    }
    // Stride counts the padding, so this is the size of the rows as written. A 5 x 3 bitmap has 15
    // bytes of colour per row, padded to 16: 48 bytes of image and a file of 54 + 48 = 102.
    const uint32_t imageBytes = uint32_t(bmp.Stride()) * uint32_t(bmp.Height());
    std::fwrite("BM", 1, 2, f);
    put32(f, 54 + imageBytes);
    put32(f, 0);
    // Pixel data starts after the 14-byte file header and the 40-byte info header, with no palette
    // between them. The fields from here on must keep this order and width, or readers misplace
    // everything that follows.
    put32(f, 54);
    put32(f, 40);
    put32(f, uint32_t(bmp.Width()));
    // A positive height declares the rows bottom-up, which the loop below must match.
    put32(f, uint32_t(bmp.Height()));
    put16(f, 1);
    put16(f, 24);
    put32(f, 0);
    put32(f, imageBytes);
    put32(f, 2835);
    put32(f, 2835);
    put32(f, 0);
    put32(f, 0);
    const uint8_t* data = bmp.Bytes().data();
    // y is signed so that the loop can end by passing below 0.
    for (int32_t y = bmp.Height() - 1; y >= 0; --y) {
        std::fwrite(data + size_t(y) * size_t(bmp.Stride()), 1, size_t(bmp.Stride()), f);
    }
    // The error flag of a stream stays set, so one check here covers all the unchecked writes
    // above.
    const bool ok = std::ferror(f) == 0;
    // fclose comes first in the condition so that the file is closed even after a failed write. It
    // also flushes buffered data, so a full disk may show up here for the first time.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Exit codes: 0 for success, help and --info, 1 when the image or the output fails, 2 for a wrong
// command line.
int main(int argc, char** argv) {
    const char* image = nullptr;
    const char* output = "extract.bmp";
    bool haveRect = false, nir = false, haveBands = false, infoOnly = false;
    double rect[4] = {0, 0, 0, 0};
    double mag = 1.0;
    int bands[3] = {1, 2, 3};

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            return 0;
        } else if (arg == "--rect" && i + 4 < argc) {
            // The four values are consumed by position, so a negative coordinate such as -120.5 is
            // not taken for an option.
            for (int k = 0; k < 4; ++k) {
                if (!parseDouble(argv[++i], rect[k])) {
                    std::fprintf(stderr, "sarvo_extract: bad number '%s' in --rect\n", argv[i]);
                    return 2;
                }
            }
            haveRect = true;
        } else if (arg == "--mag" && i + 1 < argc) {
            if (!parseDouble(argv[++i], mag) || mag <= 0) {
                std::fprintf(stderr, "sarvo_extract: bad magnification '%s'\n", argv[i]);
                return 2;
            }
        } else if (arg == "--bands" && i + 1 < argc) {
            if (!parseBands(argv[++i], bands[0], bands[1], bands[2])) {
                std::fprintf(stderr, "sarvo_extract: --bands wants R,G,B, got '%s'\n", argv[i]);
                return 2;
            }
            haveBands = true;
        } else if (arg == "--nir") {
            nir = true;
        } else if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg == "--info") {
            infoOnly = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // An option with too few values also lands here, because its branch above tests the
            // count: "--mag" as the last argument, for instance.
            std::fprintf(stderr, "sarvo_extract: unknown or incomplete option '%s'\n\n", argv[i]);
            usage(stderr);
            return 2;
        } else if (image == nullptr) {
            image = argv[i];
        } else {
            std::fprintf(stderr, "sarvo_extract: more than one image given\n\n");
            usage(stderr);
            return 2;
        }
    }
    if (image == nullptr) {
        usage(stderr);
        return 2;
    }
    if (nir && haveBands) {
        std::fprintf(stderr, "sarvo_extract: --nir and --bands exclude each other\n");
        return 2;
    }

    unsigned char head[12] = {};
    size_t headSize = 0;
    if (!readHead(image, head, headSize)) {
        // Copied at once, before another library call can change errno.
        const int error = errno;
        std::fprintf(stderr, "sarvo_extract: %s: cannot read: %s\n", image,
                     error == EINVAL ? "not a regular file" : std::strerror(error));
        return 1;
    }
    const ImageFormat format = detectFormat(head, headSize);
    if (format == ImageFormat::Unknown) {
        std::fprintf(stderr, "sarvo_extract: %s: neither a SID nor a JPEG 2000 file\n", image);
        return 1;
    }

    try {
        // Constructed inside the try block, so that errors from opening, from the queries and from
        // the extraction all reach the one handler below.
        Extractor ex;
        if (format == ImageFormat::SID) {
            ex.OpenSID(image);
        } else {
            ex.OpenJP2(image);
        }
        std::printf("file:           %s\n", ex.FullPath().c_str());
        std::printf("format:         %s\n", format == ImageFormat::SID ? "SID" : "JPEG 2000");
        std::printf("size:           %.0f x %.0f pixels, %d bands\n", ex.Width(), ex.Height(),
                    ex.BandsCount());
        std::printf("upper left:     %.6f, %.6f\n", ex.XUL(), ex.YUL());
        std::printf("resolution:     %.6f, %.6f\n", ex.XRes(), ex.YRes());
        std::printf("magnifications: %g to %g\n", ex.MinMagnification(), ex.MaxMagnification());
        // Leaves before any extraction, so --info creates no output file.
        if (infoOnly) {
            return 0;
        }
        if (!haveRect) {
            rect[0] = ex.XUL();
            rect[1] = ex.YUL();
            // The lower-right corner is the position of the last pixel, hence the - 1: with XUL
            // 100, 50 columns and XRes 2 it is 198, not 200. YRes is added with the sign the
            // facade reports, so a negative one puts the lower edge at a smaller y.
            rect[2] = ex.XUL() + (ex.Width() - 1) * ex.XRes();
            rect[3] = ex.YUL() + (ex.Height() - 1) * ex.YRes();
        }
        // The display type or the bands must be chosen before Extract. With --nir the bands array
        // is left unused.
        if (nir) {
            ex.DisplayType(DisplayTypeEnum::NIRRed);
        } else {
            ex.Bands().Red(bands[0]);
            ex.Bands().Green(bands[1]);
            ex.Bands().Blue(bands[2]);
        }
        // The output file is opened after this returns, so a failed extraction leaves an existing
        // file untouched.
        ex.Extract(rect[0], rect[1], rect[2], rect[3], mag);
        const Bitmap& bmp = *ex.Bitmap();
        if (!writeBMP(bmp, output)) {
            std::fprintf(stderr, "sarvo_extract: cannot write %s: %s\n", output,
                         std::strerror(errno));
            return 1;
        }
        // The bands are read back from the extractor, not from the bands array, which still holds
        // 1,2,3 under --nir.
        std::printf("extracted:      (%.3f, %.3f) - (%.3f, %.3f) at %g, bands %d,%d,%d\n", rect[0], rect[1],
                    rect[2], rect[3], mag, ex.Bands().Red(), ex.Bands().Green(), ex.Bands().Blue());
        std::printf("wrote:          %s (%d x %d)\n", output, bmp.Width(), bmp.Height());
    } catch (const ExtractorErrorsException& e) {
        std::fprintf(stderr, "sarvo_extract: %s: %s\n", image, e.what());
        return 1;
    }
    return 0;
}
