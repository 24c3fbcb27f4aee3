extends Node
## The benchmark (`--bench`): logs in, walks out of town into the fields, and there measures the
## engine's frame time with and without the demo's drawing, the NetClient's own frame loop, and
## each getter the demo calls per frame beside a deep copy of its value (what building such a
## value costs at least). Prints one table and quits.
##
## Arguments (after `--`): --server HOST:PORT, --name NAME, --frames N, --crowd N (other players
## who come along, 8 unless given), --stay (measure where the player arrives instead, as in a
## zone that a busy server fills; no crowd then unless --crowd is given).

const Main := preload("res://main.gd")
const Pilot := preload("res://session/pilot.gd")
const Crowd := preload("res://session/crowd.gd")

const SETTLE_SECONDS := 2.0
const CALLS_PER_GETTER := 200
const LOGIN_TIMEOUT := 10.0
const WALK_TIMEOUT := 40.0
## The getters the world, the status bar, the panel dock and the main scene call every frame.
const GETTERS: Array[String] = ["get_local_player", "get_other_players", "get_monsters", "get_shots",
		"get_chests", "get_ground_items", "get_spikes", "get_blasts", "get_npcs",
		"get_boss_countdowns", "get_find_spots", "get_death_pile", "get_abilities", "get_ping_ms",
		"get_zone_info", "get_zone_version", "get_character_version", "take_events", "take_notices",
		"take_chat", "take_group_invites", "is_in_game", "is_connecting", "has_lost_connection",
		"is_near_shop"]

enum Stage { LOGIN, WALK, SETTLE, DRAWN, BARE, NO_LOOP, DONE }

var _main: Main
var _client: NetClient
var _pilot: Pilot
var _crowd: Crowd
var _frames: int = 300
var _stage: Stage = Stage.LOGIN
var _clock: float = 0.0
var _count: int = 0
var _last_usec: int = 0
var _sums: Dictionary = {}
var _sleep_usec: int = OS.low_processor_usage_mode_sleep_usec
var _stay: bool = false


func start(main: Main, args: Array) -> void:
	_main = main
	_client = main.client
	_pilot = Pilot.new(main.world, main.controller)
	_pilot.errands = false
	var server: String = _argument(args, "--server", "127.0.0.1:40000")
	_frames = int(_argument(args, "--frames", str(_frames)))
	_stay = args.has("--stay")
	Engine.max_fps = 60
	var player_name: String = _argument(args, "--name", "Bench%04d" % (randi() % 10000))
	main.login.fill(server, player_name, "bench-password")
	main.login.press_connect()
	_crowd = Crowd.new()
	add_child(_crowd)
	_crowd.start(server, player_name + "Crowd", int(_argument(args, "--crowd", "0" if _stay else "8")))


func _argument(args: Array, key: String, fallback: String) -> String:
	var at: int = args.find(key)
	return String(args[at + 1]) if at >= 0 and at + 1 < args.size() else fallback


func _process(delta: float) -> void:
	_clock += delta
	match _stage:
		Stage.LOGIN:
			_wait_for_game()
		Stage.WALK:
			_walk_out(delta)
		Stage.SETTLE:
			if _clock >= SETTLE_SECONDS:
				_begin(Stage.DRAWN)
		Stage.DRAWN, Stage.BARE, Stage.NO_LOOP:
			_measure_frame()


func _wait_for_game() -> void:
	if _client.is_in_game():
		_clock = 0.0
		_stage = Stage.SETTLE if _stay else Stage.WALK
	elif _client.has_lost_connection() or _clock > LOGIN_TIMEOUT:
		print("bench: could not get into the game: %s" % _main.login.status_text())
		get_tree().quit(1)


## Out of the safe town, where the monsters are, with the crowd coming along.
func _walk_out(_delta: float) -> void:
	var out: bool = not bool(_client.get_zone_info().get("safe", true))
	if out and (_crowd.out_of_town() == _crowd.get_child_count() or _clock > WALK_TIMEOUT):
		_main.controller.stop()
		_clock = 0.0
		_stage = Stage.SETTLE
	elif _clock > WALK_TIMEOUT:
		print("bench: did not find the way out of town")
		get_tree().quit(1)
	elif out:
		_main.controller.stop()
	elif _client.is_in_game():
		var doors: PackedVector2Array = _main.world.tiles.door_centres()
		if not doors.is_empty():
			_crowd.walk_to(doors[0])
		_pilot.drive(_clock)


func _begin(stage: Stage) -> void:
	_stage = stage
	_count = -1
	_sums[stage] = 0
	_last_usec = Time.get_ticks_usec()
	var drawn: bool = stage == Stage.DRAWN
	_main.world.visible = drawn
	_main.hud.visible = drawn
	_client.set_process(stage != Stage.NO_LOOP)
	Engine.max_fps = 0
	# Without a window the engine sleeps after every frame; the frames are timed without it.
	OS.low_processor_usage_mode_sleep_usec = 0


