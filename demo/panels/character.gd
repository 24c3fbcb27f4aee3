extends PanelContainer
## The character sheet, the worn gear and the bag. A slot is selected with a click; the buttons
## below act on it. Right-click uses a bag slot; dragging moves, equips or takes off.

## Says in the feed what a sale brought, once the server's new sheet shows it.
signal told(text: String)

const ItemText := preload("res://panels/item_text.gd")
const GearRules := preload("res://panels/gear_rules.gd")
const TradeNote := preload("res://panels/trade_note.gd")

const WORN_SLOTS: PackedStringArray = ["weapon", "armor", "helm", "boots", "ring", "necklace"]
const BAG_SIZE := 30
const BAG_SLOT_SIZE := Vector2(80, 58)
const WORN_SLOT_SIZE := Vector2(118, 58)
const STATS: PackedStringArray = ["Health", "Damage", "Defense", "Gold"]
const DIM := Color(0.5, 0.53, 0.6)
## What "Use" does to a bag item, by item type; gear is put on.
const USE_TEXTS := {"potion": "Drink", "arrow": "Shoot these"}

var _client: NetClient
var _sheet: Dictionary = {}
var _near_shop: bool = false
var _selected_bag: int = -1
var _selected_worn: String = ""
var _bag_slots: Array[Button] = []
var _worn_slots: Dictionary = {}
var _stat_values: Dictionary = {}
var _slot_group: ButtonGroup = ButtonGroup.new()
var _classes: Array[Dictionary] = []
var _me: Dictionary = {}
var _sale: TradeNote = TradeNote.new()

@onready var _use: Button = %Use
@onready var _take_off: Button = %TakeOff
@onready var _move: Button = %Move
@onready var _drop: Button = %Drop
@onready var _sell_one: Button = %SellOne
@onready var _sell_all: Button = %SellAll
@onready var _details: Label = %Details
@onready var _bag_grid: GridContainer = %BagSlots
@onready var _bag_title: Label = %BagTitle
@onready var _body: HBoxContainer = %Body
@onready var _class_line: Label = %ClassLine
@onready var _footer: PanelContainer = %Footer
@onready var _girl: CheckBox = %Girl
@onready var _hint: Label = %Hint
@onready var _live: Timer = %Live
@onready var _not_in_game: Label = %NotInGame
@onready var _player_name: Label = %PlayerName
@onready var _stats: GridContainer = %Stats
@onready var _worn_grid: GridContainer = %WornSlots
@onready var _xp: ProgressBar = %Xp
@onready var _xp_text: Label = %XpText


func setup(client: NetClient) -> void:
	_client = client


func _ready() -> void:
	_build_stats()
	_build_worn_slots()
	_build_bag_slots()
	_use.pressed.connect(_use_selected)
	_take_off.pressed.connect(_take_off_selected)
	_drop.pressed.connect(_drop_selected)
	_sell_one.pressed.connect(_sell_selected.bind(false))
	_sell_all.pressed.connect(_sell_selected.bind(true))
	_move.toggled.connect(_on_move_toggled)
	_girl.toggled.connect(_on_girl_toggled)
	_live.timeout.connect(_on_live_timeout)
	_show_selection()


## A new session: nothing stays selected of the last one's bag.
func start_session() -> void:
	_move.set_pressed_no_signal(false)
	var pressed: BaseButton = _slot_group.get_pressed_button()
	if pressed != null:
		pressed.set_pressed_no_signal(false)
	_selected_bag = -1
	_selected_worn = ""
	_sale.forget()
	_me = {}


func refresh() -> void:
	_sheet = _client.get_character() if _client != null else {}
	var in_game: bool = not _sheet.is_empty()
	_not_in_game.visible = not in_game
	_body.visible = in_game
	_footer.visible = in_game
	_hint.visible = in_game
	if not in_game:
		return
	_near_shop = _client.is_near_shop()
	_me = _client.get_local_player()
	if _classes.is_empty():
		_classes = _client.get_classes()
	var sold: String = _sale.settle(int(_sheet.get("gold", 0)))
	if sold != "":
		told.emit(sold)
	_girl.set_pressed_no_signal(bool(_sheet.get("girl", false)))
	_show_sheet()
	_show_worn()
	_show_bag()
	_show_selection()



func _build_stats() -> void:
	for stat in STATS:
		var caption := Label.new()
		caption.text = stat
		caption.theme_type_variation = &"Dim"
		var value := Label.new()
		_stats.add_child(caption)
		_stats.add_child(value)
		_stat_values[stat] = value


