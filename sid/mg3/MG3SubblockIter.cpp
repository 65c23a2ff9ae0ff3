/*
 * Steps through an image's subblocks in the order its planes are stored. The pipe iterator keeps
 * one running position and asks an ordering object which subblock lies there, while the subband
 * iterator counts through the subbands directly. After init both stand at the end, so reset must
 * be called before advance can move them.
 */
#include "sid/mg3/MG3SubblockIter.h"

#include <new>

#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3SubblockOrdering.h"

MG3SubblockIter::~MG3SubblockIter() = default;

PipeSubblockIter::PipeSubblockIter() = default;
PipeSubblockIter::~PipeSubblockIter() = default;

bool PipeSubblockIter::init(const MG3ImageInfo* info)
{
    m_info = nullptr;
    m_ordering.reset();
    setEnd();
    if (info == nullptr)
        return false;
    m_ordering.reset(OrderingPipe::create(info->getSubblockSize(), info->getNumLevels(), info->getHeight(),
                                          info->getWidth()));
    // Both derive the subblocks from the same geometry; a disagreement would make positions name
    // subblocks the image does not have.
    if (!m_ordering || m_ordering->getSubblockCount() != info->getTotalSubblocks()) {
        m_ordering.reset();
        return false;
    }
    m_info = info;
    return true;
}

uint32_t PipeSubblockIter::place()
{
    uint8_t subband = 0;
    uint32_t row = 0, column = 0;
    // The null test comes first because m_ordering is set whenever m_info is, and is empty
    // otherwise.
    if (m_info == nullptr || m_position >= m_info->getTotalSubblocks() ||
        !m_ordering->subblockAt(m_position, subband, row, column)) {
        setEnd();
        return m_subblock;
    }
    m_subband = subband;
    m_subblock = m_info->getSubblockIndex(subband, row, column);
    return m_subblock;
}

uint32_t PipeSubblockIter::reset()
{
    m_position = 0;
    return place();
}

uint32_t PipeSubblockIter::advance(uint64_t n)
{
    if (atEnd())
        return m_subblock;
    // The sum saturates instead of wrapping, so a huge step ends the walk rather than landing on
    // an early subblock.
    m_position = n > ~uint64_t(0) - m_position ? ~uint64_t(0) : m_position + n;
    return place();
}

template <int Variant>
bool SBCPSubblockIter<Variant>::init(const MG3ImageInfo* info)
{
    m_info = info;
    m_subbandCount = info != nullptr ? info->getNumSubbands() : 0;
    setEnd();
    return info != nullptr;
}

template <int Variant>
uint64_t SBCPSubblockIter<Variant>::countOf(uint8_t subband) const
{
    const MG3SubbandInfo& info = m_info->getSubband(subband);
    // Widened before multiplying, so the product cannot overflow 32 bits.
    return uint64_t(info.rows) * info.columns;
}

template <int Variant>
uint32_t SBCPSubblockIter<Variant>::reset()
{
    if (m_info == nullptr) {
        setEnd();
        return m_subblock;
    }
    m_subband = 0;
    m_subblock = 0;
    // A subband without subblocks is passed over like a finished one.
    return advance(0);
}

template <int Variant>
uint32_t SBCPSubblockIter<Variant>::advance(uint64_t n)
{
    if (atEnd())
        return m_subblock;
    uint64_t number = m_subblock;
    for (uint8_t s = m_subband; s < m_subbandCount; ++s) {
        const uint64_t count = countOf(s);
        if (number < count && n < count - number) {
            m_subband = s;
            m_subblock = uint32_t(number + n);
            return m_subblock;
        }
        // Uses up what is left of this subband. With counts 4, 0 and 6, moving 5 on from number 1
        // of subband 0 uses 3 there and none in subband 1, ending at number 2 of subband 2.
        n -= count > number ? count - number : 0;
        number = 0;
    }
    setEnd();
    return m_subblock;
}

// The template's members are defined in this source file, so other files can link to them only
// through this instantiation.
template class SBCPSubblockIter<0>;

MG3SubblockIter* createSubblockIter(uint8_t kind)
{
    switch (kind) {
    case 1:
        return new (std::nothrow) PipeSubblockIter();
    case 5:
        return new (std::nothrow) SBCPSubblockIter<0>();
    default:
        return nullptr;
    }
}
