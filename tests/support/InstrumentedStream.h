#pragma once
// A stream over another stream (not owned) that counts what goes through it and fails on
// demand: for tests of readers that must read little, close their files between accesses and
// cope with streams that stop working.

#include <cstdint>

#include "io/SCIOStreamInf.h"

class InstrumentedStream : public SCIOStreamInf {
public:
    explicit InstrumentedStream(SCIOStreamInf* inner) : m_inner(inner) {}

    bool isEOF() const override { return m_inner->isEOF(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    [[nodiscard]] SCStatus open() override;
    [[nodiscard]] SCStatus close() override;
    uint32_t read(uint8_t* buffer, uint32_t count) override;
    uint32_t write(const uint8_t* buffer, uint32_t count) override;
    [[nodiscard]] SCStatus seek(int64_t offset, SCIOSeekDir direction) override;
    int64_t tell() override;
    SCIOStreamInf* duplicate() override { return nullptr; }
    SCStatus getLastError() const override { return m_failReads ? 5 : m_inner->getLastError(); }
    const char* getID() const override { return "instrumented"; }

    // Counters since construction.
    uint64_t bytesRead = 0;
    uint32_t reads = 0;
    uint32_t opens = 0;
    uint32_t closes = 0;
    // A read while the inner stream is closed (a reader must never do that).
    uint32_t readsWhileClosed = 0;
    uint32_t seeks = 0;

    // Failure switches: open() fails with 1; read() returns 0 (not at the end, last error 5).
    bool m_failOpens = false;
    bool m_failReads = false;
    // seek() fails with 1; tell() returns -1.
    bool m_failSeeks = false;
    bool m_failTells = false;

private:
    SCIOStreamInf* m_inner;
};