func _build_worn_slots() -> void:
	for key in WORN_SLOTS:
		var slot: Button = _new_slot(WORN_SLOT_SIZE, key.capitalize())
		slot.pressed.connect(_on_worn_pressed.bind(key))
		slot.set_drag_forwarding(_drag_worn.bind(key), _can_drop_on_worn.bind(key), _drop_on_worn.bind(key))
		_worn_grid.add_child(slot)
		_worn_slots[key] = slot


func _build_bag_slots() -> void:
	for index in BAG_SIZE:
		var slot: Button = _new_slot(BAG_SLOT_SIZE, "")
		slot.pressed.connect(_on_bag_pressed.bind(index))
		slot.gui_input.connect(_on_bag_gui_input.bind(index))
		slot.set_drag_forwarding(_drag_bag.bind(index), _can_drop_on_bag.bind(index), _drop_on_bag.bind(index))
		_bag_grid.add_child(slot)
		_bag_slots.append(slot)


## A slot: a toggle button with a wrapped item name in the middle and a small corner text
## (the stack count in the bag, the slot's name on the body).
func _new_slot(min_size: Vector2, caption: String) -> Button:
	var slot := Button.new()
	slot.theme_type_variation = &"Slot"
	slot.custom_minimum_size = min_size
	slot.toggle_mode = true
	slot.button_group = _slot_group
	slot.focus_mode = Control.FOCUS_NONE
	var text: Label = _slot_label("Text", Control.PRESET_FULL_RECT, 13)
	# Leave the corner text its own strip.
	if caption.is_empty():
		text.offset_bottom = -12
	else:
		text.offset_top = 12
	slot.add_child(text)
	var corner: Label = _slot_label("Corner", Control.PRESET_BOTTOM_RIGHT, 12)
	if not caption.is_empty():
		corner.set_anchors_and_offsets_preset(Control.PRESET_TOP_LEFT, Control.PRESET_MODE_MINSIZE, 3)
		corner.grow_horizontal = Control.GROW_DIRECTION_END
		corner.grow_vertical = Control.GROW_DIRECTION_END
		corner.text = caption
		corner.add_theme_color_override("font_color", DIM)
		corner.add_theme_font_size_override("font_size", 11)
	slot.add_child(corner)
	return slot


func _slot_label(label_name: String, preset: Control.LayoutPreset, font_size: int) -> Label:
	var label := Label.new()
	label.name = label_name
	label.mouse_filter = Control.MOUSE_FILTER_IGNORE
	label.horizontal_alignment = HORIZONTAL_ALIGNMENT_CENTER
	label.vertical_alignment = VERTICAL_ALIGNMENT_CENTER
	label.add_theme_font_size_override("font_size", font_size)
	if preset == Control.PRESET_FULL_RECT:
		label.autowrap_mode = TextServer.AUTOWRAP_WORD_SMART
		label.clip_text = true
	label.set_anchors_and_offsets_preset(preset, Control.PRESET_MODE_MINSIZE, 3)
	# Corner texts are set later; growing towards the top left keeps them inside the slot.
	label.grow_horizontal = Control.GROW_DIRECTION_BEGIN
	label.grow_vertical = Control.GROW_DIRECTION_BEGIN
	return label



func _show_sheet() -> void:
	var player: Dictionary = _client.get_local_player()
	_player_name.text = player.get("name", "")
	_class_line.text = "Level %d %s" % [_sheet.get("level", 0), _sheet.get("class", "")]
	var xp: int = _sheet.get("xp", 0)
	var xp_next: int = _sheet.get("xp_next", 0)
	_xp.max_value = maxi(xp_next, 1)
	_xp.value = xp if xp_next > 0 else 1
	_xp_text.text = "%d / %d XP" % [xp, xp_next] if xp_next > 0 else "%d XP, top level" % xp
	_show_health(player)
	_set_stat("Damage", "%d – %d" % [_sheet.get("damage_min", 0), _sheet.get("damage_max", 0)])
	_set_stat("Defense", "%d (blocks %d%%)" % [_sheet.get("defense", 0), _sheet.get("blocks_percent", 0)])
	_set_stat("Gold", str(_sheet.get("gold", 0)))


func _show_health(player: Dictionary) -> void:
	var max_hp: int = _sheet.get("max_hp", 0)
	_set_stat("Health", "%d / %d" % [player.get("hp", max_hp), max_hp])


func _set_stat(stat: String, text: String) -> void:
	var value: Label = _stat_values[stat]
	value.text = text


func _show_worn() -> void:
	for key in WORN_SLOTS:
		var item: Dictionary = _sheet.get(key, {})
		var slot: Button = _worn_slots[key]
		_show_slot(slot, item)