## Each stage times its frames from one `_process` to the next, uncapped.
func _measure_frame() -> void:
	var now: int = Time.get_ticks_usec()
	_count += 1
	if _count > 0:
		_sums[_stage] += now - _last_usec
	_last_usec = now
	if _count < _frames:
		return
	if _stage == Stage.DRAWN:
		_begin(Stage.BARE)
	elif _stage == Stage.BARE:
		_begin(Stage.NO_LOOP)
	else:
		_finish()


func _finish() -> void:
	_client.set_process(true)
	Engine.max_fps = 60
	OS.low_processor_usage_mode_sleep_usec = _sleep_usec
	_stage = Stage.DONE
	_main.world.visible = true
	_main.world.read_views()
	_print_table()
	_main.leave()
	get_tree().quit(0)


func _print_table() -> void:
	var world := _main.world
	print("bench: %s, %d monsters, %d other players, %d shots, %d items on the ground; %d frames a row" % [
			_client.get_zone_info().get("name", ""), world.monsters.size(), world.other_players.size(),
			world.shots.size(), world.ground_items.size(), _frames])
	print("| %-40s | %10s | %10s |" % ["what", "µs", "copy µs"])
	print("|%s|%s|%s|" % ["-".repeat(42), "-".repeat(12), "-".repeat(12)])
	var drawn: float = _mean(Stage.DRAWN)
	var bare: float = _mean(Stage.BARE)
	var loop: float = bare - _mean(Stage.NO_LOOP)
	_row("frame, with the demo drawing", drawn, "")
	_row("frame, demo hidden", bare, "")
	_row("the demo's share: getters and drawing", drawn - bare, "")
	_row("NetClient frame loop (_process)", loop, "")
	var getters: float = 0.0
	for getter: String in GETTERS:
		var timing: Vector2 = _time_getter(getter)
		getters += timing.x
		_row(getter, timing.x, "%.1f" % timing.y if timing.y >= 0.0 else "")
	_row("all getters of a frame", getters, "")
	_row("library per frame: loop and getters", loop + getters, "")


func _row(what: String, usec: float, copy: String) -> void:
	print("| %-40s | %10.1f | %10s |" % [what, usec, copy])


func _mean(stage: Stage) -> float:
	return float(_sums.get(stage, 0)) / maxf(float(_frames), 1.0)


## Mean µs of one call, and of a deep copy of what it returned (-1 when the value has no copy).
func _time_getter(getter: String) -> Vector2:
	var begin: int = Time.get_ticks_usec()
	var value: Variant = _call_many(getter, CALLS_PER_GETTER)
	var call_usec: float = float(Time.get_ticks_usec() - begin) / CALLS_PER_GETTER
	if not (value is Dictionary or value is Array):
		return Vector2(call_usec, -1.0)
	begin = Time.get_ticks_usec()
	for i: int in CALLS_PER_GETTER:
		value.duplicate(true)
	return Vector2(call_usec, float(Time.get_ticks_usec() - begin) / CALLS_PER_GETTER)


## Calls one getter `times` times as the demo's typed code calls it (the engine's fast path, not
## `call`), with the loop inside each branch so that choosing the getter is not timed.
func _call_many(getter: String, times: int) -> Variant:
	var value: Variant = null
	match getter:
		"get_local_player":
			for i: int in times:
				value = _client.get_local_player()
		"get_other_players":
			for i: int in times:
				value = _client.get_other_players()
		"get_monsters":
			for i: int in times:
				value = _client.get_monsters()
		"get_shots":
			for i: int in times:
				value = _client.get_shots()
		"get_chests":
			for i: int in times:
				value = _client.get_chests()
		"get_ground_items":
			for i: int in times:
				value = _client.get_ground_items()
		"get_spikes":
			for i: int in times:
				value = _client.get_spikes()
		"get_blasts":
			for i: int in times:
				value = _client.get_blasts()
		"get_npcs":
			for i: int in times:
				value = _client.get_npcs()
		"get_boss_countdowns":
			for i: int in times:
				value = _client.get_boss_countdowns()
		"get_find_spots":
			for i: int in times:
				value = _client.get_find_spots()
		"get_death_pile":
			for i: int in times:
				value = _client.get_death_pile()
		"get_abilities":
			for i: int in times:
				value = _client.get_abilities()
		"get_ping_ms":
			for i: int in times:
				value = _client.get_ping_ms()
		"get_zone_info":
			for i: int in times:
				value = _client.get_zone_info()
		"get_zone_version":
			for i: int in times:
				value = _client.get_zone_version()
		"get_character_version":
			for i: int in times:
				value = _client.get_character_version()
		"take_events":
			for i: int in times:
				value = _client.take_events()
		"take_notices":
			for i: int in times:
				value = _client.take_notices()
		"take_chat":
			for i: int in times:
				value = _client.take_chat()
		"take_group_invites":
			for i: int in times:
				value = _client.take_group_invites()
		"is_in_game":
			for i: int in times:
				value = _client.is_in_game()
		"is_connecting":
			for i: int in times:
				value = _client.is_connecting()
		"has_lost_connection":
			for i: int in times:
				value = _client.has_lost_connection()
		"is_near_shop":
			for i: int in times:
				value = _client.is_near_shop()
	return value
