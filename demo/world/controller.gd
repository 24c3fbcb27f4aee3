extends Node
## What the player can do with the character, as NetClient calls. The keyboard and mouse (in main)
## and the scripted session both play through these functions.

const World := preload("res://world/world.gd")

var _client: NetClient
var _world: World
var _talking: bool = false


func setup(client: NetClient, world: World) -> void:
	_client = client
	_world = world


## Holds a direction (each axis -1, 0 or 1) and the attack and dash buttons.
func steer(direction: Vector2i, attack: bool, dash: bool) -> void:
	_client.set_input(direction.x, direction.y, attack, dash)


## Aims from the local player at a point of the zone.
func aim_at(point: Vector2) -> void:
	var offset: Vector2 = point - _world.player_position()
	if offset.length_squared() > 0.0:
		_client.set_aim(offset.angle(), offset.length())


## Lets go of every control.
func stop() -> void:
	if _client != null:
		_client.set_input(0, 0, false, false)


func use_ability(slot: int) -> void:
	_client.use_ability(slot)


## Asks for the best potion for the health missing; false when the bag holds none.
func drink_potion() -> bool:
	return _client.drink_potion(-1)


## Starts talking to the NPC in reach and returns its name, "" when nobody is in reach.
func talk() -> String:
	var npc: Dictionary = nearest_npc(_client.get_talk_range())
	if npc.is_empty():
		return ""
	_client.set_talking(true)
	_talking = true
	return String(npc["name"])


func stop_talking() -> void:
	if _talking:
		_client.set_talking(false)
		_talking = false


## Opens the nearest closed chest in reach and returns its id, -1 when there is none.
func open_chest() -> int:
	var id: int = nearest_closed_chest(_client.get_chest_range())
	if id >= 0:
		_client.open_chest(id)
	return id


## The nearest NPC within `reach` world units, or an empty dictionary.
func nearest_npc(reach: float) -> Dictionary:
	var best: Dictionary = {}
	var best_distance: float = reach
	for npc: Dictionary in _world.npcs:
		var distance: float = _world.player_position().distance_to(npc["pos"])
		if distance <= best_distance:
			best = npc
			best_distance = distance
	return best


## The id of the nearest chest still to open within `reach` world units, or -1.
func nearest_closed_chest(reach: float) -> int:
	var best: int = -1
	var best_distance: float = reach
	for id: int in _world.chests:
		var chest: Dictionary = _world.chests[id]
		var distance: float = _world.player_position().distance_to(chest["pos"])
		if chest["state"] == "for_you" and distance <= best_distance:
			best = id
			best_distance = distance
	return best
