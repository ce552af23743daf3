// The host library's link between records and hosts: hosts side by side each
// answer the requests of their own instances, the version request their entry
// point call sends before the record exists included.
#include "HostFixture.h"

#include <optional>
#include <vector>

namespace qvx::testing {
namespace {

class RecordingHost : public vst2host::Host {
public:
    std::vector<vst2host::Request> seen;

protected:
    std::optional<intptr_t> onRequest(const vst2host::Request& request) override {
        seen.push_back(request);
        return std::nullopt;
    }
};

TEST(HostLibrary, HostsSideBySideAnswerOnlyTheirOwnInstances) {
    vst2host::Library library(QUESSA_TESTPLUGIN_PATH);
    ASSERT_NE(library.entry(), nullptr) << library.error();
    RecordingHost first;
    RecordingHost second;
    second.versionAnswer = 0; // refuses instances: the first host must not answer for it
    vst2host::Instance refused(library.entry(), &second);
    EXPECT_EQ(refused.effect(), nullptr);
    second.versionAnswer = 2400;
    vst2host::Instance a(library.entry(), &first);
    vst2host::Instance b(library.entry(), &second);
    ASSERT_NE(a.effect(), nullptr);
    ASSERT_NE(b.effect(), nullptr);
    for (const RecordingHost* host : {&first, &second}) {
        ASSERT_FALSE(host->seen.empty());
        EXPECT_EQ(host->seen.front().opcode, vst2::audioMasterVersion);
        EXPECT_EQ(host->seen.front().effect, nullptr);
    }
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 2u);

    first.seen.clear();
    second.seen.clear();
    AudioBuffers in(2, 16, 0.5f);
    AudioBuffers out(2, 16);
    b.process(in.channels(), out.channels(), 16);
    EXPECT_TRUE(first.seen.empty());
    ASSERT_FALSE(second.seen.empty()) << "the test plug-in reports its blocks to its host";
    for (const vst2host::Request& request : second.seen) {
        EXPECT_EQ(request.effect, b.effect());
    }
}

} // namespace
} // namespace qvx::testing
