#pragma once
// A reader that may take its geo position from a world file beside the image.

#include "core/SCIImageReader.h"

class SCIOStreamInf;

class SCIGeoImageReader : public SCIImageReader {
public:
    // useWorldFile true.
    SCIGeoImageReader();

    // Stores the flag, then initFromImage(null), so the reader holds an empty database.
    [[nodiscard]] SCStatus init(bool useWorldFile);

    bool getUseWorldFile() const noexcept { return m_useWorldFile; }

    // Reads a world file from stream (freshly opened) into a copy of the current geo
    // coordinate, which keeps its WKT, and makes the copy the reader's coordinate (no longer
    // implicit). With honourFlag set and useWorldFile false it does nothing: 0, found false.
    // found is true once the file was read. A failing read (50006) leaves the coordinate.
    [[nodiscard]] SCStatus readWorldFile(SCIOStreamInf& stream, bool& found, bool honourFlag);

protected:
    ~SCIGeoImageReader() override;

private:
    bool m_useWorldFile = true;
};
