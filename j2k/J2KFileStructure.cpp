/*
 * Walks the top-level boxes of a JP2-family file once, front to back, and builds a
 * J2KFileStructure from them. The signature and file type boxes must come first, in that order;
 * after them, codestream boxes are noted by position and header boxes are parsed into HeaderParts.
 * When the walk has ended, describeLayer0() merges the parts of the three header box kinds into
 * one colour description. Failures travel as statuses, and the caller's structure is written only
 * on success.
 */
#include "j2k/J2KFileStructure.h"

#include <algorithm>
#include <new>

#include "j2k/J2KStatus.h"
#include "j2k/JPXBox.h"

namespace {
constexpr uint32_t J2K_BOX_CGRP = j2kBoxType('c', 'g', 'r', 'p');
// An "ftyp" compatibility list longer than this is not a real file; the rest is ignored.
constexpr size_t kMaxCompatibility = 1024;

// Big-endian reads without a bounds check: the caller makes sure that two or four bytes are there.
uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// One colour specification reduced to what describeLayer0() needs; present also stops later
// specifications from replacing the first.
struct Colour {
    bool present = false;
    uint32_t method = 0;
    uint32_t space = 0;
    uint32_t iccColours = 0;  // from the ICC profile signature; 0 when not known
};
struct ChannelDef {
    uint32_t channel, type, association;
};
// One channel of the mapping, found by its index in the list; type 1 sends the component through
// palette column `column`, any other type uses the component directly.
struct MapEntry {
    uint32_t component, type, column;
};
// What one header box ("jp2h", "jplh", "jpch") says about layer 0.
struct HeaderParts {
    J2KImageHeader ihdr;
    Colour colour;
    // The flags tell a missing box from one that lists nothing. describeLayer0() chooses by flag,
    // so an empty list in "jplh" or "jpch" still takes precedence over the one in "jp2h".
    bool hasCdef = false;
    std::vector<ChannelDef> cdef;
    bool hasCmap = false;
    std::vector<MapEntry> cmap;
};

// Folds every unsuccessful read status into the one that means the file is not of this family, so
// parsers can return it as it is.
SCStatus readContents(J2KInputBox& box, std::vector<uint8_t>& bytes) {
    return readWholeBox(box, bytes) == SC_STATUS_SUCCESS ? SC_STATUS_SUCCESS
                                                         : SC_STATUS_JP2_NOT_JPEG2000;
}

// Byte 0 is the method, bytes 1 and 2 are not used, and the method's data starts at byte 3. An
// enumerated space therefore needs 7 bytes; an ICC profile that is too short is accepted.
SCStatus parseColour(J2KInputBox& box, Colour& colour) {
    std::vector<uint8_t> b;
    if (readContents(box, b) != SC_STATUS_SUCCESS || b.size() < 3) return SC_STATUS_JP2_NOT_JPEG2000;
    colour.present = true;
    colour.method = b[0];
    if (colour.method == 1) {
        if (b.size() < 7) return SC_STATUS_JP2_NOT_JPEG2000;
        colour.space = be32(&b[3]);
    } else if (colour.method == 2 || colour.method == 3) {
        // ICC profile header: the data colour space signature is at bytes 16 to 19.
        uint32_t signature = b.size() >= 3 + 20 ? be32(&b[3 + 16]) : 0;
        // A profile cut off before its signature has the value 0 here, matches no case and ends as
        // J2K_COLOUR_ICC_OTHER with iccColours 0, which leaves the colour count to
        // describeLayer0().
        if (signature == j2kBoxType('G', 'R', 'A', 'Y')) {
            colour.space = J2K_COLOUR_ICC_GREY;
            colour.iccColours = 1;
        } else if (signature == j2kBoxType('R', 'G', 'B', ' ')) {
            colour.space = J2K_COLOUR_ICC_RGB;
            colour.iccColours = 3;
        } else {
            colour.space = J2K_COLOUR_ICC_OTHER;
            if (signature == j2kBoxType('C', 'M', 'Y', 'K')) colour.iccColours = 4;
        }
    } else {
        colour.space = J2K_COLOUR_VENDOR;
    }
    return SC_STATUS_SUCCESS;
}

// Reads the sub-boxes of a header box; only the first of each kind counts.
SCStatus parseHeader(const J2KInputBox& parent, HeaderParts& parts) {
    // Stops at the end of the parent box or at the first sub-box that does not read; parts then
    // holds what was parsed so far, and the caller must go by the status.
    J2KInputBox box;
    if (box.openFirstSubBox(parent) != SC_STATUS_SUCCESS) return SC_STATUS_JP2_NOT_JPEG2000;
    for (; box.exists();) {
        std::vector<uint8_t> b;
        switch (box.getType()) {
        case J2K_BOX_IHDR:
            if (!parts.ihdr.present) {
                if (readContents(box, b) != SC_STATUS_SUCCESS || b.size() < 14)
                    return SC_STATUS_JP2_NOT_JPEG2000;
                parts.ihdr.present = true;
                parts.ihdr.height = be32(&b[0]);
                parts.ihdr.width = be32(&b[4]);
                parts.ihdr.numComponents = be16(&b[8]);
                parts.ihdr.bitsPerComponent = b[10];
                parts.ihdr.compression = b[11];
                parts.ihdr.colourUnknown = b[12];
                parts.ihdr.ipr = b[13];
            }
            break;
        case J2K_BOX_COLR:
            if (!parts.colour.present && parseColour(box, parts.colour) != SC_STATUS_SUCCESS)
                return SC_STATUS_JP2_NOT_JPEG2000;
            break;
        case J2K_BOX_CGRP: {
            // JPX: the colour specifications of a compositing layer sit in a colour group.
            if (!parts.colour.present) {
                // The group is parsed by recursion into its own HeaderParts, so only its colour is
                // taken over and other boxes inside it have no effect. A group without a colour
                // leaves present false, and a later box can still supply one.
                HeaderParts inner;
                SCStatus status = parseHeader(box, inner);
                if (status != SC_STATUS_SUCCESS) return status;
                parts.colour = inner.colour;
            }
            break;
        }
        case J2K_BOX_CDEF:
            if (!parts.hasCdef) {
                if (readContents(box, b) != SC_STATUS_SUCCESS || b.size() < 2)
                    return SC_STATUS_JP2_NOT_JPEG2000;
                // Trusts the declared count only as far as whole 6-byte entries exist: a 20-byte
                // box that declares 4 entries yields (20 - 2) / 6 = 3.
                size_t n = std::min<size_t>(be16(&b[0]), (b.size() - 2) / 6);
                parts.hasCdef = true;
                for (size_t i = 0; i < n; ++i) {
                    const uint8_t* e = &b[2 + 6 * i];
                    parts.cdef.push_back({be16(e), be16(e + 2), be16(e + 4)});
                }
            }
            break;
        case J2K_BOX_CMAP:
            if (!parts.hasCmap) {
                if (readContents(box, b) != SC_STATUS_SUCCESS) return SC_STATUS_JP2_NOT_JPEG2000;
                parts.hasCmap = true;
                // Entries are 4 bytes each; one to three bytes left at the end are ignored.
                for (size_t i = 0; i + 4 <= b.size(); i += 4)
                    parts.cmap.push_back({be16(&b[i]), b[i + 2], b[i + 3]});
            }
            break;
        default:
            break;
        }
        if (box.openNext() != SC_STATUS_SUCCESS) return SC_STATUS_JP2_NOT_JPEG2000;
    }
    return SC_STATUS_SUCCESS;
}

// Codes not listed count as three colours, unknown ones included.
uint32_t coloursOfEnumeratedSpace(uint32_t space) {
    switch (space) {
    case 0: case 15: case 17: return 1;   // bi-level, greyscale
    case 12: case 13: return 4;           // CMYK, YCCK
    default: return 3;
    }
}

// The layer's own box wins over the file-wide header for colour and channel definitions, and the
// codestream header wins for the channel mapping. Each is taken whole from one place, never merged
// entry by entry. Without a colour the description stays empty, whatever else was found.
J2KColourDescription describeLayer0(const HeaderParts& jp2h, const HeaderParts& jplh,
                                    const HeaderParts& jpch) {
    J2KColourDescription d;
    const Colour& colour = jplh.colour.present ? jplh.colour : jp2h.colour;
    if (!colour.present) return d;
    const HeaderParts& defs = jplh.hasCdef ? jplh : jp2h;
    const HeaderParts& maps = jpch.hasCmap ? jpch : jp2h;
    d.present = true;
    d.method = colour.method;
    d.space = colour.space;
    d.hasChannelDefinitions = defs.hasCdef;
    uint32_t colourDefs = 0;
    for (const ChannelDef& e : defs.cdef) colourDefs += e.type == 0 ? 1 : 0;
    if (colour.method == 1) {
        d.numColours = coloursOfEnumeratedSpace(colour.space);
    } else if (colour.iccColours != 0) {
        d.numColours = colour.iccColours;
    } else {
        // Reached when neither an enumerated code nor a recognised ICC signature gives the count:
        // the colour entries of the definitions are counted, else the header's component count is
        // used, which is 0 without an "ihdr".
        d.numColours = colourDefs != 0 ? colourDefs : jp2h.ihdr.numComponents;
    }
    // Bound by what can be a channel at all (16-bit channel numbers).
    d.numColours = std::min<uint32_t>(d.numColours, 65535);

    // Resolves a channel number to its samples. With a mapping, entry {0, 1, 2} gives component 0
    // through palette column 2, and a channel past the end of the list gives a source that is not
    // present. Without one, the channel number is the component number.
    auto source = [&](uint32_t channel) {
        J2KChannelSource s;
        if (maps.hasCmap) {
            if (channel >= maps.cmap.size()) return s;
            s.component = maps.cmap[channel].component;
            s.lut = maps.cmap[channel].type == 1 ? int32_t(maps.cmap[channel].column) : -1;
        } else {
            s.component = channel;
        }
        s.present = true;
        return s;
    };
    // Sized even when no opacity exists, so the three lists can be indexed by the same colour
    // number; unfilled entries stay not present.
    d.colour.resize(d.numColours);
    d.opacity.resize(d.numColours);
    d.premultipliedOpacity.resize(d.numColours);
    if (!defs.hasCdef) {
        for (uint32_t k = 0; k < d.numColours; ++k) d.colour[k] = source(k);
        return d;
    }
    // Associations count from 1. With three colours, {0, 0, 3} puts channel 0 into colour[2], and
    // {3, 1, 0} makes channel 3 the opacity of all three. An association above the colour count,
    // such as 65535 here, is dropped, and a later entry for the same slot replaces an earlier one.
    for (const ChannelDef& e : defs.cdef) {
        std::vector<J2KChannelSource>* target = e.type == 0   ? &d.colour
                                                : e.type == 1 ? &d.opacity
                                                : e.type == 2 ? &d.premultipliedOpacity
                                                              : nullptr;
        if (target == nullptr) continue;
        if (e.association == 0) {
            if (e.type == 0) continue;  // a colour channel of no colour
            for (J2KChannelSource& s : *target) s = source(e.channel);
        } else if (e.association <= d.numColours) {
            (*target)[e.association - 1] = source(e.channel);
        }
    }
    return d;
}
}  // namespace

