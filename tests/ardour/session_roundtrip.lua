-- Ardour side of the session round trip, run by session_roundtrip.sh through ardour7-lua (headless Ardour,
-- dummy audio backend). FORMAT is VST3 or LV2.
--
--   ardour7-lua session_roundtrip.lua create DIR NAME SECONDS FORMAT
--       new session DIR/NAME.ardour with one stereo track holding a take of SECONDS (recorded from the
--       dummy backend; the caller swaps its audio for the test signal afterwards), MoteKiln2 inserted
--       first on the track, grain length, dry/wet, voices and window set away from their defaults, saved.
--       For the LV2 it first checks how Ardour describes the settings' parameters (label, range, unit).
--   ardour7-lua session_roundtrip.lua reopen DIR NAME FORMAT
--       loads the saved session, checks that the plug-in came back (for the VST3, with the four values;
--       for the LV2, prints the values Ardour shows, see lv2_values), saves again.
--
-- Lines starting with "FAIL:" say what went wrong; the script then stops with an error (exit status 1).

io.stdout:setvbuf ("no")

local PLUGIN = "MoteKiln2"
local MAKER = "Velkaro"
local TRACK = "Signal"

-- A VST3's values in Ardour are normalised 0..1; these ranges map them to the plug-in's own units. An LV2's
-- parameters are Ardour plug-in properties, set and read in the plug-in's own units.
local SETTINGS = {
	{ id = "grainLen", names = { "GrainLength", "GrainLenght" }, lo = 10, hi = 2000, value = 500, unit = "ms" },
	{ id = "dryWet", names = { "DryWet", "Dry/Wet" }, lo = 0, hi = 100, value = 60, unit = "%" },
	{ id = "voices", names = { "Voices" }, lo = 1, hi = 10, value = 4, unit = "" },
	{ id = "windowType", names = { "Window Type" }, lo = 0, hi = 4, value = 3, unit = "" },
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
	return string.format ("%s by %s (%s)", plugin:name (), plugin:maker (), plugin:unique_id ())
end

local function check_values (proc, controls)
	local ok = true
	for _, s in ipairs (SETTINGS) do
		local c = find_control (controls, s)
		local v = read_value (proc, c.index)
		local expected = normalised (s)
		local good = v ~= nil and math.abs (v - expected) < 1e-4
		say (string.format ("%-10s (host name %-13s #%2d) = %8.3f %-2s  normalised %.6f, expected %.6f  %s",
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

-- Ardour shows an LV2's parameters (its patch:writable properties) as plug-in property controls, named
-- "property-" and the property's URI, which ends in the parameter's ID.
local function lv2_properties (proc)
	local auto = proc:to_automatable ()
	local list = {}
	for p in auto:all_automatable_params ():iter () do
		local ac = auto:automation_control (p, false)
		local id = not ac:isnil () and ac:name ():match ("^property%-.*:(%w+)$")
		if id then
			list[id] = ac
		end
	end
	return list
end

local function lv2_property (properties, setting)
	local ac = properties[setting.id]
	if not ac then
		fail ("Ardour shows no property for the LV2 parameter " .. setting.id)
	end
	return ac
end

-- How Ardour describes the LV2's parameters: every one listed, and the settings' labels, ranges and units.
-- (Ardour's Lua reaches the descriptor's label, range, default, display format and its toggle, integer and
-- enumeration flags, not the scale points.)
local function lv2_check_descriptors (properties)
	local ids = {}
	for id in pairs (properties) do
		ids[#ids + 1] = id
	end
	table.sort (ids)
	for _, id in ipairs (ids) do
		local d = properties[id]:desc ()
		say (string.format ("%-14s label %-16s range %g..%g default %-6g format %-9s toggle %-5s integer %-5s enum %s",
			id, '"' .. d.label .. '"', d.lower, d.upper, d.normal, '"' .. d.print_fmt .. '"', tostring (d.toggled),
			tostring (d.integer_step), tostring (d.enumeration)))
	end
	say (string.format ("%d parameters as Ardour plug-in properties", #ids))
	for _, s in ipairs (SETTINGS) do
		local d = lv2_property (properties, s):desc ()
		if d.label ~= s.names[1] then
			fail (string.format ("Ardour labels %s '%s', expected '%s'", s.id, d.label, s.names[1]))
		end
		if d.lower ~= s.lo or d.upper ~= s.hi then
			fail (string.format ("Ardour gives %s the range %g..%g, expected %g..%g", s.id, d.lower, d.upper, s.lo, s.hi))
		end
		if s.unit ~= "" and not d.print_fmt:find (s.unit, 1, true) then
			fail (string.format ("Ardour shows %s as '%s', without its unit %s", s.id, d.print_fmt, s.unit))
		end
	end
end

-- Ardour keeps no values of an LV2's properties in the session and starts them at 0; the plug-in's own
-- state (checked by the caller) holds them. Shown here for the record, not checked.
local function lv2_values (properties)
	for _, s in ipairs (SETTINGS) do
		local v = lv2_property (properties, s):get_value ()
		say (string.format ("%-10s Ardour shows %8.3f %-2s (set before saving: %g)", s.id, v, s.unit, s.value))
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

local function create (dir, name, seconds, format)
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

	local proc = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN, ARDOUR.PluginType[format], "")
	if proc:isnil () then
		fail ("Ardour does not know the " .. format .. " plug-in " .. PLUGIN .. " (bundle not found or not scanned)")
	end
	local plugin = proc:to_insert ():plugin (0)
	if plugin:maker () ~= MAKER then
		fail ("the plug-in named " .. PLUGIN .. " is made by '" .. plugin:maker () .. "'")
	end
	if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then
		fail ("Ardour could not insert " .. PLUGIN .. " on the track")
	end
	say ("inserted " .. describe_plugin (plugin))

	if format == "LV2" then
		local properties = lv2_properties (proc)
		lv2_check_descriptors (properties)
		for _, s in ipairs (SETTINGS) do
			lv2_property (properties, s):set_value (s.value, PBD.GroupControlDisposition.NoGroup)
		end
		lv2_values (properties)
		save ()
		close_session ()
		say ("closed")
		return
	end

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

local function reopen (dir, name, format)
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
	if insert:type () ~= ARDOUR.PluginType[format] then
		fail (PLUGIN .. " came back as another kind of plug-in than " .. format)
	end
	if not proc:active () then
		fail (PLUGIN .. " came back deactivated")
	end
	local plugin = insert:plugin (0)
	say ("found " .. describe_plugin (plugin))

	if format == "LV2" then
		lv2_values (lv2_properties (proc))
	else
		check_values (proc, control_inputs (plugin))
	end
	save ()
	close_session ()
	say ("closed")
end

local mode = arg[1]
if mode == "create" and arg[5] and ARDOUR.PluginType[arg[5]] then
	create (arg[2], arg[3], tonumber (arg[4]), arg[5])
elseif mode == "reopen" and arg[4] and ARDOUR.PluginType[arg[4]] then
	reopen (arg[2], arg[3], arg[4])
else
	fail ("usage: session_roundtrip.lua create DIR NAME SECONDS VST3|LV2 | reopen DIR NAME VST3|LV2")
end