func _show_bag() -> void:
	var bag: Array = _sheet.get("bag", [])
	var used: int = 0
	for index in BAG_SIZE:
		var item: Dictionary = bag[index] if index < bag.size() else {}
		var count: int = item.get("count", 0)
		_show_slot(_bag_slots[index], item)
		(_bag_slots[index].get_node("Corner") as Label).text = "x%d" % count if count > 1 else ""
		used += 0 if item.is_empty() else 1
	_bag_title.text = "Bag (%d of %d slots used)" % [used, BAG_SIZE]


func _show_slot(slot: Button, item: Dictionary) -> void:
	var text: Label = slot.get_node("Text")
	text.text = item.get("name", "")
	text.add_theme_color_override("font_color", ItemText.color_of(item))
	slot.tooltip_text = ItemText.tooltip(item)


## The buttons offer only what the rules allow now; the details say why a button is not offered.
func _show_selection() -> void:
	var item: Dictionary = _selected_item()
	var in_bag: bool = _selected_bag >= 0 and not item.is_empty()
	var type: String = item.get("type", "")
	var why_not: String = _why_not_used(item) if in_bag else ""
	_use.text = USE_TEXTS.get(type, "Equip")
	_use.disabled = not in_bag or why_not != ""
	_use.tooltip_text = why_not
	var why_kept: String = GearRules.why_not_taken_off(_sheet, _me) if not _selected_worn.is_empty() else ""
	_take_off.disabled = _selected_worn.is_empty() or item.is_empty() or why_kept != ""
	_take_off.tooltip_text = why_kept
	_move.disabled = item.is_empty()
	_drop.disabled = not in_bag or not GearRules.is_up(_me)
	var why_unsold: String = _show_sell_buttons(item, in_bag)
	var reason: String = why_not if why_not != "" else why_kept
	if reason == "" and in_bag and _selected_bag >= 0:
		reason = why_unsold
	_details.text = _details_text(item, reason)


## Sell buttons stay in their place, only enabled when the shopkeeper would buy; returns why not.
func _show_sell_buttons(item: Dictionary, in_bag: bool) -> String:
	var count: int = item.get("count", 0)
	var value: int = item.get("value", 0)
	var why_not: String = GearRules.why_not_sold(item, _near_shop) if in_bag else ""
	var can_sell: bool = in_bag and why_not == ""
	_sell_one.disabled = not can_sell or count <= 1
	_sell_all.disabled = not can_sell
	_sell_one.text = "Sell 1 (%d gold)" % value if can_sell and count > 1 else "Sell 1"
	_sell_all.text = "Sell%s (%d gold)" % [" all" if count > 1 else "", value * count] if can_sell else "Sell"
	for button: Button in [_sell_one, _sell_all]:
		button.tooltip_text = why_not
	return why_not


## Why "Use" would be refused now, in the server's words; "" when it would go through.
func _why_not_used(item: Dictionary) -> String:
	if item.get("type", "") == "potion":
		return GearRules.why_not_drunk(_me)
	if item.get("type", "") == "arrow":
		return ""
	return GearRules.why_not_worn(item, _sheet, _classes, _me)


func _details_text(item: Dictionary, reason: String) -> String:
	if not item.is_empty():
		return ItemText.summary(item) + ("" if reason == "" else "\n" + reason)
	if _move.button_pressed:
		return "Click the slot to move it to."
	if _selected_bag >= 0 or not _selected_worn.is_empty():
		return "Nothing here."
	return "Select a slot to see what it holds." + ("" if _near_shop else "  Stand by a shopkeeper to sell.")


func _selected_item() -> Dictionary:
	if _selected_bag >= 0:
		var bag: Array = _sheet.get("bag", [])
		return bag[_selected_bag] if _selected_bag < bag.size() else {}
	if not _selected_worn.is_empty():
		return _sheet.get(_selected_worn, {})
	return {}


func _bag_item(index: int) -> Dictionary:
	var bag: Array = _sheet.get("bag", [])
	return bag[index] if index >= 0 and index < bag.size() else {}



func _on_bag_pressed(index: int) -> void:
	if _move.button_pressed:
		_finish_move_to_bag(index)
		return
	_selected_bag = index
	_selected_worn = ""
	_show_selection()


func _on_worn_pressed(key: String) -> void:
	if _move.button_pressed:
		_finish_move_to_worn(key)
		return
	_selected_worn = key
	_selected_bag = -1
	_show_selection()


func _on_bag_gui_input(event: InputEvent, index: int) -> void:
	var click := event as InputEventMouseButton
	if click != null and click.pressed and click.button_index == MOUSE_BUTTON_RIGHT:
		_bag_slots[index].button_pressed = true
		_on_bag_pressed(index)
		if not _use.disabled:
			_use_selected()


func _use_selected() -> void:
	if _selected_bag >= 0:
		_client.use_item(_selected_bag)


func _take_off_selected() -> void:
	if not _selected_worn.is_empty():
		_client.unequip(_selected_worn)


