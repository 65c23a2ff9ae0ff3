#pragma once
// A byte stream that shows a window of another stream.

#include "io/SCIOStreamInf.h"

// SCIOSubStream presents the parent's bytes [start, end) as a stream of its own whose offset 0 is
// the parent's byte `start`. It keeps no position of its own: its position is the parent's
// position minus start, so any use of the parent, or of another window over the same parent, in
// between moves it. Reads and writes never reach outside the window; when the parent's position
// lies outside the window they move nothing.
//
// open() and close() act on the parent. The destructor closes the parent (also when it is not
// owned) and deletes it when owned. getLastError is always 1.
class SCIOSubStream : public SCIOStreamInf {
public:
    SCIOSubStream();
    ~SCIOSubStream() override;
    SCIOSubStream(const SCIOSubStream&) = delete;
    SCIOSubStream& operator=(const SCIOSubStream&) = delete;

    bool isEOF() const override;
    bool isOpen() const override;
    // Opens the parent when needed, then positions it at the window start.
    [[nodiscard]] SCStatus open() override;
    [[nodiscard]] SCStatus close() override;
    uint32_t read(uint8_t* buffer, uint32_t count) override;
    uint32_t write(const uint8_t* buffer, uint32_t count) override;
    // Offsets are relative to the window; 145011 for a target outside [0, end - start], 1 for an
    // unknown direction.
    [[nodiscard]] SCStatus seek(int64_t offset, SCIOSeekDir direction) override;
    int64_t tell() override;
    // A new sub stream over the same parent and window that does not own the parent.
    SCIOStreamInf* duplicate() override;
    SCStatus getLastError() const override;
    // "sc_substream:"
    const char* getID() const override;

    // Shows the parent's bytes [start, end). A previous parent is closed, and deleted when owned
    // (unless it is the new parent too, which then stays owned). 1 when end < start: the parent
    // is stored all the same, but this call gives it no ownership. Open without a parent gives
    // 145003, the other operations their failure values.
    [[nodiscard]] virtual SCStatus initialize(SCIOStreamInf* parent, int64_t start, int64_t end,
                                              bool ownsParent);

    SCIOStreamInf* getParent() const { return m_parent; }
    int64_t getStart() const { return m_start; }
    int64_t getEnd() const { return m_end; }

private:
    void dropParent();

    SCIOStreamInf* m_parent;
    bool m_ownsParent;
    int64_t m_start;
    int64_t m_end;
    bool m_eof;
};
