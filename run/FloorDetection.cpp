#include "run/FloorDetection.h"

#include "platform/audio/Audio.h"
#include "platform/render/ParticleSystem.h"
#include "platform/physics/Physics.h"
#include "run/Player.h"

void FloorDetection::OnTriggerEnter2D(inv::Collider2D& other) {
    if (!other.gameObject().CompareTag(floorTag)) return;
    Player::flip = true;
    if (Player::playSound) {
        if (Player::audioSource) Player::audioSource->PlayOneShot(Player::landSound, 0.4f);
        Player::playSound = false;
    }
    if (Player::particleSystem) Player::particleSystem->setEmissionEnabled(true);
}

