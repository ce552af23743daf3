/*
 * Holds one plug-in instance for the renderer and forwards its calls to the host library, turning
 * refusals into RenderError. Calls that take a parameter index pass checkIndex first, except
 * automatedValue, which answers NaN instead. The Session answers what the plug-in asks back while
 * a call is running, so the rate, block size and time position live there and have to be kept in
 * step with what the instance is told. Text keys from the user are resolved to indices by
 * findParameter and selectProgram, which compare names without regard to case and list the valid
 * ones when nothing fits.
 */
#include "render/PluginHost.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <optional>

namespace qrender {

namespace {

constexpr intptr_t kProcessLevelOffline = 4;

// The cast to unsigned char is required: std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string joined(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& item : items)
        all += (all.empty() ? "" : ", ") + item;
    return all;
}

// Nine digits at most keeps the result within int32_t (999999999 < 2147483647), so std::stol can't
// throw here. Signs, spaces and empty text are refused, and index is left as it was when the
// result is false.
bool parseIndex(const std::string& text, int32_t& index) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    index = static_cast<int32_t>(std::stol(text));
    return true;
}

} // namespace

// May return an empty string, for a text made up of punctuation alone; callers that compare two
// results have to rule that out.
std::string simplifiedName(const std::string& text) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What the plug-in may ask about the session, answered from the render settings, and the
// values it reports through audioMasterAutomate (the meters among them).
class PluginHost::Session : public vst2host::Host {
public:
    Session() {
        answerTime = true;
        timeInfo.sampleRate = sampleRate;
        timeInfo.tempo = 120.0;
        timeInfo.timeSigNumerator = 4;
        timeInfo.timeSigDenominator = 4;
        timeInfo.flags = vst2::kVstTransportPlaying;
    }

    float sampleRate = 44100.0f;
    int32_t blockSize = 512;
    // One slot per parameter, indexed like the parameters. It stays empty until the PluginHost
    // constructor knows how many there are.
    std::vector<float> automated;

protected:
    std::optional<intptr_t> onRequest(const vst2host::Request& request) override {
        switch (request.opcode) {
        case vst2::audioMasterAutomate:
            // The index comes from the plug-in, so it is checked against the slots; a report that
            // arrives while automated is still empty is dropped.
            if (request.index >= 0 && static_cast<size_t>(request.index) < automated.size())
                automated[static_cast<size_t>(request.index)] = request.opt;
            return 0;
        case vst2::audioMasterGetSampleRate:
            // The reply is an integer, so a fractional rate is cut: 22050.5 is answered as 22050.
            // The full value is in timeInfo.
            return static_cast<intptr_t>(sampleRate);
        case vst2::audioMasterGetBlockSize:
            return blockSize;
        case vst2::audioMasterGetCurrentProcessLevel:
            return kProcessLevelOffline;
        case vst2::audioMasterGetVendorString:
            return copyText(request.ptr, "Orvenna");
        case vst2::audioMasterGetProductString:
            return copyText(request.ptr, "quessa-render");
        case vst2::audioMasterGetVendorVersion:
            return 1;
        default:
            return std::nullopt; // the version and the time
        }
    }

private:
    static intptr_t copyText(void* destination, const char* text) {
        // The destination must have room for the text and its terminating zero, 14 bytes for the
        // product string. A null destination copies nothing and is answered with 0.
        if (destination)
            std::strcpy(static_cast<char*>(destination), text);
        return destination ? 1 : 0;
    }
};

PluginHost::PluginHost(const std::string& path)
    : library_(path), session_(std::make_unique<Session>()) {
    // The order of the checks matters: the library's error is looked at before its entry point is
    // used, and the instance's problem before numParams() reads the effect. The slots are filled
    // with NaN, meaning "never reported", before open(), so that values reported while the plug-in
    // opens are kept.
    if (!library_.error().empty())
        throw RenderError(library_.error());
    instance_ = std::make_unique<vst2host::Instance>(library_.entry(), session_.get());
    const std::string problem = instance_->problem(path);
    if (!problem.empty())
        throw RenderError(problem);
    session_->automated.assign(static_cast<size_t>(numParams()),
                               std::numeric_limits<float>::quiet_NaN());
    instance_->open();
}

// Defined here because Session is incomplete in the header and unique_ptr needs the whole type to
// delete it. Members go in reverse order of declaration: instance, session, library.
PluginHost::~PluginHost() = default;

void PluginHost::checkIndex(int32_t index) const {
    if (index < 0 || index >= numParams())
        throw RenderError("parameter index " + std::to_string(index) + " is out of range");
}

std::string PluginHost::paramName(int32_t index) {
    checkIndex(index);
    return instance_->parameterName(index);
}

std::string PluginHost::paramLabel(int32_t index) {
    checkIndex(index);
    return instance_->parameterLabel(index);
}

std::string PluginHost::paramDisplay(int32_t index) {
    checkIndex(index);
    return instance_->parameterDisplay(index);
}

