#pragma once
// Resampling of scene buffers onto another pixel grid: nearest neighbour, bilinear and bicubic
// (cubic convolution with a = -1).
//
// Positions are anchored at pixel corners: output sample i of a row is taken at input position
// x0 + i x dx, and output row j at y0 + j x dy, with no half-pixel offset. Positions advance by
// repeated single-precision addition (not x0 + i x dx), and the integer part of a position is
// taken by truncation toward zero; results are bit-for-bit those of that arithmetic.
//
// Two layers:
//   - SCIRowResampler computes one output row of one band from one, two or four input rows,
//     typed by sample type (one instantiation of SCIRowResamplerImp per data type 1 to 8).
//   - SCIResampler walks the bands and output rows of scene buffers, picks the input rows the
//     kernel needs and knows how far the kernel reaches (firstRowOffset, lastRowOffset).
// Neither fails once made: every row and column index they touch is clamped into the source
// rectangle or row they are given.

#include <cstdint>
#include <vector>

#include "core/SCIDataType.h"
#include "core/SCIRect.h"
#include "core/SCIScene.h"

class SCIImage;
class SCISceneBuffer;

// Sampling methods.
enum SCIResampleMethod : int {
    SCI_RESAMPLE_NEAREST = 1,
    SCI_RESAMPLE_BILINEAR = 2,
    SCI_RESAMPLE_BICUBIC = 3,
};

// Column positions of one output row: for output sample i the source column j = trunc(x_i)
// clamped into [0, srcCount - 1] (and its neighbours j - 1, j + 1, j + 2, clamped alike), and
// the fraction t = x_i - j. Rows of one resample call share x, dx, count and srcCount, so the
// positions are computed once and reused for every row and band; they are recomputed when any
// of the four changes.
class SCIResamplePositions {
public:
    // Number of positions kept at most; longer rows are worked through in pieces.
    static constexpr uint32_t kMaxCached = 1u << 18;
    // Positions per piece when the row is not cached.
    static constexpr uint32_t kPiece = 512;

    // The table for the row, or null when the row is too long for the cache or memory for it
    // is short (the caller then computes the positions piece by piece).
    const SCIResamplePositions* prepare(float x, float dx, uint32_t count, int32_t srcCount) noexcept;

    // Fills count positions starting at x into the arrays (each of at least count entries);
    // returns the position after the last one.
    static float compute(float x, float dx, uint32_t count, int32_t srcCount, int32_t* prev, int32_t* cur,
                         int32_t* next, int32_t* next2, float* frac) noexcept;

    std::vector<int32_t> prev;   // clamp(j - 1)
    std::vector<int32_t> cur;    // clamp(j)
    std::vector<int32_t> next;   // clamp(j + 1)
    std::vector<int32_t> next2;  // clamp(j + 2)
    std::vector<float> frac;     // x_i - j

private:
    bool m_valid = false;
    uint32_t m_xBits = 0;
    uint32_t m_dxBits = 0;
    uint32_t m_count = 0;
    int32_t m_srcCount = 0;
};

// One output row of one band. out receives count samples; row, row0..row3 point at the first
// sample (column 0) of their input rows, which hold srcCount samples. x is the position of
// output sample 0 in those rows and dx the step. yFraction is the vertical fraction between
// row0 and row1 (bilinear) or row1 and row2 (bicubic); nearest does not use it. Nothing is
// written when srcCount is not positive. One call per output row and band: the per-sample work
// is typed, with no dispatch inside a row.
class SCIRowResampler {
public:
    virtual ~SCIRowResampler();

    virtual void nearest(float yFraction, uint32_t count, void* out, float x, float dx, int32_t srcCount,
                         const void* row) = 0;
    // h0 = row0[a] + (row0[b] - row0[a]) x t, h1 likewise, value h0 + yFraction x (h1 - h0),
    // unclamped; integer types truncate toward zero.
    virtual void bilinear(float yFraction, uint32_t count, void* out, float x, float dx, int32_t srcCount,
                          const void* row0, const void* row1) = 0;
    // Cubic convolution over columns j - 1 .. j + 2 of each row, then over the four row
    // results; the value is clamped into [min, max] of the type, and integer types truncate.
    virtual void bicubic(float yFraction, uint32_t count, void* out, float x, float dx, int32_t srcCount,
                         const void* row0, const void* row1, const void* row2, const void* row3) = 0;

protected:
    SCIResamplePositions m_positions;
};

// The row resampler of sample type T, computing in F (float for 8- and 16-bit samples and
// float32, double for 32-bit integers and float64). [min, max] is the clamp of bicubic results:
// the type's range for integers; for the float types the smallest positive normal value up to
// the largest finite value, so that a bicubic result of zero or below becomes that tiny
// positive value. Instantiated for the eight types of newRowResampler only.
template <class T, class F>
class SCIRowResamplerImp final : public SCIRowResampler {
public:
    SCIRowResamplerImp(F min, F max) noexcept : m_min(min), m_max(max) {}

