-- Run by ardour_lv2_test.sh and ardour_vst3_test.sh in Ardour's headless Lua session tool
-- (ardour7-lua) with QUESSA_PLUGIN_FORMAT set to LV2 or VST3: Quessa Mono on a mono track,
-- as a singer's microphone is recorded. Ardour lists it under its own identity, gives it one
-- input and one output, compensates its 40 samples, and applies a program, showing the
-- program's own values. A run without failures prints "QUESSA-ARDOUR: PASS".
dofile(assert(os.getenv("QUESSA_ARDOUR_COMMON"), "QUESSA_ARDOUR_COMMON is not set"))

local format = assert(os.getenv("QUESSA_PLUGIN_FORMAT"), "QUESSA_PLUGIN_FORMAT is not set")
local ids = { LV2 = "urn:orvenna:quessa-mono", VST3 = "519B3E0C6A274D1F8E53B170C42D960A" }
local types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
local id = assert(ids[format], "unknown format " .. format)
startSession(48000)
local info = findPlugin(types[format], function(pi)
    return pi.unique_id == id
end, format .. " plug-in " .. id)
check(info.name == "Quessa Mono", "name " .. info.name)
-- A mono track: one input, one output.
local tracks = Session:new_audio_track(1, 1, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track was created")
local track = tracks:front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, id, types[format], "")
assert(not proc:isnil(), "Ardour could not instantiate " .. id)
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "Quessa Mono was not added")
local insert = proc:to_insert()
local plugin = insert:plugin(0)
check(plugin:name() == "Quessa Mono", "plug-in name " .. plugin:name())
local ins = insert:natural_input_streams():n_audio()
local outs = insert:natural_output_streams():n_audio()
print(string.format("ports: %d in, %d out, %d plug-in instance(s)", ins, outs,
    insert:get_count()))
check(ins == 1 and outs == 1, "audio " .. ins .. " in, " .. outs .. " out")
check(insert:get_count() == 1, "Ardour runs " .. insert:get_count() .. " instances")
local function value(i)
    return ARDOUR.LuaAPI.get_plugin_insert_param(insert, i, false)
end
-- A program, applied as Ardour applies presets: its own values come back.
local vocal = plugin:preset_by_label("Vocal Ess")
check(vocal ~= nil and vocal.valid, "Ardour finds no preset Vocal Ess")
if vocal ~= nil and vocal.valid then
    check(plugin:load_preset(vocal), "Ardour could not load \"Vocal Ess\"")
    print("preset loaded: Vocal Ess")
    local want = { [1] = 6500, [2] = -30, [3] = 8, [6] = 60 }
    local shown = false
    for _ = 1, 200 do
        shown = true
        for n, v in pairs(want) do
            shown = shown and value(n) == v
        end
        if shown then
            break
        end
        ARDOUR.LuaAPI.usleep(50000)
    end
    check(shown, string.format("after \"Vocal Ess\": %g %g %g %g", value(1), value(2), value(3),
        value(6)))
end
-- The latency it reports is the latency Ardour compensates on the mono track.
check(insert:signal_latency() == 40, "insert latency " .. tostring(insert:signal_latency()))
print(string.format("latency: insert %d, track %d, track playback %d", insert:signal_latency(),
    track:signal_latency(), track:playback_latency()))
check(track:playback_latency() == 40, "the track does not compensate the plug-in's latency")
insert = nil
plugin = nil
proc = nil
track = nil
tracks = nil
close_session()
finish()
