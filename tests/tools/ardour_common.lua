-- What every Ardour test script runs first (ardour_lua_session.sh hands its path over in
-- QUESSA_ARDOUR_COMMON): checks that count failures without stopping the script, a session
-- on the dummy audio backend, finding a scanned plug-in, and the closing line the driver looks
-- for ("QUESSA-ARDOUR: PASS" when no check failed).

session_dir = assert(os.getenv("QUESSA_SESSION_DIR"), "QUESSA_SESSION_DIR is not set")
failures = 0

function check(ok, what)
    if not ok then
        failures = failures + 1
        print("FAIL: " .. what)
    end
end

-- Starts the dummy audio backend, white noise on every capture port, and creates the
-- session "quessa" at `rate` in session_dir.
function startSession(rate)
    ARDOUR.config():set_hide_dummy_backend(false)
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    assert(not backend:isnil(), "Ardour has no dummy audio backend")
    backend:set_device_name("Uniform White Noise")
    assert(AudioEngine:start() == 0, "the dummy audio backend did not start")
    assert(create_session(session_dir, "quessa", rate), "no session was created")
end

-- The plug-in of `pluginType` that Ardour's scan lists and `matches` accepts (the last one
-- listed); stops the script, naming `what`, when there is none.
function findPlugin(pluginType, matches, what)
    local info = nil
    for pi in ARDOUR.LuaAPI.list_plugins():iter() do
        if pi.type == pluginType and matches(pi) then
            info = pi
        end
    end
    return assert(info, "Ardour lists no " .. what)
end

function finish()
    if failures == 0 then
        print("QUESSA-ARDOUR: PASS")
    else
        print("QUESSA-ARDOUR: " .. failures .. " failures")
    end
end
