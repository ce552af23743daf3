-- Run by ardour_session_test.sh in Ardour's headless Lua session tool
-- (ardour7-lua): builds a session on the dummy audio backend, puts Quessa on
-- a stereo track and checks what Ardour sees of it: identity, the twelve
-- parameters with their names and defaults, the factory programs, loading a
-- program, and the two meters while white noise runs through the track.
-- Ardour's Lua interface offers no way to read a VST parameter's unit label
-- or display text, so those are left to the plug-in's own tests.
-- A failed check does not stop the script; a run without failures prints
-- "QUESSA-ARDOUR: PASS", which the driver looks for.

dofile(assert(os.getenv("QUESSA_ARDOUR_COMMON"), "QUESSA_ARDOUR_COMMON is not set"))

local function near(a, b)
    return type(a) == "number" and math.abs(a - b) < 1e-3
end

-- Name and normalized default of each parameter; Ardour shows Listen in its
-- integer steps 0..2 and Power as a switch.
local function logNorm(v, lo, hi)
    return math.log(v / lo) / math.log(hi / lo)
end
local params = {
    { "Output", 0.5 },
    { "Frequency", logNorm(5000, 3000, 14000) },
    { "Threshold", 36 / 60 },
    { "Range", 1.0 },
    { "Shape", 1.0 },
    { "Listen", 0.0 },
    { "Release", logNorm(55, 10, 250) },
    { "Width", logNorm(1, 0.7, 6) },
    { "Cut Offset", 0.5 },
    { "Power", 1.0 },
    { "Gain Red.", 0.0 },
    { "Detector", 0.0 },
}
local programs = { "Default", "Vocal Ess", "Tight Hats", "Crash & Ride", "Harsh Overheads",
    "Drum Bus Air", "Mix Bus" }

-- White noise into every capture port of the dummy backend.
startSession(48000)

-- Ardour lists the scanned library as an LXVST plug-in.
local info = findPlugin(ARDOUR.PluginType.LXVST, function(pi)
    return pi.name == "Quessa"
end, "LXVST plug-in named Quessa")
check(info.unique_id == "1517368421", "unique id " .. tostring(info.unique_id))

local tracks = Session:new_audio_track(2, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track was created")
local track = tracks:front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, "Quessa", ARDOUR.PluginType.LXVST, "")
assert(not proc:isnil(), "Ardour could not instantiate Quessa")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "Quessa was not added to the track")
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput,
    PBD.GroupControlDisposition.NoGroup)
local insert = proc:to_insert()
local plugin = insert:plugin(0)

check(plugin:name() == "Quessa", "name " .. plugin:name())
check(plugin:maker() == "Orvenna", "maker " .. plugin:maker())
check(plugin:parameter_count() == #params, "parameter count " .. plugin:parameter_count())

local function value(i)
    return ARDOUR.LuaAPI.get_plugin_insert_param(insert, i, false)
end

for i, want in ipairs(params) do
    local n = i - 1
    local _, t = plugin:get_parameter_descriptor(n, ARDOUR.ParameterDescriptor())
    local d = t[2]
    print(string.format("parameter %d: %q default %.5f range %g..%g%s%s", n,
        plugin:parameter_label(n), d.normal, d.lower, d.upper, d.toggled and " switch" or "",
        d.integer_step and " integer" or ""))
    check(plugin:parameter_label(n) == want[1], "parameter " .. n .. " is " .. plugin:parameter_label(n))
    check(d.label == want[1], "parameter " .. n .. " descriptor label " .. d.label)
    check(plugin:parameter_is_control(n) and plugin:parameter_is_input(n),
        "parameter " .. n .. " is not an input control")
    check(near(d.normal, want[2]), "parameter " .. n .. " default " .. d.normal)
    check(near(value(n), want[2]), "parameter " .. n .. " value " .. value(n))
    check(d.toggled == (want[1] == "Power"), "parameter " .. n .. " switch " .. tostring(d.toggled))
end
local _, t = plugin:get_parameter_descriptor(5, ARDOUR.ParameterDescriptor())
check(t[2].integer_step and near(t[2].upper, 2),
    "Listen is not shown as three integer steps (upper " .. t[2].upper .. ")")

-- The factory programs, in order. Ardour may number the labels ("1 - Vocal Ess").
local presets = info:get_presets(false)
check(presets:size() == #programs, "preset count " .. presets:size())
local i = 0
for pr in presets:iter() do
    i = i + 1
    print(string.format("preset %d: %q", i - 1, pr.label))
    local want = programs[i] or "(none)"
    check(pr.label == want or pr.label == string.format("%d - %s", i - 1, want),
        "preset " .. (i - 1) .. " is " .. pr.label)
    check(not pr.user, "preset " .. pr.label .. " is not a factory preset")
end

-- Loading "Vocal Ess" through Ardour changes what Ardour reads back.
local vocal = plugin:preset_by_label("Vocal Ess")
check(vocal ~= nil and vocal.valid, "Ardour finds no preset \"Vocal Ess\"")
if vocal ~= nil and vocal.valid then
    check(plugin:load_preset(vocal), "Ardour could not load \"Vocal Ess\"")
    local want = { [1] = logNorm(6500, 3000, 14000), [2] = 0.5, [3] = 8 / 12, [4] = 0.0,
        [5] = 0.0, [6] = logNorm(60, 10, 250), [7] = logNorm(1, 0.7, 6), [8] = 0.5, [9] = 1.0 }
    for n, v in pairs(want) do
        check(near(value(n), v), "after \"Vocal Ess\" parameter " .. n .. " is " .. value(n))
    end
end

-- The meters follow the audio: wait (bounded) until a condition on them holds.
local function waitFor(what, cond)
    for _ = 1, 200 do
        if cond(value(10), value(11)) then
            print(string.format("meters, %s: gain red. %.4f, detector %.4f", what, value(10), value(11)))
            return
        end
        ARDOUR.LuaAPI.usleep(50000)
    end
    check(false, what .. ": gain red. " .. value(10) .. ", detector " .. value(11))
end

-- Threshold at its floor: the noise is cut by more than half the range.
ARDOUR.LuaAPI.set_processor_param(proc, 2, 0.0)
waitFor("threshold -60 dB", function(gr, det)
    return gr > 0.5 and det > 1 / 6
end)
-- Power off passes the dry signal: the reduction meter falls to exactly 0.
ARDOUR.LuaAPI.set_processor_param(proc, 9, 0.0)
waitFor("power off", function(gr, det)
    return gr == 0 and det > 1 / 6
end)
ARDOUR.LuaAPI.set_processor_param(proc, 9, 1.0)
waitFor("power on again", function(gr, det)
    return gr > 0.5
end)

finish()