float PluginHost::getParameter(int32_t index) {
    checkIndex(index);
    return instance_->parameter(index);
}

void PluginHost::setParameter(int32_t index, float value) {
    checkIndex(index);
    instance_->setParameter(index, value);
}

PluginHost::IntegerRange PluginHost::integerRange(int32_t index) {
    checkIndex(index);
    return instance_->integerRange(index);
}

std::string PluginHost::displayAt(int32_t index, float v) {
    checkIndex(index);
    return instance_->displayAt(index, v);
}

std::vector<std::string> PluginHost::stepTexts(int32_t index) {
    checkIndex(index);
    return instance_->stepTexts(index);
}

// A key that is a valid index wins over any name. A number beyond the range goes on to the name
// search, so "1176" can still find a parameter of that name in a plug-in with 20 parameters. Among
// equal names the lowest index is returned.
int32_t PluginHost::findParameter(const std::string& key) {
    int32_t index = 0;
    if (parseIndex(key, index) && index < numParams())
        return index;
    const std::string wanted = lowerCase(key);
    const std::string wantedSimple = simplifiedName(key);
    std::vector<std::string> names;
    for (int32_t i = 0; i < numParams(); ++i) {
        const std::string name = paramName(i);
        // Without the test for an empty wantedSimple, a key such as "--" would match the first
        // parameter whose name has no letters or digits.
        if (lowerCase(name) == wanted ||
            (!wantedSimple.empty() && simplifiedName(name) == wantedSimple))
            return i;
        names.push_back(simplifiedName(name));
    }
    throw RenderError("unknown parameter \"" + key + "\"; valid parameters: " + joined(names));
}

void PluginHost::setParameterText(int32_t index, const std::string& text) {
    checkIndex(index);
    if (instance_->setParameterText(index, text))
        return;
    // A stepped parameter: accept its choice names in any letter case and
    // hand the plug-in the name exactly as it spells it.
    const std::vector<std::string> choices = stepTexts(index);
    for (const std::string& choice : choices) {
        // The plug-in has already refused the text as typed, so a choice spelled the same is not
        // tried again; "soft" leads to a second attempt with "Soft".
        if (lowerCase(choice) == lowerCase(text) && choice != text &&
            instance_->setParameterText(index, choice))
            return;
    }
    std::string message = "the plug-in refuses the value \"" + text + "\" for " + paramName(index);
    if (!choices.empty())
        message += "; choices: " + joined(choices);
    throw RenderError(message);
}

std::vector<std::string> PluginHost::programNames() {
    return instance_->programNames();
}

int32_t PluginHost::currentProgram() {
    return instance_->program();
}

// Names come before numbers here, the reverse of findParameter: a program called "2" is chosen
// over the one at index 2. Numbers count from 0, and the first of several equal names wins.
void PluginHost::selectProgram(const std::string& key) {
    const std::vector<std::string> names = programNames();
    int32_t chosen = -1;
    for (size_t i = 0; i < names.size() && chosen < 0; ++i)
        if (lowerCase(names[i]) == lowerCase(key))
            chosen = static_cast<int32_t>(i);
    int32_t number = 0;
    if (chosen < 0 && parseIndex(key, number) && number < static_cast<int32_t>(names.size()))
        chosen = number;
    if (chosen < 0) {
        std::vector<std::string> quoted;
        for (const std::string& name : names)
            quoted.push_back("\"" + name + "\"");
        throw RenderError("unknown program \"" + key + "\"; programs: " +
                          (quoted.empty() ? std::string("none") : joined(quoted)));
    }
    instance_->setProgram(chosen);
}

void PluginHost::setSampleRate(float rate) {
    // The session is updated before the instance is told, so a plug-in that asks for the rate from
    // within the call gets the new one. setBlockSize keeps the same order.
    session_->sampleRate = rate;
    session_->timeInfo.sampleRate = rate;
    instance_->setSampleRate(rate);
}

void PluginHost::setBlockSize(int32_t frames) {
    session_->blockSize = frames;
    instance_->setBlockSize(frames);
}

void PluginHost::resume() {
    instance_->resume();
    session_->timeInfo.samplePos = 0.0;
}

void PluginHost::suspend() {
    instance_->suspend();
}

void PluginHost::process(float** inputs, float** outputs, int32_t frames) {
    instance_->process(inputs, outputs, frames);
    // Advanced after the call, so that during a block samplePos is the position of its first
    // frame: 0, 512, 1024 with blocks of 512.
    session_->timeInfo.samplePos += frames;
}

float PluginHost::automatedValue(int32_t index) const {
    const std::vector<float>& automated = session_->automated;
    if (index < 0 || static_cast<size_t>(index) >= automated.size())
        return std::numeric_limits<float>::quiet_NaN();
    return automated[static_cast<size_t>(index)];
}

} // namespace qrender
