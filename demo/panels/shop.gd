extends PanelContainer
## What the shopkeeper sells, and what the player sold that can still be bought back.

## Says in the feed what was bought, once the server's new sheet shows it.
signal told(text: String)

const ItemText := preload("res://panels/item_text.gd")
const TradeNote := preload("res://panels/trade_note.gd")

var _client: NetClient
var _near_shop: bool = false
var _bought: TradeNote = TradeNote.new()

@onready var _goods: VBoxContainer = %Goods
@onready var _sold: VBoxContainer = %Sold
@onready var _away: Label = %Away
@onready var _gold: Label = %Gold
@onready var _live: Timer = %Live


func setup(client: NetClient) -> void:
	_client = client


func _ready() -> void:
	_live.timeout.connect(_on_live_timeout)


func refresh() -> void:
	var sheet: Dictionary = _client.get_character() if _client != null else {}
	_near_shop = _client != null and _client.is_near_shop()
	var gold: int = sheet.get("gold", 0)
	var bought: String = _bought.settle(gold)
	if bought != "":
		told.emit(bought)
	_gold.text = "%d gold" % gold if not sheet.is_empty() else ""
	_away.visible = not _near_shop
	_away.text = "Walk up to a shopkeeper to trade." if not sheet.is_empty() else "Not in game."
	var goods: Array[Dictionary] = []
	if not sheet.is_empty():
		goods = _client.get_shop()
	_show_goods(goods, gold)
	var sold: Array = sheet.get("sold", [])
	_show_sold(sold, gold)


func _show_goods(goods: Array[Dictionary], gold: int) -> void:
	_clear(_goods)
	for index in goods.size():
		var item: Dictionary = goods[index]
		var price: int = item.get("price", 0)
		var buy: Button = _row(_goods, item, price, "Buy", gold)
		buy.pressed.connect(_on_buy_pressed.bind(item, gold))


func _show_sold(sold: Array, gold: int) -> void:
	_clear(_sold)
	if sold.is_empty():
		_sold.add_child(_dim_label("Nothing to buy back."))
	for index in sold.size():
		var item: Dictionary = sold[index]
		var price: int = item.get("price", 0)
		var back: Button = _row(_sold, item, price, "Buy back", gold)
		back.pressed.connect(_on_buy_back_pressed.bind(index, item, gold))


## One line: the item (tooltip with its details), its price and a button; returns the button.
func _row(list: VBoxContainer, item: Dictionary, price: int, action: String, gold: int) -> Button:
	var row := HBoxContainer.new()
	var label := Label.new()
	var stat: String = ItemText.stat_text(item)
	label.text = ItemText.name_and_count(item) + ("" if stat.is_empty() else ", " + stat)
	label.tooltip_text = ItemText.tooltip(item)
	label.mouse_filter = Control.MOUSE_FILTER_PASS
	label.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	label.add_theme_color_override("font_color", ItemText.color_of(item))
	var cost := Label.new()
	cost.text = "%d gold" % price
	cost.add_theme_color_override("font_color", Color(1, 0.86, 0.35) if price <= gold else Color(0.9, 0.45, 0.4))
	var button := Button.new()
	button.text = action
	button.disabled = not _near_shop or price > gold
	button.tooltip_text = "You don't have enough gold." if price > gold else ("" if _near_shop else "Walk up to a shopkeeper to trade.")
	row.add_child(label)
	row.add_child(cost)
	row.add_child(button)
	list.add_child(row)
	return button


func _on_buy_pressed(item: Dictionary, gold: int) -> void:
	_bought.expect("You bought %s for %d gold." % [ItemText.name_and_count(item), int(item.get("price", 0))], gold)
	_client.buy(int(item.get("kind", -1)))


func _on_buy_back_pressed(index: int, item: Dictionary, gold: int) -> void:
	_bought.expect("You bought back %s for %d gold." % [ItemText.name_and_count(item), int(item.get("price", 0))], gold)
	_client.buy_back(index)


func _dim_label(text: String) -> Label:
	var label := Label.new()
	label.text = text
	label.theme_type_variation = &"Dim"
	return label


func _clear(list: Container) -> void:
	for child in list.get_children():
		list.remove_child(child)
		child.queue_free()


func _on_live_timeout() -> void:
	if is_visible_in_tree() and _client != null and _client.is_near_shop() != _near_shop:
		refresh()
