/*
 * Fills header values from a chosen geometry plus fixed sample and colour settings, and builds the
 * image information from those same values, so equal arguments to both functions describe the same
 * image.
 */
#include "support/MG3TestImage.h"

MG3ImageHeaderValues mg3TestHeader(uint32_t width, uint32_t height, uint8_t levels, uint16_t S, uint16_t bands)
{
    MG3ImageHeaderValues v;
    v.imageId = 1;
    v.width = width;
    v.height = height;
    v.numLevels = levels;
    v.numBands = bands;
    v.planesPerBand = 32;
    v.subblockSize = S;
    v.dataType = 1;
    v.minValue = 0;
    v.maxValue = 255;
    v.colorCode = 10;
    v.colorTransform = 1;
    v.infoByte3 = 1;
    return v;
}

MG3ImageInfo mg3TestImageInfo(uint32_t width, uint32_t height, uint8_t levels, uint16_t S, uint16_t bands)
{
    return MG3ImageInfo(mg3TestHeader(width, height, levels, S, bands));
}
