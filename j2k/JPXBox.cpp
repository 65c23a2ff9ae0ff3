/*
 * Moves box contents between codec box objects and byte, character or number vectors, and passes
 * failures on as status codes. Reading goes through readWholeBox for the byte-based boxes, while
 * number lists pull integers one at a time. Writing opens an output box on a stream or inside a
 * parent, emits the contents and closes it, stopping at the first failing status. Associations
 * recurse: each child writes itself into the association's still open box.
 */
#include "j2k/JPXBox.h"

#include <cstring>
#include <new>

#include "j2k/J2KBox.h"
#include "j2k/J2KStatus.h"

// Bytes gather in a local vector that is moved into data only after the end of the box, so a read
// error or a lack of memory leaves the caller's earlier contents untouched.
SCStatus readWholeBox(J2KInputBox& box, std::vector<uint8_t>& data) {
    try {
        std::vector<uint8_t> out;
        uint8_t chunk[1024];
        for (;;) {
            int64_t n = box.read(chunk, sizeof chunk);
            if (n < 0) {
                box.close();
                return SC_STATUS_JP2_METADATA_READ;
            }
            // Zero marks the end of the contents; an empty box therefore succeeds with an empty
            // vector.
            if (n == 0) break;
            out.insert(out.end(), chunk, chunk + n);
        }
        data = std::move(out);
        return SC_STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

JPXBox::~JPXBox() = default;

// A non-null target wins even when parent is also given; parent is used only without a target.
SCStatus JPXBox::openOutput(J2KOutputBox& out, SCIOStreamInf* target, J2KOutputBox* parent,
                            uint32_t boxType) {
    return target != nullptr ? out.open(target, boxType) : out.open(parent, boxType);
}

JPXBoxList::JPXBoxList() = default;

void JPXBoxList::append(std::unique_ptr<JPXBox> box) {
    try {
        m_boxes.push_back(std::move(box));
    } catch (const std::bad_alloc&) {
        // The parameter still owns the box if the vector cannot grow, so unwinding frees it.
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

namespace {
SCStatus writeSimple(SCIOStreamInf* target, J2KOutputBox* parent, uint32_t type,
                     const uint8_t* data, size_t size) {
    J2KOutputBox out;
    SCStatus status = target != nullptr ? out.open(target, type) : out.open(parent, type);
    if (status == SC_STATUS_SUCCESS) status = out.write(data, size);
    if (status != SC_STATUS_SUCCESS) return status;
    // The close status is the result, so a failure while finishing the box reaches the caller.
    return out.close();
}
}  // namespace

SCStatus JPXBoxXML::write(SCIOStreamInf* target, J2KOutputBox* parent) const {
    return writeSimple(target, parent, J2K_BOX_XML, m_bytes.data(), m_bytes.size());
}

SCStatus JPXBoxXML::read(J2KInputBox& box) { return readWholeBox(box, m_bytes); }

JPXBoxUUID::JPXBoxUUID(const uint8_t id[16], std::vector<uint8_t> payload)
    : m_hasID(true), m_data(std::move(payload)) {
    std::memcpy(m_id, id, 16);
}

SCStatus JPXBoxUUID::write(SCIOStreamInf* target, J2KOutputBox* parent) const {
    J2KOutputBox out;
    SCStatus status = openOutput(out, target, parent, J2K_BOX_UUID);
    // The id goes out separately only when the data lacks it: an id with a 20-byte payload writes
    // 36 bytes, and a box read with 36 bytes also writes 36, not 52.
    if (status == SC_STATUS_SUCCESS && !m_dataHoldsID && m_hasID) status = out.write(m_id, 16);
    if (status == SC_STATUS_SUCCESS) status = out.write(m_data.data(), m_data.size());
    if (status != SC_STATUS_SUCCESS) return status;
    return out.close();
}

SCStatus JPXBoxUUID::read(J2KInputBox& box) {
    SCStatus status = readWholeBox(box, m_data);
    if (status != SC_STATUS_SUCCESS) return status;
    // Set even for contents under 16 bytes, so a box read with 10 bytes has no id but writes those
    // 10 back.
    m_dataHoldsID = true;
    m_hasID = m_data.size() >= 16;
    if (m_hasID) std::memcpy(m_id, m_data.data(), 16);
    return SC_STATUS_SUCCESS;
}

JPXBoxLabel::JPXBoxLabel(const char* text) {
    size_t n = text != nullptr ? std::strlen(text) : 0;
    m_text.assign(text, text + n);
    m_text.push_back('\0');
}

SCStatus JPXBoxLabel::write(SCIOStreamInf* target, J2KOutputBox* parent) const {
    // The terminating zero stays in memory only: "abc" is held as 4 characters and written as 3
    // bytes. This needs m_text to hold at least the terminator, or the size would wrap.
    return writeSimple(target, parent, J2K_BOX_LABEL, reinterpret_cast<const uint8_t*>(m_text.data()),
                       m_text.size() - 1);
}

SCStatus JPXBoxLabel::read(J2KInputBox& box) {
    std::vector<uint8_t> bytes;
    SCStatus status = readWholeBox(box, bytes);
    if (status != SC_STATUS_SUCCESS) return status;
    try {
        m_text.assign(bytes.begin(), bytes.end());
        m_text.push_back('\0');
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus JPXBoxNList::write(SCIOStreamInf* target, J2KOutputBox* parent) const {
    J2KOutputBox out;
    SCStatus status = openOutput(out, target, parent, J2K_BOX_NLST);
    for (size_t i = 0; status == SC_STATUS_SUCCESS && i < m_numbers.size(); ++i)
        status = out.writeUInt32(m_numbers[i]);
    if (status != SC_STATUS_SUCCESS) return status;
    return out.close();
}

SCStatus JPXBoxNList::read(J2KInputBox& box) {
    try {
        m_numbers.clear();
        uint32_t value = 0;
        // Ten bytes give two numbers and leave two bytes unread. Numbers read before a failure
        // stay in the list.
        while (box.getRemaining() >= 4) {
            if (!box.readUInt32(value)) {
                box.close();
                return SC_STATUS_JP2_METADATA_READ;
            }
            m_numbers.push_back(value);
        }
        return SC_STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

JPXBoxAssoc::JPXBoxAssoc() = default;

SCStatus JPXBoxAssoc::write(SCIOStreamInf* target, J2KOutputBox* parent) const {
    J2KOutputBox out;
    SCStatus status = openOutput(out, target, parent, J2K_BOX_ASOC);
    // The first child must precede the others, as its position sets its role. The null target
    // makes each child a sub-box of out, which has to stay open until all are written.
    if (status == SC_STATUS_SUCCESS && m_first) status = m_first->write(nullptr, &out);
    for (uint32_t i = 0; status == SC_STATUS_SUCCESS && i < m_children.getCount(); ++i)
        status = m_children.get(i)->write(nullptr, &out);
    if (status != SC_STATUS_SUCCESS) return status;
    return out.close();
}

SCStatus JPXBoxAssoc::read(J2KInputBox&) { return SC_STATUS_JPX_ASSOC_READ; }
