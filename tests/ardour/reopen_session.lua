-- Reopens the saved session and prints the restored Velmora parameter.
local dir = os.getenv ("VELMORA_SESSION_DIR")

AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session (dir, "velmora")
assert (s, "session did not load")

local track = s:route_by_name ("Strings")
assert (not track:isnil (), "track missing")

for i = 0, 8 do
    local proc = track:nth_plugin (i)
    if proc:isnil () then break end
    local plugin = proc:to_insert ():plugin (0)
    if plugin:name () == "Velmora" then
        local value = ARDOUR.LuaAPI.get_processor_param (proc, 3, true)
        print ("restored", value)
        os.exit (math.abs (value - 0.9) < 0.001 and 0 or 3)
    end
end

print ("Velmora missing after reopening")
os.exit (4)
