// The CLAP records the edition uses: the C declarations of Debian's dpf-source
// (entry, factory, plug-in, process, events, streams and the audio-ports, params,
// latency and state extensions), and beside them the one extension those headers
// leave out, the tail. Sizes and offsets of what crosses the boundary are checked
// here, so a header that disagrees with the ABI stops the build.
#pragma once

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>
#include <clap/process.h>
#include <clap/stream.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// The tail extension: how many frames of output follow the last non-silent input.
static constexpr const char kClapExtTail[] = "clap.tail";

typedef struct clap_plugin_tail {
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;

} // extern "C"

namespace qvx::clap {

constexpr size_t kPointer = sizeof(void*);

static_assert(sizeof(clap_version_t) == 12, "clap_version");
// The version's three words, then pointers (aligned to 8 bytes on 64-bit machines).
constexpr size_t kAfterVersion = kPointer == 8 ? 16 : 12;
static_assert(offsetof(clap_plugin_entry_t, init) == kAfterVersion, "entry: init");
static_assert(sizeof(clap_plugin_entry_t) == kAfterVersion + 3 * kPointer, "entry");
static_assert(sizeof(clap_plugin_descriptor_t) == kAfterVersion + 9 * kPointer, "descriptor");
static_assert(sizeof(clap_plugin_t) == 12 * kPointer, "plug-in record");
static_assert(sizeof(clap_host_t) == kAfterVersion + 9 * kPointer, "host record");
static_assert(sizeof(clap_event_header_t) == 16, "event header");
static_assert(offsetof(clap_event_param_value_t, param_id) == 16, "param value: id");
static_assert(offsetof(clap_event_param_value_t, value) == (kPointer == 8 ? 48 : 40),
              "param value: value");
static_assert(sizeof(clap_audio_buffer_t) == 2 * kPointer + 16, "audio buffer");
static_assert(offsetof(clap_process_t, frames_count) == 8, "process: frames");
static_assert(sizeof(clap_param_info_t) == 1320, "param info");
static_assert(offsetof(clap_audio_port_info_t, port_type) == (kPointer == 8 ? 272 : 268),
              "audio port info: type");

} // namespace qvx::clap
