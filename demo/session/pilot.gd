extends RefCounted
## Decides, frame by frame, where the scripted player walks and when it swings: it fights what
## comes near, fetches chests, visits NPCs, leaves a safe zone by a door, and otherwise wanders.
## It plays only through the controller, as the keyboard and mouse do.

const World := preload("res://world/world.gd")
const Controller := preload("res://world/controller.gd")
const TileLayer := preload("res://world/tile_layer.gd")

const TILE := 32.0
const FIGHT_RANGE := 6.0 * TILE
const CHEST_RANGE := 10.0 * TILE
const LOOT_RANGE := 5.0 * TILE
## Loot not picked up after this long is left lying (a full bag, or someone else's).
const LOOT_PATIENCE_SECONDS := 4.0
## Close enough to swing at a monster.
const SWING_RANGE := 40.0
const FRAMES_BETWEEN_SWINGS := 10
const FRAMES_BETWEEN_AIR_SWINGS := 45
## Closer than this on an axis counts as there, so the walk does not jitter around a target.
const ARRIVE_SLACK := 6.0
const WANDER_LEG_SECONDS := 1.5
## Moving less than this in half a second means something is in the way.
const STUCK_DISTANCE := 4.0
const STUCK_CHECK_SECONDS := 0.5
## A walk to a door that gets stuck wanders this long before trying again.
const DOOR_PAUSE_SECONDS := 3.0
const WANDER_DIRECTIONS: Array[Vector2i] = [Vector2i(1, 0), Vector2i(1, 1), Vector2i(0, 1),
		Vector2i(-1, 1), Vector2i(-1, 0), Vector2i(-1, -1), Vector2i(0, -1), Vector2i(1, -1)]

enum Goal { NONE, FIGHT, LOOT, CHEST, NPC, DOOR, WANDER }

## NPCs nearer than this are visited once.
var npc_range: float = 8.0 * TILE
## False to skip chests and NPCs and only fight, head for a door and wander.
var errands: bool = true

var _world: World
var _controller: Controller
var _goal: Goal = Goal.NONE
var _frame: int = 0
var _dash_next: bool = false
var _opened: Dictionary = {}
## Loot walked to, by id: when the walk to it began.
var _loot_since: Dictionary = {}
var _talked: Dictionary = {}
var _wander: int = 0
var _leg_started: float = 0.0
var _stuck_check_pos: Vector2 = Vector2.INF
var _stuck_check_time: float = 0.0
var _doors_resume_at: float = 0.0


func _init(world: World, controller: Controller) -> void:
	_world = world
	_controller = controller


func new_zone() -> void:
	_stuck_check_pos = Vector2.INF


func dash_next() -> void:
	_dash_next = true


func chest_opened(id: int) -> void:
	_opened[id] = true


func talked_to(npc_name: String) -> void:
	_talked[npc_name] = true


## Steers for this frame; true when it swung.
func drive(t: float) -> bool:
	_frame += 1
	var me: Vector2 = _world.player_position()
	_check_stuck(me, t)
	var controls: Dictionary = _decide(me, t)
	var direction: Vector2i = controls["direction"]
	var attack: bool = controls["attack"]
	_controller.steer(direction, attack, _dash_next)
	_dash_next = false
	if controls.has("aim_at"):
		_controller.aim_at(controls["aim_at"])
	return attack


func _decide(me: Vector2, t: float) -> Dictionary:
	var monster: Dictionary = _nearest(_world.monsters.values(), me, FIGHT_RANGE)
	if not monster.is_empty():
		return _fight(me, monster["pos"])
	var loot: Dictionary = _nearest_loot(me, t) if errands else {}
	if not loot.is_empty():
		_goal = Goal.LOOT
		return _walk_to(me, loot["pos"])
	var chest: Dictionary = _nearest_chest(me) if errands else {}
	if not chest.is_empty():
		_goal = Goal.CHEST
		return _walk_to(me, chest["pos"])
	var npc: Dictionary = _nearest_unvisited_npc(me) if errands else {}
	if not npc.is_empty():
		_goal = Goal.NPC
		return _walk_to(me, npc["pos"])
	var door: Vector2 = _nearest_door(me)
	if bool(_world.client.get_zone_info().get("safe", false)) and door != Vector2.INF and t >= _doors_resume_at:
		_goal = Goal.DOOR
		return _walk_to(me, door)
	return _wander_on(me, t)


