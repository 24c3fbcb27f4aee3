extends PanelContainer
## The smith's recipes: what each one makes, what it takes, and whether it can be made now.

## Says in the feed what the smith made, once the server's new sheet shows it.
signal told(text: String)

const ItemText := preload("res://panels/item_text.gd")
const TradeNote := preload("res://panels/trade_note.gd")

enum Filter { MINE, READY, ALL }
const FILTER_TEXTS := {Filter.MINE: "For my class", Filter.READY: "Ready to make", Filter.ALL: "Everything"}
const READY_COLOR := Color(0.6, 0.95, 0.6)
const MISSING_COLOR := Color(0.9, 0.5, 0.45)
const NOT_READY_COLOR := Color(0.72, 0.75, 0.8)

var _client: NetClient
var _sheet: Dictionary = {}
var _recipes: Array[Dictionary] = []
var _shown: Array[Dictionary] = []
var _selected_kind: int = -1
var _near_shop: bool = false
var _made: TradeNote = TradeNote.new()

@onready var _list: ItemList = %Recipes
@onready var _filter: OptionButton = %Filter
@onready var _craft: Button = %Craft
@onready var _about: Label = %About
@onready var _away: Label = %Away
@onready var _gold: Label = %Gold
@onready var _live: Timer = %Live
@onready var _needs: GridContainer = %Needs
@onready var _needs_title: Label = %NeedsTitle
@onready var _recipe_name: Label = %RecipeName


func setup(client: NetClient) -> void:
	_client = client


func _ready() -> void:
	for filter: int in FILTER_TEXTS:
		var text: String = FILTER_TEXTS[filter]
		_filter.add_item(text, filter)
	_filter.item_selected.connect(_on_filter_selected)
	_list.item_selected.connect(_on_recipe_selected)
	_craft.pressed.connect(_on_craft_pressed)
	_live.timeout.connect(_on_live_timeout)


func refresh() -> void:
	_sheet = _client.get_character() if _client != null else {}
	_recipes.clear()
	if not _sheet.is_empty():
		_recipes = _client.get_forge()
	_gold.text = "%d gold" % _sheet.get("gold", 0) if not _sheet.is_empty() else "Not in game."
	_near_shop = not _sheet.is_empty() and _client.is_near_shop()
	_away.visible = not _sheet.is_empty() and not _near_shop
	var made: String = _made.settle(int(_sheet.get("gold", 0)))
	if made != "":
		told.emit(made)
	_show_list()
	_show_recipe(_recipe_of_kind(_selected_kind))


func start_session() -> void:
	_selected_kind = -1


func _show_list() -> void:
	_list.clear()
	_shown.clear()
	for recipe in _recipes:
		if _passes_filter(recipe):
			_add_list_entry(recipe)


func _add_list_entry(recipe: Dictionary) -> void:
	var can_make: bool = recipe.get("can_make", false)
	var index: int = _list.add_item("Lv %d   %s" % [recipe.get("min_level", 1), ItemText.name_and_count(recipe)])
	_list.set_item_custom_fg_color(index, READY_COLOR if can_make else NOT_READY_COLOR)
	_list.set_item_tooltip(index, ItemText.tooltip(recipe))
	_shown.append(recipe)
	if recipe.get("kind", -1) == _selected_kind:
		_list.select(index)


func _passes_filter(recipe: Dictionary) -> bool:
	match _filter.get_selected_id():
		Filter.READY:
			return recipe.get("can_make", false)
		Filter.MINE:
			return _fits_my_class(recipe)
	return true


## A recipe is for this character when no other class is named for it. An Adventurer can
## wear anything, so everything fits.
func _fits_my_class(recipe: Dictionary) -> bool:
	var class_key: String = _sheet.get("class_key", "")
	if class_key.is_empty():
		return true
	var for_class: String = recipe.get("for_class", "")
	var wearers: String = recipe.get("wearers", "")
	if not for_class.is_empty() and for_class != class_key:
		return false
	var my_class: String = _sheet.get("class", "")
	return wearers.is_empty() or wearers.split(" and ").has(my_class)


func _show_recipe(recipe: Dictionary) -> void:
	var has_recipe: bool = not recipe.is_empty()
	_needs_title.visible = has_recipe
	var why_not: String = _why_not_made(recipe)
	_craft.disabled = not has_recipe or why_not != ""
	_craft.tooltip_text = why_not
	_show_needs(recipe)
	if not has_recipe:
		_recipe_name.text = "Pick a recipe"
		_about.text = "Green recipes can be made now."
		return
	_recipe_name.text = ItemText.name_and_count(recipe)
	_recipe_name.add_theme_color_override("font_color", ItemText.color_of(recipe))
	_about.text = "\n".join(ItemText.tooltip(recipe).split("\n").slice(1))
	_craft.text = "Craft %s" % recipe.get("name", "")


## Why the smith would not make the recipe now, for the Craft button's tooltip ("Away" and the
## list of what it takes say it on the panel); "" when he would. The server checks gold,
## materials and the piece upgraded, which "can_make" sums up, and crafts only at the shop.
func _why_not_made(recipe: Dictionary) -> String:
	if recipe.is_empty():
		return ""
	if not _near_shop:
		return "The smith works at the shop: walk up to a shopkeeper to craft."
	if not recipe.get("can_make", false):
		return "You don't have everything it takes yet."
	return ""


func _show_needs(recipe: Dictionary) -> void:
	var needs: GridContainer = _needs
	for child in needs.get_children():
		needs.remove_child(child)
		child.queue_free()
	if recipe.is_empty():
		return
	var gold: int = recipe.get("gold", 0)
	var my_gold: int = _sheet.get("gold", 0)
	_add_need("%d gold" % gold, "you have %d" % my_gold, my_gold >= gold)
	for needed: Dictionary in recipe.get("materials", []):
		var have: int = needed.get("have", 0)
		var need: int = needed.get("need", 0)
		var material_name: String = needed.get("name", "")
		_add_need("%d %s" % [need, material_name], "you have %d" % have, have >= need)
	var upgrades: Dictionary = recipe.get("upgrades", {})
	if not upgrades.is_empty():
		var had: bool = upgrades.get("have", false)
		var base_name: String = upgrades.get("name", "")
		_add_need("your " + base_name, "worn or in the bag" if had else "you have none", had)


func _add_need(what: String, state: String, met: bool) -> void:
	var left := Label.new()
	left.text = what
	var right := Label.new()
	right.text = state
	right.add_theme_color_override("font_color", READY_COLOR if met else MISSING_COLOR)
	_needs.add_child(left)
	_needs.add_child(right)


func _recipe_of_kind(kind: int) -> Dictionary:
	for recipe in _shown:
		if recipe.get("kind", -1) == kind:
			return recipe
	return {}


func _on_filter_selected(_index: int) -> void:
	_show_list()
	_show_recipe(_recipe_of_kind(_selected_kind))


func _on_recipe_selected(index: int) -> void:
	if index < 0 or index >= _shown.size():
		return
	_selected_kind = _shown[index].get("kind", -1)
	_show_recipe(_shown[index])


func _on_craft_pressed() -> void:
	var recipe: Dictionary = _recipe_of_kind(_selected_kind)
	if recipe.is_empty():
		return
	_made.expect("The smith made you %s for %d gold." % [ItemText.name_and_count(recipe), int(recipe.get("gold", 0))],
			int(_sheet.get("gold", 0)))
	_client.craft(_selected_kind)


func _on_live_timeout() -> void:
	if is_visible_in_tree() and not _sheet.is_empty() and _client.is_near_shop() != _near_shop:
		refresh()
