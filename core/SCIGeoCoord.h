#pragma once
// Where an image's pixel grid lies on the ground, world files beside images, and small
// magnification functions several stages share.

#include <cstdint>
#include <optional>
#include <string>

#include "core/SCUtilException.h"

class SCIOStreamInf;
class SCFileSpec;
class SCIMetadataDatabase;

// readWorldFile: unreadable size, 2^31 bytes or more, a short read, or fewer than six numbers.
constexpr SCStatus SCI_STATUS_WORLD_FILE_READ = 50006;  // "error reading file"
// getWorldFileExtension: no output buffer or no extension text.
constexpr SCStatus SCI_STATUS_WORLD_FILE_NAME = 50010;  // "error in world file name"

// Ground position x, y of the upper-left pixel (column 0, row 0), ground step per column xRes
// and per row yRes (negative when ground y grows upwards), the rotation terms xRot (times the
// row, in ground x) and yRot (times the column, in ground y), and an optional coordinate-system
// text (WKT). A plain value: copies are deep. Constructors, assignment and setWKT throw
// SCUtilException(8) when the WKT copy cannot be allocated.
class SCIGeoCoord {
public:
    // x 0, y 0, xRes 1, yRes -1, no rotation, no WKT.
    SCIGeoCoord() noexcept;
    // wkt is copied; null for none.
    SCIGeoCoord(double x, double y, double xRes, double yRes, double xRot, double yRot,
                const char* wkt);
    SCIGeoCoord(const SCIGeoCoord& other);
    SCIGeoCoord& operator=(const SCIGeoCoord& other);
    ~SCIGeoCoord();

    double getX() const noexcept { return m_x; }
    double getY() const noexcept { return m_y; }
    double getXRes() const noexcept { return m_xRes; }
    double getYRes() const noexcept { return m_yRes; }
    double getXRot() const noexcept { return m_xRot; }
    double getYRot() const noexcept { return m_yRot; }
    // The WKT, NUL-terminated, or null for none; valid until the text is replaced.
    const char* getWKT() const noexcept { return m_wkt ? m_wkt->c_str() : nullptr; }

    void setX(double v) noexcept { m_x = v; }
    void setY(double v) noexcept { m_y = v; }
    void setXRes(double v) noexcept { m_xRes = v; }
    void setYRes(double v) noexcept { m_yRes = v; }
    void setXRot(double v) noexcept { m_xRot = v; }
    void setYRot(double v) noexcept { m_yRot = v; }
    // All six doubles; the WKT stays.
    void set(double x, double y, double xRes, double yRes, double xRot, double yRot) noexcept;
    // Replaces the WKT by a copy of wkt; null clears it. Passing getWKT() changes nothing.
    void setWKT(const char* wkt);

    // Ground position of pixel (col, row) counted at magnification mag:
    //   groundX = x + (xRes * col + xRot * row) * (1 / mag)
    //   groundY = y + (yRot * col + yRes * row) * (1 / mag)
    // Returns 0.
    [[nodiscard]] SCStatus pixelToGeo(double col, double row, double mag, double& groundX,
                                      double& groundY) const noexcept;

    // Reads a world file (six numbers separated by white space: xRes, xRot, yRot, yRes, x, y;
    // anything after the sixth is ignored) from a freshly opened stream into the six doubles,
    // leaving the WKT alone. Numbers are read in the "C" locale whatever the process locale.
    // 50006 for an unknown size, a size of 2^31 bytes or more, a short read (the stream's last
    // error when it reports one) or fewer than six numbers; 8 when memory is short. The
    // coordinate is unchanged after every failure.
    [[nodiscard]] SCStatus readWorldFile(SCIOStreamInf& stream);

    // Writes the three-character world-file extension of image and a NUL into out: the first
    // and last character of the image's extension followed by 'W' when both are ASCII
    // upper-case letters, else 'w'; "xxx" when the extension has fewer than two characters.
    // 50010 when out is null or no extension text can be had.
    [[nodiscard]] static SCStatus getWorldFileExtension(const SCFileSpec& image, char out[4]);
    // The world file beside image (its path with the world-file extension in place of the
    // image's), opened for reading and owned by the caller (closeAndDeleteStream); null when
    // there is none. Only a regular file counts: a directory, device or FIFO of that name is
    // none, and is neither waited on nor read. A file that does not open, and a shortage of
    // memory, also give null: a world file is optional, so its absence is never an error.
    static SCIOStreamInf* openWorldFile(const SCFileSpec& image) noexcept;

    // Writes the coordinate as the IMAGE:: geo tags of the database.
    [[nodiscard]] SCStatus writeMetadata(SCIMetadataDatabase& database) const;
    // Reads the coordinate from the IMAGE:: geo tags: found false and 0 when the tags are
    // absent, found true and 0 on success, any other status with found untouched.
    [[nodiscard]] SCStatus readMetadata(const SCIMetadataDatabase& database, bool& found);

private:
    double m_x;
    double m_y;
    double m_xRes;
    double m_yRes;
    double m_xRot;
    double m_yRot;
    std::optional<std::string> m_wkt;
};

// Dynamic range from a display window and level: min = (2 * level - window + 1) * 0.5,
// max = window + min - 1.
void windowLevelToRange(double window, double level, double& min, double& max) noexcept;

// True when v lies within 1 percent of a power of two (mantissa test on frexp); false for
// zero, negative values, infinities and NaN.
bool isNearPowerOfTwo(double v) noexcept;

// Size of a width x height image at magnification mag: ceil(width * mag) x ceil(height * mag),
// saturated to the uint32 range (NaN gives 0). Returns 0.
[[nodiscard]] SCStatus computeDimsAtMag(uint32_t width, uint32_t height, double mag, uint32_t& w,
                                        uint32_t& h) noexcept;
