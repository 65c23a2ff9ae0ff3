#pragma once
// Status codes of the MG2 reader, its file index and its decoder (texts in the status table).

#include "core/SCUtilException.h"
#include "sid/SIDStatus.h"

// Decoder consistency failures; every code from 8001 to 8028 reads "mg2d internal error".
constexpr SCStatus MG2_STATUS_ARRAY_PLANE = 8001;
constexpr SCStatus MG2_STATUS_NODE_RECT = 8008;
constexpr SCStatus MG2_STATUS_NODE_LEVEL = 8009;
constexpr SCStatus MG2_STATUS_MERGE_SHAPE = 8011;
constexpr SCStatus MG2_STATUS_OVERLAP_PLANES = 8012;
constexpr SCStatus MG2_STATUS_OVERLAP_SHAPE = 8013;
constexpr SCStatus MG2_STATUS_TREE_RECT = 8014;
constexpr SCStatus MG2_STATUS_REMAINDER_PLANES = 8015;
constexpr SCStatus MG2_STATUS_REMAINDER_SHAPE = 8016;
constexpr SCStatus MG2_STATUS_PUT_PLANE = 8017;
constexpr SCStatus MG2_STATUS_COPY_FIT = 8018;
constexpr SCStatus MG2_STATUS_COPY_PLANES = 8019;
constexpr SCStatus MG2_STATUS_ITERATOR_SEEK = 8020;
constexpr SCStatus MG2_STATUS_TILE_MARKER = 8021;   // "mg2d internal error": no FF A3 at a tile
constexpr SCStatus MG2_STATUS_DECODE = 8022;        // "Error decoding image"
constexpr SCStatus MG2_STATUS_MERGE_RECT = 8023;
constexpr SCStatus MG2_STATUS_SYNTH_LEFT_COLUMNS = 8024;
constexpr SCStatus MG2_STATUS_SYNTH_LEFT_ROWS = 8025;
constexpr SCStatus MG2_STATUS_SYNTH_RIGHT_COLUMNS = 8026;
constexpr SCStatus MG2_STATUS_SYNTH_RIGHT_ROWS = 8027;
constexpr SCStatus MG2_STATUS_SYNTH_HALVES = 8028;
constexpr SCStatus MG2_STATUS_INTERRUPT = 8040;     // "Interrupt"

// File and reader failures.
constexpr SCStatus MG2_STATUS_READ_ERROR = 8101;        // "mg2 read error": short read, or a
                                                        // size, count or offset the file cannot hold
constexpr SCStatus MG2_STATUS_IO_ERROR = 8103;          // "mg2 i/o error": seek, open or close
constexpr SCStatus MG2_STATUS_NOT_MG2 = 8104;           // "not a MG2 file"
constexpr SCStatus MG2_STATUS_BAD_VERSION = 8105;       // "unsupported version of mg2"
constexpr SCStatus MG2_STATUS_BAD_MARKER = 8106;        // "bad mg2 file marker"
constexpr SCStatus MG2_STATUS_UNKNOWN_EXCEPTION = 8114; // "mg2 internal error: unknown exception"
constexpr SCStatus MG2_STATUS_SCENE_OUTSIDE = 8117;     // "support is larger than the image"
constexpr SCStatus MG2_STATUS_BAD_COLOR_CONVERSION = 8118; // "bad color space conversion"

