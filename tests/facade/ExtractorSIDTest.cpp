// Opening SID files through the facade: the failures a caller sees and what they leave.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "facade/Extractor.h"
#include "FacadeTestSupport.h"

using namespace SarvoCompressedImage;

namespace {

std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace

TEST(ExtractorSID, MissingFileNamesThePathAndLeavesTheExtractorEmpty) {
    Extractor ex;
    const std::string path = ::testing::TempDir() + "/no-such-image.sid";
    std::remove(path.c_str());
    EXPECT_EQ(extractorMessageOf([&] { ex.OpenSID(path); }), "can't open file: " + path + " [50613]");
    EXPECT_TRUE(ex.IsEmpty());
    EXPECT_EQ(extractorMessageOf([&] { ex.Extract(0, 1, 1, 0, 1); }), "No image loaded");
}

TEST(ExtractorSID, NullOrEmptyPathIsRefused) {
    Extractor ex;
    EXPECT_EQ(extractorMessageOf([&] { ex.OpenSID(static_cast<const char*>(nullptr)); }),
              "Empty or null parameter");
    EXPECT_EQ(extractorMessageOf([&] { ex.OpenSID(""); }), "Empty or null parameter");
    EXPECT_TRUE(ex.IsEmpty());
}

TEST(ExtractorSID, FilesThatAreNoSIDFilesAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty.sid", {}},
        {"short.sid", {'m', 's', 'i', 'd', 1, 1}},
        {"jp2-signature.sid", {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10}},
        {"version0.sid", {'m', 's', 'i', 'd', 0, 1, 0, 0, 0, 0, 0, 0}},
        {"version9.sid", {'m', 's', 'i', 'd', 9, 0, 0, 0, 0, 0, 0, 0}},
    };
    Extractor ex;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTemp(c.name, c.bytes);
        EXPECT_EQ(extractorMessageOf([&] { ex.OpenSID(path); }), "invalid sid file format [50607]");
        EXPECT_TRUE(ex.IsEmpty());
        std::remove(path.c_str());
    }
}
