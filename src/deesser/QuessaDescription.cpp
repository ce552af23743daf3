// Quessa's description: its identity, the twelve parameters, the seven factory programs and
// the identifiers of each edition. Constant data, read by the plug-in and by every edition.
#include "deesser/Quessa.h"

#include "framework/Description.h"

namespace quessa {

namespace {

using qvx::makeBooleanParameter;
using qvx::makeChoiceParameter;
using qvx::makeContinuousParameter;
using qvx::Parameter;
using qvx::ParamRole;
using qvx::withRole;

constexpr const char* kShapeChoices[] = {"Bell", "Shelf"};
constexpr const char* kListenChoices[] = {"Output", "Delta", "Detector"};

// In index order (ParamIndex); every parameter's short name is its name.
constexpr Parameter kParameters[] = {
    makeContinuousParameter("output", "Output", "dB", -12.0f, 12.0f, 0.0f, false, 1),
    makeContinuousParameter("frequency", "Frequency", "Hz", 3000.0f, 14000.0f, 5000.0f, true, 0),
    makeContinuousParameter("threshold", "Threshold", "dB", -60.0f, 0.0f, -24.0f, false, 1),
    makeContinuousParameter("range", "Range", "dB", 0.0f, 12.0f, 12.0f, false, 1),
    makeChoiceParameter("shape", "Shape", kShapeChoices, 1),
    makeChoiceParameter("listen", "Listen", kListenChoices, 0),
    makeContinuousParameter("release", "Release", "ms", 10.0f, 250.0f, 55.0f, true, 0),
    makeContinuousParameter("width", "Width", "Q", 0.7f, 6.0f, 1.0f, true, 2),
    makeContinuousParameter("cutoffset", "Cut Offset", "st", -12.0f, 12.0f, 0.0f, false, 1),
    // Off passes the dry signal, time-aligned: the switch hosts should use as their bypass.
    withRole(makeBooleanParameter("power", "Power", true), ParamRole::Bypass),
    withRole(makeContinuousParameter("gainred", "Gain Red.", "dB", 0.0f, 12.0f, 0.0f, false, 1),
             ParamRole::Meter),
    withRole(makeContinuousParameter("detector", "Detector", "dB", -60.0f, 0.0f, -60.0f, false, 1),
             ParamRole::Meter),
};

constexpr bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}
constexpr bool indicesMatch() {
    return sameText(kParameters[kFrequency].id, "frequency") &&
           sameText(kParameters[kCutOffset].id, "cutoffset") &&
           sameText(kParameters[kPower].id, "power") &&
           kParameters[kPower].role == ParamRole::Bypass &&
           sameText(kParameters[kDetector].id, "detector");
}
constexpr bool shortNamesFit() {
    for (const Parameter& p : kParameters) {
        if (qvx::textLength(p.shortName) > qvx::kMaxShortNameChars) {
            return false;
        }
    }
    return true;
}
// Parameters 0 .. kNumAudibleParameters - 1 shape the sound; the rest are meters.
constexpr bool metersLast() {
    for (int32_t i = 0; i < kNumParameters; ++i) {
        if ((kParameters[i].role == ParamRole::Meter) != (i >= kNumAudibleParameters)) {
            return false;
        }
    }
    return true;
}
static_assert(sizeof kParameters / sizeof kParameters[0] == kNumParameters,
              "one parameter per index");
static_assert(kNumParameters <= qvx::kMaxParameters, "the parameters fit every instance");
static_assert(indicesMatch() && metersLast(), "the table is in ParamIndex order");
static_assert(shortNamesFit(), "short names have at most 16 characters");

// One row per program, in parameter order: all have output 0, listen "Output", width 1, cut
// offset 0, power on and the meters at rest; they differ in frequency, threshold, range,
// shape (0 Bell, 1 Shelf) and release.
constexpr float kProgramValues[][kNumParameters] = {
    // output freq  thresh range shape listen release width cutoff power gainred detector
    {0.0f, 5000.0f, -24.0f, 12.0f, 1.0f, 0.0f, 55.0f, 1.0f, 0.0f, 1.0f, 0.0f, -60.0f},
    {0.0f, 6500.0f, -30.0f, 8.0f, 0.0f, 0.0f, 60.0f, 1.0f, 0.0f, 1.0f, 0.0f, -60.0f},
    {0.0f, 8500.0f, -24.0f, 6.0f, 0.0f, 0.0f, 45.0f, 1.0f, 0.0f, 1.0f, 0.0f, -60.0f},
    {0.0f, 9500.0f, -25.0f, 6.0f, 1.0f, 0.0f, 80.0f, 1.0f, 0.0f, 1.0f, 0.0f, -60.0f},
    {0.0f, 5800.0f, -24.0f, 4.0f, 0.0f, 0.0f, 55.0f, 1.0f, 0.0f, 1.0f, 0.0f, -60.0f},
    {0.0f, 10000.0f, -24.0f, 3.0f, 1.0f, 0.0f, 55.0f, 1.0f, 0.0f, 1.0f, 0.0f, -60.0f},
    {0.0f, 6000.0f, -28.0f, 2.0f, 1.0f, 0.0f, 100.0f, 1.0f, 0.0f, 1.0f, 0.0f, -60.0f},
};

// Names and preset words never change once released: hosts and projects remember them.
constexpr qvx::Program kPrograms[] = {
    {"Default", "default", kProgramValues[0], kNumParameters},
    {"Vocal Ess", "vocal-ess", kProgramValues[1], kNumParameters},
    {"Tight Hats", "tight-hats", kProgramValues[2], kNumParameters},
    {"Crash & Ride", "crash-and-ride", kProgramValues[3], kNumParameters},
    {"Harsh Overheads", "harsh-overheads", kProgramValues[4], kNumParameters},
    {"Drum Bus Air", "drum-bus-air", kProgramValues[5], kNumParameters},
    {"Mix Bus", "mix-bus", kProgramValues[6], kNumParameters},
};
static_assert(sizeof kPrograms / sizeof kPrograms[0] ==
                  sizeof kProgramValues / sizeof kProgramValues[0],
              "one row of values per program");

// The CLAP edition's feature words, null-terminated: an effect for stereo (mono) signals
// that de-esses.
constexpr const char* kClapFeatures[] = {"audio-effect", "stereo", "de-esser", nullptr};
constexpr const char* kClapMonoFeatures[] = {"audio-effect", "mono", "de-esser", nullptr};

#define QUESSA_TEXT_OF(x) #x
#define QUESSA_TEXT(x) QUESSA_TEXT_OF(x)

constexpr qvx::PluginDescription makeDescription() {
    qvx::PluginDescription d;
    d.name = "Quessa";
    d.vendor = "Orvenna";
    // The project's version, handed over by the build.
    d.versionText = QUESSA_TEXT(QUESSA_VERSION_MAJOR) "." QUESSA_TEXT(
        QUESSA_VERSION_MINOR) "." QUESSA_TEXT(QUESSA_VERSION_MICRO);
    d.versionMajor = QUESSA_VERSION_MAJOR;
    d.versionMinor = QUESSA_VERSION_MINOR;
    d.versionMicro = QUESSA_VERSION_MICRO;
    d.version = QUESSA_VERSION_MAJOR * 1000 + QUESSA_VERSION_MINOR * 100 + QUESSA_VERSION_MICRO;
    d.summary = "A de-esser: it watches one frequency band of a stereo signal and, while that "
                "band rises above the threshold, cuts it dynamically by up to the set range, "
                "with a bell around the cut frequency or a high shelf from it.";
    d.category = "Dynamics";
    d.fileStem = "quessa";
    d.numInputs = 2;
    d.numOutputs = 2;
    d.latency = kLatencyFrames;
    d.tail = kLatencyFrames;
    d.parameters = kParameters;
    d.numParameters = kNumParameters;
    d.programs = kPrograms;
    d.numPrograms = static_cast<int32_t>(sizeof kPrograms / sizeof kPrograms[0]);
    // The picture hosts may show in their mixer strip: the reduction, and the detector's
    // level against the threshold (both in dB on the detector's scale).
    d.display.gainReduction = kGainRed;
    d.display.detector = kDetector;
    d.display.threshold = kThreshold;
    d.vst2.uniqueId = qvx::fourCharCode('Z', 'q', '4', 'e');
    // Hosts remember the VST 3 plug-in in their projects by this class id: never change it.
    // Its one component is its own controller, so controllerId stays zero.
    const uint8_t vst3Id[16] = {0x73, 0xF8, 0x17, 0xD0, 0xBE, 0x10, 0x8A, 0xCD,
                                0x80, 0x28, 0xF3, 0xD1, 0x3D, 0x98, 0xA3, 0xA5};
    for (int k = 0; k < 16; ++k) {
        d.vst3.componentId[k] = vst3Id[k];
    }
    d.vst3.category = "Fx|Dynamics";
    // Stable: hosts keep the CLAP id in their projects.
    d.clap.id = "com.orvenna.quessa";
    d.clap.features = kClapFeatures;
    d.clap.numFeatures = static_cast<int32_t>(sizeof kClapFeatures / sizeof kClapFeatures[0]) - 1;
    d.lv2.uri = "urn:orvenna:quessa";
    d.lv2.presetUriPrefix = "urn:orvenna:quessa:preset:";
    d.lv2.pluginClass = "lv2:DynamicsPlugin";
    d.lv2.license = "http://spdx.org/licenses/MIT";
    // What pedalboard devices list: at most 11 and 16 characters.
    d.lv2.brand = "Orvenna";
    d.lv2.label = "Quessa";
    return d;
}

// Quessa Mono: the same de-esser for one channel, with identifiers of its own (never to
// change once released) and everything else as Quessa's.
constexpr qvx::PluginDescription makeMonoDescription() {
    qvx::PluginDescription d = makeDescription();
    d.name = "Quessa Mono";
    d.summary = "A de-esser for one channel: it watches one frequency band of a mono signal "
                "and, while that band rises above the threshold, cuts it dynamically by up to "
                "the set range, with a bell around the cut frequency or a high shelf from it.";
    d.fileStem = "quessa-mono";
    d.numInputs = 1;
    d.numOutputs = 1;
    d.vst2.uniqueId = qvx::fourCharCode('Z', 'q', '4', 'm');
    const uint8_t vst3Id[16] = {0x51, 0x9B, 0x3E, 0x0C, 0x6A, 0x27, 0x4D, 0x1F,
                                0x8E, 0x53, 0xB1, 0x70, 0xC4, 0x2D, 0x96, 0x0A};
    for (int k = 0; k < 16; ++k) {
        d.vst3.componentId[k] = vst3Id[k];
    }
    d.clap.id = "com.orvenna.quessa-mono";
    d.clap.features = kClapMonoFeatures;
    d.clap.numFeatures =
        static_cast<int32_t>(sizeof kClapMonoFeatures / sizeof kClapMonoFeatures[0]) - 1;
    d.lv2.uri = "urn:orvenna:quessa-mono";
    d.lv2.presetUriPrefix = "urn:orvenna:quessa-mono:preset:";
    d.lv2.label = "Quessa Mono";
    return d;
}

#undef QUESSA_TEXT
#undef QUESSA_TEXT_OF

constexpr qvx::PluginDescription kDescription = makeDescription();
constexpr qvx::PluginDescription kMonoDescription = makeMonoDescription();
static_assert(qvx::textLength(kDescription.lv2.brand) <= 11 &&
                  qvx::textLength(kDescription.lv2.label) <= 16 &&
                  qvx::textLength(kMonoDescription.lv2.label) <= 16,
              "pedalboard devices show at most 11 characters of the brand and 16 of the label");

} // namespace

const qvx::PluginDescription& quessaDescription() {
    return kDescription;
}

const qvx::PluginDescription& quessaMonoDescription() {
    return kMonoDescription;
}

} // namespace quessa
