#pragma once
// A test-side MQ arithmetic encoder (ISO/IEC 15444-1 Annex C: INITENC, CODEMPS, CODELPS,
// RENORME, BYTEOUT with bit stuffing after 0xFF, FLUSH), written apart from the library's
// decoder so that round trips through both check each other. It keeps its own copy of the
// probability-state table and its own contexts.

#include <cstddef>
#include <cstdint>
#include <vector>

class MG3MQEncoder {
public:
    // One row of the probability-state table (ISO/IEC 15444-1 Table C.2).
    struct QeRow {
        uint16_t qe;
        uint8_t nmps, nlps, sw;
    };
    // The 47 rows, shared with test-side decoders (the T.88 sequence checks them).
    static const QeRow* stateTable();

    // numContexts contexts; every context starts in state 0 with MPS 0 unless set.
    explicit MG3MQEncoder(int numContexts = 19);

    // The state (0-46) and MPS sense of a context, before the first decision coded in it.
    void setContext(int context, int state, int mps = 0);
    // The MG3 subblock contexts' initial states: 0 in state 4, 17 in state 3, 18 in state 46,
    // all others in state 0, MPS 0.
    void setSubblockInitialStates();

    // Restarts the coder registers (INITENC) for a new byte sequence; contexts keep their states.
    void restart();

    void encode(int bit, int context);

    // FLUSH: sets the final bits, writes the last bytes and drops a final 0xFF. Returns the bytes
    // of the sequence since the last restart.
    std::vector<uint8_t> finish();

private:
    void renormalise();
    void byteOut();

    std::vector<uint8_t> m_out;
    bool m_havePending = false; // m_out's last byte is B, the byte still open for a carry
    uint32_t m_a = 0;
    uint32_t m_c = 0;
    int m_ct = 0;
    std::vector<uint8_t> m_state;
    std::vector<uint8_t> m_mps;
};
