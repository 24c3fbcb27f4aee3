extends Node

# One whole session against a dev server started with --busy, as a game would play it: log in,
# wait to be in the game, walk until the predicted position moves, read every getter, leave the
# tree, which tells the server. The node carries a script of its own (scripted_client.gd), as
# games use it, which must change nothing of what the session does. It
# prints what each getter answers as a shape (shapes.gd) between "--- session ---" and
# "--- end ---"; tests/godot/session.script does the same through engine-host, and both are held
# against one expected file. Waits count frames, never wall-clock time, and quits with 1 when a
# wait ran out.

const Shapes := preload("res://shapes.gd")
const NAME := "Session Walker"
const KEY := "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
# Frames of 1/30 s, as engine-host's script runs them.
const FPS := 30
const FRAMES_TO_LOG_IN := 900
const FRAMES_TO_MOVE := 300

# Every getter, with the arguments the session asks it, in the order the lines come out.
const GETTERS: Array[Array] = [
	["get_my_id"], ["get_ping_ms"], ["get_local_player"], ["get_other_players"],
	["get_character"], ["get_skill_tree"], ["get_abilities"], ["get_classes"], ["get_shots"],
	["get_npcs"], ["get_npc_quests", "Captain Mara"], ["get_shop"], ["get_forge"],
	["get_shopkeepers"], ["is_near_shop"], ["get_group"], ["get_ground_items"], ["get_monsters"],
	["get_chests"], ["get_boss_countdowns"], ["get_spikes"], ["get_blasts"],
	["get_zone_version"], ["get_zone_info"], ["get_find_spots"], ["get_portals"],
	["get_death_pile"], ["get_players_online"], ["get_player_name", 1],
	["find_player", "walker 1"], ["get_next_quest"], ["get_map_width"], ["get_map_height"],
	["get_tile", 0, 0], ["get_character_version"], ["get_talk_range"], ["get_chest_range"],
	["get_tile_size"], ["get_game_version"], ["take_group_invites"], ["take_chat"],
	["take_notices"], ["take_events"],
]

var client: NetClient = preload("res://scripted_client.gd").new()
var waits_ran_out := false
# Made before the session starts: later engines say that they made a NUL character.
var text_with_nul := "hi" + String.chr(0) + "hidden"


func _ready() -> void:
	Engine.max_fps = FPS
	add_child(client)
	print("--- session ---")
	show("connect_to_server", [server_address(), NAME, KEY, false])
	await until("is_in_game", "", true, FRAMES_TO_LOG_IN)
	client.set_input(1, 0, false, false)
	await until_changed("get_local_player", "pos", FRAMES_TO_MOVE)
	client.set_input(0, 0, false, false)
	for method: String in ["is_in_game", "is_connecting", "has_lost_connection",
			"get_rejected_reason"]:
		show(method)
	for getter: Array in GETTERS:
		shape(getter[0], getter.slice(1))
	await check_text_with_nul()
	remove_child(client)
	for method: String in ["is_in_game", "is_connecting", "has_lost_connection"]:
		show(method)
	shape("get_my_id")
	shape("get_other_players")
	print("--- end ---")
	client.free()
	get_tree().quit(1 if waits_ran_out else 0)


# A text holds NUL characters as any other: a chat line crosses to the server and back whole.
# Prints nothing unless it fails, so that the session's lines stay those of engine-host.
func check_text_with_nul() -> void:
	var said := text_with_nul
	client.say("everyone", "", said)
	for i in FRAMES_TO_MOVE:
		await get_tree().process_frame
		var lines: Array[Dictionary] = client.take_chat()
		if not lines.is_empty():
			var heard: String = lines[0].get("text", "")
			if heard != said:
				printerr("FAIL: a chat line with a NUL came back as %d characters: %s" %
						[heard.length(), heard.c_escape()])
			return
	printerr("FAIL: the chat line with a NUL never came back")
	waits_ran_out = true


func server_address() -> String:
	var args := OS.get_cmdline_user_args()
	var at := args.find("--server")
	return args[at + 1] if at >= 0 and at + 1 < args.size() else "127.0.0.1:40000"


func show(method: String, args: Array = []) -> void:
	print("%s: %s" % [method, JSON.stringify(client.callv(method, args))])


func shape(method: String, args: Array = []) -> void:
	print("%s: %s" % [method, Shapes.of(client.callv(method, args))])


func report_wait(what: String, reached: bool, frames: int) -> void:
	print("%s: %s" % [what, "true" if reached else "not within %d frames" % frames])
	waits_ran_out = waits_ran_out or not reached


# The answer of `method`, or with `key` that entry of the dictionary it answers.
func read(method: String, key: String) -> Variant:
	var value: Variant = client.call(method)
	return value.get(key) if key != "" and value is Dictionary else value


func target(method: String, key: String) -> String:
	return method + ("." + key if key != "" else "")


# Up to `frames` frames until the answer equals `wanted` in type and value.
func until(method: String, key: String, wanted: Variant, frames: int) -> void:
	var reached := func() -> bool:
		var now: Variant = read(method, key)
		return typeof(now) == typeof(wanted) and now == wanted
	for i in frames:
		if reached.call():
			break
		await get_tree().process_frame
	report_wait("until " + target(method, key), reached.call(), frames)


func until_changed(method: String, key: String, frames: int) -> void:
	var start: Variant = read(method, key)
	for i in frames:
		if read(method, key) != start:
			break
		await get_tree().process_frame
	report_wait("until-changed " + target(method, key), read(method, key) != start, frames)
