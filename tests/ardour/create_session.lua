-- Builds a session: a stereo track fed by Ardour's noise generator into
-- Velmora, one parameter changed, saved, then rendered.
dofile (os.getenv ("VELMORA_SCRIPT_DIR") .. "/render_track.lua")

local dir = os.getenv ("VELMORA_SESSION_DIR")
local out = os.getenv ("VELMORA_RENDER_DIR")

AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (dir, "velmora", 48000)
assert (s, "no session")

local tracks = s:new_audio_track (2, 2, nil, 1, "Strings", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()

local noise = ARDOUR.LuaAPI.new_luaproc (s, "ACE Noise")
assert (not noise:isnil (), "no noise generator")
track:add_processor_by_index (noise, 0, nil, true)

local velmora = ARDOUR.LuaAPI.new_plugin (s, "Velmora", ARDOUR.PluginType.VST3, "")
assert (not velmora:isnil (), "Velmora not found")
track:add_processor_by_index (velmora, 1, nil, true)

local plugin = velmora:to_insert ():plugin (0)
print ("parameters", plugin:parameter_count ())

-- "Room balance" (index 3) to 0.9 of its range.
assert (ARDOUR.LuaAPI.set_processor_param (velmora, 3, 0.9))

s:save_state ("", false, false, false, false, false)

render_track (s, "render", out)
