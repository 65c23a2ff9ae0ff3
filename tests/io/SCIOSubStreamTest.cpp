#include "io/SCIOSubStream.h"

#include "io/SCIODynamicMemStream.h"
#include "support/ByteWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A parent of 300 bytes whose byte i is i % 251.
std::unique_ptr<SCIODynamicMemStream> makeParent() {
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i % 251);
    return makeMemStream(bytes);
}

} // namespace

TEST(SCIOSubStream, WindowOverBytes100To200) {
    auto parent = makeParent();
    SCIOSubStream sub;
    ASSERT_EQ(sub.initialize(parent.get(), 100, 200, false), 0u);
    ASSERT_EQ(sub.open(), 0u);
    EXPECT_EQ(parent->tell(), 100);
    EXPECT_EQ(sub.tell(), 0);

    std::vector<uint8_t> out(150);
    EXPECT_EQ(sub.read(out.data(), 150), 100u);
    EXPECT_TRUE(sub.isEOF());
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[99], 199);
    EXPECT_EQ(sub.read(out.data(), 1), 0u) << "at the window's end";

    EXPECT_EQ(sub.seek(100, SCIOSeekDir::Begin), 0u);
    EXPECT_FALSE(sub.isEOF());
    EXPECT_EQ(sub.seek(101, SCIOSeekDir::Begin), 145011u);
    EXPECT_EQ(sub.seek(-1, SCIOSeekDir::Begin), 145011u);
    EXPECT_EQ(sub.seek(0, SCIOSeekDir::End), 0u);
    EXPECT_EQ(parent->tell(), 200);
    EXPECT_EQ(sub.seek(-10, SCIOSeekDir::Current), 0u);
    EXPECT_EQ(sub.tell(), 90);
    EXPECT_EQ(sub.seek(11, SCIOSeekDir::Current), 145011u);
    EXPECT_EQ(sub.seek(0, static_cast<SCIOSeekDir>(7)), 1u);
    EXPECT_EQ(sub.seek(INT64_MAX, SCIOSeekDir::End), 145011u) << "no overflow";

    // A read that fits the window exactly is not short.
    ASSERT_EQ(sub.seek(90, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(sub.read(out.data(), 10), 10u);
    EXPECT_FALSE(sub.isEOF());
    EXPECT_EQ(out[0], 190);

    EXPECT_EQ(sub.getLastError(), 1u);
    EXPECT_STREQ(sub.getID(), "sc_substream:");
    ASSERT_EQ(sub.close(), 0u);
    EXPECT_FALSE(parent->isOpen());
    EXPECT_FALSE(sub.isOpen());
    // Open opens the parent again.
    ASSERT_EQ(sub.open(), 0u);
    EXPECT_TRUE(parent->isOpen());
    EXPECT_EQ(sub.tell(), 0);
}

// Two windows share the parent's position: using one moves the other.
TEST(SCIOSubStream, WindowsOverOneParentMoveEachOther) {
    auto parent = makeParent();
    SCIOSubStream a;
    SCIOSubStream b;
    ASSERT_EQ(a.initialize(parent.get(), 0, 150, false), 0u);
    ASSERT_EQ(b.initialize(parent.get(), 100, 300, false), 0u);
    ASSERT_EQ(a.open(), 0u);
    ASSERT_EQ(b.open(), 0u);
    EXPECT_EQ(a.tell(), 100) << "b's open moved a";
    ASSERT_EQ(a.seek(120, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(b.tell(), 20);
    uint8_t byte = 0;
    ASSERT_EQ(b.read(&byte, 1), 1u);
    EXPECT_EQ(byte, 120);
    EXPECT_EQ(a.tell(), 121);
    // a's position now lies before b's window: b reads nothing rather than bytes outside it.
    ASSERT_EQ(a.seek(10, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(b.tell(), -90);
    EXPECT_EQ(b.read(&byte, 1), 0u);
    EXPECT_EQ(b.write(&byte, 1), 0u);
    EXPECT_EQ(parent->tell(), 10);
}

TEST(SCIOSubStream, WritesStayInsideTheWindow) {
    auto parent = makeParent();
    SCIOSubStream sub;
    ASSERT_EQ(sub.initialize(parent.get(), 100, 110, false), 0u);
    ASSERT_EQ(sub.open(), 0u);
    std::vector<uint8_t> ones(20, 0xEE);
    ASSERT_EQ(sub.seek(4, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(sub.write(ones.data(), 20), 6u) << "cut at the window's end";
    EXPECT_EQ(parent->getData()[109], 0xEE);
    EXPECT_EQ(parent->getData()[110], 110) << "the byte after the window is untouched";
    EXPECT_EQ(sub.write(ones.data(), 1), 0u) << "at the window's end";
    // The parent moved past the window by someone else: nothing is written.
    ASSERT_EQ(parent->seek(150, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(sub.write(ones.data(), 1), 0u);
    EXPECT_EQ(parent->getData()[150], 150);
}

TEST(SCIOSubStream, InitializeAndOwnership) {
    auto* owned = makeParent().release();
    {
        SCIOSubStream sub;
        EXPECT_EQ(sub.initialize(owned, 50, 10, true), 1u) << "end before start";
        ASSERT_EQ(sub.initialize(owned, 10, 50, true), 0u);
        // Re-windowing the same owned parent keeps it alive and owned.
        ASSERT_EQ(sub.initialize(owned, 20, 60, false), 0u);
        ASSERT_EQ(sub.open(), 0u);
        EXPECT_EQ(owned->tell(), 20);

        SCIOStreamInf* copy = sub.duplicate();
        ASSERT_NE(copy, nullptr);
        auto* dup = dynamic_cast<SCIOSubStream*>(copy);
        ASSERT_NE(dup, nullptr);
        EXPECT_EQ(dup->getParent(), owned);
        EXPECT_EQ(dup->getStart(), 20);
        EXPECT_EQ(dup->getEnd(), 60);
        // Destroying the copy closes the shared parent but does not delete it.
        delete copy;
        EXPECT_FALSE(owned->isOpen());
    } // the sub stream deletes the owned parent here (a leak or a double delete shows under ASan)

    auto kept = makeParent();
    {
        SCIOSubStream sub;
        ASSERT_EQ(sub.initialize(kept.get(), 0, 10, false), 0u);
    }
    EXPECT_FALSE(kept->isOpen()) << "the destructor closes a parent it does not own";
    SCIOSubStream empty;
    EXPECT_EQ(empty.tell(), -1);
    EXPECT_NE(empty.open(), 0u);
}
