#pragma once
// Iterators over the subblocks of an MG3 image in the order that stored plane data follow: pipe
// order (ordering byte 1) or subband order (ordering byte 5).

#include <cstdint>
#include <memory>

class MG3ImageInfo;
class OrderingPipe;

// Walks the subblocks of one image forward. The current subblock is a number within its subband
// (row x columns + column) and the subband; past the last subblock both are all-ones
// (kEnd, kEndSubband), the "none" values of a plane descriptor.
class MG3SubblockIter {
public:
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    static constexpr uint8_t kEndSubband = 0xFF;

    virtual ~MG3SubblockIter();
    MG3SubblockIter(const MG3SubblockIter&) = delete;
    MG3SubblockIter& operator=(const MG3SubblockIter&) = delete;

    // Binds the iterator to an image (not owned; it must outlive the iterator). False when the
    // ordering cannot be made for its geometry or memory is short.
    [[nodiscard]] virtual bool init(const MG3ImageInfo* info) = 0;
    // Goes to the first subblock and returns its number.
    virtual uint32_t reset() = 0;
    // Moves n subblocks on (crossing subbands, skipping subbands without subblocks) and returns
    // the new number, or kEnd past the last subblock; an iterator at its end stays there.
    virtual uint32_t advance(uint64_t n) = 0;

    uint32_t getSubblock() const { return m_subblock; }
    uint8_t getSubband() const { return m_subband; }
    bool atEnd() const { return m_subband == kEndSubband; }

protected:
    MG3SubblockIter() = default;
    void setEnd()
    {
        m_subblock = kEnd;
        m_subband = kEndSubband;
    }

    uint32_t m_subblock = kEnd;
    uint8_t m_subband = kEndSubband;
};

// Pipe order, through an OrderingPipe of the image's geometry.
class PipeSubblockIter final : public MG3SubblockIter {
public:
    PipeSubblockIter();
    ~PipeSubblockIter() override;
    [[nodiscard]] bool init(const MG3ImageInfo* info) override;
    uint32_t reset() override;
    uint32_t advance(uint64_t n) override;

private:
    uint32_t place();

    const MG3ImageInfo* m_info = nullptr;
    std::unique_ptr<OrderingPipe> m_ordering;
    uint64_t m_position = 0;
};

// Subband order: subband 0, 1, ..., 4L, each in raster order of its subblocks. The template
// argument names the variant; 0, the only one plane data use, lists every subband in full.
template <int Variant>
class SBCPSubblockIter final : public MG3SubblockIter {
    static_assert(Variant == 0, "only the full subband order exists");

public:
    [[nodiscard]] bool init(const MG3ImageInfo* info) override;
    uint32_t reset() override;
    uint32_t advance(uint64_t n) override;

private:
    uint64_t countOf(uint8_t subband) const;

    const MG3ImageInfo* m_info = nullptr;
    uint8_t m_subbandCount = 0;
};

// The iterator for a planeset's ordering byte: 1 pipe order, 5 subband order; null for any other
// byte or when memory is short. The caller owns it and must init it.
MG3SubblockIter* createSubblockIter(uint8_t kind);
