/*
 * A component adds itself to its owner's list when made and removes itself when destroyed; an
 * owner frees its list from the back, newest first.
 */
#include "vcl/component.h"

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) {
    owner_->components_.push_back(this);
  }
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) {
    std::erase(owner_->components_, this);
  }
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* newest = components_.back();
    components_.pop_back();
    // Clearing owner_ keeps the freed component's destructor from searching a list it has already
    // left.
    newest->owner_ = nullptr;
    FreeObject()(newest);
  }
}

bool TComponent::FreeComponent(TComponent* component) {
  const auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) {
    return false;
  }
  components_.erase(it);
  component->owner_ = nullptr;
  FreeObject()(component);
  return true;
}

}  // namespace vcl
