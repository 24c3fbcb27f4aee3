extends Node
## Saves the README's pictures during a scripted session: the login screen, the town with its
## NPCs and the status bar, a fight with warning shapes on the ground, and then the character
## panel with what the fights brought. A small party logs in too and fights beside the player,
## so that the zone is not empty but for the player.
##
## The skill tree is a picture of its own, taken in a session of its own against a dev server that
## starts characters at a level with points to spend (`--start-level`): the character picks a
## class, spends every point and shows the tree.

const Main := preload("res://main.gd")
const Crowd := preload("res://session/crowd.gd")
const ItemText := preload("res://panels/item_text.gd")
const CharacterPanel := preload("res://panels/character.gd")
const SkillsPanel := preload("res://panels/skills.gd")
const GearRules := preload("res://panels/gear_rules.gd")

## The session plays on until every picture is taken, but no longer than this.
const MOST_SECONDS := 150.0
## The town picture waits for an NPC, a shopkeeper and a door on screen together, or for the
## player this near a door, about to leave.
const TOWN_SIGHTS := 3
const LEAVING_DISTANCE := 64.0
## Not before this long in town, so that the chest's loot and the greeting are in the feed and the
## chat, and the ping has settled.
const TOWN_EARLIEST_SECONDS := 2.5
## The fight picture is the best frame of this long out of town, or the first good enough one:
## it counts the warnings this far run on screen, their different shapes, and the monsters that
## stand clear of the player (whose figure would hide a warning under it). A shape that points
## (a wolf's line) counts twice: a circle round a monster reads less clearly as a warning.
const FIGHT_SECONDS := 40.0
const FIGHT_GOOD_ENOUGH := 6
const FIGHT_PROGRESS := 0.35
const FIGHT_CLEARANCE := 30.0
## A frame gains this much while a hit's number is fresh on screen, for this long after the hit.
const HIT_BONUS := 2
const HIT_FRESH_MSEC := 500
## A frame loses this much for each pair of names over players and monsters that overlap
## (those closer than this).
const NAME_CLASH_COST := 3
const NAME_CLASH_SIZE := Vector2(48.0, 12.0)
## The character picture waits for no monster this near, so that the panel does not hide a fight.
const LULL_DISTANCE := 300.0
const PANEL_SECONDS := 0.6
## How long the character picture waits for the gear it puts on to show in the character sheet.
const GEAR_SECONDS := 1.0
## The skill tree's picture: the class picked, and how long to wait for the server's answer to a
## class change or a learned skill.
const SKILLS_CLASS := "wizard"
const ANSWER_FRAMES := 120
## The pictures of a whole session, and the one of its own.
const SESSION_PICTURES: PackedStringArray = ["login", "town", "fight", "character"]
const SKILLS_PICTURES: PackedStringArray = ["skills"]
## The party's names.
const PARTY: PackedStringArray = ["Bram", "Cora", "Ivo"]
## The pilot visits every NPC of the town first, so that the town picture shows one.
const NPC_WALK_RANGE := 40.0 * 32.0

var _main: Main
var _folder: String
var _wanted: PackedStringArray
var _taken: PackedStringArray = PackedStringArray()
var _busy: bool = false
var _out_since: float = -1.0
var _best_fight: Image = null
var _best_fight_score: int = 0
var _party: Crowd = null
var _last_hit_msec: int = -HIT_FRESH_MSEC


## `which` is "skills" for the skill tree alone, anything else for the session's pictures.
func _init(main: Main, folder: String, which: String) -> void:
	_main = main
	_folder = folder
	_wanted = SKILLS_PICTURES if which == "skills" else SESSION_PICTURES
	_main.news_taken.connect(_note_hits)


func taken() -> PackedStringArray:
	return _taken


func busy() -> bool:
	return _busy


func done() -> bool:
	return _taken.size() == _wanted.size()


## The login screen and the party belong to the session's pictures.
func wants_login() -> bool:
	return _wanted.has("login")


## The login screen as a player sees it while typing: a name and a password still too short, and
## the girl's look chosen, which the other pictures then show.
func take_login(player_name: String) -> void:
	_main.login.fill("127.0.0.1:40000", player_name, "abc", true)
	await _save("login")


