extends Node2D
## The zone on screen. Once a frame it reads the world views from the NetClient into the fields
## below; the layers under it draw from them. The tile layer is drawn again only when the zone
## changes; everything that moves is drawn every frame.

const TileLayer := preload("res://world/tile_layer.gd")
const Floaters := preload("res://world/floaters.gd")

const CAMERA_ZOOM := 1.5
## The status bar's strip at the bottom of the window, kept clear of the map's last row.
const STATUS_BAR_HEIGHT := 56.0

@onready var tiles: TileLayer = $Tiles
@onready var _floaters: Floaters = $Floaters
@onready var _camera: Camera2D = $Camera
@onready var _layers: Array[Node2D] = [$Ground, $Warnings, $Actors, $Floaters]

var client: NetClient
## This frame's views; empty until the first snapshot of a zone.
var local_player: Dictionary = {}
var other_players: Dictionary = {}
var monsters: Dictionary = {}
var shots: Dictionary = {}
var chests: Dictionary = {}
var ground_items: Dictionary = {}
var spikes: Array[Dictionary] = []
var blasts: Array[Dictionary] = []
var npcs: Array[Dictionary] = []
var boss_countdowns: Array[Dictionary] = []
var find_spots: Array[Dictionary] = []
var death_pile: Dictionary = {}
var tile_size: float = 32.0
## Where the label over each monster and player begins at its top, as last drawn, by
## Palette.label_key: floating numbers start above it.
var label_tops: Dictionary = {}
var _zone_version: int = -1


func setup(net_client: NetClient) -> void:
	client = net_client
	tile_size = client.get_tile_size()
	_camera.zoom = Vector2(CAMERA_ZOOM, CAMERA_ZOOM)


func _process(_delta: float) -> void:
	if client == null or not visible:
		return
	read_views()
	_follow_zone()
	if local_player.has("pos"):
		_camera.position = local_player["pos"]
	for layer: Node2D in _layers:
		layer.queue_redraw()


## Reads every view the layers draw, once a frame.
func read_views() -> void:
	local_player = client.get_local_player()
	other_players = client.get_other_players()
	monsters = client.get_monsters()
	shots = client.get_shots()
	chests = client.get_chests()
	ground_items = client.get_ground_items()
	spikes = client.get_spikes()
	blasts = client.get_blasts()
	npcs = client.get_npcs()
	boss_countdowns = client.get_boss_countdowns()
	find_spots = client.get_find_spots()
	death_pile = client.get_death_pile()


## The local player's position, or the map's centre before the first snapshot.
func player_position() -> Vector2:
	if local_player.has("pos"):
		return local_player["pos"]
	return Vector2(client.get_map_width(), client.get_map_height()) * tile_size * 0.5


## The part of the zone on screen, in world units.
func visible_rect() -> Rect2:
	var size: Vector2 = get_viewport_rect().size / _camera.zoom
	return Rect2(_camera.get_screen_center_position() - size * 0.5, size)


## A new session: nothing of the last one's zone is left to draw.
func start_session() -> void:
	_floaters.clear()
	label_tops.clear()
	_zone_version = -1


func show_events(events: Array[Dictionary]) -> void:
	if visible:
		_floaters.add_events(events, label_tops)


func _follow_zone() -> void:
	var version: int = client.get_zone_version()
	if version == _zone_version:
		return
	_zone_version = version
	tiles.rebuild(client)
	_floaters.clear()
	_fit_camera()


## Keeps the camera inside the map, with the map's bottom row above the status bar.
func _fit_camera() -> void:
	var size := Vector2(client.get_map_width(), client.get_map_height()) * tile_size
	_camera.limit_left = 0
	_camera.limit_top = 0
	_camera.limit_right = int(size.x)
	_camera.limit_bottom = int(size.y + STATUS_BAR_HEIGHT / CAMERA_ZOOM)
	_camera.reset_smoothing()
