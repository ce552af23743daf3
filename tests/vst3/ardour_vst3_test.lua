-- Run by ardour_vst3_test.sh in Ardour's headless Lua session tool (ardour7-lua): builds a
-- session on the dummy audio backend, loads the VST 3 edition by its class id onto a
-- stereo track and checks what Ardour sees of it: the controls with their ranges, defaults
-- and kinds, the programs as presets, loading one (Ardour 7.3 hangs when a plug-in asks it
-- to restart while it loads a program; the driver's time limit catches that), the latency
-- Ardour compensates, Power as Ardour's own bypass, and the settings after the session is
-- saved, closed and opened again. A failed check does not stop the script; a run without
-- failures prints "QUESSA-ARDOUR: PASS", which the driver looks for.

dofile(assert(os.getenv("QUESSA_ARDOUR_COMMON"), "QUESSA_ARDOUR_COMMON is not set"))

local class_id = "73F817D0BE108ACD8028F3D13D98A3A5"
local function near(a, b)
    return type(a) == "number" and math.abs(a - b) < 1e-3 * math.max(1, math.abs(b))
end

-- The controls in order: name, minimum, maximum, default (plain units), kind. Power is
-- VST 3's bypass, so Ardour shows its bypass value: 0 while the plug-in processes.
local controls = {
    { "Output", -12, 12, 0, "" },
    { "Frequency", 3000, 14000, 5000, "" },
    { "Threshold", -60, 0, -24, "" },
    { "Range", 0, 12, 12, "" },
    { "Shape", 0, 1, 1, "toggle" },
    { "Listen", 0, 2, 0, "integer" },
    { "Release", 10, 250, 55, "" },
    { "Width", 0.7, 6, 1, "" },
    { "Cut Offset", -12, 12, 0, "" },
    { "Power", 0, 1, 0, "toggle" },
    { "Gain Red.", 0, 12, nil, "out" },
    { "Detector", -60, 0, nil, "out" },
}
local programs = { "Default", "Vocal Ess", "Tight Hats", "Crash & Ride", "Harsh Overheads",
    "Drum Bus Air", "Mix Bus" }

startSession(48000)

local info = findPlugin(ARDOUR.PluginType.VST3, function(pi)
    return pi.unique_id == class_id
end, "VST 3 plug-in " .. class_id)
check(info.name == "Quessa", "name " .. info.name)
check(info.creator == "Orvenna", "vendor " .. info.creator)

local tracks = Session:new_audio_track(2, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track was created")
local track = tracks:front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, class_id, ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "Ardour could not instantiate " .. class_id)
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "Quessa was not added to the track")
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput,
    PBD.GroupControlDisposition.NoGroup)
