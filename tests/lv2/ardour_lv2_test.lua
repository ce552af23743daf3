-- Run by ardour_lv2_test.sh in Ardour's headless Lua session tool
-- (ardour7-lua): builds a session on the dummy audio backend, loads the LV2
-- edition by its URI onto a stereo track and checks what Ardour sees of it:
-- the controls with their ranges, defaults and kinds, the presets, applying a
-- preset, the latency Ardour compensates, and Power as Ardour's own bypass.
-- A failed check does not stop the script; a run without failures prints
-- "QUESSA-ARDOUR: PASS", which the driver looks for.

dofile(assert(os.getenv("QUESSA_ARDOUR_COMMON"), "QUESSA_ARDOUR_COMMON is not set"))

local uri = "urn:orvenna:quessa"
local function near(a, b)
    return type(a) == "number" and math.abs(a - b) < 1e-3 * math.max(1, math.abs(b))
end

-- The control ports in order: name, minimum, maximum, default (plain units),
-- kind. Ardour's descriptors count every port (the four audio ports first),
-- its parameter values only the control ports.
local controls = {
    { "Output", -12, 12, 0, "" },
    { "Frequency", 3000, 14000, 5000, "log" },
    { "Threshold", -60, 0, -24, "" },
    { "Range", 0, 12, 12, "" },
    { "Shape", 0, 1, 1, "enum" },
    { "Listen", 0, 2, 0, "enum" },
    { "Release", 10, 250, 55, "log" },
    { "Width", 0.7, 6, 1, "log" },
    { "Cut Offset", -12, 12, 0, "" },
    { "Power", 0, 1, 1, "toggle" },
    { "Gain Red.", 0, 12, nil, "out" },
    { "Detector", -60, 0, nil, "out" },
    { "Latency", 0, 40, nil, "out" },
}
local presets = { "Crash & Ride", "Default", "Drum Bus Air", "Harsh Overheads", "Mix Bus",
    "Tight Hats", "Vocal Ess" }

startSession(48000)

local info = findPlugin(ARDOUR.PluginType.LV2, function(pi)
    return pi.unique_id == uri
end, "LV2 plug-in " .. uri)
check(info.name == "Quessa", "name " .. info.name)

local tracks = Session:new_audio_track(2, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track was created")
local track = tracks:front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
assert(not proc:isnil(), "Ardour could not instantiate " .. uri)
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "Quessa was not added to the track")
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput,
    PBD.GroupControlDisposition.NoGroup)
local insert = proc:to_insert()
local plugin = insert:plugin(0)
check(plugin:name() == "Quessa", "plug-in name " .. plugin:name())
check(plugin:parameter_count() == #controls + 4, "control count " .. plugin:parameter_count())

local function value(i)
    return ARDOUR.LuaAPI.get_plugin_insert_param(insert, i, false)
end

for i, want in ipairs(controls) do
    local n = i - 1
    local port = n + 4
    local _, t = plugin:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
    local d = t[2]
    local input = plugin:parameter_is_input(port)
    print(string.format("parameter %d: %q %s range %g..%g default %g%s%s%s%s", n,
        plugin:parameter_label(port), input and "in" or "out", d.lower, d.upper, d.normal,
        d.logarithmic and " log" or "", d.toggled and " switch" or "",
        d.enumeration and " enum" or "", d.integer_step and " integer" or ""))
    check(plugin:parameter_label(port) == want[1],
        "parameter " .. n .. " is " .. plugin:parameter_label(port))
    check(near(d.lower, want[2]) and near(d.upper, want[3]),
        "parameter " .. n .. " range " .. d.lower .. ".." .. d.upper)
    check(input == (want[5] ~= "out"), "parameter " .. n .. " input " .. tostring(input))
    if want[4] ~= nil then
        check(near(d.normal, want[4]), "parameter " .. n .. " default " .. d.normal)
        check(near(value(n), want[4]), "parameter " .. n .. " value " .. value(n))
    end
    check(d.logarithmic == (want[5] == "log"), "parameter " .. n .. " log " .. tostring(d.logarithmic))
    check(d.enumeration == (want[5] == "enum"), "parameter " .. n .. " enum " .. tostring(d.enumeration))
    check(d.toggled == (want[5] == "toggle"), "parameter " .. n .. " switch " .. tostring(d.toggled))
end

-- The presets, as Ardour lists them (sorted by label).
local listed = {}
for pr in info:get_presets(false):iter() do
    print(string.format("preset %q", pr.label))
    listed[#listed + 1] = pr.label
    check(not pr.user, "preset " .. pr.label .. " is not a factory preset")
end
table.sort(listed)
check(table.concat(listed, "|") == table.concat(presets, "|"), "presets " .. table.concat(listed, "|"))

-- Applying "Vocal Ess" through Ardour sets the plain values of the program.
local vocal = plugin:preset_by_label("Vocal Ess")
check(vocal ~= nil and vocal.valid, "Ardour finds no preset \"Vocal Ess\"")
if vocal ~= nil and vocal.valid then
    check(plugin:load_preset(vocal), "Ardour could not load \"Vocal Ess\"")
    local want = { [1] = 6500, [2] = -30, [3] = 8, [4] = 0, [5] = 0, [6] = 60, [7] = 1, [8] = 0,
        [9] = 1 }
    for n, v in pairs(want) do
        check(near(value(n), v), "after \"Vocal Ess\" parameter " .. n .. " is " .. value(n))
    end
end

-- The meters follow the audio: wait (bounded) until a condition on them holds.
local function waitFor(what, cond)
    for _ = 1, 200 do
        if cond(value(10), value(11), value(12)) then
            print(string.format("meters, %s: gain red. %.3f dB, detector %.3f dB, latency %g",
                what, value(10), value(11), value(12)))
            return
        end
        ARDOUR.LuaAPI.usleep(50000)
    end
    check(false, what .. ": gain red. " .. value(10) .. ", detector " .. value(11))
end

-- The latency the plug-in reports is the latency Ardour compensates.
ARDOUR.LuaAPI.set_processor_param(proc, 2, -60)
waitFor("threshold -60 dB", function(gr, det, lat)
    return gr > 3 and det > -40 and lat == 40
end)
check(insert:signal_latency() == 40, "insert latency " .. tostring(insert:signal_latency()))
print(string.format("latency: insert %d, track %d, track playback %d", insert:signal_latency(),
    track:signal_latency(), track:playback_latency()))
-- The track delays its playback by what the plug-in reports, so that it stays
-- aligned with the others.
check(track:signal_latency() == 40 and track:playback_latency() == 40,
    "the track does not compensate the plug-in's latency")

-- Ardour's bypass drives Power: the plug-in keeps running (its latency stays)
-- and passes the dry signal, so its reduction falls to 0 while it still
-- measures the input.
insert:enable(false)
check(not insert:enabled(), "Ardour did not bypass the plug-in")
waitFor("bypassed", function(gr, det, lat)
    return gr == 0 and det > -40 and lat == 40
end)
check(near(value(9), 0), "bypass left Power at " .. value(9))
check(insert:active(), "bypass switched the plug-in off instead of using Power")
insert:enable(true)
check(near(value(9), 1), "enabling left Power at " .. value(9))
waitFor("enabled again", function(gr, det, lat)
    return gr > 3
end)

finish()
