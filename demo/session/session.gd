extends Node
## The scripted session: logs in through the login screen and plays through the controller, as a
## player's keys would, for a number of seconds; prints one line per event and a summary, and
## quits with 0 when it got into the game and stayed connected.
##
## Arguments (after `--`): --server HOST:PORT, --name NAME, --password PW, --seconds N, and
## --pictures DIR to save the screenshots of the README on the way (with a party of three more
## players beside the player), and --picture skills to save only the skill tree's picture (against
## a dev server started with --start-level); --login-trials yes to try Cancel and Try again on the
## login screen first (the test's run).

const Main := preload("res://main.gd")
const World := preload("res://world/world.gd")
const Controller := preload("res://world/controller.gd")
const Pilot := preload("res://session/pilot.gd")
const Pictures := preload("res://session/pictures.gd")
const Describe := preload("res://session/describe.gd")
const LoginTrials := preload("res://session/login_trials.gd")
const CharacterPanel := preload("res://panels/character.gd")

const LOGIN_TIMEOUT := 10.0
const FRAMES_PER_SECOND := 60
## One-off actions, at these shares of the session.
const POTION_AT := 0.3
const DASH_AT := 0.5
const ABILITY_AT := 0.6
## Every panel is opened in turn, for this many frames each (not on the way to the pictures).
const PANEL_TOUR_AT := 0.7
const PANEL_TOUR_FRAMES := 6
const CHAT_AT_SECONDS := 1.0
const TALK_SECONDS := 1.0
const CHEST_REACH_SHARE := 0.5
## A potion is drunk when health falls to this share, at most once in this many seconds.
const HURT_SHARE := 0.6
const POTION_WAIT_SECONDS := 5.0

var _main: Main
var _client: NetClient
var _world: World
var _controller: Controller
var _pilot: Pilot
var _pictures: Pictures
var _options: Dictionary = {}
## From the session's own login on; the pictures and the login trials come before it.
var _logging_in: bool = false
var _in_game: bool = false
var _clock: float = 0.0
var _played: float = 0.0
var _lost: bool = false
var _finished: bool = false
var _my_id: int = -1
var _zone: String = ""
var _counts: Dictionary = {"events": 0, "notices": 0, "chat": 0, "invitations": 0, "zones": 0,
		"potions": 0, "swings": 0, "frames": 0}
var _first_pos: Variant = null
var _last_pos: Variant = null
var _walked: float = 0.0
var _said_hello: bool = false
var _last_potion: float = -1.0
var _dashed: bool = false
var _ability_used: bool = false
var _toured: bool = false
var _touring: bool = false
var _opened: Dictionary = {}
var _talked: Dictionary = {}
var _talk_started: float = -1.0
## Monsters by id as last seen, so that an event can name one that has gone from view.
var _monster_names: Dictionary = {}


func start(main: Main, args: Array) -> void:
	_main = main
	_client = main.client
	_world = main.world
	_controller = main.controller
	_options = _read_options(args)
	_pilot = Pilot.new(_world, _controller)
	Engine.max_fps = FRAMES_PER_SECOND
	main.news_taken.connect(_on_news)
	if _options["pictures"] != "":
		_pictures = Pictures.new(_main, _options["pictures"], _options["picture"])
		_pilot.npc_range = Pictures.NPC_WALK_RANGE
		add_child(_pictures)
		if _pictures.wants_login():
			await _pictures.take_login(_options["name"])
			_pictures.bring_party(_options["server"])
	if _options["login-trials"] == "yes":
		var trials: LoginTrials = LoginTrials.new()
		add_child(trials)
		var problems: PackedStringArray = await trials.run(main.login, _options["server"], _options["name"], _options["password"])
		if not problems.is_empty():
			_say("the login screen got stuck: %s" % ", ".join(problems))
			_finish(1)
			return
	_say("logging in to %s as %s" % [_options["server"], _options["name"]])
	# The pictures show the girl's look, which the login picture chose.
	main.login.fill(_options["server"], _options["name"], _options["password"], _pictures != null)
	_logging_in = true
	_clock = 0.0
	main.login.press_connect()


