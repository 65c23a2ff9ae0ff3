// The OpenJPEG codec wrapper: header description against opj_dump, codec errors as 50905 with
// OpenJPEG's text, truncation, and decoding on the caller's thread.

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/SCStatusStrings.h"
#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KCodec.h"
#include "j2k/J2KStatus.h"
#include "support/ByteWriter.h"
#include "support/J2KBoxWriter.h"

namespace {

// The codec is created with a raw pointer to the stream, so both travel together. Members are
// destroyed in reverse order of declaration: with stream first, the codec goes before the stream
// it reads from. Returning the struct by value moves only the owning pointers, and the address the
// codec was given stays good.
struct OpenedCodec {
    std::unique_ptr<SCIODynamicMemStream> stream;
    std::unique_ptr<J2KCodec> codec;
    SCStatus status = 0;
};

// Treats the whole buffer as the codestream window, from offset 0 to its size. The status is
// stored and not asserted, because some tests expect creation to fail; they then find a null
// codec.
OpenedCodec openCodec(const J2KBytes& bytes, const J2KDecodeSettings& settings = {}) {
    OpenedCodec o;
    o.stream = makeMemStream(bytes);
    o.status = J2KCodec::create(o.stream.get(), {0, int64_t(bytes.size())}, settings, o.codec);
    return o;
}

// The numbers opj_dump prints for "name=value" (decimal, 0x hex or 2^n), in order.
std::vector<uint64_t> dumpValues(const std::string& text, const std::string& name) {
    std::vector<uint64_t> out;
    // The word boundary keeps "x0" from matching inside "tx0", and "dx" inside "tdx". Hex and
    // power forms come before plain decimal because the first alternative that fits wins: decimal
    // first would read "0x1f" as 0 and "2^6" as 2.
    std::regex re("\\b" + name + "=(0x[0-9a-fA-F]+|2\\^[0-9]+|[0-9]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        std::string v = (*it)[1];
        // The prefix picks the conversion: "0x1f" gives 31, "2^6" gives 1 << 6 = 64, and anything
        // else is decimal.
        if (v.rfind("0x", 0) == 0) out.push_back(std::stoull(v.substr(2), nullptr, 16));
        else if (v.rfind("2^", 0) == 0) out.push_back(uint64_t(1) << std::stoul(v.substr(2)));
        else out.push_back(std::stoull(v));
    }
    return out;
}

std::string readText(const std::string& name) {
    std::ifstream in(j2kTestPath(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Linux lists each thread of the process as a directory under /proc/self/task. Names starting with
// a dot are "." and "..", so they are not counted. The result is 0 if the directory can't be
// opened.
size_t countThreads() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

}  // namespace

TEST(J2KCodec, HeaderDescriptionMatchesOpjDump) {
    for (const char* name : {"rgb-single", "rgb-tiled", "rgb-tiles-lossless", "grey12", "signed8", "four", "sub420"}) {
        SCOPED_TRACE(name);
        OpenedCodec o = openCodec(readJ2KTestFile(std::string(name) + ".j2k"));
        ASSERT_EQ(o.status, 0u);
        const J2KCodestreamInfo& info = o.codec->getInfo();
        std::string dump = readText(std::string(name) + ".dump.txt");

        // Index 0 takes the first occurrence of a name in the dump, which has to be the image-wide
        // or tile-wide value and not a component's.
        EXPECT_EQ(dumpValues(dump, "x0")[0], info.x0);
        EXPECT_EQ(dumpValues(dump, "y0")[0], info.y0);
        EXPECT_EQ(dumpValues(dump, "x1")[0], info.x1);
        EXPECT_EQ(dumpValues(dump, "y1")[0], info.y1);
        EXPECT_EQ(dumpValues(dump, "tx0")[0], info.tileX0);
        EXPECT_EQ(dumpValues(dump, "ty0")[0], info.tileY0);
        EXPECT_EQ(dumpValues(dump, "tdx")[0], info.tileWidth);
        EXPECT_EQ(dumpValues(dump, "tdy")[0], info.tileHeight);
        EXPECT_EQ(dumpValues(dump, "tw")[0], info.tilesAcross);
        EXPECT_EQ(dumpValues(dump, "th")[0], info.tilesDown);
        EXPECT_EQ(dumpValues(dump, "prg")[0], uint64_t(info.progression));
        EXPECT_EQ(dumpValues(dump, "numlayers")[0], info.numLayers);
        EXPECT_EQ(dumpValues(dump, "mct")[0] != 0, info.multiComponentTransform);

        // From here the lists are per component, in component order, and are indexed by c below.
        std::vector<uint64_t> dx = dumpValues(dump, "dx"), dy = dumpValues(dump, "dy");
        std::vector<uint64_t> prec = dumpValues(dump, "prec"), sgnd = dumpValues(dump, "sgnd");
        std::vector<uint64_t> res = dumpValues(dump, "numresolutions");
        std::vector<uint64_t> cbw = dumpValues(dump, "cblkw"), cbh = dumpValues(dump, "cblkh");
        std::vector<uint64_t> qmf = dumpValues(dump, "qmfbid");
        // csty: the tile's first, then one per component.
        std::vector<uint64_t> csty = dumpValues(dump, "csty");
        // Fatal on purpose: with a different component count the indexing in the loop would run
        // past the lists.
        ASSERT_EQ(dx.size(), info.getNumComponents());
        // Starts above the 32 decomposition levels JPEG 2000 permits, so the first component
        // always lowers it.
        uint64_t minLevels = 99;
        std::smatch m;
        // One match covers one component: its group captures the whole run of "(w,h) " pairs,
        // which a second expression splits below. The iterator therefore advances in step with c.
        std::regex prc("preccintsize \\(w,h\\)=((?:\\(\\d+,\\d+\\) )+)");
        auto prcIt = std::sregex_iterator(dump.begin(), dump.end(), prc);
        for (uint32_t c = 0; c < info.getNumComponents(); ++c, ++prcIt) {
            SCOPED_TRACE(c);
            const J2KComponentInfo& comp = info.components[c];
            EXPECT_EQ(dx[c], comp.dx);
            EXPECT_EQ(dy[c], comp.dy);
            EXPECT_EQ(prec[c], comp.depth);
            EXPECT_EQ(sgnd[c] != 0, comp.isSigned);
            EXPECT_EQ(res[c], comp.numResolutions);
            EXPECT_EQ(cbw[c], comp.codeBlockWidth);
            EXPECT_EQ(cbh[c], comp.codeBlockHeight);
            EXPECT_EQ(qmf[c] == 1, comp.reversible);
            // Bit 0 of the coding style says that precinct sizes are given explicitly. The + 1
            // skips the tile's own entry at the front of the list.
            EXPECT_EQ((csty[c + 1] & 1) != 0, comp.usePrecincts);
            // Component area: ceil(x / dx) on its own grid.
            EXPECT_EQ(comp.area.width, (info.x1 + dx[c] - 1) / dx[c] - (info.x0 + dx[c] - 1) / dx[c]);
            EXPECT_EQ(comp.area.height, (info.y1 + dy[c] - 1) / dy[c] - (info.y0 + dy[c] - 1) / dy[c]);
            // Dereferencing the end iterator is undefined, so a component without a precinct line
            // has to stop the test here.
            ASSERT_NE(prcIt, std::sregex_iterator());
            std::string sizes = (*prcIt)[1];
            std::regex pair("\\((\\d+),(\\d+)\\)");
            uint32_t r = 0;
            // The dump holds exponents, one pair per resolution: (7,8) stands for a precinct of
            // 128 x 256. Index r follows the order in which they are printed.
            for (auto p = std::sregex_iterator(sizes.begin(), sizes.end(), pair); p != std::sregex_iterator(); ++p, ++r) {
                ASSERT_LT(r, comp.precinctWidth.size());
                EXPECT_EQ(uint32_t(1) << std::stoul((*p)[1]), comp.precinctWidth[r]);
                EXPECT_EQ(uint32_t(1) << std::stoul((*p)[2]), comp.precinctHeight[r]);
            }
            EXPECT_EQ(r, comp.numResolutions);
            // A component with n resolutions can be reduced n - 1 times. The image as a whole only
            // goes as far as its least reducible component, hence the minimum.
            minLevels = std::min<uint64_t>(minLevels, res[c] - 1);
        }
        EXPECT_EQ(minLevels, info.minLevels);
    }
}

TEST(J2KCodec, ComponentAreaAtLevelsFollowsTheReferenceGrid) {
    // rgb-tiled: image [5, 105) x [3, 93). At level l the area is [ceil(5/2^l), ceil(105/2^l)).
    OpenedCodec o = openCodec(readJ2KTestFile("rgb-tiled.j2k"));
    ASSERT_EQ(o.status, 0u);
    // Both edges are rounded up before subtracting. At level 2, x runs from ceil(5/4) = 2 to
    // ceil(105/4) = 27, which is 25 wide, and y from ceil(3/4) = 1 to ceil(93/4) = 24, which is 23
    // high.
    struct Case { uint32_t level, x0, y0, w, h; } cases[] = {
        {0, 5, 3, 100, 90}, {1, 3, 2, 50, 45}, {2, 2, 1, 25, 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        J2KArea a = o.codec->getInfo().getComponentArea(0, c.level);
        EXPECT_EQ(a.x0, c.x0);
        EXPECT_EQ(a.y0, c.y0);
        EXPECT_EQ(a.width, c.w);
        EXPECT_EQ(a.height, c.h);
    }
    // 4:2:0 chroma: 48 x 40 luma gives 24 x 20, and 12 x 10 one level down.
    OpenedCodec s = openCodec(readJ2KTestFile("sub420.j2k"));
    ASSERT_EQ(s.status, 0u);
    EXPECT_EQ(s.codec->getInfo().getComponentArea(1, 1).width, 12u);
    EXPECT_EQ(s.codec->getInfo().getComponentArea(1, 1).height, 10u);
}

TEST(J2KCodec, DamagedHeadersGive50905WithOpenJPEGText) {
    J2KBytes good = readJ2KTestFile("rgb-single.j2k");
    // SIZ starts at byte 2: marker, Lsiz, Rsiz, Xsiz (byte 8), Ysiz, XOsiz (16), YOsiz, ...,
    // Csiz (40).
    // message: a piece of OpenJPEG's own text for the fault.
    struct Case { const char* what; size_t at; std::vector<uint8_t> bytes; const char* message; } cases[] = {
        {"origin beyond the image", 16, {0x00, 0x01, 0x00, 0x00}, "negative or zero image size"},
        {"no components", 40, {0x00, 0x00}, "number of component is not compatible"},
        {"SIZ length too short", 4, {0x00, 0x10}, "Error with SIZ marker size"},
        {"no SIZ marker", 2, {0xFF, 0x90}, "required SIZ marker not found"},
    };
    // Message texts need the status table. Either this call loads it or an earlier test in the
    // same process already has, so the test works alone and in a full run.
    ASSERT_EQ(initializeStatusStrings() == 0 || isStatusDataInitialized(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the faults from adding up. The bytes are overwritten in
        // place, so later fields keep their offsets; the first case turns XOsiz into 0x00010000 =
        // 65536, far to the right of this small image.
        J2KBytes bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.at);
        OpenedCodec o = openCodec(bad);
        EXPECT_EQ(o.status, SC_STATUS_JP2_CODEC);
        EXPECT_EQ(o.codec, nullptr);
        std::string text = getLastStatusString(SC_STATUS_JP2_CODEC);
        // "JP2: internal error (E<OpenJPEG's lines>) [50905]"
        EXPECT_EQ(text.rfind("JP2: internal error (E", 0), 0u) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find("[50905]"), std::string::npos) << text;
        // OpenJPEG ends its messages with a newline; none may reach the status text, which has to
        // stay on one line.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
}

TEST(J2KCodec, TruncatedCodestreamFailsCleanlyAndByteLimitDecodesWhatIsThere) {
    J2KBytes whole = readJ2KTestFile("rgb-tiled.j2k");
    J2KBytes cut(whole.begin(), whole.begin() + whole.size() * 2 / 3);
    OpenedCodec o = openCodec(cut);
    ASSERT_EQ(o.status, 0u);  // the main header is complete
    J2KImagePtr image;
    const J2KCodestreamInfo& info = o.codec->getInfo();
    // Creation needed only the main header, so the missing tile data shows up first here. The
    // codec keeps the messages of the failed decode for the check that follows.
    EXPECT_EQ(o.codec->decodeArea(info.x0, info.y0, info.x1, info.y1, image), SC_STATUS_JP2_CODEC);
    EXPECT_TRUE(o.codec->getMessages().hasError());

    // The same cut as a byte limit: non-strict decoding of what is there.
    J2KDecodeSettings limited;
    limited.maxBytes = cut.size();
    OpenedCodec l = openCodec(whole, limited);
    ASSERT_EQ(l.status, 0u);
    // The limit shortens the window itself, so the codec sees the same bytes as in the cut buffer,
    // yet decoding now succeeds with what they hold.
    EXPECT_EQ(l.codec->getWindowSource().getWindow().length, int64_t(cut.size()));
    EXPECT_EQ(l.codec->decodeArea(info.x0, info.y0, info.x1, info.y1, image), 0u);

    // Cut inside the main header: 50905 at create.
    J2KBytes stub(whole.begin(), whole.begin() + 20);
    EXPECT_EQ(openCodec(stub).status, SC_STATUS_JP2_CODEC);
}

TEST(J2KCodec, DecodingStaysOnTheCallersThreadWithOpjNumThreads) {
    if (!opj_has_thread_support()) GTEST_SKIP() << "OpenJPEG built without threads";
    const char* old = std::getenv("OPJ_NUM_THREADS");
    // Copied before setenv, which may invalidate the string getenv returned. Afterwards the old
    // pointer only tells whether the variable was set at all.
    std::string saved = old ? old : "";
    // Has to be in place before the codec is created, or a pool sized from the variable would go
    // unnoticed.
    setenv("OPJ_NUM_THREADS", "4", 1);
    size_t before = countThreads();
    OpenedCodec o = openCodec(readJ2KTestFile("rgb-single.j2k"));
    ASSERT_EQ(o.status, 0u);
    J2KImagePtr image;
    const J2KCodestreamInfo& info = o.codec->getInfo();
    ASSERT_EQ(o.codec->decodeArea(info.x0, info.y0, info.x1, info.y1, image), 0u);
    // The codec is still alive: a thread pool of its own would show here.
    EXPECT_EQ(countThreads(), before);
    // An unset variable is removed again and not left as an empty one, so later tests see the
    // environment they started with.
    if (old) setenv("OPJ_NUM_THREADS", saved.c_str(), 1); else unsetenv("OPJ_NUM_THREADS");
}

TEST(J2KCodec, RefusesBadSelections) {
    OpenedCodec o = openCodec(readJ2KTestFile("rgb-single.j2k"));
    ASSERT_EQ(o.status, 0u);
    EXPECT_EQ(o.codec->setComponents({3}), SC_STATUS_OUT_OF_RANGE);
    // Both indices exist; the selection is refused for its descending order.
    EXPECT_EQ(o.codec->setComponents({1, 0}), SC_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(o.codec->setLevel(o.codec->getInfo().minLevels + 1), SC_STATUS_OUT_OF_RANGE);
    J2KImagePtr image;
    // The file has a single tile, so 1 is the first index out of range.
    EXPECT_EQ(o.codec->decodeTile(1, image), SC_STATUS_OUT_OF_RANGE);
}

TEST(J2KCodecMessages, JoinsMessagesOnOneLine) {
    J2KCodecMessages m;
    J2KCodecMessages::onError("Expected a SOC marker \n", &m);
    // A message of nothing but a newline adds no text and no separator. In the next one the inner
    // newline becomes a space, and the trailing CR LF is dropped.
    J2KCodecMessages::onError("\n", &m);
    J2KCodecMessages::onError("Stream too short\nfor the header\r\n", &m);
    J2KCodecMessages::onWarning("first\n", &m);
    J2KCodecMessages::onWarning("second", &m);
    EXPECT_EQ(m.getErrorText(), "EExpected a SOC marker; Stream too short for the header");
    EXPECT_EQ(m.getWarningText(), "Wfirst; second");
}

TEST(J2KCodecMessages, CollectsBoundedTextAndNeverThrows) {
    J2KCodecMessages m;
    // The leading letter is there even with no message, so an empty text can't be used to test for
    // errors; hasError does that.
    EXPECT_EQ(m.getErrorText(), "E");
    EXPECT_FALSE(m.hasError());
    std::string line(1000, 'x');
    // Offers 100,000 characters in all. The text stops at exactly kMaxTextLength, a limit that
    // includes the leading E.
    for (int i = 0; i < 100; ++i) J2KCodecMessages::onError(line.c_str(), &m);
    J2KCodecMessages::onWarning("careful\n", &m);
    // OpenJPEG calls these functions from C code, through which no exception may pass, so a null
    // message has to be tolerated.
    J2KCodecMessages::onError(nullptr, &m);
    EXPECT_TRUE(m.hasError());
    EXPECT_EQ(m.getErrorText().size(), J2KCodecMessages::kMaxTextLength);
    // Warnings are collected apart from errors: a full error text leaves room for them.
    EXPECT_EQ(m.getWarningText(), "Wcareful");
}