func _fight(me: Vector2, at: Vector2) -> Dictionary:
	_goal = Goal.FIGHT
	var controls: Dictionary = _walk_to(me, at)
	var distance: float = me.distance_to(at)
	if distance <= SWING_RANGE:
		controls["direction"] = Vector2i.ZERO
	controls["attack"] = distance <= SWING_RANGE * 2.0 and _frame % FRAMES_BETWEEN_SWINGS == 0
	return controls


func _walk_to(me: Vector2, to: Vector2) -> Dictionary:
	var direction := Vector2i(_toward(me.x, to.x), _toward(me.y, to.y))
	return {"direction": direction, "attack": false, "aim_at": to}


func _toward(from: float, to: float) -> int:
	if to - from > ARRIVE_SLACK:
		return 1
	if from - to > ARRIVE_SLACK:
		return -1
	return 0


## Out of a safe zone the walk stays inside: it turns before a door.
func _wander_on(me: Vector2, t: float) -> Dictionary:
	_goal = Goal.WANDER
	if t - _leg_started >= WANDER_LEG_SECONDS:
		_next_leg(t)
	for turns: int in WANDER_DIRECTIONS.size():
		if not _door_ahead(me):
			break
		_next_leg(t)
	var direction: Vector2i = WANDER_DIRECTIONS[_wander]
	var swing: bool = _frame % FRAMES_BETWEEN_AIR_SWINGS == 0
	return {"direction": direction, "attack": swing, "aim_at": me + Vector2(direction) * TILE}


func _next_leg(t: float) -> void:
	_wander = (_wander + 3) % WANDER_DIRECTIONS.size()
	_leg_started = t


func _check_stuck(me: Vector2, t: float) -> void:
	if t - _stuck_check_time < STUCK_CHECK_SECONDS:
		return
	var stuck: bool = _stuck_check_pos != Vector2.INF and me.distance_to(_stuck_check_pos) < STUCK_DISTANCE
	if stuck and _goal == Goal.WANDER:
		_next_leg(t)
	if stuck and _goal == Goal.DOOR:
		_doors_resume_at = t + DOOR_PAUSE_SECONDS
	_stuck_check_pos = me
	_stuck_check_time = t


func _door_ahead(me: Vector2) -> bool:
	var step: Vector2i = WANDER_DIRECTIONS[_wander]
	var x: int = floori(me.x / TILE) + step.x
	var y: int = floori(me.y / TILE) + step.y
	return _world.tiles.tile_at(x, y) == TileLayer.Tile.DOOR


func _nearest_door(me: Vector2) -> Vector2:
	var best := Vector2.INF
	for centre: Vector2 in _world.tiles.door_centres():
		if me.distance_to(centre) < me.distance_to(best):
			best = centre
	return best


func _nearest(things: Array, me: Vector2, reach: float) -> Dictionary:
	var best: Dictionary = {}
	var best_distance: float = reach
	for thing: Dictionary in things:
		var distance: float = me.distance_to(thing["pos"])
		if distance < best_distance:
			best = thing
			best_distance = distance
	return best


func _nearest_loot(me: Vector2, t: float) -> Dictionary:
	var waiting: Array = []
	for id: int in _world.ground_items:
		var since: float = _loot_since.get(id, t)
		if t - since < LOOT_PATIENCE_SECONDS:
			waiting.append(_world.ground_items[id])
	var loot: Dictionary = _nearest(waiting, me, LOOT_RANGE)
	for id: int in _world.ground_items:
		if _world.ground_items[id] == loot and not _loot_since.has(id):
			_loot_since[id] = t
	return loot


func _nearest_chest(me: Vector2) -> Dictionary:
	var closed: Array = []
	for id: int in _world.chests:
		if _world.chests[id]["state"] == "for_you" and not _opened.has(id):
			closed.append(_world.chests[id])
	return _nearest(closed, me, CHEST_RANGE)


func _nearest_unvisited_npc(me: Vector2) -> Dictionary:
	var unvisited: Array = []
	for npc: Dictionary in _world.npcs:
		if not _talked.has(npc["name"]):
			unvisited.append(npc)
	return _nearest(unvisited, me, npc_range)