func _read_options(args: Array) -> Dictionary:
	var options := {"server": "127.0.0.1:40000", "name": "Demo%04d" % (randi() % 10000),
			"password": "demo-password", "seconds": 20.0, "pictures": "", "picture": "", "login-trials": ""}
	for i: int in range(0, args.size() - 1):
		var key: String = String(args[i]).trim_prefix("--")
		if options.has(key):
			options[key] = String(args[i + 1])
	options["seconds"] = float(options["seconds"])
	return options


func _process(delta: float) -> void:
	if _finished or not _logging_in:
		return
	_clock += delta
	if not _in_game:
		_wait_for_game()
	else:
		_play(delta)


func _wait_for_game() -> void:
	if _client.is_in_game():
		_in_game = true
		_clock = 0.0
		_my_id = _client.get_my_id()
		_say("in the game as player %d" % _my_id)
		return
	var failed: bool = _main.login.has_failed()
	if failed or _clock > LOGIN_TIMEOUT:
		var status: String = _main.login.status_text()
		_say(status if failed else "no answer from the server")
		_finish(1)


func _play(delta: float) -> void:
	if _client.has_lost_connection() or (not _client.is_in_game() and not _main.is_playing()):
		_lost = true
		_say(_main.login.status_text())
		_end()
		return
	_counts["frames"] += 1
	_played += delta
	_follow_zone()
	_follow_position()
	for id: int in _world.monsters:
		_monster_names[id] = _world.monsters[id]["name"]
	if _pictures != null:
		_pictures.follow(_played)
	if _client.is_in_game():
		_counts["swings"] += 1 if _pilot.drive(_played) else 0
		_one_offs()
	if _played >= _seconds_to_play():
		_end()


func _seconds_to_play() -> float:
	if _pictures != null and not _pictures.done():
		return maxf(_options["seconds"], Pictures.MOST_SECONDS)
	return _options["seconds"]


func _follow_zone() -> void:
	var zone: String = String(_client.get_zone_info().get("name", ""))
	if zone == _zone or zone == "":
		return
	if _zone != "":
		_say("you enter %s" % zone)
	_zone = zone
	_counts["zones"] += 1
	_last_pos = null
	_pilot.new_zone()


func _follow_position() -> void:
	if not _world.local_player.has("pos"):
		return
	var pos: Vector2 = _world.local_player["pos"]
	if _first_pos == null:
		_first_pos = pos
	if _last_pos != null:
		_walked += pos.distance_to(_last_pos)
	_last_pos = pos


func _one_offs() -> void:
	if _pictures != null and _pictures.busy():
		return
	_chat_once()
	_drink_when_due()
	if not _dashed and _played >= _options["seconds"] * DASH_AT:
		_dashed = true
		_pilot.dash_next()
		_say("you dash")
	if not _ability_used and _played >= _options["seconds"] * ABILITY_AT:
		_ability_used = true
		_controller.use_ability(1)
		_say("you use ability 1")
	if not _toured and _pictures == null and _played >= _options["seconds"] * PANEL_TOUR_AT:
		_tour_panels()
	if _touring:
		return
	_open_chest_in_reach()
	_talk_to_npc_in_reach()


## Opens each panel as its button would, with something selected in the character panel.
func _tour_panels() -> void:
	_toured = true
	_touring = true
	_main.dock.close_open()
	_controller.stop_talking()
	_talk_started = -1.0
	var opened: PackedStringArray = PackedStringArray()
	for panel_name: String in _main.dock.TOGGLED:
		if not _main.dock.has_panel(panel_name):
			continue
		_main.dock.open(panel_name)
		if panel_name == "character":
			(_main.dock.panel(panel_name) as CharacterPanel).select_something()
		for frame: int in PANEL_TOUR_FRAMES:
			await get_tree().process_frame
		opened.append(panel_name)
	_main.dock.close_open()
	_touring = false
	_say("you open the panels: %s" % ", ".join(opened))


func _chat_once() -> void:
	if _said_hello or _played < CHAT_AT_SECONDS:
		return
	_said_hello = true
	_client.say("everyone", "", "hello from %s" % _options["name"])
	_say("you say: hello from %s" % _options["name"])