func _drop_selected() -> void:
	if _selected_bag >= 0:
		_client.drop_item(_selected_bag)


func _sell_selected(whole_stack: bool) -> void:
	var item: Dictionary = _selected_item()
	var count: int = item.get("count", 1) if whole_stack else 1
	if _selected_bag < 0 or item.is_empty():
		return
	var sold: Dictionary = item.duplicate()
	sold["count"] = count
	_sale.expect("You sold %s for %d gold." % [ItemText.name_and_count(sold), int(item.get("value", 0)) * count],
			int(_sheet.get("gold", 0)))
	_client.sell(_selected_bag, count)


func _on_move_toggled(on: bool) -> void:
	_details.text = _details_text({} if on else _selected_item(), "")


func _on_girl_toggled(on: bool) -> void:
	_client.set_look(on)


## The selected slot goes to a bag slot: a bag item moves (or swaps, or stacks); worn gear
## comes off into the bag.
func _finish_move_to_bag(index: int) -> void:
	_move.button_pressed = false
	if _selected_bag >= 0 and _selected_bag != index:
		_client.move_item(_selected_bag, index)
	elif not _selected_worn.is_empty():
		_client.unequip(_selected_worn)
	_select_bag_slot(index)


func _finish_move_to_worn(key: String) -> void:
	_move.button_pressed = false
	if _selected_bag >= 0 and _can_wear_in(_bag_item(_selected_bag), key):
		_client.use_item(_selected_bag)
	_selected_worn = key
	_selected_bag = -1
	_show_selection()


## Selects, as a click would, the first worn item, else the first gear in the bag, else the
## first bag item.
func select_something() -> void:
	for key: String in WORN_SLOTS:
		if not _sheet.get(key, {}).is_empty():
			_worn_slots[key].button_pressed = true
			_on_worn_pressed(key)
			return
	var bag: Array = _sheet.get("bag", [])
	var first: int = -1
	for index: int in bag.size():
		var item: Dictionary = bag[index]
		if ItemText.is_gear(item):
			_select_bag_slot(index)
			return
		if first < 0 and not item.is_empty():
			first = index
	if first >= 0:
		_select_bag_slot(first)


func _select_bag_slot(index: int) -> void:
	_selected_bag = index
	_selected_worn = ""
	_bag_slots[index].button_pressed = true
	_show_selection()



func _drag_bag(_at: Vector2, index: int) -> Variant:
	var item: Dictionary = _bag_item(index)
	if item.is_empty():
		return null
	set_drag_preview(_drag_preview(item))
	return {"from_bag": index}


func _drag_worn(_at: Vector2, key: String) -> Variant:
	var item: Dictionary = _sheet.get(key, {})
	if item.is_empty():
		return null
	set_drag_preview(_drag_preview(item))
	return {"from_worn": key}


## Drag data is {"from_bag": slot index} or {"from_worn": slot key}.
func _can_drop_on_bag(_at: Vector2, data: Variant, index: int) -> bool:
	var from: Dictionary = data if data is Dictionary else {}
	return from.has("from_worn") or from.get("from_bag", index) != index


func _can_drop_on_worn(_at: Vector2, data: Variant, key: String) -> bool:
	var from: Dictionary = data if data is Dictionary else {}
	var index: int = from.get("from_bag", -1)
	return _can_wear_in(_bag_item(index), key)


## A bag item goes into that worn slot when it is of the slot's kind and the rules let it be worn.
func _can_wear_in(item: Dictionary, key: String) -> bool:
	return item.get("type", "") == key and GearRules.why_not_worn(item, _sheet, _classes, _me) == ""


func _drop_on_bag(_at: Vector2, data: Variant, index: int) -> void:
	var from: Dictionary = data
	if from.has("from_bag"):
		var source: int = from["from_bag"]
		_client.move_item(source, index)
	else:
		var key: String = from["from_worn"]
		_client.unequip(key)


func _drop_on_worn(_at: Vector2, data: Variant, _key: String) -> void:
	var from: Dictionary = data
	var index: int = from["from_bag"]
	_client.use_item(index)


func _drag_preview(item: Dictionary) -> Control:
	var label := Label.new()
	label.text = ItemText.name_and_count(item)
	label.add_theme_color_override("font_color", ItemText.color_of(item))
	return label


func _on_live_timeout() -> void:
	if not is_visible_in_tree() or _sheet.is_empty():
		return
	var me: Dictionary = _client.get_local_player()
	_show_health(me)
	var near: bool = _client.is_near_shop()
	# What the buttons offer follows where the player stands, health and the potion's wait.
	var changed: bool = near != _near_shop or GearRules.usage_changed(_me, me)
	_near_shop = near
	_me = me
	if changed:
		_show_selection()
