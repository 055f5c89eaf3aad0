-- Ardour side of the session round trip, run by session_roundtrip.sh through ardour7-lua (headless Ardour,
-- dummy audio backend).
--
--   ardour7-lua session_roundtrip.lua create DIR NAME SECONDS
--       new session DIR/NAME.ardour with one stereo track holding a take of SECONDS (recorded from the
--       dummy backend; the caller swaps its audio for the test signal afterwards), MoteKiln2 inserted
--       first on the track, grain length, dry/wet and voices set away from their defaults, saved.
--   ardour7-lua session_roundtrip.lua reopen DIR NAME
--       loads the saved session, checks that the plug-in and the three values came back, saves again.
--
-- Lines starting with "FAIL:" say what went wrong; the script then stops with an error (exit status 1).

io.stdout:setvbuf ("no")

local PLUGIN = "MoteKiln2"
local MAKER = "Velkaro"
local TRACK = "Signal"

-- Values Ardour sees are normalised 0..1; these ranges map them to the plug-in's own units.
local SETTINGS = {
	{ id = "grainLen", names = { "GrainLength", "GrainLenght" }, lo = 10, hi = 2000, value = 500, unit = "ms" },
	{ id = "dryWet", names = { "DryWet", "Dry/Wet" }, lo = 0, hi = 100, value = 60, unit = "%" },
	{ id = "voices", names = { "Voices" }, lo = 1, hi = 10, value = 4, unit = "" },
}

local function fail (message)
	print ("FAIL: " .. message)
	error (message, 0)
end

local function say (message)
	print ("  [ardour] " .. message)
end

local function start_engine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if not backend or backend:isnil () then
		fail ("Ardour's dummy audio backend is not available")
	end
	say ("audio backend: " .. AudioEngine:current_backend_name ())
end

