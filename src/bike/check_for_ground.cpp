/*
 * Turns contact reports into one flag: begin and persist reports about a ground-like object set
 * it, end reports clear it. Solid contacts and trigger overlaps write the same flag, so the latest
 * report decides.
 */
#include "bike/check_for_ground.h"

namespace rl {

bool CheckForGround::isGroundLike(std::string_view tag) {
  return tag == "ground" || tag == "loop" || tag == "box" || tag == "chain";
}

// Solid contacts test the other body's object; trigger overlaps the other collider's.
void CheckForGround::onContactBegin(const Contact& contact) {
  if (isGroundLike(contact.otherBodyObject().tag())) isOnGround = true;
}
void CheckForGround::onContactPersist(const Contact& contact) {
  if (isGroundLike(contact.otherBodyObject().tag())) isOnGround = true;
}
// The tag test guards the clearing too: the end of a contact with an object of another tag leaves
// the flag as it is.
void CheckForGround::onContactEnd(const Contact& contact) {
  if (isGroundLike(contact.otherBodyObject().tag())) isOnGround = false;
}
void CheckForGround::onTriggerBegin(const Contact& contact) {
  if (isGroundLike(contact.otherColliderObject().tag())) isOnGround = true;
}
void CheckForGround::onTriggerPersist(const Contact& contact) {
  if (isGroundLike(contact.otherColliderObject().tag())) isOnGround = true;
}
void CheckForGround::onTriggerEnd(const Contact& contact) {
  if (isGroundLike(contact.otherColliderObject().tag())) isOnGround = false;
}

}  // namespace rl
