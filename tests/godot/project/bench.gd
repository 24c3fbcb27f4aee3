extends Node

# A benchmark, not a test: against a dev server started with --busy (50 players and 120 monsters
# in the arrival zone) it logs in, times the busy getters and the node's frame, and prints the
# figures. tests/godot/run_bench.sh starts the server and runs it:
#   godot --headless --path PROJECT -- --bench --server HOST:PORT
#
# The frame: the engine runs the _process of a tree's nodes in order of process_priority, so a
# probe node just before the NetClient and one just after it bracket the node's own frame. GDScript
# has no thread CPU clock (Time.get_ticks_usec is wall time, and the thread's CPU time in /proc is
# only brought up to date at the scheduler's tick), so the bracket is wall time, and it is the
# thread's CPU time in the frames where the thread kept its core throughout: each probe reads how
# many times the thread has been put on a core (/proc/thread-self/schedstat, third field), and a
# frame whose count changed inside the bracket is left out and counted. The engine's own step from
# one node to the next is measured the same way with nothing between the probes. Frames are timed
# from the first one after login while the zone streams in: every server tick sends a snapshot of
# the 51 players and 120 monsters. The time inside the socket calls is not visible from here: run
# the benchmark with TRACE=1 (tests/godot/run_bench.sh) for the calls and their time per frame.
# Goal: median below 40 us.
#
# Getters: each round times the getter's build of its value and, apart, the free of the value it
# returned before; the engine's duplicate(true) of the getter's previous value and the free of the
# previous copy; GDScript building the same Dictionary with literal keys from values it holds ready,
# and its free. Each is timed on its own, interleaved round by round, and the figure is the median
# over the rounds. "paced" runs one timing a frame, as a game calls a getter, so each meets caches
# the frame in between has used; "hot loop" runs them back to back, where the copy reads a value
# still in the cache. Goal: the getter's build, paced, at most 0.8x duplicate(true).

const NAME := "Bench Walker"
const KEY := "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
const FPS := 60
const FRAMES_TO_LOG_IN := 1800
const ROUNDS := 200
const FRAMES_TIMED := 600


class Probe:
	extends Node
	var stamp := 0
	var switches := 0
	var opens_bracket := false

	func _process(_delta: float) -> void:
		# The count is read outside the bracket on both sides, so the file's read is not timed.
		if opens_bracket:
			switches = times_on_core()
			stamp = Time.get_ticks_usec()
		else:
			stamp = Time.get_ticks_usec()
			switches = times_on_core()

	# How many times this thread has been put on a core; -1 where the kernel does not say.
	func times_on_core() -> int:
		var file := FileAccess.open("/proc/thread-self/schedstat", FileAccess.READ)
		if file == null:
			return -1
		var fields := file.get_line().split(" ")
		return fields[2].to_int() if fields.size() >= 3 else -1


class Gaps:
	var kept := PackedInt64Array()
	var switched := 0


var client := NetClient.new()
var before := Probe.new()
var after := Probe.new()


func _ready() -> void:
	Engine.max_fps = FPS
	before.process_priority = -1
	before.opens_bracket = true
	after.process_priority = 1
	add_child(before)
	add_child(after)
	print("step between two nodes (nothing between the probes): ", gaps_text(await gaps(120)))
	client.process_priority = 0
	add_child(client)
	if not client.connect_to_server(server_address(), NAME, KEY, false):
		return finish("connect_to_server refused the address %s" % server_address())
	for i in FRAMES_TO_LOG_IN:
		if client.is_in_game():
			break
		await get_tree().process_frame
	if not client.is_in_game():
		return finish("not in the game within %d frames" % FRAMES_TO_LOG_IN)
	var first_frame := Engine.get_process_frames()
	print("NetClient frame while the zone streams in: ", gaps_text(await gaps(FRAMES_TIMED)))
	print("frames in the game so far: %d" % (Engine.get_process_frames() - first_frame))
	var monsters: Dictionary = client.get_monsters()
	var players: Dictionary = client.get_other_players()
	print("in view: %d monsters, %d other players" % [monsters.size(), players.size()])
	for paced: bool in [true, false]:
		await time_getter("get_monsters", monster_values(monsters), build_monsters, paced)
		await time_getter("get_other_players", player_values(players), build_players, paced)
	print("frames from login to the end: %d" % (Engine.get_process_frames() - first_frame))
	client.leave_server()
	finish("")


func finish(problem: String) -> void:
	if problem != "":
		printerr("bench: ", problem)
	get_tree().quit(1 if problem != "" else 0)


func server_address() -> String:
	var args := OS.get_cmdline_user_args()
	var at := args.find("--server")
	return args[at + 1] if at >= 0 and at + 1 < args.size() else "127.0.0.1:40000"


