#include "platform/preferences.h"

#include <mutex>
#include <string_view>
#include <vector>

#include "platform/preferences_json.h"

namespace kovra {

namespace {

const std::string* linkTarget(const Value& node) {
  if (!node.is_object()) return nullptr;
  const auto it = node.find(kPreferencesLinkKey);
  if (it == node.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

const Value* walk(const Value& root, std::string_view path, bool followLast, int& linksLeft);

// The value a node stands for: itself, or what its chain of links leads to.
const Value* follow(const Value& root, const Value* node, int& linksLeft) {
  const std::string* target = linkTarget(*node);
  if (target == nullptr) return node;
  if (linksLeft-- <= 0) return nullptr;
  return walk(root, *target, true, linksLeft);
}

// Empty components are passed over, so that a set path with a trailing
// slash still joins with the next component.
const Value* walk(const Value& root, std::string_view path, bool followLast, int& linksLeft) {
  if (path.empty() || path.front() != '/') return nullptr;
  const Value* node = &root;
  size_t at = 1;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(at, end - at);
    at = end + 1;
    if (component.empty()) continue;
    node = follow(root, node, linksLeft);
    if (node == nullptr || !node->is_object()) return nullptr;
    const auto it = node->find(component);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return followLast ? follow(root, node, linksLeft) : node;
}

struct Installed {
  std::mutex mutex;
  std::shared_ptr<Preferences> current;
  // Replaced ones: a caller on another thread may be opening a handle on one.
  std::vector<std::shared_ptr<Preferences>> retired;
};

Installed& installed() {
  static Installed* state = new Installed();  // lives as long as the process
  return *state;
}

}  // namespace

PreferencesHandle::PreferencesHandle(std::string name, Value document, std::shared_ptr<const void> owner)
    : name_(std::move(name)), document_(std::move(document)), owner_(std::move(owner)) {}

Value PreferencesHandle::topLevelValue(const std::string& key) const {
  if (!document_.is_object()) return Value();
  const auto it = document_.find(key);
  return it == document_.end() ? Value() : *it;
}

Value PreferencesHandle::getValue(const std::string& path) const {
  int linksLeft = kMaxPreferencesLinks;
  const Value* node = walk(document_, path, true, linksLeft);
  return node == nullptr ? Value() : *node;
}

std::optional<std::string> PreferencesHandle::getLink(const std::string& path) const {
  int linksLeft = kMaxPreferencesLinks;
  const Value* node = walk(document_, path, false, linksLeft);
  if (node == nullptr) return std::nullopt;
  const std::string* target = linkTarget(*node);
  if (target == nullptr) return std::nullopt;
  return *target;
}

Preferences& preferences() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (!state.current) state.current = std::make_shared<JsonPreferences>();
  return *state.current;
}

void usePreferences(std::shared_ptr<Preferences> replacement) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (state.current) state.retired.push_back(std::move(state.current));
  state.current = std::move(replacement);
}

}  // namespace kovra