local insert = proc:to_insert()
local plugin = insert:plugin(0)
check(plugin:name() == "Quessa", "plug-in name " .. plugin:name())
-- The program selector is no control of its own: Ardour offers it as the presets.
check(plugin:parameter_count() == #controls, "control count " .. plugin:parameter_count())

local function value(i)
    return ARDOUR.LuaAPI.get_plugin_insert_param(insert, i, false)
end

for i, want in ipairs(controls) do
    local n = i - 1
    local _, t = plugin:get_parameter_descriptor(n, ARDOUR.ParameterDescriptor())
    local d = t[2]
    local input = plugin:parameter_is_input(n)
    print(string.format("parameter %d: %q %s range %g..%g default %g%s%s", n,
        plugin:parameter_label(n), input and "in" or "out", d.lower, d.upper, d.normal,
        d.toggled and " switch" or "", d.integer_step and " integer" or ""))
    check(plugin:parameter_label(n) == want[1], "parameter " .. n .. " is " .. plugin:parameter_label(n))
    check(near(d.lower, want[2]) and near(d.upper, want[3]),
        "parameter " .. n .. " range " .. d.lower .. ".." .. d.upper)
    check(input == (want[5] ~= "out"), "parameter " .. n .. " input " .. tostring(input))
    if want[4] ~= nil then
        check(near(d.normal, want[4]), "parameter " .. n .. " default " .. d.normal)
        check(near(value(n), want[4]), "parameter " .. n .. " value " .. value(n))
        -- Ardour keeps plain values: it shows the default itself (55, not 54.999996).
        check(value(n) == want[4], string.format("parameter %d shows %.9g", n, value(n)))
    end
    check(d.toggled == (want[5] == "toggle"), "parameter " .. n .. " switch " .. tostring(d.toggled))
    check(d.integer_step == (want[5] == "integer"),
        "parameter " .. n .. " integer " .. tostring(d.integer_step))
end

-- The programs, each one a factory preset of Ardour's.
for _, name in ipairs(programs) do
    local pr = plugin:preset_by_label(name)
    check(pr ~= nil and pr.valid, "Ardour finds no preset " .. name)
    if pr ~= nil and pr.valid then
        print(string.format("preset %q %s", pr.label, pr.uri))
        check(not pr.user, "preset " .. name .. " is not a factory preset")
    end
end

-- The meters and values follow the audio: wait (bounded) until a condition holds.
local function waitFor(what, cond)
    for _ = 1, 200 do
        if cond() then
            print(string.format("meters, %s: gain red. %.3f dB, detector %.3f dB", what,
                value(10), value(11)))
            return
        end
        ARDOUR.LuaAPI.usleep(50000)
    end
    check(false, what .. ": gain red. " .. value(10) .. ", detector " .. value(11))
end

-- Loading "Vocal Ess" returns (Ardour 7.3 would hang here if the plug-in asked it to restart)
-- and sets the program's plain values; Ardour shows them once the plug-in reports them.
local vocal = plugin:preset_by_label("Vocal Ess")
if vocal ~= nil and vocal.valid then
    check(plugin:load_preset(vocal), "Ardour could not load \"Vocal Ess\"")
    print("preset loaded: Vocal Ess")
    local want = { [1] = 6500, [2] = -30, [3] = 8, [4] = 0, [5] = 0, [6] = 60, [7] = 1, [8] = 0,
        [9] = 0 }
    waitFor("after \"Vocal Ess\"", function()
        for n, v in pairs(want) do
            if not near(value(n), v) then
                return false
            end
        end
        return true
    end)
    -- ... the program's own values (60, not 60.000004): handed back, they set the same cells
    -- as the program did, so the signal path gets what the other editions give it.
    for n, v in pairs(want) do
        check(value(n) == v, string.format("after \"Vocal Ess\" parameter %d shows %.9g", n,
            value(n)))
    end
end

-- The latency the plug-in reports is the latency Ardour compensates.
ARDOUR.LuaAPI.set_processor_param(proc, 2, -60)
waitFor("threshold -60 dB", function()
    return value(10) > 3 and value(11) > -40
end)
check(insert:signal_latency() == 40, "insert latency " .. tostring(insert:signal_latency()))
print(string.format("latency: insert %d, track %d, track playback %d", insert:signal_latency(),
    track:signal_latency(), track:playback_latency()))
check(track:signal_latency() == 40 and track:playback_latency() == 40,
    "the track does not compensate the plug-in's latency")

-- Ardour's bypass drives Power: the plug-in keeps running (its latency stays) and passes
-- the dry signal, so its reduction falls to 0 while it still measures the input.
insert:enable(false)
check(not insert:enabled(), "Ardour did not bypass the plug-in")
waitFor("bypassed", function()
    return value(10) == 0 and value(11) > -40
end)
check(near(value(9), 1), "bypass left Power's bypass value at " .. value(9))
check(insert:active(), "bypass switched the plug-in off instead of using Power")
check(insert:signal_latency() == 40, "bypassed latency " .. tostring(insert:signal_latency()))
insert:enable(true)
check(near(value(9), 0), "enabling left Power's bypass value at " .. value(9))
waitFor("enabled again", function()
    return value(10) > 3
end)

-- A preset of the user's own (Ardour stores the plug-in's state in a .vstpreset file) loads
-- back the same way, without hanging.
ARDOUR.LuaAPI.set_processor_param(proc, 3, 10)
ARDOUR.LuaAPI.usleep(200000)
local mine = plugin:save_preset("Mine")
check(mine ~= nil and mine.valid and mine.user, "Ardour did not save a user preset")
ARDOUR.LuaAPI.set_processor_param(proc, 3, 2)
-- Ardour hands a control's change to the processor with its next cycle, after a preset
-- loaded meanwhile: let the change arrive first.
ARDOUR.LuaAPI.usleep(300000)
check(near(value(3), 2), "range " .. value(3))
if mine ~= nil and mine.valid then
    check(plugin:load_preset(mine), "Ardour could not load the user preset")
    print("preset loaded: Mine")
    waitFor("after the user preset", function()
        return near(value(3), 10) and near(value(2), -60)
    end)
end

-- The session keeps the settings: saved, closed and opened again, the plug-in comes back
-- with them from its saved state.
ARDOUR.LuaAPI.set_processor_param(proc, 8, 3.5)
ARDOUR.LuaAPI.set_processor_param(proc, 5, 1)
ARDOUR.LuaAPI.usleep(300000)
Session:save_state("", false, false, false, false, false)
insert = nil
plugin = nil
proc = nil
track = nil
tracks = nil
close_session()
assert(load_session(session_dir, "quessa"), "the session did not open again")
local route = Session:route_by_name("Vocal")
assert(not route:isnil(), "the track is gone after the reload")
local reloaded = route:nth_plugin(0)
assert(not reloaded:isnil(), "the plug-in is gone after the reload")
insert = reloaded:to_insert()
check(insert:plugin(0):name() == "Quessa", "reloaded plug-in " .. insert:plugin(0):name())
local restored = { [1] = 6500, [2] = -60, [3] = 10, [4] = 0, [5] = 1, [6] = 60, [7] = 1,
    [8] = 3.5, [9] = 0 }
for n, v in pairs(restored) do
    print(string.format("parameter %d after the reload: %g", n, value(n)))
    check(near(value(n), v), "after the reload parameter " .. n .. " is " .. value(n))
end

finish()
