#pragma once
// An optional capability of an image stage: being told which of its bands the reads begun next
// will use, so that it can leave the others undecoded (a JPEG 2000 codestream decodes only the
// components asked for).
//
// A stage that a caller reads through a band selection gets the hint from the band-selection
// filter (found with dynamic_cast) right before the filter begins its read, and the hint is
// withdrawn (null) right after, so a later direct read of the stage uses every band again.
#include <cstdint>

class SCIBandUseHint {
public:
    // used holds one flag per band of the stage's pixel (count bands); null, or a count that is
    // not the stage's band count, means every band. Reads begun while the hint holds leave the
    // planes of unused bands as they are. The stage keeps its own copy of the flags.
    virtual void setBandsUsed(const bool* used, uint16_t count) noexcept = 0;

protected:
    ~SCIBandUseHint() = default;
};
