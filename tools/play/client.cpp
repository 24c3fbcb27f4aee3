/*
 * Drives one node inside an engine host by method name. The typed helpers go through call(), which
 * turns a refusal into a nil value and a queued note, and then convert the answer, using their
 * fallback when it does not convert. take_output() later drains those notes together with the
 * host's own lines, so a refusal surfaces there and not at the call that caused it.
 */
#include "client.hpp"

#include <utility>

#include "values.hpp"

namespace play {

std::expected<Client, std::string> Client::load(const std::filesystem::path& config) {
  auto host = engine::Host::load(config, false);
  if (!host) return std::unexpected(host.error());
  const auto node = (*host)->instantiate("NetClient");
  if (!node) return std::unexpected(node.error());
  if (!(*host)->add_to_tree(*node))
    return std::unexpected("the NetClient node cannot join the tree");
  // Moving the unique_ptr leaves the host object where it is, so the node id still refers to it.
  return Client(std::move(*host), *node);
}

Client::Client(std::unique_ptr<engine::Host> host, engine::ObjectId node)
    : host_(std::move(host)), node_(node) {}

engine::Variant Client::call(std::string_view method, std::vector<engine::Variant> args) {
  auto result = host_->call(node_, method, args);
  if (result) return std::move(*result);
  // The note stays in refusals_ until take_output() runs, so a caller that never drains it lets
  // the list grow.
  refusals_.push_back("call refused: " + std::string(method));
  return {};
}

bool Client::flag(std::string_view method, std::vector<engine::Variant> args) {
  return call(method, std::move(args)).as<bool>().value_or(false);
}

std::int64_t Client::integer(std::string_view method, std::vector<engine::Variant> args,
                             std::int64_t fallback) {
  return as_integer(call(method, std::move(args))).value_or(fallback);
}

double Client::number(std::string_view method, std::vector<engine::Variant> args) {
  return as_number(call(method, std::move(args))).value_or(0.0);
}

std::string Client::text(std::string_view method, std::vector<engine::Variant> args) {
  return as_text(call(method, std::move(args)));
}

engine::Dictionary Client::dictionary(std::string_view method, std::vector<engine::Variant> args) {
  return call(method, std::move(args)).as<engine::Dictionary>().value_or(engine::Dictionary());
}

engine::Array Client::array(std::string_view method, std::vector<engine::Variant> args) {
  return call(method, std::move(args)).as<engine::Array>().value_or(engine::Array());
}

engine::PackedStringArray Client::texts(std::string_view method) {
  return call(method).as<engine::PackedStringArray>().value_or(engine::PackedStringArray());
}

void Client::frame(double delta) { host_->frame(delta); }

std::vector<std::string> Client::take_output() {
  std::vector<std::string> lines;
  for (const auto& line : host_->output()) lines.push_back(line.text);
  // Cleared only after the copy, so that a line is reported once.
  host_->clear_output();
  for (auto& refusal : refusals_) lines.push_back(std::move(refusal));
  refusals_.clear();
  return lines;
}

}  // namespace play
