// Weak references to scene objects and components: a Ref reads as null once its
// target has been destroyed, so "refers to a live component" is a plain test.
#pragma once

#include <memory>

namespace rl {

// Shared by a target and every Ref to it; cleared when the target is destroyed.
struct LifeToken {
  bool alive = true;
};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: implicit, so `ref = nullptr` reads naturally.
  template <typename U>
  Ref(U* target)  // NOLINT: implicit from a raw pointer of a live target.
      : ptr_(target), life_(target ? target->lifeToken() : nullptr) {}
  template <typename U>
  Ref(const Ref<U>& other) : ptr_(other.rawPointer()), life_(other.token()) {}

  T* get() const { return alive() ? ptr_ : nullptr; }
  bool alive() const { return ptr_ != nullptr && life_ && life_->alive; }
  explicit operator bool() const { return alive(); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  // Whether this Ref was ever pointed at something, live or not.
  bool wasSet() const { return ptr_ != nullptr; }

  T* rawPointer() const { return ptr_; }
  const std::shared_ptr<LifeToken>& token() const { return life_; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> life_;
};

}  // namespace rl
