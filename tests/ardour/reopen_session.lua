-- Reopens the saved session, prints the restored Velmora parameters and
-- renders again at once, before anything else can touch them.
dofile (os.getenv ("VELMORA_SCRIPT_DIR") .. "/render_track.lua")

local dir = os.getenv ("VELMORA_SESSION_DIR")
local out = os.getenv ("VELMORA_RENDER_DIR")
local name = os.getenv ("VELMORA_REOPEN_RENDER")

AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session (dir, "velmora")
assert (s, "session did not load")

local track = s:route_by_name ("Strings")
assert (not track:isnil (), "track missing")

local velmora = nil
for i = 0, 8 do
    local proc = track:nth_plugin (i)
    if proc:isnil () then break end
    if proc:to_insert ():plugin (0):name () == "Velmora" then velmora = proc end
end
assert (velmora, "Velmora missing after reopening")

-- "Room balance" (index 3) and "Use imported IR" (index 33).
local balance = ARDOUR.LuaAPI.get_processor_param (velmora, 3, true)
local use_ir = ARDOUR.LuaAPI.get_processor_param (velmora, 33, true)
print ("restored", balance, "useIR", use_ir)

render_track (s, name, out)
