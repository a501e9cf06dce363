-- Exports two seconds of the session as a WAV file named `name` into `folder`,
-- then leaves without closing the session (Ardour may crash closing it after
-- an export).
function export_and_quit (session, name, folder)
    local export = session:simple_export ()
    export:set_name (name)
    export:set_folder (folder)
    export:set_range (0, 96000)
    assert (export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV preset")
    assert (export:run_export (), "export failed")
    print ("exported")
    -- exit() tears down Ardour's tempo map while the engine's process thread
    -- still runs the session through it: stop that thread first.
    assert (AudioEngine:stop (false) == 0, "the engine did not stop")
    os.exit (0)
end
