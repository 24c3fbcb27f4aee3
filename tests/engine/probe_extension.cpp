// A small extension built with the same binding as client_ext, with methods that let the tests
// reach every conversion, a fault in a body and in a callback, the tree callbacks, a class built
// on a registered class and a registration the engine refuses. It prints its life as warnings
// (the interface has no plain printing).
#include <stdexcept>
#include <string>

#include "engine/binding.hpp"

namespace {

using namespace engine;

class Probe {
 public:
  Probe() { print_warning("Probe created"); }
  ~Probe() { print_warning("Probe freed"); }

  std::int64_t add(std::int64_t a, std::int64_t b) const { return a + b; }
  bool echo_bool(bool v) const { return v; }
  std::int32_t echo_int32(std::int32_t v) const { return v; }
  std::int64_t echo_int(std::int64_t v) const { return v; }
  float echo_float32(float v) const { return v; }
  double echo_float(double v) const { return v; }
  String echo_string(const String& v) const { return v; }
  Vector2 echo_vector2(Vector2 v) const { return v; }
  Dictionary echo_dictionary(const Dictionary& v) const { return v; }
  Array echo_array(const Array& v) const { return v; }
  // The dictionaries among the elements, as an Array[Dictionary].
  TypedArray<Dictionary> echo_dictionaries(const Array& v) const {
    TypedArray<Dictionary> dictionaries;
    for (const Variant& item : v) {
      if (const auto dictionary = item.as<Dictionary>()) dictionaries.push_back(*dictionary);
    }
    return dictionaries;
  }
  PackedStringArray echo_strings(const PackedStringArray& v) const { return v; }
  PackedVector2Array echo_points(const PackedVector2Array& v) const { return v; }
  PackedInt32Array echo_int32s(const PackedInt32Array& v) const { return v; }
  PackedInt64Array echo_int64s(const PackedInt64Array& v) const { return v; }

  void bump() { ++bumps_; }
  std::int64_t bumps() const { return bumps_; }
  void fail(const String& why) {
    ++bumps_;
    throw std::runtime_error(why.utf8());
  }
  void fail_oddly() { throw 42; }
  void arm_process_fault() { process_fault_ = true; }
  // Writes into the dictionary it is given: the caller's copy shares the entries.
  void stamp(Dictionary target) const { target.set("stamped", true); }

  std::int64_t frames() const { return frames_; }
  double last_delta() const { return last_delta_; }
  std::int64_t exits() const { return exits_; }

  void process(double delta) {
    if (process_fault_) {
      process_fault_ = false;
      throw std::runtime_error("process fault");
    }
    ++frames_;
    last_delta_ = delta;
  }
  void exit_tree() {
    ++exits_;
    print_warning("Probe exit_tree");
  }

 private:
  std::int64_t bumps_ = 0;
  std::int64_t frames_ = 0;
  double last_delta_ = 0.0;
  std::int64_t exits_ = 0;
  bool process_fault_ = false;
};

// Registered on Probe, a class the library registered itself.
class ChildProbe {
 public:
  std::int64_t depth() const { return 2; }
};

// An Object, not a Node: it never enters the tree.
class PlainProbe {
 public:
  std::int64_t answer() const { return 42; }
};

class Orphan {};

void register_classes() {
  ClassBinder<Probe>("Probe", "Node")
      .method<&Probe::add>("add", "a", "b")
      .method<&Probe::echo_bool>("echo_bool", "v")
      .method<&Probe::echo_int32>("echo_int32", "v")
      .method<&Probe::echo_int>("echo_int", "v")
      .method<&Probe::echo_float32>("echo_float32", "v")
      .method<&Probe::echo_float>("echo_float", "v")
      .method<&Probe::echo_string>("echo_string", "v")
      .method<&Probe::echo_vector2>("echo_vector2", "v")
      .method<&Probe::echo_dictionary>("echo_dictionary", "v")
      .method<&Probe::echo_array>("echo_array", "v")
      .method<&Probe::echo_dictionaries>("echo_dictionaries", "v")
      .method<&Probe::echo_strings>("echo_strings", "v")
      .method<&Probe::echo_points>("echo_points", "v")
      .method<&Probe::echo_int32s>("echo_int32s", "v")
      .method<&Probe::echo_int64s>("echo_int64s", "v")
      .method<&Probe::bump>("bump")
      .method<&Probe::bumps>("bumps")
      .method<&Probe::fail>("fail", "why")
      .method<&Probe::fail_oddly>("fail_oddly")
      .method<&Probe::arm_process_fault>("arm_process_fault")
      .method<&Probe::frames>("frames")
      .method<&Probe::last_delta>("last_delta")
      .method<&Probe::exits>("exits")
      .method<&Probe::stamp>("stamp", "target")
      .frame_step<&Probe::process>()
      .exit_step<&Probe::exit_tree>();
  ClassBinder<ChildProbe>("ChildProbe", "Probe").method<&ChildProbe::depth>("depth");
  ClassBinder<PlainProbe>("PlainProbe", "Object").method<&PlainProbe::answer>("answer");
  // Refused: the engine knows no such base.
  ClassBinder<Orphan>("Orphan", "NoSuchBase");
}

void initialize(void*, api::InitializationLevel level) {
  print_warning("init " + std::to_string(static_cast<int>(level)));
  if (level == api::InitializationLevel::Scene && engine::finish_connection()) register_classes();
}

void deinitialize(void*, api::InitializationLevel level) {
  print_warning("deinit " + std::to_string(static_cast<int>(level)));
  if (level != api::InitializationLevel::Scene) return;
  // The engine refused Orphan, but the binding still holds what it made for it.
  unregister_class("Orphan");
  unregister_class("PlainProbe");
  unregister_class("ChildProbe");
  unregister_class("Probe");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) engine::api::Bool probe_entry(
    engine::api::GetProcAddress get_proc_address, engine::api::LibraryPtr library,
    engine::api::Initialization* initialization) {
  if (!initialization || !engine::connect(get_proc_address, library)) return 0;
  initialization->minimum_level = engine::api::InitializationLevel::Scene;
  initialization->userdata = nullptr;
  initialization->initialize = &initialize;
  initialization->deinitialize = &deinitialize;
  return 1;
}
