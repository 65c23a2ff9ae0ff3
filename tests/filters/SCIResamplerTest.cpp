#include "filters/SCIResampler.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/SCISceneBuffer.h"
#include "support/PatternStage.h"

namespace {

// Samples of one data type held as bytes, written and read back as doubles.
struct TypedRow {
    SCIDataType type;
    std::vector<uint8_t> bytes;

    TypedRow(SCIDataType t, const std::vector<double>& values) : type(t), bytes(values.size() * getDataTypeSize(t))
    {
        for (size_t i = 0; i < values.size(); ++i)
            set(i, values[i]);
    }
    TypedRow(SCIDataType t, size_t n) : type(t), bytes(n * getDataTypeSize(t)) {}

    template <class T>
    void store(size_t i, double v)
    {
        const T t = static_cast<T>(v);
        std::memcpy(bytes.data() + i * sizeof(T), &t, sizeof t);
    }
    template <class T>
    double load(size_t i) const
    {
        T t;
        std::memcpy(&t, bytes.data() + i * sizeof(T), sizeof t);
        return static_cast<double>(t);
    }
    void set(size_t i, double v)
    {
        switch (type) {
        case SCI_DATATYPE_UINT8: store<uint8_t>(i, v); break;
        case SCI_DATATYPE_SINT8: store<int8_t>(i, v); break;
        case SCI_DATATYPE_UINT16: store<uint16_t>(i, v); break;
        case SCI_DATATYPE_SINT16: store<int16_t>(i, v); break;
        case SCI_DATATYPE_UINT32: store<uint32_t>(i, v); break;
        case SCI_DATATYPE_SINT32: store<int32_t>(i, v); break;
        case SCI_DATATYPE_FLOAT32: store<float>(i, v); break;
        default: store<double>(i, v); break;
        }
    }
    double get(size_t i) const
    {
        switch (type) {
        case SCI_DATATYPE_UINT8: return load<uint8_t>(i);
        case SCI_DATATYPE_SINT8: return load<int8_t>(i);
        case SCI_DATATYPE_UINT16: return load<uint16_t>(i);
        case SCI_DATATYPE_SINT16: return load<int16_t>(i);
        case SCI_DATATYPE_UINT32: return load<uint32_t>(i);
        case SCI_DATATYPE_SINT32: return load<int32_t>(i);
        case SCI_DATATYPE_FLOAT32: return load<float>(i);
        default: return load<double>(i);
        }
    }
    void* data() { return bytes.data(); }
    const void* data() const { return bytes.data(); }
};

enum class Family { Unsigned, Signed, Float };

struct TypeInfo {
    SCIDataType type;
    Family family;
    const char* name;
};

const TypeInfo kTypes[] = {
    {SCI_DATATYPE_UINT8, Family::Unsigned, "uint8"},   {SCI_DATATYPE_SINT8, Family::Signed, "sint8"},
    {SCI_DATATYPE_UINT16, Family::Unsigned, "uint16"}, {SCI_DATATYPE_SINT16, Family::Signed, "sint16"},
    {SCI_DATATYPE_UINT32, Family::Unsigned, "uint32"}, {SCI_DATATYPE_SINT32, Family::Signed, "sint32"},
    {SCI_DATATYPE_FLOAT32, Family::Float, "float32"},  {SCI_DATATYPE_FLOAT64, Family::Float, "float64"},
};

// One row operation: method, up to four input rows, position, step, vertical fraction, and the
// expected outputs by family (the same for all types of a family unless a type entry says so).
struct RowCase {
    const char* name;
    int method;
    std::vector<std::vector<double>> rows;
    float x, dx, yFraction;
    std::vector<double> expectUnsigned, expectSigned, expectFloat;
    bool signedOnly = false;  // negative inputs: skip unsigned types
};

std::vector<double> runRow(SCIRowResampler& r, SCIDataType type, const RowCase& c)
{
    std::vector<TypedRow> in;
    for (const auto& row : c.rows)
        in.emplace_back(type, row);
    const size_t count = c.expectFloat.size();
    TypedRow out(type, count);
    const int32_t n = int32_t(c.rows[0].size());
    switch (c.method) {
    case 1: r.nearest(c.yFraction, uint32_t(count), out.data(), c.x, c.dx, n, in[0].data()); break;
    case 2: r.bilinear(c.yFraction, uint32_t(count), out.data(), c.x, c.dx, n, in[0].data(), in[1].data()); break;
    default:
        r.bicubic(c.yFraction, uint32_t(count), out.data(), c.x, c.dx, n, in[0].data(), in[1].data(), in[2].data(),
                  in[3].data());
    }
    std::vector<double> got(count);
    for (size_t i = 0; i < count; ++i)
        got[i] = out.get(i);
    return got;
}

TEST(SCIRowResamplerTest, RowOperationsAcrossTypes)
{
    const std::vector<double> step = {0, 0, 0, 100, 100, 100};
    const std::vector<RowCase> cases = {
        // Nearest from 0 by 2 over five samples clamps at the last one.
        {"nearest step 2", 1, {{10, 11, 12, 13, 14}}, 0.0f, 2.0f, 0.7f,
         {10, 12, 14, 14, 14}, {10, 12, 14, 14, 14}, {10, 12, 14, 14, 14}},
        // Fractional steps truncate the position.
        {"nearest step 0.75", 1, {{10, 11, 12, 13}}, 0.5f, 0.75f, 0.0f,
         {10, 11, 12, 12, 13}, {10, 11, 12, 12, 13}, {10, 11, 12, 12, 13}},
        {"bilinear midpoint", 2, {{10, 20}, {10, 20}}, 0.5f, 1.0f, 0.0f, {15, 20}, {15, 20}, {15, 20}},
        // 10.5 truncates to 10 in integer types.
        {"bilinear truncates", 2, {{10, 11}, {10, 11}}, 0.5f, 1.0f, 0.0f, {10, 11}, {10, 11}, {10.5, 11}},
        // Vertical interpolation: rows 10 and 30 at yFraction 0.25 give 15.
        {"bilinear vertical", 2, {{10, 10}, {30, 30}}, 0.0f, 1.0f, 0.25f, {15, 15}, {15, 15}, {15, 15}},
        // -10.5 truncates toward zero, to -10, not to -11.
        {"bilinear toward zero", 2, {{-10, -11}, {-10, -11}}, 0.5f, 1.0f, 0.0f, {}, {-10, -11}, {-10.5, -11},
         true},
        {"bicubic constant", 3, {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, 0.3f, 0.9f, 0.6f, {7, 7, 7},
         {7, 7, 7}, {7, 7, 7}},
        // Over a step: undershoot (-12.5), midpoint (50), overshoot (112.5).
        {"bicubic step", 3, {step, step, step, step}, 1.5f, 1.0f, 0.0f, {0, 50, 112}, {-12, 50, 112},
         {FLT_MIN, 50, 112.5}},
    };
    for (const TypeInfo& type : kTypes) {
        std::unique_ptr<SCIRowResampler> r(newRowResampler(type.type));
        ASSERT_NE(r, nullptr) << type.name;
        for (const RowCase& c : cases) {
            if (c.signedOnly && type.family == Family::Unsigned)
                continue;
            SCOPED_TRACE(std::string(type.name) + ": " + c.name);
            std::vector<double> expected = type.family == Family::Unsigned ? c.expectUnsigned
                                           : type.family == Family::Signed ? c.expectSigned
                                                                           : c.expectFloat;
            if (type.type == SCI_DATATYPE_FLOAT64)
                for (double& v : expected)
                    if (v == double(FLT_MIN))
                        v = DBL_MIN;
            EXPECT_EQ(runRow(*r, type.type, c), expected);
        }
    }
}

TEST(SCIRowResamplerTest, BicubicClampsToTheTypeRange)
{
    // Rows 0, 255, 255, 0 at t = 0.5 give 318.75 before the clamp.
    const std::vector<double> hump = {0, 255, 255, 0};
    const RowCase c{"hump", 3, {hump, hump, hump, hump}, 1.5f, 1.0f, 0.0f, {}, {}, {0}};
    std::unique_ptr<SCIRowResampler> u8(newRowResampler(SCI_DATATYPE_UINT8));
    EXPECT_EQ(runRow(*u8, SCI_DATATYPE_UINT8, c), std::vector<double>{255});
    std::unique_ptr<SCIRowResampler> f32(newRowResampler(SCI_DATATYPE_FLOAT32));
    EXPECT_EQ(runRow(*f32, SCI_DATATYPE_FLOAT32, c), std::vector<double>{318.75});

    // A float result of zero or below is stored as the smallest positive normal value.
    const std::vector<double> zeros = {0, 0, 0};
    const RowCase z{"zeros", 3, {zeros, zeros, zeros, zeros}, 0.5f, 1.0f, 0.5f, {}, {}, {0}};
    EXPECT_EQ(runRow(*f32, SCI_DATATYPE_FLOAT32, z), std::vector<double>{FLT_MIN});
    std::unique_ptr<SCIRowResampler> f64(newRowResampler(SCI_DATATYPE_FLOAT64));
    EXPECT_EQ(runRow(*f64, SCI_DATATYPE_FLOAT64, z), std::vector<double>{DBL_MIN});
}

TEST(SCIRowResamplerTest, Unsigned32KeepsItsFullRange)
{
    std::unique_ptr<SCIRowResampler> r(newRowResampler(SCI_DATATYPE_UINT32));
    const double top = 4294967295.0;
    const RowCase mid{"mid", 2, {{0, top}, {0, top}}, 0.5f, 0.5f, 0.0f, {}, {}, {2147483647, top}};
    EXPECT_EQ(runRow(*r, SCI_DATATYPE_UINT32, mid), (std::vector<double>{2147483647, top}));
    const RowCase cubicTop{"top", 3, {{top, top}, {top, top}, {top, top}, {top, top}}, 0.25f, 1.0f, 0.5f, {}, {},
                           {top, top}};
    EXPECT_EQ(runRow(*r, SCI_DATATYPE_UINT32, cubicTop), (std::vector<double>{top, top}));
    std::unique_ptr<SCIRowResampler> s(newRowResampler(SCI_DATATYPE_SINT32));
    const RowCase sExt{"ext", 3, {{-2147483648.0, 2147483647.0}, {-2147483648.0, 2147483647.0},
                                  {-2147483648.0, 2147483647.0}, {-2147483648.0, 2147483647.0}},
                       0.0f, 1.0f, 0.0f, {}, {}, {0, 0}};
    EXPECT_EQ(runRow(*s, SCI_DATATYPE_SINT32, sExt), (std::vector<double>{-2147483648.0, 2147483647.0}));
}

// Positions advance by repeated single-precision addition, not x + i x dx. The test's own
// accumulation is the oracle; a row long enough that the two differ shows which one was used,
// and a row longer than the position cache takes the piecewise path.
TEST(SCIRowResamplerTest, PositionsAccumulateInSinglePrecision)
{
    for (const uint32_t count : {5000u, SCIResamplePositions::kMaxCached + 1000u}) {
        SCOPED_TRACE(count);
        const float x0 = 0.3f, dx = 0.1f;
        std::vector<uint32_t> ramp(count);  // sample j holds j
        for (uint32_t j = 0; j < count; ++j)
            ramp[j] = j;
        std::vector<uint32_t> expected(count);
        bool differsFromProduct = false;
        float x = x0;
        for (uint32_t i = 0; i < count; ++i) {
            expected[i] = uint32_t(x);
            differsFromProduct |= uint32_t(x0 + float(i) * dx) != expected[i];
            x += dx;
        }
        ASSERT_TRUE(differsFromProduct);
        std::unique_ptr<SCIRowResampler> r(newRowResampler(SCI_DATATYPE_UINT32));
        std::vector<uint32_t> out(count, 0xFFFFFFFFu);
        for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses the cached positions
            r->nearest(0.0f, count, out.data(), x0, dx, int32_t(count), ramp.data());
            ASSERT_EQ(out, expected);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Scene-buffer resamplers

SCIPixel twoBandPixel(SCIDataType type) { return SCIPixel(SCI_COLORSPACE_MULTISPECTRAL, 2, type, nullptr); }

// Fills band b of the buffer's window with f(col, row, b).
template <class F>
void fill(SCISceneBuffer& buffer, F f)
{
    for (uint16_t b = 0; b < buffer.getNumBands(); ++b)
        for (uint32_t r = 0; r < buffer.getNumRows(); ++r) {
            float* row = static_cast<float*>(buffer.getBandData(b)) + size_t(r) * buffer.getTotalNumCols();
            for (uint32_t c = 0; c < buffer.getNumCols(); ++c)
                row[c] = f(c, r, b);
        }
}

std::vector<float> windowSamples(const SCISceneBuffer& buffer)
{
    std::vector<float> v;
    for (uint16_t b = 0; b < buffer.getNumBands(); ++b)
        for (uint32_t r = 0; r < buffer.getNumRows(); ++r)
            for (uint32_t c = 0; c < buffer.getNumCols(); ++c)
                v.push_back(float(readBufferSample(buffer, b, c, r)));
    return v;
}

TEST(SCIResamplerTest, NewResamplerMethodsAndTypes)
{
    struct Case {
        int method;
        int32_t first, last;
    } const methods[] = {{1, 0, 0}, {2, 0, 1}, {3, -1, 2}};
    for (const Case& c : methods)
        for (const TypeInfo& t : kTypes) {
            std::unique_ptr<SCIResampler> r(newResampler(t.type, c.method));
            ASSERT_NE(r, nullptr) << c.method << " " << t.name;
            EXPECT_EQ(r->getFirstRowOffset(), c.first);
            EXPECT_EQ(r->getLastRowOffset(), c.last);
        }
    for (int method : {0, 4, -1})
        EXPECT_EQ(newResampler(SCI_DATATYPE_UINT8, method), nullptr) << method;
    for (SCIDataType type : {SCI_DATATYPE_INVALID, SCI_DATATYPE_UINT64, SCI_DATATYPE_SINT64, SCI_DATATYPE_RAW64,
                             SCI_DATATYPE_RAW128}) {
        EXPECT_EQ(newRowResampler(type), nullptr) << type;
        EXPECT_EQ(newResampler(type, 1), nullptr) << type;
    }
}

TEST(SCIResamplerTest, SourceSceneCoversTheKernelWithinTheImage)
{
    PatternStageConfig config;
    config.width = 100;
    config.height = 80;
    config.minMagnification = 0.5;
    config.maxMagnification = 1.0;
    RefPtr<PatternStage> stage(PatternStage::create(config));
    struct Case {
        int method;
        SCIScene scene;
        SCIScene expected;
    } const cases[] = {
        {1, {10.5, 20.25, 30.2, 10.0, 1.0}, {10, 20, 31, 11, 1.0}},
        {2, {10.5, 20.25, 30.2, 10.0, 1.0}, {10, 20, 32, 12, 1.0}},
        {3, {10.5, 20.25, 30.2, 10.0, 1.0}, {9, 19, 34, 14, 1.0}},
        // At the edges the kernel's reach is cut off by the image.
        {3, {0.0, 0.5, 100.0, 79.5, 1.0}, {0, 0, 100, 80, 1.0}},
        {2, {40.0, 30.0, 10.0, 10.0, 0.5}, {40, 30, 10, 10, 0.5}},  // image is 50 x 40 at 0.5
        // A size the input cannot give counts as 0 x 0: nothing is left.
        {1, {1.0, 1.0, 5.0, 5.0, 2.0}, {1, 1, -1, -1, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::unique_ptr<SCIResampler> r(newResampler(SCI_DATATYPE_UINT8, c.method));
        const SCIScene got = r->getSourceScene(*stage, c.scene);
        EXPECT_EQ(got, c.expected) << got.getUpperLeftCol() << "," << got.getUpperLeftRow() << " "
                                   << got.getNumCols() << "x" << got.getNumRows();
    }
}

// The stacked form must give exactly what resampling the two buffers joined gives, for every
// method, over rectangles that start inside the buffers and positions that reach past every
// edge; the output rectangle lies inside a larger window whose other samples stay untouched.
TEST(SCIResamplerTest, StackedEqualsJoined)
{
    const SCIPixel pixel = twoBandPixel(SCI_DATATYPE_FLOAT32);
    const uint32_t cols = 7, rowsA = 5, rowsB = 4;
    auto value = [](uint32_t c, uint32_t r, uint16_t b) { return float((c * 7 + r * r * 3 + b * 50) % 23); };
    SCISceneBuffer joined(pixel, cols, rowsA + rowsB, nullptr);
    fill(joined, value);
    // srcA and srcB are windows inside larger planes, so each steps by its own stride.
    SCISceneBuffer planesA(pixel, cols + 3, rowsA + 2, nullptr);
    SCISceneBuffer srcA(planesA, 2, 1, cols, rowsA);
    fill(srcA, value);
    SCISceneBuffer srcB(pixel, cols, rowsB, nullptr);
    fill(srcB, [&](uint32_t c, uint32_t r, uint16_t b) { return value(c, r + rowsA, b); });

    struct Case {
        SCIRect srcRect;
        float x0, y0, dx, dy;
    } const cases[] = {
        {{0, 0, 6, 8}, 0.0f, 0.0f, 0.5f, 0.5f},
        {{0, 0, 6, 8}, -1.5f, -1.25f, 0.75f, 1.25f},  // before the first row and column
        {{1, 2, 5, 7}, 1.25f, 2.5f, 0.4f, 0.6f},      // a sub-rectangle: its edges repeat
        {{0, 0, 6, 8}, 3.0f, 3.5f, 1.5f, 0.5f},        // across the seam and past the end
        {{0, 4, 6, 5}, 0.5f, 3.75f, 1.0f, 0.25f},      // only the seam's two rows
    };
    for (int method = 1; method <= 3; ++method) {
        std::unique_ptr<SCIResampler> r(newResampler(SCI_DATATYPE_FLOAT32, method));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "method " << method << " y0 " << c.y0);
            const SCIRect dstRect{1, 2, 8, 9};
            SCISceneBuffer want(pixel, 11, 12, nullptr);
            SCISceneBuffer got(pixel, 11, 12, nullptr);
            fill(want, [](uint32_t, uint32_t, uint16_t) { return -7.0f; });
            fill(got, [](uint32_t, uint32_t, uint16_t) { return -7.0f; });
            r->resample(want, dstRect, joined, c.srcRect, c.x0, c.y0, c.dx, c.dy);
            r->resampleStacked(got, dstRect, srcA, srcB, c.srcRect, c.x0, c.y0, c.dx, c.dy);
            const std::vector<float> w = windowSamples(want), g = windowSamples(got);
            EXPECT_EQ(w, g);
            size_t untouched = 0, written = 0;
            for (uint16_t b = 0; b < 2; ++b)
                for (uint32_t y = 0; y < 12; ++y)
                    for (uint32_t x = 0; x < 11; ++x) {
                        const bool inside = x >= 1 && x <= 8 && y >= 2 && y <= 9;
                        const bool sentinel = readBufferSample(got, b, x, y) == -7.0;
                        untouched += !inside && sentinel;
                        written += inside && !sentinel;
                    }
            EXPECT_EQ(untouched, 2u * (11 * 12 - 8 * 8));
            EXPECT_EQ(written, 2u * 8 * 8);
        }
    }
}

// Nearest over a buffer whose bands hold their column and row: every output sample is the
// truncated sample position, clamped into the source rectangle.
TEST(SCIResamplerTest, NearestSamplesAtPixelCorners)
{
    const SCIPixel pixel = twoBandPixel(SCI_DATATYPE_FLOAT32);
    SCISceneBuffer src(pixel, 10, 6, nullptr);
    fill(src, [](uint32_t c, uint32_t r, uint16_t b) { return float(b == 0 ? c : r); });
    SCISceneBuffer dst(pixel, 8, 8, nullptr);
    std::unique_ptr<SCIResampler> r(newResampler(SCI_DATATYPE_FLOAT32, 1));
    const SCIRect srcRect{2, 1, 8, 4};
    r->resample(dst, SCIRect{0, 0, 7, 7}, src, srcRect, 2.5f, 0.0f, 1.5f, 0.75f);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const float px = 2.5f + 1.5f * float(x), py = 0.75f * float(y);
            EXPECT_EQ(readBufferSample(dst, 0, x, y), std::min(std::max(std::trunc(px), 2.0f), 8.0f));
            EXPECT_EQ(readBufferSample(dst, 1, x, y), std::min(std::max(std::trunc(py), 1.0f), 4.0f));
        }
}

}  // namespace