    F getMin() const noexcept { return m_min; }
    F getMax() const noexcept { return m_max; }

    void nearest(float yFraction, uint32_t count, void* out, float x, float dx, int32_t srcCount,
                 const void* row) override;
    void bilinear(float yFraction, uint32_t count, void* out, float x, float dx, int32_t srcCount,
                  const void* row0, const void* row1) override;
    void bicubic(float yFraction, uint32_t count, void* out, float x, float dx, int32_t srcCount,
                 const void* row0, const void* row1, const void* row2, const void* row3) override;

private:
    F m_min;
    F m_max;
};

// A new row resampler for data types 1 to 8 (the caller owns it); null for any other type or
// when memory is short.
SCIRowResampler* newRowResampler(SCIDataType dataType);

// Resamples scene buffers with one method. Owns its row resampler.
class SCIResampler {
public:
    virtual ~SCIResampler();

    SCIResampler(const SCIResampler&) = delete;
    SCIResampler& operator=(const SCIResampler&) = delete;

    // How far the kernel reaches before (firstRowOffset, 0 or negative) and after
    // (lastRowOffset) the sample position, in rows and in columns alike: 0/0 nearest,
    // 0/1 bilinear, -1/2 bicubic.
    int32_t getFirstRowOffset() const noexcept { return m_firstRowOffset; }
    int32_t getLastRowOffset() const noexcept { return m_lastRowOffset; }

    // The scene of input pixels that resampling scene needs, at scene's magnification:
    // [floor(x + first), ceil(x + width + last)) and likewise for rows, starts raised to 0 and
    // ends lowered to the input's size at that magnification (a size of 0 x 0 when the input
    // cannot give it). Positions are whole pixels. The width or height is 0 or negative when
    // the scene lies beyond the input.
    SCIScene getSourceScene(const SCIImage& input, const SCIScene& scene) const;

    // Fills dstRect (in dst's window coordinates) in every band of dst from srcRect (in src's
    // window coordinates): output pixel (dstRect.x0 + i, dstRect.y0 + j) samples src at
    // (x0 + i x dx, y0 + j x dy), in src window coordinates. src must have dst's bands and
    // sample type, and both rectangles must lie inside their windows. Rows and columns that the
    // kernel needs outside srcRect repeat srcRect's edge. An empty dstRect or srcRect writes
    // nothing.
    virtual void resample(SCISceneBuffer& dst, const SCIRect& dstRect, const SCISceneBuffer& src,
                          const SCIRect& srcRect, float x0, float y0, float dx, float dy) = 0;

    // The same over a source made of srcA's window rows followed directly by srcB's: srcRect
    // and y0 count rows through both, srcA's first (row e = srcA's window row count is srcB's
    // first row). Each buffer steps rows by its own stride.
    virtual void resampleStacked(SCISceneBuffer& dst, const SCIRect& dstRect, const SCISceneBuffer& srcA,
                                 const SCISceneBuffer& srcB, const SCIRect& srcRect, float x0, float y0,
                                 float dx, float dy) = 0;

protected:
    // Takes ownership of rowResampler (not null).
    SCIResampler(int32_t firstRowOffset, int32_t lastRowOffset, SCIRowResampler* rowResampler) noexcept;

    int32_t m_firstRowOffset;
    int32_t m_lastRowOffset;
    SCIRowResampler* m_rowResampler;
};

// The resampler of one method, with its kernel reach. Instantiated as
// SCIResamplerImp<1, 0, 0> (nearest), <2, 0, 1> (bilinear) and <3, -1, 2> (bicubic).
template <int Method, int FirstRowOffset, int LastRowOffset>
class SCIResamplerImp final : public SCIResampler {
public:
    // Takes ownership of rowResampler (not null).
    explicit SCIResamplerImp(SCIRowResampler* rowResampler) noexcept
        : SCIResampler(FirstRowOffset, LastRowOffset, rowResampler) {}

    void resample(SCISceneBuffer& dst, const SCIRect& dstRect, const SCISceneBuffer& src, const SCIRect& srcRect,
                  float x0, float y0, float dx, float dy) override;
    void resampleStacked(SCISceneBuffer& dst, const SCIRect& dstRect, const SCISceneBuffer& srcA,
                         const SCISceneBuffer& srcB, const SCIRect& srcRect, float x0, float y0, float dx,
                         float dy) override;
};

using SCINearestResampler = SCIResamplerImp<SCI_RESAMPLE_NEAREST, 0, 0>;
using SCIBilinearResampler = SCIResamplerImp<SCI_RESAMPLE_BILINEAR, 0, 1>;
using SCIBicubicResampler = SCIResamplerImp<SCI_RESAMPLE_BICUBIC, -1, 2>;

// A new resampler of method 1, 2 or 3 for dataType (the caller owns it). Null for any other
// method, for a data type without a row resampler (0 and 9 to 12), or when memory is short.
SCIResampler* newResampler(SCIDataType dataType, int method);
