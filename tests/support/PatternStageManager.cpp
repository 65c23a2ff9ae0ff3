/*
 * Makes pattern stages on request from a list of tiles and keeps a record of their lives.
 * createImageStage builds and configures a tracked stage, whose constructor and destructor write
 * to a State shared with the manager. The query methods read that State, so they still answer
 * after a stage has gone.
 */
#include "support/PatternStageManager.h"

#include <array>

#include "core/SCIPixel.h"
#include "metadata/SCIMetadataAccessors.h"

// The vectors other than events have one slot per image, sized once in the manager's constructor.
// Access takes no lock and checks no index.
struct PatternStageManager::State {
    std::vector<int> created;
    std::vector<int> alive;
    // Borrowed pointers that hold no reference; a stage clears its own entry when it is destroyed.
    std::vector<PatternStage*> current;
    std::vector<PatternStageEvent> events;
    // Decode calls of stages already gone, per image and kind.
    std::vector<std::array<size_t, 3>> goneCalls;
};

namespace {

// A pattern stage that tells the manager's state when it goes.
class TrackedPatternStage : public PatternStage {
public:
    TrackedPatternStage(const PatternStageConfig& config, std::shared_ptr<PatternStageManager::State> state,
                        uint32_t image)
        : PatternStage(config), m_state(std::move(state)), m_image(image)
    {
        ++m_state->created[image];
        ++m_state->alive[image];
        m_state->current[image] = this;
        m_state->events.push_back({PatternStageEvent::Created, image});
    }

protected:
    ~TrackedPatternStage() override
    {
        --m_state->alive[m_image];
        // A newer stage may have taken the slot: if A and then B are made for one image, the end
        // of A must leave B in place.
        if (m_state->current[m_image] == this)
            m_state->current[m_image] = nullptr;
        m_state->events.push_back({PatternStageEvent::Destroyed, m_image});
        // The log belongs to the base class and still exists while this body runs, so this is the
        // last chance to save the counts. The kind is used directly as an index into three slots,
        // so a further kind needs a larger array.
        for (auto kind : {PatternStageCall::DecodeBegin, PatternStageCall::DecodeStrip, PatternStageCall::DecodeEnd})
            m_state->goneCalls[m_image][kind] += countCalls(kind);
    }

private:
    // Shared ownership keeps the State valid for a stage destroyed after its manager.
    std::shared_ptr<PatternStageManager::State> m_state;
    uint32_t m_image;
};

// Stores v into every band by the band's type (integers truncated).
void setAllSamples(SCIPixel& pixel, double v)
{
    for (uint16_t b = 0; b < pixel.getNumBands(); ++b) {
        SCISample& s = pixel.getSample(b);
        switch (s.getDataType()) {
        case SCI_DATATYPE_UINT8:
        // Signed types use the unsigned setter of the same width, which carries the same bits: -1
        // is passed as 255.
        case SCI_DATATYPE_SINT8: s.setUint8(uint8_t(int64_t(v))); break;
        case SCI_DATATYPE_UINT16:
        case SCI_DATATYPE_SINT16: s.setUint16(uint16_t(int64_t(v))); break;
        case SCI_DATATYPE_UINT32:
        case SCI_DATATYPE_SINT32: s.setUint32(uint32_t(int64_t(v))); break;
        case SCI_DATATYPE_FLOAT32: s.setFloat32(float(v)); break;
        case SCI_DATATYPE_FLOAT64: s.setFloat64(v); break;
        default: break;
        }
    }
}

}  // namespace

PatternStageManager* PatternStageManager::create(std::vector<PatternTile> tiles)
{
    return new PatternStageManager(std::move(tiles));
}

PatternStageManager::PatternStageManager(std::vector<PatternTile> tiles)
    : m_tiles(std::move(tiles)), m_state(std::make_shared<State>())
{
    m_state->created.assign(m_tiles.size(), 0);
    m_state->alive.assign(m_tiles.size(), 0);
    m_state->current.assign(m_tiles.size(), nullptr);
    m_state->goneCalls.assign(m_tiles.size(), {0, 0, 0});
    setNumImages(uint32_t(m_tiles.size()));
}

PatternStageManager::~PatternStageManager() = default;

SCStatus PatternStageManager::createImageStage(uint32_t index, SCIImageStage*& stage)
{
    // Cleared first, so every early return leaves the caller with null. A createStatus takes
    // precedence over createNull.
    stage = nullptr;
    if (index >= m_tiles.size())
        return SC_STATUS_OUT_OF_RANGE;
    const PatternTile& t = m_tiles[index];
    if (t.createStatus != 0)
        return t.createStatus;
    if (t.createNull)
        return SC_STATUS_SUCCESS;

    // Holds the first reference during setup. If a later step fails, the stage is released on
    // return, so it appears in the events as both created and destroyed.
    RefPtr<PatternStage> s(new TrackedPatternStage(t.config, m_state, index));
    SCStatus status = s->setGeoCoord(t.geo);
    // With neither record present the stage keeps its own empty database.
    if (status == SC_STATUS_SUCCESS && (t.inputName || t.inputFileSize)) {
        SCIMetadataDatabase db;
        SCIMetadataWriteAccessor writer(db);
        if (t.inputName)
            status = writer.setInputName(t.inputName->c_str());
        if (status == SC_STATUS_SUCCESS && t.inputFileSize)
            status = writer.setInputFileSize(*t.inputFileSize);
        // The stage copies the database, so the local one may end with this block.
        if (status == SC_STATUS_SUCCESS)
            status = s->setMetadata(&db);
    }
    if (status == SC_STATUS_SUCCESS && t.dynamicRange) {
        // Copied from the stage's properties so that both ends have its bands and types.
        SCIPixel lo(s->getPixelProps()), hi(s->getPixelProps());
        setAllSamples(lo, t.dynamicRange->first);
        setAllSamples(hi, t.dynamicRange->second);
        status = s->setDynamicRange(lo, hi);
    }
    if (status != SC_STATUS_SUCCESS)
        return status;
    s->setFailure(t.failure);
    // Hands the reference to the caller, who has to release it.
    stage = s.release();
    return SC_STATUS_SUCCESS;
}

int PatternStageManager::created(uint32_t i) const
{
    return m_state->created[i];
}

int PatternStageManager::alive(uint32_t i) const
{
    return m_state->alive[i];
}

size_t PatternStageManager::countCalls(uint32_t i, PatternStageCall::Kind kind) const
{
    return m_state->goneCalls[i][kind] + (m_state->current[i] ? m_state->current[i]->countCalls(kind) : 0);
}

PatternStage* PatternStageManager::liveStage(uint32_t i) const
{
    return m_state->current[i];
}

void PatternStageManager::setFailure(uint32_t i, const PatternStageFailure& failure)
{
    // Kept in the tile for stages made later; the current stage has its own copy and is updated
    // separately.
    m_tiles[i].failure = failure;
    if (m_state->current[i])
        m_state->current[i]->setFailure(failure);
}

const std::vector<PatternStageEvent>& PatternStageManager::events() const
{
    return m_state->events;
}

void PatternStageManager::clearEvents()
{
    m_state->events.clear();
}
