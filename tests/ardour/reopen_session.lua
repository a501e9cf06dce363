-- Reopens the saved session, prints the restored Velmora parameters and
-- exports again at once, before anything else can touch them.
dofile (os.getenv ("VELMORA_SCRIPT_DIR") .. "/export_and_quit.lua")

local dir = os.getenv ("VELMORA_SESSION_DIR")
local out = os.getenv ("VELMORA_EXPORT_DIR")
local name = os.getenv ("VELMORA_REOPEN_EXPORT")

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
if not velmora then
    print ("Velmora missing after reopening")
    os.exit (4)
end

-- "Room balance" (index 3) and "Use imported IR" (index 33).
local balance = ARDOUR.LuaAPI.get_processor_param (velmora, 3, true)
local use_ir = ARDOUR.LuaAPI.get_processor_param (velmora, 33, true)
print ("restored", balance, "useIR", use_ir)

export_and_quit (s, name, out)
