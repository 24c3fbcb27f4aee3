extends Node

# A benchmark, not a test: against a dev server started with --busy (50 players and 120 monsters
# in the arrival zone) it logs in, times the busy getters and the node's frame, and prints the
# figures. tests/godot/run_bench.sh starts the server and runs it:
#   godot --headless --path PROJECT -- --bench --server HOST:PORT
#
# Getters: each round times one call of get_monsters (or get_other_players), GDScript building
# the same Dictionary itself with literal keys from values it holds ready, and duplicate(true) of
# the getter's answer; the figure is the median over the rounds, so a stray slow round does not
# count. Goal: the getter at most half of either.
#
# The frame: the engine runs the _process of a tree's nodes in order of process_priority, so a
# probe node just before the NetClient and one just after it bracket the node's own frame. The
# gap between the two stamps is the NetClient's _process plus the engine's step from one node to
# the next; that step is measured the same way with nothing between the probes, and both are
# printed. Frames are counted from the first one after login while the zone streams in: every
# server tick sends a snapshot of the 51 players and 120 monsters. Goal: median below 40 us,
# max below 200 us.

const NAME := "Bench Walker"
const KEY := "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
const FPS := 60
const FRAMES_TO_LOG_IN := 1800
const ROUNDS := 200
const FRAMES_TIMED := 600


class Probe:
	extends Node
	var stamp := 0

	func _process(_delta: float) -> void:
		stamp = Time.get_ticks_usec()


var client := NetClient.new()
var before := Probe.new()
var after := Probe.new()


func _ready() -> void:
	Engine.max_fps = FPS
	before.process_priority = -1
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
	print("NetClient frame while the zone streams in: ", gaps_text(await gaps(FRAMES_TIMED)))
	var monsters: Dictionary = client.get_monsters()
	var players: Dictionary = client.get_other_players()
	print("in view: %d monsters, %d other players" % [monsters.size(), players.size()])
	time_getter("get_monsters", monster_values(monsters), build_monsters)
	time_getter("get_other_players", player_values(players), build_players)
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


# The time from the probe before to the probe after, for each of `frames` frames.
func gaps(frames: int) -> PackedInt64Array:
	var out := PackedInt64Array()
	await get_tree().process_frame
	for i in frames:
		await get_tree().process_frame
		out.append(after.stamp - before.stamp)
	return out


func gaps_text(values: PackedInt64Array) -> String:
	var sorted := values.duplicate()
	sorted.sort()
	return "median %d us, max %d us over %d frames" % [
		sorted[sorted.size() / 2], sorted[sorted.size() - 1], sorted.size()]


func median(values: PackedInt64Array) -> float:
	var sorted := values.duplicate()
	sorted.sort()
	return float(sorted[sorted.size() / 2])


func time_getter(method: String, values: Dictionary, build: Callable) -> void:
	var getter := PackedInt64Array()
	var built := PackedInt64Array()
	var copied := PackedInt64Array()
	var answer: Dictionary = client.call(method)
	for i in ROUNDS:
		var start := Time.get_ticks_usec()
		answer = get_busy(method)
		var middle := Time.get_ticks_usec()
		var own: Dictionary = build.call(values)
		var end := Time.get_ticks_usec()
		var copy := answer.duplicate(true)
		var last := Time.get_ticks_usec()
		getter.append(middle - start)
		built.append(end - middle)
		copied.append(last - end)
		if own.size() != answer.size() or copy.size() != answer.size():
			printerr("bench: %s sizes differ" % method)
	var g := median(getter)
	var b := median(built)
	var c := median(copied)
	print("%s (%d entries): getter %.0f us, GDScript literal build %.0f us, duplicate(true) %.0f us"
			% [method, answer.size(), g, b, c])
	print("%s ratios: getter / literal build %.2fx, getter / duplicate(true) %.2fx (goal <= 0.5x)"
			% [method, g / b, g / c])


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
