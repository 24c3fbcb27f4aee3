#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host.hpp"
#include "engine/variant.hpp"

namespace play {

// One NetClient node in the tree of a host that loaded the extension, called by method name as
// a game script would. A refused call answers nil, and the typed helpers answer their fallback.
class Client {
 public:
  static std::expected<Client, std::string> load(const std::filesystem::path& config);

  engine::Variant call(std::string_view method, std::vector<engine::Variant> args = {});
  bool flag(std::string_view method, std::vector<engine::Variant> args = {});
  std::int64_t integer(std::string_view method, std::vector<engine::Variant> args = {},
                       std::int64_t fallback = 0);
  double number(std::string_view method, std::vector<engine::Variant> args = {});
  std::string text(std::string_view method, std::vector<engine::Variant> args = {});
  engine::Dictionary dictionary(std::string_view method, std::vector<engine::Variant> args = {});
  engine::Array array(std::string_view method, std::vector<engine::Variant> args = {});
  engine::PackedStringArray texts(std::string_view method);

  // One engine frame: `_process(delta)` on the node.
  void frame(double delta);
  // What the extension printed since the last call, and every refused call, as lines.
  std::vector<std::string> take_output();

 private:
  Client(std::unique_ptr<engine::Host> host, engine::ObjectId node);

  std::unique_ptr<engine::Host> host_;
  engine::ObjectId node_ = 0;
  std::vector<std::string> refusals_;
};

}  // namespace play
