#pragma once
// The base classes: TObject, and TComponent, which owns the components created with it as
// their owner and frees them when it is freed (newest first), as the VCL does.
//
// Freeing runs BeforeDestruction first, while the whole object still exists (forms fire
// OnDestroy there), then the destructor. Objects of the class library are held in Owned<T>
// (or by their owner component), which frees them that way.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vcl {

class TObject {
 public:
  virtual ~TObject() = default;
  virtual void BeforeDestruction() {}
};

using TNotifyEvent = std::function<void(TObject* sender)>;

struct FreeObject {
  void operator()(TObject* object) const {
    if (object) {
      object->BeforeDestruction();
      delete object;
    }
  }
};

template <class T>
using Owned = std::unique_ptr<T, FreeObject>;

template <class T, class... Args>
Owned<T> Make(Args&&... args) {
  return Owned<T>(new T(std::forward<Args>(args)...));
}

class TComponent : public TObject {
 public:
  // With an owner, the new component belongs to it.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // Frees every component this one owns, newest first.
  void DestroyComponents();
  // Frees one component this one owns; false when it does not own it.
  bool FreeComponent(TComponent* component);

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;  // owned; freed by this component
};

// Creates a component that owner owns and frees: `new T(owner)` of the VCL.
template <class T, class... Args>
T& CreateOwned(TComponent& owner, Args&&... args) {
  return *new T(&owner, std::forward<Args>(args)...);
}

}  // namespace vcl
