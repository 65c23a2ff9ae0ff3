#include "filters/SCIMultiResFilter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "core/SCIGeoCoord.h"
#include "core/SCISceneClipper.h"
#include "core/SCNumeric.h"

SCIMultiResFilter::SCIMultiResFilter() noexcept = default;

SCIMultiResFilter::~SCIMultiResFilter() { deleteSourceStrips(); }

SCIMultiResFilter* SCIMultiResFilter::create() noexcept
{
    try {
        return new (std::nothrow) SCIMultiResFilter();
    } catch (...) {
        return nullptr;
    }
}

void SCIMultiResFilter::setScaleFactors(double xScale, double yScale) noexcept
{
    m_xScale = xScale;
    m_yScale = yScale;
}

SCStatus SCIMultiResFilter::initialize(SCIImageStage* input, double scale, double minMag, double maxMag)
{
    if (!input)
        return SCI_STATUS_FILTER_INVALID_ARGUMENT;
    try {
        if (input != getPreviousStage()) {
            input->retain();  // keeps input alive should the held stage be the only owner of it
            releasePreviousStage();
            const SCStatus status = setPreviousStage(input);
            input->release();
            if (status != SC_STATUS_SUCCESS)
                return status;
        }
        if (m_xScale == 0.0 || m_yScale == 0.0)
            m_xScale = m_yScale = scale;

        SCStatus status = setDimensions(saturateToUint32(std::ceil(double(input->getWidth()) * m_xScale)),
                                        saturateToUint32(std::ceil(double(input->getHeight()) * m_yScale)));
        if (status != SC_STATUS_SUCCESS)
            return status;

        // Output column c' = c x xScale and row r' = r x yScale, so the steps per column are
        // divided by xScale and the steps per row by yScale. The rotation terms multiply the
        // other axis (xRot the row in ground x, yRot the column in ground y).
        SCIGeoCoord geo(input->getGeoCoord());
        geo.setXRes(geo.getXRes() / m_xScale);
        geo.setYRes(geo.getYRes() / m_yScale);
        geo.setXRot(geo.getXRot() / m_yScale);
        geo.setYRot(geo.getYRot() / m_xScale);
        status = SCIOverrideGeoCoordData::setGeoCoord(geo);
        if (status != SC_STATUS_SUCCESS)
            return status;

        const double m = std::sqrt(m_xScale * m_yScale);
        double minimum = minMag, maximum = maxMag;
        if (input->getMinMagnification() * m < minimum)
            minimum = input->getMinMagnification() * m;
        if (input->getMaxMagnification() * m > maximum)
            maximum = input->getMaxMagnification() * m;
        status = setMagnification(minimum, maximum);
        if (status != SC_STATUS_SUCCESS)
            return status;

        return setResampler(SCI_RESAMPLE_NEAREST);
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

SCStatus SCIMultiResFilter::setResampler(int method)
{
    m_resampler.reset();
    if (!getPreviousStage())
        return SCI_STATUS_FILTER_INVALID_ARGUMENT;
    m_resampler.reset(newResampler(getDataType(), method));
    return m_resampler ? SC_STATUS_SUCCESS : SCI_STATUS_FILTER_INVALID_ARGUMENT;
}

SCIMultiResFilter::Plan SCIMultiResFilter::planScene(const SCIScene& scene) const
{
    const SCIImageStage& input = *getPreviousStage();
    Plan plan;
    const double mag = scene.getMagnification();
    const double mx = mag * m_xScale;
    const double my = mag * m_yScale;
    const double inMag = toPowerOfTwoMagnification(std::sqrt(mx * my), input);
    plan.xFactor = inMag / mx;
    plan.yFactor = inMag / my;

    if (input.getMinMagnification() == input.getMaxMagnification() && plan.xFactor * plan.yFactor > 16.0 &&
        input.isSelective())
        plan.mode = 3;
    else if (std::fabs(plan.xFactor - 1.0) < 1.0 / scene.getNumCols() &&
             std::fabs(plan.yFactor - 1.0) < 1.0 / scene.getNumRows())
        plan.mode = 2;
    else
        plan.mode = 1;

    const SCIScene requested(scene.getUpperLeftCol() * plan.xFactor, scene.getUpperLeftRow() * plan.yFactor,
                             scene.getNumCols() * plan.xFactor, scene.getNumRows() * plan.yFactor, inMag);
    const auto clipToInput = [&input](const SCIScene& in, SCIScene& out) {
        SCISceneClipper clipper(input, in);
        const bool ok = clipper.clipToImage();
        out = clipper.getScene();
        return ok;
    };
    plan.ok = clipToInput(requested, plan.scene);
    if (!plan.ok && SCISceneClipper(*this, scene).clipToImage()) {
        // This filter's size is rounded up at the scale and again at the magnification, so a
        // scene inside it can lie wholly past the input's last column or row. Those pixels
        // repeat the input's edge: the scene is moved onto the last column or row, and at least
        // one pixel wide or high there.
        uint32_t inWidth = 0, inHeight = 0;
        if (input.getDimsAtMag(inMag, inWidth, inHeight) == SC_STATUS_SUCCESS && inWidth > 0 && inHeight > 0) {
            double x = requested.getUpperLeftCol(), width = requested.getNumCols();
            double y = requested.getUpperLeftRow(), height = requested.getNumRows();
            if (x >= double(inWidth) - 1.0) {
                x = double(inWidth) - 1.0;
                width = std::max(width, 1.0);
            }
            if (y >= double(inHeight) - 1.0) {
                y = double(inHeight) - 1.0;
                height = std::max(height, 1.0);
            }
            plan.ok = clipToInput(SCIScene(x, y, width, height, inMag), plan.scene);
        }
    }

    // Pass-through writes the input's strips straight into the caller's strip buffers, so it
    // needs an input scene of exactly the requested scene and of the same whole-pixel size:
    // factors near 1 can round the input scene to one column or row more than the buffer.
    if (plan.mode == 2 &&
        (plan.scene != requested || plan.scene.getNumColsInt() != scene.getNumColsInt() ||
         plan.scene.getNumRowsInt() != scene.getNumRowsInt()))
        plan.mode = 1;
    return plan;
}

SCStatus SCIMultiResFilter::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const
{
    return computeDimsAtMag(m_width, m_height, mag, width, height);
}

int64_t SCIMultiResFilter::getSceneCost(const SCIScene& scene) const
{
    const Plan plan = planScene(scene);
    return plan.ok ? getPreviousStage()->getSceneCost(plan.scene) : 0;
}

bool SCIMultiResFilter::clipScene(const SCIScene& in, SCIScene& out) const
{
    const Plan plan = planScene(in);
    return plan.ok && getPreviousStage()->clipScene(plan.scene, out);
}

void SCIMultiResFilter::deleteSourceStrips() noexcept
{
    m_first.reset();
    m_second.reset();
}

SCStatus SCIMultiResFilter::prepareStrip(std::unique_ptr<SourceStrip>& strip, const SCIScene& scene,
                                         uint32_t minCols, uint32_t minRows)
{
    try {
        if (!strip)
            strip = std::make_unique<SourceStrip>();
        strip->scene = scene;
        const int32_t cols = scene.getNumColsInt(), rows = scene.getNumRowsInt();
        if (cols <= 0 || rows <= 0)
            return SCI_STATUS_FILTER_INVALID_SCENE;
        minCols = std::max(minCols, uint32_t(cols));
        minRows = std::max(minRows, uint32_t(rows));
        strip->window.reset();
        if (!strip->planes || strip->planes->getNumCols() < minCols || strip->planes->getNumRows() < minRows) {
            strip->planes.reset();
            strip->planes =
                std::make_unique<SCISceneBuffer>(getPreviousStage()->getPixelProps(), minCols, minRows, nullptr);
        }
        strip->window = std::make_unique<SCISceneBuffer>(*strip->planes, 0, 0, uint32_t(cols), uint32_t(rows));
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

SCStatus SCIMultiResFilter::fetchInputStrip(std::unique_ptr<SourceStrip>& strip)
{
    SCIImageStage& input = *getPreviousStage();
    const SCIScene scene = input.getStripScene(m_inputStripIndex++);
    const SCStatus status = prepareStrip(strip, scene, 0, 0);
    if (status != SC_STATUS_SUCCESS)
        return status;
    return input.readStrip(*strip->window, scene);
}

SCIScene SCIMultiResFilter::rowSourceScene(double& sourceRow) const
{
    const SCIImageStage& input = *getPreviousStage();
    const double x = m_plannedScene.getUpperLeftCol(), width = m_plannedScene.getNumCols();
    const double mag = m_plannedScene.getMagnification();
    SCIScene source = m_resampler->getSourceScene(input, SCIScene(x, sourceRow, width, 1.0, mag));
    if (source.getNumRows() < 1.0) {
        // The row lies beyond the input's last row (a scene may reach half a pixel past the
        // filter's edge). Every method then repeats the last row, which is what sampling at the
        // last row itself gives.
        uint32_t w = 0, h = 0;
        if (input.getDimsAtMag(mag, w, h) == SC_STATUS_SUCCESS && h > 0) {
            sourceRow = double(h) - 1.0;
            source = m_resampler->getSourceScene(input, SCIScene(x, sourceRow, width, 1.0, mag));
        }
    }
    return source;
}

SCStatus SCIMultiResFilter::decodeBegin(const SCIScene& scene)
{
    m_mode = 0;
    deleteSourceStrips();
    m_inputStripIndex = 0;
    m_outputStripCount = 0;
    if (!m_resampler || !getPreviousStage())
        return SCI_STATUS_FILTER_INVALID_ARGUMENT;

    const Plan plan = planScene(scene);
    if (!plan.ok)
        return SCI_STATUS_FILTER_INVALID_SCENE;
    m_mode = plan.mode;
    m_xFactor = plan.xFactor;
    m_yFactor = plan.yFactor;
    m_plannedScene = plan.scene;
    m_sourceRow = m_plannedScene.getUpperLeftRow();

    SCIImageStage& input = *getPreviousStage();
    if (m_mode == 2)
        return input.readBegin(m_plannedScene);

    if (m_mode == 3) {
        // One input row scene per output row; its source needs at most
        // lastRowOffset - firstRowOffset + 2 rows (2 nearest, 3 bilinear, 5 bicubic).
        double row = m_sourceRow;
        const SCIScene source = rowSourceScene(row);
        const int32_t rows = m_resampler->getLastRowOffset() - m_resampler->getFirstRowOffset() + 2;
        return prepareStrip(m_first, source, 0, uint32_t(rows));
    }

    const SCIScene source = m_resampler->getSourceScene(input, m_plannedScene);
    SCStatus status = input.readBegin(source);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // From here on the input's read has begun: a failure ends it before returning, since the
    // driver calls no decodeEnd after a failed begin.
    status = fetchInputStrip(m_first);
    if (status == SC_STATUS_SUCCESS) {
        if (input.getNumStrips() == 1) {
            m_mode = 4;
            return SC_STATUS_SUCCESS;
        }
        status = fetchInputStrip(m_second);
    }
    if (status != SC_STATUS_SUCCESS)
        (void)input.readEnd();
    return status;
}

SCStatus SCIMultiResFilter::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    ++m_outputStripCount;
    const int32_t cols = stripScene.getNumColsInt();
    const int32_t rows = stripScene.getNumRowsInt();
    SCIImageStage& input = *getPreviousStage();
    switch (m_mode) {
    case 2: {
        const SCIScene scene = input.getStripScene(m_inputStripIndex++);
        return input.readStrip(buffer, scene);
    }
    case 3:
        return decodeRows(buffer, cols, rows);
    case 4: {
        const SCIScene& source = m_first->scene;
        m_resampler->resample(buffer, SCIRect{0, 0, cols - 1, rows - 1}, *m_first->window,
                              SCIRect{0, 0, m_first->cols() - 1, m_first->rows() - 1},
                              float(m_plannedScene.getUpperLeftCol() - source.getUpperLeftCol()),
                              float(m_sourceRow - source.getUpperLeftRow()), float(m_xFactor), float(m_yFactor));
        m_sourceRow += rows * m_yFactor;
        return SC_STATUS_SUCCESS;
    }
    case 1:
        return decodeSlidingPair(buffer, cols, rows);
    default:
        return SCI_STATUS_FILTER_INVALID_SCENE;
    }
}

SCStatus SCIMultiResFilter::decodeRows(SCISceneBuffer& buffer, int32_t cols, int32_t rows)
{
    SCIImageStage& input = *getPreviousStage();
    for (int32_t i = 0; i < rows; ++i) {
        double row = m_sourceRow;
        const SCIScene source = rowSourceScene(row);
        m_first->scene = source;
        const SCStatus status = input.read(source, *m_first->planes);
        if (status != SC_STATUS_SUCCESS)
            return status;
        m_resampler->resample(buffer, SCIRect{0, i, cols - 1, i}, *m_first->planes,
                              SCIRect{0, 0, source.getNumColsInt() - 1, source.getNumRowsInt() - 1},
                              float(m_plannedScene.getUpperLeftCol() - source.getUpperLeftCol()),
                              float(row - source.getUpperLeftRow()), float(m_xFactor), float(m_yFactor));
        m_sourceRow += m_yFactor;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMultiResFilter::decodeSlidingPair(SCISceneBuffer& buffer, int32_t cols, int32_t rows)
{
    SCIImageStage& input = *getPreviousStage();
    const double stripHeight = input.getStripHeight();
    const uint32_t inputStrips = input.getNumStrips();
    const int32_t firstOffset = m_resampler->getFirstRowOffset();
    const int32_t lastOffset = m_resampler->getLastRowOffset();

    int32_t done = 0;
    while (done < rows) {
        const bool inputDone = m_inputStripIndex >= inputStrips;
        const SCIScene& second = m_second->scene;
        const double secondEnd = second.getEndRow();
        // A full strip that is not the input's last may be followed by rows the kernel reaches
        // into: only positions whose whole kernel lies in the pair are sampled now.
        const double limit =
            (second.getNumRows() == stripHeight && !inputDone) ? secondEnd - lastOffset : secondEnd;
        const double n = std::ceil((limit - m_sourceRow) / m_yFactor);
        int64_t last = done - 1;
        if (n > 0)
            last = n >= double(rows) ? int64_t(rows) - 1 : std::min<int64_t>(done + int64_t(n) - 1, rows - 1);
        // With the input's last strip in the pair, every remaining row is sampled now: rows
        // past the input's last row repeat it. They can begin before this filter's last strip,
        // since its size is rounded up at the scale and again at the magnification.
        if (inputDone)
            last = rows - 1;

        const int64_t k = last - done + 1;
        if (k > 0) {
            const SCIScene& first = m_first->scene;
            m_resampler->resampleStacked(buffer, SCIRect{0, done, cols - 1, int32_t(last)}, *m_first->window,
                                         *m_second->window,
                                         SCIRect{0, 0, m_first->cols() - 1, m_first->rows() - 1 + m_second->rows()},
                                         float(m_plannedScene.getUpperLeftCol() - first.getUpperLeftCol()),
                                         float(m_sourceRow - first.getUpperLeftRow()), float(m_xFactor),
                                         float(m_yFactor));
            done += int32_t(k);
            m_sourceRow += double(k) * m_yFactor;
        }

        // Move on once the first row the kernel needs at the next sample lies in second, so the
        // rows of first are no longer needed (for bicubic that is one row later than
        // second.y - 1 < sourceRow, which would drop a row the kernel still reads).
        if (!inputDone && std::floor(m_sourceRow) + firstOffset >= m_second->scene.getUpperLeftRow()) {
            std::swap(m_first, m_second);
            const SCStatus status = fetchInputStrip(m_second);
            if (status != SC_STATUS_SUCCESS)
                return status;
        } else if (k <= 0) {
            // No row could be sampled and the window cannot move (strips too short for the
            // kernel). Without this the pass would repeat forever.
            return SCI_STATUS_FILTER_INVALID_SCENE;
        }
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMultiResFilter::decodeEnd()
{
    deleteSourceStrips();
    if (m_mode == 3)
        return SC_STATUS_SUCCESS;
    return getPreviousStage()->readEnd();
}
