#pragma once
// Metadata carried by three kinds of uuid box in JP2/JPX files (ISO/IEC 15444-1 I.7.2): the 16
// bytes after the box header name the payload.
//
//   classical metadata records  A3 59 96 99 18 15 EC 4F 82 7E 94 56 00 E7 19 B7
//   "MSIG" geo block            96 A9 F1 F1 DC 98 40 2D A7 AE D6 8E 34 45 18 09
//   GeoJP2 TIFF directory       B1 4B F8 BD 08 3D 4B 43 A5 AE 8C D7 D5 A6 CE 03
//
// Ids are compared with matchJ2KUUID (byte by byte, stopping where both hold a zero byte, so
// the classical id is decided by its first 13 bytes). Only the first top-level box with an id
// is read. Each payload reader adds records to a metadata database; a record replaces one of
// the same name, so when the three are read in order (classical, "MSIG", GeoJP2) later records
// win.

#include <cstddef>
#include <cstdint>

#include "core/SCUtilException.h"

class SCIMetadataDatabase;
class Jpeg2000ReaderSource;

extern const uint8_t kJ2KClassicalMetadataUUID[16];
extern const uint8_t kJ2KMSIGUUID[16];
extern const uint8_t kJ2KGeoJP2UUID[16];

// A classical record stream (see SCIMetadataClassicalReader): its records into db. The
// reader's statuses (50505 for a malformed stream, 8).
[[nodiscard]] SCStatus readClassicalMetadataPayload(const uint8_t* data, size_t length,
                                                    SCIMetadataDatabase& db);

// An "MSIG" block: when it parses cleanly and has a geo chunk, its transform becomes the
// IMAGE:: coordinate tags of db (x, y, x resolution, minus the stored y resolution, the two
// rotations, no WKT). 50983 when the block does not parse cleanly (nothing is written); 0
// without a geo chunk.
[[nodiscard]] SCStatus readMSIGPayload(const uint8_t* data, size_t length, SCIMetadataDatabase& db);

// A GeoJP2 payload (a small TIFF file whose first directory holds GeoTIFF tags): its GeoTIFF
// key records and coordinate tags into db (geoTIFFToMetadata). The TIFF reader's statuses
// (1, 51301, 8) and those of the conversion.
[[nodiscard]] SCStatus readGeoJP2Payload(const uint8_t* data, size_t length, SCIMetadataDatabase& db);

// The payload of the first uuid box with each id, read from the source and handed to the
// matching reader above. A missing box is not an error (0); a box that does not read gives
// the source's status (50910, 50951).
[[nodiscard]] SCStatus readClassicalMetadataBox(Jpeg2000ReaderSource& source, SCIMetadataDatabase& db);
[[nodiscard]] SCStatus readMSIGBox(Jpeg2000ReaderSource& source, SCIMetadataDatabase& db);
[[nodiscard]] SCStatus readGeoJP2Box(Jpeg2000ReaderSource& source, SCIMetadataDatabase& db);
