#include "platform/base/component.h"

#include <algorithm>

namespace base {

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

Component::Component(Component* owner, std::string name) : name_(std::move(name)) {
  if (owner) owner->insert_component(this);
}

Component::~Component() {
  // Owned components go last-in first-out; each one leaves the list itself
  // in its own destructor.
  while (!components_.empty()) delete components_.back();
  if (owner_) owner_->remove_component(this);
}

Component* Component::find_component(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (Component* c : components_)
    if (same_name(c->name(), name)) return c;
  return nullptr;
}

void Component::insert_component(Component* component) {
  if (!component || component->owner_ == this) return;
  if (component->owner_) component->owner_->remove_component(component);
  components_.push_back(component);
  component->owner_ = this;
}

void Component::remove_component(Component* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  components_.erase(it);
  component->owner_ = nullptr;
}

}  // namespace base
