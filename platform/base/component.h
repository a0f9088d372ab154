#pragma once
// Components: named objects that may own other components.
//
// A component created with an owner is added to that owner's list of
// components and is destroyed when the owner is destroyed, in the reverse
// order of ownership. A component that is destroyed earlier (deleted, or a
// member object that goes out of scope) leaves its owner's list first, so an
// owner never destroys a component twice. Components are neither copied nor
// moved: other objects hold plain pointers to them.
//
// Names are compared without regard to letter case. A name may be empty; two
// components of one owner should not share a non-empty name, since
// find_component() returns the first one.
#include <string>
#include <vector>

namespace base {

class Component {
 public:
  explicit Component(Component* owner = nullptr, std::string name = {});
  virtual ~Component();

  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  Component* owner() const { return owner_; }
  // The owned components, in the order in which they were added.
  const std::vector<Component*>& components() const { return components_; }
  int component_count() const { return static_cast<int>(components_.size()); }
  // The owned component with this name (any case), or nullptr.
  Component* find_component(const std::string& name) const;

  // Moves a component into this owner's list (out of its previous owner's).
  void insert_component(Component* component);
  // Takes a component out of this owner's list without destroying it.
  void remove_component(Component* component);

 private:
  std::string name_;
  Component* owner_ = nullptr;
  std::vector<Component*> components_;
};

// Compares two names without regard to ASCII letter case.
bool same_name(const std::string& a, const std::string& b);

}  // namespace base