# The time from the probe before to the probe after in each of `frames` frames, keeping only the
# frames in which the thread stayed on its core.
func gaps(frames: int) -> Gaps:
	var out := Gaps.new()
	await get_tree().process_frame
	for i in frames:
		await get_tree().process_frame
		if before.switches < 0 or after.switches != before.switches:
			out.switched += 1
		else:
			out.kept.append(after.stamp - before.stamp)
	return out


func gaps_text(frames: Gaps) -> String:
	if frames.kept.is_empty():
		return "no frame kept its core (%d switched out)" % frames.switched
	var sorted := frames.kept.duplicate()
	sorted.sort()
	return "CPU time median %d us, max %d us over %d frames (%d left out: switched out)" % [
		sorted[sorted.size() / 2], sorted[sorted.size() - 1], sorted.size(), frames.switched]


func median(values: PackedInt64Array) -> float:
	var sorted := values.duplicate()
	sorted.sort()
	return float(sorted[sorted.size() / 2])


func time_getter(method: String, values: Dictionary, build: Callable, paced: bool) -> void:
	var getter := PackedInt64Array()
	var getter_free := PackedInt64Array()
	var copied := PackedInt64Array()
	var copy_free := PackedInt64Array()
	var built := PackedInt64Array()
	var built_free := PackedInt64Array()
	var answer: Dictionary = get_busy(method)
	var copy: Dictionary = answer.duplicate(true)
	var own: Dictionary = build.call(values)
	for i in ROUNDS:
		if paced:
			await get_tree().process_frame
		var start := Time.get_ticks_usec()
		var fresh := get_busy(method)
		var middle := Time.get_ticks_usec()
		answer = fresh
		var end := Time.get_ticks_usec()
		getter.append(middle - start)
		getter_free.append(end - middle)
		if paced:
			await get_tree().process_frame
		start = Time.get_ticks_usec()
		var fresh_copy := answer.duplicate(true)
		middle = Time.get_ticks_usec()
		copy = fresh_copy
		end = Time.get_ticks_usec()
		copied.append(middle - start)
		copy_free.append(end - middle)
		if paced:
			await get_tree().process_frame
		start = Time.get_ticks_usec()
		var fresh_own: Dictionary = build.call(values)
		middle = Time.get_ticks_usec()
		own = fresh_own
		end = Time.get_ticks_usec()
		built.append(middle - start)
		built_free.append(end - middle)
		if own.size() != answer.size() or copy.size() != answer.size():
			printerr("bench: %s sizes differ" % method)
	var way := "paced" if paced else "hot loop"
	var g := median(getter)
	var c := median(copied)
	var b := median(built)
	print("%s, %s (%d entries): build / free: getter %.0f / %.0f us, duplicate(true) %.0f / %.0f us, GDScript literal build %.0f / %.0f us"
			% [method, way, answer.size(), g, median(getter_free), c, median(copy_free), b,
				median(built_free)])
	print("%s, %s ratios: getter / duplicate(true) %.2fx%s, getter / GDScript build %.2fx"
			% [method, way, g / c, " (goal <= 0.8x)" if paced else "", g / b])


# Statically typed, so the call takes the pointer path a game's typed script takes.
func get_busy(method: String) -> Dictionary:
	if method == "get_monsters":
		return client.get_monsters()
	return client.get_other_players()


# The values of each entry in key order, ready for a builder that only writes.
func monster_values(monsters: Dictionary) -> Dictionary:
	var out := {}
	for id: int in monsters:
		out[id] = monsters[id].values()
	return out


func player_values(players: Dictionary) -> Dictionary:
	var out := {}
	for id: int in players:
		out[id] = players[id].values()
	return out


func build_monsters(values: Dictionary) -> Dictionary:
	var out := {}
	for id: int in values:
		var v: Array = values[id]
		out[id] = {
			"pos": v[0], "facing": v[1], "hp": v[2], "max_hp": v[3], "kind": v[4], "name": v[5],
			"size": v[6], "attacking": v[7], "dazed": v[8], "asleep": v[9], "slowed": v[10],
			"furious": v[11], "shielded": v[12], "fighters": v[13], "boss": v[14],
		}
	return out


func build_players(values: Dictionary) -> Dictionary:
	var out := {}
	for id: int in values:
		var v: Array = values[id]
		var buffs: Array[Dictionary] = []
		out[id] = {
			"pos": v[0], "facing": v[1], "hp": v[2], "max_hp": v[3], "level": v[4], "swing": v[5],
			"dashing": v[6], "alive": v[7], "pvp": v[8], "weapon": v[9], "armor": v[10],
			"helm": v[11], "boots": v[12], "class": v[13], "girl": v[14], "swings": v[15],
			"asleep": v[16], "slowed": v[17], "shielded": v[18], "courage": v[19],
			"recall": v[20], "buffs": buffs, "aim": v[22], "name": v[23],
		}
	return out
