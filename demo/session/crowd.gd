extends Node
## Extra players for the benchmark: NetClients of their own that log in and walk out of town
## through the door nearest to where they start, so that the zone the benchmark watches is busy.

const ARRIVE_SLACK := 6.0

var _clients: Array[NetClient] = []
var _door: Vector2 = Vector2.INF


## Logs in `count` players named after `prefix`.
func start(address: String, prefix: String, count: int) -> void:
	for i: int in count:
		var client := NetClient.new()
		add_child(client)
		var player_name: String = "%s%d" % [prefix, i + 1]
		client.connect_to_server(address, player_name, client.password_key(player_name, "crowd-password"), i % 2 == 1)
		_clients.append(client)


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
	for client: NetClient in _clients:
		if not client.is_in_game() or _door == Vector2.INF:
			continue
		if not bool(client.get_zone_info().get("safe", true)):
			client.set_input(0, 0, false, false)
			continue
		var pos: Vector2 = client.get_local_player().get("pos", _door)
		client.set_input(_toward(pos.x, _door.x), _toward(pos.y, _door.y), false, false)


func _toward(from: float, to: float) -> int:
	if to - from > ARRIVE_SLACK:
		return 1
	if from - to > ARRIVE_SLACK:
		return -1
	return 0