func _drink_when_due() -> void:
	var me: Dictionary = _world.local_player
	if me.is_empty():
		return
	var hp: float = float(me["hp"])
	var hurt: bool = hp > 0.0 and hp <= float(me["max_hp"]) * HURT_SHARE
	var never: bool = _last_potion < 0.0
	# The first potion comes at full health too, to see the server refuse it, but not on the way
	# to the pictures, where the refusal would stand over the town.
	var unhurt_try: bool = never and _pictures == null and _played >= _options["seconds"] * POTION_AT
	var due: bool = (never or _played - _last_potion >= POTION_WAIT_SECONDS) if hurt else unhurt_try
	if not due:
		return
	_last_potion = _played
	var asked: bool = _controller.drink_potion()
	_counts["potions"] += 1 if asked else 0
	_say("you drink a potion" if asked else "no potion to drink")


## Opens a chest once well inside reach, since the server measures from where it has the player.
func _open_chest_in_reach() -> void:
	var id: int = _controller.nearest_closed_chest(_client.get_chest_range() * CHEST_REACH_SHARE)
	if id < 0 or _opened.has(id):
		return
	_controller.open_chest()
	_opened[id] = true
	_pilot.chest_opened(id)
	_say("you open chest %d" % id)


func _talk_to_npc_in_reach() -> void:
	if _talk_started >= 0.0 and _played - _talk_started >= TALK_SECONDS:
		_main.dock.close_open()
		_controller.stop_talking()
		_talk_started = -1.0
	var npc: Dictionary = _controller.nearest_npc(_client.get_talk_range())
	if _talk_started >= 0.0 or npc.is_empty() or _talked.has(npc["name"]):
		return
	var npc_name: String = _main.talk()
	_talked[npc_name] = true
	_pilot.talked_to(npc_name)
	_talk_started = _played
	var quests: Array[Dictionary] = _client.get_npc_quests(npc_name)
	_say("you talk to %s: %d quest(s)" % [npc_name, quests.size()])
	for quest: Dictionary in quests:
		_say("  %s: %s (%s), %d/%d" % [quest["state"], quest["name"], quest["goal"], quest["have"], quest["need"]])


func _on_news(chat: Array[Dictionary], notices: PackedStringArray, events: Array[Dictionary],
		invites: PackedStringArray) -> void:
	if not _in_game or _finished:
		return
	for line: Dictionary in chat:
		_counts["chat"] += 1
		_say(Describe.chat_line(line))
	for notice: String in notices:
		_counts["notices"] += 1
		_say("notice: %s" % notice)
	for event: Dictionary in events:
		_counts["events"] += 1
		_say(Describe.event(event, _target_name(event)))
	for inviter: String in invites:
		_counts["invitations"] += 1
		_say("%s invites you to a group" % inviter)


## Whom an event happened to: "" for the player, else a player's name or a monster's with its id.
func _target_name(event: Dictionary) -> String:
	var id: int = int(event["target_id"])
	if bool(event["is_me"]):
		return ""
	if not bool(event["is_monster"]):
		return _client.get_player_name(id)
	return "%s %d" % [_monster_names.get(id, "monster"), id]


func _end() -> void:
	if _finished:
		return
	_main.leave()
	_print_summary()
	_finish(1 if _lost else 0)


func _print_summary() -> void:
	print("--- summary ---")
	print("%s played %.1f s as player %d" % [_options["name"], _played, _my_id])
	if _first_pos != null and _last_pos != null:
		print("walked %d units, from %s to %s" % [roundi(_walked), Describe.position(_first_pos), Describe.position(_last_pos)])
	print("frames %d, swings %d, events %d, notices %d, chat lines %d, invitations %d" % [
			_counts["frames"], _counts["swings"], _counts["events"], _counts["notices"], _counts["chat"],
			_counts["invitations"]])
	print("zones %d, potions %d, chests opened %d, NPCs talked to %d" % [
			_counts["zones"], _counts["potions"], _opened.size(), _talked.size()])
	if _pictures != null:
		print("pictures %s" % ", ".join(_pictures.taken()))
	print("result: lost the connection" if _lost else "result: played")


func _finish(code: int) -> void:
	_finished = true
	get_tree().quit(code)


func _say(line: String) -> void:
	print("[%6.2f] %s" % [_played, line])
