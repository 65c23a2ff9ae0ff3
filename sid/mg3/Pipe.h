#pragma once
// The multi-level row pipeline of the inverse integer 5/3 wavelet transform. Each synthesised
// level is one PipeSeg; a segment produces its level's rows top to bottom on request, pulling
// the rows of its low-pass input from the next coarser segment (or from subband 0) and the rows
// of its high-pass subbands from the DecodeBase's strip cache. Each segment computes only the
// columns that the finest output rectangle needs at its level, and keeps the two even rows and
// the two high-pass input rows that the vertical lifting steps read, so memory is bounded by
// the output width.
//
// A level of output W x H has the low-pass input ceil(W / 2) x ceil(H / 2) (the coarser level's
// output plus the level's residual subband 4n - 3), subband 4n - 2 (floor(W / 2) x ceil(H / 2),
// high-pass across columns), 4n - 1 (ceil(W / 2) x floor(H / 2), high-pass across rows) and 4n.
// It is synthesised vertically first, then along every row; samples past an edge come from
// whole-sample symmetric extension. Levels finer than the image's own (an enlargement) have no
// subbands: their residual and high-pass inputs are 0.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCUtilException.h"

class DecodeBase;

class PipeSeg {
public:
    // A level of output width x height whose columns a..b are wanted. imageLevel n gives the
    // subbands 4n - 3 .. 4n; n above numLevels means a level without subbands. coarser is the
    // next coarser segment (null for the coarsest, which reads subband 0). Throws std::bad_alloc.
    PipeSeg(uint16_t bands, uint32_t width, uint32_t height, int32_t a, int32_t b, int32_t imageLevel,
            int32_t numLevels, PipeSeg* coarser);
    virtual ~PipeSeg() = default;
    PipeSeg(const PipeSeg&) = delete;
    PipeSeg& operator=(const PipeSeg&) = delete;

    // The columns of the low-pass input this level reads: the coarser level's output columns.
    int32_t getLowFirst() const { return m_la; }
    int32_t getLowLast() const { return m_lb; }

    // Output row y (rows requested in non-decreasing order): out[band] receives the pointer to
    // columns a..b of it, valid until the next call.
    [[nodiscard]] SCStatus getRow(uint32_t y, DecodeBase& base, int32_t** out);

private:
    [[nodiscard]] SCStatus evenRow(int32_t i, DecodeBase& base, int& slot);
    [[nodiscard]] SCStatus highRow(int32_t j, DecodeBase& base, int& slot);
    int32_t* evenLow(int slot, uint16_t band) { return m_even.data() + (size_t(slot) * m_bands + band) * m_rowLen; }
    int32_t* evenHigh(int slot, uint16_t band) { return evenLow(slot, band) + m_lowN; }
    int32_t* highLow(int slot, uint16_t band) { return m_high.data() + (size_t(slot) * m_bands + band) * m_rowLen; }
    int32_t* highHigh(int slot, uint16_t band) { return highLow(slot, band) + m_lowN; }

    uint16_t m_bands;
    int32_t m_width, m_height;
    int32_t m_lowHeight, m_highHeight, m_highWidth;
    int32_t m_a, m_b;
    int32_t m_la, m_lb, m_ha, m_hb;
    int32_t m_lowN, m_highN, m_rowLen;
    bool m_hasSubbands;
    int32_t m_residual, m_hl, m_lh, m_hh; // subband numbers
    PipeSeg* m_coarser;
    int32_t m_evenIndex[2] = {-1, -1};
    int32_t m_highIndex[2] = {-1, -1};
    std::vector<int32_t> m_even;    // 2 slots x bands x (low part + high part)
    std::vector<int32_t> m_high;    // 2 slots x bands x (low part + high part)
    std::vector<int32_t> m_odd;     // bands x (low part + high part)
    std::vector<int32_t> m_out;     // bands x (b - a + 1)
    std::vector<int32_t> m_scratch; // the row synthesis' even samples
    std::vector<int32_t*> m_ptrs;
    std::vector<int32_t*> m_residualPtrs;
    std::vector<int32_t*> m_outPtrs;
};

class Pipe {
public:
    // The output rectangle x0..x1, y0..y1 of an image of outWidth x outHeight at decode level
    // decodeLevel, with `levels` levels to synthesise down from the image's numLevels. levels 0:
    // the rows of subband 0 (plus subband 1 when the image has levels). Throws std::bad_alloc.
    Pipe(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t levels, uint32_t outWidth, uint32_t outHeight,
         uint16_t bands, int32_t decodeLevel, int32_t numLevels);
    virtual ~Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Output row y (non-decreasing from call to call): rows[band] receives the pointer to its
    // columns x0..x1, valid until the next call. 2009 for a row outside the output rectangle or
    // before the last one produced.
    [[nodiscard]] SCStatus getRow(int32_t y, DecodeBase& base, const int32_t** rows);

private:
    int32_t m_x0, m_y0, m_x1, m_y1;
    uint16_t m_bands;
    int32_t m_lastRow = -1;
    // Subbands added at the output (-1 for none): subband 0 for a pipe without levels, and the
    // residual of the level above the finest synthesised one at a reduced resolution.
    int32_t m_base = -1;
    int32_t m_residual = -1;
    std::vector<std::unique_ptr<PipeSeg>> m_segs; // index 0 the finest
    std::vector<int32_t*> m_ptrs;
    std::vector<int32_t*> m_residualPtrs;
    std::vector<int32_t> m_sum; // with a residual: bands x (x1 - x0 + 1), the rows handed out
};
