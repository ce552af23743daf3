-- Run by ardour_editions_test.sh in Ardour's headless Lua session tool (ardour7-lua): the LV2
-- and the VST 3 edition render the same audio bit for bit in Ardour once it has applied the
-- same program to both. A source track records a second of the dummy backend's white noise;
-- its region goes onto two stereo tracks, one with each edition, both given "Vocal Ess" as
-- Ardour applies presets; Ardour bounces each track through its plug-in and the script
-- compares the two renders sample for sample, and checks that both cut the noise (so equal
-- renders are no pass-through). A run without failures prints "QUESSA-ARDOUR: PASS".
dofile(assert(os.getenv("QUESSA_ARDOUR_COMMON"), "QUESSA_ARDOUR_COMMON is not set"))

local editions = {
    { name = "LV2", id = "urn:orvenna:quessa", type = ARDOUR.PluginType.LV2 },
    { name = "VST3", id = "73F817D0BE108ACD8028F3D13D98A3A5", type = ARDOUR.PluginType.VST3 },
}
-- The settings' parameter indices end before Power, which means on in LV2 and bypass in
-- VST 3.
local kSettings = 9
local kRate = 48000
local function value(insert, i)
    return ARDOUR.LuaAPI.get_plugin_insert_param(insert, i, false)
end
-- Waits (bounded) until cond() holds; returns whether it did.
local function waitFor(cond)
    for _ = 1, 200 do
        if cond() then
            return true
        end
        ARDOUR.LuaAPI.usleep(20000)
    end
    return false
end

startSession(kRate)

local function newTrack(name)
    local tracks = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true, false)
    assert(tracks:size() == 1, "no track " .. name .. " was created")
    local track = tracks:front()
    track:input():disconnect_all(nil)
    return track
end

-- The source track takes the noise of the first two capture ports; the edition tracks take
-- no input, so until the bounce their plug-ins see nothing but silence.
local source = newTrack("Source")
for i = 0, 1 do
    assert(source:input():connect(source:input():audio(i), "system:capture_" .. (i + 1), nil) == 0,
        "the source track is not connected to the capture ports")
end
for _, e in ipairs(editions) do
    e.track = newTrack(e.name)
    e.proc = ARDOUR.LuaAPI.new_plugin(Session, e.id, e.type, "")
    assert(not e.proc:isnil(), "Ardour could not instantiate " .. e.name .. " " .. e.id)
    assert(e.track:add_processor_by_index(e.proc, 0, nil, true) == 0, e.name .. " was not added")
    e.insert = e.proc:to_insert()
    local plugin = e.insert:plugin(0)
    local vocal = plugin:preset_by_label("Vocal Ess")
    assert(vocal ~= nil and vocal.valid, e.name .. ": Ardour finds no preset Vocal Ess")
    check(plugin:load_preset(vocal), e.name .. ": Ardour could not load \"Vocal Ess\"")
end

-- Ardour shows the program's own values on both instances, the same ones.
local want = { [1] = 6500, [2] = -30, [3] = 8, [4] = 0, [6] = 60 }
for _, e in ipairs(editions) do
    check(waitFor(function()
        for n, v in pairs(want) do
            if value(e.insert, n) ~= v then
                return false
            end
        end
        return true
    end), e.name .. ": Ardour does not show the values of \"Vocal Ess\"")
end
for n = 0, kSettings - 1 do
    local lv2, vst3 = value(editions[1].insert, n), value(editions[2].insert, n)
    print(string.format("parameter %d: LV2 %.9g, VST3 %.9g", n, lv2, vst3))
    check(lv2 == vst3, string.format("parameter %d: LV2 %.9g, VST3 %.9g", n, lv2, vst3))
end

-- A second of noise, recorded on the source track.
source:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
assert(waitFor(function()
    return Session:transport_sample() > kRate
end), "the transport did not roll")
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
assert(waitFor(function()
    return Session:transport_stopped() and source:playlist():n_regions() == 1
end), "no region was recorded")
local take = nil
for region in source:playlist():region_list():iter() do
    take = region
end
local from = take:position():samples()
local to = from + take:length():samples()
print(string.format("render: recorded %d samples", to - from))
for _, e in ipairs(editions) do
    e.track:playlist():add_region(ARDOUR.RegionFactory.clone_region(take, true, false),
        take:position(), 1, false, 0, 0, false)
end

-- Both renders start from the plug-in's switch-on state, so only the value cells enter the
-- comparison, not how each got there: Ardour applies the LV2 preset as port values, which the
-- plug-in glides to, but the VST 3 program as a program change, which resets the plug-in.
for _, e in ipairs(editions) do
    e.insert:deactivate()
    e.insert:activate()
end

-- Reads every sample of a region, channel by channel (1-based tables).
local function samples(region)
    local readable = region:to_audioregion():to_readable()
    local mem = ARDOUR.DSP.DspShm(8192)
    local channels = {}
    for c = 0, readable:n_channels() - 1 do
        local data = {}
        local pos = 0
        repeat
            local n = readable:read(mem:to_float(0), pos, 8192, c)
            local chunk = mem:to_float(0):array()
            for i = 1, n do
                data[pos + i] = chunk[i]
            end
            pos = pos + n
        until n < 8192
        channels[c + 1] = data
    end
    return channels
end
local function energy(data)
    local sum = 0
    for i = 1, #data do
        sum = sum + data[i] * data[i]
    end
    return sum
end

-- Ardour bounces each track up to and including its plug-in, compensating its latency.
local input = samples(take)
for _, e in ipairs(editions) do
    local bounced = e.track:bounce_range(from, to, ARDOUR.InterThreadInfo(), e.proc, true,
        "render " .. e.name, false)
    assert(not bounced:isnil(), e.name .. ": Ardour did not bounce the track")
    e.output = samples(bounced)
    check(#e.output == 2, e.name .. ": " .. #e.output .. " channels rendered")
end

-- The renders agree sample for sample; both are the noise with its highs cut (by more than
-- the 0.25 dB the oversampling filters alone take off white noise, as with Range at 0 dB).
for c = 1, 2 do
    local lv2, vst3, dry = editions[1].output[c], editions[2].output[c], input[c]
    check(#dry == to - from and #lv2 == #dry and #vst3 == #dry,
        string.format("channel %d: %d input, %d LV2, %d VST3 samples", c, #dry, #lv2, #vst3))
    local differing, largest = 0, 0
    for i = 1, math.max(#lv2, #vst3) do
        if lv2[i] ~= vst3[i] then
            differing = differing + 1
            largest = math.max(largest, math.abs((lv2[i] or 0) - (vst3[i] or 0)))
        end
    end
    print(string.format("render: channel %d, %d samples differ (largest by %g)", c, differing,
        largest))
    check(differing == 0, string.format("channel %d: %d samples differ, the largest by %g", c,
        differing, largest))
    for _, e in ipairs(editions) do
        local cut = 10 * math.log(energy(dry) / energy(e.output[c]), 10)
        print(string.format("render: channel %d, %s cuts %.2f dB", c, e.name, cut))
        check(cut > 0.5, string.format("channel %d: %s cuts %.2f dB", c, e.name, cut))
    end
end

for _, e in ipairs(editions) do
    e.insert = nil
    e.proc = nil
    e.track = nil
end
source = nil
take = nil
close_session()
finish()
