#pragma once
// The facade a caller's program uses: open one image, read its properties, extract ground
// rectangles of it as 24-bit bitmaps built from three chosen bands.
//
// Every failure reaches the caller as ExtractorErrorsException; its message is one of the
// facade's own texts or the engine's status text, e.g. "JP2: file not found [50950]".
// An Extractor is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facade/BandsMap.h"
#include "facade/Bitmap.h"
#include "facade/ExtractorErrorsException.h"

class SCFileSpec;
class SCIImageStage;

namespace SarvoCompressedImage {

class Extractor {
public:
    // An empty extractor with a 1 x 1 bitmap, bands (1, 2, 3) and true colour. The first
    // extractor of the process makes the process-wide status data that status texts are
    // expanded from.
    Extractor();
    // Disposes the extractor unless Dispose() was called already.
    ~Extractor();
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;

    // Opens a JPEG 2000 file (raw codestream, JP2 or JPX; a world file beside it replaces the
    // position from the file). The bands go back to (1, 2, 3); an image already open is closed
    // first. On failure the extractor is empty and the properties keep the values of the image
    // opened last.
    void OpenJP2(const char* path);
    void OpenJP2(const std::string& path) { OpenJP2(path.c_str()); }
    // Opens a SID file of either generation (one image, or several joined into one). The bands
    // go back to (1, 2, 3); an image already open is closed first. A file that does not open
    // throws "can't open file: " with the path and " [50613]". On failure the extractor is
    // empty and the properties keep the values of the image opened last.
    void OpenSID(const char* path);
    void OpenSID(const std::string& path) { OpenSID(path.c_str()); }

    // Extracts the ground rectangle with upper-left corner (ulx, uly) and lower-right corner
    // (lrx, lry) at a magnification (1 = full resolution, 0.5 = half ...) into Bitmap(). The
    // bitmap covers the whole requested rectangle; what lies outside the image is black.
    void Extract(double ulx, double uly, double lrx, double lry, double magnification);

    // Releases the open image and the pixel buffer; the properties and the bitmap stay.
    void Close();
    // Closes and frees the process-wide status data (texts then come back unexpanded until
    // another extractor is made). The destructor does nothing after Dispose().
    void Dispose();

    const std::string& FullPath() const { return m_fullPath; }
    // The result of the last extraction. The same object while the requested size stays.
    std::shared_ptr<SarvoCompressedImage::Bitmap> Bitmap() const { return m_bitmap; }
    double Width() const { return m_width; }
    double Height() const { return m_height; }
    double XRes() const { return m_xRes; }
    double YRes() const { return m_yRes; }
    double XUL() const { return m_xUL; }
    double YUL() const { return m_yUL; }
    double MinMagnification() const { return m_minMagnification; }
    double MaxMagnification() const { return m_maxMagnification; }
    bool IsEmpty() const { return m_reader == nullptr; }
    // The live band map: its numbers may be changed between extractions.
    BandsMap& Bands() { return m_bands; }
    const BandsMap& Bands() const { return m_bands; }
    int32_t BandsCount() const { return m_bandsCount; }
    DisplayTypeEnum DisplayType() const { return m_displayType; }
    // TrueColor sets the bands to (1, 2, 3), NIRRed to (4, 2, 3); any other value throws
    // "Invalid argument" and changes nothing.
    void DisplayType(DisplayTypeEnum type);

private:
    friend struct ExtractorTestAccess;

    // The steps every open shares before its reader is made: the path check ("Empty or null
    // parameter", nothing changed), the bands reset, the close of an open image, and the file
    // specification of the path.
    void BeginOpen(const char* path, SCFileSpec& file);
    // Takes over a reader holding one reference after its initialisation succeeded.
    void AttachReader(SCIImageStage* reader, const char* path);
    // Ends an open with the status of the reader's initialize: 0 attaches the reader; any
    // other status releases it, leaving the extractor empty, and throws the status text.
    void FinishOpen(SCIImageStage* reader, uint32_t status, const char* path);
    void ReadImageInfo();
    [[noreturn]] static void ThrowStatus(uint32_t status);

    std::shared_ptr<SarvoCompressedImage::Bitmap> m_bitmap;
    double m_width = 0;
    double m_height = 0;
    double m_xRes = 0;
    double m_yRes = 0;
    double m_xUL = 0;
    double m_yUL = 0;
    double m_minMagnification = 0;
    double m_maxMagnification = 0;
    std::string m_fullPath;
    BandsMap m_bands;
    int32_t m_bandsCount = 0;
    DisplayTypeEnum m_displayType = DisplayTypeEnum::TrueColor;
    SCIImageStage* m_reader = nullptr;
    std::vector<uint8_t> m_buffer;  // three planes; grows, never shrinks
    bool m_disposed = false;
};

}  // namespace SarvoCompressedImage
