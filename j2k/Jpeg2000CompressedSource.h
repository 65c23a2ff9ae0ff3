#pragma once
// The image file's byte stream as the JPEG 2000 reader uses it, and the control that keeps the
// file closed between accesses.
//
// Jpeg2000CompressedSource presents an SCIOStreamInf (not owned) to the codec layer: reads,
// absolute seeks and the position. Jpeg2000CompressedSourceControl closes the stream after
// each access and reopens it, at the position it had, before the next one, so an open image
// holds no file handle between reads. Set-up, codestream creation and every band decode are
// bracketed by reopen() and close().

#include <cstdint>

#include "core/SCUtilException.h"

class SCIOStreamInf;

class Jpeg2000CompressedSource {
public:
    explicit Jpeg2000CompressedSource(SCIOStreamInf* stream) : m_stream(stream) {}

    // Sequential and seekable.
    static constexpr int kCapabilities = 3;
    int getCapabilities() const { return kCapabilities; }
    // Does nothing: the control closes the stream.
    bool close() { return true; }
    // The stream's read count.
    int64_t read(uint8_t* buffer, uint32_t count);
    // Seeks from the start; true when the stream's seek succeeded.
    bool seek(int64_t position);
    // The stream's position (negative on failure).
    int64_t getPos();

    SCIOStreamInf* getStream() const { return m_stream; }

private:
    SCIOStreamInf* m_stream;
};

class Jpeg2000CompressedSourceControlBase {
public:
    virtual ~Jpeg2000CompressedSourceControlBase();
    // Length of the stream in bytes, measured once; negative when it cannot be measured.
    virtual int64_t getSize() = 0;
    [[nodiscard]] virtual SCStatus reopen() = 0;
    [[nodiscard]] virtual SCStatus close() = 0;
    virtual bool getKeepOpen() const = 0;
};

class Jpeg2000CompressedSourceControl : public Jpeg2000CompressedSourceControlBase {
public:
    // stream is not owned. With keepOpen the stream is never closed by close().
    Jpeg2000CompressedSourceControl(SCIOStreamInf* stream, bool keepOpen)
        : m_stream(stream), m_keepOpen(keepOpen) {}

    // Measured on first use: reopen, measure, close; later calls give the kept value.
    int64_t getSize() override;
    // 0 when the stream is open. Otherwise opens it and seeks to the position remembered at
    // the last close. 50951 when the open fails, leaves the stream closed or the seek fails (the
    // stream is then closed again): a failed reopen is never followed by reads.
    [[nodiscard]] SCStatus reopen() override;
    // 0 with keep-open or when the stream is not open; otherwise remembers the position and
    // closes the stream (the close's status).
    [[nodiscard]] SCStatus close() override;
    bool getKeepOpen() const override { return m_keepOpen; }

    // True when this control closed the stream and has not reopened it.
    bool isClosedByControl() const { return m_closed; }

private:
    SCIOStreamInf* m_stream;
    bool m_keepOpen;
    bool m_closed = false;
    uint64_t m_position = 0;
    int64_t m_size = -1;
};
