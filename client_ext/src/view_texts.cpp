/*
 * Keeps texts as ready engine values so that the views need not convert them again for each
 * dictionary. Texts of fixed kinds are looked up by their kind, while those from the server go
 * through a table bounded in entries and text length. The methods are const yet fill these tables,
 * so reading a view changes them.
 */
#include "client_ext/view_texts.hpp"

namespace client_ext {

engine::Variant ServerTexts::get(std::string_view text) const {
  if (text.size() > longest) return engine::Variant(text);
  if (const auto found = made_.find(text); found != made_.end()) return found->second;
  // A full table is emptied whole. Values handed out earlier are unaffected, since get returns by
  // value.
  if (made_.size() >= limit) made_.clear();
  return made_.emplace(std::string(text), engine::Variant(text)).first->second;
}

void ServerTexts::keep_for(std::uint64_t generation) const {
  // An unchanged generation costs one comparison, so views can call this each time.
  if (generation == generation_) return;
  made_.clear();
  generation_ = generation;
}

const engine::Variant& ViewTexts::item_key(shared::ItemKind kind) const {
  return item_keys.get(kind, [&] { return engine::Variant(kind.key()); });
}

const engine::Variant& ViewTexts::monster_name(shared::MonsterKind kind) const {
  return monster_names.get(kind, [&] { return engine::Variant(kind.name()); });
}

const engine::Variant& ViewTexts::class_name(shared::Class cls) const {
  return class_names.get(cls, [&] { return engine::Variant(cls.name()); });
}

const engine::Variant& ViewTexts::class_key(shared::Class cls) const {
  return class_keys.get(cls, [&] { return engine::Variant(cls.key()); });
}

const engine::Variant& ViewTexts::shot_kind(shared::ShotKind kind) const {
  return shot_kinds.get(kind, [&] { return engine::Variant(kind.key()); });
}

const engine::Variant& ViewTexts::slot_key(shared::EquipSlot slot) const {
  return slot_keys.get(slot, [&] { return engine::Variant(slot.key()); });
}

const QuestTexts& ViewTexts::quest(std::uint16_t n, const shared::Quest& quest) const {
  // Looked up by n alone, so the same n must come with the same quest.
  return quests.get(n, [&] {
    return QuestTexts{
        .title = engine::Variant(quest.title),
        .giver = engine::Variant(quest.giver),
        .hand_in_to = engine::Variant(quest.hand_in_npc()),
        .story = engine::Variant(quest.story),
        .thanks = engine::Variant(quest.thanks),
    };
  });
}

}  // namespace client_ext
