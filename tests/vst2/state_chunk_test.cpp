// The de-esser's state chunk through the real library: the same bytes on
// every architecture, bit-exact loading and re-saving, and the loader's
// tolerance seen end to end through effSetChunk.
#include "HostFixture.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvx::testing {
namespace {

// A file that can't be opened gives an empty vector, not an error. The tests notice because they
// assert the 205 bytes or the 12 parsed entries before they rely on the contents.
std::vector<uint8_t> readGolden(const char* name) {
    std::ifstream file(std::string(QUESSA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    // istreambuf_iterator hands over every raw byte; istream_iterator would skip bytes that happen
    // to be whitespace, such as 0x20.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

// One parameter entry of a chunk, as laid out in the bytes.
struct Entry {
    std::string id;
    // The normalized value follows directly, at plainOffset + 4; the tests that patch or cut a
    // chunk rely on this.
    size_t plainOffset; // byte offset of the plain value
    float plain;
    float normalized;
};

// Needs four bytes from offset on. They are combined lowest byte first whatever the machine's own
// order, so 00 00 40 40 becomes 0x40400000, which is 3.0f.
float readFloat(const std::vector<uint8_t>& bytes, size_t offset) {
    // Each byte is widened to uint32_t before its shift; a plain uint8_t would promote to int, and
    // a top byte of 0x80 or more would shift into the sign bit.
    const uint32_t bits = uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
                          uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The inverse of readFloat: 3.0f is stored as 00 00 40 40. It overwrites in place, so the chunk
// keeps its length and the other entries' offsets stay valid.
void writeFloat(std::vector<uint8_t>& bytes, size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

// Parses a version 2 chunk with at most 12 entries (the test data's shape).
std::vector<Entry> entriesOf(const std::vector<uint8_t>& chunk) {
    std::vector<Entry> entries;
    size_t position = 12;
    // Only the lowest byte of the 32-bit count is read, which is enough for 12 entries. Anything
    // shorter than the 12-byte header yields no entries.
    const uint32_t count = chunk.size() >= 12 ? chunk[8] : 0;
    for (uint32_t i = 0; i < count && position < chunk.size(); ++i) {
        const size_t length = chunk[position];
        Entry entry;
        entry.id.assign(chunk.begin() + static_cast<long>(position) + 1,
                        chunk.begin() + static_cast<long>(position + 1 + length));
        entry.plainOffset = position + 1 + length;
        entry.plain = readFloat(chunk, entry.plainOffset);
        entry.normalized = readFloat(chunk, entry.plainOffset + 4);
        entries.push_back(entry);
        // An entry takes one length byte, the id and two 4-byte floats. "output" starts at 12, has
        // its plain value at 19 and its normalized value at 23, and the next entry starts at 12 +
        // 9 + 6 = 27.
        position += 9 + length;
    }
    return entries;
}

class QuessaChunkTest : public HostFixture {
protected:
    QuessaChunkTest() : HostFixture(QUESSA_LIBRARY_PATH) {}

    std::vector<uint8_t> getChunk(vst2::AEffect* effect) {
        void* data = nullptr;
        const intptr_t size = host.dispatch(effect, vst2::effGetChunk, 0, 0, &data);
        // A failed call returns an empty vector, so a comparison with the golden bytes fails
        // instead of reading through a null pointer.
        if (size <= 0 || data == nullptr) {
            return {};
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Copied so that the result no longer depends on the plug-in's buffer when later calls are
        // made.
        return std::vector<uint8_t>(bytes, bytes + size);
    }
};

TEST_F(QuessaChunkTest, DefaultChunkMatchesTheGoldenFileByteForByte) {
    const std::vector<uint8_t> golden = readGolden("quessa_default_chunk.bin");
    ASSERT_EQ(golden.size(), 205u);
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    const std::vector<uint8_t> chunk = getChunk(effect);
    EXPECT_EQ(chunk, golden);

    // The layout itself: header, first entry, empty extra section.
    ASSERT_EQ(chunk.size(), 205u);
    // After the magic come version 2 and count 12, both as 32-bit values with the lowest byte
    // first, then the first id's length, 6, and its letters.
    const uint8_t header[] = {'Q', 'V', 'X', 'P', 2,   0,   0,   0,   12, 0,
                              0,   0,   6,   'o', 'u', 't', 'p', 'u', 't'};
    EXPECT_EQ(std::memcmp(chunk.data(), header, sizeof(header)), 0);
    EXPECT_EQ(std::vector<uint8_t>(chunk.end() - 4, chunk.end()), std::vector<uint8_t>(4, 0));
    const std::vector<Entry> entries = entriesOf(chunk);
    ASSERT_EQ(entries.size(), 12u);
    for (int32_t i = 0; i < 12; ++i) {
        // Exact equality also pins the order: entry i belongs to parameter index i.
        EXPECT_EQ(entries[static_cast<size_t>(i)].normalized, effect->getParameter(effect, i));
    }
}

TEST_F(QuessaChunkTest, CustomChunkLoadsBitExactlyAndIsSavedAgainUnchanged) {
    const std::vector<uint8_t> golden = readGolden("quessa_custom_chunk.bin");
    ASSERT_EQ(golden.size(), 205u);
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // effSetChunk takes a writable pointer, so the plug-in gets a copy and golden stays the
    // untouched reference.
    std::vector<uint8_t> copy = golden;
    ASSERT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, static_cast<intptr_t>(copy.size()),
                            copy.data()),
              1);
    const std::vector<Entry> entries = entriesOf(golden);
    ASSERT_EQ(entries.size(), 12u);
    for (int32_t i = 0; i < 12; ++i) {
        const Entry& entry = entries[static_cast<size_t>(i)];
        const float value = effect->getParameter(effect, i);
        uint32_t want, got;
        // Compared as bits because float equality would accept -0.0 for 0.0.
        std::memcpy(&want, &entry.normalized, 4);
        std::memcpy(&got, &value, 4);
        EXPECT_EQ(got, want) << entry.id;
    }
    EXPECT_EQ(getChunk(effect), golden);
    // Loading leaves the program selection alone.
    EXPECT_EQ(host.dispatch(effect, vst2::effGetProgram), 0);
}

TEST_F(QuessaChunkTest, DisagreeingOrOutOfRangeNormalizedValuesYieldToThePlainValue) {
    std::vector<uint8_t> chunk = readGolden("quessa_default_chunk.bin");
    ASSERT_EQ(chunk.size(), 205u);
    const std::vector<Entry> entries = entriesOf(chunk);
    ASSERT_EQ(entries[3].id, "range");  // 0..12 dB, linear
    ASSERT_EQ(entries[0].id, "output"); // -12..12 dB, linear
    writeFloat(chunk, entries[3].plainOffset, 3.0f);
    writeFloat(chunk, entries[3].plainOffset + 4, 0.5f); // disagrees with 3 dB
    writeFloat(chunk, entries[0].plainOffset, 6.0f);
    writeFloat(chunk, entries[0].plainOffset + 4, 1.5f); // outside 0..1

    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, static_cast<intptr_t>(chunk.size()),
                            chunk.data()),
              1);
    // 3 dB of 0..12 is 3 / 12 = 0.25, not the stored 0.5.
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 3), 0.25f);
    // 6 dB in -12..12 is (6 + 12) / 24 = 0.75; clamping the stored 1.5 would have given 1.0.
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.75f);
}

TEST_F(QuessaChunkTest, TruncatedChunkFailsAfterApplyingTheEntriesBeforeTheCut) {
    std::vector<uint8_t> chunk = readGolden("quessa_custom_chunk.bin");
    const std::vector<Entry> entries = entriesOf(chunk);
    ASSERT_EQ(entries.size(), 12u);
    // Cut inside the third entry's normalized value.
    const size_t cut = entries[2].plainOffset + 6;

    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    const float thirdBefore = effect->getParameter(effect, 2);
    // Only the size passed is shortened; the buffer still holds the full chunk.
    EXPECT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, static_cast<intptr_t>(cut), chunk.data()),
              0);
    EXPECT_EQ(effect->getParameter(effect, 0), entries[0].normalized);
    EXPECT_EQ(effect->getParameter(effect, 1), entries[1].normalized);
    EXPECT_EQ(effect->getParameter(effect, 2), thirdBefore);
}

} // namespace
} // namespace qvx::testing
