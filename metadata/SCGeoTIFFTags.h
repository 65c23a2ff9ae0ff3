#pragma once
// GeoTIFF tags of an in-memory TIFFDirectory as libgeotiff sees them. The system never hands
// libgeotiff a TIFF file: a TIFFDirectory serves as its TIFF handle, and these three callbacks
// (wrapped into libgeotiff's TIFFMethod table) read and write its tags.

#include <cstdint>
#include <string>

class TIFFDirectory;
class TIFFDirEntry;

// The entry of a GeoTIFF tag when it is stored with the field type GeoTIFF gives it (DOUBLE for
// 33550, 33922, 34264 and 34736, SHORT for 34735, ASCII for 34737) and its storage holds all
// its values; null otherwise (also for any other tag), so that a wrongly typed tag counts as
// absent.
const TIFFDirEntry* findGeoTIFFEntry(const TIFFDirectory& dir, uint16_t tag);

// libgeotiff's tag type (its tagtype_t codes): 7 (double) for 33550, 33922, 34264 and 34736,
// 2 (short) for 34735, 5 (ASCII) for 34737, 11 (unknown) for any other tag.
int geoTIFFTagType(const TIFFDirectory& dir, uint16_t tag);

// Hands out a copy of the tag's values in a buffer from libgeotiff's allocator (_GTIFcalloc;
// libgeotiff, or freeGeoTIFFBuffer, frees it) and its count: 1, or 0 when the tag is absent
// (see findGeoTIFFEntry) or memory is short. An ASCII copy always ends with a zero byte.
int geoTIFFTagGet(const TIFFDirectory& dir, uint16_t tag, int* count, void** values);

// Stores count values as the tag's entry, replacing any entry of that tag: DOUBLE for 33550,
// 33922, 34264 and 34736, SHORT for 34735, and for 34737 the zero-terminated text (count is
// ignored: its length + 1 is stored). 1 when stored, 0 for any other tag or when memory is short.
int geoTIFFTagSet(TIFFDirectory& dir, uint16_t tag, int count, const void* values);

// Frees a buffer handed out by geoTIFFTagGet.
void freeGeoTIFFBuffer(void* buffer);

// libgeotiff's names of a key id and of a SHORT key's value (GTIFKeyName, GTIFValueName),
// taken under coordSysMutex (libgeotiff formats unknown ids into a shared buffer). Empty when
// the mutex cannot be taken. Throws std::bad_alloc.
std::string geoKeyName(uint16_t keyId);
std::string geoValueName(uint16_t keyId, int value);
