extends Node

# Checks NetClient as the engine sees it: registration, both call paths, refused calls, and a
# node's life in the scene tree. Prints one FAIL line per failed check and a summary, and quits
# with 1 when anything failed.

# The method table, in registration order. int32 and float32 are int and float to scripts.
const METHODS: Array[String] = [
	"check_name(name: String) -> String const",
	"check_password(password: String) -> String const",
	"password_key(name: String, password: String) -> String const",
	"connect_to_server(address: String, name: String, key_hex: String, girl: bool) -> bool",
	"set_input(dx: int, dy: int, attack: bool, dash: bool) -> void",
	"set_aim(angle: float, distance: float) -> void",
	"get_skill_tree() -> Dictionary const",
	"learn_skill(key: String) -> void",
	"reset_skills() -> void",
	"use_ability(slot: int) -> void",
	"get_abilities() -> Array[Dictionary] const",
	"choose_class(class: String) -> void",
	"get_classes() -> Array[Dictionary] const",
	"get_shots() -> Dictionary const",
	"leave_server() -> void",
	"has_lost_connection() -> bool const",
	"get_rejected_reason() -> String const",
	"is_in_game() -> bool const",
	"is_connecting() -> bool const",
	"get_my_id() -> int const",
	"get_ping_ms() -> float const",
	"get_local_player() -> Dictionary const",
	"get_other_players() -> Dictionary const",
	"get_character() -> Dictionary const",
	"get_npcs() -> Array[Dictionary] const",
	"get_npc_quests(npc_name: String) -> Array[Dictionary] const",
	"accept_quest(quest: int) -> void",
	"hand_in_quest(quest: int) -> void",
	"abandon_quest(quest: int) -> void",
	"get_talk_range() -> float const",
	"get_character_version() -> int const",
	"use_item(slot: int) -> void",
	"drop_item(slot: int) -> void",
	"unequip(slot: String) -> void",
	"buy(kind: int) -> void",
	"sell(slot: int, count: int) -> void",
	"recall(on: bool) -> void",
	"buy_back(index: int) -> void",
	"set_look(girl: bool) -> void",
	"move_item(from: int, to: int) -> void",
	"get_shop() -> Array[Dictionary] const",
	"get_forge() -> Array[Dictionary] const",
	"craft(kind: int) -> void",
	"choose_arrows(kind: int) -> void",
	"get_shopkeepers() -> PackedVector2Array const",
	"is_near_shop() -> bool const",
	"set_pvp(on: bool) -> void",
	"set_talking(on: bool) -> void",
	"invite_to_group(player_id: int) -> void",
	"answer_invite(accept: bool) -> void",
	"leave_group() -> void",
	"get_group() -> PackedInt64Array const",
	"take_group_invites() -> PackedStringArray",
	"drink_potion(kind: int) -> bool",
	"take_notices() -> PackedStringArray",
	"take_chat() -> Array[Dictionary]",
	"say(channel: String, to: String, text: String) -> void",
	"get_ground_items() -> Dictionary const",
	"get_monsters() -> Dictionary const",
	"get_chests() -> Dictionary const",
	"open_chest(chest_id: int) -> void",
	"get_chest_range() -> float const",
	"get_boss_countdowns() -> Array[Dictionary] const",
	"take_events() -> Array[Dictionary]",
	"get_map_width() -> int const",
	"get_map_height() -> int const",
	"get_tile(x: int, y: int) -> int const",
	"get_spikes() -> Array[Dictionary] const",
	"get_blasts() -> Array[Dictionary] const",
	"get_zone_version() -> int const",
	"get_zone_info() -> Dictionary const",
	"get_find_spots() -> Array[Dictionary] const",
	"get_portals() -> Array[Dictionary] const",
	"get_death_pile() -> Dictionary const",
	"get_players_online() -> Array const",
	"get_player_name(player_id: int) -> String const",
	"find_player(name: String) -> int const",
	"get_next_quest() -> Dictionary const",
	"get_game_version() -> int const",
	"get_tile_size() -> float const",
]

# "Alice Smith" with "Secret1", for the development login-key prefix.
const DEFAULT_PREFIX_KEY := "fabf5eaca454ae1e1146688d0dd5a80fc7cf52b184f5416f09e89fbd6694f3c0"

const ScriptedClient := preload("res://scripted_client.gd")

var checks := 0
var failures := 0


