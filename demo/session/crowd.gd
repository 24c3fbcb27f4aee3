extends Node
## Extra players: NetClients of their own that log in and walk out of town through a door, so
## that the zone the benchmark watches is busy. Given someone to follow, they walk the way that
## player walked out of town (straight lines would end at the first lake), stand beside them and
## fight the monsters in reach, as a party in the README's fight picture.

const ARRIVE_SLACK := 6.0
## The leader's way is kept as points this far apart, at most this many of them.
const TRAIL_STEP := 24.0
const TRAIL_MOST := 2000
## Where each follower stands by the leader, in turn, so that their names do not overlap.
const PLACES: Array[Vector2] = [Vector2(-52.0, 18.0), Vector2(52.0, 18.0), Vector2(0.0, 56.0),
		Vector2(-52.0, -40.0), Vector2(52.0, -40.0)]
## Monsters this near are gone for, and swung at from this near; no nearer than this to another
## player.
const ENGAGE_REACH := 150.0
const SWING_REACH := 40.0
const SPACING := 34.0
const FRAMES_BETWEEN_SWINGS := 12

var _clients: Array[NetClient] = []
var _door: Vector2 = Vector2.INF
var _leader: NetClient = null
var _frame: int = 0
var _trail := PackedVector2Array()
var _trail_zone: String = ""
## Per follower, the index of the trail point it walks to next.
var _along: Array[int] = []


## Logs in `count` players named after `prefix`.
func start(address: String, prefix: String, count: int) -> void:
	var names := PackedStringArray()
	for i: int in count:
		names.append("%s%d" % [prefix, i + 1])
	start_named(address, names)


func start_named(address: String, names: PackedStringArray) -> void:
	for i: int in names.size():
		var client := NetClient.new()
		add_child(client)
		client.connect_to_server(address, names[i], client.password_key(names[i], "crowd-password"), i % 2 == 1)
		_clients.append(client)
		_along.append(0)


## Out of town, everyone keeps near `leader` while it is in the same zone, and fights.
func follow(leader: NetClient) -> void:
	_leader = leader


## Walks everyone towards `door` (world units) while they are in a safe zone.
func walk_to(door: Vector2) -> void:
	_door = door


## How many of the crowd are in the game outside a safe zone.
func out_of_town() -> int:
	var count: int = 0
	for client: NetClient in _clients:
		if client.is_in_game() and not bool(client.get_zone_info().get("safe", true)):
			count += 1
	return count


func _process(_delta: float) -> void:
	_frame += 1
	_record_trail()
	for i: int in _clients.size():
		var client: NetClient = _clients[i]
		if not client.is_in_game() or _door == Vector2.INF:
			continue
		if not bool(client.get_zone_info().get("safe", true)):
			_out_of_town(i)
			continue
		_along[i] = 0
		var pos: Vector2 = client.get_local_player().get("pos", _door)
		client.set_input(_toward(pos.x, _door.x), _toward(pos.y, _door.y), false, false)


## The leader's way through its current zone, from where it came in.
func _record_trail() -> void:
	if _leader == null or not _leader.is_in_game():
		return
	var zone: String = String(_leader.get_zone_info().get("name", ""))
	var pos: Variant = _leader.get_local_player().get("pos")
	if pos == null:
		return
	if zone != _trail_zone:
		_trail_zone = zone
		_trail.clear()
		_along.fill(0)
	if _trail.is_empty() or _trail[_trail.size() - 1].distance_to(pos) >= TRAIL_STEP:
		_trail.append(pos)
	if _trail.size() > TRAIL_MOST:
		_trail = _trail.slice(_trail.size() - TRAIL_MOST)
		_along.fill(0)


func _out_of_town(i: int) -> void:
	var client: NetClient = _clients[i]
	if _leader == null or client.get_zone_info().get("name", "") != _trail_zone or _trail.is_empty():
		client.set_input(0, 0, false, false)
		return
	var pos: Vector2 = client.get_local_player().get("pos", Vector2.ZERO)
	var crowded: Vector2 = _nearest(client.get_other_players().values(), pos)
	if pos.distance_to(crowded) < SPACING:
		# Players who came in by the same door stand on the same spot: each leaves it its own way.
		var off: Vector2 = pos - crowded if pos.distance_to(crowded) > 1.0 else PLACES[i % PLACES.size()]
		var away: Vector2 = pos + off.normalized() * SPACING
		client.set_input(_toward(pos.x, away.x), _toward(pos.y, away.y), false, false)
		return
	var monster: Vector2 = _nearest(client.get_monsters().values(), pos)
	if pos.distance_to(monster) <= ENGAGE_REACH:
		var offset: Vector2 = monster - pos
		client.set_aim(offset.angle(), offset.length())
		if offset.length() <= SWING_REACH:
			client.set_input(0, 0, _frame % FRAMES_BETWEEN_SWINGS == 0, false)
		else:
			client.set_input(_toward(pos.x, monster.x), _toward(pos.y, monster.y), false, false)
		return
	while _along[i] < _trail.size() and pos.distance_to(_trail[_along[i]]) <= TRAIL_STEP * 0.5:
		_along[i] += 1
	var goal: Vector2 = _trail[_along[i]] if _along[i] < _trail.size() else _trail[_trail.size() - 1] + PLACES[i % PLACES.size()]
	client.set_input(_toward(pos.x, goal.x), _toward(pos.y, goal.y), false, false)


## The position of the nearest of `things` (dictionaries with "pos"), or INF.
func _nearest(things: Array, pos: Vector2) -> Vector2:
	var best := Vector2.INF
	for thing: Dictionary in things:
		if pos.distance_to(thing["pos"]) < pos.distance_to(best):
			best = thing["pos"]
	return best


func _toward(from: float, to: float) -> int:
	if to - from > ARRIVE_SLACK:
		return 1
	if from - to > ARRIVE_SLACK:
		return -1
	return 0
