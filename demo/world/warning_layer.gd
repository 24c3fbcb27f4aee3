extends Node2D
## Warning shapes on the ground: the monsters' announced attacks and the lingering blasts.

const World := preload("res://world/world.gd")
const WarningShapes := preload("res://world/warning_shapes.gd")

const MONSTER_WARNING := Color(1.0, 0.22, 0.12)
const BEAM_WARNING := Color(1.0, 0.6, 0.1)
const BLAST_WARNING := Color(0.95, 0.3, 0.85)

@onready var _world: World = get_parent()


func _draw() -> void:
	for blast: Dictionary in _world.blasts:
		WarningShapes.draw(self, blast, BLAST_WARNING)
	for monster: Dictionary in _world.monsters.values():
		if monster.has("telegraph"):
			WarningShapes.draw(self, monster["telegraph"], MONSTER_WARNING)
		if monster.has("beam"):
			WarningShapes.draw(self, monster["beam"], BEAM_WARNING)