func _ready() -> void:
	# The same project also plays a session or runs the benchmark against a dev server.
	var args := OS.get_cmdline_user_args()
	for mode: String in ["--session", "--bench"]:
		if mode in args:
			var script: GDScript = load("res://%s.gd" % mode.trim_prefix("--"))
			add_child(script.new())
			return
	check_registration()
	check_method_list()
	var client := NetClient.new()
	check_constants(client)
	check_login(client)
	check_refused_calls(client)
	check_names_for_text(client)
	check_values(client)
	client.free()
	await check_scene_node()
	await check_life_in_tree(NetClient.new())
	var scripted: ScriptedClient = ScriptedClient.new()
	await check_life_in_tree(scripted)
	check(scripted.frames > 0 and scripted.exits == 1, "the script's own callbacks ran too")
	scripted.free()
	await check_other_threads()
	await check_freed_in_tree()
	print("net_client engine checks: %d passed, %d failed" % [checks - failures, failures])
	get_tree().quit(1 if failures > 0 else 0)


func check(ok: bool, what: String) -> void:
	checks += 1
	if not ok:
		failures += 1
		printerr("FAIL: ", what)


# Equal in type and value: 64 and 64.0 differ.
func same(actual: Variant, expected: Variant, what: String) -> void:
	check(typeof(actual) == typeof(expected) and actual == expected,
			"%s: got %s, expected %s" % [what, var_to_str(actual), var_to_str(expected)])


func check_registration() -> void:
	check(ClassDB.class_exists("NetClient"), "NetClient is a known class")
	same(String(ClassDB.get_parent_class("NetClient")), "Node", "base class")
	check(ClassDB.can_instantiate("NetClient"), "NetClient is instantiable")
	same(ClassDB.class_get_property_list("NetClient", true).size(), 0, "properties")
	same(ClassDB.class_get_signal_list("NetClient", true).size(), 0, "signals")
	same(ClassDB.class_get_integer_constant_list("NetClient", true).size(), 0, "constants")


func type_text(info: Dictionary) -> String:
	if info["type"] == TYPE_NIL:
		return "void"
	if info["type"] == TYPE_ARRAY and info["hint"] == PROPERTY_HINT_ARRAY_TYPE:
		return "Array[%s]" % info["hint_string"]
	return type_string(info["type"])


func signature(method: Dictionary) -> String:
	var args := PackedStringArray()
	for arg: Dictionary in method["args"]:
		args.append("%s: %s" % [arg["name"], type_text(arg)])
	var text := "%s(%s) -> %s" % [method["name"], ", ".join(args), type_text(method["return"])]
	if method["flags"] & METHOD_FLAG_CONST:
		text += " const"
	return text


func check_method_list() -> void:
	var listed := ClassDB.class_get_method_list("NetClient", true)
	same(listed.size(), METHODS.size(), "number of methods")
	for i in mini(listed.size(), METHODS.size()):
		var method: Dictionary = listed[i]
		same(signature(method), METHODS[i], "method %d" % (i + 1))
		same(method["flags"] & ~METHOD_FLAG_CONST, METHOD_FLAG_NORMAL, "%s flags" % method["name"])
		same(method["default_args"].size(), 0, "%s default arguments" % method["name"])


func check_constants(client: NetClient) -> void:
	# Statically typed calls go through the pointer call, call() and callv() through the
	# variant call.
	var talk: float = client.get_talk_range()
	var chest: float = client.get_chest_range()
	var tile: float = client.get_tile_size()
	var version: int = client.get_game_version()
	same(talk, 64.0, "get_talk_range")
	same(chest, 48.0, "get_chest_range")
	same(tile, 32.0, "get_tile_size")
	same(version, 30, "get_game_version")
	same(client.call("get_talk_range"), 64.0, "call get_talk_range")
	same(client.call("get_chest_range"), 48.0, "call get_chest_range")
	same(client.callv("get_tile_size", []), 32.0, "callv get_tile_size")
	same(client.callv("get_game_version", []), 30, "callv get_game_version")


func check_login(client: NetClient) -> void:
	var short_name: String = client.check_name("")
	same(short_name, "Name must be at least 2 characters.", "check_name empty")
	same(client.check_name("Alice Smith"), "", "check_name acceptable")
	same(client.call("check_name", "A"), "Name must be at least 2 characters.", "call check_name")
	same(client.check_password("abc"), "Password must be at least 4 characters.", "short password")
	same(client.call("check_password", "Secret1"), "", "call check_password acceptable")

	var key: String = client.password_key("Alice Smith", "Secret1")
	same(key.length(), 64, "password_key is 64 hexadecimal digits")
	same(client.call("password_key", "Alice Smith", "Secret1"), key, "call password_key")
	if "default-key-prefix" in OS.get_cmdline_user_args():
		same(key, DEFAULT_PREFIX_KEY, "password_key with the development prefix")
	# Text crosses both ways as UTF-8: names that clean to the same lower case share a key.
	same(client.password_key("ΌΔΥΣΣΕΎΣ", "pass"), client.call("password_key", "όδυσσεύς", "pass"),
			"password_key of a Greek name in either case")