## Logs the party in; they walk out of town and then keep near the player.
func bring_party(address: String) -> void:
	_party = Crowd.new()
	add_child(_party)
	_party.start_named(address, PARTY)
	_party.follow(_main.client)


## Called every frame of play; takes the next picture when its moment has come.
func follow(t: float) -> void:
	_lead_party()
	if _busy or done():
		return
	if _wanted.has("skills"):
		_take_skills()
		return
	var safe: bool = bool(_main.client.get_zone_info().get("safe", false))
	var panel_open: bool = _main.dock.open_panel_name() != ""
	if not _taken.has("town"):
		if safe and t >= TOWN_EARLIEST_SECONDS and _town_ready():
			_save("town")
	elif not _taken.has("fight"):
		if not safe and not panel_open:
			_follow_fight(t)
	elif not _taken.has("character") and _main.world.monsters.values().all(_far_away):
		_take_panel("character")


func _follow_fight(t: float) -> void:
	if _out_since < 0.0:
		_out_since = t
	var score: int = _fight_score()
	if score > _best_fight_score:
		_best_fight_score = score
		_busy = true
		await RenderingServer.frame_post_draw
		_best_fight = get_viewport().get_texture().get_image()
		_busy = false
	var over: bool = t - _out_since > FIGHT_SECONDS and _best_fight != null
	if over or _best_fight_score >= FIGHT_GOOD_ENOUGH:
		_write("fight", _best_fight)


func _fight_score() -> int:
	var me: Vector2 = _main.world.player_position()
	var view: Rect2 = _main.world.visible_rect()
	var shapes: Dictionary = {}
	var score: int = 0
	for monster: Dictionary in _main.world.monsters.values():
		for key: String in ["telegraph", "beam"]:
			var warning: Dictionary = monster.get(key, {})
			if warning.is_empty() or float(warning["progress"]) < FIGHT_PROGRESS or not view.has_point(monster["pos"]):
				continue
			score += 2 if me.distance_to(monster["pos"]) > FIGHT_CLEARANCE else 1
			shapes[warning["shape"]] = true
	if score == 0:
		return 0
	for shape: String in shapes:
		score += 1 if shape == "circle" else 2
	var hit: bool = Time.get_ticks_msec() - _last_hit_msec < HIT_FRESH_MSEC
	return score + (HIT_BONUS if hit else 0) - NAME_CLASH_COST * _name_clashes()


func _note_hits(_chat: Array[Dictionary], _notices: PackedStringArray, events: Array[Dictionary],
		_invites: PackedStringArray) -> void:
	for event: Dictionary in events:
		if event["type"] == "damaged":
			_last_hit_msec = Time.get_ticks_msec()


## How many pairs of the names over other players and monsters would overlap on screen.
func _name_clashes() -> int:
	var others: Array = _main.world.other_players.values() + _main.world.monsters.values()
	var clashes: int = 0
	for i: int in others.size():
		for j: int in range(i + 1, others.size()):
			var gap: Vector2 = (Vector2(others[i]["pos"]) - Vector2(others[j]["pos"])).abs()
			if gap.x < NAME_CLASH_SIZE.x and gap.y < NAME_CLASH_SIZE.y:
				clashes += 1
	return clashes


func _lead_party() -> void:
	if _party == null or not bool(_main.client.get_zone_info().get("safe", false)):
		return
	var doors: PackedVector2Array = _main.world.tiles.door_centres()
	if not doors.is_empty():
		_party.walk_to(doors[0])


func _town_ready() -> bool:
	if _main.dock.open_panel_name() != "":
		return false
	return _town_sights() >= TOWN_SIGHTS or _leaving()


func _leaving() -> bool:
	var me: Vector2 = _main.world.player_position()
	for door: Vector2 in _main.world.tiles.door_centres():
		if me.distance_to(door) < LEAVING_DISTANCE:
			return true
	return false


