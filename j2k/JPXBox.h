#pragma once
// The metadata boxes a JP2/JPX file carries beside its codestreams, as kept by the reader:
// "xml " (XML text), "uuid" (a 16-byte id and its payload), "lbl " (a label text), "nlst"
// (a list of 32-bit entity numbers) and "asoc" (an association of boxes, ISO/IEC 15444-2 M.11).
//
// Each box object reads its contents from an open J2KInputBox and writes itself as an output
// box, either as a top-level box into a stream or as a sub-box of a parent box. "asoc" boxes
// are read by Jpeg2000ReaderSource::readBox, which reads their children recursively.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCUtilException.h"

class SCIOStreamInf;
class J2KInputBox;
class J2KOutputBox;

enum JPXBoxType : uint32_t {
    JPX_BOX_XML = 1,
    JPX_BOX_UUID = 2,
    JPX_BOX_LABEL = 3,
    JPX_BOX_NLIST = 4,
    JPX_BOX_ASSOC = 5,
};

// Status of JPXBoxAssoc::read, which is not the way an association is read.
constexpr SCStatus SC_STATUS_JPX_ASSOC_READ = 6;

// Reads the rest of an open box into data: 0; 50910 when the stream fails (the box is then
// closed); 8 when memory is short. Reads in pieces of 1024 bytes, so the memory used follows
// the bytes that are really there, not the length the box declares.
[[nodiscard]] SCStatus readWholeBox(J2KInputBox& box, std::vector<uint8_t>& data);

class JPXBox {
public:
    virtual ~JPXBox();
    virtual JPXBoxType getType() const = 0;
    // Writes the box: as a top-level box of target when target is not null, else as a sub-box
    // of parent. Statuses of J2KOutputBox.
    [[nodiscard]] virtual SCStatus write(SCIOStreamInf* target, J2KOutputBox* parent) const = 0;
    // Reads the box's contents from the open box.
    [[nodiscard]] virtual SCStatus read(J2KInputBox& box) = 0;

protected:
    // Opens the output box of the given four-character type on target or parent.
    static SCStatus openOutput(J2KOutputBox& out, SCIOStreamInf* target, J2KOutputBox* parent,
                               uint32_t boxType);
};

// An ordered list of boxes, owning them.
class JPXBoxList {
public:
    JPXBoxList();
    uint32_t getCount() const { return static_cast<uint32_t>(m_boxes.size()); }
    JPXBox* get(uint32_t i) const { return m_boxes[i].get(); }
    // Takes the box over. Throws SCUtilException(8) when memory is short (the box is freed).
    void append(std::unique_ptr<JPXBox> box);

private:
    std::vector<std::unique_ptr<JPXBox>> m_boxes;
};

class JPXBoxXML : public JPXBox {
public:
    JPXBoxXML() = default;
    explicit JPXBoxXML(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    JPXBoxType getType() const override { return JPX_BOX_XML; }
    [[nodiscard]] SCStatus write(SCIOStreamInf* target, J2KOutputBox* parent) const override;
    [[nodiscard]] SCStatus read(J2KInputBox& box) override;
    const std::vector<uint8_t>& getBytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A read uuid box keeps the whole contents as its data, the 16 id bytes included (readers of
// the metadata payloads rely on that), and also the id itself. A box made from an id and a
// payload writes the id and then the payload; a box that was read writes its data as it was,
// so both write the box they describe.
class JPXBoxUUID : public JPXBox {
public:
    JPXBoxUUID() = default;
    JPXBoxUUID(const uint8_t id[16], std::vector<uint8_t> payload);
    JPXBoxType getType() const override { return JPX_BOX_UUID; }
    [[nodiscard]] SCStatus write(SCIOStreamInf* target, J2KOutputBox* parent) const override;
    [[nodiscard]] SCStatus read(J2KInputBox& box) override;
    // The id, or null when the contents are shorter than 16 bytes.
    const uint8_t* getID() const { return m_hasID ? m_id : nullptr; }
    const std::vector<uint8_t>& getData() const { return m_data; }
    bool dataHoldsID() const { return m_dataHoldsID; }

private:
    uint8_t m_id[16] = {};
    bool m_hasID = false;
    bool m_dataHoldsID = false;
    std::vector<uint8_t> m_data;
};

class JPXBoxLabel : public JPXBox {
public:
    JPXBoxLabel() = default;
    explicit JPXBoxLabel(const char* text);
    JPXBoxType getType() const override { return JPX_BOX_LABEL; }
    [[nodiscard]] SCStatus write(SCIOStreamInf* target, J2KOutputBox* parent) const override;
    [[nodiscard]] SCStatus read(J2KInputBox& box) override;
    // The label's bytes followed by a terminating zero (a label holding a zero byte reads
    // shorter as a C string; getLength() has all of it).
    const char* getText() const { return m_text.data(); }
    size_t getLength() const { return m_text.size() - 1; }

private:
    std::vector<char> m_text = std::vector<char>(1, '\0');
};

class JPXBoxNList : public JPXBox {
public:
    JPXBoxNList() = default;
    explicit JPXBoxNList(std::vector<uint32_t> numbers) : m_numbers(std::move(numbers)) {}
    JPXBoxType getType() const override { return JPX_BOX_NLIST; }
    [[nodiscard]] SCStatus write(SCIOStreamInf* target, J2KOutputBox* parent) const override;
    // Reads big-endian u32 numbers while a whole one remains; trailing bytes are ignored.
    [[nodiscard]] SCStatus read(J2KInputBox& box) override;
    const std::vector<uint32_t>& getNumbers() const { return m_numbers; }

private:
    std::vector<uint32_t> m_numbers;
};

class JPXBoxAssoc : public JPXBox {
public:
    JPXBoxAssoc();
    JPXBoxType getType() const override { return JPX_BOX_ASSOC; }
    [[nodiscard]] SCStatus write(SCIOStreamInf* target, J2KOutputBox* parent) const override;
    // Answers SC_STATUS_JPX_ASSOC_READ: associations are read by Jpeg2000ReaderSource::readBox.
    [[nodiscard]] SCStatus read(J2KInputBox& box) override;

    // The first child (null when the association had none the reader keeps) and the others.
    JPXBox* getFirstChild() const { return m_first.get(); }
    const JPXBoxList& getChildren() const { return m_children; }
    void setFirstChild(std::unique_ptr<JPXBox> box) { m_first = std::move(box); }
    void appendChild(std::unique_ptr<JPXBox> box) { m_children.append(std::move(box)); }

private:
    std::unique_ptr<JPXBox> m_first;
    JPXBoxList m_children;
};
