@tool
extends EditorPlugin
## Opens a scene that holds a NetClient and NetClient's page in the editor's Help, then writes
## what the editor shows into res://probe_output.txt and quits: the icon the scene tree gives
## the node, and the text of the help page.
##
## It runs from _process rather than a coroutine: the editor reloads scripts after its first
## scan of a new project, which would cancel a coroutine halfway.

const OUTPUT := "res://probe_output.txt"
const WAIT_MSEC := 90000

var _started := 0
var _opened := false
var _with_help := false


func _enter_tree() -> void:
	_started = Time.get_ticks_msec()
	set_process(true)


func _process(_delta: float) -> void:
	if EditorInterface.get_resource_filesystem().is_scanning():
		return
	if not _doc_cache_written():
		return
	var script_editor: ScriptEditor = EditorInterface.get_script_editor()
	if not _opened:
		_opened = true
		EditorInterface.open_scene_from_path("res://scene.tscn")
		# Before 4.3 the editor takes no class reference from an extension, nor can a plugin
		# open a Help page.
		_with_help = script_editor.has_method("goto_help")
		if _with_help:
			script_editor.call("goto_help", "class_name:NetClient")
		return
	var text := _help_text(script_editor)
	var icon := _tree_icon("Client")
	var shown := (text.contains("NetClient") or not _with_help) and icon.ends_with("NetClient.svg")
	if shown or Time.get_ticks_msec() - _started > WAIT_MSEC:
		_finish(icon, text)


# A new editor builds the engine's class reference in the background and writes it to its cache
# when done; a Help page opened before that shows the classes without their descriptions.
func _doc_cache_written() -> bool:
	if Time.get_ticks_msec() - _started > WAIT_MSEC / 2:
		return true
	var cache := EditorInterface.get_editor_paths().get_cache_dir()
	for file in DirAccess.get_files_at(cache):
		if file.begins_with("editor_doc_cache"):
			return true
	return false


func _finish(icon: String, text: String) -> void:
	set_process(false)
	var out := FileAccess.open(OUTPUT, FileAccess.WRITE)
	out.store_line("icon: " + icon)
	out.store_line("help: " + ("offered" if _with_help else "not offered"))
	out.store_line("--- help text")
	out.store_string(text)
	out.close()
	print("help probe: done")
	get_tree().quit(0)


# The text of the help page that names NetClient, among the Help pages the script editor holds.
func _help_text(script_editor: Node) -> String:
	for help in script_editor.find_children("*", "EditorHelp", true, false):
		for label in help.find_children("*", "RichTextLabel", true, false):
			var text: String = (label as RichTextLabel).get_parsed_text()
			if text.contains("NetClient"):
				return text
	return ""


# The resource path of the icon the scene tree dock shows beside the node called `node_name`:
# "unnamed" for an icon of the editor's own theme, "none" when the node is not shown yet.
func _tree_icon(node_name: String) -> String:
	var base := EditorInterface.get_base_control()
	for dock in base.find_children("*", "SceneTreeDock", true, false):
		for tree in dock.find_children("*", "Tree", true, false):
			var item := _find_item((tree as Tree).get_root(), node_name)
			if item and item.get_icon(0):
				var path := item.get_icon(0).resource_path
				return path if path != "" else "unnamed"
	return "none"


func _find_item(item: TreeItem, text: String) -> TreeItem:
	if item == null:
		return null
	if item.get_text(0) == text:
		return item
	for child in item.get_children():
		var found := _find_item(child, text)
		if found:
			return found
	return null
