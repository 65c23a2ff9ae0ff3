#pragma once
// A stage manager for tests whose images are pattern stages: each image has its own
// configuration, ground position and optional IMAGE::INPUT_NAME / INPUT_FILE_SIZE records,
// creation can be made to fail, and the manager counts the stages it made and those alive.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "core/SCIImageStageManager.h"
#include "support/PatternStage.h"

// One image of the manager.
struct PatternTile {
    PatternStageConfig config;
    // Set on every stage made for the image (so it is not implicit).
    SCIGeoCoord geo;
    std::optional<std::string> inputName;
    std::optional<double> inputFileSize;
    // createImageStage fails with this status (stage null) when non-zero.
    SCStatus createStatus = 0;
    // createImageStage returns 0 with a null stage.
    bool createNull = false;
    // Given to every stage made for the image.
    PatternStageFailure failure;
    // Dynamic range {min, max} set into every band of the stage; absent: the type's extremes.
    std::optional<std::pair<double, double>> dynamicRange;
};

// What happened to the manager's stages, in order.
struct PatternStageEvent {
    enum Kind { Created, Destroyed };
    Kind kind;
    uint32_t image;
};

class PatternStageManager : public SCIImageStageManager {
public:
    // A new manager holding one reference. Throws SCUtilException(8) when memory is short.
    static PatternStageManager* create(std::vector<PatternTile> tiles);

    // 3 for an index not below the number of images; then the tile's createStatus or null.
    SCStatus createImageStage(uint32_t index, SCIImageStage*& stage) override;

    PatternTile& tile(uint32_t i) { return m_tiles[i]; }
    // Stages made for image i so far, and those of them still alive.
    int created(uint32_t i) const;
    int alive(uint32_t i) const;
    // Decode calls of a kind over all stages made for image i, live or gone.
    size_t countCalls(uint32_t i, PatternStageCall::Kind kind) const;
    // The image's stage made last, while it lives; else null.
    PatternStage* liveStage(uint32_t i) const;
    // Sets the failure of image i on its live stage and on every stage made later.
    void setFailure(uint32_t i, const PatternStageFailure& failure);
    const std::vector<PatternStageEvent>& events() const;
    void clearEvents();

    struct State;

protected:
    explicit PatternStageManager(std::vector<PatternTile> tiles);
    ~PatternStageManager() override;

private:
    std::vector<PatternTile> m_tiles;
    // Shared with the stages, which may outlive the manager.
    std::shared_ptr<State> m_state;
};