-- Index (as Ardour's Lua API counts) of each input control, by the name the plug-in gives it.
local function control_inputs (plugin)
	local list = {}
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (j) and plugin:parameter_is_control (j) then
			list[#list + 1] = { index = j, label = plugin:parameter_label (j) }
		end
	end
	return list
end

local function find_control (controls, setting)
	for _, name in ipairs (setting.names) do
		for _, c in ipairs (controls) do
			if c.label == name then
				return c
			end
		end
	end
	fail (string.format ("the plug-in shows no parameter named %s", table.concat (setting.names, " or ")))
end

local function normalised (setting)
	return (setting.value - setting.lo) / (setting.hi - setting.lo)
end

local function plain (setting, v)
	return setting.lo + v * (setting.hi - setting.lo)
end

local function read_value (proc, index)
	local v = ARDOUR.LuaAPI.get_processor_param (proc, index, true)
	return v
end

local function describe_plugin (plugin)
	return string.format ("%s by %s (VST3 class %s)", plugin:name (), plugin:maker (), plugin:unique_id ())
end

local function check_values (proc, controls)
	local ok = true
	for _, s in ipairs (SETTINGS) do
		local c = find_control (controls, s)
		local v = read_value (proc, c.index)
		local expected = normalised (s)
		local good = v ~= nil and math.abs (v - expected) < 1e-4
		say (string.format ("%-9s (host name %-12s #%2d) = %8.3f %-2s  normalised %.6f, expected %.6f  %s",
			s.id, '"' .. c.label .. '"', c.index, plain (s, v or 0), s.unit, v or -1, expected, good and "ok" or "WRONG"))
		if not good then
			print (string.format ("FAIL: %s came back as %s, expected %s", s.id, tostring (v and plain (s, v)), s.value))
			ok = false
		end
	end
	if not ok then
		fail ("parameter values did not survive the session round trip")
	end
end

local function save ()
	-- Parameter changes reach the plug-in with the next processed cycles; give them time before its state is
	-- asked for.
	sleep (1)
	local rv = Session:save_state ("", false, false, false, false, false)
	if rv ~= 0 then
		fail ("Ardour could not save the session (" .. tostring (rv) .. ")")
	end
	say ("session saved")
end

local function record_take (track, seconds)
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	sleep (0.5)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	sleep (seconds)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 100 do
		if not Session:transport_rolling () then
			break
		end
		sleep (0.1)
	end
	sleep (0.5)
	Session:disable_record (false, false)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)

	local regions = track:playlist ():region_list ()
	if regions:size () ~= 1 then
		fail (string.format ("expected one recorded region, found %d", regions:size ()))
	end
	for r in regions:iter () do
		local channels = r:to_audioregion ():n_channels ()
		say (string.format ("recorded take '%s': %d channels, %d samples", r:name (), channels, r:length ():samples ()))
		if channels ~= 2 then
			fail ("the recorded take is not stereo")
		end
	end
end

local function create (dir, name, seconds)
	start_engine ()
	if not create_session (dir, name, 48000) then
		fail ("Ardour could not create a session in " .. dir)
	end
	say ("created session " .. dir .. "/" .. name .. ".ardour at 48 kHz")

	local tracks = Session:new_audio_track (2, 2, nil, 1, TRACK, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then
		fail ("could not add a stereo audio track")
	end
	local track = tracks:front ()
	say (string.format ("added audio track '%s' (%d in, %d out)", track:name (),
		track:n_inputs ():n_audio (), track:n_outputs ():n_audio ()))

	record_take (track, seconds)

	local proc = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN, ARDOUR.PluginType.VST3, "")
	if proc:isnil () then
		fail ("Ardour does not know the VST3 plug-in " .. PLUGIN .. " (bundle not found or not scanned)")
	end
	local plugin = proc:to_insert ():plugin (0)
	if plugin:maker () ~= MAKER then
		fail ("the plug-in named " .. PLUGIN .. " is made by '" .. plugin:maker () .. "'")
	end
	if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then
		fail ("Ardour could not insert " .. PLUGIN .. " on the track")
	end
	say ("inserted " .. describe_plugin (plugin))

	local controls = control_inputs (plugin)
	local labels = {}
	for _, c in ipairs (controls) do
		labels[#labels + 1] = c.label
	end
	say (string.format ("%d parameters: %s", #controls, table.concat (labels, ", ")))

	for _, s in ipairs (SETTINGS) do
		local c = find_control (controls, s)
		if not ARDOUR.LuaAPI.set_processor_param (proc, c.index, normalised (s)) then
			fail ("Ardour refused a value for " .. c.label)
		end
	end
	check_values (proc, controls)
	save ()
	close_session ()
	say ("closed")
end

local function reopen (dir, name)
	start_engine ()
	if not load_session (dir, name) then
		fail ("Ardour could not load " .. dir .. "/" .. name .. ".ardour")
	end
	say ("loaded session " .. dir .. "/" .. name .. ".ardour")

	local route = Session:route_by_name (TRACK)
	if route:isnil () then
		fail ("the track '" .. TRACK .. "' is missing from the reloaded session")
	end
	local track = route:to_track ()
	local regions = track:playlist ():region_list ()
	say (string.format ("track '%s' holds %d region(s)", route:name (), regions:size ()))
	if regions:size () ~= 1 then
		fail ("the track's region did not come back")
	end

	local proc = route:nth_plugin (0)
	if proc:isnil () or proc:name () ~= PLUGIN then
		fail (PLUGIN .. " is no longer on the track after reloading the session")
	end
	local insert = proc:to_insert ()
	if insert:type () ~= ARDOUR.PluginType.VST3 then
		fail (PLUGIN .. " came back as another kind of plug-in")
	end
	if not proc:active () then
		fail (PLUGIN .. " came back deactivated")
	end
	local plugin = insert:plugin (0)
	say ("found " .. describe_plugin (plugin))

	check_values (proc, control_inputs (plugin))
	save ()
	close_session ()
	say ("closed")
end

local mode = arg[1]
if mode == "create" and arg[4] then
	create (arg[2], arg[3], tonumber (arg[4]))
elseif mode == "reopen" and arg[3] then
	reopen (arg[2], arg[3])
else
	fail ("usage: session_roundtrip.lua create DIR NAME SECONDS | reopen DIR NAME")
end
