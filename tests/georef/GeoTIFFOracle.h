/*
 * Turns the saved text of the two tools into values that a test can compare. readTextFile loads a
 * whole dump, and the parsers take that text rather than a path. parseListgeo walks it line by
 * line into a ListgeoReport, while the two gdalinfo parsers search for one fixed piece of compact
 * JSON and don't parse the document. No function reports an error: an unreadable file or an absent
 * field comes back empty, so a caller must check for empty results before comparing.
 */
#pragma once
// What third-party tools read from the GeoTIFF fixtures (scripts/make-georef-fixtures.sh):
// the keys and model tags that `listgeo -no_norm` prints and the geotransform and WKT of
// `gdalinfo -json`.

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct ListgeoKey {
    std::string name;  // libgeotiff's key name, e.g. "GTRasterTypeGeoKey"
    std::string type;  // "Short", "Double" or "Ascii"
    int count = 0;
    std::string value; // a Short's value name, an Ascii's text (no quotes), a Double's numbers
};

struct ListgeoReport {
    std::map<std::string, std::vector<double>> tags; // "ModelTiepointTag" -> values, row by row
    std::vector<ListgeoKey> keys;
};

inline std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string trim(const std::string& s)
{
    const size_t begin = s.find_first_not_of(" \t\r\n");
    const size_t end = s.find_last_not_of(" \t\r\n");
    // In a blank string both searches give npos, and substr would throw on such a start, so that
    // case is answered first.
    return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

// Marker lines switch the two flags, and text outside both sections is dropped.
inline ListgeoReport parseListgeo(const std::string& text)
{
    ListgeoReport report;
    std::istringstream lines(text);
    std::string line;
    bool inTags = false;
    bool inKeys = false;
    std::string tag;
    while (std::getline(lines, line)) {
        const std::string t = trim(line);
        if (t == "Tagged_Information:") {
            inTags = true;
            continue;
        }
        if (t == "Keyed_Information:") {
            inKeys = true;
            continue;
        }
        if (t == "End_Of_Tags.") {
            inTags = false;
            continue;
        }
        if (t == "End_Of_Keys.") {
            inKeys = false;
            continue;
        }
        if (inTags) {
            // A heading such as "ModelTiepointTag (2,3):" names the tag for the number lines below
            // it; a tag without numbers still gets an empty entry.
            if (t.find("Tag (") != std::string::npos) {
                tag = t.substr(0, t.find(' '));
                report.tags[tag];
            } else {
                std::istringstream numbers(t);
                double v;
                while (numbers >> v) {
                    report.tags[tag].push_back(v);
                }
            }
        } else if (inKeys) {
            // Name (Type,count): value
            const size_t open = t.find(" (");
            // A find that starts at npos gives npos again, so one check after the three searches
            // covers a failure of any of them.
            const size_t comma = t.find(',', open);
            const size_t close = t.find("):", comma);
            if (open == std::string::npos || comma == std::string::npos || close == std::string::npos) {
                continue;
            }
            ListgeoKey key;
            key.name = t.substr(0, open);
            key.type = t.substr(open + 2, comma - open - 2);
            key.count = std::atoi(t.substr(comma + 1, close - comma - 1).c_str());
            key.value = trim(t.substr(close + 2));
            // Strips the quotes; the size check keeps size() - 2 from wrapping below zero.
            if (key.type == "Ascii" && key.value.size() >= 2) {
                key.value = key.value.substr(1, key.value.size() - 2);
            }
            report.keys.push_back(key);
        }
    }
    return report;
}

// The six numbers of "geoTransform" in gdalinfo -json output.
inline std::vector<double> parseGeoTransform(const std::string& json)
{
    std::vector<double> gt;
    // The 16 below is the length of this search text, so the list starts right after the bracket.
    // A space after the colon would not match.
    const size_t at = json.find("\"geoTransform\":[");
    if (at == std::string::npos) {
        return gt;
    }
    std::string list = json.substr(at + 16, json.find(']', at) - at - 16);
    for (char& c : list) {
        if (c == ',') {
            c = ' ';
        }
    }
    std::istringstream numbers(list);
    double v;
    while (numbers >> v) {
        gt.push_back(v);
    }
    return gt;
}

// The coordinate-system WKT of gdalinfo -json output (JSON escapes undone).
inline std::string parseGdalinfoWKT(const std::string& json)
{
    const size_t at = json.find("\"wkt\":\"");
    if (at == std::string::npos) {
        return std::string();
    }
    std::string wkt;
    for (size_t i = at + 7; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) {
            ++i;
            // An escaped n becomes a line break, an escaped quote a plain quote that doesn't end
            // the text.
            wkt += json[i] == 'n' ? '\n' : json[i];
        } else {
            wkt += json[i];
        }
    }
    return wkt;
}
