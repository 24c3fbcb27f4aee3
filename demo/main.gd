extends Node
## The game's root: owns the one NetClient, drains its queues once a frame and hands them to the
## panels, switches between the login screen and the zone, and turns the input map into play.

## Emitted once a frame with everything the queues held, after the panels have had it.
signal news_taken(chat: Array[Dictionary], notices: PackedStringArray,
		events: Array[Dictionary], invites: PackedStringArray)

const Login := preload("res://login/login.gd")
const World := preload("res://world/world.gd")
const Controller := preload("res://world/controller.gd")
const Hud := preload("res://hud/hud.gd")
const PanelDock := preload("res://hud/panel_dock.gd")
const Session := preload("res://session/session.gd")
const Bench := preload("res://session/bench.gd")

@onready var client: NetClient = $Client
@onready var world: World = $World
@onready var controller: Controller = $Controller
@onready var login: Login = $Screen/Login
@onready var hud: Hud = $Screen/Hud
@onready var dock: PanelDock = $Screen/Dock

var _character_version: int = -1
var _zone_version: int = -1
var _held_attack: bool = false
## Set on entering the game, so that the short gap of a zone change keeps the zone on screen.
var _entered: bool = false
## True while a scripted session or the benchmark plays instead of the keyboard and mouse.
var _scripted: bool = false
var _game_shown: bool = true


func _ready() -> void:
	login.setup(client)
	world.setup(client)
	controller.setup(client, world)
	hud.setup(client, world)
	dock.setup(client)
	dock.closed.connect(_on_panel_closed)
	dock.leave_requested.connect(leave)
	login.attempt_started.connect(_on_attempt_started)
	_show_game(false)
	_start_script(Array(OS.get_cmdline_user_args()))


func _process(_delta: float) -> void:
	_take_queues()
	_follow_versions()
	_show_game(is_playing())
	if not _scripted and client.is_in_game():
		_steer_from_input()


## Runs the benchmark or the scripted session when the command line or a headless run asks.
func _start_script(args: Array) -> void:
	if args.has("--bench"):
		var bench: Bench = Bench.new()
		_scripted = true
		add_child(bench)
		bench.start(self, args)
	elif args.has("--server") or DisplayServer.get_name() == "headless":
		var session: Session = Session.new()
		_scripted = true
		add_child(session)
		session.start(self, args)


func _take_queues() -> void:
	var chat: Array[Dictionary] = client.take_chat()
	var notices: PackedStringArray = client.take_notices()
	var events: Array[Dictionary] = client.take_events()
	var invites: PackedStringArray = client.take_group_invites()
	dock.hand_on(chat, notices, events, invites)
	hud.show_notices(notices)
	world.show_events(events)
	news_taken.emit(chat, notices, events, invites)


func _follow_versions() -> void:
	var character_version: int = client.get_character_version()
	var zone_version: int = client.get_zone_version()
	if character_version == _character_version and zone_version == _zone_version:
		return
	_character_version = character_version
	_zone_version = zone_version
	dock.refresh_open()


## True from the first moment in the game until the player leaves or the connection is lost.
func is_playing() -> bool:
	if client.is_in_game():
		_entered = true
	elif not login.is_under_way() or client.is_connecting():
		_entered = false
	return _entered


## A new login: nothing of the session before stays on screen (the feed, the chat, an open
## panel's choices), since the server may hand out a new character.
func _on_attempt_started() -> void:
	_entered = false
	_character_version = -1
	_zone_version = -1
	dock.start_session()
	hud.start_session()
	world.start_session()


## Ends the session and goes back to the login screen.
func leave() -> void:
	login.reset()
	_entered = false
	dock.close_open()


func _show_game(in_game: bool) -> void:
	if in_game == _game_shown:
		return
	_game_shown = in_game
	world.visible = in_game
	hud.visible = in_game
	dock.visible = in_game
	login.visible = not in_game
	if not in_game:
		controller.stop()


func _steer_from_input() -> void:
	var typing: bool = get_viewport().gui_get_focus_owner() is LineEdit
	var direction := Vector2i.ZERO
	if not typing:
		direction.x = int(Input.is_action_pressed("move_right")) - int(Input.is_action_pressed("move_left"))
		direction.y = int(Input.is_action_pressed("move_down")) - int(Input.is_action_pressed("move_up"))
	var dash: bool = not typing and Input.is_action_pressed("dash")
	controller.steer(direction, _held_attack, dash)
	controller.aim_at(world.get_global_mouse_position())


func _unhandled_input(event: InputEvent) -> void:
	if _scripted or not client.is_in_game():
		return
	if event.is_action("attack"):
		_held_attack = event.is_pressed()
		return
	if not event.is_pressed() or event.is_echo():
		return
	if _act_on(event):
		get_viewport().set_input_as_handled()


## One press of a key of the input map; true when it meant something.
func _act_on(event: InputEvent) -> bool:
	for slot: int in range(1, 5):
		if event.is_action("ability_%d" % slot):
			controller.use_ability(slot)
			return true
	if event.is_action("drink_potion"):
		_say_if(not controller.drink_potion(), "You have no potion to drink.")
	elif event.is_action("talk"):
		_say_if(talk() == "", "Nobody is near enough to talk to.")
	elif event.is_action("open_chest"):
		_say_if(controller.open_chest() < 0, "No chest is near enough to open.")
	elif event.is_action("chat"):
		dock.focus_chat()
	elif event.is_action("character"):
		dock.toggle("character")
	elif event.is_action("skills"):
		dock.toggle("skills")
	elif event.is_action("quests"):
		dock.toggle("quests")
	elif event.is_action("close_panel"):
		dock.close_open()
	else:
		return false
	return true


## Tells the player, over the zone, why a key did nothing.
func _say_if(failed: bool, text: String) -> void:
	if failed:
		hud.show_notices(PackedStringArray([text]))


func _on_panel_closed(panel_name: String) -> void:
	if panel_name == "quests":
		controller.stop_talking()


## Talks to the NPC in reach and opens the quest panel on what it offers; "" when nobody is near.
func talk() -> String:
	var npc_name: String = controller.talk()
	if npc_name != "":
		dock.open("quests")
	return npc_name
