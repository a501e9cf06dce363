-- Renders two seconds of the track "Strings" through its processors into
-- <folder>/<name>.wav (its first channel), as Ardour's "bounce with
-- processing" does. The session's export (freewheeling export graph) is not
-- used: Ardour 7.3 corrupts its heap tearing that graph down on its process
-- thread, now and then, with any plug-in on the track. The script then ends
-- normally and ardour-lua closes the session and the engine in order.
function render_track (session, name, folder)
    local track = session:route_by_name ("Strings"):to_track ()
    assert (not track:isnil (), "no track \"Strings\"")
    local region = track:bounce_range (0, 96000, ARDOUR.InterThreadInfo (), track:main_outs (), false, name)
    assert (not region:isnil (), "the track did not render")
    assert (region:length ():samples () == 96000, "the rendering is not two seconds long")

    local from = assert (io.open (region:source (0):to_filesource ():path (), "rb"))
    local to = assert (io.open (folder .. "/" .. name .. ".wav", "wb"))
    to:write (from:read ("a"))
    from:close ()
    to:close ()
    print ("rendered")
end
