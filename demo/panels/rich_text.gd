extends RefCounted
## Helpers for the panels that write BBCode into a RichTextLabel.


## The text as it should read, with every "[" kept from starting a tag.
static func escape(text: String) -> String:
	return text.replace("[", "[lb]")
