// The state chunk: exact bytes, round trips, tolerant loading and every way a
// chunk can be cut short or lie about its lengths.
#include "RecordingPlugin.h"
#include "framework/Plugin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using qvx_test::makeBoolean;
using qvx_test::makeContinuous;
using qvx_test::RecordingPlugin;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 differ, and a NaN equals
// itself when its bits match. Copying with memcpy avoids the undefined behaviour of reading a
// float through an integer pointer.
uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Builds chunks by hand, byte by byte, little-endian.
struct ChunkBuilder {
    Bytes bytes;

    // Returns the builder itself, as the other steps do, so a chunk reads as one chained
    // expression in byte order.
    ChunkBuilder& raw(std::initializer_list<uint8_t> list) {
        bytes.insert(bytes.end(), list);
        return *this;
    }
    // Shifting takes the bytes by value, not from memory, so the result is little-endian on any
    // machine: 3 becomes 3, 0, 0, 0.
    ChunkBuilder& u32(uint32_t v) {
        return raw({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    }
    ChunkBuilder& f32(float v) { return u32(bitsOf(v)); }
    // Always 12 bytes: four of magic, four of version and four of entry count. The count is
    // whatever the caller claims and is not checked against the entries added, which lets tests
    // write false counts.
    ChunkBuilder& header(uint32_t version, uint32_t count) {
        return raw({'Q', 'V', 'X', 'P'}).u32(version).u32(count);
    }
    // The length takes a single byte, so text must not exceed 255 bytes; at 256 the length byte
    // would wrap to 0 while all the text still followed.
    ChunkBuilder& id(const std::string& text) {
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // The plain value comes before the normalized one. An entry takes 1 + length + 8 bytes, so
    // "gain" needs 13.
    ChunkBuilder& entry(const std::string& text, float plain, float normalized) {
        return id(text).f32(plain).f32(normalized);
    }
    // Version 1 entries have no normalized value and are four bytes shorter, so reading them with
    // the version 2 layout would misplace everything that follows.
    ChunkBuilder& entryV1(const std::string& text, float plain) { return id(text).f32(plain); }
};

// Three choices put the cells at 0, 0.5 and 1 for A, B and C.
constexpr const char* kABC[] = {"A", "B", "C"};
constexpr const char* kABCD[] = {"A", "B", "C", "D"};

// gain -12..12 dB (default 0), mode A/B/C (default C), on (default on); six programs that
// set nothing, so a test can select one.
struct ThreeParameters : qvx_test::TestDescription {
    ThreeParameters() {
        add(makeContinuous("gain", -12.0f, 12.0f, 0.0f));
        add(qvx::makeChoiceParameter("mode", "Mode", kABC, 2));
        add(makeBoolean("on", true));
        for (int k = 0; k < 6; ++k) {
            addProgram("Empty", {});
        }
    }
};

// The description is static, so it is built on the first call and outlives each plug-in returned.
// All tests share it, so none may modify it.
std::unique_ptr<RecordingPlugin> makePlugin() {
    static ThreeParameters description;
    return std::make_unique<RecordingPlugin>(description.get());
}

// The chunk a plug-in saves, as bytes.
Bytes save(qvx::Plugin& plugin) {
    // The chunk points into storage owned by the plug-in, so the bytes are copied out before a
    // later save can replace them.
    const qvx::StateChunk chunk = plugin.saveState();
    return Bytes(chunk.data, chunk.data + chunk.size);
}

// Returns bit patterns so that round trips are checked exactly, including the sign of zero.
std::vector<uint32_t> cellBits(const qvx::Plugin& plugin) {
    std::vector<uint32_t> bits;
    for (int32_t i = 0; i < plugin.numParameters(); ++i) {
        bits.push_back(bitsOf(plugin.getParameterNormalized(i)));
    }
    return bits;
}

// Keeps the order and repetitions of the reports, which lets tests see in which order entries were
// applied and whether a duplicate was applied twice.
std::vector<int32_t> changedIndices(const RecordingPlugin& plugin) {
    std::vector<int32_t> indices;
    for (const auto& change : plugin.changes) {
        indices.push_back(change.index);
    }
    return indices;
}

// The chunk of makePlugin() with gain at normalized 0.1: written out by hand so
// that every architecture is checked against the same bytes.
const Bytes kGoldenChunk = {
    'Q', 'V', 'X', 'P',  2,    0,    0,    0,    3,    0,    0,    0,          // header
    4,   'g', 'a', 'i',  'n',  0x9a, 0x99, 0x19, 0xc1, 0xcd, 0xcc, 0xcc, 0x3d, // -9.6, 0.1
    4,   'm', 'o', 'd',  'e',  0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0x3f, // 2, 1
    2,   'o', 'n', 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f,             // 1, 1
    0,   0,   0,   0,                                                          // no extra bytes
};
// Offsets just past each entry: 12 header bytes plus 13 for "gain" make 25, another 13 for "mode"
// make 38, and 11 for "on" make 49. The remaining four bytes, up to 53, are the extra length.
const size_t kGoldenEntryEnds[] = {25, 38, 49};

TEST(StateChunkSave, WritesTheExactLittleEndianBytes) {
    auto plugin = makePlugin();
    // Only gain leaves its default, giving -12 + 0.1 * 24 = -9.6 plain. The others are saved at
    // their defaults, plain 2 and 1, both normalized 1.
    plugin->setParameterNormalized(0, 0.1f);
    const qvx::StateChunk chunk = plugin->saveState();
    EXPECT_EQ(Bytes(chunk.data, chunk.data + chunk.size), kGoldenChunk);
    EXPECT_EQ(plugin->saveState().data, chunk.data); // the object's own storage, kept
}

TEST(StateChunkSave, EachSaveStartsAfresh) {
    auto plugin = makePlugin();
    // This first save leaves a filled buffer behind. The next one must replace its content;
    // appending would double the chunk, and stale bytes would keep gain at its default.
    plugin->saveState();
    plugin->setParameterNormalized(0, 0.1f);
    EXPECT_EQ(save(*plugin), kGoldenChunk);
}

TEST(StateChunkSave, PluginWithoutStateHooksWritesAnEmptyExtraSection) {
    qvx_test::TestDescription description;
    description.add(makeBoolean("on", false));
    qvx_test::BarePlugin plugin(description.get());
    // The length field is written even when there are no extra bytes, so a saved chunk always ends
    // its entries with at least four more bytes.
    const Bytes expected = ChunkBuilder().header(2, 1).entry("on", 0.0f, 0.0f).u32(0).bytes;
    EXPECT_EQ(save(plugin), expected);
}

TEST(StateChunkSave, ExtraBytesFollowTheirLength) {
    auto plugin = makePlugin();
    plugin->extraToWrite = {0xde, 0xad, 0xbe};
    const Bytes chunk = save(*plugin);
    ASSERT_EQ(chunk.size(), kGoldenChunk.size() + 3);
    // The last seven bytes are the four-byte length and the three extra bytes. The total grows by
    // only three because the golden chunk already holds a length field of zero.
    EXPECT_EQ(Bytes(chunk.end() - 7, chunk.end()), (Bytes{3, 0, 0, 0, 0xde, 0xad, 0xbe}));
}

TEST(StateChunkSave, IdentifierIsCutTo255BytesAndThenNeverMatches) {
    qvx_test::TestDescription description;
    description.add(makeContinuous(std::string(300, 'x').c_str(), 0.0f, 1.0f, 0.25f));
    qvx_test::BarePlugin writer(description.get());
    const Bytes chunk = save(writer);
    // Header, length byte, cut identifier, two floats and the extra length: 280 bytes in all.
    ASSERT_EQ(chunk.size(), 12u + 1 + 255 + 8 + 4);
    EXPECT_EQ(chunk[12], 255);
    EXPECT_EQ(chunk[13 + 254], 'x');

    // The cell is moved after saving, so a match would bring back 0.25. The stored 255 bytes do
    // not equal the 300-byte identifier, and the entry is skipped as unknown while the load still
    // succeeds.
    writer.setParameterNormalized(0, 0.75f);
    EXPECT_TRUE(writer.loadState(chunk.data(), chunk.size()));
    EXPECT_EQ(writer.getParameterNormalized(0), 0.75f);
}

TEST(StateChunkLoad, GoldenChunkRestoresEveryCell) {
    auto plugin = makePlugin();
    plugin->setProgram(5); // a load never changes the program
    ASSERT_TRUE(plugin->resetsAtNextBlock());
    // Both defaults are 1, the same as in the golden chunk. Moving these cells to 0 first proves
    // that the load itself writes them.
    plugin->setParameterNormalized(1, 0.0f);
    plugin->setParameterNormalized(2, 0.0f);
    plugin->clearRecords();

    ASSERT_TRUE(plugin->loadState(kGoldenChunk.data(), kGoldenChunk.size()));
    EXPECT_EQ(cellBits(*plugin), (std::vector<uint32_t>{bitsOf(0.1f), bitsOf(1.0f), bitsOf(1.0f)}));
    EXPECT_EQ(changedIndices(*plugin), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(plugin->changes[0].plain, -9.6f);
    EXPECT_EQ(plugin->changes[1].plain, 2.0f);
    // A successful load is recorded once with the size of its extra bytes, here 0, while no extra
    // data is delivered. Code that must run after each load therefore cannot depend on extra bytes
    // being present.
    EXPECT_EQ(plugin->restored, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(plugin->extraRead.empty());
    EXPECT_TRUE(plugin->resetsAtNextBlock());
    EXPECT_EQ(plugin->currentProgram(), 5);
}

TEST(StateChunkLoad, RoundTripRestoresEveryCellBitForBit) {
    // The parameters mix different mappings, among them a range that runs downwards and an integer
    // with a negative lower bound. Each must turn its own saved pair of values back into the same
    // cell, because the loader uses the normalized value only when it fits the plain one.
    qvx_test::TestDescription wide;
    wide.add(makeContinuous("freq", 3000.0f, 14000.0f, 5000.0f, 1.0f, true));
    wide.add(makeContinuous("gain", -12.0f, 12.0f, 0.0f));
    wide.add(makeContinuous("skewed", 0.0f, 100.0f, 0.0f, 0.3f));
    wide.add(makeContinuous("upside", 10.0f, -10.0f, 0.0f));
    wide.add(qvx_test::makeInteger("count", -5.0f, 20.0f, 0.0f));
    wide.add(qvx::makeChoiceParameter("mode", "Mode", kABCD, 0));
    wide.add(makeBoolean("on", false));
    wide.add(makeContinuous("", 0.0f, 1.0f, 0.0f)); // empty identifier
    const qvx::PluginDescription& wideDescription = wide.get();
    auto makeWide = [&wideDescription] {
        return std::make_unique<RecordingPlugin>(wideDescription);
    };
    auto writer = makeWide();
    writer->extraToWrite = {7, 0, 9};
    // The fixed seed repeats the same values on every run with a given standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 20; ++round) {
        for (int32_t i = 0; i < writer->numParameters(); ++i) {
            // Hit the bounds now and then, else anywhere in between.
            const float value = round == 0 ? 0.0f : round == 1 ? 1.0f : unit(random);
            // Stepped parameters also get values between their steps. The cell keeps such a value
            // unrounded, so a load that rebuilt it from the rounded plain value would fail the bit
            // comparison.
            writer->setParameterNormalized(i, value);
        }
        const Bytes chunk = save(*writer);
        auto reader = makeWide();
        // The extra bytes a plug-in saves come from extraToWrite, not from what it loaded, so the
        // reader needs the same ones before the two saved chunks can be equal.
        reader->extraToWrite = writer->extraToWrite;
        ASSERT_TRUE(reader->loadState(chunk.data(), chunk.size()));
        EXPECT_EQ(cellBits(*reader), cellBits(*writer)) << "round " << round;
        EXPECT_EQ(reader->extraRead, (std::vector<Bytes>{{7, 0, 9}}));
        EXPECT_EQ(reader->restored, (std::vector<uint32_t>{3}));
        // Saving again also compares the plain values, identifiers and lengths, which the cell
        // comparison does not cover.
        EXPECT_EQ(save(*reader), chunk);
    }
}

TEST(StateChunkLoad, EmptyChunkSucceedsAndRequestsAReset) {
    auto plugin = makePlugin();
    // The shortest chunk that loads: a header that announces no entries and no length field after
    // it. It counts as complete, so the load is still recorded and a reset requested.
    const Bytes chunk = ChunkBuilder().header(2, 0).bytes;
    ASSERT_EQ(chunk.size(), 12u);
    EXPECT_TRUE(plugin->loadState(chunk.data(), chunk.size()));
    EXPECT_TRUE(plugin->changes.empty());
    EXPECT_EQ(plugin->restored, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(plugin->resetsAtNextBlock());
}

TEST(StateChunkLoad, UnreadableHeaderChangesNothing) {
    Bytes badMagic = kGoldenChunk;
    badMagic[3] = 'Q';
    // One byte less than the 12-byte header, the longest input that must be refused for its size
    // alone.
    const Bytes shortHeader(kGoldenChunk.begin(), kGoldenChunk.begin() + 11);
    // The null case keeps a full nonzero size, so a size check alone would not catch it.
    struct Case {
        const char* what;
        const void* data;
        size_t size;
    };
    const Case cases[] = {
        {"null data", nullptr, kGoldenChunk.size()},
        {"eleven bytes", shortHeader.data(), shortHeader.size()},
        {"wrong magic", badMagic.data(), badMagic.size()},
    };
    for (const Case& c : cases) {
        auto plugin = makePlugin();
        // The golden chunk sets gain to 0.1 and a new plug-in has it at 0.5, so even one applied
        // entry would show.
        const auto before = cellBits(*plugin);
        EXPECT_FALSE(plugin->loadState(c.data, c.size)) << c.what;
        EXPECT_EQ(cellBits(*plugin), before) << c.what;
        EXPECT_TRUE(plugin->changes.empty()) << c.what;
        EXPECT_TRUE(plugin->restored.empty()) << c.what;
        EXPECT_FALSE(plugin->resetsAtNextBlock()) << c.what;
    }
}

// Cuts the golden chunk after every byte: inside an entry the load fails after
// applying the complete entries before it; once all entries are complete a
// missing or cut extra length is no failure.
TEST(StateChunkLoad, CutAnywhereFailsOnlyInsideAnEntry) {
    // Starts at 12 because shorter headers are refused in the test above, and includes the full
    // size as the last step. At cut 30, for example, gain ends at 25 and is applied, but "mode" is
    // incomplete and the load fails; from 49 on every cut succeeds.
    for (size_t cut = 12; cut <= kGoldenChunk.size(); ++cut) {
        const Bytes chunk(kGoldenChunk.begin(), kGoldenChunk.begin() + cut); // exact size
        std::vector<int32_t> applied;
        for (int32_t i = 0; i < 3; ++i) {
            // An entry ending exactly at the cut is whole, hence <= and not <.
            if (kGoldenEntryEnds[i] <= cut) {
                applied.push_back(i);
            }
        }
        const bool complete = applied.size() == 3;

        auto plugin = makePlugin();
        EXPECT_EQ(plugin->loadState(chunk.data(), chunk.size()), complete) << "cut " << cut;
        EXPECT_EQ(changedIndices(*plugin), applied) << "cut " << cut;
        // A failed load leaves the entries already applied in place, but neither records a restore
        // nor requests a reset. Callers must not take a false result to mean that nothing changed.
        EXPECT_EQ(plugin->restored, complete ? std::vector<uint32_t>{0} : std::vector<uint32_t>{})
            << "cut " << cut;
        EXPECT_EQ(plugin->resetsAtNextBlock(), complete) << "cut " << cut;
    }
}

TEST(StateChunkLoad, EntryCountBeyondTheEntriesFailsAfterApplyingThem) {
    // The chunk holds two entries. A count of 3 is one too many, and the largest count shows that
    // reading stops when the bytes run out.
    for (uint32_t count : {3u, 0xffffffffu}) {
        const Bytes chunk = ChunkBuilder()
                                .header(2, count)
                                .entry("gain", 6.0f, 0.75f)
                                .entry("on", 0.0f, 0.0f)
                                .bytes;
        auto plugin = makePlugin();
        EXPECT_FALSE(plugin->loadState(chunk.data(), chunk.size())) << count;
        // "mode" is not among the entries and keeps its default of 1, while gain and on hold the
        // loaded values despite the failure.
        EXPECT_EQ(cellBits(*plugin), (std::vector<uint32_t>{bitsOf(0.75f), bitsOf(1.0f), 0u}));
        EXPECT_EQ(changedIndices(*plugin), (std::vector<int32_t>{0, 2}));
        EXPECT_TRUE(plugin->restored.empty());
        EXPECT_TRUE(plugin->extraRead.empty());
        EXPECT_FALSE(plugin->resetsAtNextBlock());
    }
}

// Six bytes follow the length byte, so the identifier cannot be read in full. The load must fail
// without accepting the "gain" at its start as a match.
TEST(StateChunkLoad, IdentifierLengthPastTheEndFails) {
    // The length byte claims 255 bytes; only a few follow.
    const Bytes chunk = ChunkBuilder().header(2, 1).raw({255, 'g', 'a', 'i', 'n', 0, 0}).bytes;
    auto plugin = makePlugin();
    EXPECT_FALSE(plugin->loadState(chunk.data(), chunk.size()));
    EXPECT_TRUE(plugin->changes.empty());
}

TEST(StateChunkLoad, VersionOneEntriesRestoreFromPlainValues) {
    const Bytes chunk = ChunkBuilder()
                            .header(1, 3)
                            .entryV1("gain", 6.0f)
                            .entryV1("mode", 1.0f)
                            .entryV1("on", 0.0f)
                            .u32(0)
                            .bytes;
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin->loadState(chunk.data(), chunk.size()));
    // The cells are computed from the plain values alone: gain (6 + 12) / 24 = 0.75, and mode 1
    // out of 0..2 = 0.5.
    EXPECT_EQ(cellBits(*plugin), (std::vector<uint32_t>{bitsOf(0.75f), bitsOf(0.5f), 0u}));
    EXPECT_EQ(plugin->restored, (std::vector<uint32_t>{0}));
}

TEST(StateChunkLoad, NewerVersionIsReadAsVersionTwo) {
    Bytes chunk = kGoldenChunk;
    // Bytes 4 and 7 are the lowest and highest of the version. Read as signed, the number would be
    // negative and could be taken for an old version, whose shorter entries would shift all later
    // reads.
    chunk[4] = 3;
    chunk[7] = 0x80; // version 0x80000003: compared unsigned, still newer
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin->loadState(chunk.data(), chunk.size()));
    EXPECT_EQ(plugin->getParameterNormalized(0), 0.1f);
}

// The expected cell is given separately because it may come from either stored value or, when the
// plain value is out of range or NaN, from a bound.
struct AgreementCase {
    const char* what;
    float plain;
    float normalized;
    float expectedCell;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type. Without it, failures would print the raw bytes of the struct.
void PrintTo(const AgreementCase& c, std::ostream* os) {
    *os << c.what;
}

class StoredValueAgreement : public ::testing::TestWithParam<AgreementCase> {};

// The gain parameter (-12..12 dB, so normalized 0.75 is 6 dB): the stored
// normalized value is used only when it fits the stored plain value.
TEST_P(StoredValueAgreement, DecidesWhichStoredValueIsRestored) {
    const AgreementCase& c = GetParam();
    // The chunk ends right after its entry, which is still a complete load, so the assertion on
    // success holds for every case.
    const Bytes chunk = ChunkBuilder().header(2, 1).entry("gain", c.plain, c.normalized).bytes;
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin->loadState(chunk.data(), chunk.size()));
    EXPECT_EQ(bitsOf(plugin->getParameterNormalized(0)), bitsOf(c.expectedCell))
        << plugin->getParameterNormalized(0);
    ASSERT_EQ(plugin->changes.size(), 1u);
    // The reported value follows the restored cell, not the stored plain value: with 6.0005 and
    // 0.75 in the chunk, the plug-in is told 6.
    EXPECT_EQ(plugin->changes[0].plain, plugin->parameter(0).toPlain(c.expectedCell));
}

// For this 24 dB range 6.0005 still fits 0.75 but 6.001 does not, which brackets the tolerance. In
// the disagreeing case 0.5 would mean 0 dB, so 4.8 dB wins and gives about 0.7. Normalized values
// outside 0..1 or NaN are not clamped but replaced by the converted plain value, which is itself
// clamped.
INSTANTIATE_TEST_SUITE_P(
    Tolerance, StoredValueAgreement,
    ::testing::Values(
        AgreementCase{"agreeing", 6.0f, 0.75f, 0.75f},
        AgreementCase{"within the tolerance keeps the normalized value", 6.0005f, 0.75f, 0.75f},
        AgreementCase{
            "beyond the tolerance takes the plain value", 6.001f, 0.75f,
            qvx::Parameter(makeContinuous("gain", -12.0f, 12.0f, 0.0f)).toNormalized(6.001f)},
        AgreementCase{"disagreeing takes the plain value", 4.8f, 0.5f,
                      makeContinuous("gain", -12.0f, 12.0f, 0.0f).toNormalized(4.8f)},
        AgreementCase{"normalized above 1", 6.0f, 1.5f, 0.75f},
        AgreementCase{"normalized below 0", 6.0f, -0.25f, 0.75f},
        AgreementCase{"normalized NaN", 6.0f, kNaN, 0.75f},
        AgreementCase{"plain outside the range", 30.0f, 2.0f, 1.0f},
        AgreementCase{"plain NaN stores the lower bound", kNaN, 0.75f, 0.0f}));

TEST(StateChunkLoad, UnknownIdentifiersAreSkippedAndLaterDuplicatesWin) {
    // The count covers unknown entries too, since each must be stepped over to reach the next.
    // Both near misses would set gain to 0 if identifiers were compared by prefix.
    const Bytes chunk = ChunkBuilder()
                            .header(2, 6)
                            .entry("gain", 6.0f, 0.75f)
                            .entry("gai", -12.0f, 0.0f)   // shorter: no match
                            .entry("gains", -12.0f, 0.0f) // longer: no match
                            .entry("volume", 1.0f, 1.0f)
                            .entry("gain", -6.0f, 0.25f)
                            .entry("mode", 0.0f, 0.0f)
                            .u32(0)
                            .bytes;
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin->loadState(chunk.data(), chunk.size()));
    EXPECT_EQ(cellBits(*plugin), (std::vector<uint32_t>{bitsOf(0.25f), 0u, bitsOf(1.0f)}));
    // Entries are applied in chunk order, and the duplicate is reported each time, so gain appears
    // twice; "on" is absent from the chunk and gets no report.
    EXPECT_EQ(changedIndices(*plugin), (std::vector<int32_t>{0, 0, 1}));
}

// An extra section that is missing, empty or incomplete gives no delivery and a restored size of
// 0, and the load succeeds in each case.
struct ExtraCase {
    const char* what;
    Bytes tail; // what follows the single entry
    std::vector<Bytes> delivered;
    uint32_t restoredSize;
};

void PrintTo(const ExtraCase& c, std::ostream* os) {
    *os << c.what;
}

class ExtraSection : public ::testing::TestWithParam<ExtraCase> {};

TEST_P(ExtraSection, IsDeliveredOnlyWhenCompleteAndTheLoadSucceeds) {
    const ExtraCase& c = GetParam();
    // The entry switches "on" off, against its default, so the final check shows that it was
    // applied whatever follows it.
    Bytes chunk = ChunkBuilder().header(2, 1).entry("on", 0.0f, 0.0f).bytes;
    chunk.insert(chunk.end(), c.tail.begin(), c.tail.end());
    auto plugin = makePlugin();
    EXPECT_TRUE(plugin->loadState(chunk.data(), chunk.size()));
    EXPECT_EQ(plugin->extraRead, c.delivered);
    EXPECT_EQ(plugin->restored, (std::vector<uint32_t>{c.restoredSize}));
    EXPECT_TRUE(plugin->resetsAtNextBlock());
    EXPECT_EQ(plugin->getParameterNormalized(2), 0.0f);
}

// The length must be compared with the bytes left, not added to the position. The entry ends at
// 23, so in 32 bits 23 + 4 + 0xfffffff0 wraps to 11, which looks as if it fits the 31-byte chunk.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ExtraSection,
    ::testing::Values(ExtraCase{"no length field", {}, {}, 0},
                      ExtraCase{"three bytes of a length field", {3, 0, 0}, {}, 0},
                      ExtraCase{"zero length", {0, 0, 0, 0, 9}, {}, 0},
                      ExtraCase{"complete", {3, 0, 0, 0, 1, 2, 3}, {{1, 2, 3}}, 3},
                      ExtraCase{"trailing bytes ignored", {2, 0, 0, 0, 1, 2, 3, 4}, {{1, 2}}, 2},
                      ExtraCase{"length 10 with 4 bytes left", {10, 0, 0, 0, 1, 2, 3, 4}, {}, 0},
                      // Lengths that wrap a 32-bit size_t sum of position, 4 and length.
                      ExtraCase{"length near 4 GiB", {0xf0, 0xff, 0xff, 0xff, 1, 2, 3, 4}, {}, 0},
                      ExtraCase{"largest length", {0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4}, {}, 0}));

} // namespace
