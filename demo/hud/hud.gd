extends Control
## The status bar along the bottom (health, level and experience, zone, ping, the four abilities,
## potion wait, dash charge), the running buffs above the zone, the latest refusal or notice, and
## the respawn countdown.

const World := preload("res://world/world.gd")
const Meter := preload("res://hud/meter.gd")

const NOTICE_SECONDS := 4.0

@onready var _health: Meter = %Health
@onready var _experience: Meter = %Experience
@onready var _zone_name: Label = %ZoneName
@onready var _zone_line: Label = %ZoneLine
@onready var _abilities: Array[Meter] = [%Ability1, %Ability2, %Ability3, %Ability4]
@onready var _potion: Meter = %Potion
@onready var _dash: Meter = %Dash
@onready var _buffs: Label = %Buffs
@onready var _notice: Label = %Notice
@onready var _respawn: Label = %Respawn

var _client: NetClient
var _world: World
var _character: Dictionary = {}
var _zone_info: Dictionary = {}
var _character_version: int = -1
var _zone_version: int = -1
var _notice_until: float = 0.0


func setup(client: NetClient, world: World) -> void:
	_client = client
	_world = world


func _process(_delta: float) -> void:
	if _client == null or not visible:
		return
	_read_slow_views()
	var me: Dictionary = _world.local_player
	if me.is_empty():
		return
	_show_health(me)
	_show_experience(me)
	_show_zone()
	_show_abilities(_client.get_abilities())
	_show_potion_and_dash(me)
	_show_buffs(me)
	_notice.visible = Time.get_ticks_msec() / 1000.0 < _notice_until


## A new session: the last one's notice, character and zone are gone.
func start_session() -> void:
	_notice_until = 0.0
	_notice.visible = false
	_character = {}
	_zone_info = {}
	_character_version = -1
	_zone_version = -1


## Shows the newest notice for a few seconds over the status bar.
func show_notices(notices: PackedStringArray) -> void:
	if notices.is_empty():
		return
	_notice.text = notices[notices.size() - 1]
	_notice_until = Time.get_ticks_msec() / 1000.0 + NOTICE_SECONDS


## The character sheet and zone header change rarely: read them again only when their version does.
func _read_slow_views() -> void:
	var character_version: int = _client.get_character_version()
	if character_version != _character_version:
		_character_version = character_version
		_character = _client.get_character()
	var zone_version: int = _client.get_zone_version()
	if zone_version != _zone_version:
		_zone_version = zone_version
		_zone_info = _client.get_zone_info()


func _show_health(me: Dictionary) -> void:
	var hp: int = int(me["hp"])
	var max_hp: int = maxi(int(me["max_hp"]), 1)
	_health.show_value("Health", float(hp) / max_hp, "%d / %d" % [hp, max_hp])
	var dead: bool = not bool(me["alive"])
	_respawn.visible = dead
	if dead:
		_respawn.text = "You were defeated. Back on your feet in %d s" % ceili(float(me["respawn_seconds"]))


func _show_experience(me: Dictionary) -> void:
	var caption: String = "%s  ·  level %d  ·  %d gold" % [me["name"], int(me["level"]), int(_character.get("gold", 0))]
	var xp_next: int = int(_character.get("xp_next", 0))
	if xp_next <= 0:
		_experience.show_value(caption, 1.0, "top level")
		return
	var xp: int = int(_character.get("xp", 0))
	_experience.show_value(caption, float(xp) / xp_next, "%d / %d XP" % [xp, xp_next])


func _show_zone() -> void:
	_zone_name.text = String(_zone_info.get("name", ""))
	var levels: String = String(_zone_info.get("levels", ""))
	var line: String = "levels %s" % levels if levels != "safe" else "safe"
	line += "  ·  ping %d ms" % roundi(_client.get_ping_ms())
	var pile: Dictionary = _world.death_pile
	if not pile.is_empty() and not bool(pile["here"]):
		line += "  ·  your things: %s" % pile["place"]
	_zone_line.text = line


func _show_abilities(abilities: Array[Dictionary]) -> void:
	for slot: int in _abilities.size():
		var meter: Meter = _abilities[slot]
		var ability: Dictionary = abilities[slot] if slot < abilities.size() else {}
		meter.modulate.a = 0.45 if ability.is_empty() else 1.0
		if ability.is_empty():
			meter.show_value("%d  no ability" % (slot + 1), 0.0, "")
			continue
		var left: float = float(ability["cooldown"])
		var total: float = maxf(float(ability["cooldown_total"]), 0.001)
		var value: String = "ready" if left <= 0.0 else "%.1f s" % left
		meter.show_value("%d  %s" % [slot + 1, ability["name"]], 1.0 - left / total, value)


func _show_potion_and_dash(me: Dictionary) -> void:
	var wait: float = float(me["potion_wait"])
	var total: float = maxf(float(me["potion_wait_total"]), 0.001)
	_potion.show_value("Potion  Q", 1.0 - wait / total, "ready" if wait <= 0.0 else "%.1f s" % wait)
	var charge: float = clampf(float(me["dash_charge"]), 0.0, 1.0)
	_dash.show_value("Dash  Space", charge, "ready" if charge >= 1.0 else "%d%%" % roundi(charge * 100.0))


func _show_buffs(me: Dictionary) -> void:
	var parts: PackedStringArray = PackedStringArray()
	for buff: Dictionary in me["buffs"]:
		parts.append("%s %s (%d s)" % ["+" if bool(buff["good"]) else "−", buff["name"], ceili(float(buff["seconds"]))])
	_buffs.text = "   ".join(parts)
