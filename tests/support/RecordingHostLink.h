// A host link for tests that drive a plug-in object directly: it records every
// report, transport request and MIDI hand-over in arrival order, and counts the picture's
// redraw requests.
#pragma once

#include "framework/HostLink.h"
#include "framework/Plugin.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qvx::testing {

class RecordingHostLink : public HostLink {
public:
    enum class Request { Report, Transport, Midi };
    struct Report {
        int32_t index;
        float value;
    };

    std::vector<Request> requests;
    std::vector<Report> reports;
    std::vector<int32_t> midiCounts;
    int displayChanges = 0;
    // Called after each report is recorded (tests that react to meter reports).
    std::function<void(int32_t index, float value)> onReport;

    void parameterReported(int32_t index, float normalized) override {
        requests.push_back(Request::Report);
        reports.push_back(Report{index, normalized});
        if (onReport) {
            onReport(index, normalized);
        }
    }
    void readTransport(ProcessBlock&) override { requests.push_back(Request::Transport); }
    void sendMidi(const MidiMessage*, int32_t count) override {
        requests.push_back(Request::Midi);
        midiCounts.push_back(count);
    }
    void displayChanged() override { ++displayChanges; }
    void clear() {
        requests.clear();
        reports.clear();
        midiCounts.clear();
    }
};

// A link that answers everything with nothing and records nothing: allocation-free.
class QuietHostLink : public HostLink {
public:
    void parameterReported(int32_t, float) override {}
    void readTransport(ProcessBlock&) override {}
    void sendMidi(const MidiMessage*, int32_t) override {}
};

} // namespace qvx::testing