SCStatus readJ2KFileStructure(SCIOStreamInf& stream, int64_t fileLength, J2KFileStructure& out) {
    // Exceptions end here and become statuses, so callers have only the return value to check for
    // these failures.
    try {
        J2KFileStructure result;
        J2KInputBox box;
        std::vector<uint8_t> b;
        // Signature box: exactly 12 bytes with the fixed contents.
        if (box.openFirst(&stream, fileLength) != SC_STATUS_SUCCESS || !box.exists() ||
            box.getType() != J2K_BOX_SIGNATURE || box.getHeader().contentLength != 4 ||
            readContents(box, b) != SC_STATUS_SUCCESS || b.size() != 4 ||
            be32(b.data()) != 0x0D0A870Au)
            return SC_STATUS_JP2_NOT_JPEG2000;
        // File type box.
        if (box.openNext() != SC_STATUS_SUCCESS || !box.exists() || box.getType() != J2K_BOX_FTYP ||
            box.getHeader().contentLength < 8)
            return SC_STATUS_JP2_NOT_JPEG2000;
        uint32_t value = 0;
        if (!box.readUInt32(result.brand) || !box.readUInt32(result.minorVersion))
            return SC_STATUS_JP2_NOT_JPEG2000;
        bool jp2 = result.brand == J2K_BRAND_JP2;
        bool jpx = result.brand == J2K_BRAND_JPX || result.brand == J2K_BRAND_JPXB;
        // Brands are accepted from the main field or from this list, up to its bound. A remainder
        // under 4 bytes is left unread.
        while (box.getRemaining() >= 4 && result.compatibility.size() < kMaxCompatibility) {
            if (!box.readUInt32(value)) return SC_STATUS_JP2_NOT_JPEG2000;
            result.compatibility.push_back(value);
            jp2 = jp2 || value == J2K_BRAND_JP2;
            jpx = jpx || value == J2K_BRAND_JPX || value == J2K_BRAND_JPXB;
        }
        if (!jp2 && !jpx) return SC_STATUS_JP2_NOT_JPEG2000;
        result.isJPX = jpx;

        HeaderParts jp2h, jplh, jpch;
        bool seenJp2h = false, seenJplh = false, seenJpch = false;
        for (;;) {
            if (box.openNext() != SC_STATUS_SUCCESS) return SC_STATUS_JP2_NOT_JPEG2000;
            if (!box.exists()) break;
            SCStatus status = SC_STATUS_SUCCESS;
            switch (box.getType()) {
            case J2K_BOX_JP2C:
                // Only offset and length are kept; the compressed data is not read here.
                result.codestreams.push_back(
                    {box.getHeader().contentOffset, box.getHeader().contentLength});
                break;
            case J2K_BOX_JP2H:
                // Repeated header boxes are skipped unparsed, so a malformed second one does not
                // fail the file.
                if (!seenJp2h) status = parseHeader(box, jp2h);
                seenJp2h = true;
                break;
            case J2K_BOX_JPLH:
                if (!seenJplh) status = parseHeader(box, jplh);
                seenJplh = true;
                break;
            case J2K_BOX_JPCH:
                if (!seenJpch) status = parseHeader(box, jpch);
                seenJpch = true;
                break;
            default:
                break;
            }
            if (status != SC_STATUS_SUCCESS) return status;
        }
        result.imageHeader = jp2h.ihdr;
        // Must wait until the walk is over, because the header boxes may come in any order, even
        // after the codestreams.
        result.layer0 = describeLayer0(jp2h, jplh, jpch);
        if (result.codestreams.empty()) return SC_STATUS_JP2_NOT_JPEG2000;
        // The only write to out: after any failure it still holds what the caller put there.
        out = std::move(result);
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}
