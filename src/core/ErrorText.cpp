#include "core/ErrorText.h"

#include "database/Error.h"

std::string reportedText(const std::exception& error) {
  // Only the destination is written: a lock conflict is always its own.
  if (dynamic_cast<const database::LockConflict*>(&error))
    return kDestinationLocked;
  if (dynamic_cast<const database::ServerNotAnswering*>(&error))
    return "Erreur BASE : Le serveur ne répond plus.";
  if (dynamic_cast<const database::ConnectionLost*>(&error))
    return std::string(
               "Erreur BASE : La connexion à la base a été perdue.\r\n") +
           error.what();
  return error.what();
}