## How many kinds of the town's sights are on screen: NPCs, shopkeepers, doors.
func _town_sights() -> int:
	var view: Rect2 = _main.world.visible_rect().grow(-15.0)
	var npcs := PackedVector2Array()
	for npc: Dictionary in _main.world.npcs:
		npcs.append(npc["pos"])
	var points: Array[PackedVector2Array] = [npcs, _main.client.get_shopkeepers(), _main.world.tiles.door_centres()]
	var kinds: int = 0
	for group: PackedVector2Array in points:
		for point: Vector2 in group:
			if view.has_point(point):
				kinds += 1
				break
	return kinds


func _far_away(monster: Dictionary) -> bool:
	return _main.world.player_position().distance_to(monster["pos"]) > LULL_DISTANCE


func _take_panel(panel_name: String) -> void:
	_busy = true
	if _put_on_gear():
		await get_tree().create_timer(GEAR_SECONDS).timeout
	_main.dock.open(panel_name)
	var sheet: CharacterPanel = _main.dock.panel(panel_name) as CharacterPanel
	if sheet != null:
		sheet.select_something()
	await get_tree().create_timer(PANEL_SECONDS).timeout
	await _save(panel_name)
	_main.dock.close_open()
	_busy = false


## Picks the class, spends every point but one (so that the tree shows what can be learned
## next), one answer from the server at a time (what can be
## learned next depends on what has been), and saves the tree with the last ability learned
## selected, or else the last skill.
func _take_skills() -> void:
	_busy = true
	var client: NetClient = _main.client
	if String(client.get_character().get("class_key", "")) == "":
		client.choose_class(SKILLS_CLASS)
		await _next_sheet()
	var shown: String = ""
	var tree: Dictionary = client.get_skill_tree()
	for point: int in int(tree.get("points_left", 0)) - 1:
		var node: Dictionary = _next_skill(tree)
		if node.is_empty():
			break
		client.learn_skill(String(node["key"]))
		await _next_sheet()
		if shown == "" or node["kind"] == "move":
			shown = String(node["key"])
		tree = client.get_skill_tree()
	_main.dock.open("skills")
	var panel: SkillsPanel = _main.dock.panel("skills") as SkillsPanel
	if panel != null:
		panel.select_skill(shown)
	await get_tree().create_timer(PANEL_SECONDS).timeout
	await _save("skills")
	_main.dock.close_open()
	_busy = false


## The skill to learn next: a new ability when one is open, else the lowest open skill not yet
## learned (spreading the points over the branches), else any open one.
func _next_skill(tree: Dictionary) -> Dictionary:
	var best: Dictionary = {}
	var best_rank: int = 0
	for node: Dictionary in tree.get("nodes", []):
		if not bool(node["can_learn"]):
			continue
		var rank: int = (0 if node["kind"] == "move" else 100) + (0 if int(node["rank"]) == 0 else 50) \
				+ int(node["row"]) * 3 + int(node["col"])
		if best.is_empty() or rank < best_rank:
			best = node
			best_rank = rank
	return best


## Waits until a new character sheet arrives, or a while.
func _next_sheet() -> void:
	var version: int = _main.client.get_character_version()
	for frame: int in ANSWER_FRAMES:
		await get_tree().process_frame
		if _main.client.get_character_version() != version:
			return


## Puts on the first piece of gear in the bag for a slot still empty, so that the picture shows
## something worn; false when there is none.
func _put_on_gear() -> bool:
	var sheet: Dictionary = _main.client.get_character()
	var classes: Array[Dictionary] = _main.client.get_classes()
	var me: Dictionary = _main.client.get_local_player()
	var bag: Array = sheet.get("bag", [])
	for index: int in bag.size():
		var item: Dictionary = bag[index]
		var wearable: bool = GearRules.why_not_worn(item, sheet, classes, me) == ""
		if ItemText.is_gear(item) and wearable and sheet.get(String(item["type"]), {}).is_empty():
			_main.client.use_item(index)
			return true
	return false


func _save(picture: String) -> void:
	_busy = true
	await RenderingServer.frame_post_draw
	_write(picture, get_viewport().get_texture().get_image())
	_busy = false


func _write(picture: String, image: Image) -> void:
	var path: String = _folder.path_join(picture + ".png")
	var error: Error = image.save_png(path)
	print("picture %s: %s" % [path, "saved" if error == OK else error_string(error)])
	_taken.append(picture)
