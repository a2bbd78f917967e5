#pragma once

#include <exception>
#include <string>

// The lock-wait message: another program holds what a command writes.
inline constexpr const char* kDestinationLocked =
    "Erreur BASE : La base de destination est verrouillée par une autre "
    "connexion.\r\nRéessayez quand elle sera libre.";

// The text the default error report shows for an error no command caught:
// the error's own text, told in French where the database layer knows what
// it means (a lock held elsewhere, a lost connection).
std::string reportedText(const std::exception& error);