func check_refused_calls(client: NetClient) -> void:
	var key: String = client.password_key("Alice Smith", "Secret1")
	# Each refusal prints one error: the engine's own for a wrong count or type (callv() then
	# answers null; call() would stop this function with a script error), the binding's for a
	# number that does not fit, after which the call answers the method's neutral answer.
	same(client.callv("get_tile", [1]), null, "one argument too few")
	same(client.callv("check_name", ["a", "b"]), null, "one argument too many")
	same(client.callv("connect_to_server", ["127.0.0.1:9", "Alice Smith", key]), null,
			"connect_to_server with an argument missing")
	same(client.is_connecting(), false, "a refused connect_to_server starts nothing")
	same(client.callv("check_name", [5]), null, "an int for a String")
	# Outside the map get_tile answers 3 (Wall); a refused call answers the same, not 0 (Floor).
	same(client.callv("get_tile", [1.5, 0]), 3, "a fraction for an int32")
	same(client.callv("get_tile", [5000000000, 0]), 3, "an int beyond int32")
	same(client.callv("get_my_id", []), -1, "get_my_id")
	same(client.callv("set_aim", [1e300, 0.0]), null, "a float beyond float32")
	same(client.callv("set_aim", [NAN, 0.0]), null, "NaN for a float32")
	var big_int := 3000000000
	var refused: int = client.get_tile(big_int, 0)
	same(refused, 3, "a typed call with an int beyond int32 answers Wall")
	var big_float := 1e40
	client.set_aim(big_float, 1.0)
	client.set_aim(1.0, INF)
	client.set_aim(-INF, 1.0)
	# What converts without loss is accepted.
	same(client.call("get_tile", 1.0, 2.0), client.get_tile(1, 2), "whole floats for int32")
	same(client.call("get_player_name", true), "", "a bool for an int")
	same(client.call("find_player", "nobody"), -1, "find_player after the refusals")
	same(client.get_talk_range(), 64.0, "the node stays usable")


# A String parameter takes a StringName or a NodePath as the engine's own methods do, through
# both call paths.
func check_names_for_text(client: NetClient) -> void:
	var name := &"nobody"
	same(client.find_player(name), -1, "a typed call with a StringName")
	same(client.call("find_player", name), -1, "a variant call with a StringName")
	same(client.call("check_name", &"A"), "Name must be at least 2 characters.",
			"check_name of a StringName")
	same(client.call("check_name", NodePath("A")), "Name must be at least 2 characters.",
			"check_name of a NodePath")
	var path := NodePath("Alice Smith")
	same(client.check_name(path), "", "a typed call with a NodePath")
	same(client.password_key(&"Alice Smith", &"Secret1"),
			client.password_key("Alice Smith", "Secret1"), "password_key of StringNames")


# The views' values as the engine reads them: every kind of value the library builds.
func check_values(client: NetClient) -> void:
	var me: Dictionary = client.get_local_player()
	same(me.get("pos"), Vector2(0, 0), "local player position")
	same(me.get("hp"), 100, "local player health")
	same(me.get("class"), "Adventurer", "local player class")
	var npc: Dictionary = client.get_npcs()[0]
	same(typeof(npc.get("pos")), TYPE_VECTOR2, "an NPC position")
	check(npc.get("pos") != Vector2.ZERO, "an NPC stands somewhere: %s" % var_to_str(npc))
	var shopkeepers: PackedVector2Array = client.get_shopkeepers()
	check(shopkeepers.size() > 0 and shopkeepers[0] != Vector2.ZERO,
			"shopkeeper positions: %s" % var_to_str(shopkeepers))
	var classes: Array[Dictionary] = client.get_classes()
	check(classes.size() > 1, "several classes")
	same(typeof(classes[0].get("branches")), TYPE_PACKED_STRING_ARRAY, "class branches")
	check(not classes[0]["branches"].is_empty(), "a class has branches")
	var forge: Array[Dictionary] = client.get_forge()
	var materials: Array = forge[0].get("materials", [])
	check(not materials.is_empty() and materials.get_typed_builtin() == TYPE_DICTIONARY,
			"forge materials are an Array[Dictionary]: %s" % var_to_str(materials))
	same(client.get_map_width() > 0 and client.get_map_height() > 0, true, "the town has a size")


# A NetClient saved in a scene is made by the engine as the scene loads.
func check_scene_node() -> void:
	var scene: Node = load("res://editor_scene.tscn").instantiate()
	add_child(scene)
	await get_tree().process_frame
	var client := scene.get_node("Client") as NetClient
	check(client != null, "the scene's Client is a NetClient")
	if client:
		check(client.is_processing_internal(), "the scene's NetClient processes")
		same(client.get_tile_size(), 32.0, "the scene's NetClient answers")
	scene.free()


func check_neutral(client: NetClient) -> void:
	same(client.has_lost_connection(), false, "has_lost_connection")
	same(client.get_rejected_reason(), "", "get_rejected_reason")
	same(client.is_in_game(), false, "is_in_game")
	same(client.is_connecting(), false, "is_connecting")
	same(client.get_my_id(), -1, "get_my_id")
	same(client.get_ping_ms(), 0.0, "get_ping_ms")
	same(client.get_character_version(), 0, "get_character_version")
	same(client.get_zone_version(), 0, "get_zone_version")
	same(client.get_player_name(1), "", "get_player_name")
	same(client.find_player("nobody"), -1, "find_player")
	same(client.is_near_shop(), false, "is_near_shop")
	same(client.get_group(), PackedInt64Array(), "get_group")
	same(client.take_group_invites(), PackedStringArray(), "take_group_invites")
	same(client.take_notices(), PackedStringArray(), "take_notices")
	for name: String in ["get_other_players", "get_character", "get_shots", "get_skill_tree",
			"get_ground_items", "get_monsters", "get_chests", "get_death_pile", "get_next_quest"]:
		same(client.call(name), {}, name)
	var chat: Array[Dictionary] = client.take_chat()
	var events: Array[Dictionary] = client.take_events()
	var countdowns: Array[Dictionary] = client.get_boss_countdowns()
	var spikes: Array[Dictionary] = client.get_spikes()
	var blasts: Array[Dictionary] = client.get_blasts()
	for list: Array[Dictionary] in [chat, events, countdowns, spikes, blasts]:
		check(list.is_empty() and list.get_typed_builtin() == TYPE_DICTIONARY,
				"empty Array[Dictionary]: %s" % var_to_str(list))
	var online: Array = client.get_players_online()
	check(online.is_empty() and not online.is_typed(), "get_players_online is an empty Array")


# Up to about two seconds: the first frame should already send.
func wait_for_packets(udp: PacketPeerUDP) -> int:
	for i in 1000:
		if udp.get_available_packet_count() > 0:
			break
		await get_tree().process_frame
		OS.delay_msec(2)
	return udp.get_available_packet_count()


# A plain NetClient and one with a script of its own run the frame loop alike, and drop the
# connection on leaving the tree.
func check_life_in_tree(client: NetClient) -> void:
	var kind := "a scripted NetClient" if client.get_script() else "a NetClient"
	add_child(client)
	await get_tree().process_frame
	check(client.is_processing_internal(), kind + " in the tree processes")
	check_neutral(client)

	# A local socket shows whether the frame loop runs: it sends the connection requests.
	var udp := PacketPeerUDP.new()
	same(udp.bind(0, "127.0.0.1"), OK, "bind a local socket")
	var key: String = client.password_key("Alice Smith", "Secret1")
	var address := "127.0.0.1:%d" % udp.get_local_port()
	same(client.connect_to_server(address, "Alice Smith", key, false), true, "connect_to_server")
	same(client.is_connecting(), true, "is_connecting after connect_to_server")
	check(await wait_for_packets(udp) > 0, "the frame loop of %s sends connection requests" % kind)

	remove_child(client)
	same(client.is_connecting(), false, "leaving the tree drops the connection of " + kind)
	same(client.get_talk_range(), 64.0, "usable out of the tree")
	if not client.get_script():
		client.free()
	udp.close()


# While the node is in the tree, a call from another thread is refused with an error, answers
# the neutral answer and changes nothing; out of the tree it runs.
func check_other_threads() -> void:
	var client := NetClient.new()
	add_child(client)
	var key: String = client.password_key("Alice Smith", "Secret1")
	same(client.connect_to_server("127.0.0.1:9", "Alice Smith", key, false), true,
			"connect_to_server on the main thread")
	var answers := []
	var worker := Thread.new()
	worker.start(func() -> void:
		client.leave_server()
		answers.append(client.connect_to_server("127.0.0.1:10", "Bob", key, false))
		answers.append(client.get_tile(-1, -1))
		answers.append(client.call("get_my_id")))
	worker.wait_to_finish()
	same(answers, [false, 3, -1], "calls from another thread answer their neutral answers")
	same(client.is_connecting(), true, "calls from another thread change nothing")
	await get_tree().process_frame
	remove_child(client)
	worker = Thread.new()
	worker.start(func() -> bool: return client.check_name("Alice Smith") == "")
	same(worker.wait_to_finish(), true, "out of the tree another thread may call")
	client.free()


func check_freed_in_tree() -> void:
	var client := NetClient.new()
	add_child(client)
	var key: String = client.password_key("Alice Smith", "Secret1")
	same(client.connect_to_server("127.0.0.1:9", "Alice Smith", key, false), true,
			"connect_to_server before freeing")
	await get_tree().process_frame
	client.free()
	await get_tree().process_frame
	same(get_child_count(), 0, "a NetClient freed in the tree is gone")
